// Seeded random scenarios of both programs on one project's cell, each in a
// process of its own: the main program started as a user starts it on a copy
// of the shipped sample ("/S /L:<project>", the real driver in simulation, on
// a display of its own), and the cell-setup program on the project's cell
// (its real main frame and document, offscreen). The user edits in either,
// saves in either, exits either (saving or not), and now and then a save is
// cut by SIGKILL at a step of its guarded save; a program that is not running
// is started again when the user turns to it. The rules:
// - after every start, every file of the project reads back as the last save
//   that said success in either program left it, or a box named the file;
// - an edit changes no file; the cell's save changes no other file, but to
//   finish a save a kill cut short; a close ends the program;
// - every program answers every action, and no program stays alive past its
//   close; after both programs' next start nothing a save made on its way is
//   left beside the project or the journals.
// A broken rule prints the seed and the actions, shrunk to the fewest that
// still break it.
#include "BesideSaveKill.h"
#include "LineChannel.h"
#include "ScenarioRules.h"

#include "../common/KilledSave.h"
#include "../common/RandomCases.h"
#include "../mainframe/SampleSession.h"
#include "../programs/ProgramLineBuilder.h"

#include "platform/core/Pump.h"
#include "platform/core/ShellFolder.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using line_channel::Say;

constexpr int kNoDisplay = 77;

// --- the main program's side, in the test program started again ------------

// The cell-setup program on cell in a process of its own: an object moved,
// File > Save, then closed; what it saved is copied to savedCopy. Empty, or
// what went wrong.
std::string SaveInTheSetupProgram(const std::string &cell, const std::string &savedCopy,
                                  const std::string &errors);

// Fails the rename that puts the project file in place, as a full disk may:
// the program, positions and cell are in place by then.
class FullDiskAtTheProjectFile final : public files::FaultPlan
{
public:
    explicit FullDiskAtTheProjectFile(std::string project)
        : m_project(std::move(project))
    {}
    int Decide(files::FileStep step, const std::string &path) override
    {
        return step == files::FileStep::Rename && path == m_project ? ENOSPC : 0;
    }

private:
    std::string m_project;
};

// The main program on the project: the actions come one a line (see
// CellBesideSetup.cpp for the words), its boxes go back as they are shown.
class Kestrane
{
public:
    Kestrane(SampleSession &session, std::string project)
        : m_session(session)
        , m_project(std::move(project))
        , m_folder(fs::path(m_project).parent_path().string())
    {
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            Say("box " + r.text);
            ++m_boxes;
            if (r.buttons == platform::BoxButtons::YesNoCancel
                || r.buttons == platform::BoxButtons::YesNo)
                return m_closeAnswer;
            // The user turns to the setup program while the box is open.
            if (m_whileBox && r.icon == platform::BoxIcon::Stop)
                std::exchange(m_whileBox, nullptr)();
            return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
        });
    }

    int Play()
    {
        if (!m_session.Start({"kestrane", "/S", "/L:" + m_project})) {
            Say("failed the program did not start");
            return killed_save::kFailed;
        }
        if (!m_session.OpensProject(m_project, 180000)
            || !real_driver::PumpUntil([this] { return m_session.Settled(); }, 180000)) {
            Say("failed the project did not open in simulation");
            return killed_save::kFailed;
        }
        line_channel::Listener listener([this](const std::string &line) { Take(line); });
        Say("started");
        const int code = platform::ExecOutermostLoop();
        m_session.app.ExitInstance();
        Say("ended");
        return code;
    }

