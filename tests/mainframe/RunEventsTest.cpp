// What the run and the program do with each event that can reach them while
// the user is inside a loop of the program's own (the Teach Position dialog,
// a right-click menu), in the shipped program with the real driver in
// simulation and copies of the shipped sample: a Stop overtakes a run that a
// second start handed over and that still waits, and a run queued ahead of a
// second start's /B or F9 at any moment of an opening; a close carries out nothing
// that was handed over after it began, and says what it dropped; a project
// handed over under a menu opened inside a line's long script call is
// carried out before the run takes its next line.
#include "SampleSession.h"
#include "../common/KeepGlDriversLoaded.h"
#include "../programs/ProgramLineBuilder.h"

#include "operation/DlgEditPosition.h"
#include "operation/DlgTeachOnePos.h"
#include "operation/PosView.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/Pump.h"
#include "platform/core/TickClock.h"
#include "platform/script/ScriptControl.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/GridAdapter.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/NeighbourServices.h"
#include "shell/SingleInstance.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <array>
#include <csignal>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using real_driver::PumpUntil;

// Generous: the driver starts again for each project's cell. [ms]
constexpr int kDeadlineMs = 60000;

std::array<int32_t, 6> Joints()
{
    int32_t encoders[8], joints[8], xyz[8];
    EXPECT_EQ(::GetCurrentPosition(&encoders, &joints, &xyz), 1);
    return {joints[0], joints[1], joints[2], joints[3], joints[4], joints[5]};
}

