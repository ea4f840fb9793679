// The shipped parameter sets as the program's windows read them: the
// application starts on the installed data (the real driver in simulation),
// and the parameter editor and the charts find the very files the driver
// reads, under the names the robot configuration gives them.
#include "../mainframe/RealDriverPacing.h"
#include "../mainframe/FrameTestSupport.h"

#include "operation/ChartsFrame.h"
#include "operation/ChartsView.h"
#include "operation/DlgSetParamEx.h"
#include "operation/ParameterSet.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"

#include <QTabBar>
#include <QTableWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace {

using real_driver::PumpUntil;
namespace fs = std::filesystem;

std::string ReadAll(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The installed parameter sets, before any first-run copy.
fs::path ShippedSets()
{
    return fs::path(GetCommonFilesAppFolder(kAppFolderName)) / "AppData" / "Par" / "MHJF";
}

class ParameterFilesFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        if (prepare)
            prepare();
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        if (!waitForDriver)
            return;
        ASSERT_TRUE(real_driver::StartedInSimulation(*frame)) << "the driver did not start in simulation";
    }

    // The value cell of the row with this key on the editor's shown tab.
    static std::string ValueOf(const QTableWidget &grid, const char *key)
    {
        for (int row = 1; row < grid.rowCount(); ++row) {
            const QTableWidgetItem *item = grid.item(row, 1);
            if (item && item->text() == QLatin1String(key) && grid.item(row, 3))
                return grid.item(row, 3)->text().toStdString();
        }
        return {};
    }

    // Runs before the program starts, on the user's data folder.
    std::function<void()> prepare;
    bool waitForDriver = true;
    HermeticHome home;
    BoxRecorder boxes;
    OperationServices operations;
    CKestraneApp app;
    CMainFrame *frame = nullptr;
};

TEST_F(ParameterFilesFrameTest, TheEditorShowsEveryFileOfTheShippedSet)
{
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::SetParameters), true);
    auto *editor = qobject_cast<CDlgSetParamEx *>(
        frame->ToolWindow(static_cast<int>(NeighbourWindow::SetParameters)));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());

    // Values of the delivered files: the robot file, and the axis S and L files.
    struct Case
    {
        int tab;
        const char *key;
        const char *value;
    };
    const Case cases[] = {{0, "GripperType", "1"},
                          {1, "EncLimit_1", "-140000"},
                          {1, "ImpactDetect", "400"},
                          {2, "EncLimit_2", "123000"}};
    for (int tab = 0; tab <= 6; ++tab) {
        editor->Tabs()->setCurrentIndex(tab);
        EXPECT_GT(editor->Grid()->rowCount(), 1) << "tab " << tab << " is empty";
        for (const Case &c : cases) {
            if (c.tab == tab) {
                EXPECT_EQ(ValueOf(*editor->Grid(), c.key), c.value)
                    << "tab " << tab << " key " << c.key;
            }
        }
    }
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// The editor opens at the size it asks for: its grid shows a page of rows,
// not the few that its smallest layout would leave.
TEST_F(ParameterFilesFrameTest, TheEditorOpensAtItsOwnSize)
{
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::SetParameters), true);
    QWidget *editor = frame->ToolWindow(static_cast<int>(NeighbourWindow::SetParameters));
    ASSERT_NE(editor, nullptr);
    PumpUntil([editor] { return editor->isVisible(); });
    EXPECT_GE(editor->width(), 560);
    EXPECT_GE(editor->height(), 480);
}

// Every parameter of the delivered set has its English description; a key
// the description file does not know still shows the plain fallback text.
class ParameterTextsTest : public ParameterFilesFrameTest
{
protected:
    void SetUp() override
    {
        prepare = [] {
            const fs::path user = fs::path(GetDataAppFolder(kAppFolderName, false)) / "Par"
                                  / "MHJF" / "$DEFAULT";
            std::string robot = ReadAll(ShippedSets() / "$DEFAULT" / "MHJF.INI");
            const size_t gripper = robot.find("[Gripper]\r\n");
            ASSERT_NE(gripper, std::string::npos);
            robot.insert(gripper + 11, std::string(kUnknownKey) + "=1\r\n");
            fs::create_directories(user);
            std::ofstream(user / "MHJF.INI", std::ios::binary) << robot;
        };
        ParameterFilesFrameTest::SetUp();
    }
    static constexpr const char *kUnknownKey = "NoTextForThisKey";
};

