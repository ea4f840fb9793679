// Plays an Ethernet server on loopback that answers each request line with the
// next piece of the input (pieces end at 0xFF bytes) and then hangs up; every
// request must end, with a clear result, within the time limit.
#include "link/MotomanEServer.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int Listener(uint16_t *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, 8) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        std::abort();
    *port = ntohs(address.sin_port);
    return fd;
}

// One connection: each piece goes out after the client has spoken (or after
// a short while, so that pieces also follow each other unasked).
void Serve(int listener, const std::vector<std::string> &pieces)
{
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1)
        return;
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0)
        return;
    for (const std::string &piece : pieces) {
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, 20) == 1) {
            char buffer[4096];
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
                break;
        }
        if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0)
            break;
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<std::string> pieces(1);
    for (size_t i = 1; i < size && pieces.size() < 16; ++i) {
        if (data[i] == 0xFF)
            pieces.emplace_back();
        else
            pieces.back().push_back(char(data[i]));
    }
    static uint16_t port = 0;
    static const int listener = Listener(&port);
    std::thread server(Serve, listener, pieces);

    tandrix::CMotomanEServer client;
    client.address = "127.0.0.1";
    client.port = port;
    client.waitSeconds = 0;
    client.waitMicroseconds = 500000;
    const int replySize = 9 + (data[0] >> 2);
    std::string reply;
    switch (data[0] & 3) {
    case 0:
        client.CommandRequest("HOLD 1");
        break;
    case 1:
        if (client.StatusRequest("RSTATS", replySize, reply) == tandrix::kDone
            && int(reply.size()) > replySize)
            std::abort();
        break;
    case 2:
        if (client.IoReadRequest("1,8", replySize, reply) == tandrix::kDone
            && int(reply.size()) > replySize)
            std::abort();
        break;
    default:
        client.IoWriteRequest("2701,8,255");
        break;
    }
    server.join();
    return 0;
}
