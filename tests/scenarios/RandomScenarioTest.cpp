// Seeded random user scenarios on the real frame with the real driver in
// simulation and a copy of the shipped sample: runs, stops, pauses, jogs,
// program lines added, saves, the ribbon's and menus' commands, function and
// editor keys, second starts, project files damaged on disk, and boxes and
// dialogs answered at random (a button, Escape or the title bar's close) or
// left open with their loops running while later actions go on, right-click
// menus and drop-down lists left open, the window minimised and restored.
// The run's events come at any moment, also while a hand-over, a close or a
// run is held under a menu, a box or a dialog: Stop, F9, a second start's
// /B, Pause, Continue, Cycle, a logout's SIGTERM; programs with a Call whose
// Return is pending, an input interrupt beside a Run Program task or a
// Write, a script that never ends; edits of the program in any state.
// After every action the rules users rely on are checked; a broken rule
// prints the seed and the actions, shrunk to the fewest that still break it.
#include "NestedLoops.h"
#include "ScenarioRules.h"
#include "TypedTexts.h"
#include "../mainframe/SampleSession.h"
#include "../common/KeepGlDriversLoaded.h"
#include "../common/RandomCases.h"
#include "../programs/ProgramLineBuilder.h"

#include "operation/DlgEditPosition.h"
#include "operation/PosView.h"
#include "operation/WorkspaceAdvOptions.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/Pump.h"
#include "platform/script/ScriptControl.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/GridAdapter.h"
#include "platform/ui/ModalWatch.h"
#include "programs/TaskManager.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/CommandLine.h"
#include "shell/NeighbourServices.h"
#include "shell/SingleInstance.h"

#include "driver/DriverConfig.h"
#include "motion/Motion.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using real_driver::Pass;

enum class Kind {
    RunCycle,
    RunLine,
    RunContinuously,
    Pause,
    Stop,
    Wait,
    Jog,
    AddLine,
    Save,
    Screen,
    SaveAsCancelled,
    OpenProject,
    CloseProject,
    SecondStart,
    Command,
    Key,
    DamageFile,
    AnswerOpen,
    DropDown,
    Window,
    TypeText,
    SaveSetAs,
    RunEvent,
    Terminate,
    Program,
    Edit,
    Input,
};

// The run's events, each where the user gives it: with nothing open the
// ribbon's commands, else the keys into what is open (F9 from any loop);
// /B from a second start.
const char *const kRunEvents[] = {"Stop", "F9", "second start /B", "Pause (F10)",
                                  "Continue (F7)", "Cycle", "Run Continuously (F8)", "Pause"};
constexpr int kRunEventCount = int(std::size(kRunEvents));

// Programs put in as a user pastes them: a Call whose Return stays pending
// through a Pause; an input interrupt beside a Run Program task, and beside
// a Write; a script that never ends between two moves.
const char *const kPrograms[] = {"a Call of S1 with two moves",
                                 "input 1's interrupt beside the task MOVER",
                                 "input 1's interrupt beside a Write", "a script that never ends"};
constexpr int kProgramCount = int(std::size(kPrograms));
constexpr const char *kSpinScript =
    "Function Spin()\r\n  Do While True\r\n  Loop\r\nEnd Function\r\n";

ProgramLineList ProgramOf(int which)
{
    using testing_programs::Line;
    switch (which % kProgramCount) {
    case 0:
        return {Line(48, {"N", "0"}), Line(53, {"S1"}),         Line(48, {"DONE", "1"}),
                Line(95),             Line(51, {"S1"}),         Line(48, {"N", "N+1"}),
                Line(5, {"1", "30"}), Line(5, {"2", "30"}),     Line(52)};
    case 1:
        return {Line(36, {"1", "S1"}), Line(39, {"1"}),         Line(63, {"MOVER"}),
                Line(42, {"150"}),     Line(95),                Line(51, {"S1"}),
                Line(48, {"HIT", "1"}), Line(52),               Line(51, {"MOVER"}),
                Line(5, {"1", "10"}),  Line(5, {"2", "10"}),    Line(48, {"MOVED", "1"}),
                Line(52)};
    case 2:
        return {Line(36, {"1", "S1"}), Line(39, {"1"}),       Line(48, {"WELDOUT", "5"}),
                Line(5, {"2", "50"}),  Line(45, {"AB", "5"}), Line(48, {"DONE", "1"}),
                Line(95),              Line(51, {"S1"}),      Line(48, {"HIT", "1"}),
                Line(52)};
    default:
        return {Line(91, {"Spin.vbs"}), Line(5, {"1", "50"}), Line(53, {"SCRIPT.Spin"}),
                Line(5, {"2", "50"})};
    }
}

// The edits of the program, on rows the action's number picks.
const char *const kEdits[] = {"copy a line and paste it above another", "Delete on a line",
                              "cut a line", "Insert on a line"};
constexpr int kEditCount = int(std::size(kEdits));

// The second starts' switches; "@" stands for the sample copy's .WS, "#"
// for another copy's. /C closes the program: a scenario ends there.
const char *const kSwitches[] = {"/S", "/B", "/E",     "/M",   "/T", "/U",   "/L:@", "/R:@",
                                 "/H", "/O", "/F:NEW", "/F:@", "/C", "/L:#", "/R:#"};
constexpr int kSwitchCount = int(std::size(kSwitches));

// Commands of the ribbon and menus left out of the random runs: they end
// the program, or start another program, a printer or a browser.
const int kOutsideCommands[] = {
    cmd::ID_APP_EXIT,           cmd::ID_FILE_EDIT_3D_MODEL,  cmd::ID_FILE_VIEW_FILE,
    cmd::ID_FILE_PRINT_PREVIEW, cmd::ID_FILE_PRINT_PROG,     cmd::ID_FILE_PRINT_POSIT,
    cmd::ID_FILE_PRINT_IMAGE,   cmd::ID_FILE_PRE_PRINT_IMAGE, cmd::ID_FILE_PRINT_CHARTS,
    cmd::ID_FILE_PRE_PRINT_CHARTS, cmd::ID_HELP_TAVMOREN,   cmd::ID_HELP_KESTRANE,
    cmd::ID_HELP_SCRIPTING_MENU, cmd::ID_HELP_SCRIPTING,   cmd::ID_SEND_ERROR,
    cmd::ID_NEW_SCRIPT,         cmd::ID_OPEN_SCRIPT,        cmd::ID_FILE_NEW_SCRIPT_MENU,
    cmd::ID_FILE_OPEN_SCRIPT_MENU, cmd::ID_TCPIP_CONNECTION, cmd::ID_DETERMINE_ROBOT_WORKSPACE,
};

// Commands that move the robot when the user asks for it.
const int kMovingCommands[] = {
    cmd::IDM_RUN_SINGLE_LINE, cmd::IDM_RUN_SINGLE_CYCLE, cmd::IDM_RUN_CONTINUOUSLY,
    cmd::IDM_PAUSE,           cmd::IDM_SEARCH_HOME,      cmd::IDM_SEARCH_HOME_ROBOT,
    cmd::IDM_SEARCH_HOME_PERIPH, cmd::IDM_GO_HOME_ALL,  cmd::IDM_GO_HOME_ROBOT,
    cmd::IDM_GO_HOME_PERIPH,  cmd::ID_GO_HOME,           cmd::ID_VIEW_TEST_GO,
    cmd::ID_SEND_ROB_TO_OBJECT, cmd::ID_SEND_ROB_TO_POINT, cmd::ID_SEND_ROB_ABOVE_POINT,
    cmd::ID_PLAY_PICK_PLACE_FILE, cmd::ID_GO_TO_POS,     cmd::ID_GO_LIN_TO_POS,
    cmd::ID_GO_CIRC_TO_POS,   cmd::ID_OPEN_GRIP,         cmd::ID_CLOSE_GRIP,
    cmd::IDM_SIMULATION,      cmd::IDM_OFFLINE,          cmd::IDM_ONLINE,
    cmd::ID_OPTIONS_SETUP,    cmd::ID_FILE_OPEN,         cmd::ID_HOMING_DIAG,
    cmd::ID_CALIB_CART_PARAM, cmd::ID_SET_STANDARD_ROBOT_WORKSPACE,
};

// The function keys (F1, the help, aside) and the program editor's keys.
using scenario::KeyPress;
const KeyPress kKeys[] = {
    {Qt::Key_F2, Qt::NoModifier, "F2"},        {Qt::Key_F3, Qt::NoModifier, "F3"},
    {Qt::Key_F4, Qt::NoModifier, "F4"},        {Qt::Key_F5, Qt::NoModifier, "F5"},
    {Qt::Key_F6, Qt::NoModifier, "F6"},        {Qt::Key_F7, Qt::NoModifier, "F7"},
    {Qt::Key_F8, Qt::NoModifier, "F8"},        {Qt::Key_F9, Qt::NoModifier, "F9"},
    {Qt::Key_F10, Qt::NoModifier, "F10"},      {Qt::Key_F11, Qt::NoModifier, "F11"},
    {Qt::Key_F12, Qt::NoModifier, "F12"},      {Qt::Key_Delete, Qt::NoModifier, "Delete"},
    {Qt::Key_Insert, Qt::NoModifier, "Insert"}, {Qt::Key_Return, Qt::NoModifier, "Enter"},
    {Qt::Key_Up, Qt::NoModifier, "Up"},        {Qt::Key_Down, Qt::NoModifier, "Down"},
    {Qt::Key_C, Qt::ControlModifier, "Ctrl+C"}, {Qt::Key_X, Qt::ControlModifier, "Ctrl+X"},
    {Qt::Key_V, Qt::ControlModifier, "Ctrl+V"}, {Qt::Key_F, Qt::ControlModifier, "Ctrl+F"},
    {Qt::Key_R, Qt::ControlModifier, "Ctrl+R"}, {Qt::Key_Escape, Qt::NoModifier, "Escape"},
};
constexpr int kKeyCount = int(std::size(kKeys));

// The project's files, damaged between actions as a disk or another
// program may leave them.
const char *const kProjectFiles[] = {"Sample.WS", "Sample.KRP", "Sample.PNT", "Sample.3DC"};
const int kScreens[] = {cmd::ID_VIEW_SHOW_ALL, cmd::ID_VIEW_CLOSE_ALL, cmd::ID_SCREEN_COMPOSE,
                        cmd::ID_SCREEN_TEACH, cmd::ID_SCREEN_RUN, cmd::ID_SCREEN_PROJECT};

// A kept case names a command by its id, past the numbers drawn.
constexpr int kCommandById = 1000000;

struct Action
{
    Kind kind;
    int arg;           // passes, axis, switch or screen, by kind
    uint32_t answers;  // seeds the answers to this action's boxes
};