class RunEventsTest : public ::testing::Test, protected SampleSession
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL())
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        DataFolders folders;
        ASSERT_TRUE(SetUpDataFolders(folders));
        for (const char *name : {"A", "B"}) {
            const fs::path copy = fs::path(home.path()) / "work" / name;
            fs::create_directories(copy.parent_path());
            fs::copy(fs::path(folders.project) / "Sample", copy, fs::copy_options::recursive);
        }
        projectA = fs::path(home.path()) / "work" / "A" / "Sample.WS";
        projectB = fs::path(home.path()) / "work" / "B" / "Sample.WS";
    }
    void TearDown() override
    {
        platform::MessageBoxService::instance().setBackend({});
        platform::TickClock::global().setManual(false);
        driver::SetMonitorManualPacing(false);
        // A closed main window ends every message loop; the next test's
        // boxes need theirs.
        if (frame && frame->IsClosing())
            AllowModalLoops();
    }

    // The program started with project A open, settled.
    void StartWithA()
    {
        ASSERT_TRUE(Start({"kestrane", "/S", "/L:" + projectA.string()}));
        ASSERT_TRUE(OpensProject(projectA, kDeadlineMs)) << ::testing::PrintToString(boxes.texts());
        ASSERT_TRUE(PumpUntil([this] { return Settled(); }, kDeadlineMs));
    }

    // Teach Panel > Teach: the Teach Position dialog for point 1 of the
    // open project. Its project stays while it is open.
    CDlgTeachOnePos *OpenTeachPosition()
    {
        const int teach = static_cast<int>(NeighbourWindow::TeachPanel);
        frame->ShowToolWindow(teach, true);
        auto *panel = qobject_cast<CDlgEditPosition *>(frame->ToolWindow(teach));
        if (!panel)
            return nullptr;
        panel->NumberBox()->setEditText(QStringLiteral("1"));
        panel->OnTeach();
        CDlgTeachOnePos *dialog = panel->TeachDialog();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    // A second start on the channel, as it runs in a process of its own:
    // whether it heard "taken", and what it says otherwise.
    bool SecondStartOnTheChannel(const std::string &switches, std::string *why)
    {
        CMyCommandLineInfo info;
        ParseCommandLine(info, {switches});
        return instance::ForwardToRunningInstance(info, instance::ChannelName(), kDeadlineMs,
                                                  why);
    }

    // Pumps until done, noting whether project B was ever open meanwhile.
    bool PumpWatchingB(const std::function<bool()> &done, bool &bOpened, bool &bRan)
    {
        return PumpUntil(
            [&] {
                if (app.ProjectPath() == projectB.string()) {
                    bOpened = true;
                    CProgramView *program = app.Programs()->GetProgramView();
                    bRan = bRan || (program && program->IsRunning());
                }
                return done();
            },
            kDeadlineMs);
    }

    std::string ReadLog()
    {
        std::ifstream in(app.Log().Path(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path projectA;
    fs::path projectB;
};

// Project A open, Teach Position open, a second start /R:B held for it; then
// the user stops: with a second start /B, the Stop button or F9. The Stop is
// the user's last word: once Teach Position is cancelled, B is opened as the
// second start asked, but stopped; nothing moves after the Stop.
class StopAfterAHeldRunTest : public RunEventsTest, public ::testing::WithParamInterface<const char *>
{};

TEST_P(StopAfterAHeldRunTest, DropsTheRunStillHeld)
{
    const std::string stopBy = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithA());
    CDlgTeachOnePos *dialog = OpenTeachPosition();
    ASSERT_NE(dialog, nullptr);

    SecondStart({"/R:" + projectB.string()});
    Pump(300);
    ASSERT_EQ(app.ProjectPath(), projectA.string()) << "B opened under Teach Position";
    ASSERT_TRUE(platform::HeldForModals()) << "the run was not held";

    if (stopBy == "/B") {
        SecondStart({"/B"});
    } else if (stopBy == "Stop button") {
        QAction *stop = frame->Router().action(cmd::IDM_STOP);
        ASSERT_NE(stop, nullptr);
        stop->trigger();
    } else {
        QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog, &f9);
    }
    Pump(300);
    ASSERT_EQ(app.ProjectPath(), projectA.string());
    const auto atTheStop = Joints();

    dialog->OnCancelButton();
    bool bOpened = false, bRan = false;
    ASSERT_TRUE(PumpWatchingB(
        [&] {
            return app.ProjectPath() == projectB.string() && Settled()
                   && cells.IsCellWindowOpen() && !platform::HeldForModals();
        },
        bOpened, bRan))
        << "B was not opened: " << ::testing::PrintToString(boxes.texts());
    // Paced by the test from here: a Run posted by the opening would have
    // moved the robot many times over in these passes.
    driver::SetMonitorManualPacing(true);
    platform::TickClock::global().setManual(true);
    CProgramView *program = app.Programs()->GetProgramView();
    ASSERT_NE(program, nullptr);
    for (int i = 0; i < 300 && !bRan; ++i) {
        real_driver::Pass();
        bRan = program->IsRunning();
    }
    EXPECT_FALSE(bRan) << "B ran after the Stop";
    EXPECT_EQ(Joints(), atTheStop) << "the robot moved after the Stop";
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_EQ(app.CommandLine().m_bRun, 0);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(ByEachStop, StopAfterAHeldRunTest,
                         ::testing::Values("/B", "Stop button", "F9"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             const std::string by = info.param;
                             return by == "/B" ? std::string("SecondStartB")
                                    : by == "F9" ? std::string("F9")
                                                 : std::string("StopButton");
                         });

// Gives the Stop from inside the message loop, at the first event at which
// its moment of the opening has come (in a start-up's own pump too), and
// notes from then on whether a program of the open project ran.
class StopAtAMoment : public QObject
{
public:
    StopAtAMoment(CKestraneApp &app, std::function<bool()> moment, std::function<void()> stop)
        : m_app(app), m_moment(std::move(moment)), m_stop(std::move(stop))
    {
        qApp->installEventFilter(this);
    }
    ~StopAtAMoment() override { qApp->removeEventFilter(this); }

    // Gives it now, as when the second start came at once.
    void StopNow()
    {
        m_stopped = true;
        m_joints = Joints();
        m_stop();
    }
    bool Stopped() const { return m_stopped; }
    bool Ran() const { return m_ran; }
    std::array<int32_t, 6> JointsAtTheStop() const { return m_joints; }

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        if (m_busy)
            return false;
        m_busy = true;
        if (!m_stopped && m_moment())
            StopNow();
        if (m_stopped && m_app.Programs()) {
            CProgramView *program = m_app.Programs()->GetProgramView();
            m_ran = m_ran || (program && program->IsRunning());
        }
        m_busy = false;
        return false;
    }

private:
    CKestraneApp &m_app;
    std::function<bool()> m_moment;
    std::function<void()> m_stop;
    bool m_busy = false;
    bool m_stopped = false;
    bool m_ran = false;
    std::array<int32_t, 6> m_joints{};
};

// Project A open and settled; a second start /R:B (B's first lines move the
// arm), then the user's Stop: a second start /B or F9, at each moment of B's
// opening. The Stop is the user's last word: B opens, stopped, and nothing
// moves after the Stop.
struct StopDuringAnOpening
{
    const char *name;
    const char *stopBy; // "/B" or "F9"
    // At once behind the /R:; while B is read (the driver starts up for
    // its cell); once B is open with its run posted; during the start-up
    // that follows; once that has ended, its run posted and not started.
    enum Moment {
        AtOnce,
        WhileBIsRead,
        RunPostedByTheOpening,
        DuringTheStartUp,
        RunPostedAtTheStartUpsEnd
    } moment;
};

void PrintTo(const StopDuringAnOpening &cell, std::ostream *out) { *out << cell.name; }

class StopDuringAnOpeningTest : public RunEventsTest,
                                public ::testing::WithParamInterface<StopDuringAnOpening>
{};

TEST_P(StopDuringAnOpeningTest, NothingMovesAfterTheStop)
{
    const StopDuringAnOpening cell = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithA());
    boxes.boxes.clear();

    bool handedOver = false;
    bool startUpSeen = false;
    const auto moment = [&] {
        if (app.ProjectPath() != projectB.string())
            return cell.moment == StopDuringAnOpening::WhileBIsRead && handedOver
                   && frame->IsInitInProgress();
        startUpSeen = startUpSeen || frame->IsInitInProgress();
        switch (cell.moment) {
        case StopDuringAnOpening::RunPostedByTheOpening:
            return !startUpSeen && frame->IsAskedRunPosted();
        case StopDuringAnOpening::DuringTheStartUp:
            return frame->IsInitInProgress();
        case StopDuringAnOpening::RunPostedAtTheStartUpsEnd:
            return startUpSeen && !frame->IsInitInProgress() && frame->IsAskedRunPosted();
        default:
            return false;
        }
    };
    const auto stop = [&] {
        if (std::string(cell.stopBy) == "/B")
            SecondStart({"/B"});
        else
            QTest::keyClick(frame, Qt::Key_F9);
    };
    StopAtAMoment watch(app, moment, stop);
    SecondStart({"/R:" + projectB.string()});
    handedOver = true;
    if (cell.moment == StopDuringAnOpening::AtOnce)
        watch.StopNow();

    bool bOpened = false, bRan = false;
    ASSERT_TRUE(PumpWatchingB(
        [&] {
            return watch.Stopped() && app.ProjectPath() == projectB.string() && Settled()
                   && cells.IsCellWindowOpen() && !platform::HeldForModals();
        },
        bOpened, bRan))
        << "stopped: " << watch.Stopped() << ", B open: " << bOpened << ", "
        << ::testing::PrintToString(boxes.texts());
    // Paced by the test from here: a Run posted by the opening would have
    // moved the robot many times over in these passes.
    driver::SetMonitorManualPacing(true);
    platform::TickClock::global().setManual(true);
    CProgramView *program = app.Programs()->GetProgramView();
    ASSERT_NE(program, nullptr);
    for (int i = 0; i < 300 && !bRan; ++i) {
        real_driver::Pass();
        bRan = program->IsRunning();
    }
    EXPECT_FALSE(watch.Ran() || bRan) << "B ran after the Stop";
    EXPECT_EQ(Joints(), watch.JointsAtTheStop()) << "the robot moved after the Stop";
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_EQ(app.CommandLine().m_bRun, 0);
}

