// The motion, gripper and axis commands of a program, each line run by the
// executor over the fake driver: which groups a move paces, books and moves,
// when the line waits and what wakes it, and that every refusal fails the line
// and gives its bookings back.
#include "EditorFixture.h"
#include "FakeProgramDriver.h"
#include "FakeTaskView.h"

#include "platform/core/MessageTarget.h"
#include "programs/TaskManager.h"

#include <QCoreApplication>

#include <algorithm>
#include <set>
#include <utility>

using namespace testing_programs;

namespace {

constexpr int16_t kFiveAxisType = 71; // arm 5 axes; every move form but 103
constexpr int16_t kSixAxisType = 100; // arm 6 axes; the metric circular move

// Fails means that ExecuteLine returned 0. The other two both returned nonzero and differ in
// whether the run has left the line after the queued messages were delivered.
enum class Outcome { Fails, Completes, Waits };

// Gives failures a readable word. EXPECT_EQ compares the two pointers, not the characters, and
// this works because equal outcomes return the very same literal. Both sides of a comparison must
// therefore come from this function.
const char *Name(Outcome o)
{
    switch (o) {
    case Outcome::Fails:
        return "fails";
    case Outcome::Completes:
        return "completes";
    case Outcome::Waits:
        return "waits";
    }
    return "?";
}

// A test sets up the points and answers of the fakes, runs one line through Run or Execute, then
// reads the effects from Moves, Booked, boxes and host. Execute alone shows the state as the
// executor left it, while Run also delivers the queued messages.
class MotionCommandsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        services->SetDriver(driver);
        // With the five arm axes of the default type, these two make 6 and 7 the peripheral axis
        // numbers that the axis tests expect.
        driver.config.groupBAxes = 2;
        UseSystemType(kFiveAxisType);
    }

    void UseSystemType(int16_t type)
    {
        // The service and the driver configuration must name the same type, and both must do so
        // before the command list is built. A test that changes only one of them would run with
        // mixed settings.
        service->SetSystemType(type);
        driver.config.systemType = type;
        services->BuildCommandList();
        // SearchHome, SetAxisToZero and the conveyor commands are offered at
        // no user level of this installation's command table; a table that
        // offers them runs them here.
        offered = services->Commands().List();
        for (const auto &[stringId, code] :
             {std::pair<uint32_t, uint16_t>{148, 1}, {149, 19}, {153, 26}, {154, 27}}) {
            CommandDescriptor d{};
            d.resourceId = stringId;
            d.code = code;
            offered.push_back(d);
        }
        // The service is given the address of the member, not of a local list, so the table is
        // still there when the lines run. A later call refills the same object.
        service->SetCommandList(&offered);
    }

    // Opens the main program with the line followed by a remark and runs the
    // line through the executor, as the run cycle does.
    int Execute(ProgramLine line)
    {
        // A code that is not offered would be refused at the entry check, and a test that expects
        // a failure would pass for the wrong reason. ASSERT_TRUE cannot be used here because the
        // function returns a value.
        EXPECT_TRUE(
            std::any_of(offered.begin(), offered.end(),
                        [&line](const CommandDescriptor &d) { return d.code == line.code; }))
            << line.code;
        // Each line gets a freshly opened program, and view is set anew below. A pointer to the
        // view taken before this call must not be used after it.
        frames.clear();
        // The remark gives the run a second line to reach, which is how Continued recognises that
        // the first one is done.
        CProgramFrame *frame = Open(kMainProgram, {line, Line(44, {"NEXT"})});
        services->SetMainProgramFrame(frame);
        view = frame->View();
        view->SetCurrentLine(0, true);
        view->SetRunMode(CProgramView::kSingleCycle);
        // Cleared right before the line runs, so the recorded calls and boxes are its own and not
        // those of opening the program.
        driver.calls.clear();
        boxes.clear();
        return view->ExecuteLine(line);
    }
    // Delivers what is queued for the view: true when the run went on past
    // the line.
    bool Continued()
    {
        QCoreApplication::sendPostedEvents(&view->Target(), 0);
        return view->GetCurrentLine() != 0;
    }
    Outcome Run(ProgramLine line)
    {
        // A failed line returns here with its queued messages undelivered. Tests that must show
        // that nothing continues after a failure call Execute and Continued themselves.
        if (Execute(line) == 0)
            return Outcome::Fails;
        return Continued() ? Outcome::Completes : Outcome::Waits;
    }

    // The keys this view holds in the motion-wait table, as text ("AB", "G",
    // "6" for axis index 6).
    std::string Booked() const
    {
        // The keys come in a fixed order, A, B, G and then the axes, so the result can be compared
        // as text whatever the order of booking was. Waits held by another view are left out.
        std::string keys;
        const MotionWaitTable &table = services->TaskManager().MotionWaits();
        for (char key : {'A', 'B', 'G'})
            if (table.Find(key)->waiter == view)
                keys += key;
        // Axis keys are the small values 0 to 7 themselves, not digit characters; '0' is added
        // only to make them readable.
        for (char axis = 0; axis < 8; ++axis)
            if (table.Find(axis)->waiter == view)
                keys += char('0' + axis);
        return keys;
    }
    // The driver calls, without the point look-ups and the configuration.
    std::vector<std::string> Moves() const
    {
        std::vector<std::string> out;
        // rfind with position 0 only looks at the start of the text, so this drops the calls that
        // begin with GetConfig.
        for (const std::string &c : driver.calls)
            if (c.rfind("GetConfig", 0) != 0)
                out.push_back(c);
        return out;
    }
    std::string Text(const char *section, const char *key) const
    {
        return service->GetText(section, key);
    }

    FakeProgramDriver driver;
    CommandList offered;
    CProgramView *view = nullptr;
};