std::string Describe(const Action &a)
{
    switch (a.kind) {
    case Kind::RunCycle: return "Run Cycle";
    case Kind::RunLine: return "Run Line";
    case Kind::RunContinuously: return "Run Continuously";
    case Kind::Pause: return "Pause";
    case Kind::Stop: return "Stop";
    case Kind::Wait: return "wait " + std::to_string(a.arg) + " passes";
    case Kind::Jog: return "jog axis " + std::to_string(a.arg % 6 + 1);
    case Kind::AddLine: return "add line " + std::to_string(a.arg % 3);
    case Kind::Save: return "Save Project";
    case Kind::Screen: return "screen command " + std::to_string(kScreens[a.arg % 6]);
    case Kind::SaveAsCancelled: return "Save Project As, the dialog cancelled";
    case Kind::OpenProject: return "Open Project, the sample copy";
    case Kind::CloseProject: return "Close Project";
    case Kind::SecondStart:
        return std::string("second start ") + kSwitches[a.arg % kSwitchCount];
    case Kind::Command:
        return a.arg >= kCommandById
                   ? "command " + std::to_string(a.arg - kCommandById) + ", where offered"
                   : "command number " + std::to_string(a.arg) + " of those offered";
    case Kind::Key: return std::string("key ") + kKeys[a.arg % kKeyCount].name;
    case Kind::DamageFile:
        return std::string(scenario::DamageName(a.arg)) + " " + kProjectFiles[(a.arg / 3) % 4];
    case Kind::AnswerOpen:
        return "answer the innermost box, dialog, menu or list left open";
    case Kind::DropDown:
        return a.arg % 4 == 0   ? "right-click the Position List, the menu left open"
               : a.arg % 4 == 1 ? "right-click the program, the menu left open"
               : a.arg % 4 == 2 ? "drop down the Teach Panel's numbers, left open"
                                : "Teach Panel > Teach, the dialog left open";
    case Kind::Window:
        return a.arg % 2 ? "restore the window" : "minimise the window";
    case Kind::TypeText: return scenario::typing::Typist::Describe(a.arg);
    case Kind::SaveSetAs:
        return std::string("Set Parameters > Save As, '") + scenario::typing::TextOf(a.arg).name
               + "' typed (Options > Advanced first, where the command is greyed)";
    case Kind::RunEvent: return std::string("run event ") + kRunEvents[a.arg % kRunEventCount];
    case Kind::Terminate: return "SIGTERM (a logout)";
    case Kind::Program:
        return std::string("program put in: ") + kPrograms[a.arg % kProgramCount];
    case Kind::Edit:
        return std::string("edit: ") + kEdits[a.arg % kEditCount] + " (rows by "
               + std::to_string(a.arg / kEditCount) + ")";
    case Kind::Input: return a.arg % 2 ? "input 1 on" : "input 1 off";
    }
    return "?";
}

// everyEvent: the whole alphabet, the run's events and what holds them (menus,
// second starts) drawn more often; else the first alphabet, as its fixed
// seeds were drawn.
std::vector<Action> RandomActions(std::mt19937 &random, int count, bool everyEvent = false)
{
    if (!everyEvent) {
        std::vector<Action> actions;
        for (int i = 0; i < count; ++i) {
            const auto kind = static_cast<Kind>(random() % (int(Kind::SaveSetAs) + 1));
            const int arg = kind == Kind::Wait ? int(random() % 300) + 1 : int(random() % 1000);
            actions.push_back({kind, arg, static_cast<uint32_t>(random())});
        }
        return actions;
    }
    std::vector<Kind> drawn;
    for (int k = 0; k <= int(Kind::SaveSetAs); ++k)
        drawn.insert(drawn.end(), 2, static_cast<Kind>(k));
    const std::pair<Kind, int> more[] = {{Kind::RunEvent, 10},   {Kind::Program, 3},
                                         {Kind::Edit, 3},        {Kind::Input, 2},
                                         {Kind::Terminate, 1},   {Kind::DropDown, 2},
                                         {Kind::SecondStart, 2}, {Kind::Wait, 2}};
    for (const auto &[kind, times] : more)
        drawn.insert(drawn.end(), size_t(times), kind);
    std::vector<Action> actions;
    for (int i = 0; i < count; ++i) {
        const Kind kind = drawn[random() % drawn.size()];
        const int arg = kind == Kind::Wait ? int(random() % 300) + 1 : int(random() % 1000);
        actions.push_back({kind, arg, static_cast<uint32_t>(random())});
    }
    return actions;
}

// A cell file's lines without its [CAMERAPOS] section, line ends and blank
// lines: a section written after a cut last line ends that line first.
std::string WithoutCameraPositions(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::string out, line;
    bool camera = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[')
            camera = line.rfind("[CAMERAPOS]", 0) == 0;
        if (!camera && !line.empty())
            out += line + "\n";
    }
    return out;
}

// Each file's sum; a cell file's also without its camera positions, after a
// tab.
scenario::Sums Snapshot(const fs::path &folder)
{
    return scenario::Snapshot(folder, [](const fs::path &file) {
        std::string sum = scenario::Sha256(file);
        if (file.extension() == ".3DC")
            sum += "\t"
                   + QCryptographicHash::hash(
                         QByteArray::fromStdString(WithoutCameraPositions(file)),
                         QCryptographicHash::Sha256)
                         .toHex()
                         .toStdString();
        return sum;
    });
}

// One run of a scenario in a session of its own: the program started, the
// sample copy opened, the driver and the program's clock paced by the run.
class Scenario : public SampleSession
{
public:
    ~Scenario()
    {
        // The program's windows go after this object's members: a box or a
        // file dialog their closing raises must not reach them.
        platform::MessageBoxService::instance().setBackend({});
        app.SetFileDialog({});
        if (frame && frame->IsBusy())
            frame->OnStop();
        ::ForceDigitalInput(0, 0);
        ::ForceStatusDigitalInput(0, 0);
        for (int i = 0; i < 10; ++i)
            Pass();
        platform::TickClock::global().setManual(false);
        driver::SetMonitorManualPacing(false);
        errors.Stop();
    }

    // Empty when every rule held, else the broken rule and where.
    std::string Play(const std::vector<Action> &actions)
    {
        // A program closed by an earlier scenario (/C) ended every loop.
        AllowModalLoops();
        const std::string opened = OpenSample();
        if (!opened.empty())
            return "setup: " + opened;
        driver::SetMonitorManualPacing(true);
        platform::TickClock::global().setManual(true);
        errors.Start();
        folder = fs::path(home.path()) / "work" / "Sample";
        project = folder / "Sample.WS";
        // A second copy, for second starts that hand it over.
        other = fs::path(home.path()) / "work" / "Other" / "Sample.WS";
        fs::copy(app.Folders().project + "Sample", other.parent_path(),
                 fs::copy_options::recursive);
        own.Watch({project, other}, [](const fs::path &f) { return Snapshot(f); });
        // A file dialog answers with the action's choice, cancelled by default.
        app.SetFileDialog([this](bool, const std::string &, const std::string &,
                                 const std::string &) { return dialogAnswer; });
        platform::MessageBoxService::instance().setBackend(
            [this](const platform::BoxRequest &r) { return Answer(r); });
        files = Snapshot(folder);
        std::string parameters = app.Folders().parameter;
        while (parameters.size() > 1 && parameters.back() == '/')
            parameters.pop_back();
        parameterFolder = parameters;
        typist = scenario::typing::Typist({folder, parameterFolder});
        // The script a program line may call, in the language the user set.
        std::ofstream(app.GetDataFolder() + "Spin.vbs", std::ios::binary) << kSpinScript;
        if (!app.ScriptControl() || !app.ScriptControl()->SetLanguage("VBScript"))
            return "setup: no VBScript for the scripts";
        // The sample was opened in simulation: the robot stands at its home.
        homeJoints = Joints();
        // A dialog is answered as a user would: Escape, the title bar's
        // close or Enter; one that stays up that long is cancelled.
        QTimer dialogs;
        // A script call pumps while it runs: the user goes on meanwhile,
        // from a slot of its own. Run from this timer's slot, the actions
        // would hold it: a timer does not fire inside its own slot, so a
        // dialog one of them opened would wait for an answer forever.
        const auto userInsideCall = [this] {
            return acting > 0 && !loops.InPump() && !loops.Exhausted() && InScriptCall();
        };
        bool goingOn = false;
        QObject::connect(&dialogs, &QTimer::timeout, [&, this] {
            AnswerDialog();
            if (!goingOn && userInsideCall()) {
                goingOn = true;
                QTimer::singleShot(0, &dialogs, [&, this] {
                    goingOn = false;
                    if (userInsideCall())
                        loops.ContinueWhile([this] { return InScriptCall(); });
                });
            }
            EndScriptLeftRunning();
        });
        dialogs.start(1);
        std::string broken = loops.Run(
            actions.size(),
            [&](size_t i) {
                const std::string broken = Act(actions[i], i);
                return broken.empty() ? broken
                                      : "after action " + std::to_string(i + 1) + " ("
                                            + Describe(actions[i]) + "): " + broken;
            },
            [this] { return frame->IsClosing(); }, // closed by /C, as asked
            [this](const std::function<void()> &inner) {
                // The action that left a loop open gets its own boxes and
                // answers back once the loop has ended.
                const auto keptShown = shown;
                const auto keptDialogs = shownDialogs;
                const bool keptConfirmed = confirmed;
                const std::mt19937 keptRandom = answerRandom;
                inner();
                // What comes after the loop answers what the user did in it
                // (a hand-over held meanwhile may ask the same again).
                shown = keptShown;
                if (shown.empty() || shown.back() != " | (actions in between)")
                    shown.push_back(" | (actions in between)");
                shownDialogs = keptDialogs;
                confirmed = keptConfirmed;
                answerRandom = keptRandom;
            });
        if (!broken.empty())
            return broken;
        // A logout's close comes once the loops it ended have unwound.
        if (terminatedAt
            && !real_driver::PumpUntil([this] { return frame->IsClosing(); }, 20000))
            return "after action " + std::to_string(terminatedAt)
                   + " (SIGTERM): the program is still open 20 s later";
        if (frame->IsClosing())
            return ClosedRule();
        return {};
    }

private:
    // Only the cell files changed, and in them only their camera positions.
    bool OnlyCameraPositionsChanged(const scenario::Sums &now) const
    {
        if (now.size() != files.size())
            return false;
        for (const auto &[name, sum] : now) {
            const auto before = files.find(name);
            if (before == files.end())
                return false;
            if (before->second == sum)
                continue;
            const size_t tab = sum.find('\t');
            if (tab == std::string::npos || before->second.substr(tab) != sum.substr(tab))
                return false;
        }
        return true;
    }

