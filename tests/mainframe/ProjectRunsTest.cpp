// Projects and their runs as a user meets them in the shipped program: a
// run asked for from the command line that could not start, Save As into a
// folder that holds another project's files, Save after a Write, and New
// Script while a project is open. The real driver in simulation, the shipped
// sample project and its cell.
#include "SampleSession.h"
#include "../common/KeepGlDriversLoaded.h"
#include "../programs/ProgramLineBuilder.h"

#include "platform/core/MessageBoxService.h"
#include "programs/ExportImport.h"
#include "programs/ProgramFrame.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/CommandLine.h"
#include "shell/ProjectFile.h"
#include "shell/SingleInstance.h"

#include "driver/MonitorThread.h"
#include "platform/core/TickClock.h"

#include <QCryptographicHash>
#include <QFile>

#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using real_driver::Pass;
using real_driver::PumpUntil;
using testing_programs::Line;

// Generous: the driver starts again for the sample's cell. [ms]
constexpr int kDeadlineMs = 60000;

std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// sha256 and size of every file below root, by its path below root.
std::map<std::string, std::string> Snapshot(const fs::path &root)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const std::string bytes = ReadAll(entry.path());
        const QByteArray hash =
            QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256);
        files[fs::relative(entry.path(), root).string()] =
            hash.toHex().toStdString() + " " + std::to_string(bytes.size());
    }
    return files;
}

// The points lines of a points file that hold a position (an unused slot of
// a vector holds the largest number).
std::vector<std::string> TaughtPoints(const std::string &file)
{
    std::vector<std::string> taught;
    size_t from = 0;
    while (from < file.size()) {
        size_t end = file.find('\n', from);
        if (end == std::string::npos)
            end = file.size();
        const std::string line = file.substr(from, end - from);
        if (line.rfind("$p ", 0) == 0 && line.find(" LDRX") != std::string::npos
            && line.find("2147483647") == std::string::npos)
            taught.push_back(line);
        from = end + 1;
    }
    return taught;
}

