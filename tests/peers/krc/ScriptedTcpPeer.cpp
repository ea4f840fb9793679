/*
 * Runs a loopback TCP server on its own thread and passes what it reads to a responder, whose
 * strings it writes back. Run accepts a client and stays in Serve until that connection ends, so
 * further clients wait in the listen backlog. m_mutex guards the record and the responder, while
 * m_writeMutex keeps writers apart and stops the descriptor being closed under them. A peer that
 * was started needs stop() before another start(), because assigning to a joinable std::thread
 * terminates the program.
 */
#include "ScriptedTcpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace peers {

ScriptedTcpPeer::ScriptedTcpPeer() = default;

ScriptedTcpPeer::~ScriptedTcpPeer() { stop(); }

bool ScriptedTcpPeer::start(PeerFault fault)
{
    m_fault = fault;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose, so tests running side by side do not collide; getsockname
    // then tells which port it was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return false;
    }
    m_port = ntohs(address.sin_port);
    if (fault == PeerFault::Refuse) {
        ::close(fd); // the port is known and nothing listens on it
        return true;
    }
    if (::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    // Run reads m_listen and m_stop, so both are set before the thread exists.
    m_listen = fd;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void ScriptedTcpPeer::stop()
{
    // The thread looks at m_stop between polls of 20 ms. It is joined before the listening
    // descriptor is closed, so it never polls a closed one; a second call finds nothing left to
    // do.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    const int listen = m_listen.exchange(-1);
    if (listen >= 0)
        ::close(listen);
}

void ScriptedTcpPeer::setResponder(Responder responder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_responder = std::move(responder);
}

std::string ScriptedTcpPeer::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void ScriptedTcpPeer::clearReceived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
}

// The caller holds m_writeMutex: the descriptor is not closed meanwhile.
bool ScriptedTcpPeer::WriteAll(int fd, const std::string &bytes)
{
    // With a split of 4, ten bytes go out as 4, 4 and 2, each followed by a pause of 30 ms.
    const size_t piece = m_split ? size_t(m_split) : bytes.size();
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const std::string part = bytes.substr(at, piece);
        size_t done = 0;
        while (done < part.size()) {
            // send may take only part of the piece, hence the loop. MSG_NOSIGNAL turns a write to
            // a closed connection into an error instead of a SIGPIPE that would end the test
            // program.
            const ssize_t n = ::send(fd, part.data() + done, part.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        if (m_split)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
}

bool ScriptedTcpPeer::write(const std::string &bytes)
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    const int fd = m_client;
    return fd >= 0 && WriteAll(fd, bytes);
}

void ScriptedTcpPeer::dropConnection()
{
    // Only the peer's thread closes the descriptor (its number could be
    // reused under a read in progress): here it is shut down, which ends
    // that read, and no longer offered to writers.
    std::lock_guard<std::mutex> lock(m_writeMutex);
    const int fd = m_client.exchange(-1);
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void ScriptedTcpPeer::Run()
{
    while (!m_stop) {
        pollfd waiting{m_listen, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        ++m_connections;
        m_client = fd;
        Serve(fd);
    }
    dropConnection();
}

void ScriptedTcpPeer::Serve(int fd)
{
    ServeUntilDropped(fd);
    std::lock_guard<std::mutex> lock(m_writeMutex);
    int expected = fd;
    // dropConnection may have set m_client to -1 already; it is cleared only if it still names
    // this descriptor.
    m_client.compare_exchange_strong(expected, -1);
    ::close(fd);
}

void ScriptedTcpPeer::ServeUntilDropped(int fd)
{
    bool first = true;
    while (!m_stop && m_client == fd) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        char buffer[8192];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        const std::string chunk(buffer, size_t(n));
        Responder responder;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received += chunk;
            // The responder is copied so that it runs without m_mutex, and received() does not
            // wait for it.
            responder = m_responder;
        }
        // The chunk is recorded before the drop, and the drop applies to the first chunk of each
        // connection.
        if (m_fault == PeerFault::DropAfterFirst && first) {
            dropConnection();
            return;
        }
        first = false;
        if (m_fault == PeerFault::Silence || !responder)
            continue;
        for (const std::string &answer : responder(chunk)) {
            // Locked per answer: a write() from the test may come between two answers but not
            // inside one.
            std::lock_guard<std::mutex> lock(m_writeMutex);
            if (m_client != fd || !WriteAll(fd, answer))
                return;
        }
    }
}

} // namespace peers
