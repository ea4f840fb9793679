// A script that never ends, called from a program of the shipped sample, in
// both script languages, by a Call or a Set Variable line: F9, Stop, a second
// start's /C and a logout (a real SIGTERM) each end it, and the run stops
// with one box that says so, but for the logout, which shows none; /C and the
// logout then close the program. F9 and a run key pressed inside a menu
// opened during the call start nothing until the call has returned, nor do
// the commands that would close the project or the program under the call;
// the program's ON_STOP subroutine then runs only once it has; so too after
// the ribbon's Stop, whose click comes inside the call, and the frame stays
// busy while that subroutine moves the arm. The real driver in simulation.
#include "SampleSession.h"
#include "../programs/ProgramLineBuilder.h"

#include "operation/DlgEditPosition.h"
#include "operation/PosView.h"
#include "platform/script/ScriptControl.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/GridAdapter.h"
#include "platform/ui/Ribbon.h"
#include "programs/ProgramFrame.h"
#include "services/CommandIds.h"
#include "shell/ToolWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <fstream>
#include <functional>
#include <regex>

namespace {

using real_driver::Pass;
using testing_programs::Line;

enum class Trigger { F9, Stop, Close, Logout };

struct Case
{
    const char *name;
    const char *language;
    const char *file;
    const char *code;
    Trigger trigger;
    bool computation = false; // Set Variable A = SCRIPT.Spin() rather than a Call
    // The file's own code never ends: the run stands in its Add Script line.
    bool topLevel = false;
};

constexpr const char *kVbLoop = "Function Spin()\r\n  Do While True\r\n  Loop\r\nEnd Function\r\n";
constexpr const char *kJsLoop = "function Spin() {\r\n  while (true) {}\r\n}\r\n";
constexpr const char *kVbTopLoop = "Dim n\r\nDo While True\r\nLoop\r\n";
constexpr const char *kJsTopLoop = "var n = 0;\r\nwhile (true) {}\r\n";

const Case kCases[] = {
    {"VBScriptF9", "VBScript", "Spin.vbs", kVbLoop, Trigger::F9},
    {"VBScriptStop", "VBScript", "Spin.vbs", kVbLoop, Trigger::Stop},
    {"VBScriptClose", "VBScript", "Spin.vbs", kVbLoop, Trigger::Close},
    {"JScriptF9", "JScript", "Spin.js", kJsLoop, Trigger::F9},
    {"JScriptStop", "JScript", "Spin.js", kJsLoop, Trigger::Stop},
    {"JScriptClose", "JScript", "Spin.js", kJsLoop, Trigger::Close},
    {"VBScriptLogout", "VBScript", "Spin.vbs", kVbLoop, Trigger::Logout},
    {"JScriptLogout", "JScript", "Spin.js", kJsLoop, Trigger::Logout},
    {"VBScriptLogoutComputation", "VBScript", "Spin.vbs", kVbLoop, Trigger::Logout, true},
    {"JScriptLogoutComputation", "JScript", "Spin.js", kJsLoop, Trigger::Logout, true},
    {"JScriptF9Computation", "JScript", "Spin.js", kJsLoop, Trigger::F9, true},
    {"VBScriptF9AddScript", "VBScript", "Top.vbs", kVbTopLoop, Trigger::F9, false, true},
    {"JScriptF9AddScript", "JScript", "Top.js", kJsTopLoop, Trigger::F9, false, true},
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }
std::string CaseName(const ::testing::TestParamInfo<Case> &info) { return info.param.name; }

// The sample with a program whose third line calls the case's script, in
// the language the user sets for the application's script control.
class ScriptCallProgramTest : public PacedSampleTest, public ::testing::WithParamInterface<Case>
{
protected:
    static constexpr int kCallLine = 2;

