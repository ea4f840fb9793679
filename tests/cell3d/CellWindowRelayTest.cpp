// The text lines between the main program and its 3D control, both ways,
// checked against the scene model that takes them and the driver calls that
// the control's lines become.
#include "CellWindowFakes.h"

#include "cell3d/CellRelay.h"
#include "platform/sim3d/Lx3DSimControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kSampleCell = std::string(CELL_SAMPLE_PROJECT) + "Sample.3DC";

// Hands the control's lines to the relay, as the host view does, and keeps them.
class RelayHost final : public sim3d::Lx3DSimHost
{
public:
    // The order matters: the line is kept first, then the hook runs, and the relay sees it last. A
    // hook can therefore act while the command that caused the line is still being sent.
    void ControlTextLine(const std::string &line) override
    {
        lines.push_back(line);
        if (onLine)
            onLine(line);
        if (relay)
            relay->HandleLine(line);
    }
    int32_t ControlNotice(uint32_t, int32_t, const std::string &) override { return 0; }

    // Not owned. It stays null until SetUp has opened the cell, so lines the control sends while
    // opening are kept in the list but cause no driver calls.
    CellRelay *relay = nullptr;
    std::function<void(const std::string &)> onLine;
    std::vector<std::string> lines;
};

class CellRelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host is attached before the cell is opened, so that lines sent during the opening
        // have a receiver.
        control.SetHost(&host);
        window = control.OpenCell(4, kSampleCell, 0);
        ASSERT_NE(window, 0u);
        // The relay sends only to a window it has been told of; with 0 here Send refuses every
        // command, as a later test checks.
        relay.SetTextLineWindow(window);
        host.relay = &relay;
    }

    FakeCellDriver driver;
    FakeCellHost frame;
    sim3d::Lx3DSimControl control;
    RelayHost host;
    // The relay is built from the control, the driver and the frame, so these must stay declared
    // above it: members are constructed in order of declaration and destroyed in reverse.
    CellRelay relay{control, driver, frame};
    uint32_t window = 0;
};