class ProjectRunsTest : public ::testing::Test, protected SampleSession
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL())
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        ASSERT_TRUE(SetUpDataFolders(folders));
        // Where OpenSample() puts its copy of the sample.
        work = fs::path(home.path()) / "work";
        sample = work / "Sample" / "Sample.WS";
    }
    void TearDown() override
    {
        if (frame && frame->IsBusy())
            frame->OnStop();
        for (int i = 0; i < 10; ++i)
            Pass();
        platform::TickClock::global().setManual(false);
        driver::SetMonitorManualPacing(false);
    }

    // The sample's program and points in a folder of their own, in a
    // project that names no cell.
    fs::path ProjectWithoutCell()
    {
        fs::create_directories(work);
        fs::copy(fs::path(folders.project) / "Sample", work / "Sample",
                 fs::copy_options::recursive);
        const fs::path folder = work / "NoCell";
        fs::create_directories(folder);
        for (const char *file : {"Sample.KRP", "Sample.PNT"})
            fs::copy_file(work / "Sample" / file,
                          folder / ("NoCell" + fs::path(file).extension().string()));
        std::string project = ReadAll(sample);
        for (const char *name : {"Program1=.\\Sample.KRP", "Positions1=.\\Sample.PNT"}) {
            const std::string from(name);
            const size_t at = project.find(from);
            EXPECT_NE(at, std::string::npos) << name;
            std::string to = from;
            to.replace(to.find("Sample"), 6, "NoCell");
            project.replace(at, from.size(), to);
        }
        const std::string cell = "Graphic1=.\\Sample.3DC";
        const size_t at = project.find(cell);
        EXPECT_NE(at, std::string::npos);
        project.replace(at, cell.size(), "Graphic1=");
        WriteAll(folder / "NoCell.WS", project);
        return folder / "NoCell.WS";
    }

    // A copy of the sample whose program file has the end marker of its
    // ninth record (Go to position 3) cleared, found by the records' lengths
    // after the file's header: a read stops there, with the two moves and the
    // wait between them. The damaged program file's path.
    fs::path DamagedSample()
    {
        fs::create_directories(work);
        fs::copy(fs::path(folders.project) / "Sample", work / "Sample",
                 fs::copy_options::recursive);
        const fs::path program = work / "Sample" / "Sample.KRP";
        std::string bytes = ReadAll(program);
        size_t at = ExportImport::kHeaderSize;
        for (int record = 0; record < 9 && at + 1 < bytes.size(); ++record)
            at += uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8;
        EXPECT_LT(at, bytes.size());
        if (at >= 2 && at < bytes.size()) {
            bytes[at - 2] = 'X';
            WriteAll(program, bytes);
        }
        return program;
    }

    // File > Open Project, the dialog answered with path.
    void OpenWithTheDialog(const fs::path &path)
    {
        app.SetFileDialog([path](bool, const std::string &, const std::string &,
                                 const std::string &) { return path.string(); });
        ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_OPEN));
        ASSERT_TRUE(OpensProject(path, kDeadlineMs))
            << "the project did not open: " << ::testing::PrintToString(boxes.texts());
    }

    static std::array<int32_t, 6> Joints()
    {
        int32_t encoders[8], joints[8], xyz[8];
        EXPECT_EQ(::GetCurrentPosition(&encoders, &joints, &xyz), 1);
        return {joints[0], joints[1], joints[2], joints[3], joints[4], joints[5]};
    }

    // A run asked for by /R: with the first start, or by a second start once
    // the first has settled.
    void AskRun(const fs::path &project, bool secondStart)
    {
        if (secondStart) {
            ASSERT_TRUE(Start({"kestrane", "/S"}));
            ASSERT_TRUE(PumpUntil([this] { return Settled(); }, kDeadlineMs));
            SecondStart({"/R:" + project.string()});
        } else {
            ASSERT_TRUE(Start({"kestrane", "/S", "/R:" + project.string()}));
        }
    }

    // Paced by the test from here: a Run posted by the opening would have
    // moved the robot many times over in these passes. The program does not
    // start, and the robot stands still.
    void ExpectStandsStill(const CProgramView *program)
    {
        driver::SetMonitorManualPacing(true);
        platform::TickClock::global().setManual(true);
        const auto before = Joints();
        for (int i = 0; i < 300; ++i) {
            Pass();
            ASSERT_FALSE(program->IsRunning()) << "the sample started by itself, pass " << i;
        }
        EXPECT_FALSE(frame->IsBusy());
        EXPECT_EQ(Joints(), before) << "the robot moved";
    }

    DataFolders folders;
    fs::path work;
    fs::path sample;
};

// A run asked for by /R: that the project without a cell refuses is used
// up by the refusal: the sample opened next opens stopped and stands still,
// whether the run came with the first start or from a second one.
class RefusedRunTest : public ProjectRunsTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(RefusedRunTest, IsNotCarriedOverToTheNextProject)
{
    const bool secondStart = GetParam();
    const fs::path noCell = ProjectWithoutCell();
    ASSERT_NO_FATAL_FAILURE(AskRun(noCell, secondStart));
    const std::string refusal = g_iniService->GetText("ApplicationErrors", "NeedVirtualCell");
    ASSERT_EQ(refusal, "Open the virtual cell before running a program.");
    ASSERT_TRUE(PumpUntil(
        [&] {
            const auto shown = boxes.texts();
            return Settled() && std::find(shown.begin(), shown.end(), refusal) != shown.end();
        },
        kDeadlineMs))
        << "no refusal: " << ::testing::PrintToString(boxes.texts()) << ", project "
        << app.ProjectPath() << ", run asked " << app.CommandLine().m_bRun << ", busy "
        << frame->IsBusy() << ", starting " << frame->IsInitInProgress();
    EXPECT_EQ(app.ProjectPath(), noCell.string());
    boxes.boxes.clear();