TEST_F(ParameterTextsTest, EveryShownParameterHasItsDescription)
{
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::SetParameters), true);
    auto *editor = qobject_cast<CDlgSetParamEx *>(
        frame->ToolWindow(static_cast<int>(NeighbourWindow::SetParameters)));
    ASSERT_NE(editor, nullptr);

    const QString notFound = QStringLiteral("Parameters. String not found");
    int shown = 0;
    bool unknownShown = false;
    std::vector<std::string> undescribed;
    for (int tab = 0; tab < editor->Tabs()->count(); ++tab) {
        editor->Tabs()->setCurrentIndex(tab);
        const QTableWidget &grid = *editor->Grid();
        for (int row = 1; row < grid.rowCount(); ++row) {
            const QString key = grid.item(row, 1) ? grid.item(row, 1)->text() : QString();
            const QString text = grid.item(row, 2) ? grid.item(row, 2)->text() : QString();
            ++shown;
            if (key == QLatin1String(kUnknownKey)) {
                unknownShown = true;
                EXPECT_EQ(text, notFound);
                continue;
            }
            if (text.isEmpty() || text == notFound)
                undescribed.push_back(std::to_string(tab) + ":" + key.toStdString());
        }
    }
    // The robot file and six axis files of the delivered set.
    EXPECT_GT(shown, 400);
    EXPECT_EQ(undescribed, std::vector<std::string>{});
    EXPECT_TRUE(unknownShown);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// The editor's window is not made with the frame, yet the start prepares the
// sets as before: "$DEFAULT" is copied over "$CURRENT" and selected, and is
// read into the lists that programs use. The window, made after the start or
// when first shown, shows them as the editor made at the start did.
class ParameterEditorStartTest : public ParameterFilesFrameTest
{
protected:
    void SetUp() override
    {
        waitForDriver = false;
        ParameterFilesFrameTest::SetUp();
    }
};

TEST_F(ParameterEditorStartTest, TheWindowIsMadeWhenFirstShownWithTheSetsOfTheStart)
{
    const int id = static_cast<int>(NeighbourWindow::SetParameters);
    EXPECT_TRUE(frame->findChildren<CDlgSetParamEx *>().empty()) << "made with the frame";
    ParameterSets *sets = operations.Parameters();
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(sets->Selected(), "$DEFAULT");
    const fs::path parameters = sets->SetPath("$DEFAULT");
    for (const char *file : {"MHJF.INI", "MHJF_S.INI"}) {
        EXPECT_EQ(ReadAll(sets->SetPath("$CURRENT") + "/" + file), ReadAll(parameters / file))
            << file;
    }
    const auto inode = [&] {
        struct stat st{};
        return ::stat((sets->SetPath("$CURRENT") + "/MHJF.INI").c_str(), &st) == 0 ? st.st_ino
                                                                                 : ino_t(0);
    };
    const ino_t copied = inode();
    const char *tabKeys[] = {"RobAx", "Ax1Ax", "Ax8Ax"};
    const int tabs[] = {0, 1, 8};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sets->TabNames()[tabs[i]], g_iniService->GetText("ApplicationStrings", tabKeys[i]));

    ASSERT_TRUE(real_driver::StartedInSimulation(*frame)) << "the driver did not start in simulation";
    EXPECT_EQ(inode(), copied) << "the driver's start copied the same set again";
    frame->ShowToolWindow(id, true);
    std::string gripper;
    EXPECT_EQ(sets->GetParameterValue(0, "GripperType", gripper), 1);
    EXPECT_EQ(gripper, "1");
    auto *editor = qobject_cast<CDlgSetParamEx *>(frame->ToolWindow(id));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(frame->IsToolWindowVisible(id));
    EXPECT_EQ(editor->windowTitle().toStdString(),
              g_iniService->GetText("ApplicationStrings", "CaptionParSet") + "$DEFAULT");
    EXPECT_FALSE(editor->Action(32979)->isEnabled()) << "Save is locked on $DEFAULT";
    EXPECT_EQ(editor->Tabs()->currentIndex(), 0);
    EXPECT_EQ(editor->Tabs()->tabText(1).toStdString(), sets->TabNames()[1]);
    const std::vector<ParameterRecord> &robot = sets->List(0);
    ASSERT_FALSE(robot.empty());
    ASSERT_EQ(editor->Grid()->rowCount(), int(robot.size()) + 1);
    EXPECT_EQ(editor->Grid()->item(1, 2)->text().toStdString(), robot[0].description);
    EXPECT_EQ(ValueOf(*editor->Grid(), "GripperType"), "1");
    frame->ShowToolWindow(id, false);
    frame->ShowToolWindow(id, true);
    EXPECT_EQ(frame->findChildren<CDlgSetParamEx *>().size(), 1) << "made once";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

