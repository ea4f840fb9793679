// The homing progress rows, the workspace result grid and the Cartesian
// calibration window over fakes.
#include "operation/CalibrationWindow.h"
#include "operation/HomingDiagnostic.h"
#include "operation/HomingProgress.h"
#include "tests/operation/OperationFakes.h"
#include "operation/OperationDriver.h"
#include "operation/ParameterSet.h"
#include "operation/WorkspaceAdvOptions.h"
#include "operation/WorkspaceWindow.h"
#include "platform/files/IniFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the homing progress, homing diagnostic, workspace, calibration and advanced options windows
// without a robot. The windows ask for configuration, texts and answers through callbacks that the
// tests supply, so changing a fixture member changes what an open window sees at its next step.
// Searches, moves and saved values end up in a recording driver, while calibration also reads and
// writes real INI files, in a temporary copy of the shipped parameter sets. The last test only
// draws the windows into pictures and is skipped unless a folder is given.
constexpr const char *kShippedSets = SHIPPED_PARAMETER_SETS;

// --- Homing progress ----------------------------------------------------------

struct HomingCase
{
    // Rows are counted from 1, so labels[0] belongs to row 1.
    int type, gripperAxis;
    const char *labels[9];
};

class HomingTest : public ::testing::Test
{
protected:
    CDlgHoming *Make()
    {
        HomingHost host;
        // The callbacks read the fixture's members at the time of the call. A test can therefore
        // change config, kind or connected after Make and see the same window react.
        host.config = [this](ConfigData &out) {
            out = config;
            return configOk;
        };
        host.homingKind = [this] { return kind; };
        host.peripheralConnected = [this](int axis) { return connected[axis]; };
        // Texts come back as their keys, so labels are compared without a language file. Only
        // HomAx needs a real format, because the axis number is put into it: status 3 gives "Axis
        // 3".
        host.text = [](const char *, const char *key) {
            return std::string(key) == "HomAx" ? std::string("Axis %d") : std::string(key);
        };
        window = std::make_unique<CDlgHoming>(host);
        return window.get();
    }
    std::vector<bool> Checks()
    {
        std::vector<bool> checks;
        for (int row = 1; row <= 9; ++row)
            checks.push_back(window->Row(row)->isChecked());
        return checks;
    }

    ConfigData config{};
    bool configOk = true;
    int kind = 0;
    // Indexed by the axis number itself: connected[6] is axis 6.
    bool connected[9] = {};
    std::unique_ptr<CDlgHoming> window;
};

TEST_F(HomingTest, RowsAreRelabelledPerRobotType)
{
    // The robot row follows the robot's last own row and pushes the others down. For type 92 with
    // gripper axis 5, the gripper takes row 6 and the robot row 7, and Ax6Txt is not shown;
    // without a gripper the robot moves up to row 6 and Ax6Txt fills row 7. Type 141 does the same
    // one row earlier. Type 100 has a gripper row even with gripper axis 0.
    const HomingCase cases[] = {
        {92, 5, {"Ax1Txt", "Ax2Txt", "Ax3Txt", "Ax4Txt", "Ax5Txt", "Gripper", "RobTxt", "Ax7Txt", "Ax8Txt"}},
        {92, 0, {"Ax1Txt", "Ax2Txt", "Ax3Txt", "Ax4Txt", "Ax5Txt", "RobTxt", "Ax6Txt", "Ax7Txt", "Ax8Txt"}},
        {141, 4, {"Ax1Txt", "Ax2Txt", "Ax3Txt", "Ax4Txt", "Gripper", "RobTxt", "Ax6Txt", "Ax7Txt", "Ax8Txt"}},
        {141, 0, {"Ax1Txt", "Ax2Txt", "Ax3Txt", "Ax4Txt", "RobTxt", "Ax5Txt", "Ax6Txt", "Ax7Txt", "Ax8Txt"}},
        {100, 0, {"Ax1Txt", "Ax2Txt", "Ax3Txt", "Ax4Txt", "Ax5Txt", "Gripper", "RobTxt", "Ax7Txt", "Ax8Txt"}},
    };
    Make();
    for (const HomingCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.gripperAxis));
        config.systemType = int16_t(c.type);
        config.gripperAxis = int16_t(c.gripperAxis);
        window->Relabel();
        for (int row = 1; row <= 9; ++row)
            EXPECT_EQ(window->Row(row)->text().toStdString(), c.labels[row - 1]) << row;
    }
}

