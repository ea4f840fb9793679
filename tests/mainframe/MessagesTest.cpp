// Application messages, the instance channel and copy-data records.
#include "FrameTestSupport.h"

#include "platform/core/LittleEndian.h"

#include "services/AppMessages.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/SingleInstance.h"

#include <QDir>
#include <QTemporaryDir>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

using namespace appmsg;

// Feeds byte records and application messages to a main frame that logs what it handles, and
// compares the logs. DecodeCopyData is first tested alone for size limits and field contents. In
// the fixture, OnChannelFrame answers a copy-data record at once with a four-byte number, while
// the accepted work waits for the message loop, so a test reads the reply, calls Pump() and only
// then looks at the handled texts, commands, boxes and opened projects. Messages given to
// Target().send() are logged before the call returns; posted ones need Pump().
class RecordingNeighbours : public NeighbourServices
{
public:
    std::vector<std::string> replies;
    void handleVisionReply(const std::string &reply) override { replies.push_back(reply); }
};

// Records the projects it is asked to open instead of opening them.
class ProjectRecordingApp : public CKestraneApp
{
public:
    using CKestraneApp::CKestraneApp;
    std::vector<std::string> opened;
    // Keeps the path exactly as handed over and loads nothing, so a test can compare its spelling,
    // upper and lower case included.
    int OpenProject(const std::string &path) override
    {
        opened.push_back(path);
        return 1;
    }
};

class MessagesTest : public ::testing::Test
{
protected:
    // The frame is created here and not with the other members, because Qt allows no widget before
    // the application object exists. The neighbours are registered first, so the frame finds them
    // from its creation on.
    MessagesTest()
    {
        widgetApp();
        SetNeighbourServices(&neighbours);
        frame = std::make_unique<RecordingFrame>(driver);
        EXPECT_TRUE(frame->OnCreate());
    }
    // The frame goes while the neighbours are still registered. The registration is then cleared,
    // because the neighbours member dies right after this body and the global pointer would
    // dangle.
    ~MessagesTest() override
    {
        frame.reset();
        SetNeighbourServices(nullptr);
    }

    // Returns the channel's answer as a signed number. An answer shorter than four bytes gives
    // INT32_MIN, which no test expects, instead of a read past its end.
    int32_t Reply(uint32_t code, const QByteArray &data)
    {
        const QByteArray reply = frame->OnChannelFrame(code, data);
        EXPECT_EQ(reply.size(), 4);
        return reply.size() >= 4 ? static_cast<int32_t>(platform::GetU32(reply, 0)) : INT32_MIN;
    }

    // Builds the eight-byte body of a new-project record, level first and system type second, each
    // little-endian: (2, 21) becomes 02 00 00 00 15 00 00 00.
    static QByteArray Int32Pair(int32_t a, int32_t b)
    {
        QByteArray data;
        platform::PutU32(data, static_cast<uint32_t>(a));
        platform::PutU32(data, static_cast<uint32_t>(b));
        return data;
    }

    SettingsFixture settings;
    BoxRecorder boxes;
    // Declared before the application and the frame, which both use it, so it is built before them
    // and destroyed after them.
    RecordingDriver driver;
    ProjectRecordingApp app{&driver}; // not started: only its project commands answer
    RecordingNeighbours neighbours;
    std::unique_ptr<RecordingFrame> frame;
};

// One record of size bytes under code, and whether it must decode. The sizes sit on both sides of
// a limit: a file record passes at 525 bytes but not at 524 or 526. An empty record is refused for
// loading a project yet accepted for running one.
struct RecordCase
{
    uint32_t code;
    int size;
    bool accepted;
};

