// Edit 3D Model while the cell-setup program it started still runs or is
// still starting up: the real program is asked to come forward, and no
// second one is started on the same cell.
#include "FrameTestSupport.h"

#include "../cell3d/CellWindowFakes.h"
#include "../common/EventLoopWait.h"

#include "cell3d/CellWindow.h"
#include "platform/core/LocalChannel.h"
#include "platform/ui/CommandRouter.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"
#include "shell/CellServices.h"
#include "shell/KestraneApp.h"

#include <QProcess>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

class CellSetupOnce : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        ScriptBoxes(boxes, answers);
        app.SetProjectDriver(&projectDriver);
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        Pump(50);
        g_iniService->SetVirtualCellFlag(1);
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        frame->hide();
        folder = home.path() + "/work/";
        fs::create_directories(folder);
        app.OnNewProject();
        ASSERT_TRUE(app.IsProjectOpen());
        boxes.clear();
    }
    void TearDown() override
    {
        // The cell-setup programs this test started, by their process ids.
        std::ifstream in(folder + "pid.txt");
        long pid = 0;
        while (in >> pid)
            if (pid > 0)
                ::kill(pid_t(pid), SIGTERM);
        platform::MessageBoxService::instance().setBackend({});
    }
    // Whether a program listens as the cell-setup program on the cell.
    static bool CellSetupAnswers(const std::string &cell)
    {
        const QString channel = CMainFrame::CellSetupChannel(cell);
        std::atomic<bool> done{false};
        bool answered = false;
        QByteArray reply;
        // From a thread of its own, as from another program.
        std::thread asker([&] {
            answered = platform::ChannelSend(channel, appmsg::CELL_SETUP_BRING_FORWARD, {}, 5000,
                                             &reply);
            done = true;
        });
        while (!done)
            Pump(10);
        asker.join();
        return answered && reply == "1";
    }

    HermeticHome home;
    FakeCellDriver cellDriver;
    CellServices cells{&cellDriver};
    RecordingDriver driver;
    QuietProjectDriver projectDriver;
    CKestraneApp app{&driver};
    CMainFrame *frame = nullptr;
    std::vector<std::string> boxes;
    std::deque<int> answers;
    std::string folder;

    // The shipped sample's cell, copied into the work folder: its path.
    std::string SampleCell()
    {
        const std::string cell = folder + "Sample.3DC";
        fs::copy_file(app.Folders().project + "Sample/Sample.3DC", cell);
        return cell;
    }
};

} // namespace

namespace {

// The shipped cell-setup program, started through a script that notes each
// start's process id in pid.txt.
std::string CountingStarter(const std::string &folder)
{
    const std::string program =
        QCoreApplication::applicationDirPath().toStdString() + "/tolvander";
    EXPECT_TRUE(fs::exists(program)) << program;
    const std::string starter = folder + "tolvander.sh";
    std::ofstream(starter) << "#!/bin/sh\necho $$ >> '" << folder << "pid.txt'\nexec '"
                           << program << "' \"$@\"\n";
    fs::permissions(starter, fs::perms::owner_all);
    return starter;
}

std::vector<long> Starts(const std::string &folder)
{
    std::ifstream in(folder + "pid.txt");
    std::vector<long> starts;
    for (long pid = 0; in >> pid;)
        starts.push_back(pid);
    return starts;
}

} // namespace

TEST_F(CellSetupOnce, ASecondEditBringsTheRunningProgramForward)
{
    const std::string cell = SampleCell();
    ASSERT_TRUE(cells.Cell().Open(cell));
    const std::string starter = CountingStarter(folder);
    frame->SetCellSetupProgram(starter);

    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL));
    ASSERT_EQ(frame->CellSetupTarget(), cell);
    ASSERT_TRUE(test_support::PumpUntil([&] { return CellSetupAnswers(cell); }))
        << "the cell-setup program never came up";

    // A second start would fail now, and say so: the starter is gone.
    fs::remove(starter);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(frame->CellSetupTarget(), cell);
    EXPECT_TRUE(CellSetupAnswers(cell));

    // Once it has gone without a save, Edit 3D Model starts one again.
    std::ifstream in(folder + "pid.txt");
    long pid = 0;
    ASSERT_TRUE(in >> pid);
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    fs::remove(folder + "pid.txt");
    ASSERT_TRUE(test_support::PumpUntil([&] { return !CellSetupAnswers(cell); }, 30000));
    frame->SetCellSetupProgram(folder + "no-such-program");
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL));
    EXPECT_EQ(boxes.size(), 1u) << "no start was tried";
}