    void AnswerDialog()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || loops.LeftOpen(w)) {
            dialogTries = 0;
            return;
        }
        const std::string name = w->metaObject()->className();
        if (advancedArmed) {
            if (auto *advanced = qobject_cast<CDlgAdvOptions *>(w)) {
                advancedArmed = false;
                if (!advanced->Advanced()->isChecked())
                    QTest::mouseClick(advanced->Advanced(), Qt::LeftButton);
                shownDialogs.push_back(name + "/Advanced Commands ticked, Enter");
                QTest::keyClick(w, Qt::Key_Return);
                return;
            }
        }
        if (typist.IntoDialog(w, [this] { panel = scenario::typing::robot::ReadPanel(); })) {
            shownDialogs.push_back(name + "/typed");
            return;
        }
        if (dialogTries == 0 && loops.LeaveDialogOpen(w, answerRandom)) {
            shownDialogs.push_back(name + "/left open");
            return;
        }
        const unsigned how = ++dialogTries > 20 ? 3 : answerRandom() % 3;
        shownDialogs.push_back(std::string(w->metaObject()->className()) + "/" + "ECR?"[how]);
        switch (how) {
        case 0: QTest::keyClick(w, Qt::Key_Escape); break;
        case 1: w->close(); break;
        case 2: QTest::keyClick(w, Qt::Key_Return); break;
        default:
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            else
                w->hide();
        }
    }

    int Answer(const platform::BoxRequest &r)
    {
        shown.push_back(r.title + " | " + r.text);
        ++scenario::typing::BoxesMet();
        const int answer = loops.LeavesBoxOpen(answerRandom)
                               ? loops.ShowOpenBox(r)
                               : scenario::RandomBoxAnswer(r, answerRandom);
        confirmed = confirmed || answer == platform::IDYES;
        return answer;
    }

    // Asked each time: a project's closing frees the view a pass ago held.
    CProgramView *View() const { return app.Programs()->GetProgramView(); }

    bool Running() const
    {
        const CProgramView *v = View();
        return frame->IsBusy() || (v && v->IsRunning()) || TaskRunning();
    }

    // A task window's program runs (Run Program, a Write).
    bool TaskRunning() const
    {
        if (!app.Programs())
            return false;
        for (const CTaskManager::Task &task : app.Programs()->TaskManager().Tasks())
            if (const auto *view = dynamic_cast<const CProgramView *>(task.view);
                view && view->IsRunning())
                return true;
        return false;
    }

    // The main program stands in a line that calls a script, or has since
    // that run met one: an edit or a click may move the line shown.
    bool InScriptCall()
    {
        const CProgramView *v = View();
        if (!v || !v->IsRunning())
            return scriptMet = false;
        const int line = v->GetCurrentLine();
        const ProgramLineList &lines = v->Lines();
        scriptMet = scriptMet
                    || (line >= 0 && line < int(lines.size()) && lines[size_t(line)].code == 53
                        && lines[size_t(line)].Parameter(0).rfind("SCRIPT.", 0) == 0);
        return scriptMet;
    }

    // The main program has a line that may call a script: only then is there
    // a call to look for.
    bool CallsAScript() const
    {
        const CProgramView *v = View();
        if (!v)
            return false;
        for (const ProgramLine &line : v->Lines())
            for (int i = 0; i < ProgramLine::kMaxParameters; ++i)
                if (line.Parameter(i).find("SCRIPT.") != std::string::npos)
                    return true;
        return false;
    }

    // True while a script call is under way: this check then runs inside
    // it, from the events the interpreter runs between its steps. The script
    // control refuses a second call meanwhile; asked when none runs, it
    // evaluates a plain number. The call's own error is kept as it was.
    bool ScriptCallUnderWay()
    {
        platform::ScriptControl *control = app.ScriptControl();
        if (!control)
            return false;
        const platform::ScriptError kept = control->Error();
        const bool busy =
            !control->Eval("0", nullptr) && control->Error().Number == platform::kScriptBusy;
        control->Error() = kept;
        return busy;
    }

    // A script call that still runs once the user has nothing left to do in
    // it (every action played, a rule broken, the program closing, or no run
    // of the program's going on around it) is ended by the scenario as the
    // user ends it, with Stop. Whether that was past the user's Stop, close
    // or logout is judged by the action whose run made the call (see
    // ScriptLeftRule). The interpreter looks for a stop between its steps and
    // runs the events (this check among them) only there: each round counted
    // is a chance the call had to end, however busy the machine.
    void EndScriptLeftRunning()
    {
        if (acting == 0) {
            call = {};
            return;
        }
        // The user goes on inside a call while the program says it runs.
        const bool userInside = InScriptCall();
        if (!call.seen) {
            if (!userInside && (!CallsAScript() || !ScriptCallUnderWay()))
                return;
            call = {true, acting, 0};
        }
        // An action begun inside the call still runs, or one is to come.
        if (acting != call.acting || loops.InPump()
            || !(loops.Exhausted() || frame->IsClosing() || !userInside)) {
            call.idleRounds = 0;
            return;
        }
        if (!ScriptCallUnderWay()) {
            call = {};
            return;
        }
        if (++call.idleRounds < kScriptIdleRounds)
            return;
        // The Stop that stands: the last one with no start since, or one this
        // action gave (its own check has not counted it yet).
        const size_t stop = std::max(stopAt, stopCommandAt);
        if (!scriptLeft && (stop || terminatedAt || frame->IsClosing())) {
            scriptLeft = ScriptLeft{stop, terminatedAt, frame->IsClosing()};
            // What the Stop failed to do, so that the scenario can end.
            platform::InterruptRunningScripts();
        }
        frame->OnStop();
        call.idleRounds = 0;
    }

    // A script call that the action number `k` (from 1) left running was
    // past the user's last word when a logout or a close was under way, or a
    // Stop stood: given by this action or by one inside it, or before it
    // while this action started nothing.
    std::string ScriptLeftRule(size_t k, bool started)
    {
        if (!scriptLeft)
            return {};
        const ScriptLeft left = *std::exchange(scriptLeft, std::nullopt);
        std::string past;
        if (left.terminatedAt)
            past = "the SIGTERM at action " + std::to_string(left.terminatedAt);
        else if (left.closing)
            past = "the close";
        else if (left.stop && (left.stop >= k || !started))
            past = "the user's Stop at action " + std::to_string(left.stop);
        if (past.empty())
            return {};
        return "a script call still runs with no action left, "
               + std::to_string(kScriptIdleRounds) + " rounds of its event loop later, past "
               + past;
    }

    // What a close or a logout left alive: no run, task, move, busy frame,
    // main window or box.
    std::string ClosedRule()
    {
        real_driver::PassUntil([this] { return !Running() && motion.IsMoving() == 0; }, 3000);
        std::string left;
        if (const CProgramView *v = View(); v && v->IsRunning())
            left += " the main program at line " + std::to_string(v->GetCurrentLine() + 1) + ",";
        if (TaskRunning())
            left += " a task,";
        if (frame->IsBusy())
            left += " the frame busy,";
        if (motion.IsMoving() != 0)
            left += " a move,";
        if (frame->isVisible())
            left += " the main window,";
        if (QWidget *modal = QApplication::activeModalWidget())
            left += std::string(" a ") + modal->metaObject()->className() + ",";
        if (left.empty())
            return {};
        left.pop_back();
        return std::string("after the ") + (terminatedAt ? "SIGTERM" : "close")
               + " the program is closing, yet alive:" + left;
    }

    // A box the user must answer stands above every window: one of ours
    // kept on top covers it unless it is kept on top too, or is its owner.
    static std::string HiddenBoxRule()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return {};
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w == box || !w->isVisible() || !w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)
                || w->isMinimized())
                continue;
            bool owner = false;
            for (QWidget *p = box->parentWidget(); p && !owner; p = p->parentWidget())
                owner = p->window() == w;
            if (!owner)
                return "the box '" + box->text().toStdString() + "' is hidden under "
                       + w->metaObject()->className() + " '" + w->windowTitle().toStdString()
                       + "', kept on top";
        }
        return {};
    }

    // The program's run or a key's: the innermost window left open, else
    // the program's grid, else the main window.
    QWidget *KeyTarget()
    {
        if (QWidget *open = loops.Innermost())
            return open;
        CProgramView *v = View();
        return v && v->Grid() ? static_cast<QWidget *>(v->Grid()) : static_cast<QWidget *>(frame);
    }

    std::array<int32_t, 6> Joints() const
    {
        int32_t encoders[8], joints[8], xyz[8];
        ::GetCurrentPosition(&encoders, &joints, &xyz);
        return {joints[0], joints[1], joints[2], joints[3], joints[4], joints[5]};
    }

    // A second program started with the switch: it finds this one on the
    // user's channel and hands the switch over. Empty when the program
    // answered (a refusal is an answer).
    std::string SecondStart(const std::string &argument)
    {
        std::string text = argument;
        if (const size_t at = text.find('@'); at != std::string::npos)
            text.replace(at, 1, project.string());
        if (const size_t at = text.find('#'); at != std::string::npos)
            text.replace(at, 1, other.string());
        CMyCommandLineInfo info;
        ParseCommandLine(info, {text});
        const QString channel = instance::ChannelName();
        std::string why = "no running program found";
        const bool taken = scenario::WhileLoopRuns([&] {
            return instance::FindOtherInstance(channel, instance::kForwardTimeoutMs,
                                               instance::BringsForward(info))
                       == 0
                   && instance::ForwardToRunningInstance(info, channel, instance::kForwardTimeoutMs,
                                                         &why);
        });
        if (taken || why.rfind("it refused ", 0) == 0)
            return {};
        return "the second start was not answered: " + why;
    }

    // A hand-over waits while a loop is left open, and while a window that
    // keeps the project is shown, such as Teach Position opened by a
    // typing's Teach, which no loop of the test knows.
    bool HandOversHeld()
    {
        if (loops.Blocked())
            return true;
        // A line's script call holds the messages back while it runs.
        if (CallsAScript() && ScriptCallUnderWay())
            return true;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->property(platform::ui::kCountsAsModal).toBool())
                return true;
        return false;
    }

    // The Position List's view, opened as Home > View > Position List does.
    CPosView *PositionList()
    {
        auto *list = frame->findChild<CPosFrame *>();
        if ((!list || !list->isVisible())
            && frame->Router().refresh(cmd::ID_POSITION_LIST).enabled) {
            frame->Router().execute(cmd::ID_POSITION_LIST);
            for (int i = 0; i < 5; ++i)
                Pass();
            list = frame->findChild<CPosFrame *>();
        }
        return list && list->isVisible() ? list->ActiveView() : nullptr;
    }

    // Set Parameters' Save As clicked, as a user reaches it: Options >
    // Advanced with Advanced Commands ticked where the command is greyed,
    // then Options > Set Parameters where its window is not open.
    void SaveParameterSetAs()
    {
        auto enabled = [this](int id) { return frame->Router().refresh(id).enabled; };
        if (!enabled(cmd::ID_OPTIONS_SET_PARAM) && enabled(cmd::ID_OPTIONS_ADVANCED)) {
            advancedArmed = true;
            frame->Router().execute(cmd::ID_OPTIONS_ADVANCED);
            advancedArmed = false;
        }
        if (!enabled(cmd::ID_OPTIONS_SET_PARAM) && enabled(cmd::ID_OPTIONS_LEVEL2))
            frame->Router().execute(cmd::ID_OPTIONS_LEVEL2);
        const int id = static_cast<int>(NeighbourWindow::SetParameters);
        if (!frame->IsToolWindowVisible(id) && enabled(cmd::ID_OPTIONS_SET_PARAM))
            frame->Router().execute(cmd::ID_OPTIONS_SET_PARAM);
        QWidget *sets = frame->ToolWindow(id);
        if (!sets || !sets->isVisible())
            return;
        for (QToolButton *button : sets->findChildren<QToolButton *>())
            if (button->text() == "Save As" && button->isVisible() && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
    }

    // The Teach Panel's Teach pressed; the Teach Position dialog it opens,
    // which keeps the project while it is open, left open.
    void TeachLeftOpen(CDlgEditPosition &panel)
    {
        for (QPushButton *button : panel.findChildren<QPushButton *>()) {
            if (button->text() != "Teach" || !button->isVisible() || !button->isEnabled())
                continue;
            button->click();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->property(platform::ui::kCountsAsModal).toBool())
                    loops.KeepOpen(w);
            return;
        }
    }

    // A right-click on a row of the table, the menu it opens left open.
    void RightClickRow(QTableWidget *table, int firstRow, int pick)
    {
        if (!table || table->rowCount() <= firstRow)
            return;
        const int row = firstRow + pick % (table->rowCount() - firstRow);
        table->scrollTo(table->model()->index(row, 0));
        const QPoint at(table->columnViewportPosition(0) + 4, table->rowViewportPosition(row) + 4);
        loops.RightClick(table->viewport(), at);
    }

    // The rules on files for what an action did so far: changed only when
    // the user saved or said yes, and only those of its own project.
    std::string FilesSoFar(const std::string &ownProject, bool untitled, bool allowed,
                           bool cameraPositions)
    {
        const auto now = Snapshot(folder);
        std::string broken;
        if (now != files && !allowed && !(cameraPositions && OnlyCameraPositionsChanged(now)))
            broken = "files changed unsaved:" + scenario::ChangedFiles(files, now);
        files = now;
        const std::string others = own.Check(ownProject, allowed, untitled);
        return broken.empty() ? others : broken;
    }

    // Does action number `index` (from 0), then checks the rules.
    std::string Act(const Action &a, size_t index)
    {
        ++acting;
        // A scenario that hangs names the action it hangs in.
        if (std::getenv("KESTRANE_SCENARIO_TRACE")) {
            std::printf("> %zu. %s\n", index + 1, Describe(a).c_str());
            std::fflush(stdout);
        }
        const auto done = qScopeGuard([this] { --acting; });
        answerRandom.seed(a.answers);
        shown.clear();
        shownDialogs.clear();
        bool saved = a.kind == Kind::Save;
        confirmed = false;
        bool stillBefore = motion.IsMoving() == 0 && !Running();
        auto jointsBefore = Joints();
        const std::string ownProject = app.ProjectPath();
        // A new project has no file until its Save As names one.
        const bool untitled = ownProject.empty() && app.IsProjectOpen();
        const size_t actsBefore = loops.ActsDone();
        const QPointer<QWidget> openBefore = loops.Innermost();
        // A window that keeps the project (Teach Position) saves into it when
        // the user closes it with Enter.
        const bool savesAsItCloses =
            openBefore && openBefore->property(platform::ui::kCountsAsModal).toBool();
        // With a box, dialog, menu or list left open the main window is out
        // of reach: the user answers what is in the way and does no more, or
        // only what reaches past it happens (another program, the window
        // manager, a key to the open window, time).
        // The run's events reach past it by their keys, a logout and an
        // input from outside.
        Kind kind = a.kind;
        if (loops.Blocked()
            && !(kind == Kind::Wait || kind == Kind::SecondStart || kind == Kind::DamageFile
                 || kind == Kind::Key || kind == Kind::AnswerOpen || kind == Kind::Window
                 || kind == Kind::RunEvent || kind == Kind::Terminate || kind == Kind::Input))
            kind = a.arg % 2 ? Kind::AnswerOpen : Kind::Wait;
        // After a logout nobody is there: time passes while the close goes on.
        if (terminatedAt)
            kind = Kind::Wait;
        if (kind != a.kind)
            shownDialogs.push_back(terminatedAt ? "after the logout" : "out of reach");
        int command = 0;
        // Camera Positions left open writes its list as it closes, whatever
        // closes it.
        const QWidget *open = loops.Innermost();
        bool cameraPositions =
            open && QByteArray(open->metaObject()->className()).endsWith("CDlgCamPos");
        const scenario::NestedLoops::Owner owner(loops, [&] {
            return FilesSoFar(ownProject, untitled, saved || confirmed || cameraPositions,
                              cameraPositions);
        });
        bool asked = false;   // a move the user asked for
        bool userStop = false; // Stop, F9 or /B: nothing moves until a start
        bool notAStart = false; // a Pause: it continues no stopped run
        bool opening = false; // a project opened: a simulated robot is put at home
        bool running = Running();
        int passes = 20;
        std::string unanswered;
        namespace robot = scenario::typing::robot;
        const bool typing = kind == Kind::TypeText || kind == Kind::SaveSetAs;
        // A start ends the last Stop's hold as it begins: what the actions
        // inside its loops (a box its run raised) see moving is its own.
        // A typing may end with a button that moves.
        const bool startKey =
            kind == Kind::Key && kKeys[a.arg % kKeyCount].key >= Qt::Key_F1
            && kKeys[a.arg % kKeyCount].key <= Qt::Key_F12 && kKeys[a.arg % kKeyCount].key != Qt::Key_F9
            && kKeys[a.arg % kKeyCount].key != Qt::Key_F10;
        const int runEvent = a.arg % kRunEventCount;
        const bool handedStart =
            kind == Kind::SecondStart
            && (std::string(kSwitches[a.arg % kSwitchCount]).rfind("/R:", 0) == 0
                || std::string(kSwitches[a.arg % kSwitchCount]) == "/H");
        if (typing || startKey || handedStart || kind == Kind::RunCycle || kind == Kind::RunLine
            || kind == Kind::RunContinuously || kind == Kind::Jog
            || (kind == Kind::RunEvent && runEvent >= 4 && runEvent <= 6)) {
            stopAt = 0;
            stopSettled = false;
        }
        robot::Positions positionsBefore;
        if (typing) {
            typist.Start(a.arg);
            positionsBefore = robot::Read();
            panel = {};
        }
        switch (kind) {
        case Kind::RunCycle:
            frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE);
            asked = true;
            break;
        case Kind::RunLine:
            frame->Router().execute(cmd::IDM_RUN_SINGLE_LINE);
            asked = true;
            break;
        case Kind::RunContinuously:
            frame->Router().execute(cmd::IDM_RUN_CONTINUOUSLY);
            asked = true;
            break;
        case Kind::Pause:
            // Pause again continues the run.
            asked = true;
            notAStart = true;
            frame->Router().execute(cmd::IDM_PAUSE);
            break;
        case Kind::Stop:
            frame->Router().execute(cmd::IDM_STOP);
            userStop = true;
            break;
        case Kind::Wait:
            passes = kind == a.kind ? a.arg : terminatedAt ? 200 : 20;
            break;
        case Kind::RunEvent: {
            const int e = a.arg % kRunEventCount;
            const bool ribbon = !loops.Blocked();
            QWidget *target = KeyTarget();
            const auto key = [target](Qt::Key k) { QTest::keyClick(target, k); };
            switch (e) {
            case 0: ribbon ? void(frame->Router().execute(cmd::IDM_STOP)) : key(Qt::Key_F9); break;
            case 1: key(Qt::Key_F9); break;
            case 2: unanswered = SecondStart("/B"); break;
            case 3: key(Qt::Key_F10); break;
            case 4: key(Qt::Key_F7); break;
            case 5:
                ribbon ? void(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE)) : key(Qt::Key_F7);
                break;
            case 6: key(Qt::Key_F8); break;
            default: ribbon ? void(frame->Router().execute(cmd::IDM_PAUSE)) : key(Qt::Key_F10);
            }
            userStop = e <= 2;
            asked = e >= 3;
            notAStart = e == 3 || e == 7;
            break;
        }
        case Kind::Terminate:
            terminatedAt = index + 1;
            ::raise(SIGTERM);
            // With no loop left open the close follows at once; else once
            // the loops it ends have unwound.
            if (!loops.Blocked() && !loops.InPump()
                && !real_driver::PumpUntil([this] { return frame->IsClosing(); }, 20000))
                return "after action " + std::to_string(index + 1)
                       + " (SIGTERM): the program is still open 20 s later";
            break;
        case Kind::Program:
            if (CProgramView *v = View(); v && !Running()) {
                v->Lines() = ProgramOf(a.arg);
                v->OnUpdate();
                v->SetCurrentLine(0);
                frame->SetProjectModified(1);
            }
            break;
        case Kind::Edit:
            if (CProgramView *v = View(); v && !v->Lines().empty()) {
                const int rows = int(v->Lines().size());
                const int from = (a.arg / kEditCount) % rows;
                const int to = (a.arg / kEditCount / rows) % rows;
                v->SelectRows(from, from);
                switch (a.arg % kEditCount) {
                case 0:
                    frame->Router().execute(cmd::ID_EDIT_COPY);
                    v->SelectRows(to, to);
                    frame->Router().execute(cmd::ID_EDIT_PASTE);
                    break;
                case 1: QTest::keyClick(v->Grid(), Qt::Key_Delete); break;
                case 2: frame->Router().execute(cmd::ID_EDIT_CUT); break;
                default: QTest::keyClick(v->Grid(), Qt::Key_Insert);
                }
            }
            break;
        case Kind::Input:
            ::ForceStatusDigitalInput(0, 1);
            ::ForceDigitalInput(0, a.arg % 2);
            break;
        case Kind::Jog:
            if (!Running() && ::EnterManual(0) == 1) {
                asked = true;
                for (int i = 0; i < 30; ++i) {
                    ::MoveManual(uint8_t(a.arg % 6), (a.arg / 6) % 2 ? 30 : -30);
                    Pass();
                }
                ::CloseManual();
                passes = 200;
            }
            break;
        case Kind::AddLine:
            if (!Running()) {
                using testing_programs::Line;
                const ProgramLine lines[] = {Line(48, {"SCN", std::to_string(a.arg)}),
                                             Line(5, {"1", "50"}), Line(5, {"2", "30"})};
                app.Programs()->InsertEditedLine(lines[a.arg % 3]);
            }
            break;
        case Kind::Save: frame->Router().execute(cmd::ID_FILE_SAVE_PROJ); break;
        case Kind::Screen: frame->Router().execute(kScreens[a.arg % 6]); break;
        case Kind::SaveAsCancelled: frame->Router().execute(cmd::ID_FILE_SAVE_AS_PROJ); break;
        case Kind::OpenProject:
            dialogAnswer = project.string();
            ++openingsUnderway;
            frame->Router().execute(cmd::ID_FILE_OPEN);
            --openingsUnderway;
            dialogAnswer.clear();
            opening = true;
            passes = 100;
            break;
        case Kind::CloseProject: frame->Router().execute(cmd::ID_FILE_CLOSE_PROJ); break;
        case Kind::SecondStart: {
            const std::string s = kSwitches[a.arg % kSwitchCount];
            asked = s.rfind("/R:", 0) == 0 || s == "/H";
            userStop = s == "/B";
            // A run handed over opens its project before it runs it; a
            // new project handed over brings its own (no) positions.
            opening = s.rfind("/L:", 0) == 0 || s.rfind("/R:", 0) == 0 || s == "/F:NEW";
            // A file handed over says, each time, that files are not taken.
            const bool says = s == "/F:@";
            // A box of the opening (a damaged file) holds it, with the next
            // actions inside the box's loop: one that answers the box lets
            // the opening go on, and declare the robot homed, then.
            openingsUnderway += opening ? 1 : 0;
            unanswered = SecondStart(s);
            openingsUnderway -= opening ? 1 : 0;
            // Held while a loop or Teach Position is open, it runs in a
            // later action.
            if (HandOversHeld()) {
                heldOpening = heldOpening || opening || says;
                heldAsked = heldAsked || asked;
                // A close held with them asks its own question (to save the
                // changes) before they ask theirs, if it is cancelled.
                heldOpenings += opening || says || s == "/C" ? 1 : 0;
            }
            break;
        }
        case Kind::SaveSetAs:
            typist.Arm();
            SaveParameterSetAs();
            typist.Disarm();
            passes = 50;
            break;
        case Kind::TypeText:
            // Into a field that is open; with none, into the dialog of the
            // command that the action's number picks.
            if (typist.IntoOpenField([this] { panel = robot::ReadPanel(); })) {
                asked = scenario::typing::MovesAsTyped(typist.What().panel);
                // A button that moves to a stored position makes the frame
                // busy as it is pressed; a move of a few thousandths ends
                // within the first pass, before the passes below look.
                running = running || Running();
                passes = 50;
                break;
            }
            typist.Arm();
            [[fallthrough]];
        case Kind::Command: {
            std::vector<int> offered;
            for (const int id : frame->Router().ids())
                if (std::find(std::begin(kOutsideCommands), std::end(kOutsideCommands), id)
                        == std::end(kOutsideCommands)
                    && frame->Router().refresh(id).enabled)
                    offered.push_back(id);
            if (offered.empty())
                break;
            command = offered[size_t(a.arg) % offered.size()];
            if (a.arg >= kCommandById)
                command = std::find(offered.begin(), offered.end(), a.arg - kCommandById)
                                  != offered.end()
                              ? a.arg - kCommandById
                              : 0;
            if (!command)
                break;
            asked = std::find(std::begin(kMovingCommands), std::end(kMovingCommands), command)
                    != std::end(kMovingCommands);
            saved = command == cmd::ID_FILE_SAVE_PROJ;
            if (asked)
                stopAt = 0;
            // Reset Model loads the cell again, and a recent project opens:
            // both declare a simulated robot homed.
            opening = command == cmd::ID_IMAGE_RESET_MODEL
                      || (command >= cmd::ID_FILE_MRU_FILE1 && command <= cmd::ID_FILE_MRU_FILE5);
            // Camera Positions writes its list into the cell file however it
            // is closed; the rest of the cell stays as it was.
            cameraPositions = command == cmd::ID_CAMERA_POSITIONS;
            openingsUnderway += opening ? 1 : 0;
            frame->Router().execute(command);
            openingsUnderway -= opening ? 1 : 0;
            passes = 50;
            break;
        }
        case Kind::Key: {
            const KeyPress &k = kKeys[a.arg % kKeyCount];
            CProgramView *v = View();
            QWidget *target = loops.Innermost();
            if (!target)
                target = v && v->Grid() ? static_cast<QWidget *>(v->Grid())
                                        : static_cast<QWidget *>(frame);
            // A function key may run or move (F5 runs, F9 stops).
            asked = k.key >= Qt::Key_F1 && k.key <= Qt::Key_F12;
            userStop = k.key == Qt::Key_F9;
            notAStart = k.key == Qt::Key_F9 || k.key == Qt::Key_F10;
            QTest::keyClick(target, Qt::Key(k.key), k.modifiers);
            break;
        }
        case Kind::DamageFile: {
            const fs::path file = folder / kProjectFiles[(a.arg / 3) % 4];
            if (!fs::exists(file))
                break;
            scenario::DamageFile(file, a.arg, answerRandom);
            files = Snapshot(folder);
            own.Rebase();
            typist.Rebase();
            wsDamaged = wsDamaged || file == project;
            passes = 5;
            break;
        }
        case Kind::AnswerOpen:
            if (const std::string what = loops.AnswerInnermost(answerRandom); !what.empty())
                shownDialogs.push_back(what);
            break;
        case Kind::DropDown:
            if (a.arg % 4 == 0) {
                if (CPosView *list = PositionList())
                    RightClickRow(list->Table(), list->Grid()->fixedRowCount(), a.arg / 4);
            } else if (a.arg % 4 == 1) {
                if (CProgramView *v = View())
                    RightClickRow(v->Grid(), 0, a.arg / 4);
            } else {
                const int teach = static_cast<int>(NeighbourWindow::TeachPanel);
                frame->ShowToolWindow(teach, true);
                auto *panel = qobject_cast<CDlgEditPosition *>(frame->ToolWindow(teach));
                if (panel && panel->isVisible() && a.arg % 4 == 2
                    && panel->NumberBox()->isEnabled())
                    loops.DropDown(panel->NumberBox());
                if (panel && panel->isVisible() && a.arg % 4 == 3)
                    TeachLeftOpen(*panel);
            }
            // An item chosen from the menu later runs its command here.
            asked = loops.TakeChosen();
            break;
        case Kind::Window:
            // As the window manager's buttons do.
            if (a.arg % 2)
                frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
            else
                frame->setWindowState(frame->windowState() | Qt::WindowMinimized);
            break;
        }
        // A Stop drops a run or a homing handed over and still held.
        if (userStop)
            heldAsked = false;
        const size_t outerStopCommand = std::exchange(stopCommandAt, userStop ? index + 1 : 0);
        const auto stopCommandDone =
            qScopeGuard([this, outerStopCommand] { stopCommandAt = outerStopCommand; });
        if (savesAsItCloses && (kind == Kind::AnswerOpen || kind == Kind::Key))
            saved = saved || !openBefore || !openBefore->isVisible();
        // Other actions ran inside a loop this one left open: their last
        // check is where this one's effects start.
        if (loops.ActsDone() != actsBefore) {
            stillBefore = lastStill;
            jointsBefore = lastJoints;
        }
        typist.Disarm();
        if (typing && typist.Done())
            shownDialogs.push_back("typed into " + typist.What().panel + " "
                                   + typist.What().field + ", then " + typist.What().finish);
        if (typing && typist.Nested())
            shownDialogs.push_back("then into " + typist.Nested()->panel + " "
                                   + typist.Nested()->field + ", then "
                                   + typist.Nested()->finish);
        auto answered = std::make_shared<bool>(false);
        QTimer::singleShot(0, [answered] { *answered = true; });
        bool starting = false; // a start-up, as after a link that fails, homes the robot
        const auto passAll = [&] {
            for (int i = 0; i < passes; ++i) {
                Pass();
                running = running || Running();
                starting = starting || frame->IsInitInProgress();
            }
        };
        passAll();
        // What a loop kept back is handed out a moment after the last loop
        // ended (the program looks now and then whether it has): it belongs
        // to the action that ended the loop, however quick the next ones are.
        const auto handOutDue = [this] {
            return !HandOversHeld() && platform::HeldForModals() && !platform::ModalOpen();
        };
        if (handOutDue()) {
            if (!real_driver::PumpUntil([&] { return !handOutDue(); }, 10000))
                return "a hand-over stayed held with no box, dialog or menu open";
            passAll(); // what it started goes on with the driver
        }
        // A move that the typing started ends where the rules look.
        if (typing && running)
            real_driver::PassUntil([this] { return !Running() && motion.IsMoving() == 0; }, 5000);
        // A hand-over held in a loop arrives once the loop has ended: as if
        // asked now. The program hands it out when it finds its loops ended,
        // which may be after this action's passes: unless the project changed
        // here, it still counts for the next action.
        opening = opening || heldOpening;
        // An opening that a box interrupted goes on once an action inside
        // the box's loop answers it, and declares the robot homed then.
        opening = opening || openingsUnderway > 0;
        // A start of any kind: the user's own, one handed over, a yes, a
        // start-up's homing.
        const bool started = (asked && !notAStart) || heldAsked || confirmed || starting
                             || (typing && typist.Done());
        if (std::string broken = ScriptLeftRule(index + 1, started); !broken.empty())
            return broken;
        asked = asked || heldAsked;
        // Each opening held and released together reads the project's files
        // again: a damaged one is said once by each. Each also asks to save
        // the changes, as a close held with them does when it is cancelled.
        const int sameBoxes = heldOpening ? std::max(heldOpenings, 1) : 1;
        if (HandOversHeld())
            heldActions = 2;
        else if (app.ProjectPath() != ownProject || --heldActions <= 0) {
            heldOpening = heldAsked = false;
            heldOpenings = 0;
        }
        lastStill = motion.IsMoving() == 0 && !Running();
        lastJoints = Joints();
        if (scenario::Verbose()) {
            const CProgramView *view = View();
            std::printf("%-28s ran %d moved %d line %d boxes:", Describe(a).c_str(), running,
                        Joints() != jointsBefore, view ? view->GetCurrentLine() : -1);
            scenario::PrintMet(command, shown, shownDialogs);
        }
        if (!*answered)
            return "the frame did not answer";
        if (!unanswered.empty())
            return unanswered;

        // A start that came before the actions inside its loop does not
        // outlast a Stop among them.
        // An item chosen from a menu runs its command once the menu's loop
        // has ended: after what ran inside it.
        const bool innerRan = loops.ActsDone() != actsBefore && kind != Kind::DropDown;
        if (std::string broken = StopRule(started && !innerRan, userStop, opening, index,
                                          stillBefore, jointsBefore);
            !broken.empty())
            return broken;
        if (std::string broken = BusyRule(); !broken.empty())
            return broken;
        if (std::string broken = HiddenBoxRule(); !broken.empty())
            return broken;

        // A box, dialog, menu or list keeps its project while it is open.
        if (openBefore && openBefore->isVisible() && loops.Innermost() == openBefore
            && app.ProjectPath() != ownProject)
            return std::string("the project changed under an open ")
                   + openBefore->metaObject()->className() + ": " + ownProject + " > "
                   + app.ProjectPath();

        // A move starts only with a run, a jog or a move the user asked for.
        // Opening a project in simulation declares the robot homed, which
        // puts the simulated robot at its home pose and nowhere else.
        if (stillBefore && !asked && !running && Joints() != jointsBefore
            && !(opening && Joints() == homeJoints)) {
            std::string joints = "the robot moved by itself, joints [mdeg]";
            const auto after = Joints();
            for (size_t k = 0; k < after.size(); ++k)
                joints += " " + std::to_string(jointsBefore[k]) + ">" + std::to_string(after[k]);
            return joints;
        }

        // A typing moves the robot only to a position the user named, and
        // changes only named positions, as their fields showed them. A
        // project that its command opened brings positions of its own.
        // A program closed meanwhile (/C) has let its project's positions go.
        if (typing && typist.Done() && !opening && !frame->IsClosing()) {
            robot::Positions known = positionsBefore;
            const robot::Positions positions = robot::Read();
            for (const auto &[n, xyz] : positions)
                known[n] = xyz;
            std::vector<QString> texts = panel.numbers;
            texts.push_back(typist.What().shown);
            const std::set<int> named = robot::Named(texts, known);
            int32_t encoders[8], joints[8], xyz[8];
            ::GetCurrentPosition(&encoders, &joints, &xyz);
            // A collision stops the move on its way: the robot stands where
            // it stopped, short of the position named.
            const std::string collision =
                g_iniService ? g_iniService->GetText("ApplicationErrors", "CollisiontMes") : "";
            const bool stoppedOnTheWay =
                !collision.empty()
                && std::any_of(shown.begin(), shown.end(), [&](const std::string &box) {
                       return box.substr(box.find(" | ") + 3) == collision;
                   });
            if (stillBefore && !asked && !starting && !stoppedOnTheWay && Joints() != jointsBefore)
                if (std::string broken = robot::BrokenMoveRule({xyz[0], xyz[1], xyz[2]}, named,
                                                               positions);
                    !broken.empty())
                    return broken;
            robot::PanelTexts teach = panel;
            teach.teachOpen = teach.teachOpen && typist.What().panel == "CDlgTeachOnePos";
            if (std::string broken =
                    robot::BrokenPositionRule(positionsBefore, positions, named, teach);
                !broken.empty())
                return broken;
        }
        // What was typed is stored as the field showed it.
        if (std::string broken = typist.Check(!shown.empty(), parameterFolder); !broken.empty())
            return broken;

        // No text key shown raw, one box per failure.
        if (const std::string broken = scenario::BrokenBoxRule(shown, sameBoxes); !broken.empty())
            return broken;

        // Files change only when the user saved or said yes.
        const auto now = Snapshot(folder);
        if (now != files && !saved && !confirmed
            && !(cameraPositions && OnlyCameraPositionsChanged(now)))
            return "files changed unsaved:" + scenario::ChangedFiles(files, now);
        if (now.count("Sample.WS") && files.count("Sample.WS")
            && now.at("Sample.WS") != files.at("Sample.WS"))
            wsDamaged = false; // written again by the program
        files = now;

        // Whatever this action left open acted on its own project only.
        if (const std::string broken =
                own.Check(ownProject, saved || confirmed || cameraPositions, untitled);
            !broken.empty())
            return broken;

        // The project names files that exist (unless the test damaged it).
        std::ifstream ws(wsDamaged ? fs::path() : project);
        std::string line;
        while (std::getline(ws, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t at = line.find("=.\\");
            if (at == std::string::npos)
                continue;
            const fs::path named = folder / line.substr(at + 3);
            if (!fs::exists(named))
                return "the project names a missing file: " + line;
        }
        return {};
    }

    // Nothing moves after the user's last Stop until a start of any kind:
    // once no loop holds the stop back, every run and move has ended, and
    // from then on the robot stands where it stopped (a project opened in
    // simulation puts it at home).
    // stillBefore, jointsBefore: the robot as the action began; a Stop given
    // with nothing running holds it there at once, one given to a run once
    // that run has ended.
    std::string StopRule(bool started, bool userStop, bool opening, size_t index,
                         bool stillBefore, const std::array<int32_t, 6> &jointsBefore)
    {
        if (started) {
            stopAt = 0;
            stopSettled = false;
        }
        if (userStop) {
            stopAt = index + 1;
            stopSettled = stillBefore;
            stopJoints = jointsBefore;
        }
        if (!stopAt || frame->IsClosing())
            return {};
        const std::string since =
            "after the user's Stop (action " + std::to_string(stopAt) + ") with no start since";
        if (!stopSettled) {
            if (loops.Blocked() || loops.InPump())
                return {};
            if (!real_driver::PassUntil([this] { return !Running() && motion.IsMoving() == 0; },
                                        3000)) {
                const CProgramView *v = View();
                return since + ", still running 3000 passes later:"
                       + (v && v->IsRunning()
                              ? " the main program at line " + std::to_string(v->GetCurrentLine() + 1)
                              : "")
                       + (TaskRunning() ? " a task" : "") + (frame->IsBusy() ? " the frame busy" : "")
                       + (motion.IsMoving() ? " a move" : "");
            }
            stopSettled = true;
            stopJoints = Joints();
            return {};
        }
        const auto now = Joints();
        if (now != stopJoints && !(opening && now == homeJoints)) {
            std::string joints = since + ", the robot moved, joints [mdeg]";
            for (size_t k = 0; k < now.size(); ++k)
                joints += " " + std::to_string(stopJoints[k]) + ">" + std::to_string(now[k]);
            return joints;
        }
        stopJoints = now;
        return {};
    }

    // No run stays "running" with nothing running: the frame busy with no
    // program, task or move under way (nor a start-up) is freed soon.
    std::string BusyRule()
    {
        if (loops.Blocked() || loops.InPump() || frame->IsClosing())
            return {};
        const auto idleBusy = [this] {
            const CProgramView *v = View();
            return frame->IsBusy() && !(v && v->IsRunning()) && !TaskRunning()
                   && motion.IsMoving() == 0 && !frame->IsInitInProgress();
        };
        if (idleBusy() && !real_driver::PassUntil([&] { return !idleBusy(); }, 1000))
            return "the frame stays busy (running) with nothing running 1000 passes later";
        return {};
    }

    // The script call under way, once the checks have seen it.
    struct ScriptCall
    {
        bool seen = false;
        int acting = 0;     // the actions under way then
        int idleRounds = 0; // rounds of its loop with nothing left to do
    };
    static constexpr int kScriptIdleRounds = 500;
    ScriptCall call;
    // What stood when the scenario ended a script call left running.
    struct ScriptLeft
    {
        size_t stop;         // the user's Stop, from 1, or 0
        size_t terminatedAt; // the SIGTERM's action, from 1, or 0
        bool closing;
    };
    std::optional<ScriptLeft> scriptLeft;
    size_t stopCommandAt = 0; // the Stop the innermost action gave, from 1, or 0
    bool scriptMet = false;    // the main program's run has called a script
    int acting = 0;          // actions under way, nested ones too
    size_t terminatedAt = 0; // the SIGTERM's action, from 1
    size_t stopAt = 0;       // the user's last Stop with no start since, from 1
    bool stopSettled = false;
    std::array<int32_t, 6> stopJoints{};
    fs::path folder;
    fs::path project;
    fs::path other;
    scenario::NestedLoops loops;
    scenario::OwnProject own;
    bool lastStill = true;
    std::array<int32_t, 6> lastJoints{};
    scenario::Sums files;
    std::array<int32_t, 6> homeJoints{};
    std::vector<std::string> shown;
    std::vector<std::string> shownDialogs;
    int dialogTries = 0;
    bool wsDamaged = false;
    std::mt19937 answerRandom;
    std::string dialogAnswer;
    bool confirmed = false;
    bool heldOpening = false;
    int openingsUnderway = 0; // openings whose command has not returned yet
    bool heldAsked = false;
    int heldActions = 0; // the actions a released hand-over may still arrive in
    int heldOpenings = 0; // openings and closes held: each asks or says once
    bool advancedArmed = false; // Options > Advanced gets Advanced Commands ticked
    real_driver::ErrorWatch errors;
    scenario::typing::Typist typist;
    scenario::typing::robot::PanelTexts panel;
    fs::path parameterFolder;
};