    OpenWithTheDialog(sample);
    CProgramView *program = app.Programs()->GetProgramView();
    ASSERT_NE(program, nullptr);
    ASSERT_FALSE(program->Lines().empty());

    ASSERT_NO_FATAL_FAILURE(ExpectStandsStill(program));
    EXPECT_FALSE(frame->Router().refresh(cmd::IDM_RUN_SINGLE_CYCLE).checked);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});

    // The user's own Cycle still runs it.
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    EXPECT_TRUE(program->IsRunning());
}

INSTANTIATE_TEST_SUITE_P(FirstOrSecondStart, RefusedRunTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "SecondStart" : "FirstStart");
                         });

// A run asked for by /R: is used up by the run it starts: a project opened
// while that run goes on (a double click on a .WS: a second start with /L:)
// opens stopped and stands still, whether the run came with the first start
// or from a second one.
class UsedUpRunTest : public ProjectRunsTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(UsedUpRunTest, DoesNotRunTheProjectOpenedNext)
{
    const bool secondStart = GetParam();
    fs::create_directories(work);
    fs::copy(fs::path(folders.project) / "Sample", work / "Sample", fs::copy_options::recursive);
    fs::copy(fs::path(folders.project) / "Sample", work / "A", fs::copy_options::recursive);
    const fs::path asked = work / "A" / "Sample.WS";
    ASSERT_NO_FATAL_FAILURE(AskRun(asked, secondStart));
    CProgramView *program = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            program = app.Programs()->GetProgramView();
            return app.ProjectPath() == asked.string() && program && program->IsRunning();
        },
        kDeadlineMs))
        << "project A did not run: " << ::testing::PrintToString(boxes.texts());

    SecondStart({"/L:" + sample.string()});
    ASSERT_TRUE(OpensProject(sample, kDeadlineMs))
        << "the sample did not open: " << ::testing::PrintToString(boxes.texts());
    program = app.Programs()->GetProgramView();
    ASSERT_NE(program, nullptr);

    ASSERT_NO_FATAL_FAILURE(ExpectStandsStill(program));
    EXPECT_EQ(app.CommandLine().m_bRun, 0);
}

INSTANTIATE_TEST_SUITE_P(FirstOrSecondStart, UsedUpRunTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "SecondStart" : "FirstStart");
                         });

// A run asked for by /R: of a project whose program file is damaged in its
// ninth record (two moves before it): the project opens with the lines read,
// for repair, and the one box of the failed read says that the program was
// not run. The robot stands still, whether the run came with the first
// start or from a second one.
class DamagedProgramRunTest : public ProjectRunsTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(DamagedProgramRunTest, OpensForRepairAndDoesNotRun)
{
    const bool secondStart = GetParam();
    const fs::path program = DamagedSample();
    ASSERT_FALSE(HasFailure());

    ASSERT_NO_FATAL_FAILURE(AskRun(sample, secondStart));
    const std::string box = "Cannot read program file:\n" + program.string()
                            + ": a record has no end marker.\nThe program was not run.";
    CProgramView *view = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            view = app.Programs()->GetProgramView();
            return Settled() && cells.IsCellWindowOpen() && app.ProjectPath() == sample.string()
                   && view && !boxes.texts().empty();
        },
        kDeadlineMs))
        << ::testing::PrintToString(boxes.texts());
    // Two moves and the wait between them were read.
    ASSERT_EQ(view->Lines().size(), 8u);
    ASSERT_NO_FATAL_FAILURE(ExpectStandsStill(view));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{box});
    EXPECT_EQ(app.CommandLine().m_bRun, 0);
}

INSTANTIATE_TEST_SUITE_P(FirstOrSecondStart, DamagedProgramRunTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "SecondStart" : "FirstStart");
                         });

// The same damaged sample opened with File > Open, and its program changed
// by the user (a line pasted): a save over the program file would drop the
// records that were not read. Every way of saving it there asks first, in
// one box that names the file and says so; No keeps every file of the
// project byte for byte, and the project stays open with its edit. Save As
// to another name then saves the edit there without a word.
enum class SaveWay { FileSave, SaveAsOntoItself, Exit, ProgramWindowClose };

