/*
 * Runs a loopback TCP server on one background thread that pairs an accepted connection with a new
 * one to the target and copies bytes between them until either end closes. Requests pass on as
 * they were received, while answers are cut up and paced by looking into the kernel's socket table
 * for what the link has left unread. start() opens the port and launches the thread, port() tells
 * the link where to connect, and stop() ends both. Connections are served one after another, so a
 * second one waits in the listen queue until the first is done.
 */
#pragma once
// A relay on loopback between a link and the controller simulator that hands
// every answer to the link in pieces of 1 to 3 bytes, each piece only once
// the link has read the one before, so that each receive of the link takes
// exactly one piece, as TCP may deliver them.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace peers {

// An object is good for one run: stop() leaves m_stop set, so a thread started later would end at
// once.
class SplittingRelay
{
public:
    ~SplittingRelay() { stop(); }

    // Listens on 127.0.0.1 (ephemeral port) and passes to `target` there.
    bool start(uint16_t target)
    {
        m_target = target;
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        // On failure the descriptor stays in m_listenFd and stop() closes it. Port 0 lets the
        // kernel choose, and getsockname writes its choice back into address.
        if (m_listenFd < 0
            || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listenFd, 8) != 0
            || ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        // m_target and m_port are set before the thread exists, so it reads them without a lock.
        m_thread = std::thread([this] { loop(); });
        return true;
    }
    uint16_t port() const { return m_port; }
    // Pieces handed over so far.
    int pieces() const { return m_pieces; }

    void stop()
    {
        m_stop = true;
        // The thread polls the listening socket, so it is joined before that socket is closed.
        if (m_thread.joinable())
            m_thread.join();
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
    }

private:
    static sockaddr_in loopback(uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    static bool readable(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }

    // Bytes the link has not read yet on its end of the connection from
    // `linkPort`; -1 once that connection is gone.
    long unreadByLink(uint16_t linkPort) const
    {
        FILE *table = std::fopen("/proc/net/tcp", "r");
        if (!table)
            return -1;
        char line[512];
        char local[64], remote[64];
        char wantLocal[32], wantRemote[32];
        std::snprintf(wantLocal, sizeof wantLocal, "0100007F:%04X", unsigned(linkPort));
        std::snprintf(wantRemote, sizeof wantRemote, "0100007F:%04X", unsigned(m_port));
        long unread = -1;
        while (std::fgets(line, sizeof line, table)) {
            unsigned state = 0, tx = 0, rx = 0;
            if (std::sscanf(line, " %*d: %63s %63s %x %x:%x", local, remote, &state, &tx, &rx) == 5
                && wantLocal == std::string(local) && wantRemote == std::string(remote)) {
                unread = long(rx);
                break;
            }
        }
        std::fclose(table);
        return unread;
    }

    // Waits until the link has read all it was given, or its end is gone.
    void awaitRead(uint16_t linkPort) const
    {
        // The limit keeps a link that stops reading from holding the relay forever.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!m_stop && std::chrono::steady_clock::now() < end && unreadByLink(linkPort) > 0)
            std::this_thread::yield();
    }

    void loop()
    {
        while (!m_stop) {
            if (!readable(m_listenFd, 20))
                continue;
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            const int link =
                ::accept4(m_listenFd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
            if (link < 0)
                continue;
            relay(link, ntohs(peer.sin_port));
            ::close(link);
        }
    }

    void relay(int link, uint16_t linkPort)
    {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = loopback(m_target);
        if (server < 0
            || ::connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
            if (server >= 0)
                ::close(server);
            return;
        }
        // Without TCP_NODELAY the kernel may hold a small piece back to join it with the next.
        int yes = 1;
        ::setsockopt(link, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // Sizes run 1, 2, 3, 1 and carry on into the next answer: 7 bytes go as 1, 2, 3, 1 and the
        // following answer starts with 2.
        size_t size = 1;
        while (!m_stop) {
            pollfd p[2] = {{link, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0)
                continue;
            char buffer[65536];
            if (p[0].revents) {
                const ssize_t n = ::recv(link, buffer, sizeof buffer, 0);
                if (n <= 0 || ::send(server, buffer, size_t(n), MSG_NOSIGNAL) != n)
                    break;
            }
            if (p[1].revents) {
                const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                for (ssize_t at = 0; at < n && !m_stop;) {
                    const size_t piece = std::min(size, size_t(n - at));
                    if (::send(link, buffer + at, piece, MSG_NOSIGNAL) != ssize_t(piece)) {
                        ::close(server);
                        return;
                    }
                    ++m_pieces;
                    at += ssize_t(piece);
                    size = size % 3 + 1;
                    awaitRead(linkPort);
                }
            }
        }
        ::close(server);
    }

    uint16_t m_target = 0;
    uint16_t m_port = 0;
    int m_listenFd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_pieces{0};
    std::thread m_thread;
};

} // namespace peers