std::string PlayOnce(const std::vector<Action> &actions)
{
    Scenario scenario;
    return scenario.Play(actions);
}

void Check(const RandomCases &cases, int actionsPerCase, bool everyEvent = false)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    scenario::StartWindowManager();
    for (int c = 0; c < cases.count; ++c) {
        std::mt19937 random(cases.seed + uint32_t(c));
        const std::vector<Action> actions = RandomActions(random, actionsPerCase, everyEvent);
        const std::string broken = PlayOnce(actions);
        if (!broken.empty())
            scenario::ReportBroken(cases.seed + uint32_t(c), actions, broken, PlayOnce);
    }
}

// The fixed seeds CI runs; KESTRANE_TEST_SEED and KESTRANE_TEST_CASES search
// wider, KESTRANE_SCENARIO_ACTIONS makes each scenario longer.
TEST(RandomScenario, EveryRuleHoldsAfterEveryAction)
{
    const char *length = std::getenv("KESTRANE_SCENARIO_ACTIONS");
    Check(RandomCases(7301, 8), length ? std::atoi(length) : 25);
}

// The whole alphabet: the run's events at any moment, a logout, programs
// with a Call, an interrupt beside a task or a Write, a script that never
// ends, and edits in any state.
TEST(RandomScenario, EveryRuleHoldsAtEveryRunEvent)
{
    const char *length = std::getenv("KESTRANE_SCENARIO_ACTIONS");
    Check(RandomCases(9801, 4), length ? std::atoi(length) : 25, true);
}

