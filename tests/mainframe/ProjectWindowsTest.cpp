// Projects with the operation windows of the shipped program (positions,
// Data Dashboard, Messages) and the real driver in simulation: what a
// project leaves in those windows and how the layouts treat them.
#include "FrameTestSupport.h"
#include "RealDriverPacing.h"

#include "cell3d/DataDashboard.h"
#include "cell3d/MessagesWindow.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/GridAdapter.h"
#include "platform/ui/WindowFit.h"
#include "programs/DlgEdit1.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/MonitorWindows.h"
#include "shell/OperationServices.h"
#include "shell/ProjectFile.h"
#include "shell/ProjectNeighbours.h"
#include "shell/ToolWindows.h"

#include "operation/DlgEditPosition.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;

void WriteBytes(const std::string &path, const std::string &bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const char *const kCellProject = "[General]\r\n"
                                 "SystemType=100\r\n"
                                 "ShowLineNum=0\r\n"
                                 "ScreenPos=TeachAndEditPos\r\n"
                                 "Level=3\r\n"
                                 "[Programs]\r\n"
                                 "Program1=.\\CELL1.KRP\r\n"
                                 "[Positions]\r\n"
                                 "Positions1=\r\n"
                                 "[Graphic]\r\n"
                                 "Graphic1=\r\n";

class ProjectWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        ScriptBoxes(boxes, answers);
        AllowModalLoops(); // a frame closed by an earlier test ended them
        real_driver::ForgetEarlierStarts();
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(real_driver::PumpUntil([this] { return !frame->IsInitInProgress(); }))
            << "the driver did not start";
        frame->resize(1300, 900);
        boxes.clear();
        app.SetFileDialog([this](bool, const std::string &, const std::string &,
                                 const std::string &) { return chosen; });
        folder = home.path() + "/work/";
        fs::create_directories(folder);
    }
    void TearDown() override { platform::MessageBoxService::instance().setBackend({}); }

    std::string Program(const std::string &name)
    {
        const std::string path = folder + name;
        fs::copy_file(app.Folders().project + "Sample/Sample.KRP", path,
                      fs::copy_options::overwrite_existing);
        return path;
    }
    CProgramView *MainView() const
    {
        CProgramFrame *program = app.Programs()->MainProgramFrame();
        return program ? program->View() : nullptr;
    }
    // The installed sample in a folder of the test's own; its project file.
    std::string Sample()
    {
        fs::copy(app.Folders().project + "Sample", folder + "Sample", fs::copy_options::recursive);
        return folder + "Sample/Sample.WS";
    }
    // Every file of the sample's folder with its bytes.
    std::map<std::string, std::string> SampleFiles() const
    {
        std::map<std::string, std::string> files;
        for (const auto &entry : fs::directory_iterator(folder + "Sample"))
            files[entry.path().filename().string()] = ReadBytes(entry.path().string());
        return files;
    }

    HermeticHome home;
    std::vector<std::string> boxes;
    std::deque<int> answers;
    OperationServices operations; // made before the frame, as main() does
    CKestraneApp app;
    CMainFrame *frame = nullptr;
    std::string chosen;
    std::string folder;
};

} // namespace

TEST_F(ProjectWindowsTest, EmptyEntriesAreSavedUnderTheProjectsName)
{
    const std::string project = folder + "T.WS";
    WriteBytes(project, "[General]\r\nSystemType=100\r\n[Programs]\r\nProgram1=\r\n"
                        "[Positions]\r\nPositions1=\r\n");
    ASSERT_EQ(app.OpenProject(project), 1);
    app.EditCommand(2, nullptr);
    ASSERT_TRUE(frame->IsProjectModified());
    boxes.clear();
    ASSERT_EQ(app.SaveProject(), 1) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(frame->IsProjectModified());
    EXPECT_EQ(project::StoredEntry(project, "Programs", "Program%d", 1), ".\\T.KRP");
    EXPECT_EQ(project::StoredEntry(project, "Positions", "Positions%d", 1), ".\\T.PNT");
    EXPECT_TRUE(fs::exists(folder + "T.KRP"));
    EXPECT_TRUE(fs::exists(folder + "T.PNT"));
    ASSERT_EQ(app.OpenProject(project), 1);
    EXPECT_EQ(MainView()->Lines().size(), 1u);
}

