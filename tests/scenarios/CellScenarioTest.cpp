// Seeded random user scenarios on the cell-setup program as a user starts it
// on a copy of the shipped sample cell: its ribbon's and menus' commands, its
// keys, Save and Save As, Open, the cell file damaged on disk, with boxes and
// dialogs answered at random (a button, Escape or the title bar's close).
// After every action the rules users rely on are checked; a broken rule
// prints the seed and the actions, shrunk to the fewest that still break it.
#include "tests/celleditor/CellEditorFixture.h"
#include "tests/common/RandomCases.h"

#include "celleditor/MainFrame.h"
#include "platform/ui/CommandRouter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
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
};

// Left out: they end the program, or start a printer or a help viewer.
const int kOutsideCommands[] = {ID_APP_EXIT,   ID_FILE_CLOSE,      ID_HELP,
                                ID_HELP_FILE,  ID_FILE_PRINT,      ID_FILE_PRINT_PREVIEW,
                                ID_PRINT_IMAGE, ID_PRE_PRINT_IMAGE};

struct KeyPress
{
    int key;
    Qt::KeyboardModifiers modifiers;
    const char *name;
};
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
    case Kind::DamageCell:
        return std::string(a.arg % 3 == 0 ? "empty" : a.arg % 3 == 1 ? "cut" : "scramble")
               + " the cell file";
    case Kind::Wait: return "wait";
    }
    return "?";
}

std::string Describe(const std::vector<Action> &actions)
{
    std::ostringstream out;
    for (size_t i = 0; i < actions.size(); ++i)
        out << "  " << i + 1 << ". " << Describe(actions[i]) << " (answers "
            << actions[i].answers << ")\n";
    return out.str();
}

std::vector<Action> RandomActions(std::mt19937 &random, int count)
{
    std::vector<Action> actions;
    for (int i = 0; i < count; ++i) {
        const auto kind = static_cast<Kind>(random() % (int(Kind::Wait) + 1));
        actions.push_back({kind, int(random() % 1000), static_cast<uint32_t>(random())});
    }
    return actions;
}