TEST_F(HomingTest, AxesAreTickedOffAsTheyAreReported)
{
    config.systemType = 92;
    config.noOfAxis = 5;
    Make();
    // 255 opens the run and a small number names the axis now being homed. On reaching 3, only
    // axes 1 and 2 are done, so row 3 is still unticked.
    for (uint8_t status : {255, 1, 2, 3})
        window->OnHomingStatus(status);
    EXPECT_EQ(window->AxisText(), "Axis 3");
    EXPECT_EQ(Checks(), (std::vector<bool>{true, true, false, false, false, false, false, false, false}));
    // 64 ends the run: it ticks the axis that was in progress and the row of the robot as a whole.
    window->OnHomingStatus(64);
    EXPECT_TRUE(window->Row(3)->isChecked());
    EXPECT_TRUE(window->Row(6)->isChecked()) << "type 92 without gripper: the robot row";

    // A click does not change a row.
    window->Row(3)->click();
    EXPECT_TRUE(window->Row(3)->isChecked());

    // Without a configuration nothing happens.
    configOk = false;
    window->OnHomingStatus(255);
    EXPECT_TRUE(window->Row(3)->isChecked());
}

TEST_F(HomingTest, RobotOrPeripheralHomingShowsItsRows)
{
    config.systemType = 92;
    // Without a gripper the robot row is row 6, so rows 7, 8 and 9 stand for axes 6, 7 and 8. That
    // is why connected[6] is about row 7 below.
    config.gripperType = 0;
    config.noOfAxis = 7;
    connected[6] = true;
    Make();
    kind = 1;
    window->OnHomingStatus(255);
    EXPECT_TRUE(window->Row(8)->isHidden());
    EXPECT_TRUE(window->Row(9)->isHidden());
    EXPECT_FALSE(window->Row(1)->isHidden());

    // Kind 1 homes the robot and kind 2 the peripheral axes. The same window is used for both, so
    // the next 255 must show rows again that the first run may have hidden.
    kind = 2;
    window->OnHomingStatus(255);
    for (int row = 1; row <= 6; ++row)
        EXPECT_TRUE(window->Row(row)->isHidden()) << row;
    EXPECT_FALSE(window->Row(7)->isHidden()) << "axis 6 is connected";
    EXPECT_TRUE(window->Row(8)->isHidden()) << "axis 7 is not";
}

// --- Homing diagnostic ------------------------------------------------------------

class HomingDiagnosticTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HomingDiagnosticHost host;
        host.hasMainWindow = [] { return true; };
        host.hasConnectedPeripheral = [] { return false; };
        host.text = [](const char *, const char *key) { return std::string(key); };
        // Warnings are collected in order instead of being shown, so no box waits for a click.
        host.warn = [this](const std::string &text) { warnings.push_back(text); };
        window = std::make_unique<DlgHomingDiag>(driver, setup, host);
    }
    // The window works on these two objects, as tests change them after it is built. They are
    // declared before it and so are destroyed after it.
    FakeOperationDriver driver;
    RecordingSetupDriver setup;
    std::vector<std::string> warnings;
    std::unique_ptr<DlgHomingDiag> window;
};

TEST_F(HomingDiagnosticTest, WrongInputIsRefused)
{
    EXPECT_EQ(window->Axis()->count(), 8);
    window->Velocity()->setCurrentText(QStringLiteral("0"));
    EXPECT_EQ(window->RunSearch(1), 0);
    // The velocity box was last set to 0, which is refused too. That the second warning names the
    // axis shows that the axis is checked before the velocity.
    window->Axis()->clear();
    EXPECT_EQ(window->RunSearch(1), 0);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Invalid velocity", "Invalid axis number"}));
    EXPECT_TRUE(setup.searches.empty());
}