TEST_F(ProjectWindowsTest, NewAndCloseForgetTheNamesAndMessagesOfThePreviousProject)
{
    CDlgCtrlData *dashboard = TheDataDashboard();
    CDlgMessages *messages = TheMessagesWindow();
    ASSERT_NE(dashboard, nullptr);
    ASSERT_NE(messages, nullptr);
    const int id = static_cast<int>(NeighbourWindow::Messages);
    const std::string project = folder + "CELL1.WS";
    Program("CELL1.KRP");
    WriteBytes(project, std::string(kCellProject) + "[DIGITAL_IO_NAMES]\r\nINPUT1=Gate\r\n"
                                                    "OUTPUT2=Lamp\r\n");
    const auto reopen = [&] {
        ASSERT_EQ(app.OpenProject(project), 1);
        ASSERT_EQ(dashboard->InputName(0), "Gate");
        ASSERT_EQ(dashboard->OutputName(1), "Lamp");
        frame->AddMessageLine("12/13/2026", "17:00:00", "the first line");
        ASSERT_GT(messages->Grid().rowCount(), 1);
        frame->ShowToolWindow(id, false);
    };
    const std::vector<std::function<void()>> replacements = {
        [this] { frame->Router().execute(cmd::ID_FILE_CLOSE_PROJ); },
        [this] { frame->Router().execute(cmd::ID_FILE_NEW); },
    };
    for (const auto &replace : replacements) {
        reopen();
        replace();
        EXPECT_EQ(dashboard->InputName(0), "INPUT1");
        EXPECT_EQ(dashboard->OutputName(1), "OUTPUT2");
        EXPECT_EQ(messages->Grid().rowCount(), 1);
        // The next project's first line shows the window again.
        frame->AddMessageLine("12/13/2026", "17:01:00", "a new line");
        EXPECT_TRUE(frame->IsToolWindowVisible(id));
        frame->ShowToolWindow(id, false);
    }
    // A new project saved under a name carries no old names.
    chosen = folder + "New.WS";
    ASSERT_EQ(app.OnSaveProjectAs(), 1);
    EXPECT_EQ(ini::ReadString(chosen, "DIGITAL_IO_NAMES", "INPUT1"), "INPUT1");
}

TEST_F(ProjectWindowsTest, AResizeShowsAgainTheWindowsThatWereOpen)
{
    const std::string project = folder + "CELL1.WS";
    Program("CELL1.KRP");
    WriteBytes(project, kCellProject);
    ASSERT_EQ(app.OpenProject(project), 1);
    // The main window starts maximised: from a smaller one, the user maximises.
    frame->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(real_driver::PumpUntil([this] { return !frame->isMaximized(); }));
    frame->resize(600, 500);
    ASSERT_TRUE(real_driver::PumpUntil([this] { return frame->width() == 600; }));
    const int messages = static_cast<int>(NeighbourWindow::Messages);
    frame->ShowToolWindow(messages, true);
    frame->ShowToolWindow(CMainFrame::kMotionInfoWindow, true);
    QWidget *positions = frame->ArrangedHost(ProjectSide().Positions().Window());
    ASSERT_NE(positions, nullptr);
    positions->show();
    const QRect where = positions->geometry();

    frame->showMaximized();
    ASSERT_TRUE(real_driver::PumpUntil([this] { return frame->isMaximized(); }));
    ASSERT_TRUE(real_driver::PumpUntil([this] { return frame->width() > 600; }));
    Pump(50);
    EXPECT_EQ(frame->ScreenLayout(), 2);
    EXPECT_TRUE(frame->IsToolWindowVisible(messages));
    EXPECT_TRUE(frame->IsToolWindowVisible(CMainFrame::kMotionInfoWindow));
    EXPECT_FALSE(positions->isHidden());
    // Where it was, as far as the client holds it.
    EXPECT_EQ(positions->geometry(), platform::ui::FittedInto(where, frame->GetMDIClientRect()));
    // Windows that were closed stay closed.
    EXPECT_FALSE(frame->IsToolWindowVisible(static_cast<int>(NeighbourWindow::RobotPicture)));
}

