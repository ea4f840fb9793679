#include "platform/core/LocalChannel.h"

#include "platform/core/LittleEndian.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

const char kBufferProperty[] = "platformChannelBuffer";
// Set while the handler answers a request of the connection: the time limit
// for a request does not run meanwhile.
const char kBusyProperty[] = "platformChannelBusy";
const char kDeadlineName[] = "platformChannelDeadline";

QTimer *deadlineOf(QLocalSocket *socket)
{
    return socket->findChild<QTimer *>(QLatin1String(kDeadlineName), Qt::FindDirectChildrenOnly);
}

enum class FrameState { Incomplete, Complete, TooLarge };

// Takes one complete frame off the front of buffer.
FrameState takeFrame(QByteArray &buffer, uint32_t *code, QByteArray *data)
{
    if (buffer.size() < kChannelHeaderSize)
        return FrameState::Incomplete;
    const uint32_t length = platform::GetU32(buffer, 4);
    if (length > kChannelMaxPayload)
        return FrameState::TooLarge;
    if (buffer.size() < kChannelHeaderSize + qsizetype(length))
        return FrameState::Incomplete;
    *code = platform::GetU32(buffer, 0);
    *data = buffer.mid(kChannelHeaderSize, length);
    buffer.remove(0, kChannelHeaderSize + length);
    return FrameState::Complete;
}

// Whether a server listens on the socket file of the name. Only a refusal
// tells that nobody does: a server too busy to accept (its queue full, on a
// loaded machine) is alive however long it keeps a connection waiting.
bool someoneListens(const QString &name)
{
    const QString path = name.startsWith(QLatin1Char('/'))
                             ? name
                             : QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + name;
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    if (encoded.size() >= qsizetype(sizeof(address.sun_path)))
        return false; // no server can listen under it either
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int result = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    const int error = errno;
    ::close(fd);
    return result == 0 || error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

// The peer must be this user: anyone else could plant a socket or connect.
bool peerIsSameUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == geteuid();
}

} // namespace

const char *ChannelErrorText(ChannelError error)
{
    switch (error) {
    case ChannelError::None:
        return "no error";
    case ChannelError::Refused:
        return "connection refused: no program listens on the channel";
    case ChannelError::Dropped:
        return "connection dropped before the reply";
    case ChannelError::Timeout:
        return "no reply in time";
    case ChannelError::TooLarge:
        return "frame too large";
    case ChannelError::ForeignPeer:
        return "peer belongs to another user";
    }
    return "unknown error";
}

