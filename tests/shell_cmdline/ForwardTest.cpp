/*
 * These tests check how a second start hands its command line to the instance that is already
 * running. The parsed switches become a list of frames, each a code with its data bytes, which
 * travel over a named channel to an InstanceServer; the Decode functions turn the bytes back into
 * values. The fixture plays the running instance inside the test process and records what arrives,
 * so order and bytes can be compared exactly. The remaining tests need no server and cover the
 * record layout, the fixed code numbers, the instance mark and the channel name.
 */
#include "shell/SingleInstance.h"

#include "services/AppMessages.h"
#include "services/CommandIds.h"

#include "platform/core/LittleEndian.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <string>
#include <vector>

using instance::Frame;

namespace {

// QCoreApplication keeps referring to argc and argv after its constructor returns, so these are
// static and live as long as it does. Later calls return the same object, since a process may hold
// only one.
QCoreApplication *testApp()
{
    static int argc = 1;
    static char name[] = "test_shell_cmdline";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    return app;
}

QByteArray le32(uint32_t v)
{
    QByteArray out;
    platform::PutU32(out, v);
    return out;
}

// Fills a fixed-width text field with zero bytes: "9" in a field of 5 is one character and four
// zeros. The text must not be longer than the field.
QByteArray padded(const QByteArray &text, int size)
{
    return text + QByteArray(size - text.size(), '\0');
}

Frame command(uint32_t id) { return {instance::ChannelCommand, le32(id)}; }
Frame topMost(uint32_t on)
{
    // The data is three 32-bit numbers, 12 bytes in all: the message, then its two parameters, of
    // which the first is on or off.
    return {instance::ChannelMessage, le32(appmsg::WM_APP_TOPMOST) + le32(on) + le32(0)};
}

CMyCommandLineInfo parse(const std::vector<std::string> &args)
{
    CMyCommandLineInfo info;
    ParseCommandLine(info, args);
    return info;
}

// The first instance, in this process: records every frame it receives.
class RunningInstance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApp();
        ASSERT_TRUE(m_dir.isValid());
        // The channel lies in a temporary folder of its own, so a Kestrane running on the same
        // machine does not receive these frames.
        channel = m_dir.filePath("Kestrane");
        server.setReceiver([this](uint32_t code, const QByteArray &data) {
            received.push_back({code, data});
            return le32(1);
        });
        ASSERT_TRUE(server.listen(channel)) << server.errorString().toStdString();
    }

    // Declared before the server and therefore destroyed after it: the folder is still there while
    // the server shuts down.
    QTemporaryDir m_dir;
    QString channel;
    instance::InstanceServer server;
    std::vector<Frame> received;
};

} // namespace

