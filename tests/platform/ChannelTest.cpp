#include "TestApp.h"

#include "platform/core/LocalChannel.h"
#include "tests/common/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::ChannelError;
using platform::ChannelSend;
using platform::ChannelServer;
using test_support::PumpUntil;

namespace {

// A peer on the channel's socket, of its own: connected without blocking the
// server's thread, which must accept it.
int ConnectPeer(const QString &name)
{
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    int fd = -1;
    PumpUntil([&] {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
            return true;
        ::close(fd); // the server's queue is full: it takes them as it can
        fd = -1;
        return false;
    });
    return fd;
}

// True once the server has closed the peer's connection.
bool ClosedByServer(int fd)
{
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

bool AllClosedByServer(const std::vector<int> &fds)
{
    return std::all_of(fds.begin(), fds.end(), ClosedByServer);
}

// The connections the server still holds, closed ones not yet freed included.
qsizetype HeldBy(const ChannelServer &server)
{
    return server.findChildren<QLocalSocket *>().size();
}

class Channel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApp();
        ASSERT_TRUE(m_dir.isValid());
        name = m_dir.filePath("chan");
    }
    QTemporaryDir m_dir;
    QString name;
};

} // namespace

TEST_F(Channel, RoundTripCarriesCodeAndBytes)
{
    ChannelServer server;
    std::vector<std::pair<uint32_t, QByteArray>> seen;
    server.setHandler([&](uint32_t code, const QByteArray &data) {
        seen.emplace_back(code, data);
        return data.isEmpty() ? QByteArray() : QByteArray("re:") + data;
    });
    ASSERT_TRUE(server.listen(name)) << server.errorString().toStdString();

    const QByteArray binary("\x00\x01\xff\x00", 4);
    const QByteArray largest(platform::kChannelMaxPayload, 'x');
    struct Case
    {
        uint32_t code;
        QByteArray data;
        QByteArray reply;
    } cases[] = {
        {1002, QByteArray("C:\\P\\A.WS"), QByteArray("re:C:\\P\\A.WS")},
        {0xFFFFFFFFu, binary, QByteArray("re:") + binary},
        {7, QByteArray(), QByteArray()},
    };
    for (const Case &c : cases) {
        QByteArray reply("stale");
        ChannelError error = ChannelError::Timeout;
        EXPECT_TRUE(ChannelSend(name, c.code, c.data, 2000, &reply, &error));
        EXPECT_EQ(error, ChannelError::None);
        EXPECT_EQ(reply, c.reply);
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].first, 0xFFFFFFFFu);
    EXPECT_EQ(seen[1].second, binary);

    // The limit itself is allowed; the reply to it is not, so the server drops it.
    ChannelError error = ChannelError::None;
    EXPECT_FALSE(ChannelSend(name, 9, largest, 2000, nullptr, &error));
    EXPECT_EQ(error, ChannelError::Dropped);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].second.size(), largest.size());
}

TEST_F(Channel, FrameEncodingIsLittleEndian)
{
    EXPECT_EQ(platform::EncodeFrame(0x01020304, "ab"), QByteArray("\x04\x03\x02\x01\x02\x00\x00\x00"
                                                                  "ab",
                                                                  10));
}

TEST_F(Channel, OversizedFramesAreRefusedBothWays)
{
    ChannelServer server;
    int calls = 0;
    server.setHandler([&](uint32_t, const QByteArray &) {
        ++calls;
        return QByteArray();
    });
    ASSERT_TRUE(server.listen(name));

    ChannelError error = ChannelError::None;
    const QByteArray tooBig(platform::kChannelMaxPayload + 1, 'x');
    EXPECT_FALSE(ChannelSend(name, 1, tooBig, 2000, nullptr, &error));
    EXPECT_EQ(error, ChannelError::TooLarge);

    // A peer that announces an oversized frame is cut off before it is read.
    QLocalSocket raw;
    raw.connectToServer(name);
    ASSERT_TRUE(raw.waitForConnected(2000));
    QByteArray header = platform::EncodeFrame(1, {});
    header[6] = 0x10; // length 0x100000: 1 MiB
    raw.write(header);
    raw.flush();
    QElapsedTimer timer;
    timer.start();
    while (raw.state() == QLocalSocket::ConnectedState && timer.elapsed() < 3000) {
        QCoreApplication::processEvents();
        raw.waitForDisconnected(10);
    }
    EXPECT_NE(raw.state(), QLocalSocket::ConnectedState);
    EXPECT_EQ(calls, 0);
}