std::map<std::string, std::string> Snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        QFile f(QString::fromStdString(entry.path().string()));
        files[fs::relative(entry.path(), folder).string()] =
            f.open(QIODevice::ReadOnly)
                ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()
                      .toStdString()
                : "unreadable";
    }
    return files;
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
        for (size_t i = 0; i < actions.size(); ++i) {
            const std::string broken = Act(actions[i]);
            if (!broken.empty())
                return "after action " + std::to_string(i + 1) + " (" + Describe(actions[i])
                       + "): " + broken;
        }
        return {};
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
        using platform::BoxButtons;
        std::vector<int> choices;
        switch (r.buttons) {
        case BoxButtons::Ok: choices = {platform::IDOK}; break;
        case BoxButtons::OkCancel: choices = {platform::IDOK, platform::IDCANCEL}; break;
        case BoxButtons::YesNo: choices = {platform::IDYES, platform::IDNO}; break;
        case BoxButtons::YesNoCancel:
            choices = {platform::IDYES, platform::IDNO, platform::IDCANCEL};
            break;
        case BoxButtons::RetryCancel: choices = {platform::IDCANCEL}; break;
        case BoxButtons::AbortRetryIgnore:
            choices = {platform::IDABORT, platform::IDIGNORE};
            break;
        }
        // Escape and the title bar's close: Cancel where the box has one,
        // else its default.
        const bool hasCancel =
            std::find(choices.begin(), choices.end(), platform::IDCANCEL) != choices.end();
        choices.push_back(hasCancel ? platform::IDCANCEL
                                    : platform::MessageBoxService::defaultAnswer(
                                          r.buttons, r.defaultButton));
        const int answer = choices[answerRandom() % choices.size()];
        confirmed = confirmed || answer == platform::IDYES;
        return answer;
    }

    // OK as a user presses it (the values must pass), or Cancel, Escape or
    // the title bar's close, which all reject the dialog.
    int AnswerDialog(QDialog &d)
    {
        shownDialogs.push_back(d.metaObject()->className());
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
        CMainFrame *frame = app->MainFrame();
        platform::ui::CommandRouter &router = frame->Router();
        switch (a.kind) {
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
            saved = k.key == Qt::Key_S;
            QWidget *target = frame->centralWidget() ? frame->centralWidget() : frame;
            QTest::keyClick(target, Qt::Key(k.key), k.modifiers);
            break;
        }
        case Kind::DamageCell: {
            std::string bytes;
            {
                std::ifstream in(cell, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), {});
            }
            if (a.arg % 3 == 0)
                bytes.clear();
            else if (a.arg % 3 == 1)
                bytes.resize(bytes.size() / 2);
            else
                for (size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; ++i)
                    bytes[i] = char(answerRandom());
            std::ofstream(cell, std::ios::binary | std::ios::trunc) << bytes;
            files = Snapshot(folder);
            break;
        }
        case Kind::Wait: break;
        }
        auto answered = std::make_shared<bool>(false);
        QTimer::singleShot(0, [answered] { *answered = true; });
        Pump(20);
        if (std::getenv("KESTRANE_SCENARIO_VERBOSE")) {
            std::printf("%-32s", Describe(a).c_str());
            if (a.kind == Kind::Command)
                std::printf(" (command %d)", command);
            for (const std::string &box : shown)
                std::printf(" [%s]", box.c_str());
            for (const std::string &dialog : shownDialogs)
                std::printf(" {%s}", dialog.c_str());
            std::printf("\n");
        }
        if (!*answered)
            return "the frame did not answer";

        static const std::regex rawKey("^[A-Za-z][A-Za-z0-9_]*(=.*)?$");
        for (size_t i = 0; i < shown.size(); ++i) {
            const std::string text = shown[i].substr(shown[i].find(" | ") + 3);
            if (text.find("String not found") != std::string::npos
                || std::regex_match(text, rawKey))
                return "a raw text key in a box: " + shown[i];
            if (i > 0 && shown[i] == shown[i - 1])
                return "the same box twice: " + shown[i];
        }

        const auto now = Snapshot(folder);
        if (now != files && !saved && !confirmed) {
            std::string changed;
            for (const auto &[name, sum] : now)
                if (!files.count(name) || files.at(name) != sum)
                    changed += " " + name;
            for (const auto &[name, sum] : files)
                if (!now.count(name))
                    changed += " -" + name;
            return "files changed unsaved:" + changed;
        }
        files = now;

        // The cell the program names as its own is on disk.
        const std::string own = app->Document()->CellPath();
        if (!own.empty() && !fs::exists(own))
            return "the open cell names a missing file: " + own;
        return {};
    }

    QTemporaryDir home;
    std::unique_ptr<CTolVanderApp> app;
    fs::path folder, cell;
    std::map<std::string, std::string> files;
    std::vector<std::string> shown, shownDialogs;
    std::mt19937 answerRandom;
    std::string openAnswer, saveAnswer;
    int command = 0;
    bool confirmed = false;
};

std::string PlayOnce(const std::vector<Action> &actions)
{
    CellScenario scenario;
    return scenario.Play(actions);
}

std::vector<Action> Shrink(std::vector<Action> actions, const std::string &broken)
{
    const auto rule = [](const std::string &text) {
        const size_t at = text.find("): ");
        return at == std::string::npos ? text : text.substr(at + 3, 24);
    };
    bool dropped = true;
    while (dropped) {
        dropped = false;
        for (size_t i = actions.size(); i-- > 0;) {
            std::vector<Action> fewer = actions;
            fewer.erase(fewer.begin() + long(i));
            const std::string again = PlayOnce(fewer);
            if (!again.empty() && rule(again) == rule(broken)) {
                actions = std::move(fewer);
                dropped = true;
            }
        }
    }
    return actions;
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
        const bool shrink = !std::getenv("KESTRANE_SCENARIO_NO_SHRINK");
        const std::vector<Action> shortest = shrink ? Shrink(actions, broken) : actions;
        ADD_FAILURE() << "seed " << cases.seed + uint32_t(c) << " (replay: KESTRANE_TEST_SEED="
                      << cases.seed + uint32_t(c) << " KESTRANE_TEST_CASES=1): " << broken
                      << "\nshortest actions:\n"
                      << Describe(shortest) << "last: " << PlayOnce(shortest);
    }
}

} // namespace