INSTANTIATE_TEST_SUITE_P(
    AtEachMoment, StopDuringAnOpeningTest,
    ::testing::Values(
        StopDuringAnOpening{"SecondStartBAtOnce", "/B", StopDuringAnOpening::AtOnce},
        StopDuringAnOpening{"SecondStartBWhileBIsRead", "/B", StopDuringAnOpening::WhileBIsRead},
        StopDuringAnOpening{"SecondStartBRunPostedByTheOpening", "/B",
                            StopDuringAnOpening::RunPostedByTheOpening},
        StopDuringAnOpening{"SecondStartBDuringTheStartUp", "/B",
                            StopDuringAnOpening::DuringTheStartUp},
        StopDuringAnOpening{"SecondStartBRunPostedAtTheStartUpsEnd", "/B",
                            StopDuringAnOpening::RunPostedAtTheStartUpsEnd},
        StopDuringAnOpening{"F9AtOnce", "F9", StopDuringAnOpening::AtOnce},
        StopDuringAnOpening{"F9WhileBIsRead", "F9", StopDuringAnOpening::WhileBIsRead},
        StopDuringAnOpening{"F9RunPostedByTheOpening", "F9",
                            StopDuringAnOpening::RunPostedByTheOpening},
        StopDuringAnOpening{"F9DuringTheStartUp", "F9", StopDuringAnOpening::DuringTheStartUp},
        StopDuringAnOpening{"F9RunPostedAtTheStartUpsEnd", "F9",
                            StopDuringAnOpening::RunPostedAtTheStartUpsEnd}),
    [](const ::testing::TestParamInfo<StopDuringAnOpening> &info) {
        return std::string(info.param.name);
    });

// Project A open with unsaved changes; a second start /R:B, whose opening
// asks whether to save A; the user stops while the question is open (a
// second start /B, F9, the Stop button), then answers No. The Stop was the
// user's last word: B opens as the second start asked, stopped, and
// nothing moves.
class StopDuringTheSaveQuestionTest : public RunEventsTest,
                                      public ::testing::WithParamInterface<const char *>
{};