// The velocity as the user types it into the box and presses Go: digits of
// other scripts were refused as no number; what is searched with is what the
// box shows, or nothing with the warning.
TEST_F(HomingDiagnosticTest, TheVelocityTypedIsTheVelocitySearchedWith)
{
    struct Case
    {
        QString typed;
        // 0 can mark a refused case because a velocity of 0 is itself refused.
        int velocity; // 0: refused
    };
    // Blanks around the number are dropped and a minus sign is kept. 2147483648 is one more than a
    // 32-bit int can hold and must be refused, not wrapped to a negative velocity.
    const Case cases[] = {
        {QStringLiteral("\u0661\u0660\u0660\u0660\u0660"), 10000}, // Arabic-Indic
        {QStringLiteral("\uFF15\uFF10\uFF10"), 500},               // fullwidth
        {QStringLiteral(" 2500 "), 2500},
        {QStringLiteral("-\u0665\u0660\u0660"), -500},
        {QStringLiteral("2147483648"), 0},
        {QStringLiteral("0"), 0},
        {QStringLiteral("   "), 0},
        {QStringLiteral("-"), 0},
    };
    // The button is found by its caption, so the test presses what the user presses instead of
    // calling RunSearch.
    QPushButton *go = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Go"))
            go = button;
    ASSERT_NE(go, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Both logs are emptied for each case, since the checks below count what this one case
        // added.
        warnings.clear();
        setup.searches.clear();
        QLineEdit *field = window->Velocity()->lineEdit();
        // The old value is deleted and the new one sent key by key, because setting the text
        // directly would pass by any check the field makes on typed input.
        field->selectAll();
        field->del();
        for (QChar ch : c.typed) {
            // Key code 0 is enough: a line edit inserts the text the event carries, and most of
            // these characters have no key of their own.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &press);
        }
        // This tells a key refused by the field apart from a number refused by the search.
        ASSERT_EQ(window->Velocity()->currentText(), c.typed) << "the box refused a key";
        go->click();
        if (c.velocity) {
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            ASSERT_EQ(setup.searches.size(), 1u);
            // Element 0 of a recorded search is the axis index and element 1 the velocity.
            EXPECT_EQ(setup.searches[0][1], c.velocity);
        } else {
            EXPECT_EQ(warnings, std::vector<std::string>{"Invalid velocity"});
            EXPECT_TRUE(setup.searches.empty());
        }
    }
}

TEST_F(HomingDiagnosticTest, FoundPulseIsVisitedAndCheckedOnItsOwnAxis)
{
    // The list counts from 0, so index 2 is axis 3, and the same 2 selects its flag in pulses and
    // appears in the recorded search and target.
    window->Axis()->setCurrentIndex(2); // axis 3
    window->United()->click();
    EXPECT_FALSE(window->HomeSwitch()->isEnabled());
    setup.foundIndex = 4321;
    // The fake reports the axis as moving three times before it stands still. The window must wait
    // through them, which gives the three pumps checked below.
    setup.movingPolls = 3;
    setup.pulses[2] = 1;
    EXPECT_EQ(window->RunSearch(1), 1);
    ASSERT_EQ(setup.searches.size(), 1u);
    EXPECT_EQ(setup.searches[0], (std::array<int, 5>{2, 10000, 1, 0, 1}));
    // The target is the vector, the axis index and the position: LDRXA, 2 and the index pulse
    // found at 4321.
    EXPECT_EQ(setup.targets, std::vector<std::string>{"LDRXA2:4321"});
    EXPECT_EQ(setup.pumps, 3) << "the flags are read after the move";
    QTableWidget *grid = window->Grid();
    EXPECT_EQ(grid->item(1, 1)->text(), "");
    EXPECT_EQ(grid->item(1, 2)->text(), "4321");
    EXPECT_EQ(grid->item(1, 3)->text(), "4321");

    // Axis 1 reads its own flag, and a missing pulse is no success.
    setup.pulses[2] = 0;
    setup.pulses[0] = 0;
    EXPECT_EQ(window->MoveAxisTo(0, 10), 0);
    // The same move now succeeds with nothing changed but the flag of axis 1, so the result
    // depends on the pulse and not only on the move.
    setup.pulses[0] = 1;
    EXPECT_EQ(window->MoveAxisTo(0, 10), 1);
}