TEST_F(RunningInstance, SwitchesArriveInOrderByteForByte)
{
    const Frame bringForward{instance::ChannelBringForward, {}};
    struct Case
    {
        std::vector<std::string> args;
        std::vector<Frame> frames;
    };
    // The frames follow a fixed order, whatever the order of the switches: stop, topmost, window
    // state, modes, home, then the project. A close ends the list, so "/O" and the project beside
    // "/C" are not sent. When a project to run is given as well, the "/F" file is left out.
    // Station data carries its mode, the length of the settings name, the name and the stations:
    // 11 for "STATION.INI", with "43" directly behind it.
    const Case cases[] = {
        {{}, {}},
        {{"KSTR2"}, {}},
        {{"/L:C:\\P\\A.WS", "/H", "/S", "/O", "/M", "/T", "/B"},
         {command(cmd::IDM_STOP),
          topMost(1),
          {instance::ChannelMinimize, {}},
          command(cmd::IDM_ONLINE),
          command(cmd::IDM_SIMULATION),
          command(cmd::IDM_SEARCH_HOME),
          {appmsg::COPYDATA_LOAD_PROJECT, "C:\\P\\A.WS"}}},
        {{"/O", "/C", "/B", "/L:C:\\P\\A.WS"},
         {command(cmd::IDM_STOP), {instance::ChannelClose, {}}}},
        {{"/F:x.krp", "/R:C:\\P\\B.WS", "/E", "/U"},
         {topMost(0),
          {instance::ChannelRestore, {}},
          {appmsg::COPYDATA_RUN_PROJECT, "C:\\P\\B.WS"}}},
        {{"/F:c:\\a.krp", "/A:9", "/D:c:\\prj"},
         {{appmsg::COPYDATA_FILE,
           padded("C:\\A.KRP", 260) + padded("9", 5) + padded("C:\\PRJ", 260)}}},
        {{"/F:NEW2", "/A:9"}, {{appmsg::COPYDATA_NEW_PROJECT, le32(2) + le32(91)}}},
        {{"/F:new"}, {{appmsg::COPYDATA_NEW_PROJECT, le32(3) + le32(0)}}},
        {{"/F:NEW1", "/A:7"}, {{appmsg::COPYDATA_NEW_PROJECT, le32(1) + le32(4)}}},
        // Only the project folder: nothing of it is handed over.
        {{"/D:c:\\prj"}, {}},
        // A start as a station: first, so that a refused one hands over
        // nothing else; its mode, settings file and stations.
        {{"/S", "/CIMDD_SIMUL_AUTO", "/I:STATION.INI", "/N:43"},
         {{instance::ChannelStation, le32(1) + le32(11) + "STATION.INI43"},
          command(cmd::IDM_SIMULATION)}},
        {{"/CIMDD_ONLINE", "/I:S.INI", "/N:42,43"},
         {{instance::ChannelStation, le32(0) + le32(5) + "S.INI42,43"}}},
        // Without /N: no station.
        {{"/CIMDD_ONLINE", "/I:S.INI"}, {}},
    };
    for (const Case &c : cases) {
        // One server serves the whole table, so the frames of the row before have to go first.
        received.clear();
        const CMyCommandLineInfo info = parse(c.args);
        // The result 0 means that a running instance was found; 1, in the next test, means there
        // is none. Without one, forwarding could not work, so the row stops here.
        ASSERT_EQ(instance::FindOtherInstance(channel, 2000, instance::BringsForward(info)), 0);
        ASSERT_TRUE(instance::ForwardToRunningInstance(info, channel, 2000));
        // A start that minimises the window does not bring it forward first.
        std::vector<Frame> expected{info.m_bMinimize ? Frame{instance::ChannelFind, {}}
                                                     : bringForward};
        expected.insert(expected.end(), c.frames.begin(), c.frames.end());
        EXPECT_EQ(received, expected) << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

TEST_F(RunningInstance, SecondServerIsRefusedAndStoppedServerIsNotFound)
{
    instance::InstanceServer second;
    // A channel has one owner: the second server must fail and not take it over from the first.
    EXPECT_FALSE(second.listen(channel));

    server.close();
    QElapsedTimer timer;
    timer.start();
    // A refused connection does not wait out the limit, which is long here so
    // that the bound stays far from it on a loaded machine too.
    EXPECT_EQ(instance::FindOtherInstance(channel, 60000), 1);
    EXPECT_LT(timer.elapsed(), 30000);
    // With nobody listening the call reports failure, which lets the caller tell that its switches
    // were not delivered.
    EXPECT_FALSE(instance::ForwardToRunningInstance(parse({"/O"}), channel, 2000));
    EXPECT_TRUE(received.empty());
}

TEST(FileRecord, LongTextsAreCutToKeepTheirTerminatorAndDecodeBack)
{
    CMyCommandLineInfo info =
        parse({"/F:" + std::string(300, 'f'), "/A:12345", "/D:" + std::string(259, 'd')});
    const std::vector<Frame> frames = instance::ForwardingFrames(info);
    ASSERT_EQ(frames.size(), 1u);
    const QByteArray &record = frames[0].data;
    // Fields of 260, 5 and 260 bytes make 525, so their last bytes, which must be zero, are at
    // 259, 264 and 524.
    ASSERT_EQ(record.size(), 525);
    EXPECT_EQ(record[259], '\0');
    EXPECT_EQ(record[264], '\0');
    EXPECT_EQ(record[524], '\0');

    std::string file, type, folder;
    ASSERT_TRUE(instance::DecodeFileRecord(record, &file, &type, &folder));
    EXPECT_EQ(file, std::string(259, 'F'));
    EXPECT_EQ(type, "1234");
    EXPECT_EQ(folder, std::string(259, 'D'));
    // A record one byte short is refused as a whole instead of being read in part.
    EXPECT_FALSE(instance::DecodeFileRecord(record.left(524), &file, &type, &folder));
}

TEST(FrameData, DecodersReadWhatForwardingWrites)
{
    const std::vector<Frame> frames =
        instance::ForwardingFrames(parse({"/B", "/U", "/F:NEW2", "/A:236"}));
    ASSERT_EQ(frames.size(), 3u);
    uint32_t id = 0;
    // The start values differ from the expected ones, so a decoder that reports success without
    // writing its results is caught.
    int32_t w = -1, l = -1, level = 0, system = 0;
    ASSERT_TRUE(instance::DecodeCommand(frames[0].data, &id));
    EXPECT_EQ(id, uint32_t(cmd::IDM_STOP));
    ASSERT_TRUE(instance::DecodeMessage(frames[1].data, &id, &w, &l));
    EXPECT_EQ(id, appmsg::WM_APP_TOPMOST);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(l, 0);
    ASSERT_TRUE(instance::DecodeNewProject(frames[2].data, &level, &system));
    EXPECT_EQ(level, 2);
    EXPECT_EQ(system, 236);
    // Each decoder insists on its own size: 3 bytes are too few for a command, 13 too many for a
    // message of 12, and 4 are half of a new-project record.
    EXPECT_FALSE(instance::DecodeCommand(QByteArray(3, '\0'), &id));
    EXPECT_FALSE(instance::DecodeMessage(QByteArray(13, '\0'), &id, &w, &l));
    EXPECT_FALSE(instance::DecodeNewProject(QByteArray(4, '\0'), &level, &system));
}

// The numbers a second instance and the other programs send: fixed on the wire.
TEST(FrameData, NamedCodesKeepTheirNumbers)
{
    const std::pair<uint32_t, uint32_t> codes[] = {
        {cmd::IDM_STOP, 32835},
        {cmd::IDM_ONLINE, 32933},
        {cmd::IDM_SIMULATION, 32935},
        {cmd::IDM_SEARCH_HOME, 32922},
        {cmd::IDM_RUN_SINGLE_CYCLE, 32832},
        {appmsg::WM_APP_TOPMOST, 0x800C},
        {appmsg::COPYDATA_CELL_CLOSED, 1001},
        {appmsg::COPYDATA_LOAD_PROJECT, 1002},
        {appmsg::COPYDATA_RUN_PROJECT, 1003},
        {appmsg::COPYDATA_FILE, 1004},
        {appmsg::COPYDATA_NEW_PROJECT, 1005},
        {appmsg::COPYDATA_VISION_REPLY, 999},
        {appmsg::COPYDATA_VISION_COMMAND, 555},
    };
    for (const auto &[name, number] : codes)
        EXPECT_EQ(name, number);
}

TEST(InstanceMark, SumsSignedCharacterCodes)
{
    EXPECT_EQ(instance::InstanceMark("Tavmoren V10"), 1059);
    // The byte E9 counts as a signed value, 233 - 256 = -23, so the sum is 42. Adding it as
    // unsigned would give 298 and a different mark.
    EXPECT_EQ(instance::InstanceMark("A\xe9"), 65 - 23);
    EXPECT_EQ(instance::InstanceMark(""), 0);
}

// One program per user and desktop: the screens of one X display share it.
TEST(InstanceChannel, IsNamedAfterTheProgramUserAndDesktop)
{
    const QByteArray kept = qgetenv("DISPLAY");
    // The name is worked out from DISPLAY at the time of the call, so the variable is set first
    // each time.
    const auto nameOn = [](const char *display) {
        qputenv("DISPLAY", display);
        return instance::ChannelName();
    };
    const QString user = QStringLiteral("Kestrane") + QString::number(geteuid());
    EXPECT_TRUE(nameOn(":5").endsWith(user + "-X5")) << nameOn(":5").toStdString();
    // The screen number after the point does not count, and "unix:5" is the same local display as
    // ":5". Another display number or a host name gives a separate channel.
    EXPECT_EQ(nameOn(":5.1"), nameOn(":5"));
    EXPECT_EQ(nameOn("unix:5.0"), nameOn(":5"));
    EXPECT_NE(nameOn(":6"), nameOn(":5"));
    EXPECT_NE(nameOn("host:5"), nameOn(":5"));
    // A "/" in the display text must not survive as a path step, or the name could lead out of its
    // folder.
    EXPECT_FALSE(nameOn("../x:5").contains("/../"));
    // A null array means that DISPLAY was not set at all, which differs from set but empty, so it
    // is removed again and not set to empty text.
    kept.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", kept);
}
