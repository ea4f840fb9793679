// Seeded random user scenarios on the cell-setup program as a user starts it
// on a copy of the shipped sample cell: its ribbon's and menus' commands, its
// keys, Save and Save As, Open, the cell file damaged on disk, with boxes and
// dialogs answered at random (a button, Escape or the title bar's close) or
// left open with their loops running while later actions go on, an object's
// menu left open, the window minimised and restored.
// After every action the rules users rely on are checked; a broken rule
// prints the seed and the actions, shrunk to the fewest that still break it.
#include "NestedLoops.h"
#include "ScenarioRules.h"
#include "TypedTexts.h"
#include "tests/celleditor/CellEditorFixture.h"
#include "tests/common/RandomCases.h"

#include "celleditor/MainFrame.h"
#include "platform/ui/CommandRouter.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace cmd;

enum class Kind {
    Command,
    Save,
    SaveAsNewName,
    OpenCell,
    Key,
    DamageCell,
    Wait,
    AnswerOpen,
    ObjectMenu,
    Window,
    TypeText,
};

// Left out: they end the program, or start a printer or a help viewer.
const int kOutsideCommands[] = {ID_APP_EXIT,   ID_FILE_CLOSE,      ID_HELP,
                                ID_HELP_FILE,  ID_FILE_PRINT,      ID_FILE_PRINT_PREVIEW,
                                ID_PRINT_IMAGE, ID_PRE_PRINT_IMAGE};

using scenario::KeyPress;
const KeyPress kKeys[] = {
    {Qt::Key_N, Qt::ControlModifier, "Ctrl+N"}, {Qt::Key_O, Qt::ControlModifier, "Ctrl+O"},
    {Qt::Key_S, Qt::ControlModifier, "Ctrl+S"}, {Qt::Key_Delete, Qt::NoModifier, "Delete"},
    {Qt::Key_Escape, Qt::NoModifier, "Escape"}, {Qt::Key_Return, Qt::NoModifier, "Enter"},
    {Qt::Key_F2, Qt::NoModifier, "F2"},         {Qt::Key_F5, Qt::NoModifier, "F5"},
    {Qt::Key_F10, Qt::NoModifier, "F10"},       {Qt::Key_Up, Qt::NoModifier, "Up"},
};
constexpr int kKeyCount = int(std::size(kKeys));

struct Action
{
    Kind kind;
    int arg;
    uint32_t answers; // seeds the answers to this action's boxes and dialogs
};

std::string Describe(const Action &a)
{
    switch (a.kind) {
    case Kind::Command: return "command number " + std::to_string(a.arg) + " of those offered";
    case Kind::Save: return "Save";
    case Kind::SaveAsNewName: return "Save As Copy.3DC";
    case Kind::OpenCell: return "Open, the sample cell copy";
    case Kind::Key: return std::string("key ") + kKeys[a.arg % kKeyCount].name;
    case Kind::DamageCell: return std::string(scenario::DamageName(a.arg)) + " the cell file";
    case Kind::Wait: return "wait";
    case Kind::AnswerOpen:
        return "answer the innermost box, dialog or menu left open";
    case Kind::ObjectMenu:
        return "click object " + std::to_string(a.arg % 12) + ", its menu left open";
    case Kind::Window:
        return a.arg % 2 ? "restore the window" : "minimise the window";
    case Kind::TypeText: return scenario::typing::Typist::Describe(a.arg);
    }
    return "?";
}

std::vector<Action> RandomActions(std::mt19937 &random, int count)
{
    std::vector<Action> actions;
    for (int i = 0; i < count; ++i) {
        const auto kind = static_cast<Kind>(random() % (int(Kind::TypeText) + 1));
        actions.push_back({kind, int(random() % 1000), static_cast<uint32_t>(random())});
    }
    return actions;
}

scenario::Sums Snapshot(const fs::path &folder)
{
    return scenario::Snapshot(folder, scenario::Sha256);
}

// The program started on the cell copy in a home of its own.
class CellScenario
{
public:
    CellScenario()
    {
        testApp();
        const std::string root = home.path().toStdString();
        for (const auto &[name, sub] : {std::pair{"HOME", ""}, {"XDG_DATA_HOME", "/data"},
                                        {"XDG_CONFIG_HOME", "/config"},
                                        {"XDG_DOCUMENTS_DIR", "/Documents"}})
            setenv(name, (root + sub).c_str(), 1);
        platform::MessageBoxService::instance().setBackend(
            [this](const platform::BoxRequest &r) { return Answer(r); });
        celldlg::SetModalRunner([this](QDialog &d) { return AnswerDialog(d); });
    }
    ~CellScenario()
    {
        app.reset();
        celldlg::SetModalRunner(nullptr);
        platform::MessageBoxService::instance().setBackend(nullptr);
    }

