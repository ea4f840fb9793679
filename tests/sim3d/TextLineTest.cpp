// The text lines between host and control, in their exact formats.
#include "Sim3dFixture.h"

using namespace sim3d;

TEST_F(SmallCell, JointLineMovesTheArmAndThePeripheralAxes)
{
    line("JOINT 1 10 20 30 40 50 60 0 0 0 ");
    const RobotJoints expected{0.01, 0.02, 0.03, 0.04, 0.05, 0.06};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(control.Joints()[i], expected[i]);

    line(jointLine({90, 0, 0, 0, 0, 0}));
    const Vec3 tool = control.RobotFramesInScene().toolPoint();
    // S = 90 turns the stretched arm from robot +X to robot +Y, scene -z.
    EXPECT_NEAR(tool.x, 0, 1e-9);
    EXPECT_NEAR(tool.z, -control.Geometry().reach() / 1000, 1e-9);
    EXPECT_NEAR(tool.y, control.Geometry().baseHeight / 1000, 1e-9);

    // A line cut short is ignored rather than read as zeros.
    line("JOINT 1 5 5");
    EXPECT_DOUBLE_EQ(control.Joints()[0], 90);
}

TEST_F(SmallCell, OutputsMotionAndInitLines)
{
    line("OUTPUT_DIGITAL 1 1 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
    EXPECT_EQ(control.Outputs(), 0b101u);

    line("STARTMOTIONA 1 1500.000000");
    EXPECT_TRUE(control.RobotMoving());
    EXPECT_DOUBLE_EQ(control.MotionDuration(), 1500);
    line("ENDMOTIONA 1");
    EXPECT_FALSE(control.RobotMoving());

    host.clear();
    line("INIT 1 2");
    EXPECT_EQ(control.Mode(), ModeSimulation);
    // The host learns the simulated inputs at once: the feeder holds parts.
    ASSERT_EQ(host.lines.size(), 1u);
    std::string expected = "INPUT_DIGITAL 1 0 1";
    for (int i = 0; i < 30; ++i)
        expected += " 0";
    EXPECT_EQ(host.lines[0], expected); // word, robot number, 32 states

    line("INIT 1 1");
    EXPECT_EQ(control.Mode(), ModeOnLine);
}

TEST_F(SmallCell, CopyDataReachesTheControlOnlyThroughItsWindowAndCode)
{
    struct Case
    {
        uint32_t window;
        uint32_t code;
        int32_t taken;
    } cases[] = {
        {window, 32868, 1},
        {window + 1, 32868, 0},
        {0, 32868, 0},
        {window, 32867, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(control.SendCopyData(c.window, c.code, "ENDMOTIONA 1"), c.taken)
            << c.window << " " << c.code;
}

TEST_F(SmallCell, GripperPicksThePartUnderTheToolCarriesItAndDropsIt)
{
    line("INIT 1 2");
    host.clear();
    moveTo({0.4, 0.02, 0}); // centre of BOX1
    line("GRIPPER 1 1");
    EXPECT_TRUE(control.GripperClosed());
    ASSERT_NE(control.HeldObject(), nullptr);
    EXPECT_EQ(control.HeldObject()->name(), "BOX1");
    EXPECT_EQ(host.linesStartingWith("SETGRIPPER"),
              std::vector<std::string>{"SETGRIPPER 1 40.0 0"});

    moveTo({0.45, 0.25, -0.1});
    const SceneObject *box = control.ObjectByName("BOX1");
    EXPECT_NEAR(box->position.x, 0.45, 0.002);
    EXPECT_NEAR(box->position.y, 0.23, 0.002);

    line("GRIPPER 1 0");
    EXPECT_EQ(control.HeldObject(), nullptr);
    EXPECT_NEAR(box->position.y, 0.0, 1e-9); // fell to the floor
    EXPECT_NEAR(box->position.z, -0.1, 0.002);

    // Closing on nothing closes the jaw and reports nothing.
    host.clear();
    moveTo({0.3, 0.3, 0.3});
    line("GRIPPER 1 1");
    EXPECT_EQ(control.HeldObject(), nullptr);
    EXPECT_TRUE(host.linesStartingWith("SETGRIPPER").empty());
}

TEST_F(SmallCell, FeedersHandOutPartsUntilTheyAreEmpty)
{
    // A magazine hands out at its top, a gravity feeder at its front end.
    struct Case
    {
        const char *feeder;
        Vec3 pick;
    } cases[] = {
        {"Type=FEEDER\nPlace=-0.4 0 0 0\nData=5 0 0 0 0 2", {-0.4, 0.32, 0}},
        {"Type=GRVFDR\nPlace=-0.4 0 0 0\nData=5 0.2 0.28 0 0.4 2", {-0.24, 0.22, 0}},
    };
    for (const auto &c : cases) {
        std::string cell = kSmallCell;
        const std::string from = "Type=FEEDER\nPlace=-0.4 0 0 0\nData=5 0 0 0 0 2";
        cell.replace(cell.find(from), from.size(), c.feeder);
        WriteFile(path, cell);
        line("LOADFILE " + path);
        line("INIT 1 2");
        host.clear();
        for (int i = 0; i < 2; ++i) {
            moveTo(c.pick);
            line("GRIPPER 1 1");
            ASSERT_NE(control.HeldObject(), nullptr) << c.feeder << " " << i;
            EXPECT_TRUE(control.HeldObject()->dynamic);
            moveTo({-0.3, 0.1, 0.3 + 0.1 * i});
            line("GRIPPER 1 0");
        }
        EXPECT_EQ(control.ObjectByName("FEEDER1")->record.parts, 0);
        // Input 2 (the feeder's part-present signal) went off with the last part.
        ASSERT_FALSE(host.linesStartingWith("INPUT_DIGITAL").empty());
        EXPECT_EQ(SplitWords(host.linesStartingWith("INPUT_DIGITAL").back())[3], "0");
        EXPECT_EQ(control.Inputs() & 2u, 0u);

        moveTo(c.pick);
        line("GRIPPER 1 1");
        EXPECT_EQ(control.HeldObject(), nullptr);

        // A reset takes the parts back into the feeder.
        control.ResetModel();
        EXPECT_EQ(control.ObjectByName("FEEDER1")->record.parts, 2);
        for (const auto &o : control.Objects())
            EXPECT_FALSE(o->dynamic);
    }
}

TEST_F(SmallCell, SensorSeesAPartInItsBeamAndReportsTheInputs)
{
    line("INIT 1 2");
    host.clear();
    // SENSOR1 at (0.45, 0, -0.1) looks along +z at 2 cm height.
    moveTo({0.4, 0.02, 0});
    line("GRIPPER 1 1");
    moveTo({0.45, 0.1, 0.05});
    line("GRIPPER 1 0");
    EXPECT_EQ(control.Inputs() & 1u, 1u);
    const auto reports = host.linesStartingWith("INPUT_DIGITAL");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(SplitWords(reports.back())[2], "1");

    // Out of the beam again.
    moveTo({0.45, 0.02, 0.05});
    line("GRIPPER 1 1");
    moveTo({0.2, 0.1, 0.05});
    line("GRIPPER 1 0");
    EXPECT_EQ(control.Inputs() & 1u, 0u);
}

TEST_F(SmallCell, ImpactIsReportedOnceWhenTheArmEntersAnObstacle)
{
    line("INIT 1 2");
    host.clear();
    const RobotJoints inTable = reach({0.2, 0.3, 0.4}); // inside TABLE1's volume
    line(jointLine(inTable));
    line(jointLine(inTable));
    const auto impacts = host.linesStartingWith("IMPACT");
    ASSERT_EQ(impacts.size(), 1u);
    const auto w = SplitWords(impacts[0]);
    ASSERT_EQ(w.size(), 10u); // word, robot number, eight joints
    EXPECT_EQ(w[1], "1");
    EXPECT_EQ(w[2], FormatInt(std::llround(inTable[0] * 1000)));

    moveTo({0.3, 0.3, 0});
    line(jointLine(inTable));
    EXPECT_EQ(host.linesStartingWith("IMPACT").size(), 2u);
}

TEST_F(SmallCell, OnLineTheControlReportsNoSimulatedEvents)
{
    line("INIT 1 1");
    moveTo({0.4, 0.02, 0});
    line("GRIPPER 1 1");
    line(jointLine(reach({0.2, 0.3, 0.4})));
    EXPECT_TRUE(host.lines.empty()) << host.lines.front();
    // The scene still mirrors the real robot.
    EXPECT_NE(control.HeldObject(), nullptr);
}

TEST_F(SmallCell, EndlessMotionAndZeroingMoveTheConveyorAndItsParts)
{
    // Put BOX1 on the conveyor first.
    moveTo({0.4, 0.02, 0});
    line("GRIPPER 1 1");
    moveTo({0.1, 0.8, -0.3}, {0, 0.6, 0.8}); // reaching up and out
    line("GRIPPER 1 0");
    const SceneObject *box = control.ObjectByName("BOX1");
    EXPECT_NEAR(box->position.y, 0.75, 1e-9);
    const double x0 = box->position.x;

    line("NEWIO 1 -5000 2 1 0 0 0 0 0 0");
    line("NEWIO 1 -5000 2 1 0 0 0 0 0 0");
    EXPECT_DOUBLE_EQ(control.ObjectByName("BELTCVG1")->axis[0], -10);
    EXPECT_NEAR(box->position.x, x0 - 0.010, 1e-9);
    // Another device number moves nothing.
    line("NEWIO 1 -5000 2 7 0 0 0 0 0 0");
    EXPECT_NEAR(box->position.x, x0 - 0.010, 1e-9);

    // Parts stop at the end of the belt.
    for (int i = 0; i < 200; ++i)
        line("NEWIO 1 -5000 2 1 0 0 0 0 0 0");
    EXPECT_NEAR(box->position.x, -0.6 + 0.02, 1e-6);
    EXPECT_NEAR(box->position.z, -0.3, 0.02);
}

TEST_F(SmallCell, OutputDrivenConveyorRunsWhileItsOutputIsOn)
{
    std::string cell = kSmallCell;
    cell.replace(cell.find("Type=BELTCVG\n"), 13, "Type=BELTCVO\n");
    cell.replace(cell.find("OUT2=\n"), 6, "OUT2=BELTCVG1 1\n");
    WriteFile(path, cell);
    line("LOADFILE " + path);
    const SceneObject *belt = control.ObjectByName("BELTCVG1");
    control.Advance(1.0);
    EXPECT_DOUBLE_EQ(belt->axis[0], 0); // output 2 off
    line("OUTPUT_DIGITAL 1 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
    control.Advance(0.5);
    EXPECT_DOUBLE_EQ(belt->axis[0], 50); // [mm] at 100 mm/s
    line("OUTPUT_DIGITAL 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
    control.Advance(0.5);
    EXPECT_DOUBLE_EQ(belt->axis[0], 50);
}

TEST_F(SmallCell, SetAxisToZeroReturnsAPeripheralAxis)
{
    // Axis 8 drives the conveyor in this variant of the cell.
    std::string cell = kSmallCell;
    cell.replace(cell.find("Axis7=\n"), 7, "Axis7=\nAxis8=BELTCVG1\nAxFile8=CONV\n");
    WriteFile(path, cell);
    line("LOADFILE " + path);
    line(jointLine({0, 0, 0, 0, 0, 0}, 0, 250));
    EXPECT_DOUBLE_EQ(control.ObjectByName("BELTCVG1")->axis[0], 250);
    line("SETAXISTOZERO 1 8");
    EXPECT_DOUBLE_EQ(control.ObjectByName("BELTCVG1")->axis[0], 0);
    EXPECT_DOUBLE_EQ(control.PeripheralAxis(8), 0);
}

TEST_F(SmallCell, LoadFileTakesAPathWithBlanksAndReportsAFailure)
{
    EXPECT_NE(path.find(' '), std::string::npos);
    control.LoadScene(""); // empty scene
    ASSERT_EQ(control.Objects().size(), 0u);
    line("LOADFILE " + path);
    EXPECT_EQ(control.Objects().size(), 6u);

    host.clear();
    line("LOADFILE " + dir / "missing.3DC");
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].rfind("LINEMSG ", 0), 0u);
}

TEST_F(SmallCell, UnknownWordsAreIgnored)
{
    host.clear();
    for (const char *text : {"", "HELLO 1 2 3", "SETJOINT 1 0 0 0 0 0 0 0 0"})
        line(text);
    EXPECT_TRUE(host.lines.empty());
    EXPECT_DOUBLE_EQ(control.Joints()[0], 0);
}