TEST_P(StopDuringTheSaveQuestionTest, OpensTheProjectStopped)
{
    const std::string stopBy = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithA());
    frame->SetProjectModified(1);
    const auto atTheStart = Joints();

    std::vector<std::string> said;
    bool asked = false;
    bool stopped = false;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        said.push_back(r.text);
        if (r.buttons != platform::BoxButtons::YesNoCancel)
            return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
        asked = true;
        if (stopBy == "/B") {
            std::string why;
            EXPECT_TRUE(SecondStartOnTheChannel("/B", &why)) << why;
        } else if (stopBy == "F9") {
            QTest::keyClick(frame, Qt::Key_F9);
        } else {
            QAction *stop = frame->Router().action(cmd::IDM_STOP);
            EXPECT_NE(stop, nullptr);
            if (stop)
                stop->trigger();
        }
        // The Stop is carried out inside the question's loop.
        Pump(300);
        stopped = true;
        return int(platform::IDNO);
    });
    SecondStart({"/R:" + projectB.string()});

    bool bOpened = false, bRan = false;
    ASSERT_TRUE(PumpWatchingB(
        [&] {
            return stopped && app.ProjectPath() == projectB.string() && Settled()
                   && cells.IsCellWindowOpen() && !platform::HeldForModals();
        },
        bOpened, bRan))
        << "asked: " << asked << ", B open: " << bOpened << ", "
        << ::testing::PrintToString(said);
    // Paced by the test from here: a Run posted by the opening would have
    // moved the robot many times over in these passes.
    driver::SetMonitorManualPacing(true);
    platform::TickClock::global().setManual(true);
    CProgramView *program = app.Programs()->GetProgramView();
    ASSERT_NE(program, nullptr);
    for (int i = 0; i < 300 && !bRan; ++i) {
        real_driver::Pass();
        bRan = program->IsRunning();
    }
    EXPECT_FALSE(bRan) << "B ran after the Stop";
    EXPECT_EQ(Joints(), atTheStart) << "the robot moved after the Stop";
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_EQ(app.CommandLine().m_bRun, 0);
    EXPECT_FALSE(frame->IsAskedRunPosted());
    EXPECT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
}

INSTANTIATE_TEST_SUITE_P(ByEachStop, StopDuringTheSaveQuestionTest,
                         ::testing::Values("/B", "Stop button", "F9"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             const std::string by = info.param;
                             return by == "/B" ? std::string("SecondStartB")
                                    : by == "F9" ? std::string("F9")
                                                 : std::string("StopButton");
                         });

// A second start while the first start shows a box of its own start-up
// (a save journal it cannot read, before its window is made): the second
// start hears "taken", and what it handed over is carried out once the
// start-up has ended, in order behind the first start's own project. A /B
// uses up the run the first start's /R: asked for: its project opens,
// stopped, and nothing moves.
struct HandOverDuringTheStartUp
{
    const char *name;
    const char *first;  // the first start's switch, with project A
    const char *second; // the second start's switches ("B" is project B)
    bool bOpens;        // B ends up open
};

void PrintTo(const HandOverDuringTheStartUp &cell, std::ostream *out) { *out << cell.name; }

class HandOverDuringTheStartUpTest : public RunEventsTest,
                                     public ::testing::WithParamInterface<HandOverDuringTheStartUp>
{};

TEST_P(HandOverDuringTheStartUpTest, IsCarriedOutAfterIt)
{
    const HandOverDuringTheStartUp cell = GetParam();
    DataFolders folders;
    ASSERT_TRUE(SetUpDataFolders(folders));
    const fs::path journal = fs::path(folders.data) / ".SaveAs-4242-1-1.journal";
    ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);

    std::string second = cell.second;
    if (const size_t b = second.find('B'); second != "/B" && b != std::string::npos)
        second.replace(b, 1, projectB.string());
    std::vector<std::string> said;
    bool handedOver = false, taken = false;
    std::string why;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        said.push_back(r.text);
        if (!handedOver && r.text.find("A save cut short") != std::string::npos) {
            handedOver = true;
            taken = SecondStartOnTheChannel(second, &why);
        }
        return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });
    ASSERT_TRUE(Start({"kestrane", "/S", std::string(cell.first) + projectA.string()}));
    ASSERT_TRUE(handedOver) << "no start-up box: " << ::testing::PrintToString(said);
    EXPECT_TRUE(taken) << why;

    const fs::path &last = cell.bOpens ? projectB : projectA;
    bool ran = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            CProgramView *program = app.Programs()->GetProgramView();
            ran = ran || (program && program->IsRunning());
            return app.ProjectPath() == last.string() && Settled() && cells.IsCellWindowOpen()
                   && !platform::HeldForModals();
        },
        kDeadlineMs))
        << "open: " << app.ProjectPath() << ", " << ::testing::PrintToString(said);
    if (second != "/B")
        return;
    // Paced by the test from here: a Run posted by the start-up would have
    // moved the robot many times over in these passes.
    const auto settled = Joints();
    driver::SetMonitorManualPacing(true);
    platform::TickClock::global().setManual(true);
    CProgramView *program = app.Programs()->GetProgramView();
    ASSERT_NE(program, nullptr);
    for (int i = 0; i < 300 && !ran; ++i) {
        real_driver::Pass();
        ran = program->IsRunning();
    }
    EXPECT_FALSE(ran) << "A ran after the Stop";
    EXPECT_EQ(Joints(), settled) << "the robot moved after the Stop";
    EXPECT_EQ(app.CommandLine().m_bRun, 0);
}