// Found by the random runs: after a jog, the sample closed and opened again
// with the dialog puts the jogged joint back at 0 though nothing runs. An
// opening in simulation declares the robot homed, so the simulated robot
// goes to its home pose: that, and only that, is allowed.
TEST(RandomScenario, OpeningTheProjectAgainPutsTheSimulatedRobotAtHomeOnly)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::CloseProject, 0, 1219033472},
                                         {Kind::Jog, 5, 1720699718},
                                         {Kind::OpenProject, 0, 3980322434}};
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 500202, shrunk to six actions, and seed
// 130420537, shrunk to three): a run handed over by a second start after a
// jog into the cell showed "Collision! The robot stopped." twice in a row:
// the pose queued before the opening declared the robot homed took the
// cell's robot back into the part.
TEST(RandomScenario, ASecondStartsRunAfterACollisionShowsNoOldCollision)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<std::vector<Action>> cases = {
        {{Kind::RunContinuously, 49, 3694710795u},
         {Kind::SecondStart, 0, 2152042421u}, // /S
         {Kind::AddLine, 799, 4257395032u},
         {Kind::Stop, 476, 1027690897u},
         {Kind::Jog, 276, 3534510754u},
         {Kind::SecondStart, 7, 23303466u}}, // /R:
        {{Kind::Jog, 823, 3752801115u},
         {Kind::Jog, 955, 2855321691u},
         {Kind::SecondStart, 7, 1429022455u}},
    };
    for (const std::vector<Action> &actions : cases)
        EXPECT_EQ(PlayOnce(actions), "") << scenario::DescribeActions(actions);
}