// --- Workspace ------------------------------------------------------------------

TEST(WorkspaceWindowTest, GridShowsFoundStandardAndDifference)
{
    RecordingSetupDriver driver;
    ConfigData config{};
    config.systemType = 141;
    CDetermineRobotWorkspace window(driver, [&](ConfigData &out) {
        out = config;
        return true;
    });
    WorkspaceRecord record{};
    record.axisCount = 3;
    // Ranges are in thousandths and shown with two decimals in seven characters: 123456 becomes "
    // 123.46", 120000 becomes " 120.00" and the difference of 3456 becomes "   3.46".
    record.foundJointRange[0] = 123456;
    record.defaultJointRange[0] = 120000;
    window.SetResult(record);
    window.FillGrid();
    QTableWidget *grid = window.Grid();
    EXPECT_EQ(grid->item(1, 1)->text(), " 123.46");
    EXPECT_EQ(grid->item(2, 1)->text(), " 120.00");
    EXPECT_EQ(grid->item(3, 1)->text(), "   3.46");
    // The third axis of type 141 is shown in millimetres.
    EXPECT_EQ(grid->item(0, 3)->text(), "3(mm)");
    // Columns 4 and 5 lie past the three axes of the record and share one text for not applicable.
    // Column 2 has a value, even if it is 0, and must look different.
    EXPECT_EQ(grid->item(1, 4)->text(), grid->item(3, 5)->text()) << "not applicable";
    EXPECT_NE(grid->item(1, 4)->text(), grid->item(1, 2)->text());

    // A result with too many axes leaves the grid.
    record.axisCount = 6;
    // Set to 0 so that a grid filled in spite of the axis count would show it; the old " 123.46"
    // proves that it was left alone.
    record.foundJointRange[0] = 0;
    window.SetResult(record);
    window.FillGrid();
    EXPECT_EQ(grid->item(1, 1)->text(), " 123.46");

    window.OnCancel();
    window.OnActual();
    window.OnStandard();
    // Cancelling saves nothing, taking the actual ranges saves 1 and taking the standard ones
    // saves 0.
    EXPECT_EQ(driver.saved, (std::vector<int>{1, 0}));
}

// --- Cartesian calibration --------------------------------------------------------

// The names the robot's configuration gives the files of tabs 0 to 8.
const char *const kFiles[] = {"MHJF.INI",   "MHJF_S.INI", "MHJF_L.INI", "MHJF_U.INI", "MHJF_R.INI",
                              "MHJF_B.INI", "MHJF_T.INI", "NOC.INI",    "NOC.INI"};

