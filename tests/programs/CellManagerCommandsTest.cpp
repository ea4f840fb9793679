// SendMessage, SendCommand and SendQCMessage: what reaches the station-driver
// window, and when a line fails.
#include "EditorFixture.h"
#include "FakeProgramDriver.h"

#include "programs/CellManagerLink.h"
#include "programs/DlgCellManager.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

using namespace testing_programs;

namespace {

// Takes the place of the link to the station-driver window. It notes each message in order and
// answers the two questions from fields that a test can change in mid-run.
class RecordingLink : public CellManagerLink
{
public:
    int StationMode() const override { return mode; }
    bool CanReportToManager() const override { return reports; }
    void Send(int message, const std::string &text) override { sent.push_back({message, text}); }
    // Tests set this to choose the station mode. In the default 0 messages go out, while modes 1,
    // 2 and 4 hold them back.
    int mode = 0;
    bool reports = true;
    std::vector<std::pair<int, std::string>> sent;
};

// Runs single lines through a real view, with a fake driver below it and a recording link beside
// it.
class CellManagerCommandsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Must be set before BuildCommandList, which registers the messaging commands for a
        // station driver; the loop below stops the test early if one is absent.
        host.stationDriver = true;
        services->SetDriver(driver);
        services->BuildCommandList();
        for (int code : {87, 96, 97})
            ASSERT_TRUE(services->IsCommandRegistered(code)) << code;
        std::string n = "N";
        // With N at 2, a parameter "N" is sent as " 2" and the text G'N' as "G2".
        services->Variables().Set(n, 2);
        view = Open(kMainProgram, {Line(44, {"X"})})->View();
        SetCellManagerLink(&link);
    }
    void TearDown() override
    {
        // The link is a member of the fixture, so the global pointer to it is withdrawn before the
        // fixture is destroyed.
        SetCellManagerLink(nullptr);
        view->DiscardQueuedMessages();
        EditorTest::TearDown();
    }
    int Execute(ProgramLine line) { return view->ExecuteLine(line); }
    // The kinds and receivers in a line are written in the language file's words, so the tests
    // fetch them instead of spelling them out.
    std::string T(const char *key) { return service->GetText("Plexorn", key); }

    FakeProgramDriver driver;
    RecordingLink link;
    CProgramView *view = nullptr;
};

TEST_F(CellManagerCommandsTest, MessagesToTheCellManager)
{
    struct Case
    {
        int code;
        std::vector<std::string> params;
        // What ExecuteLine returns: 1 lets the program go on, 0 fails the line.
        int result;
        std::vector<std::pair<int, std::string>> sent;
    };
    // The receiver is matched without regard to case. An end message given no result carries
    // 0.000000 after its task, " 7 0.000000", while a QC result puts its own number there, "5
    // 3.000000", and has no leading blank. An unknown variable fails the line before anything is
    // sent.
    const Case cases[] = {
        {87, {T("FinishMessage"), T("CIMManager"), "12"}, 1, {{2529, " 12"}}},
        {87, {T("StartMessage"), "cell MANAGER", "N"}, 1, {{2528, " 2"}}},
        {87, {T("StartMessage"), dlgkit::Upper(T("CIMManager")), "N"}, 1, {{2528, " 2"}}},
        {87, {T("EndMessage"), T("CIMManager"), "7"}, 1, {{2527, " 7 0.000000"}}},
        {97, {T("QCResult"), T("CIMManager"), "5", "3"}, 1, {{2655, "5 3.000000"}}},
        // A kind that is a number is evaluated; nothing goes, the program goes on.
        {87, {"2600", T("CIMManager"), "1"}, 1, {}},
        // A kind that gives 0 fails the line without a message of its own.
        {87, {"0", T("CIMManager"), "1"}, 0, {}},
        {87, {T("StartMessage"), T("CIMManager"), "UNKNOWN_VAR"}, 0, {}},
    };
    for (const Case &c : cases) {
        link.sent.clear();
        ProgramLine line = Line(c.code, c.params);
        EXPECT_EQ(Execute(line), c.result) << c.params[0] << " " << c.params[1];
        EXPECT_EQ(link.sent, c.sent) << c.params[0] << " " << c.params[1];
    }
    EXPECT_NE(std::find(driver.calls.begin(), driver.calls.end(), "WaitVTLKCommunication()"),
              driver.calls.end());
}