TEST(CellCommandFormat, LinesOfEachCommand)
{
    const int32_t joints[8] = {10, 20, 30, 40, 50, 60, 0, 0};
    const int32_t newio[3] = {250, 2, 1};
    DigitalIORecord outputs{};
    // The bit for output 21 is set to show that it leaves no trace: the line carries 1 0 1 for the
    // first three outputs and zeros for the rest of its sixteen.
    outputs.states = 0b101 | (1u << 20); // outputs 1, 3 and 21
    // STARTMOTIONA takes a pointer to a double and writes it times 1000 with six decimals, so 1.5
    // becomes 1500.000000.
    const double speed = 1.5;
    const char *path = "/cells/A B/cell.3DC";
    // The data argument is a plain number for some words and the address of a record for others;
    // the word alone decides which. An empty expected line means that no command is made.
    struct Case
    {
        const char *word;
        intptr_t data;
        std::string line;
    };
    // GRIPPER inverts its value: 0 writes 1, and both 1 and -1 write 0. Zero is a valid value for
    // INIT, GRIPPER and ENDMOTIONA, but for the words that take an address it means no record and
    // gives an empty line. LOADFILE carries no number before its path and keeps the blank inside
    // it.
    const Case cases[] = {
        {"JOINT", reinterpret_cast<intptr_t>(joints), "JOINT 1 10 20 30 40 50 60 0 0 0 "},
        {"OUTPUT_DIGITAL", reinterpret_cast<intptr_t>(&outputs),
         "OUTPUT_DIGITAL 1 1 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 "},
        {"STARTMOTIONA", reinterpret_cast<intptr_t>(&speed), "STARTMOTIONA 1 1500.000000"},
        {"INIT", 2, "INIT 1 2"},
        {"INIT", 0, "INIT 1 0"},
        {"GRIPPER", 0, "GRIPPER 1 1"},
        {"GRIPPER", 1, "GRIPPER 1 0"},
        {"GRIPPER", -1, "GRIPPER 1 0"},
        {"NEWIO", reinterpret_cast<intptr_t>(newio), "NEWIO 1 250 2 1 0 0 0 0 0 0"},
        {"LOADFILE", reinterpret_cast<intptr_t>(path), "LOADFILE /cells/A B/cell.3DC"},
        {"ENDMOTIONA", 0, "ENDMOTIONA 1"},
        {"SETAXISTOZERO", 7, "SETAXISTOZERO 1 7"},
        {"HELLO", 0, ""},
        // A record that is not there makes no line rather than a crash.
        {"JOINT", 0, ""},
        {"OUTPUT_DIGITAL", 0, ""},
        {"STARTMOTIONA", 0, ""},
        {"LOADFILE", 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatCellCommand(c.word, c.data), c.line) << c.word;
}

TEST_F(CellRelayTest, OffLineOnlyTheCellFileReachesTheControl)
{
    const int32_t joints[8] = {1000, 2000, 3000, 4000, 5000, 6000, 0, 0};
    const std::string path = kSampleCell;
    struct Case
    {
        int16_t mode;
        const char *word;
        intptr_t data;
        bool reaches;
    };
    // Mode 3 is the off-line one, where only LOADFILE passes. The same words are then sent in
    // modes 1 and 2 to show that the mode stopped them, and an unknown word fails even in mode 2.
    const Case cases[] = {
        {3, "JOINT", reinterpret_cast<intptr_t>(joints), false},
        {3, "INIT", 0, false},
        {3, "ENDMOTIONA", 0, false},
        {3, "LOADFILE", reinterpret_cast<intptr_t>(path.c_str()), true},
        {1, "JOINT", reinterpret_cast<intptr_t>(joints), true},
        {1, "ENDMOTIONA", 0, true},
        {2, "JOINT", reinterpret_cast<intptr_t>(joints), true},
        {2, "GRIPPER", 0, true},
        {2, "NOSUCHWORD", 0, false},
    };
    for (const Case &c : cases) {
        driver.mode = c.mode;
        EXPECT_EQ(relay.Send(c.word, c.data), c.reaches) << c.word << " in mode " << c.mode;
    }
}

TEST_F(CellRelayTest, HostLinesMoveTheSceneModel)
{
    driver.mode = 2;
    ASSERT_TRUE(relay.Send("INIT", 2));
    EXPECT_EQ(control.Mode(), 2);

    // Joints are sent in thousandths and the scene holds whole units: 10000 arrives as 10.0 and
    // -20000 as -20.0.
    const int32_t joints[8] = {10000, -20000, 30000, 0, 45000, 0, 0, 0};
    ASSERT_TRUE(relay.Send("JOINT", reinterpret_cast<intptr_t>(joints)));
    EXPECT_DOUBLE_EQ(control.Joints()[0], 10.0);
    EXPECT_DOUBLE_EQ(control.Joints()[1], -20.0);
    EXPECT_DOUBLE_EQ(control.Joints()[4], 45.0);

    // Data 0 closes the gripper, because it is written as 1 in the line; data 1 is written as 0
    // and opens it.
    ASSERT_TRUE(relay.Send("GRIPPER", 0));
    EXPECT_TRUE(control.GripperClosed());
    ASSERT_TRUE(relay.Send("GRIPPER", 1));
    EXPECT_FALSE(control.GripperClosed());

    DigitalIORecord outputs{};
    outputs.states = 0b10; // the conveyor's output 2
    ASSERT_TRUE(relay.Send("OUTPUT_DIGITAL", reinterpret_cast<intptr_t>(&outputs)));
    EXPECT_EQ(control.Outputs(), 0b10u);

    // 0.25 is sent as 250.000000, which the scene model takes as its motion duration. The robot
    // counts as moving until ENDMOTIONA arrives.
    const double speed = 0.25;
    ASSERT_TRUE(relay.Send("STARTMOTIONA", reinterpret_cast<intptr_t>(&speed)));
    EXPECT_TRUE(control.RobotMoving());
    EXPECT_DOUBLE_EQ(control.MotionDuration(), 250.0);
    ASSERT_TRUE(relay.Send("ENDMOTIONA", 0));
    EXPECT_FALSE(control.RobotMoving());
}

TEST_F(CellRelayTest, NothingIsRelayedFromAViewOnlyWindowOrWithoutTheControlsWindow)
{
    const int32_t joints[8] = {10000, 0, 0, 0, 0, 0, 0, 0};
    relay.SetViewOnly(true);
    EXPECT_FALSE(relay.Send("JOINT", reinterpret_cast<intptr_t>(joints)));
    // View-only is lifted before the window is taken away, so that the second refusal comes from
    // the missing window alone.
    relay.SetViewOnly(false);
    relay.SetTextLineWindow(0);
    EXPECT_FALSE(relay.Send("JOINT", reinterpret_cast<intptr_t>(joints)));
    EXPECT_DOUBLE_EQ(control.Joints()[0], 0.0);
}

TEST_F(CellRelayTest, ACommandDuringAnotherIsDroppedNotQueued)
{
    driver.mode = 2;
    const int32_t joints[8] = {10000, 0, 0, 0, 0, 0, 0, 0};
    std::vector<bool> nested;
    // The control answers INIT with its inputs; a command sent from there
    // arrives while INIT is still being sent.
    host.onLine = [&](const std::string &) {
        // This runs inside the outer Send: INIT reaches the control, the control answers through
        // the host, and the host calls this hook before it returns. The result is kept for
        // checking after INIT is done.
        nested.push_back(relay.Send("JOINT", reinterpret_cast<intptr_t>(joints)));
    };
    ASSERT_TRUE(relay.Send("INIT", 2));
    // Without an answer from the control the loop below would check nothing and still pass.
    ASSERT_FALSE(nested.empty());
    for (bool sent : nested)
        EXPECT_FALSE(sent);
    // The joint is still 0 after INIT has returned, so the nested command was dropped and not sent
    // later.
    EXPECT_DOUBLE_EQ(control.Joints()[0], 0.0);
    // The flag is asked of the class and not of this relay. It must be down again once the outer
    // Send has returned.
    EXPECT_FALSE(CellRelay::Relaying());
}

TEST_F(CellRelayTest, SimulatedCellLinesBecomeDriverCallsOnlyInSimulation)
{
    // The three counts are the driver calls expected from one line, and the last field is the jaw
    // value, which is checked only when a jaw call is expected.
    struct Case
    {
        const char *line;
        int16_t mode;
        size_t setJoints, impacts, jaws;
        int16_t jaw;
    };
    // The jaw value is rounded to a whole number: 20.6 gives 21, but the half in 20.5 goes to 20.
    // 1e9 does not fit the 16-bit jaw value, and 99999999999 does not fit a 32-bit joint; both
    // lines are refused whole. A missing last field also refuses the line.
    const Case cases[] = {
        {"SETJOINT 1 1000 2000 3000 4000 5000 6000 0 0", 2, 1, 0, 0, 0},
        {"SETJOINT 1 1000 2000 3000 4000 5000 6000 0 0", 1, 0, 0, 0, 0},
        {"SETJOINT 1 1000 2000 3000 4000 5000 6000 0 0", 3, 0, 0, 0, 0},
        // Short or damaged lines set nothing rather than zeros.
        {"SETJOINT 1 1000 2000 3000", 2, 0, 0, 0, 0},
        {"SETJOINT 1 1000 2000 3000 4000 5000 x6000 0 0", 2, 0, 0, 0, 0},
        {"SETJOINT 1 1000 2000 3000 4000 5000 6000 0 99999999999", 2, 0, 0, 0, 0},
        {"IMPACT 1 1000 2000 3000 4000 5000 6000 0 0", 2, 0, 1, 0, 0},
        {"IMPACTSETJOINT 1 1000 2000 3000 4000 5000 6000 0 0", 2, 0, 1, 0, 0},
        {"IMPACT 1 1000 2000 3000 4000 5000 6000 0 0", 1, 0, 0, 0, 0},
        {"SETGRIPPER 1 20.5 0", 2, 0, 0, 1, 20},
        {"SETGRIPPER 1 20.6 0", 2, 0, 0, 1, 21},
        {"SETGRIPPER 1 0.0 0", 2, 0, 0, 1, 0},
        {"SETGRIPPER 1 20.6 0", 1, 0, 0, 0, 0},
        {"SETGRIPPER 1 wide 0", 2, 0, 0, 0, 0},
        {"SETGRIPPER 1 1e9 0", 2, 0, 0, 0, 0},
        {"SETGRIPPER 1 20.6", 2, 0, 0, 0, 0},
        {"NOSUCHLINE 1 2 3", 2, 0, 0, 0, 0},
        {"", 2, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        FakeCellDriver fresh;
        FakeCellHost frameOf;
        // Each row has its own relay, driver and frame, so the counts start from nothing. No text
        // line window is set, because handling incoming lines does not need one, unlike Send.
        CellRelay own(control, fresh, frameOf);
        fresh.mode = c.mode;
        own.HandleLine(c.line);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(fresh.setJoints.size(), c.setJoints);
        EXPECT_EQ(fresh.impacts.size(), c.impacts);
        // Each impact also stops jogging, exactly once; a line refused because of the mode leaves
        // the jog alone.
        EXPECT_EQ(frameOf.jogStops, int(c.impacts));
        ASSERT_EQ(fresh.jaws.size(), c.jaws);
        if (c.jaws) {
            EXPECT_EQ(fresh.jaws[0], c.jaw);
        }
        if (c.setJoints) {
            EXPECT_EQ(fresh.setJoints[0],
                      (std::array<int32_t, 8>{1000, 2000, 3000, 4000, 5000, 6000, 0, 0}));
        }
    }
}

TEST_F(CellRelayTest, MessagesReachTheStatusBarInEveryModeAndOutOfReachAlsoABox)
{
    std::vector<std::string> status;
    relay.SetStatusSink([&](const std::string &text) { status.push_back(text); });
    // The relay recognises the message by comparing it with this text, so the text must equal what
    // follows LINEMSG in the line for the box to appear.
    relay.SetOutOfReachText("Target is out of the robot's reach");
    driver.mode = 1;
    relay.HandleLine("LINEMSG Cell loaded");
    relay.HandleLine("LINEMSG Target is out of the robot's reach");
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0], "Cell loaded");
    // Both messages went to the status bar, but only the second, which equals the out of reach
    // text, raised a box.
    ASSERT_EQ(frame.boxes.size(), 1u);
    EXPECT_EQ(frame.boxes[0], "Target is out of the robot's reach");
    EXPECT_EQ(frame.icons[0], BoxIcon::Warning);
}