INSTANTIATE_TEST_SUITE_P(
    WhileItsBoxIsOpen, HandOverDuringTheStartUpTest,
    ::testing::Values(HandOverDuringTheStartUp{"StopOfTheFirstStartsRun", "/R:", "/B", false},
                      HandOverDuringTheStartUp{"ProjectToLoad", "/L:", "/L:B", true},
                      HandOverDuringTheStartUp{"ProjectToRunBehindARun", "/R:", "/R:B", true}),
    [](const ::testing::TestParamInfo<HandOverDuringTheStartUp> &info) {
        return std::string(info.param.name);
    });

// The sample's cycle paused (F10) and its line ended: nothing moves, and a
// close (a second start's /C, the title bar's X, File > Exit) closes the
// program as when it is stopped, with no "stop the program first".
class ClosePausedTest : public RunEventsTest, public ::testing::WithParamInterface<const char *>
{};

TEST_P(ClosePausedTest, ClosesAsWhenStopped)
{
    const std::string closeBy = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithA());
    const QPointer<CProgramView> program = app.Programs()->GetProgramView();
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PumpUntil([&] { return program->GetCurrentLine() >= 2; }, kDeadlineMs));
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_PAUSE));
    ASSERT_TRUE(PumpUntil([&] { return !program->IsRunning() && !frame->IsBusy(); }, kDeadlineMs));
    const int pausedAt = program->GetCurrentLine();
    ASSERT_LT(pausedAt, int(program->Lines().size())) << "the cycle ended before the Pause";
    boxes.boxes.clear();

    if (closeBy == "/C")
        frame->OnChannelFrame(instance::ChannelClose, {});
    else if (closeBy == "Exit")
        ASSERT_TRUE(frame->Router().execute(cmd::ID_APP_EXIT));
    else
        frame->close();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsClosing(); }, kDeadlineMs))
        << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_FALSE(program && program->IsRunning());
}

INSTANTIATE_TEST_SUITE_P(EachWay, ClosePausedTest, ::testing::Values("/C", "TitleBar", "Exit"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             const std::string by = info.param;
                             return by == "/C" ? std::string("SecondStartC") : by;
                         });