// Found by the random runs (seed 913018, shrunk to eight actions): the
// project file cut on disk while its cell could not be shown; Save wrote the
// cut cell entry back, so the project named a file that is not there.
TEST(RandomScenario, SavingAProjectWhoseFileWasCutNamesItsOwnFiles)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::DamageFile, 10, 3376360770u}, // cut the .3DC
                                         {Kind::Screen, 5, 3002341882u},
                                         {Kind::DamageFile, 1, 965754477u}, // cut the .WS
                                         {Kind::CloseProject, 0, 2831652644u},
                                         {Kind::OpenProject, 0, 2112144843u},
                                         {Kind::DamageFile, 1, 214505457u},
                                         {Kind::DamageFile, 1, 3273351884u},
                                         {Kind::Save, 0, 3349340711u}};
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 132744696, shrunk to three actions): Camera
// Positions closed during a run on a cell file cut on disk writes its list
// after the cut last line, which it ends first; that line end is no change
// of the cell.
TEST(RandomScenario, CameraPositionsOnACutCellFileChangeOnlyThePositions)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::RunContinuously, 0, 2757339476u},
                                         {Kind::DamageFile, 10, 1295388670u}, // cut the .3DC
                                         {Kind::Command, 472, 3912386820u}}; // Camera Positions
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs with loops left open (seed 840146, shrunk to seven
// actions, and seed 840002, shrunk to two): what a loop held is the user's
// when it comes. A hand-over held under the Teach Panel's dropped-down list
// opens the project once the minimise has closed the list, which puts the
// simulated robot at home; Camera Positions left open writes its list when
// a later key closes it.
TEST(RandomScenario, WhatALoopHeldIsTheUsersWhenItComes)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<std::vector<Action>> cases = {
        {{Kind::RunContinuously, 759, 1720421759u},
         {Kind::Pause, 621, 3847304934u},
         {Kind::DropDown, 482, 3747062134u},   // the Teach Panel's numbers
         {Kind::SecondStart, 366, 806770084u}, // /L:@
         {Kind::DamageFile, 469, 3667296371u}, // cut the .WS
         {Kind::Window, 198, 1310926568u},     // minimise
         {Kind::Pause, 752, 1235903494u}},
        {{Kind::Command, 731, 1980108397u}, // Camera Positions, left open
         {Kind::Stop, 933, 2803084092u}},
    };
    for (const std::vector<Action> &actions : cases)
        EXPECT_EQ(PlayOnce(actions), "") << scenario::DescribeActions(actions);
}

// Found by the random runs (seed 157034556, shrunk to five actions): F9
// pressed into a script that never ends, after the 3D window took Send to
// Object, reached no shortcut; the call's pump did not know the key and its
// Stop waited, held, for the call's end.
TEST(RandomScenario, F9EndsAScriptWhileTheCellWaitsForAnObjectToSendTo)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {
        {Kind::Key, 13, 1779042230u}, // Enter
        {Kind::Command, kCommandById + cmd::ID_SEND_ROB_TO_OBJECT, 3053651442u},
        {Kind::Program, 3, 3984399680u}, // a script that never ends
        {Kind::RunContinuously, 0, 2737038399u},
        {Kind::Key, 7, 3186339697u}}; // F9
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 157621880, shrunk to five actions): a
// project handed over (/L:) whose cell file is empty says so in a box, and
// the edit made inside that box's loop answers it; the opening then goes
// on and declares the simulated robot homed, as every opening does. That is
// the user's opening, not a move after the Stop.
TEST(RandomScenario, AnOpeningHandedOverGoesOnOnceItsBoxIsAnswered)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::SecondStart, 7, 911414691u},  // /R:@
                                         {Kind::DamageFile, 9, 1710956986u},  // empty the .3DC
                                         {Kind::RunEvent, 2, 3625040172u},    // a second start /B
                                         {Kind::SecondStart, 6, 4179714340u}, // /L:@
                                         {Kind::Edit, 162, 3666348079u}};     // cut a line
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 159079740): two second starts' /C while a
// run was paused, then the Teach dialog left open and Save Project: each /C
// refused the close in a box of its own, "Stop the program first." twice in
// a row. A close handed over while another is still to be carried out is
// the same close. Its shrunk case passes alone (it needs what the seed's
// earlier actions leave), so the seed's own first sixteen actions are kept.
TEST(RandomScenario, TwoClosesHandedOverAreOneClose)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    scenario::StartWindowManager();
    std::mt19937 random(159079740u);
    std::vector<Action> actions = RandomActions(random, 25, true);
    actions.resize(16); // up to the Save Project that met the two refusals
    EXPECT_EQ(PlayOnce(actions), "") << scenario::DescribeActions(actions);
}

