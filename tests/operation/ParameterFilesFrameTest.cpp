// The shipped parameter sets as the program's windows read them: the
// application starts on the installed data (the real driver in simulation),
// and the parameter editor and the charts find the very files the driver
// reads, under the names the robot configuration gives them.
#include "../mainframe/RealDriverPacing.h"
#include "../mainframe/FrameTestSupport.h"

#include "operation/CalibrationWindow.h"
#include "operation/ChartsFrame.h"
#include "operation/ChartsView.h"
#include "operation/DlgSetParamEx.h"
#include "operation/ParameterSet.h"
#include "operation/WorkspaceWindow.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTabBar>
#include <QTableWidget>

#include "driver/DriverConfig.h"
#include "driver/ZR700.h"

#include <algorithm>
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

// Open of a set whose files cannot be read: an empty folder beside the sets,
// and a set whose copy was cut short (its robot file changed, its axis L
// file cut to nothing). One box names the set, the file and why; the editor
// stays on the set it showed, its caption and its values alike.
TEST_F(ParameterFilesFrameTest, OpeningASetThatCannotBeReadKeepsTheSetShown)
{
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::SetParameters), true);
    auto *editor = qobject_cast<CDlgSetParamEx *>(
        frame->ToolWindow(static_cast<int>(NeighbourWindow::SetParameters)));
    ASSERT_NE(editor, nullptr);
    ParameterSets &sets = editor->Sets();
    const fs::path shown = sets.SetPath(sets.Selected());
    const fs::path cut = sets.SetPath("CUT");
    fs::create_directories(sets.SetPath("EMPTY"));
    fs::create_directories(cut);
    // The robot file is read first, the axis L file third.
    const std::string axisFile = "MHJF_L.INI";
    for (const auto &entry : fs::directory_iterator(shown)) {
        std::string bytes = ReadAll(entry.path());
        const std::string name = entry.path().filename().string();
        if (name == axisFile)
            bytes.clear();
        if (const size_t at = bytes.find("GripperType=1"); at != std::string::npos)
            bytes.replace(at, 13, "GripperType=2");
        std::ofstream(cut / name, std::ios::binary) << bytes;
    }
    ASSERT_TRUE(fs::exists(cut / axisFile));
    // A set whose robot file is a named pipe: refused, never waited on.
    const fs::path piped = sets.SetPath("PIPED");
    fs::create_directories(piped);
    for (const auto &entry : fs::directory_iterator(shown))
        fs::copy_file(entry.path(), piped / entry.path().filename());
    fs::remove(piped / "MHJF.INI");
    ASSERT_EQ(::mkfifo((piped / "MHJF.INI").c_str(), 0644), 0);

    struct Case
    {
        const char *set;
        std::string file;
        const char *reason;
    };
    const Case cases[] = {{"EMPTY", "MHJF.INI", "No such file or directory"},
                          {"CUT", axisFile, "empty"},
                          {"PIPED", "MHJF.INI", "not a file"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        const std::string selected = sets.Selected();
        const QString caption = editor->windowTitle();
        const std::vector<ParameterRecord> robot = sets.List(0);
        boxes.boxes.clear();
        bool picked = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            auto *list = dialog ? dialog->findChild<QListWidget *>() : nullptr;
            if (!list)
                return;
            const auto found = list->findItems(QString::fromLatin1(c.set), Qt::MatchExactly);
            if (found.isEmpty())
                return;
            poll.stop();
            picked = true;
            list->setCurrentItem(found.front());
            dialog->findChild<QPushButton *>()->click();
        });
        poll.start();
        editor->Action(32977)->trigger(); // Open
        poll.stop();
        ASSERT_TRUE(picked) << c.set << " is not offered";
        ASSERT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
        const std::string box = boxes.texts().front();
        for (const std::string &part : {std::string(c.set), c.file, std::string(c.reason)})
            EXPECT_NE(box.find(part), std::string::npos) << part << " not in: " << box;
        EXPECT_EQ(sets.Selected(), selected);
        EXPECT_EQ(editor->windowTitle(), caption);
        ASSERT_EQ(sets.List(0).size(), robot.size());
        for (size_t i = 0; i < robot.size(); ++i)
            EXPECT_EQ(sets.List(0)[i].value, robot[i].value) << robot[i].key;
        EXPECT_EQ(ValueOf(*editor->Grid(), "GripperType"), "1");
    }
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