// The lowest bit comes first, so states 0b0101 with a count of 4 give "INPUT_DIGITAL 1 1 0 1 0".
// The count must not exceed 32, since a shift by the full width of the value is undefined.
std::string InputLine(uint32_t states, int count = 32)
{
    std::string line = "INPUT_DIGITAL 1";
    for (int i = 0; i < count; ++i)
        line += (states >> i) & 1u ? " 1" : " 0";
    return line;
}

TEST_F(CellRelayTest, SimulatedInputsAreForcedOnceUnlessTheOperatorForcedThem)
{
    driver.mode = 2;
    frame.inputs.states = 0b0010;        // input 2 on
    driver.forcedMask = 0b0100;          // input 3 forced by the operator
    relay.HandleLine(InputLine(0b0101)); // inputs 1 and 3 on, 2 off
    // Indices count from 0. Input 1 goes from off to on and input 2 from on to off, and each force
    // is enclosed by a status call with 1 and one with 0. Input 3 differs as well but is the
    // operator's, and the others already agree, so none of them causes a call.
    const std::vector<std::string> expected = {"status 0 1", "force 0 1", "status 0 0",
                                               "status 1 1", "force 1 0", "status 1 0"};
    EXPECT_EQ(driver.calls, expected);
    EXPECT_EQ(frame.dashboardCleared, (std::vector<int>{0, 1}));
}