// Found by the random runs (seed 171001692, shrunk to four actions): F7
// pressed while a line's script call ran was held back with the messages the
// call holds; a SIGTERM then ended the call, and the key, handed out before
// the close, started the program and its script again: the logout waited
// for a call that never ends. A second start's /C did the same and showed
// the script's stop twice. Nothing starts once a close or a logout is asked.
TEST(RandomScenario, ARunKeyHeldByAScriptCallStartsNothingAfterACloseOrALogout)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    scenario::StartWindowManager();
    const Action script{Kind::Program, 3, 273830329u};
    const Action loop{Kind::RunContinuously, 0, 3403779498u};
    const std::vector<std::vector<Action>> cases = {
        {script, loop, {Kind::RunEvent, 4, 303504910u}, {Kind::Terminate, 0, 3073332290u}},
        {script, loop, {Kind::RunEvent, 4, 303504910u}, {Kind::SecondStart, 12, 3073332290u}},
        {script, loop, {Kind::RunEvent, 6, 303504910u}, {Kind::SecondStart, 12, 3073332290u}},
        {script,
         loop,
         {Kind::RunEvent, 4, 303504910u},
         {Kind::Command, kCommandById + cmd::ID_APP_EXIT, 3073332290u}},
    };
    for (const std::vector<Action> &actions : cases)
        EXPECT_EQ(PlayOnce(actions), "") << scenario::DescribeActions(actions);
}

// Found by the random runs (seed 172000327, shrunk to four actions), a fault
// of the scenarios' own: the save question of a /R: held under a box, told
// yes, saved the project, and the run it opened reached a script call; the
// action the user took inside that call was charged with the save.
TEST(RandomScenario, ASaveToldYesBeforeAScriptCallIsNotTheNextActions)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::Program, 3, 3231998197u},
                                         {Kind::SecondStart, 7, 632315019u}, // /R:@
                                         {Kind::DropDown, 3, 3240826806u},   // Teach
                                         {Kind::OpenProject, 0, 3362126520u}};
    EXPECT_EQ(PlayOnce(actions), "") << scenario::DescribeActions(actions);
}

// The sample's settings keep Set Parameters greyed (no advanced commands):
// the random runs never typed a set's name into its Save As. Here the user
// ticks Advanced Commands first, then types names from the table there: a
// set folder is made only as named, and a name its files cannot hold gets
// a box.
TEST(RandomScenario, SetParametersSaveAsGetsTypedNames)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {
        {Kind::SaveSetAs, 25, 300u},           // "Zelle_ü é", OK
        {Kind::SaveSetAs, 9, 301u},            // "AΩ", OK
        {Kind::SaveSetAs, 12 + 30 * 14, 302u}, // "A", a line break, "B", Enter
        {Kind::SaveSetAs, 22 + 30 * 14, 303u}, // "A=B", Enter
        {Kind::SaveSetAs, 14 + 30 * 21, 304u}, // 300 letters, OK
    };
    EXPECT_EQ(PlayOnce(actions), "");
}

// Teach Position left open keeps its project: a hand-over of another project
// waits through a minimise and a restore, and the dialog's Save goes to its
// own project's positions; the other project opens after it.
TEST(RandomScenario, TeachPositionLeftOpenKeepsItsProjectThroughAMinimise)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    // The window manager hides the dialog as it minimises the main window.
    if (!scenario::StartWindowManager("openbox"))
        GTEST_SKIP() << "no window manager here (scripts/install-deps.sh installs openbox)";
    const std::vector<Action> actions = {{Kind::DropDown, 3, 1u},     // Teach, left open
                                         {Kind::SecondStart, 13, 2u}, // /L:#
                                         {Kind::Window, 0, 3u},       // minimise
                                         {Kind::Wait, 200, 4u},
                                         {Kind::Window, 1, 5u}, // restore
                                         {Kind::Key, 13, 6u},   // Enter: Save
                                         {Kind::Wait, 100, 7u}};
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 820057, shrunk to five actions): a number
// typed key by key into Teach Position's number field showed "The position
// number must be below 1000." twice: the key after the refused one was added
// to the number put back and made another number too large.
TEST(RandomScenario, ATooLargeTeachNumberShowsOneBox)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::DamageFile, 357, 844328851u}, // empty the .3DC
                                         {Kind::OpenProject, 724, 1898265234u},
                                         {Kind::RunCycle, 737, 2837016406u},
                                         {Kind::TypeText, 86, 955139177u},    // '2', Teach
                                         {Kind::TypeText, 152, 2665432212u}}; // '-65534'
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seeds 910185 and 920503), reported as the same
// box twice: 300 digits typed into Teach Position's number field. A box
// takes the keyboard, so the digits typed after the first refusal go to it;
// the user sees the range once, and the field the number it put back.
TEST(RandomScenario, ALongTypingPastTheTeachNumbersShowsOneBox)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    // '2', Teach: the dialog stays open; then '300 digits' into its number, Save.
    const std::vector<Action> actions = {{Kind::TypeText, 86, 955139177u},
                                         {Kind::TypeText, 15, 2u}};
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 810198, shrunk to seven actions), reported
// as a move by itself: the stopped run left the robot at position 1 with
// joints a few thousandths of a degree from those stored for it; Enter
// closed Teach Position, and a typing in the Teach Panel ended with its Go
// To Position button. That move to position 1 ended within the pass that
// began it, before the rule looked for the frame's busy state. Such a move
// is the user's, and ends at the position named.
TEST(RandomScenario, AShortGoToPositionAfterATypingIsTheUsersMove)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::RunCycle, 771, 3317473343u},
                                         {Kind::Stop, 210, 2180607350u},
                                         {Kind::Screen, 850, 317738228u}, // the run screen
                                         {Kind::SaveSetAs, 1, 4071598521u}, // '65538'
                                         {Kind::DropDown, 199, 325298921u}, // Teach, left open
                                         {Kind::Pause, 87, 3506781420u},    // Enter
                                         {Kind::TypeText, 639, 3814196696u}}; // Go To Position
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 810254, shrunk to four actions), reported
// as position 2 changed: the box of a Remove refused for '2147483648' was
// left open while a second start closed the program (/C), which let the
// project's positions go. The files stay as they were.
TEST(RandomScenario, AProgramClosedUnderATypingsBoxLeavesItsPositionsFiles)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::DropDown, 234, 4193830168u}, // the numbers
                                         {Kind::DropDown, 173, 2151857715u}, // the program's menu
                                         {Kind::TypeText, 603, 1022091143u}, // '2147483648', Remove
                                         {Kind::SecondStart, 12, 2245907338u}}; // /C
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 810350, shrunk to seven actions, and seed
// 820262, shrunk to six): Teach Position opened by a typing's Teach holds a
// hand-over as a loop left open does, and a /R: opens its project before it
// runs it. Once the dialog is cancelled, the held /L: puts the simulated
// robot at home and the held /R: brings its project's own positions.
TEST(RandomScenario, AHandOverHeldUnderTeachPositionOpensItsProject)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<std::vector<Action>> cases = {
        {{Kind::RunCycle, 402, 2008556097u},
         {Kind::SaveSetAs, 912, 718777894u},
         {Kind::TypeText, 147, 963626678u},    // '3', Teach: the dialog stays open
         {Kind::DamageFile, 707, 2405736857u}, // scramble the .3DC
         {Kind::CloseProject, 860, 46766293u},
         {Kind::SecondStart, 291, 2243085400u}, // /L:@
         {Kind::TypeText, 250, 1786917783u}},   // into Teach Position, Cancel
        {{Kind::CloseProject, 939, 688594398u},
         {Kind::DropDown, 619, 3390137866u},    // Teach, left open
         {Kind::Screen, 383, 1528457567u},      // out of reach: closes it
         {Kind::TypeText, 178, 1635645299u},    // '50', Teach: the dialog stays open
         {Kind::SecondStart, 344, 1208362590u}, // /R:#
         {Kind::TypeText, 219, 2458333808u}},   // into Teach Position, Cancel
    };
    for (const std::vector<Action> &actions : cases)
        EXPECT_EQ(PlayOnce(actions), "") << scenario::DescribeActions(actions);
}

// Found by the random runs (seed 910529, shrunk to five actions), reported as
// files of the sample changed with no project open: a new project from File
// > New, then Open asks whether to save it; Yes, the Save As dialog is given
// the sample's name and Yes to replacing its files. That save is the user's.
TEST(RandomScenario, AnUntitledProjectSavedOverTheSampleWhenAskedIsTheUsersSave)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::CloseProject, 843, 384536836u},
                                         {Kind::Command, 751, 2012847462u}, // File > New
                                         {Kind::Command, 65, 557168467u},
                                         {Kind::OpenProject, 706, 45062056u},
                                         {Kind::CloseProject, 641, 1656690890u}};
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 910548, shrunk to four actions): the save
// question of a /R: left open while a /F:NEW and a /L: came; each was held
// until the question was answered and then asked it again. They are refused
// while it is open: the user is asked once.
TEST(RandomScenario, HandOversWhileTheSaveQuestionIsOpenAskItNoMore)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::AddLine, 543, 1819174035u},
                                         {Kind::SecondStart, 667, 3207716596u}, // /R:@
                                         {Kind::SecondStart, 70, 2288988429u},  // /F:NEW
                                         {Kind::SecondStart, 516, 11193685u}};  // /L:@
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 920412, now and then), reported as position
// 2 changed: Teach Position opened with no project open held a /L:; closing
// the dialog released it, but the project opened only as the next action's
// typing pressed Go To Position (told there is no such position yet). The
// positions the opening brought are its own; the dialog taught nothing.
TEST(RandomScenario, AHandOverReleasedByTeachPositionMayOpenDuringTheNextAction)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::CloseProject, 214, 539133182u},
                                         {Kind::DropDown, 867, 4199572085u},   // Teach, left open
                                         {Kind::SecondStart, 51, 3167022615u}, // /L:@
                                         {Kind::AddLine, 679, 1790902155u}, // closes the dialog
                                         {Kind::TypeText, 832, 667810489u}}; // 'A=B', Go To
    EXPECT_EQ(PlayOnce(actions), "");
}

} // namespace

