// The position commands against the fake driver: recording the present
// position, teaching by joint or Cartesian values, and reading a coordinate
// into a variable.
#include "EditorFixture.h"
#include "FakeProgramDriver.h"

#include "platform/core/MessageTarget.h"
#include "programs/ParameterEvaluation.h"

#include <QCoreApplication>

using namespace testing_programs;

namespace {

// The last test compares the whole box text with this, so it has to match the application's
// wording character by character, line break included.
const char kNotAvailable[] =
    "This Command is not Available in this Level!\n Select advanced Level for this.";

// Gives each test an opened main program, a fake driver that logs its calls, and Execute to run a
// single line on the view. A test stocks the driver with points and answers first, executes a
// line, then compares the driver's call log, the message boxes and the host's counters.
class PositionCommandsTest : public EditorTest
{
protected:
    // The driver and the robot type are set before BuildCommandList, because the list is built for
    // the robot type in force at that moment. The assertion on the codes ends the setup early, so
    // an unregistered command shows up here and not as a puzzling refusal in each test.
    void SetUp() override
    {
        EditorTest::SetUp();
        services->SetDriver(driver);
        // A robot type that offers the position commands.
        service->SetSystemType(41);
        services->BuildCommandList();
        for (int code : {18, 81, 82, 83, 84, 85, 86})
            ASSERT_TRUE(services->IsCommandRegistered(code)) << code;
        view = Open(kMainProgram, {Line(44, {"X"})})->View();
        // Open has just added this view's frame, so the last entry of frames is the one to make
        // the main program's.
        services->SetMainProgramFrame(frames.back().get());
    }

    std::string Text(const char *key) const { return service->GetText("ApplicationStrings", key); }
    // Builds the expected message from the same language text and formatter as the application
    // uses, so a change of wording does not break the tests.
    std::string Formatted(const char *key, TextArgument argument) const
    {
        return FormatLanguageText(Text(key), {std::move(argument)});
    }
    // An undefined variable is reported as a failure under its name, but the test goes on with the
    // value 0.
    int32_t Variable(const char *name)
    {
        int32_t value = 0;
        EXPECT_EQ(services->Variables().Get(name, &value), 1) << name;
        return value;
    }
    bool Defined(const char *name)
    {
        int32_t value = 0;
        return services->Variables().Get(name, &value) == 1;
    }
    // Executes one line; true when it completed and posted its continue.
    int Execute(ProgramLine line)
    {
        // The return value is ExecuteLine's own result. Whether a continue arrived is kept apart
        // in posted, so a test can check the two separately.
        view->SetRunMode(CProgramView::kSingleCycle);
        const int result = view->ExecuteLine(line);
        // Taken after the line has run and before its events are delivered, so that a difference
        // can come only from the posted continue.
        const int before = view->GetCurrentLine();
        // Delivers just this view's pending events, of whatever type, without running a whole
        // event loop.
        QCoreApplication::sendPostedEvents(&view->Target(), 0);
        posted = view->GetCurrentLine() != before;
        view->Stop(0);
        view->SetCurrentLine(0);
        return result;
    }