    void WriteTheScript(const Case &c)
    {
        std::ofstream(app.GetDataFolder() + c.file, std::ios::binary) << c.code;
        ASSERT_TRUE(app.ScriptControl()->SetLanguage(c.language));
    }
    void PutTheCallingProgram(const Case &c)
    {
        view->Lines() = {Line(91, {c.file}), Line(5, {"1", "50"}),
                         c.computation ? Line(48, {"A", "SCRIPT.Spin()"})
                                       : Line(53, {"SCRIPT.Spin"}),
                         Line(5, {"2", "50"})};
        view->OnUpdate();
        view->SetCurrentLine(0);
        frame->SetProjectModified(0);
    }

    // Runs the program in place; once it stands in the script's call, the
    // user opens a menu with open(), presses F9 in it and, once the run has
    // stopped with the call still under way, does inMenu there; the menu
    // closes after it. Returns once the run has ended.
    void InMenuAfterF9(const std::function<void()> &open, const std::function<void()> &inMenu)
    {
        bool stoppedInMenu = false;
        bool callUnderWay = false;
        ActInMenu user(
            [this] { return view->GetCurrentLine() == kCallLine && view->IsRunning(); }, open,
            [&] {
                QTest::keyClick(frame, Qt::Key_F9);
                stoppedInMenu = real_driver::PumpUntil([this] { return !view->IsRunning(); });
                callUnderWay = platform::ScriptCallUnderWay();
                if (stoppedInMenu && callUnderWay)
                    inMenu();
            });
        ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
        for (int i = 0; i < 6000 && (view->IsRunning() || !user.Acted()); ++i)
            Pass();
        ASSERT_TRUE(user.Acted());
        EXPECT_TRUE(user.MenuOpened());
        ASSERT_TRUE(stoppedInMenu) << "F9 did not stop the run inside the menu";
        ASSERT_TRUE(callUnderWay) << "the stopped call returned inside the menu";
    }