// The calibration window as the user reaches it: Ctrl+Alt+C with the maker's
// controller, values typed into the current row, Apply.
class CalibrationFrameTest : public ParameterFilesFrameTest
{
protected:
    DlgCalibCartCoordParam *Open()
    {
        g_iniService->Settings().usingHalvornexRobotController = 1;
        frame->Router().refresh();
        EXPECT_TRUE(frame->Router().execute(cmd::ID_CALIB_CART_PARAM));
        return qobject_cast<DlgCalibCartCoordParam *>(frame->ToolWindow(kCalibration));
    }
    static QPushButton *Button(QWidget *window, const char *text)
    {
        for (QPushButton *button : window->findChildren<QPushButton *>())
            if (button->text() == QLatin1String(text))
                return button;
        return nullptr;
    }
    std::string HorizPos(const std::string &set, int axis)
    {
        char file[300] = {};
        EXPECT_TRUE(g_iniService->GetRobotIniFileName(axis, file, sizeof file));
        return ini::ReadString(operations.Parameters()->SetPath(set) + "/" + file, "Cartesian",
                               "HorizPos", "");
    }
    // The driver starts again, as a change of mode does.
    void RestartDriver()
    {
        frame->InitializeController(0);
        ASSERT_TRUE(PumpUntil([this] { return !frame->IsInitInProgress(); }));
        Pump(50);
    }
    static constexpr int kCalibration = static_cast<int>(NeighbourWindow::CartesianCalibration);
    const char *typed[5] = {"24594", "-14405", "3100", "-250", "77"};
};

TEST_F(CalibrationFrameTest, ApplyWritesTheDeliveredSetsAndTheNextStartUsesThem)
{
    DlgCalibCartCoordParam *window = Open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    for (int axis = 1; axis <= 5; ++axis)
        window->Grid()->item(2, axis)->setText(QString::fromLatin1(typed[axis - 1]));
    ASSERT_NE(Button(window, "A&pply"), nullptr);
    Button(window, "A&pply")->click();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    for (const char *set : {"$DEFAULT", "$3kg", "$CURRENT"})
        for (int axis = 1; axis <= 5; ++axis)
            EXPECT_EQ(HorizPos(set, axis), typed[axis - 1]) << set << " axis " << axis;
    // The editor shows the last set written.
    EXPECT_EQ(operations.Parameters()->Selected(), "$3kg");

    RestartDriver();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_EQ(HorizPos("$CURRENT", 2), typed[1]);
}

// A delivered set the user's folder lost is reported, and never becomes the
// set that every start of the driver copies.
TEST_F(CalibrationFrameTest, AMissingSetIsReportedAndNotSelected)
{
    namespace fs = std::filesystem;
    ParameterSets *sets = operations.Parameters();
    ASSERT_TRUE(sets->SetExists("$3kg"));
    fs::remove_all(sets->SetPath("$3kg"));
    DlgCalibCartCoordParam *window = Open();
    ASSERT_NE(window, nullptr);
    for (int axis = 1; axis <= 5; ++axis)
        window->Grid()->item(2, axis)->setText(QString::fromLatin1(typed[axis - 1]));
    EXPECT_EQ(window->OnApply(), 0);
    const std::vector<std::string> reported = boxes.texts();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("$3kg"), std::string::npos) << reported[0];
    EXPECT_EQ(HorizPos("$DEFAULT", 1), typed[0]);
    EXPECT_EQ(sets->Selected(), "$DEFAULT");
    EXPECT_FALSE(sets->SetExists("$3kg"));

    RestartDriver();
    EXPECT_EQ(boxes.texts(), reported) << "the start copied a set that is not there";
}