// Edit 3D Model clicked twice in a row: the second click comes while the
// cell-setup program of the first is still starting up and does not listen
// yet. No second program is started on the same cell.
TEST_F(CellSetupOnce, ASecondClickWhileTheProgramStartsStartsNoOther)
{
    const std::string cell = SampleCell();
    ASSERT_TRUE(cells.Cell().Open(cell));
    frame->SetCellSetupProgram(CountingStarter(folder));

    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL));
    ASSERT_EQ(frame->CellSetupTarget(), cell);
    // A second start would fail now, and say so.
    frame->SetCellSetupProgram(folder + "no-such-program");
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL));
    EXPECT_TRUE(boxes.empty()) << "a second program was started: " << boxes.front();
    EXPECT_EQ(frame->CellSetupTarget(), cell);

    // The one that was started comes up and is the one that is listened to.
    EXPECT_TRUE(test_support::PumpUntil([&] { return CellSetupAnswers(cell); }))
        << "the cell-setup program never came up";
    EXPECT_EQ(Starts(folder).size(), 1u);
}

// The cell-setup program still open on the cell of the project before:
// Edit 3D Model in the project opened since starts one on its own cell.
TEST_F(CellSetupOnce, AnotherProjectsCellGetsAProgramOfItsOwn)
{
    const std::string sample = app.Folders().project + "Sample/Sample.3DC";
    const std::string cellA = folder + "A/Sample.3DC";
    const std::string cellB = folder + "B/Sample.3DC";
    for (const std::string &cell : {cellA, cellB}) {
        fs::create_directories(fs::path(cell).parent_path());
        fs::copy_file(sample, cell);
    }
    frame->SetCellSetupProgram(CountingStarter(folder));
    const auto comesUp = [](const std::string &cell) {
        return test_support::PumpUntil([&cell] { return CellSetupAnswers(cell); });
    };

    ASSERT_TRUE(cells.Cell().Open(cellA));
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL));
    ASSERT_TRUE(comesUp(cellA)) << "the cell-setup program never came up";

    ASSERT_TRUE(cells.Cell().Open(cellB));
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL));
    EXPECT_EQ(frame->CellSetupTarget(), cellB);
    EXPECT_TRUE(comesUp(cellB)) << "no cell-setup program came up on the other cell";
    EXPECT_EQ(Starts(folder).size(), 2u);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// A cell-setup program on the project's cell that another main window
// started (the one of before a restart) comes forward: no second one is
// started on the same cell, and what it saves is taken.
TEST_F(CellSetupOnce, TheProgramAnotherMainWindowStartedOnTheCellComesForward)
{
    const std::string cell = SampleCell();
    ASSERT_TRUE(cells.Cell().Open(cell));
    QProcess before;
    before.start(QCoreApplication::applicationDirPath() + "/tolvander",
                 {QString::fromStdString(cell), "HWND1", "SYSTEMTYPE100"});
    ASSERT_TRUE(before.waitForStarted(30000));
    std::ofstream(folder + "pid.txt") << before.processId() << "\n";
    ASSERT_TRUE(test_support::PumpUntil([&] { return CellSetupAnswers(cell); }))
        << "the cell-setup program never came up";

    // A start would fail, and say so.
    frame->SetCellSetupProgram(folder + "no-such-program");
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL));
    EXPECT_TRUE(boxes.empty()) << "a second program was started: " << boxes.front();
    EXPECT_EQ(frame->CellSetupTarget(), cell);
}

// Exit while the cell-setup program is open on the project's cell says so;
// Cancel keeps the program open, OK closes it.
TEST_F(CellSetupOnce, ExitSaysTheCellSetupProgramIsStillOpen)
{
    const std::string cell = SampleCell();
    ASSERT_TRUE(cells.Cell().Open(cell));
    frame->SetCellSetupProgram(CountingStarter(folder));
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL));
    ASSERT_TRUE(test_support::PumpUntil([&] { return CellSetupAnswers(cell); }))
        << "the cell-setup program never came up";
    frame->SetProjectModified(0);

    answers = {platform::IDCANCEL};
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("still open on " + cell), std::string::npos) << boxes[0];
    answers = {platform::IDOK};
    EXPECT_TRUE(frame->close());
}