// The shipped parameter sets of the robot, in a folder of the test's own.
class CalibrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process number keeps test programs running at the same time out of each other's
        // folder. Whatever an earlier run left under the same name is removed first.
        root = fs::temp_directory_path() / ("kestrane-calib-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        // The tests write into these sets, so they work on copies and the shipped ones stay as
        // they are.
        for (const char *set : {"$DEFAULT", "$CURRENT", "$3kg", "$4kg"}) {
            ASSERT_TRUE(fs::is_directory(fs::path(kShippedSets) / set)) << set << " is not shipped";
            fs::copy(fs::path(kShippedSets) / set, root / set, fs::copy_options::recursive);
        }
        ParameterSetHost setHost;
        // Joining an empty name adds the closing separator to the folder.
        setHost.folder = [this] { return (root / "").string(); };
        // The names the robot's configuration gives its files.
        setHost.fileName = [](int tab, std::string &name) {
            name = kFiles[tab];
            return true;
        };
        setHost.fullAccess = [] { return false; };
        setHost.description = [](int, const std::string &key) { return key; };
        setHost.text = [](const char *, const char *key) { return std::string(key); };
        setHost.report = [this](const std::string &text) { reports.push_back(text); };
        sets = std::make_unique<ParameterSets>(driver, setHost);
        CalibrationHost host;
        // The window gets the same folder and file names as the sets, so both work on the same
        // files.
        host.folder = setHost.folder;
        host.fileName = setHost.fileName;
        host.systemType = [this] { return systemType; };
        host.report = setHost.report;
        host.text = setHost.text;
        // The window is given *sets, so the sets must be built first; being declared before the
        // window, they also outlive it.
        window = std::make_unique<DlgCalibCartCoordParam>(driver, *sets, host);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string HorizPos(const char *set, int axis)
    {
        // The axis number is also the index into kFiles, whose entry 0 is the robot's own file:
        // axis 1 is kept in MHJF_S.INI.
        return ini::ReadString((root / set / kFiles[axis]).string(), "Cartesian", "HorizPos");
    }
    // Default offsets for the first two axes in the delivered robot file.
    void DefaultOffsets()
    {
        const std::string robot = (root / "$DEFAULT" / "MHJF.INI").string();
        ASSERT_TRUE(
            ini::WriteString(robot, "DefaultEncOffsetFromHome", "EncOffsetFromHomeAxis_1", "11"));
        ASSERT_TRUE(
            ini::WriteString(robot, "DefaultEncOffsetFromHome", "EncOffsetFromHomeAxis_2", "22"));
    }
    // Column 1 is axis 1. Row 1 holds the default offsets and row 2 the current values, which the
    // user can edit.
    std::string Cell(int row, int column) { return window->Grid()->item(row, column)->text().toStdString(); }

    fs::path root;
    RecordingSetupDriver driver;
    int systemType = 92;
    std::vector<std::string> reports;
    std::unique_ptr<ParameterSets> sets;
    std::unique_ptr<DlgCalibCartCoordParam> window;
};

TEST_F(CalibrationTest, FillShowsDefaultsAndCurrentValues)
{
    // The delivered robot file has no default offsets: all show 0.
    window->Fill();
    for (int axis = 1; axis <= 5; ++axis)
        EXPECT_EQ(Cell(1, axis), "0") << axis;
    DefaultOffsets();
    ASSERT_TRUE(ini::WriteString((root / "$DEFAULT" / "MHJF_S.INI").string(), "Cartesian",
                                 "HorizPos", "5"));
    // The files were changed behind the window's back, so only another Fill brings the new values
    // into the grid.
    window->Fill();
    EXPECT_EQ(Cell(1, 1), "11");
    EXPECT_EQ(Cell(1, 2), "22");
    EXPECT_EQ(Cell(1, 3), "0");
    EXPECT_EQ(Cell(2, 1), "5");
    EXPECT_FALSE(window->Grid()->isColumnHidden(5));
    // Column 5 is the fifth axis, which is shown for type 92 and hidden for type 141.
    systemType = 141;
    window->Fill();
    EXPECT_TRUE(window->Grid()->isColumnHidden(5));
}