class PartReadSaveTest : public ProjectRunsTest, public ::testing::WithParamInterface<SaveWay>
{};

TEST_P(PartReadSaveTest, AsksBeforeDroppingTheRecordsNotRead)
{
    ASSERT_TRUE(Start({"kestrane", "/S"}));
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }, kDeadlineMs));
    const fs::path program = DamagedSample();
    ASSERT_FALSE(HasFailure());
    boxes.boxes.clear();
    ASSERT_NO_FATAL_FAILURE(OpenWithTheDialog(sample));
    ASSERT_EQ(boxes.texts(),
              std::vector<std::string>{"Cannot read program file:\n" + program.string()
                                       + ": a record has no end marker."});
    CProgramView *view = app.Programs()->GetProgramView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Lines().size(), 8u);

    // Line 1 copied and pasted below itself.
    view->SelectRows(0, 0);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_EDIT_COPY));
    view->SelectRows(1, 1);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_EDIT_PASTE));
    ASSERT_EQ(view->Lines().size(), 9u);
    ASSERT_TRUE(frame->IsProjectModified());
    const auto before = Snapshot(work);

    std::vector<std::string> texts;
    std::deque<int> answers;
    ScriptBoxes(texts, answers);
    const std::string question = "Save the changes to the project Sample?";
    const std::string why = "The program file \"" + program.string()
                            + "\" was read only in part: saving would replace it with the lines "
                              "shown and drop the records that could not be read.\nReplace it? "
                              "No keeps every file as it is and saves nothing; Save Project As "
                              "saves the project under another name.";
    std::vector<std::string> expected;
    switch (GetParam()) {
    case SaveWay::FileSave:
        ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_PROJ));
        expected = {why};
        break;
    case SaveWay::SaveAsOntoItself:
        app.SetFileDialog([this](bool, const std::string &, const std::string &,
                                 const std::string &) { return sample.string(); });
        ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_AS_PROJ));
        expected = {why};
        break;
    case SaveWay::Exit:
        // Yes to the close question; the save's own question keeps its default.
        answers = {platform::IDYES};
        ASSERT_FALSE(frame->close()) << "the program closed";
        expected = {question, why};
        break;
    case SaveWay::ProgramWindowClose: {
        QWidget *host = frame->ArrangedHost(app.Programs()->MainProgramFrame());
        ASSERT_NE(host, nullptr);
        answers = {platform::IDYES};
        host->close();
        EXPECT_TRUE(host->isVisible()) << "the program window went";
        expected = {question, why};
        break;
    }
    }
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(Snapshot(work), before) << "a file changed";
    EXPECT_EQ(app.ProjectPath(), sample.string());
    ASSERT_EQ(app.Programs()->GetProgramView(), view);
    EXPECT_EQ(view->Lines().size(), 9u);
    EXPECT_TRUE(frame->IsProjectModified());

    texts.clear();
    const fs::path mended = work / "Mended" / "Mended.WS";
    fs::create_directories(mended.parent_path());
    app.SetFileDialog([&mended](bool, const std::string &, const std::string &,
                                const std::string &) { return mended.string(); });
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_AS_PROJ));
    EXPECT_EQ(texts, std::vector<std::string>{});
    EXPECT_EQ(app.ProjectPath(), mended.string());
    ProgramLineList saved;
    std::string reason;
    EXPECT_EQ(LoadProgramFile((work / "Mended" / "Mended.KRP").string(), saved, &reason), 1)
        << reason;
    EXPECT_EQ(saved.size(), 9u);
    const auto after = Snapshot(work);
    for (const auto &[name, hash] : before)
        EXPECT_EQ(after.at(name), hash) << name;
}