private:
    void Take(const std::string &line)
    {
        const size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
        platform::ui::CommandRouter &router = m_session.frame->Router();
        if (verb == "edit") {
            Edit(std::stoi(arg));
            Say("done 1");
        } else if (verb == "save") {
            beside::KillAtGuardedRename plan(m_folder, std::stoi(arg));
            files::SetFaultPlan(&plan);
            m_boxes = 0;
            const bool offered = router.refresh(cmd::ID_FILE_SAVE_PROJ).enabled;
            const bool ran = offered && router.execute(cmd::ID_FILE_SAVE_PROJ);
            files::SetFaultPlan(nullptr);
            Say(offered ? (ran && m_boxes == 0 ? "done 1" : "done 0") : "done nothing to save");
        } else if (verb == "save-on-a-full-disk") {
            // File > Save fails at the project file; while its box is open
            // the setup program saves the cell (its copy to arg).
            FullDiskAtTheProjectFile plan(m_project);
            files::SetFaultPlan(&plan);
            const std::string errors = m_folder + "/../setup-errors.txt";
            m_whileBox = [this, arg, errors] {
                if (const std::string broken = SaveInTheSetupProgram(
                        m_folder + "/Sample.3DC", arg, errors);
                    !broken.empty())
                    Say("box (test) " + broken);
            };
            const bool ran = router.execute(cmd::ID_FILE_SAVE_PROJ);
            files::SetFaultPlan(nullptr);
            m_whileBox = nullptr;
            Say(ran ? "done 0" : "done not run");
        } else if (verb == "close") {
            m_closeAnswer = arg == "yes" ? platform::IDYES : platform::IDNO;
            QTimer::singleShot(0, m_session.frame,
                               [&router] { router.execute(cmd::ID_APP_EXIT); });
        } else {
            Say("done unknown " + line);
        }
    }

    // A line put into the program, or one copied over another.
    void Edit(int n)
    {
        CProgramView *view = m_session.app.Programs()->GetProgramView();
        if (!view)
            return;
        if (n % 2 == 0 || view->Lines().empty()) {
            m_session.app.Programs()->InsertEditedLine(
                testing_programs::Line(48, {"SCN", std::to_string(n / 2 % 1000)}));
            return;
        }
        const int rows = int(view->Lines().size());
        view->SelectRows(n / 2 % rows, n / 2 % rows);
        m_session.frame->Router().execute(cmd::ID_EDIT_COPY);
        view->SelectRows(n / 2 / rows % rows, n / 2 / rows % rows);
        m_session.frame->Router().execute(cmd::ID_EDIT_PASTE);
    }

    SampleSession &m_session;
    std::string m_project, m_folder;
    int m_closeAnswer = platform::IDNO;
    int m_boxes = 0;
    std::function<void()> m_whileBox;
};

[[maybe_unused]] const bool g_roles =
    killed_save::AddRole("kestrane", [](const std::vector<std::string> &a) {
        if (a.size() != 2)
            return killed_save::kFailed;
        SampleSession session(a[0]); // its home before the application reads it
        if (!AppWithOpenGL()) {
            Say("nodisplay");
            return kNoDisplay;
        }
        Kestrane kestrane(session, a[1]);
        return kestrane.Play();
    });

// --- the test's side ---------------------------------------------------------

enum class Kind { KestraneEdit, SetupEdit, KestraneSave, SetupSave, KestraneExit, SetupExit };
constexpr int kKinds = int(Kind::SetupExit) + 1;

struct Action
{
    Kind kind;
    int arg;          // an edit's number; a save's kill step (0: none); Exit's Yes (odd)
    uint32_t answers; // a save's edit just before it (unless a third of it is 0)
};

bool IsKestrane(Kind k)
{
    return k == Kind::KestraneEdit || k == Kind::KestraneSave || k == Kind::KestraneExit;
}

// Most saves come right after an edit that changes something (in the
// cell-setup program a Position or the Floor size), as a user saves what
// was changed.
bool EditsFirst(const Action &a) { return a.answers % 3 != 0; }
int EditBeforeSave(const Action &a)
{
    const int n = int(a.answers / 3 % 100000);
    return n - n % 4 + (n % 2 ? 0 : 2);
}

std::string Describe(const Action &a)
{
    const std::string who = IsKestrane(a.kind) ? "kestrane: " : "tolvander: ";
    switch (a.kind) {
    case Kind::KestraneEdit:
        return who + (a.arg % 2 ? "a program line copied over another" : "a program line put in")
               + " (" + std::to_string(a.arg) + ")";
    case Kind::SetupEdit: {
        const char *what[] = {"an object's Position", "an object's Rotate", "Floor size",
                              "Show names"};
        return who + what[a.arg % 4] + " (" + std::to_string(a.arg) + ")";
    }
    case Kind::KestraneSave:
    case Kind::SetupSave:
        return who
               + (EditsFirst(a) ? "an edit (" + std::to_string(EditBeforeSave(a)) + "), then "
                                : "")
               + "File > Save"
               + (a.arg ? ", killed at its guarded save's rename " + std::to_string(a.arg) : "");
    case Kind::KestraneExit:
    case Kind::SetupExit:
        return who + "File > Exit, " + (a.arg % 2 ? "Yes" : "No") + " to saving";
    }
    return "?";
}