// The Position List's right-click menu open; a second start /C, held for
// it; then a second start /L:B. B is refused to its second start, which says
// that the program is closing; once the menu is closed the program closes
// and B is never opened.
TEST_F(RunEventsTest, AHandOverBehindAHeldCloseIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(StartWithA());
    frame->Router().execute(cmd::ID_POSITION_LIST);
    Pump(100);
    auto *list = frame->findChild<CPosFrame *>();
    ASSERT_NE(list, nullptr);
    CPosView *view = list->ActiveView();
    ASSERT_NE(view, nullptr);
    QTableWidget *table = view->Table();
    ASSERT_NE(table, nullptr);
    const QPoint at(4, table->rowViewportPosition(view->Grid()->fixedRowCount()) + 4);
    const QPoint global = table->viewport()->mapToGlobal(at);

    bool taken = true;
    std::string why;
    bool closedInside = true;
    QTimer::singleShot(0, [&] {
        EXPECT_NE(QApplication::activePopupWidget(), nullptr) << "no menu open";
        frame->OnChannelFrame(instance::ChannelClose, {});
        Pump(200);
        taken = SecondStartOnTheChannel("/L:" + projectB.string(), &why);
        Pump(200);
        closedInside = frame->IsClosing();
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(table->viewport(), &release);
    EXPECT_FALSE(closedInside) << "the program closed under the open menu";
    EXPECT_FALSE(taken) << "the second start heard \"taken\"";
    EXPECT_NE(why.find("it is closing"), std::string::npos) << why;

    bool bOpened = false, bRan = false;
    ASSERT_TRUE(PumpWatchingB([&] { return frame->IsClosing() && !platform::HeldForModals(); },
                              bOpened, bRan))
        << "the close was lost: " << ::testing::PrintToString(boxes.texts());
    Pump(300);
    EXPECT_FALSE(bOpened || app.ProjectPath() == projectB.string()) << "B opened at the close";
}

// Teach Position open, a second start /L:B held for it (told "taken"); then
// the user closes the program (the title bar's X, or File > Exit). The
// program closes; B is not opened, and the user is told so.
class CloseWithAHeldHandOverTest : public RunEventsTest,
                                   public ::testing::WithParamInterface<const char *>
{};

TEST_P(CloseWithAHeldHandOverTest, TellsWhatIsNotCarriedOut)
{
    const std::string closeBy = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithA());
    CDlgTeachOnePos *dialog = OpenTeachPosition();
    ASSERT_NE(dialog, nullptr);
    SecondStart({"/L:" + projectB.string()});
    Pump(300);
    ASSERT_EQ(app.ProjectPath(), projectA.string());
    boxes.boxes.clear();

    if (closeBy == "Exit")
        ASSERT_TRUE(frame->Router().execute(cmd::ID_APP_EXIT));
    else
        frame->close();
    bool bOpened = false, bRan = false;
    ASSERT_TRUE(PumpWatchingB([&] { return frame->IsClosing(); }, bOpened, bRan))
        << ::testing::PrintToString(boxes.texts());
    Pump(300);
    EXPECT_FALSE(bOpened || app.ProjectPath() == projectB.string()) << "B opened at the close";
    const std::vector<std::string> said = boxes.texts();
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    EXPECT_NE(said[0].find("open the project \"" + projectB.string() + "\""), std::string::npos)
        << said[0];
    EXPECT_NE(said[0].find("not carried out"), std::string::npos) << said[0];
}

INSTANTIATE_TEST_SUITE_P(TitleBarOrExit, CloseWithAHeldHandOverTest,
                         ::testing::Values("TitleBar", "Exit"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// A logout (SIGTERM) with a second start's /R:B held under Teach Position:
// the close sweeps the dialog away; B is neither opened nor run during the
// close, and the log says what was not carried out.
TEST_F(RunEventsTest, ALogoutOpensNoHeldProject)
{
    ASSERT_NO_FATAL_FAILURE(StartWithA());
    CDlgTeachOnePos *dialog = OpenTeachPosition();
    ASSERT_NE(dialog, nullptr);
    SecondStart({"/R:" + projectB.string()});
    Pump(300);
    ASSERT_EQ(app.ProjectPath(), projectA.string());
    boxes.boxes.clear();

    ASSERT_EQ(::raise(SIGTERM), 0);
    bool bOpened = false, bRan = false;
    ASSERT_TRUE(PumpWatchingB([&] { return frame->IsClosing(); }, bOpened, bRan))
        << ::testing::PrintToString(boxes.texts());
    Pump(300);
    EXPECT_FALSE(bOpened || app.ProjectPath() == projectB.string()) << "B opened at the close";
    EXPECT_FALSE(bRan);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    const std::string log = ReadLog();
    EXPECT_NE(log.find("Not carried out, the program is closing: open and run the project \""
                       + projectB.string() + "\""),
              std::string::npos)
        << log;
}

} // namespace

namespace {

// A second start's /C while the sample runs: refused (the program must be
// stopped first), and the close stands no longer: a project handed over
// next is taken and opened as without the refused close, not refused as if
// the program were closing.
TEST_F(RunEventsTest, ACloseRefusedWhileRunningLeavesHandOversTaken)
{
    ASSERT_NO_FATAL_FAILURE(StartWithA());
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(frame->IsBusy());
    frame->OnChannelFrame(instance::ChannelClose, {});
    const std::string mustStop = g_iniService->GetText("ApplicationStrings", "MustStop");
    ASSERT_TRUE(PumpUntil(
        [&] {
            const auto said = boxes.texts();
            return std::find(said.begin(), said.end(), mustStop) != said.end();
        },
        kDeadlineMs))
        << ::testing::PrintToString(boxes.texts());
    EXPECT_FALSE(frame->IsClosing());

    std::string why;
    EXPECT_TRUE(SecondStartOnTheChannel("/L:" + projectB.string(), &why)) << why;
    ASSERT_TRUE(OpensProject(projectB, kDeadlineMs)) << ::testing::PrintToString(boxes.texts());
    EXPECT_FALSE(frame->IsClosing());
}

} // namespace

namespace {

// A script that runs long and then ends by itself, in each language.
struct LongScript
{
    const char *name;
    const char *language;
    const char *file;
    const char *code;
    int run = cmd::IDM_RUN_SINGLE_CYCLE;
};

const char *const kLongJs =
    "function Long() {\r\n  var s = 0;\r\n  for (var i = 0; i < 300000000; i++) { s = (s + i) % 7; }\r\n"
    "  return s;\r\n}\r\n";

const LongScript kLongScripts[] = {
    {"JScript", "JScript", "Long.js", kLongJs},
    {"VBScript", "VBScript", "Long.vbs",
     "Function Long()\r\n  Dim i, s\r\n  s = 0\r\n  For i = 1 To 3000000\r\n    s = (s + i) Mod 7\r\n"
     "  Next\r\n  Long = s\r\nEnd Function\r\n"},
    {"JScriptContinuous", "JScript", "Long.js", kLongJs, cmd::IDM_RUN_CONTINUOUSLY},
};

void PrintTo(const LongScript &s, std::ostream *out) { *out << s.name; }

class LongScriptCallTest : public RunEventsTest, public ::testing::WithParamInterface<LongScript>
{};

// A second start's /L: handed over on the channel while a program line's
// script call runs long (the call holds the messages back until it ends) is
// carried out once the call has ended: the run stops and the project is
// opened, as for a /L: handed over while running; in a single cycle and in a
// continuous run, whose next cycle calls the script again. It is never
// dropped without a word.
TEST_P(LongScriptCallTest, AnOpeningHandedOverDuringTheCallIsCarriedOutOnceItEnds)
{
    const LongScript &s = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithA());
    std::ofstream(app.GetDataFolder() + s.file, std::ios::binary) << s.code;
    ASSERT_TRUE(app.ScriptControl()->SetLanguage(s.language));
    CProgramView *program = app.Programs()->GetProgramView();
    ASSERT_NE(program, nullptr);
    constexpr int kCallLine = 1;
    program->Lines() = {testing_programs::Line(91, {s.file}),
                        testing_programs::Line(53, {"SCRIPT.Long"}),
                        testing_programs::Line(5, {"2", "50"})};
    program->OnUpdate();
    program->SetCurrentLine(0);
    frame->SetProjectModified(0);

    // Handed over from inside the call: the control is busy with it then.
    const auto callUnderWay = [this] {
        platform::ScriptControl *control = app.ScriptControl();
        const platform::ScriptError kept = control->Error();
        const bool busy =
            !control->Eval("0", nullptr) && control->Error().Number == platform::kScriptBusy;
        control->Error() = kept;
        return busy;
    };
    bool handedOver = false, taken = false, inside = false;
    std::string why;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (handedOver || !program->IsRunning() || program->GetCurrentLine() != kCallLine)
            return;
        if (!callUnderWay())
            return;
        handedOver = true;
        taken = SecondStartOnTheChannel("/L:" + projectB.string(), &why);
        inside = callUnderWay();
    });
    user.start(0);
    ASSERT_TRUE(frame->Router().execute(s.run));
    ASSERT_TRUE(PumpUntil([&] { return handedOver; }, kDeadlineMs)) << "no call under way seen";
    user.stop();
    ASSERT_TRUE(inside) << "the call ended before the hand-over was answered";
    if (!taken) {
        // Refused: the second start says why.
        EXPECT_FALSE(why.empty());
        return;
    }
    EXPECT_TRUE(OpensProject(projectB, kDeadlineMs))
        << "the /L: taken during the call was not carried out; "
        << ::testing::PrintToString(boxes.texts());
    EXPECT_TRUE(PumpUntil([this] { return Settled(); }, kDeadlineMs));
}