TEST_F(Channel, RefusedDroppedAndSilentPeersFailWithinTheTimeLimit)
{
    ChannelError error = ChannelError::None;
    EXPECT_FALSE(ChannelSend(name, 1, "x", 2000, nullptr, &error));
    EXPECT_EQ(error, ChannelError::Refused);

    // A peer that reads the request and hangs up without a reply.
    QLocalServer dropper;
    ASSERT_TRUE(dropper.listen(name));
    QObject::connect(&dropper, &QLocalServer::newConnection, [&] {
        QLocalSocket *s = dropper.nextPendingConnection();
        QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
            s->readAll();
            s->close();
        });
    });
    EXPECT_FALSE(ChannelSend(name, 1, "x", 2000, nullptr, &error));
    EXPECT_EQ(error, ChannelError::Dropped);
    dropper.close();

    // A peer that never answers.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(name));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(ChannelSend(name, 1, "x", 150, nullptr, &error));
    EXPECT_EQ(error, ChannelError::Timeout);
    EXPECT_GE(timer.elapsed(), 150);
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(Channel, SocketIsOwnerOnlyAndNameIsHeldByOneLiveServer)
{
    ChannelServer first;
    ASSERT_TRUE(first.listen(name));
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(first.fullServerName()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ChannelServer second;
    EXPECT_FALSE(second.listen(name));
    EXPECT_TRUE(first.isListening());
}

// A server on a loaded machine is slow to accept, and its queue fills: it
// still holds the name, and a second one must not take it from under it.
TEST_F(Channel, AServerTooBusyToAcceptKeepsItsName)
{
    ChannelServer first;
    first.setHandler([](uint32_t, const QByteArray &) { return QByteArray("first"); });
    ASSERT_TRUE(first.listen(name));
    // The event loop does not run here, so nothing is accepted.
    const QByteArray path = QFile::encodeName(first.fullServerName());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    std::vector<int> queued;
    for (bool full = false; !full && queued.size() < 10000;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0) {
            queued.push_back(fd);
            continue;
        }
        ASSERT_EQ(errno, EAGAIN) << std::strerror(errno);
        ::close(fd);
        full = true;
    }

    ChannelServer second;
    second.setHandler([](uint32_t, const QByteArray &) { return QByteArray("second"); });
    EXPECT_FALSE(second.listen(name));
    for (const int fd : queued)
        ::close(fd);
    QByteArray reply;
    EXPECT_TRUE(ChannelSend(name, 1, {}, 30000, &reply));
    EXPECT_EQ(reply, "first");
}

TEST_F(Channel, SocketFileOfADeadServerIsTakenOver)
{
    // A socket file nobody listens on, as a crashed program leaves it.
    const QByteArray path = QFile::encodeName(name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(name));

    ChannelServer server;
    server.setHandler([](uint32_t, const QByteArray &) { return QByteArray("ok"); });
    ASSERT_TRUE(server.listen(name)) << server.errorString().toStdString();
    QByteArray reply;
    EXPECT_TRUE(ChannelSend(name, 1, {}, 2000, &reply));
    EXPECT_EQ(reply, "ok");
}