std::vector<Action> RandomActions(std::mt19937 &random, int count)
{
    // Edits come three times as often as exits, saves twice.
    const int weights[kKinds] = {3, 3, 2, 2, 1, 1};
    std::vector<Kind> drawn;
    for (int k = 0; k < kKinds; ++k)
        drawn.insert(drawn.end(), size_t(weights[k]), static_cast<Kind>(k));
    std::vector<Action> actions;
    for (int i = 0; i < count; ++i) {
        const Kind kind = drawn[random() % drawn.size()];
        int arg = int(random() % 100000);
        // A kill at any rename of the save's journal, of its files or of
        // its commit (the main program's save has five, the cell's three),
        // or none.
        if (kind == Kind::KestraneSave || kind == Kind::SetupSave)
            arg = random() % 2 ? 1 + int(random() % (kind == Kind::KestraneSave ? 6 : 4)) : 0;
        actions.push_back({kind, arg, static_cast<uint32_t>(random())});
    }
    return actions;
}

// A cell file without its [CAMERAPOS] section, line ends and blank lines:
// the main program keeps its camera there as it goes, which no save is.
std::string WithoutCameraPositions(const std::string &bytes)
{
    std::string out, line;
    bool camera = false;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        line = bytes.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[')
            camera = line.rfind("[CAMERAPOS]", 0) == 0;
        if (!camera && !line.empty())
            out += line + "\n";
    }
    return out;
}

using Files = std::map<std::string, std::string>; // name -> what a save is judged by

// The project's files as the rules judge them; hidden ones (what a save
// keeps or makes on its way) aside.
Files Read(const fs::path &folder)
{
    Files files;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.' || !entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        files[name] = entry.path().extension() == ".3DC" ? WithoutCameraPositions(bytes) : bytes;
    }
    return files;
}

std::string Short(const std::string &bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .left(8)
        .toStdString();
}

// What a program said to one action.
struct Answer
{
    bool answered = false; // "done", "started" or "ended" came
    bool timedOut = false;
    std::string word;      // what came after "done", or the last word
    std::vector<std::string> boxes;
    std::string killedAt;
};

class Program
{
public:
    Program(std::string name, std::vector<std::string> command, std::string errors)
        : m_name(std::move(name))
        , m_command(std::move(command))
        , m_errors(std::move(errors))
    {}

    const std::string &Name() const { return m_name; }
    bool Running() const { return m_running; }

    // Started and its start-up over (or failed): its answer.
    Answer Start()
    {
        Answer a;
        if (!m_child.Start(m_command, m_errors)) {
            a.word = "failed the program could not be started";
            return a;
        }
        a = HearUntil({"started", "failed", "nodisplay"}, 240000);
        m_running = a.answered && a.word == "started";
        return a;
    }

    // One action, and the answer to it ("done ...", or a close's "ended").
    Answer Act(const std::string &line, int ms = 120000)
    {
        if (!m_child.Tell(line)) {
            Answer a;
            a.word = "the action could not be told";
            return Ended(a);
        }
        const bool closing = line.rfind("close", 0) == 0;
        Answer a = HearUntil({closing ? "ended" : "done"}, ms);
        return a.answered ? a : Ended(a);
    }

    // Its end within ms: the exit code, 128 + a signal, -1 still running.
    int WaitEnd(int ms)
    {
        const int code = m_child.WaitEnd(ms);
        if (code != -1)
            m_running = false;
        return code;
    }

    void Kill()
    {
        m_child.Kill();
        m_running = false;
    }

private:
    Answer HearUntil(const std::vector<std::string> &last, int ms)
    {
        Answer a;
        for (std::string line; m_child.Hear(line, ms, &a.timedOut);) {
            if (line.rfind("box ", 0) == 0) {
                a.boxes.push_back(line.substr(4));
            } else if (line.rfind("killed before renaming for ", 0) == 0) {
                a.killedAt = line.substr(27);
            } else {
                for (const std::string &word : last) {
                    if (line.rfind(word, 0) != 0)
                        continue;
                    a.answered = true;
                    a.word = word == "done" ? line.substr(std::min(line.size(), size_t(5)))
                                            : line;
                    return a;
                }
            }
        }
        return a;
    }