TEST_F(CellManagerCommandsTest, TextsToDeviceDrivers)
{
    // The device number is padded to three digits, 7 to "007", and put before the text. Code 96
    // goes out as message 2531 and code 87 as 2532, whichever device is addressed.
    Execute(Line(96, {"G'N'", T("CNCDeviceDriver"), "7"}));
    Execute(Line(87, {"G'N'", T("CNCDeviceDriver"), "7"}));
    Execute(Line(87, {"HELLO", T("RobotDeviceDriver"), "12"}));
    const std::vector<std::pair<int, std::string>> expected = {
        {2531, "007 G2"}, {2532, "007 G2"}, {2532, "012 HELLO"}};
    EXPECT_EQ(link.sent, expected);
    // A text whose expression cannot be expanded is not sent and fails the line.
    link.sent.clear();
    // The quoted part is an expression, and a division by zero gives it no value.
    EXPECT_EQ(Execute(Line(96, {"G'1/0'", T("CNCDeviceDriver"), "7"})), 0);
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(CellManagerCommandsTest, StationModesAndNoWindow)
{
    const ProgramLine start = Line(87, {T("StartMessage"), T("CIMManager"), "1"});
    // In these modes the line succeeds without sending, so the same program runs on. The check for
    // an empty list comes after mode 3 without reporting and covers all four cases.
    for (int mode : {1, 2, 4}) {
        link.mode = mode;
        EXPECT_EQ(Execute(start), 1);
    }
    link.mode = 3;
    link.reports = false;
    EXPECT_EQ(Execute(start), 1);
    EXPECT_TRUE(link.sent.empty());
    link.reports = true;
    EXPECT_EQ(Execute(start), 1);
    EXPECT_EQ(link.sent.size(), 1u);
    // Without a link a message to the manager fails its line, but one to a device driver still
    // returns 1.
    SetCellManagerLink(nullptr);
    EXPECT_EQ(Execute(start), 0) << "no station-driver window";
    EXPECT_EQ(Execute(Line(87, {"X", T("DeviceDriver"), "1"})), 1);
}

TEST_F(CellManagerCommandsTest, DialogLayoutsAndLines)
{
    ProgramLine line = Line(87, {T("EndMessage"), T("CIMManager"), "TASK_ID"});
    {
        // The dialog works on the caller's line, and accept writes the edited code and parameters
        // back into it.
        DlgSendMessage dialog(&line, nullptr, 87);
        EXPECT_EQ(dialog.CurrentLayout(), DlgSendMessage::CellManager);
        dialog.MessageType()->setCurrentIndex(3); // the QC result
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
        // emits it to make the dialog react.
        emit dialog.MessageType()->activated(3);
        dialog.TaskId()->setText("T 1");
        dialog.Result()->setText("R");
        // QDialog declares accept public, so a call through the base reaches the override whatever
        // its access in the dialog.
        static_cast<QDialog &>(dialog).accept();
        // Choosing the QC result turns code 87 into 97 and adds the result as a fourth parameter.
        // The blank in "T 1" is dropped on the way.
        EXPECT_EQ(line.code, 97);
        EXPECT_EQ(line.count, 4);
        EXPECT_EQ(line.Parameter(2), "T1");
        EXPECT_EQ(line.Parameter(3), "R");
    }
    ProgramLine device = Line(96, {"G1", T("CNCDeviceDriver"), "7"});
    {
        DlgSendMessage dialog(&device, nullptr, 96);
        EXPECT_EQ(dialog.CurrentLayout(), DlgSendMessage::Cnc);
        EXPECT_TRUE(dialog.CommandRadio()->isChecked());
        // The choice between command and string is kept in the line's code alone: 96 becomes 87
        // and the parameters stay.
        dialog.StringRadio()->setChecked(true);
        static_cast<QDialog &>(dialog).accept();
        EXPECT_EQ(device.code, 87);
        EXPECT_EQ(device.Parameter(0), "G1");
        EXPECT_EQ(device.Parameter(2), "7");
    }
    ProgramLine fresh;
    {
        // An empty line starts with TASK_ID as its task. Switching to a device clears the field,
        // and switching back fills in the default again.
        DlgSendMessage dialog(&fresh, nullptr, 87);
        EXPECT_EQ(dialog.TaskId()->text(), "TASK_ID");
        dialog.SendTo()->setCurrentIndex(1);
        emit dialog.SendTo()->activated(1);
        EXPECT_EQ(dialog.CurrentLayout(), DlgSendMessage::Device);
        EXPECT_TRUE(dialog.TaskId()->text().isEmpty());
        dialog.SendTo()->setCurrentIndex(0);
        emit dialog.SendTo()->activated(0);
        EXPECT_EQ(dialog.TaskId()->text(), "TASK_ID");
    }
}

} // namespace