TEST_F(CellRelayTest, SimulatedInputsStopAtThirtyTwoAndShortLinesAreRefused)
{
    driver.mode = 2;
    // More inputs than the 32 states of a line, so that the line and not the configuration sets
    // the limit.
    driver.config.digitalInputs = 40;
    relay.HandleLine(InputLine(0xFFFFFFFFu));
    EXPECT_EQ(frame.dashboardCleared.size(), 32u);
    // Index 32 would be the 33rd input. The blanks on both sides keep the search to the index
    // field of a call.
    for (const std::string &call : driver.calls)
        EXPECT_EQ(call.find(" 32 "), std::string::npos) << call;

    driver.calls.clear();
    // One value short of the 32 needed, then a line with a value that is no number. Both are
    // refused whole, without forcing the inputs that could be read.
    relay.HandleLine(InputLine(0xFFFFFFFFu, 31));
    relay.HandleLine("INPUT_DIGITAL 1 1 x 1");
    EXPECT_TRUE(driver.calls.empty());

    driver.mode = 1;
    relay.HandleLine(InputLine(0xFFFFFFFFu));
    EXPECT_TRUE(driver.calls.empty());
}

TEST_F(CellRelayTest, TheSampleCellsFeederInputReachesTheDriverFromTheScene)
{
    // INIT in simulation makes the control report its inputs; the feeder of
    // the sample cell holds parts, so its input 3 is on.
    driver.mode = 2;
    ASSERT_TRUE(relay.Send("INIT", 2));
    bool reported = false;
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // line begins with the text.
    for (const std::string &line : host.lines)
        reported = reported || line.rfind("INPUT_DIGITAL 1", 0) == 0;
    ASSERT_TRUE(reported);
    // The driver counts inputs from 0, so "force 2 1" switches input 3 on.
    EXPECT_NE(std::find(driver.calls.begin(), driver.calls.end(), "force 2 1"), driver.calls.end());
}

} // namespace