    // The answer of a program that stopped answering: its end, if it ended.
    Answer Ended(Answer a)
    {
        if (!a.timedOut && WaitEnd(30000) == -1)
            a.timedOut = true;
        return a;
    }

    std::string m_name;
    std::vector<std::string> m_command;
    std::string m_errors;
    line_channel::Child m_child;
    bool m_running = false;
};

std::string ReadBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string SelfPath()
{
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).string();
}

std::string SaveInTheSetupProgram(const std::string &cell, const std::string &savedCopy,
                                  const std::string &errors)
{
    Program setup("tolvander",
                  {(fs::path(SelfPath()).parent_path() / "cell_beside_setup").string(), cell},
                  errors);
    Answer a = setup.Start();
    if (!a.answered || a.word != "started")
        return "the setup program did not start: " + a.word;
    a = setup.Act("edit 0");
    if (!a.answered)
        return "the setup program did not edit";
    a = setup.Act("save 0");
    if (a.word != "1" || !a.boxes.empty())
        return "the setup program's save said " + a.word + (a.boxes.empty() ? "" : ": " + a.boxes[0]);
    fs::copy_file(cell, savedCopy, fs::copy_options::overwrite_existing);
    setup.Act("close no", 60000);
    if (setup.WaitEnd(60000) == -1) {
        setup.Kill();
        return "the setup program did not end";
    }
    return {};
}

class Beside
{
public:
    Beside()
        : m_home(m_dir.path().toStdString())
        , m_own(m_home)
        , m_folder(fs::path(m_home) / "work" / "Sample")
        , m_kestrane("kestrane",
                     {Self(), std::string("--gtest_filter=") + killed_save::kRoleTest,
                      "--gtest_also_run_disabled_tests", "--gtest_brief=1",
                      killed_save::kRoleSwitch, "kestrane", m_home,
                      (m_folder / "Sample.WS").string()},
                     m_home + "/kestrane-errors.txt")
        , m_setup("tolvander",
                  {(fs::path(Self()).parent_path() / "cell_beside_setup").string(),
                   (m_folder / "Sample.3DC").string()},
                  m_home + "/tolvander-errors.txt")
    {}
    ~Beside()
    {
        m_kestrane.Kill();
        m_setup.Kill();
    }

    // File > Save in kestrane fails on a full disk at the project file
    // after the cell was put in place; while its failure box is open the
    // setup program saves the cell. Its save stays, every other file is as
    // before, and a box of kestrane names the cell it left. Empty, or what
    // was broken.
    std::string FailedSaveBesideASetupSave()
    {
        if (std::string broken = CopySample(); !broken.empty())
            return broken;
        m_expected = Read(m_folder);
        if (std::string broken = StartAgain(m_kestrane); !broken.empty())
            return broken;
        Answer a = m_kestrane.Act("edit 0");
        if (std::string broken = Answered(m_kestrane, a, "the edit"); !broken.empty())
            return broken;
        const Files before = killed_save::FilesIn(m_folder);
        const std::string copy = m_home + "/setup-saved.3DC";
        a = m_kestrane.Act("save-on-a-full-disk " + copy, 600000);
        if (std::string broken = Answered(m_kestrane, a, "File > Save"); !broken.empty())
            return broken;
        std::string broken;
        for (const std::string &box : a.boxes)
            if (box.rfind("(test) ", 0) == 0)
                return "setup: " + box;
        const Files after = killed_save::FilesIn(m_folder);
        const std::string cell = (m_folder / "Sample.3DC").string();
        if (!fs::exists(copy))
            return "setup: the setup program saved nothing";
        if (!after.count("Sample.3DC")
            || WithoutCameraPositions(after.at("Sample.3DC"))
                   != WithoutCameraPositions(ReadBytes(copy)))
            broken += " the setup program's save of the cell was undone;";
        if (WithoutCameraPositions(after.at("Sample.3DC"))
            == WithoutCameraPositions(before.at("Sample.3DC")))
            broken += " the cell is as before both saves;";
        for (const std::string &name : Names(after, before))
            if (name != "Sample.3DC"
                && (!after.count(name) || !before.count(name) || after.at(name) != before.at(name)))
                broken += " " + name + " changed;";
        const bool said = std::any_of(a.boxes.begin(), a.boxes.end(), [&](const std::string &b) {
            return b.find("another save replaced") != std::string::npos
                   && b.find(cell) != std::string::npos;
        });
        if (!said)
            broken += " no box named the cell left as the setup program saved it;";
        if (!broken.empty())
            broken += Boxes(a);
        if (std::string exit = Exit(m_kestrane, false); !exit.empty() && broken.empty())
            broken = exit;
        return broken;
    }

