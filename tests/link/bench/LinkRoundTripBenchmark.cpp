// A status request through the link library to the controller simulator
// over loopback TCP, against its anchor: a bare loopback round trip between
// two plain sockets on a new connection, as the link makes one per request.
// Both are timed alternately in one process, so that the ratio printed is
// little swayed by the machine's load.
//   --requests N   requests of each kind (default 2000)
#include "YaskawaSimulator.h"
#include "link/Tandrix32.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The request and reply of the anchor [bytes]: a status request's size.
constexpr size_t kRequest = 64;
constexpr size_t kReply = 64;

bool Exactly(int fd, char *data, size_t size, bool send)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = send ? ::send(fd, data + done, size - done, MSG_NOSIGNAL)
                               : ::recv(fd, data + done, size - done, 0);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void NoDelay(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A loopback server that answers one request on each connection, and the
// client side that connects, asks and closes.
class BareLoopback
{
public:
    bool Start()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        m_address.sin_family = AF_INET;
        m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof m_address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&m_address), length) != 0
            || ::listen(m_listen, 4) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&m_address), &length) != 0)
            return false;
        m_server = std::thread([this] {
            for (;;) {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd < 0)
                    return; // the listening socket was shut
                NoDelay(fd);
                char request[kRequest], reply[kReply] = {};
                if (Exactly(fd, request, kRequest, false))
                    Exactly(fd, reply, kReply, true);
                ::close(fd);
            }
        });
        return true;
    }
    bool RoundTrip()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        NoDelay(fd);
        char request[kRequest] = {}, reply[kReply];
        const bool done =
            ::connect(fd, reinterpret_cast<const sockaddr *>(&m_address), sizeof m_address) == 0
            && Exactly(fd, request, kRequest, true) && Exactly(fd, reply, kReply, false);
        ::close(fd);
        return done;
    }
    ~BareLoopback()
    {
        if (m_listen >= 0)
            ::shutdown(m_listen, SHUT_RDWR);
        if (m_server.joinable())
            m_server.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }

private:
    int m_listen = -1;
    sockaddr_in m_address{};
    std::thread m_server;
};

} // namespace

int main(int argc, char **argv)
{
    int requests = 2000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--requests") == 0)
            requests = std::max(1, std::atoi(argv[i + 1]));

    peers::YaskawaSimulator sim;
    if (!sim.startServer()) {
        std::printf("the controller simulator did not start\n");
        return 1;
    }
    ::setenv("TANDRIX_PORT", std::to_string(sim.serverPort()).c_str(), 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-link-XXXXXX").string();
    const std::filesystem::path folder(::mkdtemp(pattern.data()));
    const short handle = BscOpen(folder.c_str(), TANDRIX_OPEN_ESERVER);
    if (handle < 0 || BscSetEServer(handle, "127.0.0.1") != 1 || BscConnect(handle) != 1) {
        std::printf("the link did not connect to the simulator\n");
        return 1;
    }
    BareLoopback bare;
    if (!bare.Start()) {
        std::printf("no loopback socket pair\n");
        return 1;
    }

    double linkUs = 0, bareUs = 0; // [us]
    int failed = 0;
    for (int i = 0; i < requests; ++i) {
        short status1 = 0, status2 = 0;
        const auto t0 = Clock::now();
        failed += BscGetStatus(handle, &status1, &status2) != 0;
        const auto t1 = Clock::now();
        failed += !bare.RoundTrip();
        const auto t2 = Clock::now();
        linkUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        bareUs += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    BscDisConnect(handle);
    BscClose(handle);
    sim.stop();
    std::filesystem::remove_all(folder);
    std::printf("%d status requests: link %.1f us each, bare loopback round trip %.1f us: "
                "ratio %.2f%s\n",
                requests, linkUs / requests, bareUs / requests, linkUs / bareUs,
                failed ? " (some failed)" : "");
    return failed ? 1 : 0;
}