INSTANTIATE_TEST_SUITE_P(Languages, LongScriptCallTest, ::testing::ValuesIn(kLongScripts),
                         [](const ::testing::TestParamInfo<LongScript> &info) {
                             return std::string(info.param.name);
                         });

// Notes, at every event the program handles, whether a program view ran a
// line past the one given: the run took its next line.
class NextLineWatch : public QObject
{
public:
    NextLineWatch(CProgramView *program, int line)
        : m_program(program), m_line(line)
    {
        qApp->installEventFilter(this);
    }
    ~NextLineWatch() override { qApp->removeEventFilter(this); }
    bool Seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        // The view's events come through here while it is torn down too,
        // when it is a view no more.
        const auto *program = dynamic_cast<const CProgramView *>(m_program.data());
        if (program && program->IsRunning() && program->GetCurrentLine() > m_line)
            m_seen = true;
        return false;
    }

private:
    QPointer<QObject> m_program;
    int m_line;
    bool m_seen = false;
};

class HandOverUnderMenuInCallTest : public LongScriptCallTest
{};

// A second start's /L: handed over on the channel while the user has a menu
// open inside a line's long script call (the Position List's right-click
// menu): held for the menu, and carried out once the menu has closed and
// the call has ended, before the run takes its next line. No move of the
// old program's next line is started: nothing of it reaches the cell, and
// B opens, stopped. A VBScript call is paced by the test itself, whose
// steps run inside the script's own pumping; a JScript call runs long on its
// thread while the menu is open.
TEST_P(HandOverUnderMenuInCallTest, IsCarriedOutBeforeTheRunsNextLine)
{
    const LongScript &s = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithA());
    // A frame an earlier test of this process closed ended every loop for
    // good: the menu's would return at once.
    AllowModalLoops();
    std::ofstream(app.GetDataFolder() + s.file, std::ios::binary) << s.code;
    ASSERT_TRUE(app.ScriptControl()->SetLanguage(s.language));

    frame->Router().execute(cmd::ID_POSITION_LIST);
    ASSERT_TRUE(PumpUntil(
        [this] {
            auto *list = frame->findChild<CPosFrame *>();
            return list && list->isVisible() && list->ActiveView();
        },
        kDeadlineMs));
    CPosView *positions = frame->findChild<CPosFrame *>()->ActiveView();
    QTableWidget *table = positions->Table();
    ASSERT_NE(table, nullptr);
    const QPoint at(4, table->rowViewportPosition(positions->Grid()->fixedRowCount()) + 4);

    QPointer<CProgramView> program = app.Programs()->GetProgramView();
    ASSERT_NE(program, nullptr);
    constexpr int kCallLine = 1;
    program->Lines() = {testing_programs::Line(91, {s.file}),
                        testing_programs::Line(53, {"SCRIPT.Long"}),
                        testing_programs::Line(5, {"2", "50"}),
                        testing_programs::Line(5, {"3", "50"})};
    program->OnUpdate();
    program->SetCurrentLine(0);
    frame->SetProjectModified(0);

    // What goes to the cell window, from the hand-over on.
    const std::string journal = (fs::path(home.path()) / "cell.journal").string();
    ASSERT_EQ(::setenv("KESTRANE_CELL_JOURNAL", journal.c_str(), 1), 0);
    struct Unset
    {
        ~Unset() { ::unsetenv("KESTRANE_CELL_JOURNAL"); }
    } unset;

    bool acted = false, menuOpened = false, taken = false, kept = false;
    bool callInMenu = false;
    std::string why;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (acted || !program || !program->IsRunning() || program->GetCurrentLine() != kCallLine
            || !platform::ScriptCallUnderWay())
            return;
        acted = true;
        // Inside the menu's own loop, once it is open.
        QTimer::singleShot(0, [&] {
            menuOpened = QApplication::activePopupWidget() != nullptr;
            std::ofstream(journal, std::ios::trunc);
            taken = SecondStartOnTheChannel("/L:" + projectB.string(), &why);
            kept = PumpUntil([] { return platform::HeldForModals(); }, kDeadlineMs);
            callInMenu = platform::ScriptCallUnderWay();
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        QMouseEvent release(QEvent::MouseButtonRelease, at, table->viewport()->mapToGlobal(at),
                            Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table->viewport(), &release);
    });
    user.start(0);
    NextLineWatch next(program, kCallLine);

    ASSERT_TRUE(frame->Router().execute(s.run));
    ASSERT_TRUE(PumpUntil([&] { return acted; }, kDeadlineMs))
        << "no call under way seen; line " << (program ? program->GetCurrentLine() : -1)
        << ::testing::PrintToString(boxes.texts());
    user.stop();
    EXPECT_TRUE(menuOpened);
    ASSERT_TRUE(taken) << why;
    EXPECT_TRUE(kept) << "the hand-over was not held for the menu";
    EXPECT_TRUE(callInMenu);
    EXPECT_TRUE(OpensProject(projectB, kDeadlineMs)) << ::testing::PrintToString(boxes.texts());
    EXPECT_TRUE(PumpUntil([this] { return Settled(); }, kDeadlineMs));

    EXPECT_FALSE(next.Seen()) << "the run took the line after the call";
    std::ifstream in(journal, std::ios::binary);
    const std::string sent((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(sent.find("STARTMOTIONA"), std::string::npos) << sent;
    CProgramView *opened = app.Programs()->GetProgramView();
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(opened->IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Languages, HandOverUnderMenuInCallTest,
                         ::testing::Values(kLongScripts[0], kLongScripts[1]),
                         [](const ::testing::TestParamInfo<LongScript> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