    std::string Play(const std::vector<Action> &actions)
    {
        if (std::string broken = CopySample(); !broken.empty())
            return broken;
        m_expected = Read(m_folder);
        for (const auto &[name, bytes] : m_expected)
            m_known[bytes] = "the sample as copied";
        for (Program *p : {&m_kestrane, &m_setup})
            if (std::string broken = StartAgain(*p); !broken.empty())
                return broken.rfind("setup: ", 0) == 0 ? broken : "at the first start: " + broken;
        for (size_t i = 0; i < actions.size(); ++i) {
            m_at = "action " + std::to_string(i + 1);
            const std::string broken = Act(actions[i]);
            if (scenario::Verbose())
                std::printf("%-60s %s\n", Describe(actions[i]).c_str(), m_met.c_str());
            if (!broken.empty() && broken.rfind("setup: ", 0) == 0)
                return broken;
            if (!broken.empty())
                return "after action " + std::to_string(i + 1) + " (" + Describe(actions[i])
                       + "): " + broken;
        }
        // Both closed, then the next start of both, then closed again.
        m_at = "the end";
        for (Program *p : {&m_kestrane, &m_setup})
            if (p->Running())
                if (std::string broken = Exit(*p, false); !broken.empty())
                    return "at the end: " + broken;
        for (Program *p : {&m_kestrane, &m_setup})
            if (std::string broken = StartAgain(*p); !broken.empty())
                return broken.rfind("setup: ", 0) == 0 ? broken
                                                       : "at the next start of both: " + broken;
        for (Program *p : {&m_kestrane, &m_setup})
            if (std::string broken = Exit(*p, false); !broken.empty())
                return "at the end: " + broken;
        return LeftOnTheWay();
    }

private:
    static std::string Self() { return SelfPath(); }

    std::string CopySample()
    {
        const fs::path installed =
            platform::ShellFolder(platform::ShellFolderKind::Program)
            + "CommonFiles/Halvornex/Tavmoren V10/Documents/Projects/MHJF/Sample";
        if (!fs::exists(installed / "Sample.WS"))
            return "setup: no sample project in " + installed.string();
        fs::create_directories(m_folder.parent_path());
        fs::copy(installed, m_folder, fs::copy_options::recursive);
        return {};
    }

    std::string Act(const Action &a)
    {
        Program &p = IsKestrane(a.kind) ? m_kestrane : m_setup;
        m_met.clear();
        // The user turns to a program that is not running: it starts first.
        if (!p.Running()) {
            m_met = "(started first) ";
            if (std::string broken = StartAgain(p); !broken.empty())
                return broken.rfind("setup: ", 0) == 0
                           ? broken
                           : "at " + p.Name() + "'s next start: " + broken;
        }
        switch (a.kind) {
        case Kind::KestraneEdit:
        case Kind::SetupEdit: {
            const Files before = Read(m_folder);
            const Answer answer = p.Act("edit " + std::to_string(a.arg));
            if (std::string broken = Answered(p, answer, "the edit"); !broken.empty())
                return broken;
            const Files after = Read(m_folder);
            if (after != before)
                return "an edit changed files:" + Differing(after, before);
            return {};
        }
        case Kind::KestraneSave:
        case Kind::SetupSave: {
            if (EditsFirst(a)) {
                const Files unchanged = Read(m_folder);
                const Answer edit = p.Act("edit " + std::to_string(EditBeforeSave(a)));
                if (std::string broken = Answered(p, edit, "the edit"); !broken.empty())
                    return broken;
                if (const Files after = Read(m_folder); after != unchanged)
                    return "an edit changed files:" + Differing(after, unchanged);
            }
            const Files before = Read(m_folder);
            const Answer answer = p.Act("save " + std::to_string(a.arg));
            Met(answer);
            if (!answer.answered && !answer.timedOut && !answer.killedAt.empty())
                return {}; // killed as drawn: its next start judges
            if (std::string broken = Answered(p, answer, "File > Save"); !broken.empty())
                return broken;
            if (!answer.killedAt.empty())
                return "said it was killed, yet answered";
            return Saved(p, before, answer, 0);
        }
        case Kind::KestraneExit:
        case Kind::SetupExit: return Exit(p, a.arg % 2 != 0);
        }
        return {};
    }

