// Seeded random user scenarios on the real frame with the real driver in
// simulation and a copy of the shipped sample: runs, stops, pauses, jogs,
// program lines added, saves, the ribbon's and menus' commands, function and
// editor keys, second starts, project files damaged on disk, and boxes and
// dialogs answered at random (a button, Escape or the title bar's close).
// After every action the rules users rely on are checked; a broken rule
// prints the seed and the actions, shrunk to the fewest that still break it.
#include "ScenarioRules.h"
#include "TypedTexts.h"
#include "../mainframe/SampleSession.h"
#include "../common/KeepGlDriversLoaded.h"
#include "../common/RandomCases.h"
#include "../programs/ProgramLineBuilder.h"

#include "platform/core/MessageBoxService.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/CommandLine.h"
#include "shell/SingleInstance.h"

#include "driver/DriverConfig.h"
#include "motion/Motion.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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
    TypeText,
};

// The second starts' switches; "@" stands for the sample copy's .WS. /C
// closes the program: a scenario ends there.
const char *const kSwitches[] = {"/S", "/B", "/E", "/M",     "/T",    "/U", "/L:@",
                                 "/R:@", "/H", "/O", "/F:NEW", "/F:@", "/C"};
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
    case Kind::Command: return "command number " + std::to_string(a.arg) + " of those offered";
    case Kind::Key: return std::string("key ") + kKeys[a.arg % kKeyCount].name;
    case Kind::DamageFile:
        return std::string(scenario::DamageName(a.arg)) + " " + kProjectFiles[(a.arg / 3) % 4];
    case Kind::TypeText: return scenario::typing::Typist::Describe(a.arg);
    }
    return "?";
}