TEST_F(CalibrationTest, ApplyWritesEverySetCurrentAndTheDriver)
{
    DefaultOffsets();
    window->Fill();
    // Copies the default row into the editable row, which is the one that OnApply takes its values
    // from.
    window->OnGetDefault();
    EXPECT_EQ(window->OnApply(), 1);
    for (const char *set : {"$DEFAULT", "$3kg", "$4kg", "$CURRENT"}) {
        SCOPED_TRACE(set);
        EXPECT_EQ(HorizPos(set, 1), "11");
        EXPECT_EQ(HorizPos(set, 2), "22");
        EXPECT_EQ(HorizPos(set, 5), "0");
    }
    // Fifteen calls are five axes for each of the three delivered sets.
    EXPECT_EQ(driver.calls.size(), 15u);
    EXPECT_EQ(driver.calls.front(), "HorizPos@1=11");

    window->OnGetActual();
    EXPECT_EQ(Cell(2, 3), "3000");
    // When the driver cannot give a position, the typed 7 must stay in the cell.
    driver.positionResult = 0;
    window->Grid()->item(2, 3)->setText("7");
    window->OnGetActual();
    EXPECT_EQ(Cell(2, 3), "7");
}

// A count is read as every number field reads it: digits of other scripts
// are digits, a sign and leading zeros are allowed; the sets, the set in
// use, the driver and the grid get it as the program writes numbers. A
// refused one is named as typed, not as '?'.
TEST_F(CalibrationTest, TypedCountsAreReadAsEveryFieldReadsThem)
{
    struct Case
    {
        const char *typed; // UTF-8
        const char *written;
    } cases[] = {
        {"\xD9\xA5\xD9\xA0", "50"}, // Arabic-Indic "50"
        {"+05", "5"},
        {" -0012 ", "-12"},
        {"\xEF\xBC\x97", "7"}, // fullwidth seven
    };
    window->Fill();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        driver.calls.clear();
        window->Grid()->item(2, 2)->setText(QString::fromUtf8(c.typed));
        ASSERT_EQ(window->OnApply(), 1) << ::testing::PrintToString(reports);
        for (const char *set : {"$DEFAULT", "$3kg", "$4kg", "$CURRENT"})
            EXPECT_EQ(HorizPos(set, 2), c.written) << set;
        // The cell is rewritten too: after typing " -0012 " it shows -12.
        EXPECT_EQ(Cell(2, 2), c.written);
        EXPECT_NE(std::find(driver.calls.begin(), driver.calls.end(),
                            std::string("HorizPos@2=") + c.written),
                  driver.calls.end())
            << ::testing::PrintToString(driver.calls);
    }
    reports.clear();
    window->Grid()->item(2, 2)->setText(QString::fromUtf8("\xD9\xA5x"));
    EXPECT_EQ(window->OnApply(), 0);
    // The digit outside ASCII is named by its code point, while the plain x is shown as it is.
    EXPECT_EQ(reports, std::vector<std::string>{"Invalid encoder count for axis 2: U+0665x"});
    // 7 is from the last accepted case, so the refused count did not reach the file.
    EXPECT_EQ(HorizPos("$DEFAULT", 2), "7");
}

TEST_F(CalibrationTest, BadOrRefusedValuesLeaveTheDeliveredSets)
{
    window->Fill();
    // The last value does not fit into 32 bits; the others are no whole number or nothing at all.
    for (const char *typed : {"12x", "", "1.5", "99999999999"}) {
        SCOPED_TRACE(typed);
        reports.clear();
        window->Grid()->item(2, 2)->setText(QString::fromLatin1(typed));
        EXPECT_EQ(window->OnApply(), 0);
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_EQ(HorizPos("$DEFAULT", 1), "0");
        // Not even axis 1 was sent, although its value is good: the counts are checked before the
        // first one goes to the driver.
        EXPECT_TRUE(driver.calls.empty());
    }
    window->Grid()->item(2, 2)->setText(QStringLiteral("40"));
    // The count 40 is valid this time, but the driver turns it down. The sets must then keep their
    // 0, including the one in use.
    driver.acceptParameter = 0;
    reports.clear();
    EXPECT_EQ(window->OnApply(), 0);
    EXPECT_EQ(reports.size(), 3u) << "one report per set";
    EXPECT_EQ(HorizPos("$DEFAULT", 2), "0");
    EXPECT_EQ(HorizPos("$CURRENT", 2), "0");

    // The picture is an extra for looking at and is made only when the variable names a folder.
    const QByteArray shots = qgetenv("KESTRANE_SHOTS");
    if (!shots.isEmpty()) {
        window->show();
        QApplication::processEvents();
        EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(shots) + "/calibration.png"));
    }
}

} // namespace