    // The same with the case's calling program and the Position List's
    // right-click menu, which the user opens on its first position.
    void InThePositionListsMenuAfterF9(const Case &c, const std::function<void()> &inMenu)
    {
        // A frame an earlier test of this process closed ended every loop
        // for good: the menu's would return at once.
        AllowModalLoops();
        ASSERT_NO_FATAL_FAILURE(WriteTheScript(c));
        frame->Router().execute(cmd::ID_POSITION_LIST);
        ASSERT_TRUE(real_driver::PumpUntil([this] {
            auto *list = frame->findChild<CPosFrame *>();
            return list && list->isVisible() && list->ActiveView();
        }));
        CPosView *positions = frame->findChild<CPosFrame *>()->ActiveView();
        QTableWidget *table = positions->Table();
        ASSERT_NE(table, nullptr);
        const QPoint at(4, table->rowViewportPosition(positions->Grid()->fixedRowCount()) + 4);
        PutTheCallingProgram(c);
        const auto open = [table, at] {
            QMouseEvent release(QEvent::MouseButtonRelease, at,
                                table->viewport()->mapToGlobal(at), Qt::RightButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(table->viewport(), &release);
        };
        ASSERT_NO_FATAL_FAILURE(InMenuAfterF9(open, inMenu));
        for (int i = 0; i < 20 && platform::ScriptCallUnderWay(); ++i)
            Pass();
    }

    // The one box there is says that the script was stopped.
    void ExpectOneBoxSayingStopped()
    {
        const std::vector<std::string> shown = boxes.texts();
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        EXPECT_NE(shown[0].find("The script was stopped"), std::string::npos) << shown[0];
    }

    // Whatever the frame does with a step posted now is done once it has run.
    void AfterWhatIsPosted()
    {
        bool behind = false;
        QMetaObject::invokeMethod(
            frame, [&behind] { behind = true; }, Qt::QueuedConnection);
        real_driver::PumpUntil([&behind] { return behind; });
    }
};

class SampleScriptStopTest : public ScriptCallProgramTest
{};

TEST_P(SampleScriptStopTest, EndsTheScriptAndTheRunWithOneBoxButAtALogout)
{
    const Case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(WriteTheScript(c));
    PutTheCallingProgram(c);
    const int callLine = c.topLevel ? 0 : kCallLine;

    // The user acts once the program stands in the script's call: the
    // program is alive meanwhile, or this timer would never run.
    bool acted = false;
    // A script the trigger did not end would hold the test for good: a
    // generous while later F9 ends it, and the test fails.
    bool rescued = false;
    QElapsedTimer sinceActed;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (acted && !rescued && sinceActed.elapsed() > 30000) {
            rescued = true;
            QTest::keyClick(frame, Qt::Key_F9);
        }
        if (acted || view->GetCurrentLine() != callLine || !view->IsRunning()
            || (c.topLevel && !platform::ScriptCallUnderWay()))
            return;
        sinceActed.start();
        acted = true;
        switch (c.trigger) {
        case Trigger::F9:
            QTest::keyClick(frame, Qt::Key_F9);
            break;
        case Trigger::Stop:
            frame->Router().execute(cmd::IDM_STOP);
            break;
        case Trigger::Close:
            SecondStart({"/C"});
            break;
        case Trigger::Logout:
            ASSERT_EQ(::raise(SIGTERM), 0);
            break;
        }
    });
    user.start(0);

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    for (int i = 0; i < 6000 && view->IsRunning(); ++i)
        Pass();
    user.stop();
    EXPECT_TRUE(acted);
    EXPECT_FALSE(rescued) << "the script went on until F9";
    EXPECT_FALSE(view->IsRunning()) << "the run goes on at line " << view->GetCurrentLine();
    EXPECT_EQ(view->GetCurrentLine(), callLine) << "the run went on after the script";
    for (int i = 0; i < 20; ++i)
        Pass();
    if (c.trigger == Trigger::Logout) {
        // Nobody is left to answer it: the close asks nothing.
        EXPECT_TRUE(boxes.texts().empty()) << ::testing::PrintToString(boxes.texts());
    } else {
        ASSERT_NO_FATAL_FAILURE(ExpectOneBoxSayingStopped());
        // The box names the line the script stood in where that is known
        // (VBScript's); where it is not (JScript's), it shows no empty
        // "Line 0:" or "Source:" line.
        const std::string shown =
            std::string(c.language) == "VBScript"
                ? "Script error -\\d+: The script was stopped\nLine [1-9]\\d*: .*\\S.*"
                : "Script error -\\d+: The script was stopped";
        EXPECT_TRUE(std::regex_match(boxes.texts()[0], std::regex(shown))) << boxes.texts()[0];
    }
    if (c.trigger == Trigger::Close || c.trigger == Trigger::Logout) {
        EXPECT_TRUE(real_driver::PumpUntil([this] { return frame->IsClosing(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndStops, SampleScriptStopTest, ::testing::ValuesIn(kCases),
                         CaseName);

// F9 inside a menu the user opened while a line's script call runs, then a
// run key (F7, Continue) inside the same menu. The frame has stopped the run,
// but the stopped call returns only once the menu closes: a run started on
// top of it would have its own script call refused ("running another
// script") and be stopped by the old line's end. The run commands stay
// greyed until the call has returned, the key starts nothing, and the one
// box says that the script was stopped.
class SampleScriptStartUnderMenuTest : public ScriptCallProgramTest
{};

TEST_P(SampleScriptStartUnderMenuTest, ARunKeyAfterF9StartsNothingUntilTheStoppedCallReturns)
{
    const Case &c = GetParam();
    bool greyedInMenu = false;
    bool startedInMenu = false;
    std::vector<std::string> boxesInMenu;
    ASSERT_NO_FATAL_FAILURE(InThePositionListsMenuAfterF9(c, [&] {
        greyedInMenu = !frame->Router().refresh(cmd::IDM_RUN_SINGLE_CYCLE).enabled;
        QTest::keyClick(frame, Qt::Key_F7);
        // The key's command is posted.
        AfterWhatIsPosted();
        startedInMenu = view->IsRunning();
        boxesInMenu = boxes.texts();
    }));
    EXPECT_TRUE(greyedInMenu) << "the run commands were offered over the stopped call";
    EXPECT_FALSE(startedInMenu) << "F7 started a run over the stopped call";
    EXPECT_EQ(boxesInMenu, std::vector<std::string>{});
    for (int i = 0; i < 20; ++i)
        Pass();
    EXPECT_FALSE(view->IsRunning());
    EXPECT_EQ(view->GetCurrentLine(), kCallLine);
    ASSERT_NO_FATAL_FAILURE(ExpectOneBoxSayingStopped());
    // Once the call has returned, the user may start again: the frame looks
    // for the call's end on its own timer.
    EXPECT_TRUE(real_driver::PumpUntil(
        [this] { return frame->Router().refresh(cmd::IDM_RUN_SINGLE_CYCLE).enabled; }));
}

const Case kUnderMenuCases[] = {
    {"VBScriptCall", "VBScript", "Spin.vbs", kVbLoop, Trigger::F9},
    {"JScriptCall", "JScript", "Spin.js", kJsLoop, Trigger::F9},
    {"JScriptComputation", "JScript", "Spin.js", kJsLoop, Trigger::F9, true},
};

INSTANTIATE_TEST_SUITE_P(Languages, SampleScriptStartUnderMenuTest,
                         ::testing::ValuesIn(kUnderMenuCases), CaseName);

// F9 inside a menu the user opened while a line's script call runs, then, in
// the same menu, what would delete the program the stopped call returns
// into: New, Open, Close Project, a recent project, Exit, the title bar's
// close, a second start's /C. The project commands and Exit are greyed and
// do nothing, the title bar's close is refused as during a run, and /C
// closes only once the call has returned. Afterwards the commands are
// offered again.
class SampleProjectUnderStoppedCallTest : public ScriptCallProgramTest
{
protected:
    static constexpr int kDeletesTheProgram[] = {cmd::ID_FILE_NEW, cmd::ID_FILE_OPEN,
                                                 cmd::ID_FILE_CLOSE_PROJ, cmd::ID_FILE_MRU_FILE1,
                                                 cmd::ID_APP_EXIT};
};

TEST_P(SampleProjectUnderStoppedCallTest, ProjectCommandsAndTheCloseWaitForTheCall)
{
    const Case &c = GetParam();
    ASSERT_FALSE(app.RecentProjects().empty()) << "the sample is no recent project";
    for (int id : kDeletesTheProgram)
        ASSERT_TRUE(frame->Router().refresh(id).enabled) << id;

    std::vector<int> offered;
    std::vector<int> carriedOut;
    bool closed = false;
    std::vector<std::string> boxesInMenu;
    ASSERT_NO_FATAL_FAILURE(InThePositionListsMenuAfterF9(c, [&] {
        for (int id : kDeletesTheProgram)
            if (frame->Router().refresh(id).enabled)
                offered.push_back(id);
        // Those that open a file dialog are left out: it would wait for
        // the user. Their rule is the one above.
        for (int id : {cmd::ID_FILE_CLOSE_PROJ, cmd::ID_FILE_MRU_FILE1, cmd::ID_APP_EXIT})
            if (frame->Router().execute(id))
                carriedOut.push_back(id);
        // The title bar's close.
        closed = frame->close();
        AfterWhatIsPosted();
        boxesInMenu = boxes.texts();
    }));
    EXPECT_EQ(offered, std::vector<int>{}) << "offered over the stopped call";
    EXPECT_EQ(carriedOut, std::vector<int>{}) << "carried out over the stopped call";
    EXPECT_FALSE(closed);
    // The run has stopped: the refusal says what it waits for.
    EXPECT_EQ(boxesInMenu, std::vector<std::string>{g_iniService->GetText("ApplicationStrings",
                                                                          "WaitScriptCall")});
    EXPECT_FALSE(frame->IsClosing());

    // The call has returned into the program, which is still the project's.
    ASSERT_FALSE(platform::ScriptCallUnderWay());
    for (int i = 0; i < 20; ++i)
        Pass();
    EXPECT_TRUE(app.IsProjectOpen());
    EXPECT_EQ(app.Programs()->GetProgramView(), view);
    EXPECT_EQ(view->GetCurrentLine(), kCallLine);
    ASSERT_EQ(boxes.texts().size(), 2u) << ::testing::PrintToString(boxes.texts());
    EXPECT_NE(boxes.texts()[1].find("The script was stopped"), std::string::npos)
        << boxes.texts()[1];
    // The frame looks for the call's end on its own timer.
    for (int id : kDeletesTheProgram)
        EXPECT_TRUE(
            real_driver::PumpUntil([this, id] { return frame->Router().refresh(id).enabled; }))
            << id << " after the call returned";
}

// A second start's /C in the menu ends nothing under the call: the program
// closes once the call has returned, with the one box about the script.
TEST_P(SampleProjectUnderStoppedCallTest, ASecondStartsCloseWaitsForTheCall)
{
    const Case &c = GetParam();
    bool closingInMenu = true;
    ASSERT_NO_FATAL_FAILURE(InThePositionListsMenuAfterF9(c, [&] {
        SecondStart({"/C"});
        AfterWhatIsPosted();
        closingInMenu = frame->IsClosing();
    }));
    EXPECT_FALSE(closingInMenu);
    EXPECT_TRUE(real_driver::PumpUntil([this] { return frame->IsClosing(); }));
    ASSERT_NO_FATAL_FAILURE(ExpectOneBoxSayingStopped());
}

INSTANTIATE_TEST_SUITE_P(Languages, SampleProjectUnderStoppedCallTest,
                         ::testing::ValuesIn(kUnderMenuCases), CaseName);

// F9 inside a menu opened during a line's script call, with a program that
// has an ON_STOP subroutine which calls the script too. The subroutine runs
// once the stopped call has returned, as after a Stop given while no call
// was under way: its own call is answered (before, it ran at once under the
// menu, its call was refused as "running another script", and the stopped
// line's end stopped it), and the one box says that the script was stopped.
class SampleScriptOnStopUnderMenuTest : public ScriptCallProgramTest
{};

TEST_P(SampleScriptOnStopUnderMenuTest, TheStopSubroutineRunsOnceTheStoppedCallHasReturned)
{
    const Case &c = GetParam();
    AllowModalLoops();
    ASSERT_NO_FATAL_FAILURE(WriteTheScript(c));
    PutTheCallingProgram(c);
    view->Lines().insert(view->Lines().end(), {Line(95), Line(51, {"ON_STOP"}),
                                               Line(48, {"B", "SCRIPT.Two()"}), Line(52)});
    view->OnUpdate();
    std::string name = "B";
    ASSERT_EQ(app.Programs()->Variables().Set(name, 0), 1);
    const auto b = [this] {
        int32_t value = -1;
        app.Programs()->Variables().Get("B", &value);
        return value;
    };

    bool ranInMenu = true;
    ASSERT_NO_FATAL_FAILURE(InMenuAfterF9([this] { ActInMenu::OpenAMenuOver(frame); }, [&] {
        // The Stop has acted once a step posted behind it has run.
        AfterWhatIsPosted();
        ranInMenu = b() != 0 || !boxes.texts().empty();
    }));
    EXPECT_FALSE(ranInMenu) << "the ON_STOP subroutine ran over the stopped call";
    EXPECT_TRUE(real_driver::PumpUntil([&] { return b() != 0 && !frame->IsBusy(); }))
        << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(b(), 2) << "the ON_STOP subroutine's script call was not answered";
    EXPECT_FALSE(view->IsRunning());
    ASSERT_NO_FATAL_FAILURE(ExpectOneBoxSayingStopped());
    EXPECT_TRUE(frame->Router().refresh(cmd::IDM_RUN_SINGLE_CYCLE).enabled);
}

const Case kOnStopCases[] = {
    {"VBScriptCall", "VBScript", "Spin.vbs",
     "Function Spin()\r\n  Do While True\r\n  Loop\r\nEnd Function\r\n"
     "Function Two()\r\n  Two = 2\r\nEnd Function\r\n",
     Trigger::F9},
    {"JScriptCall", "JScript", "Spin.js",
     "function Spin() {\r\n  while (true) {}\r\n}\r\nfunction Two() {\r\n  return 2;\r\n}\r\n",
     Trigger::F9},
};

INSTANTIATE_TEST_SUITE_P(Languages, SampleScriptOnStopUnderMenuTest,
                         ::testing::ValuesIn(kOnStopCases), CaseName);

// The ribbon's Stop clicked while a line's script call runs, no menu open:
// the click is handled inside the call's pumping, before the call has
// returned. The program's ON_STOP subroutine runs once it has: its lines
// that reach the script control are answered (before, the first failed with
// "running another script"), and while its move runs the frame is busy: no
// run command and no manual move is offered, and the stopped line's end
// does not free the frame under the move.
class SampleScriptOnStopAfterRibbonStopTest : public ScriptCallProgramTest
{
protected:
    // The calling program, then the ON_STOP subroutine's lines.
    void PutTheProgram(const Case &c, const std::vector<ProgramLine> &onStop)
    {
        ASSERT_NO_FATAL_FAILURE(WriteTheScript(c));
        PutTheCallingProgram(c);
        view->Lines().insert(view->Lines().end(), {Line(95), Line(51, {"ON_STOP"})});
        view->Lines().insert(view->Lines().end(), onStop.begin(), onStop.end());
        view->Lines().push_back(Line(52));
        view->OnUpdate();
        for (std::string name : {"B", "DONE"})
            ASSERT_EQ(app.Programs()->Variables().Set(name, 0), 1);
    }
    int32_t Value(const char *name)
    {
        int32_t value = -1;
        app.Programs()->Variables().Get(name, &value);
        return value;
    }
    // The task window the ON_STOP subroutine runs in, while it runs.
    CProgramView *OnStopTask()
    {
        for (const CTaskManager::Task &task : app.Programs()->TaskManager().Tasks()) {
            auto *taskView = dynamic_cast<CProgramView *>(task.view);
            if (taskView && taskView->IsRunning()
                && taskView->Frame().windowTitle() == QStringLiteral("ON_STOP"))
                return taskView;
        }
        return nullptr;
    }
    // Cycle, and the ribbon's Stop clicked once the run stands in the call.
    void CycleAndClickStop()
    {
        QToolButton *stop = frame->RibbonBar()->buttonFor(cmd::IDM_STOP);
        ASSERT_NE(stop, nullptr);
        QObject::connect(&user, &QTimer::timeout, [this, stop] {
            if (clicked || view->GetCurrentLine() != kCallLine || !view->IsRunning())
                return;
            clicked = true;
            user.stop();
            EXPECT_TRUE(stop->isEnabled());
            stop->click();
        });
        user.start(0);
        ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
        ASSERT_TRUE(real_driver::PassUntil([this] { return clicked; }));
    }

    QTimer user;
    bool clicked = false;
};

TEST_P(SampleScriptOnStopAfterRibbonStopTest, TheStopSubroutinesScriptLinesAreAnswered)
{
    const Case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        PutTheProgram(c, {Line(48, {"B", "SCRIPT.Two()"}), Line(48, {"DONE", "1"})}));
    ASSERT_NO_FATAL_FAILURE(CycleAndClickStop());
    EXPECT_TRUE(real_driver::PassUntil([&] {
        return !view->IsRunning() && !OnStopTask() && !frame->IsBusy()
               && !frame->OnStopWaits() && Value("DONE") != 0;
    })) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(Value("B"), 2) << "the ON_STOP subroutine's script call was not answered";
    // With VBScript the script control computes even a plain value.
    EXPECT_EQ(Value("DONE"), 1) << "the ON_STOP subroutine did not go on";
    EXPECT_EQ(view->GetCurrentLine(), kCallLine);
    ASSERT_NO_FATAL_FAILURE(ExpectOneBoxSayingStopped());
    EXPECT_TRUE(frame->Router().refresh(cmd::IDM_RUN_SINGLE_CYCLE).enabled);
}

TEST_P(SampleScriptOnStopAfterRibbonStopTest, TheFrameIsBusyWhileTheStopSubroutineMoves)
{
    const Case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        PutTheProgram(c, {Line(5, {"3", "3"}), Line(48, {"B", "SCRIPT.Two()"})}));
    const int teach = static_cast<int>(NeighbourWindow::TeachPanel);
    const int jog = static_cast<int>(NeighbourWindow::JogControl);
    frame->ShowToolWindow(teach, true);
    frame->ShowToolWindow(jog, true);
    auto *panel = qobject_cast<CDlgEditPosition *>(frame->ToolWindow(teach));
    ASSERT_NE(panel, nullptr);
    QWidget *go = panel->Control(1541);
    ASSERT_NE(go, nullptr);
    ASSERT_TRUE(go->isEnabled());
    const QList<QPushButton *> jogButtons =
        frame->ToolWindow(jog)->findChildren<QPushButton *>();
    ASSERT_FALSE(jogButtons.empty());
    // What the frame offers the user, when something is offered that
    // should not be while the arm moves.
    const auto offered = [&]() -> std::string {
        std::string said;
        if (!frame->IsBusy())
            said += "not busy; ";
        for (const auto &[id, name] : {std::pair{cmd::IDM_RUN_SINGLE_CYCLE, "Cycle"},
                                       {cmd::IDM_RUN_SINGLE_LINE, "Step"},
                                       {cmd::IDM_RUN_CONTINUOUSLY, "Loop"}})
            if (frame->Router().refresh(id).enabled)
                said += std::string(name) + "; ";
        if (go->isEnabled())
            said += "Teach Panel Go; ";
        if (std::any_of(jogButtons.begin(), jogButtons.end(),
                        [](const QPushButton *b) { return b->isEnabled(); }))
            said += "Jog Control; ";
        return said;
    };

    ASSERT_NO_FATAL_FAILURE(CycleAndClickStop());
    int movingPasses = 0;
    std::string whileMoving;
    auto last = Joints();
    for (int i = 0; i < 20000 && (view->IsRunning() || OnStopTask() || frame->OnStopWaits());
         ++i) {
        Pass();
        CProgramView *task = OnStopTask();
        const auto now = Joints();
        if (task && task->GetCurrentLine() == 0 && now != last) {
            ++movingPasses;
            if (whileMoving.empty())
                whileMoving = offered();
        }
        last = now;
    }
    EXPECT_GT(movingPasses, 10) << "the ON_STOP subroutine did not move the arm";
    EXPECT_EQ(whileMoving, "") << "offered while the ON_STOP subroutine moves";
    EXPECT_TRUE(real_driver::PassUntil([&] { return !frame->IsBusy(); }));
    EXPECT_EQ(Value("B"), 2) << "the ON_STOP subroutine did not go on after its move";
    ASSERT_NO_FATAL_FAILURE(ExpectOneBoxSayingStopped());
}

INSTANTIATE_TEST_SUITE_P(Languages, SampleScriptOnStopAfterRibbonStopTest,
                         ::testing::ValuesIn(kOnStopCases), CaseName);

} // namespace