// Every cell of a grid shows its whole text, and the grid lies whole inside
// its window, which lies whole inside the frame the user sees.
void ExpectReadable(const QTableWidget &grid, QWidget *host)
{
    const QWidget *window = grid.parentWidget();
    EXPECT_TRUE(window->rect().contains(grid.geometry()))
        << "grid " << grid.width() << "x" << grid.height() << " in a window of " << window->width()
        << "x" << window->height();
    if (host != window) {
        EXPECT_TRUE(host->rect().contains(window->geometry()))
            << "window " << window->width() << "x" << window->height() << " in a frame of "
            << host->width() << "x" << host->height();
    }
    for (int column = 0; column < grid.columnCount(); ++column) {
        if (grid.isColumnHidden(column))
            continue;
        for (int row = 0; row < grid.rowCount(); ++row) {
            const QTableWidgetItem *item = grid.item(row, column);
            const QString text = item ? item->text() : QString();
            EXPECT_GT(grid.columnWidth(column), grid.fontMetrics().horizontalAdvance(text))
                << "cell (" << row << ", " << column << ") \"" << text.toStdString() << "\"";
        }
    }
}

// The workspace result as the driver hands it to the main window: every value
// can be read, and each of the three buttons closes the whole window.
TEST_F(ParameterFilesFrameTest, TheWorkspaceResultIsReadableAndItsButtonsCloseTheWindow)
{
    const int id = static_cast<int>(NeighbourWindow::RobotWorkspace);
    WorkspaceRecord record{};
    record.group = 'A';
    record.axisCount = 4;
    for (int axis = 0; axis < 4; ++axis) {
        record.foundJointRange[axis] = 123456 + 1000 * axis; // [thousandths of a degree]
        record.defaultJointRange[axis] = 120000;
    }
    const QByteArray message(reinterpret_cast<const char *>(&record), sizeof record);
    for (const char *button : {"cancel", "actual", "standard"}) {
        SCOPED_TRACE(button);
        frame->OnWorkspaceResult(message);
        auto *window = qobject_cast<CDetermineRobotWorkspace *>(frame->ToolWindow(id));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(frame->IsToolWindowVisible(id));
        QWidget *host = frame->ArrangedHost(window);
        ASSERT_NE(host, window) << "a window of the main window's client";
        Pump(20);
        EXPECT_EQ(window->Grid()->item(1, 5)->text().toStdString(),
                  g_iniService->GetText("DetermineRobotWorkspaceDialog", "NotApplicable"));
        ExpectReadable(*window->Grid(), host);
        auto *push = window->findChild<QPushButton *>(QLatin1String(button));
        ASSERT_NE(push, nullptr);
        push->click();
        EXPECT_FALSE(host->isVisible()) << "an empty frame is left";
        EXPECT_FALSE(frame->IsToolWindowVisible(id));
    }
}