namespace {

TEST(AdvancedOptionsTest, CheckingAdvancedAsksAndCancelUnchecks)
{
    std::vector<std::string> asked;
    bool answer = false;
    // The full stop added to each key shows in the question where one text ends and the next
    // begins, so their order is checked as well.
    CDlgAdvOptions dialog([](const char *, const char *key) { return std::string(key) + "."; },
                          [&](const std::string &text) {
                              asked.push_back(text);
                              return answer;
                          });
    dialog.Advanced()->click();
    // The click ticks the box first and the question comes after it, so a refusal has to take the
    // tick away again.
    EXPECT_FALSE(dialog.Advanced()->isChecked());
    EXPECT_EQ(asked, std::vector<std::string>{"Warning1.Warning2.Warning3."});
    answer = true;
    dialog.Advanced()->click();
    EXPECT_TRUE(dialog.Advanced()->isChecked());
    dialog.Advanced()->click(); // unchecking asks nothing
    EXPECT_EQ(asked.size(), 2u);
    dialog.Vision()->click();
    dialog.accept();
    // accept copies the boxes into the members. The third click had unticked Advanced, and Vision
    // was ticked without a question.
    EXPECT_EQ(dialog.m_advancedCommands, 0);
    EXPECT_EQ(dialog.m_visionCommands, 1);
}

} // namespace

namespace {

// With KESTRANE_SHOTS set to a folder, the windows are drawn into PNG files
// there to be looked at.
TEST(SetupWindowsPictures, DrawEveryWindow)
{
    const QByteArray folder = qgetenv("KESTRANE_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KESTRANE_SHOTS not set";
    RecordingSetupDriver setup;
    FakeOperationDriver driver;
    HomingHost homingHost;
    homingHost.config = [](ConfigData &out) {
        out = {};
        out.systemType = 92;
        out.noOfAxis = 6;
        return true;
    };
    homingHost.homingKind = [] { return 0; };
    homingHost.peripheralConnected = [](int) { return true; };
    homingHost.text = [](const char *, const char *key) {
        return std::string(key) == "HomAx" ? std::string("Homing axis %d") : std::string(key);
    };
    CDlgHoming homing(homingHost);
    homing.show();
    // Stops in the middle of a run, so the picture shows ticked and unticked rows together.
    for (uint8_t status : {255, 1, 2, 3})
        homing.OnHomingStatus(status);
    HomingDiagnosticHost diagHost;
    diagHost.hasMainWindow = [] { return true; };
    diagHost.hasConnectedPeripheral = [] { return false; };
    diagHost.text = [](const char *, const char *key) { return std::string(key); };
    diagHost.warn = [](const std::string &) {};
    DlgHomingDiag diag(driver, setup, diagHost);
    diag.show();
    CDetermineRobotWorkspace workspace(setup, [](ConfigData &out) {
        out = {};
        out.systemType = 92;
        return true;
    });
    WorkspaceRecord record{};
    record.axisCount = 4;
    for (int i = 0; i < 4; ++i) {
        // The ranges grow by 1000 per axis, so the differences run from 3456 to 6456 and the
        // columns can be told apart.
        record.foundJointRange[i] = 123456 + 1000 * i;
        record.defaultJointRange[i] = 120000;
    }
    workspace.SetResult(record);
    workspace.show();
    CDlgAdvOptions options([](const char *, const char *key) { return std::string(key); },
                           [](const std::string &) { return true; });
    options.show();
    // Lets the shown windows be laid out and painted before they are grabbed.
    QApplication::processEvents();
    const std::pair<QWidget *, const char *> windows[] = {
        {&homing, "homing"}, {&diag, "diagnostic"}, {&workspace, "workspace"}, {&options, "options"}};
    for (const auto &[window, name] : windows)
        EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png"));
}

} // namespace