TEST(CopyDataRecordTest, RecordsOutsideTheirBoundsAreRefused)
{
    const RecordCase cases[] = {
        // A project path may be as long as the file system takes.
        {COPYDATA_LOAD_PROJECT, 0, false},   {COPYDATA_LOAD_PROJECT, 4095, true},
        {COPYDATA_LOAD_PROJECT, 4096, false}, {COPYDATA_RUN_PROJECT, 0, true},
        {COPYDATA_RUN_PROJECT, 4096, false},  {COPYDATA_NEW_PROJECT, 4, false},
        {COPYDATA_NEW_PROJECT, 7, false},    {COPYDATA_NEW_PROJECT, 8, true},
        {COPYDATA_NEW_PROJECT, 9, false},    {COPYDATA_FILE, 524, false},
        {COPYDATA_FILE, 525, true},          {COPYDATA_FILE, 526, false},
        {COPYDATA_CELL_CLOSED, 1023, true},  {COPYDATA_CELL_CLOSED, 1024, false},
        {COPYDATA_VISION_REPLY, 4000, true}, {1234, 4, false},
    };
    for (const RecordCase &c : cases) {
        CopyDataRequest request;
        // A marker that shows a refused record leaves the caller's request as it was.
        request.text = "untouched";
        // The filling holds no zero byte, so a text's end can come only from the record's size.
        const bool accepted = DecodeCopyData(c.code, QByteArray(c.size, 'x'), &request);
        EXPECT_EQ(accepted, c.accepted) << c.code << " of " << c.size << " bytes";
        if (!accepted) {
            EXPECT_EQ(request.text, "untouched");
        }
    }
}

TEST(CopyDataRecordTest, TextsEndAtZeroAndVisionRepliesAreCut)
{
    CopyDataRequest request;
    // The length is given because the text holds a zero: 12 bytes are 7 of path, the zero and 4 of
    // junk, and only the first 7 may come out.
    ASSERT_TRUE(DecodeCopyData(COPYDATA_LOAD_PROJECT, QByteArray("/p/A.WS\0junk", 12), &request));
    EXPECT_EQ(request.text, "/p/A.WS");
    ASSERT_TRUE(DecodeCopyData(COPYDATA_VISION_REPLY, QByteArray(2000, 'v'), &request));
    EXPECT_EQ(request.text.size(), 1023u);
    ASSERT_TRUE(
        DecodeCopyData(COPYDATA_NEW_PROJECT, QByteArray("\x02\0\0\0\x64\0\0\0", 8), &request));
    EXPECT_EQ(request.level, 2);
    EXPECT_EQ(request.systemType, 100);
}