namespace {

// A folder that only this user can enter: made with mode 0700 when missing,
// and taken only when it is a real folder of the user that nobody else may
// read or write. Another user could otherwise listen on the name first.
bool IsPrivateFolder(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(p.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid()
           && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

} // namespace

QString UserChannelName(const QString &base)
{
    const QString uid = QString::number(geteuid());
    const QString name = base + uid;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(name);
    // The shared temporary folder itself is open to everyone.
    const QString folders[] = {QDir(QDir::tempPath()).filePath("kestrane-" + uid),
                               QDir(QDir::homePath()).filePath(".kestrane-" + uid)};
    for (const QString &folder : folders) {
        if (IsPrivateFolder(folder))
            return QDir(folder).filePath(name);
    }
    // Nowhere safe: a name that nobody can listen on, so nobody can pose as us.
    return QDir(folders[0]).filePath(QStringLiteral("unsafe/") + name);
}

QString DesktopOfSession()
{
    // Characters a file name may hold without question; the rest become "_".
    const auto clean = [](const QString &text) {
        QString out;
        for (const QChar c : text)
            out += (c.isLetterOrNumber() && c.unicode() < 128) || c == '.' || c == '-' ? c : '_';
        return out;
    };
    QString x = qEnvironmentVariable("DISPLAY");
    if (!x.isEmpty()) {
        // ":1", ":1.0" and "unix:1" are one desktop: the screen number and
        // the local host's names do not tell desktops apart.
        const qsizetype colon = x.lastIndexOf(':');
        QString host = colon >= 0 ? x.left(colon) : QString();
        QString number = colon >= 0 ? x.mid(colon + 1) : x;
        const qsizetype dot = number.indexOf('.');
        if (dot >= 0)
            number.truncate(dot);
        if (host == QLatin1String("unix"))
            host.clear();
        return QStringLiteral("X") + clean(host.isEmpty() ? number : host + "_" + number);
    }
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty())
        return QStringLiteral("W") + clean(wayland);
    return {};
}

QString DesktopChannelName(const QString &base)
{
    const QString desktop = DesktopOfSession();
    const QString name = UserChannelName(base);
    return desktop.isEmpty() ? name : name + "-" + desktop;
}

QByteArray EncodeFrame(uint32_t code, const QByteArray &data)
{
    QByteArray frame;
    frame.reserve(kChannelHeaderSize + data.size());
    platform::PutU32(frame, code);
    platform::PutU32(frame, static_cast<uint32_t>(data.size()));
    frame.append(data);
    return frame;
}

ChannelServer::ChannelServer(QObject *parent)
    : QObject(parent)
{}

ChannelServer::~ChannelServer() { close(); }

void ChannelServer::setHandler(Handler handler) { m_handler = std::move(handler); }

void ChannelServer::setLimits(int maxConnections, int messageLimitMs)
{
    m_maxConnections = maxConnections;
    m_messageLimitMs = messageLimitMs;
}

bool ChannelServer::listen(const QString &name)
{
    close();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ChannelServer::acceptPending);
    // Listening replaces a socket file in place, so a live owner of the name
    // must be found first: one instance per name.
    if (someoneListens(name)) {
        m_error = QStringLiteral("another server listens as %1").arg(name);
        close();
        return false;
    }
    if (!m_server->listen(name)) {
        // A dead server's socket file: take the name over.
        QLocalServer::removeServer(name);
        if (!m_server->listen(name)) {
            m_error = m_server->errorString();
            close();
            return false;
        }
    }
    // Owner read and write is all a local socket needs.
    const QByteArray path = QFile::encodeName(m_server->fullServerName());
    if (::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0) {
        m_error = QStringLiteral("cannot restrict %1").arg(m_server->fullServerName());
        close();
        return false;
    }
    m_error.clear();
    return true;
}

void ChannelServer::close()
{
    if (!m_server)
        return;
    m_server->close();
    delete m_server;
    m_server = nullptr;
}

bool ChannelServer::isListening() const { return m_server && m_server->isListening(); }

QString ChannelServer::fullServerName() const
{
    return m_server ? m_server->fullServerName() : QString();
}

bool ChannelServer::makeRoom(const QLocalSocket *newcomer)
{
    // Closed connections leave through deleteLater; until then they still
    // hold their buffers, so they count.
    const auto held = m_server->findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly);
    qsizetype count = held.size();
    m_madeRoom = count > m_maxConnections;
    if (!m_madeRoom)
        return true;
    const auto idle = [newcomer](const QLocalSocket *s) {
        return s != newcomer && s->property(kBusyProperty).toInt() == 0;
    };
    // The closed ones first, then the oldest that wait for a request: a peer
    // that holds silent connections pays for the bound, not a caller that
    // sends its request at once.
    for (const bool closedOnly : {true, false}) {
        for (QLocalSocket *s : held) {
            if (count <= m_maxConnections)
                return true;
            if (!idle(s) || (closedOnly && s->state() == QLocalSocket::ConnectedState))
                continue;
            if (!closedOnly && m_evicted++ == 0)
                std::fprintf(stderr,
                             "channel: %d connections held, the oldest waiting one closed\n",
                             m_maxConnections);
            s->abort();
            delete s;
            --count;
        }
    }
    return count <= m_maxConnections;
}

void ChannelServer::acceptPending()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        // Another user's connection goes before it could take a place.
        if (!peerIsSameUser(*socket)) {
            std::fprintf(stderr, "channel: connection of another user refused\n");
            socket->abort();
            delete socket;
            continue;
        }
        if (!makeRoom(socket)) {
            if (m_refused++ == 0)
                std::fprintf(stderr, "channel: %d connections held, newer ones refused\n",
                             m_maxConnections);
            socket->abort();
            delete socket;
            continue;
        }
        // A burst ends when a connection finds a place free.
        if (!m_madeRoom && (m_refused > 0 || m_evicted > 0)) {
            std::fprintf(stderr, "channel: %d connections refused, %d closed while full\n",
                         m_refused, m_evicted);
            m_refused = 0;
            m_evicted = 0;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto *deadline = new QTimer(socket);
        deadline->setObjectName(QLatin1String(kDeadlineName));
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this, socket] { closeUnfinished(socket); });
        deadline->start(m_messageLimitMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        readFrom(socket);
    }
}