    // A save's answer: files it changed become the ones the rules expect when
    // it said success, or when a box said why not; questions not counted.
    std::string Saved(const Program &p, const Files &before, const Answer &answer, size_t asked)
    {
        const Files after = Read(m_folder);
        const bool success = answer.word == "1" || (asked > 0 && answer.boxes.size() <= asked);
        if (answer.word == "nothing to save" || (!success && answer.boxes.size() <= asked)) {
            if (after != before)
                return "a save that said nothing changed files:" + Differing(after, before);
            return {};
        }
        for (const auto &[name, bytes] : after) {
            if (before.count(name) && before.at(name) == bytes)
                continue;
            // The cell-setup program saves its cell; another file it touches
            // only to finish a save that a kill cut short.
            if (&p == &m_setup && fs::path(name).extension() != ".3DC"
                && (!m_expected.count(name) || m_expected.at(name) != bytes))
                return "the cell's save changed " + name + " to " + Known(bytes);
            m_expected[name] = bytes;
            m_known.emplace(bytes, p.Name() + "'s save at " + m_at);
        }
        for (const auto &[name, bytes] : before)
            if (!after.count(name))
                m_expected.erase(name);
        return {};
    }

    // File > Exit: the program ends; Yes saves first.
    std::string Exit(Program &p, bool yes)
    {
        const Files before = Read(m_folder);
        const Answer answer = p.Act(yes ? "close yes" : "close no", 60000);
        Met(answer);
        if (answer.timedOut)
            return p.Name() + " is still alive a minute after File > Exit; boxes:"
                   + Boxes(answer);
        if (!answer.answered) {
            const int code = p.WaitEnd(0);
            return p.Name() + " ended with " + std::to_string(code) + " at File > Exit";
        }
        const int code = p.WaitEnd(60000);
        if (code == -1) {
            p.Kill();
            return p.Name() + " is still alive a minute after its close";
        }
        if (code != 0)
            return p.Name() + " ended with " + std::to_string(code) + " after its close";
        // Yes: the save question, and nothing else, when there was a change.
        if (yes)
            return Saved(p, before, answer, 1);
        if (const Files after = Read(m_folder); after != before)
            return "File > Exit answered No changed files:" + Differing(after, before);
        return {};
    }

    // The next start: every file reads back as the last save that said
    // success left it, or one of the start's boxes names it.
    std::string StartAgain(Program &p)
    {
        const Answer answer = p.Start();
        if (answer.word == "nodisplay")
            return "setup: no display with OpenGL here";
        if (!answer.answered || answer.word != "started") {
            const int code = p.WaitEnd(30000);
            return p.Name() + " did not start: " + answer.word + " (" + std::to_string(code)
                   + ")" + Boxes(answer);
        }
        m_met += "[" + p.Name() + " started" + Boxes(answer) + "] ";
        const Files now = Read(m_folder);
        std::string broken;
        for (const std::string &name : Names(now, m_expected)) {
            const bool inNow = now.count(name), inExpected = m_expected.count(name);
            if (inNow && inExpected && now.at(name) == m_expected.at(name))
                continue;
            const std::string path = (m_folder / name).string();
            const bool named = std::any_of(answer.boxes.begin(), answer.boxes.end(),
                                           [&](const std::string &b) {
                                               return b.find(path) != std::string::npos;
                                           });
            if (named) {
                if (inNow)
                    m_expected[name] = now.at(name);
                else
                    m_expected.erase(name);
                continue;
            }
            broken += " " + name + " is " + (inNow ? Known(now.at(name)) : "gone") + ", not "
                      + (inExpected ? Known(m_expected.at(name)) : "absent") + ";";
        }
        if (!broken.empty())
            return "a file does not read back as the last save that said success:" + broken
                   + Boxes(answer);
        return {};
    }