TEST_F(ParameterFilesFrameTest, TheChartsTakeTheirRangesFromTheCurrentSet)
{
    // Charts is offered with the maker's controller and a homed robot.
    g_iniService->Settings().usingHalvornexRobotController = 1;
    frame->Router().refresh();
    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    CChartsFrame *charts = frame->findChild<CChartsFrame *>();
    ASSERT_NE(charts, nullptr);
    CChartsView *view = charts->GetChartsView();
    ASSERT_NE(view, nullptr);
    // [encoder counts] from EncLimit_1/EncLimit_2 and ImpactDetect of $CURRENT.
    EXPECT_EQ(view->chart(0).yMax, 140000);
    EXPECT_EQ(view->chart(0).yMin, -140000);
    EXPECT_EQ(view->chart(0).errorMax, 400);
    EXPECT_EQ(view->chart(1).yMax, 123000);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// The delivered set cut short (a lost write, a full disk) must not replace
// the set in use: the start reports it and "$CURRENT" keeps its files.
class DamagedDefaultSetTest : public ParameterFilesFrameTest
{
protected:
    void SetUp() override
    {
        // The driver starts on the delivered set, and refuses it.
        waitForDriver = false;
        prepare = [this] {
            user = fs::path(GetDataAppFolder(kAppFolderName, false)) / "Par" / "MHJF";
            const std::string robot = ReadAll(ShippedSets() / "$DEFAULT" / "MHJF.INI");
            ASSERT_GT(robot.size(), 400u);
            fs::create_directories(user / "$DEFAULT");
            // Files the user has are kept by the first-run copy.
            std::ofstream(user / "$DEFAULT" / "MHJF.INI", std::ios::binary)
                << robot.substr(0, robot.find("[Limits]"));
        };
        ParameterFilesFrameTest::SetUp();
    }
    fs::path user;
};

TEST_F(DamagedDefaultSetTest, IsNotCopiedOverTheCurrentSet)
{
    ASSERT_TRUE(PumpUntil([this] { return !frame->IsInitInProgress(); }));
    Pump(100);
    EXPECT_EQ(ReadAll(user / "$CURRENT" / "MHJF.INI"),
              ReadAll(ShippedSets() / "$CURRENT" / "MHJF.INI"));
    const std::vector<std::string> texts = boxes.texts();
    const bool reported = std::any_of(texts.begin(), texts.end(), [](const std::string &text) {
        return text.find("$DEFAULT") != std::string::npos
               && text.find("MHJF.INI has no [Limits] section") != std::string::npos;
    });
    EXPECT_TRUE(reported) << ::testing::PrintToString(texts);
}

} // namespace
