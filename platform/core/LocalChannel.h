#pragma once
// The channel between programs of one user: a local socket that only its
// owner can reach. Every call is one request frame and one reply frame, each
// {uint32 code, uint32 length, length bytes}, little-endian; frames over
// kChannelMaxPayload bytes are refused and every client call has a time limit.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace platform {

constexpr uint32_t kChannelMaxPayload = 64 * 1024; // [bytes]
constexpr int kChannelHeaderSize = 8;              // [bytes]
// A server holds at most this many connections at once; over it, the oldest
// one that waits for its request is closed to make room (a newer one only
// when all are being answered). Each costs a read buffer, and a peer that
// opens them without end must not exhaust memory or descriptors.
constexpr int kChannelMaxConnections = 64;
// A request must arrive whole within this time of the connection or of the
// previous reply, or the connection is closed: a real peer writes its frame
// in one go.
constexpr int kChannelMessageLimitMs = 10000; // [ms]

enum class ChannelError {
    None,
    Refused,     // nobody listens under the name
    Dropped,     // the peer closed the connection before the reply was complete
    Timeout,     // no complete reply within the time limit
    TooLarge,    // a frame over the size limit, either way
    ForeignPeer, // the peer runs as another user
};

const char *ChannelErrorText(ChannelError error);

// base followed by the user id, placed in $XDG_RUNTIME_DIR when that exists,
// else in a folder of the user's own (mode 0700) in the temporary folder or,
// when that one is not safe, in the home folder: each user has a channel of
// their own that no other user can take first.
QString UserChannelName(const QString &base);

// The desktop this program shows on, as a name part: "X1" for the X display
// ":1" (any screen of it), "W" and the socket for a Wayland one; empty
// without a display.
QString DesktopOfSession();
// The user's channel of base on this desktop: one program per user and
// desktop, so a start on another display does not reach this one.
QString DesktopChannelName(const QString &base);

QByteArray EncodeFrame(uint32_t code, const QByteArray &data);

class ChannelServer : public QObject
{
    Q_OBJECT

public:
    // Returns the reply bytes for one request.
    using Handler = std::function<QByteArray(uint32_t code, const QByteArray &data)>;

    explicit ChannelServer(QObject *parent = nullptr);
    ~ChannelServer() override;

    void setHandler(Handler handler);
    // The limits above; tests make them small.
    void setLimits(int maxConnections, int messageLimitMs);
    // False when another live server already holds the name or the socket
    // cannot be made; a socket file left by a dead server is replaced.
    bool listen(const QString &name);
    void close();
    bool isListening() const;
    QString fullServerName() const;
    QString errorString() const { return m_error; }

private:
    void acceptPending();
    // False when the bound leaves no place for newcomer.
    bool makeRoom(const QLocalSocket *newcomer);
    void readFrom(QLocalSocket *socket);
    void closeUnfinished(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
    Handler m_handler;
    QString m_error;
    int m_maxConnections = kChannelMaxConnections;
    int m_messageLimitMs = kChannelMessageLimitMs;
    // Refusals and closings of one burst: the first is logged, then counted.
    int m_refused = 0;
    int m_evicted = 0;
    bool m_madeRoom = false; // the last connection found the bound reached
    int m_closedUnfinished = 0;
};

// One call: connects, sends {code, data}, waits at most timeoutMs [ms] for
// the reply and stores its bytes in reply (when given). The calling thread's
// events, except user input, are processed while waiting.
bool ChannelSend(const QString &name, uint32_t code, const QByteArray &data, int timeoutMs,
                 QByteArray *reply, ChannelError *error = nullptr);

} // namespace platform