std::string SaveWayName(const ::testing::TestParamInfo<SaveWay> &info)
{
    switch (info.param) {
    case SaveWay::FileSave:
        return "FileSave";
    case SaveWay::SaveAsOntoItself:
        return "SaveAsOntoItself";
    case SaveWay::Exit:
        return "Exit";
    case SaveWay::ProgramWindowClose:
        return "ProgramWindowClose";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(EveryWay, PartReadSaveTest,
                         ::testing::Values(SaveWay::FileSave, SaveWay::SaveAsOntoItself,
                                           SaveWay::Exit, SaveWay::ProgramWindowClose),
                         SaveWayName);

// A project whose program file is cut opens whole: its program window with
// the lines before the cut, the cell window shown, every screen layout at
// hand. A Save keeps the cut file as it is (it holds more than the window
// shows) until the program is changed; then the Save asks, and Yes saves
// the program over the cut file.
TEST_F(ProjectRunsTest, AProgramReadInPartOpensTheProjectWhole)
{
    ASSERT_TRUE(Start({"kestrane", "/S"}));
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }, kDeadlineMs));
    fs::create_directories(work);
    fs::copy(fs::path(folders.project) / "Sample", work / "Sample", fs::copy_options::recursive);
    const fs::path program = work / "Sample" / "Sample.KRP";
    std::string bytes = ReadAll(program);
    bytes.resize(bytes.size() / 2);
    WriteAll(program, bytes);
    boxes.boxes.clear();

    // The user reads the box a while: its loop runs what comes meanwhile.
    std::vector<std::string> shown;
    int answer = 0; // 0: each box's default
    platform::MessageBoxService::instance().setBackend([&shown,
                                                        &answer](const platform::BoxRequest &r) {
        shown.push_back(r.text);
        Pump(300);
        return answer != 0 ? answer
                           : platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });
    ASSERT_EQ(app.OpenProject(sample.string()), 1);
    EXPECT_EQ(shown, std::vector<std::string>{"Cannot read program file:\n" + program.string()
                                              + ": the file ends inside a record."});
    ASSERT_TRUE(PumpUntil([this] { return Settled() && cells.IsCellWindowOpen(); }, kDeadlineMs));
    // The project's level, and with it its commands: the lines read show as
    // commands, not as illegal ones.
    EXPECT_EQ(frame->Level(), project::ReadLevel(sample.string()));
    EXPECT_GT(frame->Level(), 0);
    CProgramFrame *window = app.Programs()->MainProgramFrame();
    ASSERT_NE(window, nullptr) << "no program window";
    CProgramView *view = app.Programs()->GetProgramView();
    ASSERT_NE(view, nullptr);
    const size_t read = view->Lines().size();
    EXPECT_GT(read, 0u);
    EXPECT_TRUE(frame->ArrangedHost(window)->isVisible());
    for (int layout : {cmd::ID_SCREEN_SIMUL_TEACH, cmd::ID_SCREEN_TEACH}) {
        SCOPED_TRACE(layout);
        EXPECT_TRUE(frame->Router().refresh(layout).enabled);
        ASSERT_TRUE(frame->Router().execute(layout));
        EXPECT_TRUE(frame->ArrangedHost(window)->isVisible());
    }

    frame->SetProjectModified(1);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_PROJ));
    EXPECT_EQ(ReadAll(program), bytes) << "the cut file was saved over";

    view->Lines().push_back(Line(95));
    view->OnUpdate();
    frame->SetProjectModified(1);
    answer = platform::IDYES;
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_PROJ));
    ProgramLineList saved;
    std::string reason;
    EXPECT_EQ(LoadProgramFile(program.string(), saved, &reason), 1) << reason;
    EXPECT_EQ(saved.size(), read + 1);
    ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
    EXPECT_NE(shown[1].find(program.string() + "\" was read only in part"), std::string::npos)
        << shown[1];

    // Saved whole, the program is its file's again: the next Save asks nothing.
    view->Lines().push_back(Line(95));
    view->OnUpdate();
    frame->SetProjectModified(1);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_PROJ));
    EXPECT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
    saved.clear();
    EXPECT_EQ(LoadProgramFile(program.string(), saved, &reason), 1) << reason;
    EXPECT_EQ(saved.size(), read + 2);
}