TEST_F(MessagesTest, ChannelRepliesAtOnceAndRefusesBadRecords)
{
    // Four bytes are half a level and type pair, and 4096 is one byte past the longest path. Both
    // are answered 0 and leave nothing for the loop.
    EXPECT_EQ(Reply(COPYDATA_NEW_PROJECT, QByteArray(4, '\0')), 0);
    EXPECT_EQ(Reply(COPYDATA_LOAD_PROJECT, QByteArray(4096, 'p')), 0);
    Pump();
    EXPECT_TRUE(frame->handled.empty());
    EXPECT_TRUE(boxes.boxes.empty());

    // Accepted work runs later, from the message loop.
    EXPECT_EQ(Reply(COPYDATA_NEW_PROJECT, Int32Pair(2, 21)), 1);
    EXPECT_TRUE(frame->handled.empty());
    Pump();
    // The application has no main frame here: New Project has nothing to do,
    // so no level is set (the level is the new project's).
    EXPECT_EQ(frame->handled, (std::vector<std::string>{"RobotType 21"}));
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(MessagesTest, CopyDataCodesReachTheirHandlers)
{
    Reply(COPYDATA_RUN_PROJECT, {});
    Reply(COPYDATA_VISION_REPLY, "X=1");
    // This text is not passed on to the neighbours as X=1 is; it ends in a box with the stop icon.
    Reply(COPYDATA_VISION_REPLY, "ERROR");
    Reply(COPYDATA_CELL_CLOSED, "ONCLOSE /cells/a.3DC");
    // A file handed over is refused (the second start says so) with the
    // unfinished-feature box here.
    EXPECT_EQ(Reply(COPYDATA_FILE, QByteArray(525, '\0')), 0);
    Reply(COPYDATA_NEW_PROJECT, Int32Pair(0, 21)); // level 0: nothing
    Pump();
    EXPECT_EQ(neighbours.replies, std::vector<std::string>{"X=1"});
    // 1003 without a path posts one cycle of the current project.
    EXPECT_EQ(frame->handled, (std::vector<std::string>{"StopAll", "Cell ONCLOSE /cells/a.3DC"}));
    EXPECT_EQ(
        std::count(frame->commands.begin(), frame->commands.end(), int(cmd::IDM_RUN_SINGLE_CYCLE)),
        1);
    // The boxes come in the order their records were sent, the vision error before the file.
    const std::vector<std::string> expected = {"Error executing Vision command!",
                                               "TODO in CMainFrame::OnCopyData"};
    EXPECT_EQ(boxes.texts(), expected);
    EXPECT_EQ(boxes.boxes[0].icon, platform::BoxIcon::Stop);
}

TEST_F(MessagesTest, ForwardedProjectIsFoundWithoutCaseAndAMissingFolderIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString() + "/Projects/Cell One/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "Weld.WS") << "";
    // What a second instance sends: its switch parsing upper-cases the path.
    const auto upper = [](std::string text) {
        for (char &c : text)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return text;
    };
    const std::string missing = upper(dir.path().toStdString() + "/Projects/Gone/");
    const QString before = QDir::currentPath();
    const std::string missingBox = "The project folder \"" + missing + "\" does not exist.";
    // A folder whose name holds line breaks, a bell and a letter outside
    // ASCII: the box shows it as the file system spells it, the controls
    // made visible, not raw across lines.
    const std::string odd = upper(dir.path().toStdString()) + "/Z\xC3\xBC\nLINE\a\r/";
    // The two bytes C3 BC, one letter in UTF-8, become the single byte FC in the box; the line
    // feed, bell and carriage return become the visible \n, \x07 and \r.
    const std::string oddBox = "The project folder \"" + upper(dir.path().toStdString())
                               + "/Z\xFC\\nLINE\\x07\\r/\" does not exist.";
    struct Case
    {
        uint32_t code;
        std::string path;
        std::vector<std::string> opened;
        std::vector<std::string> boxes;
        // True where exactly one command, a single cycle, must have been posted. Only the run
        // record whose folder exists earns it.
        bool runs = false;
    };
    const Case cases[] = {
        {COPYDATA_LOAD_PROJECT, upper(folder + "Weld.WS"), {folder + "Weld.WS"}, {}},
        {COPYDATA_RUN_PROJECT, upper(folder + "Weld.WS"), {folder + "Weld.WS"}, {}, true},
        // Neither opened nor run: the open project is not the one asked for.
        {COPYDATA_LOAD_PROJECT, missing + "A.WS", {}, {missingBox}},
        {COPYDATA_RUN_PROJECT, missing + "A.WS", {}, {missingBox}},
        {COPYDATA_LOAD_PROJECT, odd + "A.WS", {}, {oddBox}},
    };
    for (const Case &c : cases) {
        // Opening a project moves the current directory, so each case starts again from the same
        // one.
        QDir::setCurrent(before);
        app.opened.clear();
        boxes.boxes.clear();
        frame->commands.clear();
        // The answer is 1 even for a missing folder: it says only that the record was well formed.
        // The folder is looked for later, in Pump().
        EXPECT_EQ(Reply(c.code, TextPayload(c.path)), 1) << c.path;
        Pump();
        EXPECT_EQ(app.opened, c.opened) << c.path;
        EXPECT_EQ(frame->commands == std::vector<int>{cmd::IDM_RUN_SINGLE_CYCLE}, c.runs) << c.path;
        EXPECT_EQ(boxes.texts(), c.boxes) << c.path;
        // Opening must leave the program in the project's folder, a refusal where it was. The
        // canonical form is compared because the temporary directory may be reached through a
        // symbolic link.
        const QString expected =
            c.opened.empty() ? before : QDir(QString::fromStdString(folder)).canonicalPath();
        EXPECT_EQ(QDir::current().canonicalPath(), expected) << c.path;
    }
    EXPECT_EQ(boxes.boxes.back().icon, platform::BoxIcon::Warning);
    QDir::setCurrent(before);
}

TEST_F(MessagesTest, ChannelCommandsAndMessagesArePosted)
{
    QByteArray command;
    platform::PutU32(command, cmd::IDM_STOP);
    // Unlike a copy-data record, a command gets an empty reply.
    EXPECT_TRUE(frame->OnChannelFrame(instance::ChannelCommand, command).isEmpty());
    // Packs number, wparam and lparam as three 32-bit fields, 12 bytes in all.
    const auto message = [](uint32_t number, uint32_t wparam, uint32_t lparam) {
        QByteArray data;
        for (uint32_t field : {number, wparam, lparam})
            platform::PutU32(data, field);
        return data;
    };
    frame->OnChannelFrame(instance::ChannelMessage, message(WM_APP_TOPMOST, 1, 0));
    // Any other message number from outside is dropped.
    frame->OnChannelFrame(instance::ChannelMessage, message(WM_APP_RUN_GENERATED, 5, 0x1234));
    Pump();
    EXPECT_EQ(frame->handled, (std::vector<std::string>{"Stop", "TopMost 1"}));
}

TEST_F(MessagesTest, PostedTextsTravelByValue)
{
    char buffer[64];
    std::strcpy(buffer, "impact on axis 3");
    // The first parameter is 0x103 and the log shows axis 3, its low byte.
    frame->Target().post(WM_APP_IMPACT, 0x103, 0, TextPayload(buffer));
    // A second report before the first is handled reuses the sender's buffer.
    std::strcpy(buffer, "no answer");
    frame->Target().post(WM_APP_NOT_RESPONDING, 0, 0, TextPayload(buffer));
    // Overwritten before either message is handled. Had the messages carried the buffer's address,
    // both would now read "overwritten".
    std::strcpy(buffer, "overwritten");
    Pump();
    EXPECT_EQ(frame->handled,
              (std::vector<std::string>{"Impact 3 impact on axis 3", "NotResponding no answer"}));
}

// A message with its two parameters and the exact text the frame must log, which shows that the
// parameters arrive too: 0 and 10061 give "KrcState 0 10061".
struct DispatchCase
{
    uint32_t id;
    intptr_t wparam;
    intptr_t lparam;
    const char *handled;
};

TEST_F(MessagesTest, EveryFrameMessageReachesItsHandler)
{
    const DispatchCase cases[] = {
        {WM_APP_INIT_END, 0, 0, "InitEnd"},
        {WM_APP_EMERGENCY_ON, 0, 0, "EmergencyOn"},
        {WM_APP_EMERGENCY_OFF, 0, 0, "EmergencyOff"},
        {WM_APP_PENDANT_TEACH, 0, 0, "PendantTeach"},
        {WM_APP_PENDANT_AUTO, 0, 0, "PendantAuto"},
        {WM_APP_SET_HOMED, 1, 0, "Homed 1"},
        {WM_APP_HOMING_PROGRESS, 64, 0, "Homing 64"},
        {WM_APP_SUBPROGRAM_ENDED, 5, 0, "SubEnded 5"},
        {WM_APP_STOP_ALL_WAIT, 0, 0, "StopAllWait"},
        {WM_APP_TOPMOST, 0, 0, "TopMost 0"},
        {WM_APP_RUN_GENERATED, 9, 0, "RunGenerated 9"},
        {WM_APP_KRC_STATE, 0, 10061, "KrcState 0 10061"},
        {WM_APP_KRC_TIMEOUT, 0, 0, "KrcTimeout"},
        {WM_APP_FANUC_STATE, 1, 0, "FanucState 1 0"},
        {WM_APP_FANUC_TIMEOUT, 0, 0, "FanucTimeout"},
    };
    for (const DispatchCase &c : cases) {
        frame->handled.clear();
        // No Pump() is needed, as send() runs the handler before it returns.
        frame->Target().send(c.id, c.wparam, c.lparam);
        EXPECT_EQ(frame->handled, std::vector<std::string>{c.handled}) << std::hex << c.id;
    }
    const std::pair<uint32_t, const char *> texts[] = {{WM_APP_KRC_MESSAGE, "KrcMessage t"},
                                                       {WM_APP_FANUC_MESSAGE, "FanucMessage t"},
                                                       {WM_APP_FANUC_ACK_TIMEOUT, "FanucAck t"}};
    for (const auto &[id, expected] : texts) {
        frame->handled.clear();
        frame->Target().send(id, 0, 0, TextPayload("t"));
        EXPECT_EQ(frame->handled, std::vector<std::string>{expected});
    }
    // The control pane shows the language text, and nothing while off-line.
    driver.mode = 1;
    // The payload is a key into the language file, not the text to show, so the pane is compared
    // with the looked-up string.
    frame->Target().send(WM_APP_SET_PANE_TEXT, 3, 0, TextPayload("Con"));
    EXPECT_EQ(frame->StatusText(3), g_iniService->GetText("ApplicationStrings", "Con"));
    EXPECT_TRUE(frame->IsControlOn());
    driver.mode = 2;
    frame->Target().send(WM_APP_SET_PANE_TEXT, 3, 0, TextPayload("Coff"));
    EXPECT_EQ(frame->StatusText(3), "");
    // Unused numbers change nothing.
    frame->handled.clear();
    frame->Target().send(WM_APP + 5);
    frame->Target().send(WM_APP + 13);
    EXPECT_TRUE(frame->handled.empty());
}

} // namespace