    // Nothing a save made on its way beside the project or the journals.
    std::string LeftOnTheWay()
    {
        std::string left;
        for (const auto &entry : fs::directory_iterator(m_folder))
            if (entry.path().filename().string()[0] == '.')
                left += " " + entry.path().string();
        for (const auto &entry : fs::recursive_directory_iterator(fs::path(m_home) / "data"))
            if (entry.path().filename().string().find(".SaveAs-") != std::string::npos)
                left += " " + entry.path().string();
        return left.empty() ? "" : "after the next start of both, left on the way:" + left;
    }

    std::string Answered(Program &p, const Answer &answer, const std::string &what)
    {
        if (answer.timedOut) {
            p.Kill();
            return p.Name() + " did not answer " + what + " within 2 minutes";
        }
        if (!answer.answered)
            return p.Name() + " ended at " + what + " (" + std::to_string(p.WaitEnd(0)) + ")";
        return {};
    }

    std::string Known(const std::string &bytes) const
    {
        const auto it = m_known.find(bytes);
        return it != m_known.end() ? it->second + " (" + Short(bytes) + ")"
                                   : "unknown bytes (" + Short(bytes) + ")";
    }

    std::string Differing(const Files &now, const Files &before) const
    {
        std::string names;
        for (const std::string &name : Names(now, before))
            if (!now.count(name) || !before.count(name) || now.at(name) != before.at(name))
                names += " " + name;
        return names;
    }

    static std::vector<std::string> Names(const Files &a, const Files &b)
    {
        std::vector<std::string> names;
        for (const auto &entry : a)
            names.push_back(entry.first);
        for (const auto &entry : b)
            if (!a.count(entry.first))
                names.push_back(entry.first);
        return names;
    }

    static std::string Boxes(const Answer &answer)
    {
        std::string text;
        for (const std::string &box : answer.boxes)
            text += " [" + box + "]";
        if (!answer.killedAt.empty())
            text += " (killed before renaming for " + answer.killedAt + ")";
        return text;
    }

    void Met(const Answer &answer) { m_met += "(" + answer.word + ")" + Boxes(answer); }

    QTemporaryDir m_dir;
    std::string m_home;
    HermeticHome m_own; // both programs' home
    fs::path m_folder;
    Program m_kestrane, m_setup;
    Files m_expected;                         // as the last saves that said success left them
    std::map<std::string, std::string> m_known; // bytes -> which save wrote them
    std::string m_at, m_met;
};

std::string PlayOnce(const std::vector<Action> &actions)
{
    Beside beside;
    return beside.Play(actions);
}

// The fixed seeds CI runs (a short draw); KESTRANE_TEST_SEED,
// KESTRANE_TEST_CASES and KESTRANE_SCENARIO_ACTIONS search wider.
TEST(CellBesideScenario, EveryFileReadsBackAsTheLastSaveThatSaidSuccess)
{
    const char *length = std::getenv("KESTRANE_SCENARIO_ACTIONS");
    const int count = length ? std::atoi(length) : 8;
    const RandomCases cases(4401, 2);
    for (int c = 0; c < cases.count; ++c) {
        std::mt19937 random(cases.seed + uint32_t(c));
        const std::vector<Action> actions = RandomActions(random, count);
        const std::string broken = PlayOnce(actions);
        if (broken.rfind("setup: no display", 0) == 0)
            GTEST_SKIP() << broken;
        if (broken.empty())
            continue;
        ASSERT_NE(broken.rfind("setup: ", 0), 0u) << broken;
        scenario::ReportBroken(cases.seed + uint32_t(c), actions, broken, PlayOnce);
    }
}

// A save of the main program that fails on a full disk is undone when its
// box is closed: the cell the setup program saved while the box was open is
// the user's latest, and stays; the box after it names the cell.
TEST(CellBeside, AFailedSaveLeavesTheCellTheSetupProgramSavedWhileItsBoxWasOpen)
{
    Beside beside;
    const std::string broken = beside.FailedSaveBesideASetupSave();
    if (broken.rfind("setup: no display", 0) == 0)
        GTEST_SKIP() << broken;
    EXPECT_EQ(broken, "");
}

// The processes these tests start play their parts here.
TEST(KilledSaveChild, DISABLED_PlaysItsRole) { killed_save::PlayRole(); }

} // namespace