void ChannelServer::closeUnfinished(QLocalSocket *socket)
{
    if (socket->property(kBusyProperty).toInt() > 0
        || socket->state() != QLocalSocket::ConnectedState)
        return;
    if (m_closedUnfinished++ == 0)
        std::fprintf(stderr, "channel: a request unfinished after %d ms, connection closed\n",
                     m_messageLimitMs);
    socket->abort();
}

void ChannelServer::readFrom(QLocalSocket *socket)
{
    // The handler may pump events, in which the peer can go away and the
    // connection be deleted.
    const QPointer<QLocalSocket> alive(socket);
    while (alive && socket->isOpen()) {
        QByteArray buffer = socket->property(kBufferProperty).toByteArray();
        if (socket->bytesAvailable() > 0)
            buffer.append(socket->readAll());
        uint32_t code = 0;
        QByteArray data;
        const FrameState state = takeFrame(buffer, &code, &data);
        // Stored before the handler runs: it may pump and bring us back here.
        socket->setProperty(kBufferProperty, buffer);
        if (state == FrameState::Incomplete)
            return;
        if (state == FrameState::TooLarge) {
            std::fprintf(stderr, "channel: oversized frame refused\n");
            socket->abort();
            return;
        }
        m_closedUnfinished = 0;
        QTimer *deadline = deadlineOf(socket);
        socket->setProperty(kBusyProperty, socket->property(kBusyProperty).toInt() + 1);
        const QByteArray reply = m_handler ? m_handler(code, data) : QByteArray();
        if (!alive)
            return;
        const int busy = socket->property(kBusyProperty).toInt() - 1;
        socket->setProperty(kBusyProperty, busy);
        // The next request has its own time.
        if (deadline && busy == 0)
            deadline->start(m_messageLimitMs);
        if (reply.size() > qsizetype(kChannelMaxPayload)) {
            std::fprintf(stderr, "channel: reply to code %u too large, dropped\n", code);
            socket->abort();
            return;
        }
        // The handler may have closed the server or the connection.
        if (socket->state() != QLocalSocket::ConnectedState)
            return;
        socket->write(EncodeFrame(code, reply));
        socket->flush();
    }
}

bool ChannelSend(const QString &name, uint32_t code, const QByteArray &data, int timeoutMs,
                 QByteArray *reply, ChannelError *error)
{
    auto report = [error](ChannelError e) {
        if (error)
            *error = e;
        return e == ChannelError::None;
    };
    if (data.size() > qsizetype(kChannelMaxPayload))
        return report(ChannelError::TooLarge);

    QLocalSocket socket;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // a time limit must not end early
    QByteArray buffer;
    bool connected = false;
    bool finished = false;
    ChannelError result = ChannelError::Timeout;

    auto finish = [&](ChannelError e) {
        if (finished)
            return;
        finished = true;
        result = e;
        loop.quit();
    };
    auto readReply = [&] {
        if (socket.bytesAvailable() > 0)
            buffer.append(socket.readAll());
        uint32_t replyCode = 0;
        QByteArray replyData;
        switch (takeFrame(buffer, &replyCode, &replyData)) {
        case FrameState::Incomplete:
            return;
        case FrameState::TooLarge:
            finish(ChannelError::TooLarge);
            return;
        case FrameState::Complete:
            break;
        }
        if (reply)
            *reply = replyData;
        finish(ChannelError::None);
    };

    QObject::connect(&socket, &QLocalSocket::connected, &loop, [&] {
        connected = true;
        if (!peerIsSameUser(socket)) {
            finish(ChannelError::ForeignPeer);
            return;
        }
        socket.write(EncodeFrame(code, data));
    });
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, readReply);
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, [&] {
        readReply();
        finish(ChannelError::Dropped);
    });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, [&] {
        if (!connected) {
            finish(ChannelError::Refused);
            return;
        }
        // A reply may have arrived just before the peer closed.
        readReply();
        if (socket.state() != QLocalSocket::ConnectedState)
            finish(ChannelError::Dropped);
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { finish(ChannelError::Timeout); });

    socket.connectToServer(name);
    if (!finished) {
        timer.start(timeoutMs < 0 ? 0 : timeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    socket.abort();
    return report(result);
}

} // namespace platform
