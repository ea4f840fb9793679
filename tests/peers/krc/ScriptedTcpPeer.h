#pragma once
// A TCP peer on 127.0.0.1 for the outside-controller links' tests: it runs on
// a thread of its own with plain sockets (never on the test's event loop),
// serves one connection at a time, records every byte it received, and
// answers through a responder that the controller simulators supply. Faults:
// refusing the connection, staying silent, dropping the connection after the
// first request, and writing each answer in pieces.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peers {

enum class PeerFault {
    None,
    Refuse,        // nothing listens on the port
    Silence,       // requests are taken, never answered
    DropAfterFirst // the connection is closed once the first request arrived
};

class ScriptedTcpPeer
{
public:
    // Called on the peer's thread with every received chunk; returns the
    // writes to make, in order.
    using Responder = std::function<std::vector<std::string>(const std::string &chunk)>;

    ScriptedTcpPeer();
    virtual ~ScriptedTcpPeer();
    ScriptedTcpPeer(const ScriptedTcpPeer &) = delete;
    ScriptedTcpPeer &operator=(const ScriptedTcpPeer &) = delete;

    // Port 0 takes an ephemeral one. With PeerFault::Refuse the port is one
    // that was free a moment ago and nothing listens on it.
    bool start(PeerFault fault = PeerFault::None);
    void stop();
    uint16_t port() const { return m_port; }

    void setFault(PeerFault fault) { m_fault = fault; }
    // Each write goes out in pieces of this many bytes, a little apart, so the
    // client reads it in several parts. 0: whole.
    void setSplit(size_t bytes) { m_split = bytes; }
    void setResponder(Responder responder);

    // Writes to the connection at once (a notice out of the blue).
    bool write(const std::string &bytes);
    // Closes the current connection from this side.
    void dropConnection();

    bool hasConnection() const { return m_client >= 0; }
    int connectionCount() const { return m_connections; }
    std::string received() const;
    void clearReceived();

private:
    void Run();
    // Serves the accepted connection, then closes it: the descriptor belongs
    // to the peer's thread alone.
    void Serve(int fd);
    void ServeUntilDropped(int fd);
    bool WriteAll(int fd, const std::string &bytes);

    std::atomic<int> m_listen{-1};
    std::atomic<int> m_client{-1};
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stop{false};
    std::atomic<PeerFault> m_fault{PeerFault::None};
    std::atomic<size_t> m_split{0};
    uint16_t m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::mutex m_writeMutex;
    std::string m_received;
    Responder m_responder;
};

} // namespace peers