// Save As into a folder with another project's program and cell (no project
// file of that name): the user is asked, No keeps every file as it was and
// the sample stays the open project; Yes replaces them with the sample's.
TEST_F(ProjectRunsTest, SaveAsAsksBeforeReplacingAnotherProjectsFiles)
{
    ASSERT_EQ(OpenSample(), "");
    const fs::path other = work / "Other";
    fs::create_directories(other);
    // Another project's program (the digits' character program, as shipped)
    // and its own cell.
    const fs::path digits = fs::path(g_iniService->GetProgramFolder()) / "CHARS" / "DIGITS.KRP";
    ASSERT_TRUE(fs::exists(digits)) << digits;
    fs::copy_file(digits, other / "Keep.KRP");
    WriteAll(other / "Keep.3DC",
             ReadAll(work / "Sample" / "Sample.3DC") + "[Keep]\r\nOwner=another project\r\n");
    const auto before = Snapshot(work);
    const std::string keepKrp = ReadAll(other / "Keep.KRP");

    std::vector<std::string> texts;
    std::deque<int> answers;
    ScriptBoxes(texts, answers);
    // The own name in the own folder replaces only the project's own files.
    app.SetFileDialog([this](bool, const std::string &, const std::string &, const std::string &) {
        return sample.string();
    });
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_AS_PROJ));
    EXPECT_EQ(texts, std::vector<std::string>{});
    EXPECT_EQ(app.ProjectPath(), sample.string());
    const auto saved = Snapshot(work);

    app.SetFileDialog([&other](bool, const std::string &, const std::string &,
                               const std::string &) { return (other / "Keep.WS").string(); });
    answers = {platform::IDNO};
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_AS_PROJ));
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    EXPECT_NE(texts[0].find((other / "Keep.KRP").string()), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find((other / "Keep.3DC").string()), std::string::npos) << texts[0];
    EXPECT_EQ(Snapshot(work), saved) << "No changed a file";
    EXPECT_EQ(Snapshot(other),
              (std::map<std::string, std::string>{{"Keep.KRP", before.at("Other/Keep.KRP")},
                                                  {"Keep.3DC", before.at("Other/Keep.3DC")}}));
    EXPECT_EQ(app.ProjectPath(), sample.string());

    texts.clear();
    answers = {platform::IDYES};
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_AS_PROJ));
    EXPECT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    EXPECT_EQ(app.ProjectPath(), (other / "Keep.WS").string());
    EXPECT_TRUE(fs::exists(other / "Keep.WS"));
    EXPECT_EQ(ReadAll(other / "Keep.KRP"), ReadAll(work / "Sample" / "Sample.KRP"));
    EXPECT_EQ(ReadAll(other / "Keep.PNT"), ReadAll(work / "Sample" / "Sample.PNT"));
    EXPECT_NE(ReadAll(other / "Keep.KRP"), keepKrp);
    EXPECT_EQ(ReadAll(other / "Keep.3DC").find("[Keep]"), std::string::npos);
    // The sample's own folder is as the first save left it.
    auto sampleNow = Snapshot(work / "Sample");
    for (const auto &[name, hash] : sampleNow)
        EXPECT_EQ(hash, saved.at("Sample/" + name)) << name;
}