    std::string Play(const std::vector<Action> &actions)
    {
        folder = fs::path(home.path().toStdString()) / "work" / "Sample";
        const fs::path installed = fs::path(ShippedSampleCell()).parent_path();
        if (!fs::exists(installed))
            return "setup: no sample cell in " + installed.string();
        fs::create_directories(folder.parent_path());
        fs::copy(installed, folder, fs::copy_options::recursive);
        cell = folder / "Sample.3DC";
        AppState() = CellEditorState{};
        app = std::make_unique<CTolVanderApp>();
        app->openCellDialog = [this](const std::string &) { return openAnswer; };
        app->saveCellDialog = [this](const std::string &, const std::string &) {
            return saveAnswer;
        };
        app->selectRobotDialog = [] { return int16_t(0); };
        if (!app->InitInstance({cell.string()}) || !app->MainFrame())
            return "setup: the program did not start";
        Pump(20);
        if (!app->Document() || app->Document()->CellPath().empty())
            return "setup: the sample cell did not open: " + ::testing::PrintToString(shown);
        files = Snapshot(folder);
        typist = scenario::typing::Typist({folder});
        return loops.Run(
            actions.size(),
            [&](size_t i) {
                const std::string broken = Act(actions[i]);
                return broken.empty() ? broken
                                      : "after action " + std::to_string(i + 1) + " ("
                                            + Describe(actions[i]) + "): " + broken;
            },
            [] { return false; },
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
    }

private:
    static void Pump(int times)
    {
        for (int i = 0; i < times; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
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

    // OK as a user presses it (the values must pass), or Cancel, Escape or
    // the title bar's close, which all reject the dialog.
    int AnswerDialog(QDialog &d)
    {
        shownDialogs.push_back(d.metaObject()->className());
        // A typing action's dialog, shown as exec() shows it: the text typed
        // into a field, then Enter or OK; left open by a refusal, cancelled.
        if (typist.Armed()) {
            d.show();
            const bool typed = typist.IntoDialog(&d, {}, [&d] {
                PressOK(d);
                return std::string("OK");
            });
            if (typed) {
                shownDialogs.back() += "/typed, then " + typist.What().finish;
                if (d.isVisible())
                    d.reject();
                return d.result();
            }
            d.hide();
        }
        if (loops.LeaveDialogOpen(&d, answerRandom)) {
            shownDialogs.back() += "/left open";
            return d.exec();
        }
        if (answerRandom() % 2 == 0)
            return PressOK(d);
        return QDialog::Rejected;
    }

    std::string Act(const Action &a)
    {
        answerRandom.seed(a.answers);
        shown.clear();
        shownDialogs.clear();
        confirmed = false;
        bool saved = false;
        // What the action saved before it left a loop open is its own.
        const scenario::NestedLoops::Owner owner(loops, [&] {
            const auto now = Snapshot(folder);
            std::string broken;
            if (now != files && !saved && !confirmed)
                broken = "files changed unsaved:" + scenario::ChangedFiles(files, now);
            files = now;
            return broken;
        });
        CMainFrame *frame = app->MainFrame();
        platform::ui::CommandRouter &router = frame->Router();
        // With a box, dialog or menu left open the main window is out of
        // reach: the user answers what is in the way and does no more, or
        // only what reaches past it happens.
        Kind kind = a.kind;
        if (loops.Blocked()
            && !(kind == Kind::Wait || kind == Kind::DamageCell || kind == Kind::Key
                 || kind == Kind::AnswerOpen || kind == Kind::Window))
            kind = a.arg % 2 ? Kind::AnswerOpen : Kind::Wait;
        if (kind != a.kind)
            shownDialogs.push_back("out of reach");
        if (kind == Kind::TypeText)
            typist.Start(a.arg);
        switch (kind) {
        case Kind::TypeText:
            // Into a field that is open; with none, into the dialog of the
            // command that the action's number picks.
            if (typist.IntoOpenField())
                break;
            typist.Arm();
            [[fallthrough]];
        case Kind::Command: {
            std::vector<int> offered;
            for (const int id : router.ids())
                if (std::find(std::begin(kOutsideCommands), std::end(kOutsideCommands), id)
                        == std::end(kOutsideCommands)
                    && router.refresh(id).enabled)
                    offered.push_back(id);
            if (offered.empty())
                break;
            command = offered[size_t(a.arg) % offered.size()];
            saved = command == ID_FILE_SAVE;
            router.execute(command);
            break;
        }
        case Kind::Save:
            saved = true;
            router.execute(ID_FILE_SAVE);
            break;
        case Kind::SaveAsNewName:
            saved = true;
            saveAnswer = (folder / "Copy.3DC").string();
            router.execute(ID_FILE_SAVE_AS);
            saveAnswer.clear();
            break;
        case Kind::OpenCell:
            openAnswer = cell.string();
            router.execute(ID_FILE_OPEN);
            openAnswer.clear();
            break;
        case Kind::Key: {
            const KeyPress &k = kKeys[a.arg % kKeyCount];
            // Ctrl+S reaches the main window's shortcut past a menu too.
            saved = k.key == Qt::Key_S;
            QWidget *target = loops.Innermost();
            if (!target)
                target = frame->centralWidget() ? frame->centralWidget() : frame;
            QTest::keyClick(target, Qt::Key(k.key), k.modifiers);
            break;
        }
        case Kind::DamageCell:
            scenario::DamageFile(cell, a.arg, answerRandom);
            files = Snapshot(folder);
            typist.Rebase();
            break;
        case Kind::Wait: break;
        case Kind::AnswerOpen:
            if (const std::string what = loops.AnswerInnermost(answerRandom); !what.empty())
                shownDialogs.push_back(what);
            break;
        case Kind::ObjectMenu:
            // As the 3D view tells of a click on the object.
            emit app->Document()->objectClicked(int16_t(a.arg % 12));
            loops.MenuComesNext();
            Pump(20);
            // A command chosen there is the user's: no rule here asks which.
            loops.TakeChosen();
            break;
        case Kind::Window:
            // As the window manager's buttons do.
            if (a.arg % 2)
                frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
            else
                frame->setWindowState(frame->windowState() | Qt::WindowMinimized);
            break;
        }
        typist.Disarm();
        auto answered = std::make_shared<bool>(false);
        QTimer::singleShot(0, [answered] { *answered = true; });
        Pump(20);
        if (scenario::Verbose()) {
            std::printf("%-32s", Describe(a).c_str());
            scenario::PrintMet(a.kind == Kind::Command ? command : 0, shown, shownDialogs);
        }
        if (!*answered)
            return "the frame did not answer";

        if (const std::string broken = scenario::BrokenBoxRule(shown); !broken.empty())
            return broken;
        // What was typed is stored as the field showed it.
        if (std::string broken = typist.Check(!shown.empty(), {}); !broken.empty())
            return broken;

        const auto now = Snapshot(folder);
        if (now != files && !saved && !confirmed)
            return "files changed unsaved:" + scenario::ChangedFiles(files, now);
        files = now;

        // The cell the program names as its own is on disk.
        const std::string own = app->Document()->CellPath();
        if (!own.empty() && !fs::exists(own))
            return "the open cell names a missing file: " + own;
        return {};
    }

    QTemporaryDir home;
    scenario::NestedLoops loops;
    std::unique_ptr<CTolVanderApp> app;
    fs::path folder, cell;
    scenario::Sums files;
    std::vector<std::string> shown, shownDialogs;
    std::mt19937 answerRandom;
    std::string openAnswer, saveAnswer;
    int command = 0;
    bool confirmed = false;
    scenario::typing::Typist typist;
};

std::string PlayOnce(const std::vector<Action> &actions)
{
    CellScenario scenario;
    return scenario.Play(actions);
}

// The fixed seeds CI runs; KESTRANE_TEST_SEED, KESTRANE_TEST_CASES and
// KESTRANE_SCENARIO_ACTIONS search wider.
TEST(CellScenario, EveryRuleHoldsAfterEveryAction)
{
    const char *length = std::getenv("KESTRANE_SCENARIO_ACTIONS");
    const int count = length ? std::atoi(length) : 25;
    const RandomCases cases(7311, 8);
    for (int c = 0; c < cases.count; ++c) {
        std::mt19937 random(cases.seed + uint32_t(c));
        const std::vector<Action> actions = RandomActions(random, count);
        const std::string broken = PlayOnce(actions);
        if (broken.empty())
            continue;
        ASSERT_NE(broken.rfind("setup: ", 0), 0u) << broken;
        scenario::ReportBroken(cases.seed + uint32_t(c), actions, broken, PlayOnce);
    }
}

} // namespace