// Peers that open connections, send one byte and never finish a request.
// Silent connections cannot shut the channel: over the bound the oldest one
// that waits for its request is closed, the server never holds more than the
// bound, and a caller that sends its request at once is answered at once.
TEST_F(Channel, SilentConnectionsBeyondTheBoundMakeRoomForACallerThatSends)
{
    ChannelServer server;
    constexpr int kBound = 8;
    server.setLimits(kBound, 600000);
    server.setHandler([](uint32_t, const QByteArray &data) { return "re:" + data; });
    ASSERT_TRUE(server.listen(name));

    std::vector<int> oldest;
    for (int i = 0; i < kBound; ++i) {
        oldest.push_back(ConnectPeer(name));
        ASSERT_EQ(::write(oldest.back(), "x", 1), 1);
    }
    ASSERT_TRUE(PumpUntil([&] { return HeldBy(server) == kBound; }));
    std::vector<int> newer;
    for (int i = 0; i < 3 * kBound; ++i) {
        newer.push_back(ConnectPeer(name));
        ASSERT_EQ(::write(newer.back(), "x", 1), 1);
        QCoreApplication::processEvents();
        EXPECT_LE(HeldBy(server), kBound + 1);
    }
    EXPECT_TRUE(PumpUntil([&] { return AllClosedByServer(oldest); }))
        << "the oldest silent connections are still held";
    EXPECT_TRUE(PumpUntil([&] { return HeldBy(server) == kBound; })) << HeldBy(server);
    for (size_t i = newer.size() - kBound; i < newer.size(); ++i)
        EXPECT_FALSE(ClosedByServer(newer[i])) << "newer connection " << i;

    // The silent ones stay; a real caller is answered all the same.
    QByteArray reply;
    ChannelError error = ChannelError::None;
    EXPECT_TRUE(ChannelSend(name, 5, "ping", 30000, &reply, &error))
        << platform::ChannelErrorText(error);
    EXPECT_EQ(reply, "re:ping");
    EXPECT_LE(HeldBy(server), kBound);

    // Once the peers go, every connection is freed and new callers are served.
    for (int fd : oldest)
        ::close(fd);
    for (int fd : newer)
        ::close(fd);
    EXPECT_TRUE(PumpUntil([&] { return HeldBy(server) == 0; })) << HeldBy(server);
    EXPECT_TRUE(ChannelSend(name, 6, "again", 30000, &reply));
    EXPECT_EQ(reply, "re:again");
}

TEST_F(Channel, ARequestUnfinishedPastTheTimeLimitIsClosed)
{
    ChannelServer server;
    server.setLimits(platform::kChannelMaxConnections, 100);
    int calls = 0;
    server.setHandler([&](uint32_t, const QByteArray &) {
        ++calls;
        return QByteArray("ok");
    });
    ASSERT_TRUE(server.listen(name));

    // Nothing sent, one byte, a header whose data never comes.
    const QByteArray sent[] = {QByteArray(), QByteArray("x"),
                               platform::EncodeFrame(1, "abc").left(9)};
    std::vector<int> peers;
    for (const QByteArray &bytes : sent) {
        peers.push_back(ConnectPeer(name));
        if (!bytes.isEmpty()) {
            ASSERT_EQ(::write(peers.back(), bytes.constData(), bytes.size()), bytes.size());
        }
    }
    EXPECT_TRUE(PumpUntil([&] { return AllClosedByServer(peers); })) << "an unfinished request is held without end";
    EXPECT_TRUE(PumpUntil([&] { return HeldBy(server) == 0; })) << HeldBy(server);
    for (int fd : peers)
        ::close(fd);
    EXPECT_EQ(calls, 0);

    server.setLimits(platform::kChannelMaxConnections, platform::kChannelMessageLimitMs);
    QByteArray reply;
    EXPECT_TRUE(ChannelSend(name, 2, "whole", 30000, &reply));
    EXPECT_EQ(reply, "ok");
}

TEST(ChannelName, IsPerUser)
{
    const QString n = platform::UserChannelName("Kestrane");
    EXPECT_TRUE(n.endsWith(QStringLiteral("Kestrane") + QString::number(geteuid())));
}