// A project file cut short names its documents no more: the opening says
// which entries it lacks, and a save replaces none of the files the project
// did not open (before, the empty program and positions went over them).
TEST_F(ProjectWindowsTest, ACutProjectFileSaysWhatItLacksAndItsSaveKeepsTheOtherFiles)
{
    const std::string project = Sample();
    std::string text = ReadBytes(project);
    text.resize(text.find("[Programs]"));
    WriteBytes(project, text);
    const std::map<std::string, std::string> before = SampleFiles();

    ASSERT_EQ(app.OpenProject(project), 1);
    EXPECT_EQ(boxes, std::vector<std::string>{"The project file \"" + project
                                              + "\" is damaged: it lacks Program1, Positions1 "
                                                "and Graphic1. The project opens without them."});
    app.EditCommand(2, nullptr);
    ASSERT_TRUE(frame->IsProjectModified());
    boxes.clear();
    EXPECT_EQ(app.SaveProject(), 0);
    const std::string kept = "\nThe project did not open this file, so it is kept as it is. "
                             "Save the project under another name with Save Project As.";
    EXPECT_EQ(boxes,
              (std::vector<std::string>{"Cannot save: " + folder + "Sample/Sample.KRP" + kept,
                                        "Cannot save: " + folder + "Sample/Sample.PNT" + kept}));
    EXPECT_EQ(SampleFiles(), before);
    EXPECT_TRUE(frame->IsProjectModified());

    // Save As keeps the work under the new name.
    chosen = folder + "Mended.WS";
    ASSERT_EQ(app.OnSaveProjectAs(), 1);
    EXPECT_EQ(project::StoredEntry(chosen, "Programs", "Program%d", 1), ".\\Mended.KRP");
    EXPECT_EQ(SampleFiles(), before);
}

// No to the question of the closing Program window gives up the program's
// edits only: a position taught meanwhile is still to be saved.
TEST_F(ProjectWindowsTest, NoAtTheProgramWindowLeavesTheProjectsOtherEditsUnsaved)
{
    ASSERT_EQ(app.OpenProject(Sample()), 1);
    ASSERT_TRUE(boxes.empty()) << boxes[0];
    const int teach = static_cast<int>(NeighbourWindow::TeachPanel);
    frame->ShowToolWindow(teach, true);
    auto *panel = qobject_cast<CDlgEditPosition *>(frame->ToolWindow(teach));
    ASSERT_NE(panel, nullptr);
    panel->NumberBox()->setEditText(QStringLiteral("9"));
    panel->OnRecord();
    ASSERT_EQ(::IsPointExist("LDRXA", 9), 1) << ::testing::PrintToString(boxes);
    ASSERT_TRUE(frame->IsProjectModified());

    const size_t lines = MainView()->Lines().size();
    app.EditCommand(2, nullptr);
    QWidget *host = frame->ArrangedHost(app.Programs()->MainProgramFrame());
    host->show();
    const std::string question = "Save the changes to the project Sample?";
    boxes.clear();
    answers = {platform::IDNO};
    host->close();
    EXPECT_EQ(boxes, std::vector<std::string>{question});
    EXPECT_EQ(MainView()->Lines().size(), lines);
    EXPECT_TRUE(frame->IsProjectModified());

    // Closing the main window asks again; Cancel keeps it open.
    boxes.clear();
    answers = {platform::IDCANCEL};
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(boxes, std::vector<std::string>{question});
}

// A program read in part opens with the lines before the damage (here
// none), and the project with its level; saved unchanged, the project keeps both its level
// and the damaged file as they were.
TEST_F(ProjectWindowsTest, AProjectWhoseProgramCannotBeReadKeepsItsLevel)
{
    const std::string project = Sample();
    const std::string program = folder + "Sample/Sample.KRP";
    std::string bytes = ReadBytes(program);
    bytes.resize(bytes.size() / 3);
    WriteBytes(program, bytes);
    ASSERT_EQ(project::ReadLevel(project), 2);

    ASSERT_EQ(app.OpenProject(project), 1);
    EXPECT_EQ(boxes, std::vector<std::string>{"Cannot read program file:\n" + program
                                              + ": the file ends inside a record."});
    ASSERT_NE(MainView(), nullptr);
    EXPECT_EQ(frame->Level(), 2);
    ASSERT_EQ(app.SaveProject(), 1) << ::testing::PrintToString(boxes);
    EXPECT_EQ(project::ReadLevel(project), 2);
    EXPECT_EQ(ReadBytes(program), bytes);
}

