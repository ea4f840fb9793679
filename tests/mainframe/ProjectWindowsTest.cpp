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

#include <deque>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

namespace fs = std::filesystem;

void WriteBytes(const std::string &path, const std::string &bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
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
    EXPECT_EQ(positions->geometry(), where);
    // Windows that were closed stay closed.
    EXPECT_FALSE(frame->IsToolWindowVisible(static_cast<int>(NeighbourWindow::RobotPicture)));
}