    FakeProgramDriver driver;
    CProgramView *view = nullptr;
    // Outcome of the latest Execute; each call overwrites it.
    bool posted = false;
};

TEST_F(PositionCommandsTest, RecordPositionRecordsBothGroupsAndRefreshesThePositions)
{
    host.peripheral = true;
    host.positionsVisible = true;
    // Starts at 0 so that the 1 expected below must come from the command.
    view->SetPositionsCurrent(0);
    // Point 5 exists in group A but not in B, so one run covers both recording over a point and
    // recording a new one.
    driver.points["LDRXA"] = {5};
    EXPECT_EQ(Execute(Line(18, {"5"})), 1);
    EXPECT_TRUE(posted);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"Here(LDRXA,5,0)", "Here(LDRXB,5,0)"}));
    EXPECT_EQ(host.positionReloads, 1);
    EXPECT_EQ(view->PositionsCurrent(), 1);
    // Without a connected peripheral only group A is recorded; a hidden
    // positions window leaves the flag for the end of the run.
    host.peripheral = false;
    host.positionsVisible = false;
    driver.calls.clear();
    EXPECT_EQ(Execute(Line(18, {"6"})), 1);
    EXPECT_EQ(driver.calls, std::vector<std::string>{"Here(LDRXA,6,0)"});
    // The first recording left the flag at 1, so 0 shows that the second one cleared it.
    EXPECT_EQ(view->PositionsCurrent(), 0);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(PositionCommandsTest, RefusedRecordingKeepsTheStoredPoint)
{
    host.peripheral = true;
    driver.points["LDRXA"] = {5};
    driver.points["LDRXB"] = {5};
    // Makes the fake answer 0 to Here, which the command has to treat as a refusal.
    driver.results = {{"Here", 0}};
    EXPECT_EQ(Execute(Line(18, {"5"})), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Cannot record point in the vector A"});
    EXPECT_EQ(driver.IsPointExist("LDRXA", 5), 1);
    EXPECT_EQ(driver.IsPointExist("LDRXB", 5), 1);
    // Deleting the old point before recording would lose it when the driver refuses, hence no
    // delete may appear.
    EXPECT_TRUE(driver.Calls("DeletePoint").empty());
    // One call means that group B is not tried once group A has failed.
    EXPECT_EQ(driver.Calls("Here").size(), 1u);
    EXPECT_EQ(host.positionReloads, 0);
}

TEST_F(PositionCommandsTest, RecordPositionChecksTheVectorSizes)
{
    driver.config.sizeA = 50;
    driver.config.sizeB = 10;
    host.peripheral = true;
    struct Case
    {
        const char *n;
        std::vector<std::string> calls;
    };
    // With sizes 50 and 10, the numbers 0 and -3 lie below the first position and 51 lies past
    // group A, so the driver is not called. 20 fits into 50 but not into 10.
    const Case cases[] = {
        {"0", {}},
        {"51", {}},
        {"-3", {}},
        // Valid for group A only: recorded there, then refused.
        {"20", {"Here(LDRXA,20,0)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        boxes.clear();
        driver.calls.clear();
        EXPECT_EQ(Execute(Line(18, {c.n})), 0);
        EXPECT_EQ(boxes, std::vector<std::string>{Formatted("InvalPosNum1", std::stoi(c.n))});
        EXPECT_EQ(driver.calls, c.calls);
    }
    // The refusal for group B does not take back what was already recorded in group A.
    EXPECT_EQ(driver.IsPointExist("LDRXA", 20), 1);
}

TEST_F(PositionCommandsTest, TeachPositionPassesScaledValuesAndTheReference)
{
    // Point 12 is stored because commands 82 and 84 name it as their reference; point 7 is not
    // stored beforehand.
    driver.points["LDRXA"] = {12};
    struct Case
    {
        ProgramLine line;
        std::string call;
    };
    // The last number of each call encodes the reference. Command 81 passes 0 and 82 the point
    // number, or 32767 for CURRENT; 83 passes -32766 and 84 the negated number, or -32767 for
    // CURRENT, in whatever letter case.
    const Case cases[] = {
        {Line(81, {"7", "1234", "0", "-5", "0", "1"}), "SetJoints(LDRXA,7,5,0)"},
        {Line(82, {"7", "12", "1234", "0", "-5", "0", "1"}), "SetJoints(LDRXA,7,5,12)"},
        {Line(82, {"7", "CURRENT", "1234", "0", "-5", "0", "1"}), "SetJoints(LDRXA,7,5,32767)"},
        {Line(83, {"7", "1234", "0", "-5", "0", "1"}), "Teach(LDRXA,7,5,-32766)"},
        {Line(84, {"7", "12", "1234", "0", "-5", "0", "1"}), "Teach(LDRXA,7,5,-12)"},
        {Line(84, {"7", "cUrReNt", "1234", "0", "-5", "0", "1"}), "Teach(LDRXA,7,5,-32767)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        driver.calls.clear();
        // Emptied so that values left by the previous case cannot satisfy the check.
        driver.lastValues.clear();
        host.positionReloads = 0;
        EXPECT_EQ(Execute(c.line), 1);
        EXPECT_TRUE(posted);
        EXPECT_EQ(driver.calls, std::vector<std::string>{c.call});
        // Each value reaches the driver multiplied by ten: 1234 becomes 12340 and -5 becomes -50.
        EXPECT_EQ(driver.lastValues, (std::vector<int32_t>{12340, 0, -50, 0, 10}));
        EXPECT_EQ(host.positionReloads, 1);
    }
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(PositionCommandsTest, TeachPositionRefusesBadNumbersAndValues)
{
    driver.points["LDRXA"] = {12};
    struct Case
    {
        const char *what;
        ProgramLine line;
        std::string message; // empty: the driver's own report
    };
    // Each case breaks one rule. 32768 is one past the largest 16-bit value. 65548 less 65536 is
    // 12, a stored point, so a wrapped reference would be accepted unnoticed. 300000000 times ten
    // is 3000000000, more than 32 bits with sign can hold.
    const Case cases[] = {
        {"position 0", Line(81, {"0", "1", "2", "3", "4", "5"}), Formatted("InvalPosNum1", 0)},
        {"position past the 16-bit range", Line(83, {"32768", "1", "2", "3", "4", "5"}),
         Formatted("InvalPosNum1", 32768)},
        // 65543 would reach the driver as point 7.
        {"position that would wrap to another", Line(81, {"65543", "1", "2", "3", "4", "5"}),
         Formatted("InvalPosNum1", 65543)},
        {"reference that is not stored", Line(82, {"7", "13", "1", "2", "3", "4", "5"}),
         Formatted("InvalPosNum1", 13)},
        {"reference past the 16-bit range", Line(84, {"7", "65548", "1", "2", "3", "4", "5"}),
         Formatted("InvalPosNum1", 65548)},
        {"value whose thousandths overflow", Line(83, {"7", "1", "2", "300000000", "4", "5"}),
         Text("IncalcExpres")},
        {"undefined variable", Line(81, {"7", "1", "Q", "3", "4", "5"}), "Undefined variable: Q"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        driver.calls.clear();
        EXPECT_EQ(Execute(c.line), 0);
        EXPECT_EQ(boxes, std::vector<std::string>{c.message});
        EXPECT_TRUE(driver.Calls("SetJoints").empty());
        EXPECT_TRUE(driver.Calls("Teach").empty());
    }
    // The driver refuses: the line fails with its report alone and nothing
    // is refreshed.
    boxes.clear();
    host.positionReloads = 0;
    driver.results = {{"Teach", 0}};
    EXPECT_EQ(Execute(Line(83, {"7", "1", "2", "3", "4", "5"})), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(host.positionReloads, 0);
}

TEST_F(PositionCommandsTest, SetVariableToPositionReadsOneCoordinate)
{
    driver.points["LDRXA"] = {4};
    // The driver's values are ten times finer than the variable's, and the division drops the
    // remainder: -22229 becomes -2222.
    driver.pointJoints[4] = {1000, -22229, 0, 0, 0};
    driver.pointPose[4] = {123456, 0, -123456, 0, 45000};
    driver.joints[1] = 90000;
    driver.pose[0] = 7;
    struct Case
    {
        ProgramLine line;
        int32_t value;
        const char *call;
    };
    // Coordinates count from 1, so 3 picks the third entry of the pose. The last case gives the
    // name in lower case and still sets X, and its 7 divided by ten leaves 0.
    const Case cases[] = {
        {Line(86, {"X", "1", "4"}), 12345, "GetPointInfo(LDRXA,4)"},
        {Line(86, {"X", "3", "4"}), -12345, "GetPointInfo(LDRXA,4)"}, // towards zero
        {Line(86, {"X", "5", "4"}), 4500, "GetPointInfo(LDRXA,4)"},
        {Line(85, {"X", "2", "4"}), -2222, "GetPointInfo(LDRXA,4)"},
        {Line(85, {"X", "2", "current"}), 9000, "GetCurrentPosition()"},
        {Line(86, {"x", "1", "CURRENT"}), 0, "GetCurrentPosition()"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.Parameter(2) + " " + c.line.Parameter(1));
        driver.calls.clear();
        EXPECT_EQ(Execute(c.line), 1);
        EXPECT_TRUE(posted);
        EXPECT_EQ(Variable("X"), c.value);
        EXPECT_EQ(driver.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(host.status, "X  =  " + std::to_string(c.value));
    }
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(PositionCommandsTest, SetVariableToPositionRefusals)
{
    driver.points["LDRXA"] = {4};
    struct Case
    {
        const char *what;
        ProgramLine line;
        std::string message;
    };
    // Coordinates run from 1 to 5, so 6 and 0 fall just outside. 65540 less 65536 is 4, the stored
    // point, so wrapping would read a wrong position without a message.
    const Case cases[] = {
        {"coordinate 6", Line(86, {"Y", "6", "4"}), Formatted("ImpropCoorNum", "6")},
        {"joint 0", Line(85, {"Y", "0", "4"}), Formatted("ImpropJointNum", "0")},
        {"point not stored", Line(85, {"Y", "1", "5"}), Text("UndefPosNum")},
        {"point past the 16-bit range", Line(85, {"Y", "1", "65540"}),
         Formatted("InvalPosNum1", 65540)},
        {"invalid variable name", Line(86, {"1Y", "1", "4"}), Text("UndefNameVar")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        EXPECT_EQ(Execute(c.line), 0);
        EXPECT_EQ(boxes, std::vector<std::string>{c.message});
    }
    // No present position known yet: the run stops without a message.
    boxes.clear();
    driver.results = {{"GetCurrentPosition", 0}};
    EXPECT_EQ(Execute(Line(86, {"Y", "1", "CURRENT"})), 0);
    EXPECT_TRUE(boxes.empty());
    // The refused lines above named Y too, so this also shows that none of them created it.
    EXPECT_FALSE(Defined("Y"));
}

TEST_F(PositionCommandsTest, CommandsThisRobotTypeDoesNotOfferStayRefused)
{
    service->SetSystemType(100);
    // The list keeps what was built for the earlier type until it is built again.
    services->BuildCommandList();
    for (int code : {17, 18, 28, 64, 65, 81, 82, 83, 84, 85, 86}) {
        SCOPED_TRACE(code);
        boxes.clear();
        driver.calls.clear();
        // Seven parameters are as many as the longest of these commands takes above, so the
        // refusal cannot be put down to a short line.
        EXPECT_EQ(Execute(Line(code, {"1", "1", "1", "1", "1", "1", "1"})), 0);
        EXPECT_EQ(boxes, std::vector<std::string>{kNotAvailable});
        EXPECT_TRUE(driver.calls.empty());
    }
}

} // namespace
