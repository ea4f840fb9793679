// Two starts close together (a double click on a project): the second meets
// the first while that one is still building its window and cannot answer.
// It hands its switches over once the first answers, and ends.
#include "FrameTestSupport.h"

#include "platform/core/LittleEndian.h"
#include "platform/core/LocalChannel.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <map>
#include <string>
#include <vector>

namespace {

// The first start, as the second meets it: it listens on the channel already,
// leaves the first request unanswered (no event loop yet) and answers every
// later frame.
class StartingInstance : public QObject
{
public:
    explicit StartingInstance(const QString &name)
    {
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(name);
        listening = m_server.listen(name);
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }

    bool listening = false;
    std::vector<instance::Frame> received;

private:
    void read(QLocalSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        while (buffer.size() >= platform::kChannelHeaderSize) {
            const uint32_t code = platform::GetU32(buffer, 0);
            const int size = static_cast<int>(platform::GetU32(buffer, 4));
            if (buffer.size() < platform::kChannelHeaderSize + size)
                return;
            received.push_back({code, buffer.mid(platform::kChannelHeaderSize, size)});
            buffer.remove(0, platform::kChannelHeaderSize + size);
            if (received.size() > 1)
                socket->write(platform::EncodeFrame(code, {}));
        }
    }

    QLocalServer m_server;
    std::map<QLocalSocket *, QByteArray> m_buffers;
};

TEST(SecondStartRace, AStartThatMeetsAStartingInstanceHandsItsSwitchesOverAndEnds)
{
    widgetApp();
    AllowModalLoops(); // the channel's waits are loops too
    HermeticHome home;
    BoxRecorder boxes;
    RecordingDriver driver;
    DataFolders folders;
    ASSERT_TRUE(SetUpDataFolders(folders));
    StartingInstance first(instance::ChannelName());
    ASSERT_TRUE(first.listening);

    const std::string project = folders.project + "Sample/Sample.WS";
    CKestraneApp second(&driver);
    EXPECT_FALSE(second.InitInstance({"kestrane", "/S", "/L:" + project}))
        << "the second start went on as a program of its own";
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_EQ(second.MainFrame(), nullptr);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});

    QByteArray simulation;
    platform::PutU32(simulation, cmd::IDM_SIMULATION);
    const std::vector<instance::Frame> expected = {
        {instance::ChannelBringForward, {}},
        {instance::ChannelBringForward, {}},
        {instance::ChannelCommand, simulation},
        {appmsg::COPYDATA_LOAD_PROJECT, QByteArray::fromStdString(project)},
    };
    EXPECT_EQ(first.received, expected);
}

} // namespace