using Calls = std::vector<std::string>;

// --- Moves --------------------------------------------------------------------

TEST_F(MotionCommandsTest, MovesPaceBookAndMoveTheGroupsThatHoldThePoint)
{
    // inA and inB are the point numbers stored in LDRXA and LDRXB. They decide which groups take
    // part, and calls then lists the expected driver calls in their exact order.
    struct Case
    {
        const char *what;
        int16_t systemType;
        int code;
        std::vector<std::string> parameters;
        std::set<int> inA, inB;
        Calls calls;
        std::string booked;
    };
    // Times reach the driver multiplied by 100, so 20 becomes 2000. For circular moves the target
    // is the first parameter but the last of the pair given to the driver: {"5", "6"} moves
    // through 6 to 5. A lone group takes the first place of the joint move, and "-,0" fills the
    // other.
    const Case cases[] = {
        {"joint fast, both groups",
         kFiveAxisType,
         4,
         {"5"},
         {5},
         {5},
         {"Speed(A,100)", "Speed(B,100)", "MoveJoint(LDRXA,5,LDRXB,5)"},
         "AB"},
        {"joint speed, robot only",
         kFiveAxisType,
         5,
         {"5", "40"},
         {5},
         {},
         {"Speed(A,40)", "MoveJoint(LDRXA,5,-,0)"},
         "A"},
        {"joint time, peripherals only",
         kFiveAxisType,
         6,
         {"5", "5"},
         {},
         {5},
         {"Time(B,500)", "MoveJoint(LDRXB,5,-,0)"},
         "B"},
        {"joint time 5: 500 ms for each group",
         kFiveAxisType,
         6,
         {"5", "5"},
         {5},
         {5},
         {"Time(A,500)", "Time(B,500)", "MoveJoint(LDRXA,5,LDRXB,5)"},
         "AB"},
        {"joint to the highest point number",
         kFiveAxisType,
         4,
         {"32767"},
         {32767},
         {},
         {"Speed(A,100)", "MoveJoint(LDRXA,32767,-,0)"},
         "A"},
        {"linear fast, both groups",
         kFiveAxisType,
         7,
         {"5"},
         {5},
         {5},
         {"Speed(A,100)", "Speed(B,100)", "MoveLinear(LDRXA,5,LDRXB,5)"},
         "AB"},
        {"linear speed, robot only",
         kFiveAxisType,
         8,
         {"5", "25"},
         {5},
         {},
         {"Speed(A,25)", "MoveLinear(LDRXA,5,-,0)"},
         "A"},
        {"linear time, robot only",
         kFiveAxisType,
         9,
         {"5", "20"},
         {5},
         {},
         {"Time(A,2000)", "MoveLinear(LDRXA,5,-,0)"},
         "A"},
        {"linear mm/s ignores the peripheral point",
         kFiveAxisType,
         98,
         {"5", "250"},
         {5},
         {5},
         {"SpeedLin(A,250)", "MoveLinear(LDRXA,5,-,0)"},
         "A"},
        {"circular fast takes the peripherals along",
         kFiveAxisType,
         10,
         {"5", "6"},
         {5, 6},
         {5},
         {"Speed(A,100)", "Speed(B,100)", "MoveCircularVect(LDRXA,6,5,LDRXB,5)"},
         "AB"},
        {"circular speed ignores the peripheral point",
         kFiveAxisType,
         11,
         {"5", "6", "30"},
         {5, 6},
         {5},
         {"Speed(A,30)", "MoveCircularVect(LDRXA,6,5,-,0)"},
         "A"},
        {"circular time takes the peripherals along",
         kFiveAxisType,
         12,
         {"5", "6", "7"},
         {5, 6},
         {5},
         {"Time(A,700)", "Time(B,700)", "MoveCircularVect(LDRXA,6,5,LDRXB,5)"},
         "AB"},
        {"circular fast without a peripheral point",
         kFiveAxisType,
         10,
         {"5", "6"},
         {5, 6},
         {},
         {"Speed(A,100)", "MoveCircularVect(LDRXA,6,5,-,0)"},
         "A"},
        {"circular mm/s ignores the peripheral point",
         kSixAxisType,
         103,
         {"5", "6", "120"},
         {5, 6},
         {5},
         {"SpeedLin(A,120)", "MoveCircularVect(LDRXA,6,5,-,0)"},
         "A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The type is set for each case because 103 needs the six-axis type while the others run
        // on the five-axis one.
        UseSystemType(c.systemType);
        driver.points["LDRXA"] = c.inA;
        driver.points["LDRXB"] = c.inB;
        EXPECT_EQ(Name(Run(Line(c.code, c.parameters))), Name(Outcome::Waits));
        // The streamed part is evaluated only when the check fails, which is when the list has a
        // first element.
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_EQ(Moves(), c.calls);
        EXPECT_EQ(Booked(), c.booked);
        // The line still waits, as no end of motion was reported, so it is stopped before the next
        // case opens its program.
        view->Stop(0);
    }
}

TEST_F(MotionCommandsTest, ATwoGroupMoveContinuesWithTheEndOfItsSecondGroup)
{
    driver.points["LDRXA"] = {3};
    driver.points["LDRXB"] = {3};
    ASSERT_EQ(Name(Run(Line(4, {"3"}))), Name(Outcome::Waits));
    CTaskManager &tasks = services->TaskManager();
    // The result 0 says that the view is not released yet: B gives up its key, but A is still
    // moving. Only the wake-up that ends the last booked group returns 1 and lets the run go on.
    EXPECT_EQ(tasks.WakeMotionWaiter('B'), 0);
    EXPECT_FALSE(Continued());
    EXPECT_EQ(Booked(), "A");
    EXPECT_EQ(tasks.WakeMotionWaiter('A'), 1);
    EXPECT_TRUE(Continued());
    EXPECT_EQ(Booked(), "");
}

TEST_F(MotionCommandsTest, MovesToMissingOrForeignPointsStopWithTheirMessage)
{
    const auto format = [this](const char *key, int n) {
        return FormatLanguageText(Text("ApplicationStrings", key), {int32_t(n)});
    };
    // mismatch makes the host report a cell that does not fit the configuration, and message is
    // the only box allowed.
    struct Case
    {
        const char *what;
        int code;
        std::vector<std::string> parameters;
        std::set<int> inA, inB;
        bool mismatch;
        std::string message;
    };
    // 65541 is 65536 + 5 and point 5 exists, so a number cut to 16 bits would move the robot to a
    // wrong point. Point 0 is stored on purpose too, which shows that the number itself is refused
    // and not a lack of the point.
    const Case cases[] = {
        {"joint to no point", 4, {"5"}, {}, {}, false, "Invalid position number: 5"},
        {"joint to a peripheral point of a mismatched cell",
         4,
         {"5"},
         {5},
         {5},
         true,
         Text("ApplicationErrors", "VirtualCellConfigMismatch")},
        {"linear to no point", 7, {"5"}, {}, {}, false, format("InvalPosNum1", 5)},
        {"linear to a peripheral-only point",
         8,
         {"5", "50"},
         {},
         {5},
         false,
         "Position 5 holds only peripheral axes: a linear move cannot reach it."},
        {"linear mm/s to a peripheral-only point",
         98,
         {"5", "50"},
         {},
         {5},
         false,
         format("CannotExecMot", 5)},
        {"circular to a peripheral-only target",
         10,
         {"5", "6"},
         {6},
         {5},
         false,
         format("InvalPosNum1", 5)},
        {"circular through a missing via point",
         10,
         {"5", "6"},
         {5},
         {6},
         false,
         format("InvalPosNum1", 6)},
        {"a point number beyond 16 bits",
         4,
         {"65541"},
         {5},
         {},
         false,
         format("InvalPosNum1", 65541)},
        {"point number 0", 7, {"0"}, {0}, {}, false, format("InvalPosNum1", 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        driver.points["LDRXA"] = c.inA;
        driver.points["LDRXB"] = c.inB;
        host.cellMismatch = c.mismatch;
        EXPECT_EQ(Name(Run(Line(c.code, c.parameters))), Name(Outcome::Fails));
        EXPECT_EQ(boxes, std::vector<std::string>{c.message});
        EXPECT_TRUE(driver.Calls("Move").empty());
        // The points are checked before the speed is set, so a refused move leaves the pace of the
        // groups as it was.
        EXPECT_TRUE(driver.Calls("Speed").empty());
        EXPECT_EQ(Booked(), "");
    }
    // The mismatch concerns the peripheral axes only.
    driver.points["LDRXA"] = {5};
    driver.points["LDRXB"] = {};
    host.cellMismatch = true;
    EXPECT_EQ(Name(Run(Line(4, {"5"}))), Name(Outcome::Waits));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MotionCommandsTest, ADriverRefusalFailsTheMoveAndGivesItsWaitsBack)
{
    // refused names the driver call that answers 0, and calls shows how far the move got: nothing
    // may follow the refused call.
    struct Case
    {
        const char *what;
        int code;
        std::vector<std::string> parameters;
        bool withB;
        const char *refused;
        Calls calls;
    };
    // Speed 0 stops at group A, so B is never paced. The duration -30000000 times 100 is
    // -3000000000, which is held at the lowest 32-bit value; wrapping round would have made it
    // 1294967296, a long positive time.
    const Case cases[] = {
        {"speed 0", 5, {"5", "0"}, true, "Speed", {"Speed(A,0)"}},
        {"speed above 100", 5, {"5", "250"}, true, "Speed", {"Speed(A,250)"}},
        {"a negative duration", 6, {"5", "-3"}, false, "Time", {"Time(A,-300)"}},
        {"a duration beyond 32 bits keeps its sign",
         9,
         {"5", "-30000000"},
         false,
         "Time",
         {"Time(A,-2147483648)"}},
        {"a linear speed", 98, {"5", "0"}, false, "SpeedLin", {"SpeedLin(A,0)"}},
        {"the joint move of both groups",
         4,
         {"5"},
         true,
         "MoveJoint",
         {"Speed(A,100)", "Speed(B,100)", "MoveJoint(LDRXA,5,LDRXB,5)"}},
        {"the linear move",
         8,
         {"5", "10"},
         false,
         "MoveLinear",
         {"Speed(A,10)", "MoveLinear(LDRXA,5,-,0)"}},
        {"the circular move",
         12,
         {"5", "6", "1"},
         true,
         "MoveCircularVect",
         {"Time(A,100)", "Time(B,100)", "MoveCircularVect(LDRXA,6,5,LDRXB,5)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        driver.points["LDRXA"] = {5, 6};
        driver.points["LDRXB"] = c.withB ? std::set<int>{5} : std::set<int>{};
        // The whole map is replaced, so the refusal of the previous case does not carry over.
        driver.results = {{c.refused, 0}};
        // Straight from the executor: the run's own stop must not be what
        // frees the waits.
        EXPECT_EQ(Execute(Line(c.code, c.parameters)), 0);
        EXPECT_EQ(Booked(), "");
        EXPECT_EQ(Moves(), c.calls);
        // The driver has reported the reason itself.
        EXPECT_TRUE(boxes.empty());
        // No message may be queued that would carry the run past a move that never started.
        EXPECT_FALSE(Continued());
    }
}

TEST_F(MotionCommandsTest, AWaitHeldElsewhereStopsTheCellWithError911)
{
    FakeTaskView other;
    CTaskManager &tasks = services->TaskManager();
    // The expected text is the error number in brackets, two spaces and the language text. The box
    // and the forwarded error must both carry it.
    const std::string text = "(911)  " + Text("ApplicationErrors", "MotProgress");
    struct Case
    {
        const char *what;
        char heldKey;
        std::string leftBooked; // this view's keys afterwards
    };
    // A is booked before B. With A held elsewhere nothing gets booked, while with B held this view
    // already owns A and has to return it, so both cases end with no key.
    for (const Case &c : {Case{"robot group", 'A', ""}, Case{"peripheral group", 'B', ""}}) {
        SCOPED_TRACE(c.what);
        // The other view keeps its booking through a case, so the table is emptied before the next
        // one books a different key.
        tasks.ResetMotionWaits();
        ASSERT_EQ(tasks.BookMotionWait(&other, c.heldKey, 0), 1);
        driver.points["LDRXA"] = {5};
        driver.points["LDRXB"] = {5};
        host.forwardedErrors.clear();
        host.stopAlls = 0;
        EXPECT_EQ(Execute(Line(4, {"5"})), 0);
        EXPECT_EQ(boxes, std::vector<std::string>{text});
        EXPECT_EQ(driver.Calls("Stop"), Calls{"Stop(&,0)"});
        EXPECT_TRUE(driver.Calls("Move").empty());
        EXPECT_EQ(host.stopAlls, 1);
        // The fake host joins the text, the run mode and the error number with bars. The mode is
        // still single cycle here, so the error was forwarded with the mode the run had when it
        // failed.
        EXPECT_EQ(host.forwardedErrors,
                  std::vector<std::string>{text + "|" + std::to_string(CProgramView::kSingleCycle)
                                           + "|911"});
        // A group booked before the refusal is given back at once.
        EXPECT_EQ(Booked(), c.leftBooked);
        // The refusal must not touch the booking of the view that is really waiting for this
        // group.
        EXPECT_EQ(tasks.MotionWaits().Find(c.heldKey)->waiter, &other);
    }
}

// --- Homing and gripper -----------------------------------------------------------

TEST_F(MotionCommandsTest, SearchHomeCompletesOnceHomingReturnedWithoutAWait)
{
    host.homed = false; // homing is how a robot becomes homed
    // A nonzero start value, so that the 0 found after the run shows that the command reset it.
    host.homingKind = 5;
    EXPECT_EQ(Name(Run(Line(1))), Name(Outcome::Completes));
    // The pending communication is waited for before homing starts. Home returns when it is done,
    // so the line books no wait and goes on at once.
    EXPECT_EQ(Moves(), (Calls{"WaitVTLKCommunication()", "Home(&)"}));
    EXPECT_EQ(host.homingKind, 0);
    EXPECT_EQ(Booked(), "");

    driver.results = {{"Home", 0}};
    EXPECT_EQ(Name(Run(Line(1))), Name(Outcome::Fails));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MotionCommandsTest, GripperLinesWaitForTheGripperAndGiveItBackWhenRefused)
{
    EXPECT_EQ(Name(Run(Line(2))), Name(Outcome::Waits));
    EXPECT_EQ(Booked(), "G");
    EXPECT_EQ(services->TaskManager().WakeMotionWaiter('G'), 1);
    EXPECT_TRUE(Continued());

    EXPECT_EQ(Name(Run(Line(3))), Name(Outcome::Waits));
    // Code 2 reaches the host as 1 and code 3 as 0. The list holds both runs because it is not
    // cleared between them.
    EXPECT_EQ(host.gripperOps, (std::vector<int>{1, 0}));
    EXPECT_EQ(host.gripperState, 0);
    view->Stop(0);

    host.gripperOk = false;
    // Execute is used instead of Run so that the empty booking is the work of the command itself.
    EXPECT_EQ(Execute(Line(2)), 0);
    EXPECT_EQ(Booked(), "");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MotionCommandsTest, JawOpensWithinTheGripperRangeOnly)
{
    // gripperType 2 measures its jaw and type 1 does not. jawResult is the driver's answer and
    // matters only when the opening has passed the checks before it.
    struct Case
    {
        const char *what;
        std::string opening;
        int16_t gripperType;
        int jawResult;
        Outcome outcome;
        std::string message; // empty: none
        bool beeps;
    };
    const Case cases[] = {
        {"inside the range", "30", 2, 1, Outcome::Waits, "", false},
        {"closed", "0", 2, 1, Outcome::Waits, "", false},
        {"the full range", "80", 2, 1, Outcome::Waits, "", false},
        {"above the range", "81", 2, 1, Outcome::Fails,
         "Invalid jaw opening: 81 mm. The opening must be 0 to 80 mm.", true},
        {"negative", "-1", 2, 1, Outcome::Fails,
         "Invalid jaw opening: -1 mm. The opening must be 0 to 80 mm.", true},
        {"a gripper without jaw measurement", "30", 1, 1, Outcome::Fails, "Illegal command", true},
        {"refused by the driver", "30", 2, 0, Outcome::Fails, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        driver.config.gripperType = c.gripperType;
        driver.results = {{"JawMetric", c.jawResult}};
        // A marker for an unchanged state. An accepted opening is stored as its value in
        // millimetres, and every failed case must leave the -1 in place.
        host.gripperState = -1;
        host.beeps = 0;
        EXPECT_EQ(Name(Run(Line(16, {c.opening}))), Name(c.outcome));
        EXPECT_EQ(boxes, c.message.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.message});
        // Refusals by the command itself beep and show a box. When the driver refuses, the command
        // stays silent.
        EXPECT_EQ(host.beeps > 0, c.beeps);
        const bool moved = c.outcome == Outcome::Waits;
        EXPECT_EQ(Booked(), moved ? "G" : "");
        EXPECT_EQ(host.gripperState, moved ? int16_t(std::stoi(c.opening)) : int16_t(-1));
        view->Stop(0);
    }
}

// --- Peripheral axes ------------------------------------------------------------------

TEST_F(MotionCommandsTest, AxisCommandsTakeOnlyPeripheralAxes)
{
    // Type 71 without a measuring gripper: five arm axes, peripherals 6 and 7.
    const std::string improper5 = "Improper axis number: 5. The peripheral axes are 6 to 7.";
    struct Case
    {
        const char *what;
        int code;
        std::vector<std::string> parameters;
        Outcome outcome;
        Calls calls;
        std::string message;
    };
    // Programs count axes from 1 and the driver from 0, so axis 6 becomes SetHome(5). The
    // direction only sets the sign of the speed, and just the exact word Minus reverses it.
    // Starting a conveyor completes at once, while stopping one waits.
    const Case cases[] = {
        {"zero the first peripheral axis", 19, {"6"}, Outcome::Completes, {"SetHome(5)"}, ""},
        {"zero an arm axis", 19, {"5"}, Outcome::Fails, {}, improper5},
        {"zero past the last axis",
         19,
         {"8"},
         Outcome::Fails,
         {},
         "Improper axis number: 8. The peripheral axes are 6 to 7."},
        {"conveyor forward", 26, {"7", "50", "Plus"}, Outcome::Completes, {"Velocity(6,50)"}, ""},
        {"conveyor backward",
         26,
         {"6", "100", "Minus"},
         Outcome::Completes,
         {"Velocity(5,-100)"},
         ""},
        {"the minus word in another case runs forward",
         26,
         {"6", "1", "MINUS"},
         Outcome::Completes,
         {"Velocity(5,1)"},
         ""},
        {"conveyor speed 0",
         26,
         {"6", "0", "Plus"},
         Outcome::Fails,
         {},
         "Improper speed: the speed must be 1 to 100."},
        {"conveyor speed 101",
         26,
         {"6", "101", "Plus"},
         Outcome::Fails,
         {},
         "Improper speed: the speed must be 1 to 100."},
        {"conveyor on an arm axis", 26, {"5", "50", "Plus"}, Outcome::Fails, {}, improper5},
        {"stop a conveyor", 27, {"7"}, Outcome::Waits, {"Velocity(6,0)"}, ""},
        {"stop an arm axis", 27, {"5"}, Outcome::Fails, {}, improper5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host.beeps = 0;
        host.cellZeroed.clear();
        EXPECT_EQ(Name(Run(Line(c.code, c.parameters))), Name(c.outcome));
        EXPECT_EQ(Moves(), c.calls);
        EXPECT_EQ(boxes, c.message.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.message});
        EXPECT_EQ(host.beeps > 0, !c.message.empty());
        if (c.code == 19) {
            // The cell is told the program's axis number, 6, and not the driver's index 5, and it
            // hears nothing when zeroing was refused.
            EXPECT_EQ(host.cellZeroed,
                      c.outcome == Outcome::Completes ? std::vector<int>{6} : std::vector<int>{});
        }
        view->Stop(0);
    }
}

TEST_F(MotionCommandsTest, AxisLayoutFollowsTheSystemTypeAndTheGripper)
{
    // Type 100 with a measuring gripper: six arm axes, the gripper is 7,
    // peripherals 8 and 9 of which only 8 is an axis the driver addresses.
    UseSystemType(kSixAxisType);
    // The measuring gripper takes the axis after the arm, which moves the peripherals up by one:
    // six arm axes, the gripper at 7, then 8 and 9.
    driver.config.gripperType = 2;
    EXPECT_EQ(Name(Run(Line(19, {"7"}))), Name(Outcome::Fails));
    EXPECT_EQ(boxes,
              std::vector<std::string>{"Improper axis number: 7. The peripheral axes are 8 to 9."});
    EXPECT_EQ(Name(Run(Line(19, {"8"}))), Name(Outcome::Completes));
    EXPECT_EQ(Moves(), Calls{"SetHome(7)"});
    // Axis 9 lies within the range named in the message, but its driver index would be 8 and the
    // last one is 7. The line has to fail without a driver call.
    EXPECT_EQ(Name(Run(Line(19, {"9"}))), Name(Outcome::Fails));
    EXPECT_TRUE(driver.Calls("SetHome").empty());
}

TEST_F(MotionCommandsTest, StopConveyorWaitsForItsAxisUnlessTheStopWasRefused)
{
    ASSERT_EQ(Name(Run(Line(27, {"6"}))), Name(Outcome::Waits));
    EXPECT_EQ(Booked(), "5");
    // The key is the value 5, not the character '5'. Passing the digit would look for a different
    // key.
    EXPECT_EQ(services->TaskManager().WakeMotionWaiter(char(5)), 1);
    EXPECT_TRUE(Continued());

    // The conveyor runs on: waiting for its end would hang the program.
    driver.results = {{"Velocity", 0}};
    // Execute leaves out any later stop, so the free axis key shows that the command gave back its
    // own booking.
    EXPECT_EQ(Execute(Line(27, {"6"})), 0);
    EXPECT_EQ(Booked(), "");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MotionCommandsTest, AxisDriverRefusalsFailTheLineSilently)
{
    struct Case
    {
        const char *what;
        int code;
        std::vector<std::string> parameters;
        const char *refused;
    };
    // The cases cover both the call that does the work and the configuration read before it. A 0
    // from either must end the line without a box.
    const Case cases[] = {
        {"zeroing refused", 19, {"6"}, "SetHome"},
        {"conveyor start refused", 26, {"6", "50", "Plus"}, "Velocity"},
        {"no configuration for zeroing", 19, {"6"}, "GetConfig"},
        {"no configuration for a conveyor", 26, {"6", "50", "Plus"}, "GetConfig"},
        {"no configuration for the jaw", 16, {"10"}, "GetConfig"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        driver.results = {{c.refused, 0}};
        host.cellZeroed.clear();
        EXPECT_EQ(Name(Run(Line(c.code, c.parameters))), Name(Outcome::Fails));
        EXPECT_TRUE(boxes.empty());
        // The cell may learn of a zeroed axis only after the driver has accepted it, or its record
        // would differ from the controller.
        EXPECT_TRUE(host.cellZeroed.empty());
        EXPECT_EQ(Booked(), "");
    }
}

// --- Control and tool -----------------------------------------------------------

TEST_F(MotionCommandsTest, ControlSwitchesOutsideDevicesThenTheRobot)
{
    struct Case
    {
        const char *what;
        int code;
        std::string outsideError;
        int controlResult;
        Outcome outcome;
        Calls calls;
    };
    // The outside devices are switched first. Their error keeps the robot from being switched on
    // but does not keep it from being switched off, though the line fails either way. The wait for
    // communication follows Control even when Control was refused.
    const Case cases[] = {
        {"on", 24, "", 1, Outcome::Completes, {"Control(&,1)", "WaitVTLKCommunication()"}},
        {"off", 25, "", 1, Outcome::Completes, {"Control(&,0)", "WaitVTLKCommunication()"}},
        {"on refused by the controller",
         24,
         "",
         0,
         Outcome::Fails,
         {"Control(&,1)", "WaitVTLKCommunication()"}},
        {"on refused by the KRC link stays off",
         24,
         "KRC link not connected",
         1,
         Outcome::Fails,
         {}},
        // A safety command: the robot goes off even when a device refused.
        {"off refused by the KRC link still switches the robot off",
         25,
         "KRC link not connected",
         1,
         Outcome::Fails,
         {"Control(&,0)", "WaitVTLKCommunication()"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host.outsideError = c.outsideError;
        host.outsideControl.clear();
        driver.results = {{"Control", c.controlResult}};
        EXPECT_EQ(Name(Run(Line(c.code))), Name(c.outcome));
        // The devices are asked exactly once per line, with 1 for code 24 and 0 for code 25,
        // whatever they answer.
        EXPECT_EQ(host.outsideControl, std::vector<int>{c.code == 24 ? 1 : 0});
        EXPECT_EQ(Moves(), c.calls);
        // Only an error of the outside devices gives a box; a refusal by the controller adds none.
        EXPECT_EQ(boxes, c.outsideError.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{c.outsideError});
    }
}

TEST_F(MotionCommandsTest, ToolSetsTheOffsetAndRefreshesThePositions)
{
    EXPECT_EQ(Name(Run(Line(102, {"1500", "-20", "45"}))), Name(Outcome::Completes));
    // The three parameters are passed on as they stand, without the factor that the move times
    // get.
    EXPECT_EQ(Moves(), Calls{"SetToolOffset(1500,-20,45)"});
    EXPECT_EQ(host.positionReloads, 1);
    EXPECT_EQ(view->PositionsCurrent(), 0); // no positions window to follow

    host.positionsVisible = true;
    // An offset of zero in all three values is accepted like any other. With the positions window
    // visible the view now marks its positions as current.
    EXPECT_EQ(Name(Run(Line(102, {"0", "0", "0"}))), Name(Outcome::Completes));
    EXPECT_EQ(view->PositionsCurrent(), 1);

    driver.results = {{"SetToolOffset", 0}};
    EXPECT_EQ(Name(Run(Line(102, {"1", "2", "3"}))), Name(Outcome::Fails));
    // Here the command shows its own message for the driver's refusal, unlike the moves and axis
    // commands, which stay silent.
    EXPECT_EQ(boxes, std::vector<std::string>{"Tool Offset improper arguments!"});
}

TEST_F(MotionCommandsTest, AnUndefinedParameterVariableFailsBeforeTheDriverIsCalled)
{
    // Point 5 exists, so the first line can fail only through its speed variable FAST.
    driver.points["LDRXA"] = {5};
    // The undefined name stands in different places. In the tool line it comes last, after two
    // good values, so all parameters must be evaluated before the driver is used.
    for (const auto &line :
         {Line(5, {"5", "FAST"}), Line(8, {"NOWHERE", "10"}), Line(26, {"6", "SPEED", "Plus"}),
          Line(102, {"1", "2", "ANGLE"}), Line(16, {"WIDTH"})}) {
        SCOPED_TRACE(int(line.code));
        EXPECT_EQ(Name(Run(line)), Name(Outcome::Fails));
        EXPECT_EQ(boxes.size(), 1u);
        // Moves leaves out the configuration reads, so a command may have asked for the
        // configuration by then, but it must not have set a speed or started anything.
        EXPECT_EQ(Moves(), Calls{});
        EXPECT_EQ(Booked(), "");
    }
}

} // namespace