// The vectors of a written text live for the run: the next project starts
// without them, so its save writes only its own points (before, every slot of
// both vectors went into its points file).
TEST_F(ProjectWindowsTest, AWrittenTextsVectorsDoNotGoIntoTheNextProject)
{
    // The other project, saved once as it is.
    Sample();
    fs::rename(folder + "Sample", folder + "Other");
    const std::string otherPoints = folder + "Other/Sample.PNT";
    ASSERT_EQ(app.OpenProject(folder + "Other/Sample.WS"), 1);
    ASSERT_EQ(app.SaveProject(), 1);
    const std::string saved = ReadBytes(otherPoints);

    // The first project's program writes "A" (on this arm the text may not
    // be writable; its vectors are made all the same).
    ASSERT_EQ(app.OpenProject(Sample()), 1);
    CProgramView *view = MainView();
    ASSERT_NE(view, nullptr);
    std::string weld = "WELDOUT";
    app.Programs()->Variables().Set(weld, 1);
    ProgramLine write;
    write.code = 45;
    write.SetParameter(0, "A");
    write.SetParameter(1, "5");
    write.count = 2;
    view->Lines().insert(view->Lines().begin(), write);
    view->OnUpdate();
    view->SetCurrentLine(0);
    view->RunCurrentLine(CProgramView::kSingleCycle);
    // A vector that exists answers with its next point, 0 when it has none.
    const auto writeVectorExists = [] {
        int16_t next = -1;
        ::GetNextPoint("LDRXWA", 0, &next);
        return next != -1;
    };
    ASSERT_TRUE(real_driver::PumpUntil(writeVectorExists));
    frame->OnStop();
    ASSERT_TRUE(real_driver::PumpUntil([this] { return !frame->IsBusy(); }));

    answers = {platform::IDNO};
    ASSERT_EQ(app.OpenProject(folder + "Other/Sample.WS"), 1);
    EXPECT_FALSE(writeVectorExists());
    ASSERT_EQ(app.SaveProject(), 1);
    EXPECT_EQ(ReadBytes(otherPoints), saved);
}

// An input or output renamed in the Data Dashboard is an edit of the
// project: Exit asks, Yes saves the name, and the project shows it again.
TEST_F(ProjectWindowsTest, ARenamedInputOrOutputIsSavedWhenExitAsks)
{
    const std::string project = Sample();
    CDlgCtrlData *dashboard = TheDataDashboard();
    ASSERT_NE(dashboard, nullptr);
    struct Case
    {
        int row, column, command;
        const char *key, *name;
    };
    for (const Case &c : {Case{1, 3, cmd::ID_INPUT_RENAME, "INPUT3", "GATE"},
                          Case{2, 5, cmd::ID_OUTPUT_RENAME, "OUTPUT5", "LAMP"}}) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(app.OpenProject(project), 1);
        ASSERT_FALSE(frame->IsProjectModified());
        dashboard->OnIoMouseDown(c.row, c.column, Qt::LeftButton);
        Pump(20);
        // The prompt, typed into as the user does.
        bool prompted = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *prompt = qobject_cast<CDlgEdit1 *>(QApplication::activeModalWidget())) {
                poll.stop();
                prompted = true;
                prompt->EditField()->setText(QString::fromLatin1(c.name));
                static_cast<QDialog *>(prompt)->accept(); // OK, its checks included
            }
        });
        poll.start();
        ASSERT_TRUE(frame->Router().execute(c.command));
        poll.stop();
        ASSERT_TRUE(prompted);
        EXPECT_TRUE(frame->IsProjectModified()) << "the rename is an edit of the project";
        boxes.clear();
        answers = {platform::IDYES};
        EXPECT_EQ(frame->AskSaveProjectAnswer(), 6) << "Exit asks and saves";
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(ini::ReadString(project, "DIGITAL_IO_NAMES", c.key, ""), c.name);
    }
    ASSERT_EQ(app.OpenProject(project), 1);
    EXPECT_EQ(dashboard->InputName(2), "GATE");
    EXPECT_EQ(dashboard->OutputName(4), "LAMP");
}