// Found by the random runs (seed 1020057, shrunk to two actions), reported
// as position 2 changed by a typing: '1,5' typed into the Teach Panel's
// number and Remove refused with a box; a second start's /F:NEW handed over
// while that box was open waited for it and made the new project, whose
// positions are none. A project handed over under a box brings its own.
TEST(RandomScenario, ANewProjectHandedOverUnderARemovesBoxBringsItsOwnPositions)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::TypeText, 474, 3596253067u}, // '1,5', Remove
                                         {Kind::SecondStart, 550, 2239393484u}}; // /F:NEW
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 1010543, shrunk to eleven actions),
// reported as a move by itself at Close Project: F7 pressed into the close's
// open save question ran a cycle of the program behind it. A box's loop
// takes no key that starts a run.
TEST(RandomScenario, ARunKeyPressedIntoTheCloseQuestionRunsNothing)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::SecondStart, 172, 2633703788u}, // /R:@
                                         {Kind::Window, 452, 631825108u},       // minimise
                                         {Kind::Screen, 682, 117153789u},
                                         {Kind::CloseProject, 399, 587820880u},
                                         {Kind::Stop, 861, 443398679u},
                                         {Kind::CloseProject, 234, 397542564u}, // asks, left open
                                         {Kind::SecondStart, 116, 3974804050u},
                                         {Kind::RunContinuously, 723, 887164579u},
                                         {Kind::Key, 137, 2286430557u}, // F7
                                         {Kind::TypeText, 684, 227051574u},
                                         {Kind::Stop, 307, 3641582201u}};
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 1090699, shrunk to six actions), reported as
// the robot moving by itself: a second start's /L: of another project, held
// under Teach Position left open, opened that project (and put the simulated
// robot at home) a moment after Stop closed the dialog, which two quick
// actions later no longer counted as the opening that did it.
TEST(RandomScenario, AnOpeningHeldUnderTeachPositionComesWithTheActionThatClosedIt)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::Jog, 465, 4138408079u},
                                         {Kind::DropDown, 879, 1045758715u}, // Teach, left open
                                         {Kind::SecondStart, 343, 3189780971u}, // /L:#
                                         {Kind::Stop, 555, 2335020499u},
                                         {Kind::Window, 469, 61901730u}, // restore
                                         {Kind::TypeText, 895, 2149988263u}};
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 1091495, shrunk to four actions), reported
// as the same box twice: a second start's /C and its /F:NEW, held under an
// open menu, each asked "Save the changes to the project Sample?" once the
// menus closed: the close was cancelled, and the new project asked again.
TEST(RandomScenario, ACancelledCloseAndANewProjectHeldTogetherEachAskToSave)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::DropDown, 368, 2637615234u},    // Position List
                                         {Kind::SecondStart, 927, 1410008458u}, // /C
                                         {Kind::SecondStart, 310, 529700514u},  // /F:NEW
                                         {Kind::DropDown, 421, 3355194569u}};   // program
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 1101809, shrunk to four actions), reported
// as a typed move that ended at no named position: after two jogs, '='
// typed into the Teach Panel's number and Linear moved the robot towards
// position 1, and the cell stopped it on a collision on its way, as it said.
TEST(RandomScenario, ATypedMoveStoppedByACollisionStandsOnItsWay)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::TypeText, 640, 1824648477u},
                                         {Kind::Jog, 818, 3247597703u},
                                         {Kind::Jog, 744, 2460449070u},
                                         {Kind::TypeText, 948, 3145023426u}};
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 810886, shrunk to four actions), reported
// as the same box twice: two second starts' /L: of the project, held while
// the program's menu was left open, opened it one after the other once the
// menu closed, and each said its cut positions file. Each opening the user
// asked for reads the files again and says what it finds.
TEST(RandomScenario, TwoOpeningsHeldUnderAMenuEachSayADamagedFile)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::DropDown, 421, 60395802u},     // the menu
                                         {Kind::DamageFile, 295, 1678667961u}, // cut .PNT
                                         {Kind::SecondStart, 486, 4050137659u},  // /L:@
                                         {Kind::SecondStart, 126, 2999888307u}}; // /L:@
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 154619728, shrunk to three actions),
// reported as the same box twice: two second starts' /F: of a file, held
// under the program's menu, each said once the menu closed that a file is
// not taken. Each request the user made is answered, as held openings are.
TEST(RandomScenario, TwoFilesHeldUnderAMenuEachSayTheirBox)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::DropDown, 421, 1284174712u},    // the menu
                                         {Kind::SecondStart, 11, 2118200108u},  // /F:@
                                         {Kind::SecondStart, 11, 386823599u}};  // /F:@
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 820503, shrunk to three actions), reported
// as a move by itself: F8 pressed into the box that refused '-32769' ran the
// program continuously behind the box.
TEST(RandomScenario, RunContinuouslyPressedIntoARefusalsBoxRunsNothing)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::TypeText, 964, 539572868u}, // '-32769'
                                         {Kind::Key, 556, 2584684072u},     // F8
                                         {Kind::Key, 888, 2025760995u}};    // F10
    EXPECT_EQ(PlayOnce(actions), "");
}

namespace {

// The run's table as the scenarios meet it, each case once seen failing on a
// fault planted in the program: a Stop under a menu drops the run a second
// start handed over there; a run that ends frees the frame; a logout ends
// every run, a script that never ends too, and closes; Stop ends that script
// and the run stays where it stopped.
TEST(RandomScenario, TheRunsEventsKeepTheirRules)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<std::vector<Action>> cases = {
        {{Kind::DropDown, 1, 1u},     // the program's menu, left open
         {Kind::SecondStart, 7, 2u},  // /R:@, held under it
         {Kind::RunEvent, 1, 3u},     // F9 into the menu
         {Kind::Key, 21, 4u},         // Escape: the menu closes
         {Kind::Wait, 300, 5u}},
        {{Kind::Program, 0, 1u}, {Kind::RunEvent, 5, 2u}, {Kind::Wait, 300, 3u},
         {Kind::Wait, 300, 4u}},
        {{Kind::Program, 0, 1u}, {Kind::RunEvent, 6, 2u}, {Kind::Wait, 30, 3u},
         {Kind::Terminate, 0, 4u}},
        {{Kind::Program, 0, 1u}, {Kind::RunContinuously, 0, 2u}, {Kind::DropDown, 1, 3u},
         {Kind::Terminate, 0, 4u}, {Kind::Wait, 100, 5u}},
        {{Kind::Program, 3, 1u}, {Kind::RunEvent, 5, 2u}, {Kind::Wait, 200, 3u},
         {Kind::RunEvent, 1, 4u}, {Kind::Wait, 300, 5u}},
        {{Kind::Program, 3, 1u}, {Kind::RunEvent, 5, 2u}, {Kind::Wait, 200, 3u},
         {Kind::Terminate, 0, 4u}},
        {{Kind::Program, 3, 1u}, {Kind::RunEvent, 5, 2u}, {Kind::Wait, 200, 3u},
         {Kind::Stop, 0, 4u}, {Kind::Wait, 300, 5u}, {Kind::Wait, 300, 6u}},
    };
    for (const std::vector<Action> &actions : cases)
        EXPECT_EQ(PlayOnce(actions), "") << scenario::DescribeActions(actions);
}

// Found by the random runs (seed 1300026, shrunk to six actions), reported as
// a move after the user's Stop: a second start's /R: with Teach Position left
// open asked to save the changes, and a Run Line went on inside that box. The
// /R: is a start of its own, and its run moves.
TEST(RandomScenario, ARunHandedOverAfterAStopIsAStart)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::Stop, 0, 2388854653u},
                                         {Kind::DropDown, 3, 2826625021u}, // Teach, left open
                                         {Kind::DropDown, 3, 3666308866u},
                                         {Kind::Program, 3, 1965295260u}, // the script
                                         {Kind::SecondStart, 14, 1861525489u}, // /R:#
                                         {Kind::RunLine, 0, 147166994u}};
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 1020011, shrunk to two actions), reported as
// the frame busy with nothing running: a second start's /F:NEW during a run
// made the new project, whose program window replaced the running one; the
// run never ended its cycle, and every start stayed greyed. The run stops
// and the new project opens stopped, the frame free.
TEST(RandomScenario, ANewProjectHandedOverDuringARunLeavesTheFrameFree)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::RunEvent, 6, 3809509673u},     // F8
                                         {Kind::SecondStart, 10, 1424479844u}, // /F:NEW
                                         {Kind::RunEvent, 5, 3u}};             // Cycle
    EXPECT_EQ(PlayOnce(actions), "");
}

// A box raised while the Properties window, kept on top, is open stands above
// it: a question the program asks as a changed project closes, answered later.
TEST(RandomScenario, ABoxStandsAboveTheWindowKeptOnTop)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    // The answers' seeds: one in three leaves the box open for the waits.
    for (const uint32_t answers : {1u, 2u, 3u, 4u, 5u, 6u}) {
        const std::vector<Action> actions = {{Kind::Program, 0, 1u},
                                             {Kind::Command, kCommandById + cmd::ID_PROPERTIES, 2u},
                                             {Kind::CloseProject, 0, answers},
                                             {Kind::Wait, 20, 4u},
                                             {Kind::AnswerOpen, 0, 5u}};
        EXPECT_EQ(PlayOnce(actions), "") << scenario::DescribeActions(actions);
    }
}

} // namespace


namespace {

// Found by the random runs (seed 1400148, reported as a script call still
// running 20 s past the user's Stop, and seed 1200012, shrunk to three
// actions, as the same box twice: "The script was stopped"): a run key
// pressed while a line's script call ran was kept back with the messages the
// call holds, and started the run again once a Stop had ended the call; the
// script ran again after the user's last word. A Stop drops the run keys
// still waiting.
TEST(RandomScenario, ARunKeyPressedDuringAScriptCallDoesNotOutliveTheStop)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<std::vector<Action>> cases = {
        {{Kind::Program, 3, 1u},   // the script
         {Kind::RunEvent, 6, 2u},  // F8: the run reaches the call
         {Kind::Key, 5, 3u},       // F7 inside the call
         {Kind::RunEvent, 0, 4u},  // the Stop button
         {Kind::Wait, 300, 5u}},
        {{Kind::Program, 3, 1797676537u},   // the script
         {Kind::RunEvent, 6, 904146921u},   // F8
         {Kind::RunEvent, 6, 1648913718u}}, // F8 inside the call
    };
    for (const std::vector<Action> &actions : cases)
        EXPECT_EQ(PlayOnce(actions), "") << scenario::DescribeActions(actions);
}

// Found by the random runs (seed 1500076, shrunk to four actions), reported
// as the same box twice: a second start's /L: and its /R:, handed over while
// a line's script call held the messages back, each asked to save the
// changes once the call had ended. Each opening the user asked for asks.
TEST(RandomScenario, TwoOpeningsHandedOverDuringAScriptCallEachAskToSave)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::Program, 3, 1502438625u},     // the script
                                         {Kind::RunEvent, 4, 1662087415u},    // F7
                                         {Kind::SecondStart, 6, 279417947u},  // /L:@
                                         {Kind::SecondStart, 7, 2888775075u}}; // /R:@
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 150320064, shrunk to five actions; seeds
// 1500029 and 1500328 alike): the sample opened again with its cell
// scrambled, after a jog and a Stop; the opening goes on once its box is
// answered and declares the robot homed then.
TEST(RandomScenario, AnOpeningThatGoesOnAfterItsBoxPutsTheSimulatedRobotAtHomeOnly)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    const std::vector<Action> actions = {{Kind::DamageFile, 707, 4141432440u}, // scramble the .3DC
                                         {Kind::Jog, 6, 4067301553u},          // axis 1, up
                                         {Kind::RunEvent, 0, 3187276072u},     // Stop
                                         {Kind::OpenProject, 0, 227678113u},
                                         {Kind::AnswerOpen, 0, 410552642u}};
    EXPECT_EQ(PlayOnce(actions), "");
}

} // namespace

namespace {

// Found by the random runs (seed 152551928, which hung; shrunk to three
// actions): the About box, opened by a command while a line's script call
// ran, was never answered. The scenario's own driver ran the actions inside
// the call from the slot of the timer that answers dialogs, which cannot fire
// again inside its own slot.
TEST(RandomScenario, ADialogOpenedInsideAScriptCallIsAnswered)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    for (const uint32_t answers : {1u, 2u, 3u}) {
        const std::vector<Action> actions = {
            {Kind::Program, 3, 1u},  // the script
            {Kind::RunEvent, 6, 2u}, // F8: the run reaches the call
            {Kind::Command, kCommandById + cmd::ID_APP_ABOUT, answers}};
        EXPECT_EQ(PlayOnce(actions), "") << scenario::DescribeActions(actions);
    }
}

} // namespace