// The robot's encoder counts, taken with Get Actual Encoders, can be read
// in the grid once the robot stands away from its home.
TEST_F(CalibrationFrameTest, ActualEncodersCanBeRead)
{
    // The group-A vector of the program; its point 1 a pose away from home.
    const int32_t target[5] = {24594, -14405, 31000, -20750, 12345}; // [encoder counts]
    ASSERT_EQ(::SetEncoders("LDRXA", 1, target, 5, 0), 1);
    ASSERT_EQ(::MoveJoint("LDRXA", 1, nullptr, 0), 1);
    int32_t encoders[8] = {};
    ASSERT_TRUE(PumpUntil([&] {
        int32_t joints[8], pose[8];
        return ::GetCurrentPosition(&encoders, &joints, &pose) == 1 && encoders[0] == target[0]
               && encoders[1] == target[1] && encoders[4] == target[4] && !frame->IsBusy();
    })) << encoders[0]
        << " " << encoders[1];

    DlgCalibCartCoordParam *window = Open();
    ASSERT_NE(window, nullptr);
    QPushButton *actual = Button(window, "Get &Actual Encoders");
    ASSERT_NE(actual, nullptr);
    actual->click();
    Pump(20);
    EXPECT_EQ(window->Grid()->item(2, 1)->text(), QStringLiteral("24594"));
    EXPECT_EQ(window->Grid()->item(2, 2)->text(), QStringLiteral("-14405"));
    ExpectReadable(*window->Grid(), frame->ArrangedHost(window));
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
            // The driver as a new process has it: the start starts it.
            driver::CONFIG().mode = 0;
        };
        ParameterFilesFrameTest::SetUp();
    }
    // Closed as a user closes it: the driver whose start-up failed is ended
    // for the start of the next test.
    void TearDown() override
    {
        if (frame) {
            EXPECT_TRUE(frame->close());
        }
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

// One failure, one box: the start refuses the cut set and the driver's
// start-up, which reads the delivered set too, refuses it as well; the user
// hears of it once, from the driver, which names the file and what it lacks.
// Each start-up asked for again (On-Line, which the shipped settings refuse and
// fall back from) says it once more, and nothing else does; mended, the set is
// taken by the next start-up without a word.
TEST_F(DamagedDefaultSetTest, IsSaidOnceWhateverStartsTheDriverAgain)
{
    const auto said = [this] {
        const std::vector<std::string> texts = boxes.texts();
        return std::count_if(texts.begin(), texts.end(), [](const std::string &text) {
            return text.find("$DEFAULT") != std::string::npos;
        });
    };
    const auto settled = [this] { return !frame->IsInitInProgress() && !frame->IsBusy(); };
    ASSERT_TRUE(PumpUntil([&] { return said() >= 1 && settled(); }));
    Pump(200);
    ASSERT_EQ(said(), 1) << ::testing::PrintToString(boxes.texts());
    EXPECT_NE(boxes.texts()[0].find("MHJF.INI has no ["), std::string::npos) << boxes.texts()[0];

    const auto startAgain = [&] {
        const size_t before = boxes.boxes.size();
        frame->Router().refresh();
        ASSERT_TRUE(frame->Router().execute(cmd::IDM_ONLINE));
        ASSERT_TRUE(PumpUntil([&] { return settled() && boxes.boxes.size() > before; }))
            << ::testing::PrintToString(boxes.texts());
        Pump(200);
    };
    startAgain();
    EXPECT_EQ(said(), 2) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(ReadAll(user / "$CURRENT" / "MHJF.INI"),
              ReadAll(ShippedSets() / "$CURRENT" / "MHJF.INI"));

    fs::copy_file(ShippedSets() / "$DEFAULT" / "MHJF.INI", user / "$DEFAULT" / "MHJF.INI",
                  fs::copy_options::overwrite_existing);
    std::ofstream(user / "$DEFAULT" / "MHJF.INI", std::ios::binary | std::ios::app)
        << "; mended\r\n";
    startAgain();
    EXPECT_EQ(said(), 2) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(ReadAll(user / "$CURRENT" / "MHJF.INI"),
              ReadAll(user / "$DEFAULT" / "MHJF.INI"));
}

} // namespace

namespace {

// A robot file of the delivered set that is no text at all (random bytes
// with zeros): the box names the set, the file and that it is not text,
// once, and the set in use stays.
class BinaryDefaultSetTest : public ParameterFilesFrameTest
{
protected:
    void SetUp() override
    {
        waitForDriver = false;
        prepare = [this] {
            user = fs::path(GetDataAppFolder(kAppFolderName, false)) / "Par" / "MHJF";
            fs::create_directories(user / "$DEFAULT");
            std::string bytes;
            for (int i = 0; i < 2048; ++i)
                bytes += char((i * 73 + 11) % 256);
            std::ofstream(user / "$DEFAULT" / "MHJF.INI", std::ios::binary) << bytes;
            driver::CONFIG().mode = 0; // as a new process has it
        };
        ParameterFilesFrameTest::SetUp();
    }
    fs::path user;
};

TEST_F(BinaryDefaultSetTest, SaysItIsNotTextOnce)
{
    // The driver's start-up, which reads the delivered set too, says it.
    ASSERT_TRUE(PumpUntil([this] {
        return !boxes.boxes.empty() && !frame->IsInitInProgress() && !frame->IsBusy();
    }));
    Pump(200);
    EXPECT_EQ(ReadAll(user / "$CURRENT" / "MHJF.INI"),
              ReadAll(ShippedSets() / "$CURRENT" / "MHJF.INI"));
    const std::vector<std::string> texts = boxes.texts();
    const auto count = std::count_if(texts.begin(), texts.end(), [](const std::string &text) {
        return text.find("$DEFAULT") != std::string::npos;
    });
    EXPECT_EQ(count, 1) << ::testing::PrintToString(texts);
    const bool reported = std::any_of(texts.begin(), texts.end(), [](const std::string &text) {
        return text.find("MHJF.INI is not a text file") != std::string::npos;
    });
    EXPECT_TRUE(reported) << ::testing::PrintToString(texts);
    for (const std::string &text : texts)
        EXPECT_EQ(text.find("section"), std::string::npos) << text;
}

} // namespace