// A name of blanks only was taken, and one longer than the project file's
// 126 characters cut to them, both without a word: the prompt refuses each
// with a word and stays open, and a name of 126 characters is saved whole.
TEST_F(ProjectWindowsTest, ARenameOfBlanksOrPastTheFileLengthIsRefusedNotCut)
{
    const std::string project = Sample();
    const std::string before = ReadBytes(project);
    CDlgCtrlData *dashboard = TheDataDashboard();
    ASSERT_NE(dashboard, nullptr);
    ASSERT_EQ(app.OpenProject(project), 1);
    dashboard->OnIoMouseDown(2, 4, Qt::LeftButton); // output 4
    Pump(20);
    struct Step
    {
        QString typed;
        const char *refusal; // nullptr: taken
    };
    const Step steps[] = {{QStringLiteral("   "), "cannot be empty"},
                          {QString(127, QChar('L')), "longer than 126"},
                          {QString(126, QChar('M')), nullptr}};
    size_t step = 0;
    std::vector<std::string> refusals;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *prompt = qobject_cast<CDlgEdit1 *>(QApplication::activeModalWidget());
        if (!prompt || step >= std::size(steps))
            return;
        QLineEdit *field = prompt->EditField();
        field->selectAll();
        field->del();
        field->insert(steps[step].typed);
        boxes.clear();
        static_cast<QDialog *>(prompt)->accept(); // OK, its checks included
        refusals.push_back(boxes.empty() ? std::string() : boxes.front());
        EXPECT_EQ(prompt->isVisible(), steps[step].refusal != nullptr);
        ++step;
    });
    poll.start();
    AllowModalLoops();
    ASSERT_TRUE(frame->Router().execute(cmd::ID_OUTPUT_RENAME));
    poll.stop();
    ASSERT_EQ(step, std::size(steps));
    for (size_t n = 0; n < std::size(steps); ++n) {
        SCOPED_TRACE(n);
        if (steps[n].refusal) {
            EXPECT_NE(refusals[n].find(steps[n].refusal), std::string::npos) << refusals[n];
        } else {
            EXPECT_EQ(refusals[n], "");
        }
    }
    EXPECT_EQ(ReadBytes(project), before);
    answers = {platform::IDYES};
    EXPECT_EQ(frame->AskSaveProjectAnswer(), 6);
    EXPECT_EQ(ini::ReadString(project, "DIGITAL_IO_NAMES", "OUTPUT4", ""), std::string(126, 'M'));
}

// A name typed with a letter outside Windows-1252 was saved with a '?' in its
// place (Ventil_Ω as VENTIL_?) without a word: the prompt refuses it naming
// the letter and stays open, and a name the project file can hold is saved
// exactly as typed.
TEST_F(ProjectWindowsTest, ARenameOutsideTheCodePageIsRefusedNamingTheLetter)
{
    const std::string project = Sample();
    const std::string before = ReadBytes(project);
    CDlgCtrlData *dashboard = TheDataDashboard();
    ASSERT_NE(dashboard, nullptr);
    ASSERT_EQ(app.OpenProject(project), 1);
    dashboard->OnIoMouseDown(1, 1, Qt::LeftButton); // input 1
    Pump(20);
    std::vector<std::string> refusals;
    QTimer poll;
    poll.setInterval(20);
    int step = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *prompt = qobject_cast<CDlgEdit1 *>(QApplication::activeModalWidget());
        if (!prompt)
            return;
        QLineEdit *field = prompt->EditField();
        field->selectAll();
        field->del();
        for (QChar c : QString::fromUtf8(step == 0 ? "Ventil_\xCE\xA9" : "Ventil_\xC3\xBC")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
        static_cast<QDialog *>(prompt)->accept(); // OK, its checks included
        if (step++ == 0) {
            refusals = boxes;
            EXPECT_TRUE(prompt->isVisible()) << "the refused name closed the prompt";
        } else {
            poll.stop();
        }
    });
    poll.start();
    AllowModalLoops(); // a frame closed by an earlier test ended them
    ASSERT_TRUE(frame->Router().execute(cmd::ID_INPUT_RENAME));
    poll.stop();
    ASSERT_EQ(step, 2);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_NE(refusals[0].find("U+03A9"), std::string::npos) << refusals[0];
    EXPECT_EQ(ReadBytes(project), before);
    boxes.clear();
    answers = {platform::IDYES};
    EXPECT_EQ(frame->AskSaveProjectAnswer(), 6);
    EXPECT_EQ(ini::ReadString(project, "DIGITAL_IO_NAMES", "INPUT1", ""), "VENTIL_\xDC");
}