// A Write builds two thousand points of its own in the driver; Save after
// it writes the positions file with the user's points only, byte for byte
// as before, and every other file as a Save without the Write does.
TEST_F(ProjectRunsTest, SaveAfterAWriteKeepsOnlyTheUsersPoints)
{
    ASSERT_EQ(OpenSample(), "");
    const fs::path points = work / "Sample" / "Sample.PNT";
    const std::string shipped = ReadAll(points);

    // Set Variable WELDOUT = 5, to the sample's point 2, Write "AB" at scale 5.
    ProgramLineList &lines = view->Lines();
    const ProgramLine added[] = {Line(48, {"WELDOUT", "5"}), Line(5, {"2", "50"}),
                                 Line(45, {"AB", "5"}), Line(95)};
    lines.insert(lines.begin(), std::begin(added), std::end(added));
    view->OnUpdate();
    view->SetCurrentLine(0);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_PROJ));
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{});
    const auto withoutWrite = Snapshot(work);
    ASSERT_EQ(TaughtPoints(ReadAll(points)), TaughtPoints(shipped));

    driver::SetMonitorManualPacing(true);
    platform::TickClock::global().setManual(true);
    view->SetCurrentLine(0);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(
        real_driver::PassUntil([this] { return !view->IsRunning() && !frame->IsBusy(); }, 30000))
        << "the run did not end; at line " << view->GetCurrentLine();
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{});
    ASSERT_EQ(::IsPointExist("LDRXWA", 1), 1) << "the Write built no points";
    const int endedAt = view->GetCurrentLine();

    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_PROJ));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    const std::string saved = ReadAll(points);
    EXPECT_EQ(saved.find("LDRXW"), std::string::npos) << saved.size() << " bytes";
    EXPECT_EQ(TaughtPoints(saved), TaughtPoints(shipped));
    EXPECT_EQ(Snapshot(work), withoutWrite);

    // The next Write builds its points again.
    view->SetCurrentLine(0);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(
        real_driver::PassUntil([this] { return !view->IsRunning() && !frame->IsBusy(); }, 30000))
        << "the second run did not end; at line " << view->GetCurrentLine();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_EQ(view->GetCurrentLine(), endedAt) << "the second run ended elsewhere";
    EXPECT_EQ(::IsPointExist("LDRXWA", 1), 1) << "the second Write built no points";
}

// The last character of each shipped character program ("_" and "9") is
// written like the others: every point its strokes name is in the shipped
// points.
TEST_F(ProjectRunsTest, TheLastCharacterOfEachShippedSetIsWritten)
{
    ASSERT_EQ(OpenSample(), "");
    // Set Variable WELDOUT = 5, to the sample's point 2, Write "_9" at scale 5.
    ProgramLineList &lines = view->Lines();
    const ProgramLine added[] = {Line(48, {"WELDOUT", "5"}), Line(5, {"2", "50"}),
                                 Line(45, {"_9", "5"}), Line(95)};
    lines.insert(lines.begin(), std::begin(added), std::end(added));
    view->OnUpdate();

    driver::SetMonitorManualPacing(true);
    platform::TickClock::global().setManual(true);
    view->SetCurrentLine(0);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(
        real_driver::PassUntil([this] { return !view->IsRunning() && !frame->IsBusy(); }, 30000))
        << "the run did not end; at line " << view->GetCurrentLine();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_EQ(::IsPointExist("LDRXWA", 1), 1) << "the Write built no points";
}

// New Script makes its file beside the open project, whatever folder the
// Open dialog was last shown (and cancelled) in.
TEST_F(ProjectRunsTest, NewScriptLandsInTheOpenProjectsFolder)
{
    ASSERT_EQ(OpenSample(), "");
    ASSERT_TRUE(ini::WriteString(g_iniService->GetMainIniPath(), "Scripting", "Editor", "true"));
    const fs::path elsewhere = work / "Elsewhere";
    fs::create_directories(elsewhere);
    std::string shownIn;
    app.SetFileDialog(
        [&](bool, const std::string &, const std::string &, const std::string &folder) {
            shownIn = folder;
            return std::string(); // browsed elsewhere, then Cancel
        });
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_OPEN));
    ASSERT_FALSE(shownIn.empty());
    EXPECT_EQ(app.ProjectPath(), sample.string());

    const auto projects = Snapshot(folders.project);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_NEW_SCRIPT));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(work / "Sample" / "Script1.vbs"));
    EXPECT_EQ(Snapshot(folders.project), projects) << "a script landed in the projects folder";
    EXPECT_FALSE(fs::exists(elsewhere / "Script1.vbs"));
}

} // namespace