std::vector<Action> RandomActions(std::mt19937 &random, int count)
{
    std::vector<Action> actions;
    for (int i = 0; i < count; ++i) {
        const auto kind = static_cast<Kind>(random() % (int(Kind::TypeText) + 1));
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
        if (frame && frame->IsBusy())
            frame->OnStop();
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
        // The sample was opened in simulation: the robot stands at its home.
        homeJoints = Joints();
        // A dialog is answered as a user would: Escape, the title bar's
        // close or Enter; one that stays up that long is cancelled.
        QTimer dialogs;
        QObject::connect(&dialogs, &QTimer::timeout, [this] { AnswerDialog(); });
        dialogs.start(1);
        for (size_t i = 0; i < actions.size(); ++i) {
            const std::string broken = Act(actions[i]);
            if (!broken.empty())
                return "after action " + std::to_string(i + 1) + " (" + Describe(actions[i])
                       + "): " + broken;
            if (frame->IsClosing())
                break; // closed by /C, as asked
        }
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
        if (!w) {
            dialogTries = 0;
            return;
        }
        const std::string name = w->metaObject()->className();
        if (typist.IntoDialog(w, [this] { panel = scenario::typing::robot::ReadPanel(); })) {
            shownDialogs.push_back(name + "/typed");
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
        const int answer = scenario::RandomBoxAnswer(r, answerRandom);
        confirmed = confirmed || answer == platform::IDYES;
        return answer;
    }

    // Asked each time: a project's closing frees the view a pass ago held.
    CProgramView *View() const { return app.Programs()->GetProgramView(); }

    bool Running() const
    {
        const CProgramView *v = View();
        return frame->IsBusy() || (v && v->IsRunning());
    }

    std::array<int32_t, 6> Joints() const
    {
        int32_t encoders[8], joints[8], xyz[8];
        ::GetCurrentPosition(&encoders, &joints, &xyz);
        return {joints[0], joints[1], joints[2], joints[3], joints[4], joints[5]};
    }

    void SecondStart(const std::string &argument)
    {
        std::string text = argument;
        if (const size_t at = text.find('@'); at != std::string::npos)
            text.replace(at, 1, project.string());
        CMyCommandLineInfo info;
        ParseCommandLine(info, {text});
        for (const instance::Frame &f : instance::ForwardingFrames(info))
            frame->OnChannelFrame(f.code, f.data);
    }

    // Does the action, then checks the rules.
    std::string Act(const Action &a)
    {
        answerRandom.seed(a.answers);
        shown.clear();
        shownDialogs.clear();
        bool saved = a.kind == Kind::Save;
        confirmed = false;
        const bool stillBefore = motion.IsMoving() == 0 && !Running();
        const auto jointsBefore = Joints();
        int command = 0;
        bool cameraPositions = false;
        bool asked = false;   // a move the user asked for
        bool opening = false; // a project opened: a simulated robot is put at home
        bool running = Running();
        int passes = 20;
        namespace robot = scenario::typing::robot;
        const bool typing = a.kind == Kind::TypeText;
        robot::Positions positionsBefore;
        if (typing) {
            typist.Start(a.arg);
            positionsBefore = robot::Read();
            panel = {};
        }
        switch (a.kind) {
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
            frame->Router().execute(cmd::IDM_PAUSE);
            break;
        case Kind::Stop: frame->Router().execute(cmd::IDM_STOP); break;
        case Kind::Wait: passes = a.arg; break;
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
            frame->Router().execute(cmd::ID_FILE_OPEN);
            dialogAnswer.clear();
            opening = true;
            passes = 100;
            break;
        case Kind::CloseProject: frame->Router().execute(cmd::ID_FILE_CLOSE_PROJ); break;
        case Kind::SecondStart: {
            const std::string s = kSwitches[a.arg % kSwitchCount];
            asked = s.rfind("/R:", 0) == 0 || s == "/H";
            opening = s.rfind("/L:", 0) == 0;
            SecondStart(s);
            break;
        }
        case Kind::TypeText:
            // Into a field that is open; with none, into the dialog of the
            // command that the action's number picks.
            if (typist.IntoOpenField([this] { panel = robot::ReadPanel(); })) {
                asked = scenario::typing::MovesAsTyped(typist.What().panel);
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
            asked = std::find(std::begin(kMovingCommands), std::end(kMovingCommands), command)
                    != std::end(kMovingCommands);
            saved = command == cmd::ID_FILE_SAVE_PROJ;
            // Reset Model loads the cell again, and a recent project opens:
            // both declare a simulated robot homed.
            opening = command == cmd::ID_IMAGE_RESET_MODEL
                      || (command >= cmd::ID_FILE_MRU_FILE1 && command <= cmd::ID_FILE_MRU_FILE5);
            // Camera Positions writes its list into the cell file however it
            // is closed; the rest of the cell stays as it was.
            cameraPositions = command == cmd::ID_CAMERA_POSITIONS;
            frame->Router().execute(command);
            passes = 50;
            break;
        }
        case Kind::Key: {
            const KeyPress &k = kKeys[a.arg % kKeyCount];
            CProgramView *v = View();
            QWidget *target = v && v->Grid() ? static_cast<QWidget *>(v->Grid())
                                             : static_cast<QWidget *>(frame);
            // A function key may run or move (F5 runs, F9 stops).
            asked = k.key >= Qt::Key_F1 && k.key <= Qt::Key_F12;
            QTest::keyClick(target, Qt::Key(k.key), k.modifiers);
            break;
        }
        case Kind::DamageFile: {
            const fs::path file = folder / kProjectFiles[(a.arg / 3) % 4];
            if (!fs::exists(file))
                break;
            scenario::DamageFile(file, a.arg, answerRandom);
            files = Snapshot(folder);
            wsDamaged = wsDamaged || file == project;
            passes = 5;
            break;
        }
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
        for (int i = 0; i < passes; ++i) {
            Pass();
            running = running || Running();
            starting = starting || frame->IsInitInProgress();
        }
        // A move that the typing started ends where the rules look.
        if (typing && running)
            real_driver::PassUntil([this] { return !Running() && motion.IsMoving() == 0; }, 5000);
        if (scenario::Verbose()) {
            const CProgramView *view = View();
            std::printf("%-28s ran %d moved %d line %d boxes:", Describe(a).c_str(), running,
                        Joints() != jointsBefore, view ? view->GetCurrentLine() : -1);
            scenario::PrintMet(command, shown, shownDialogs);
        }
        if (!*answered)
            return "the frame did not answer";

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
        if (typing && typist.Done() && !opening) {
            robot::Positions known = positionsBefore;
            const robot::Positions positions = robot::Read();
            for (const auto &[n, xyz] : positions)
                known[n] = xyz;
            std::vector<QString> texts = panel.numbers;
            texts.push_back(typist.What().shown);
            const std::set<int> named = robot::Named(texts, known);
            int32_t encoders[8], joints[8], xyz[8];
            ::GetCurrentPosition(&encoders, &joints, &xyz);
            if (stillBefore && !asked && !starting && Joints() != jointsBefore)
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
        if (const std::string broken = scenario::BrokenBoxRule(shown); !broken.empty())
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

    fs::path folder;
    fs::path project;
    scenario::Sums files;
    std::array<int32_t, 6> homeJoints{};
    std::vector<std::string> shown;
    std::vector<std::string> shownDialogs;
    int dialogTries = 0;
    bool wsDamaged = false;
    std::mt19937 answerRandom;
    std::string dialogAnswer;
    bool confirmed = false;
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

void Check(const RandomCases &cases, int actionsPerCase)
{
    if (!virtual_display::AppWithOpenGL())
        GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
    for (int c = 0; c < cases.count; ++c) {
        std::mt19937 random(cases.seed + uint32_t(c));
        const std::vector<Action> actions = RandomActions(random, actionsPerCase);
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

} // namespace
