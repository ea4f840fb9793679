// Speeds and move planning through the driver's exports in simulation, on the
// six-axis arm (system type 100) started from the installed data folder. The
// monitor runs no passes by itself here, so every plan stays as it was made.
#include "driver/ZR700.h"

#include "driver/DriverBridges.h"
#include "driver/DriverState.h"
#include "driver/MonitorThread.h"
#include "driver/Points.h"
#include "DriverTestSupport.h"
#include "../motion/FakeMotionHost.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionHost.h"
#include "motion/MovePlanning.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<ErrorRecord> g_moveErrors;
std::vector<MotionStartRecord> g_starts;

void OnMoveInitEnd(void *) {}

void OnMoveError(void *record) { g_moveErrors.push_back(*static_cast<ErrorRecord *>(record)); }

void OnMotionStart(void *record) { g_starts.push_back(*static_cast<MotionStartRecord *>(record)); }

using Lock = std::lock_guard<std::recursive_mutex>;

XYZVector Pose(double x, double y, double z, double pitchDeg = 180) // [m], [deg]
{
    XYZVector p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.pitch = pitchDeg * kPi / 180;
    p.config = kElbowUpWristUp; // as Teach makes it
    p.SetSideFromY();
    return p;
}

class MovePlanning : public ::testing::Test
{
protected:
    void SetUp() override { Start(false); }

    // withPeripheral: a rotary table on axis 7.
    void Start(bool withPeripheral)
    {
        driver::SetMonitorManualPacing(true);
        folders = std::make_unique<DriverFolders>(100, 0);
        if (withPeripheral) {
            const std::string conf = folders->data + "MHJF_CONF.INI";
            std::string text = ReadFile(conf);
            const std::string from = "AxFile_7=NOC.INI";
            text.replace(text.find(from), from.size(), "AxFile_7=ROTTBL.INI");
            WriteFile(conf, text);
        }
        for (driver::PointGroup &g : driver::POINTS().groups)
            g.vectors.clear();
        // No device line of an earlier points file may judge the table's moves.
        driver::POINTS().Reset();
        ASSERT_EQ(Initialization(2, 100, &OnMoveInitEnd, &OnMoveError), 1);
        PutRobotAtEncoderZero();
        ASSERT_EQ(DefineVector('A', "LDRXA", 100), 1);
        ASSERT_EQ(DefineVector('B', "LDRXB", 100), 1);
        driver::STATE().SetCallback(driver::CallbackSlot::MotionStart, &OnMotionStart);
        driver::STATE().pendingEndChecks = 0;
        ASSERT_EQ(Speed('A', 50), 1);
        ASSERT_EQ(Speed('B', 50), 1);
        g_moveErrors.clear();
        g_starts.clear();
    }

    // The monitor paces itself again for the tests that follow in this process.
    void TearDown() override
    {
        driver::STATE().SetCallback(driver::CallbackSlot::MotionStart, nullptr);
        driver::SetMonitorManualPacing(false);
    }

    std::vector<int32_t> Codes() const
    {
        std::vector<int32_t> codes;
        for (const ErrorRecord &e : g_moveErrors)
            codes.push_back(int32_t(e.code)); // a copy: the record is packed
        return codes;
    }

    // S L U R B T in [1/1000 deg].
    static void Joints(int16_t point, std::vector<int32_t> v, int32_t type = 0)
    {
        v.resize(8, 0);
        ASSERT_EQ(SetJoints("LDRXA", point, v.data(), 6, type), 1);
    }

    static void Cartesian(int16_t point, const XYZVector &p)
    {
        int32_t xyz[8] = {};
        p.ToLongs(xyz);
        ASSERT_EQ(Teach("LDRXA", point, xyz, 6, -32766), 1);
    }

    // The robot stands still at the pose; the next move starts from there.
    static void StandAt(const XYZVector &pose)
    {
        Lock lock(driver::bridge::MotionMutex());
        JointVector j;
        j.FromXYZ(pose);
        ASSERT_EQ(DeferredError.load(), 0);
        const EncoderVector e = j.ToEncoders();
        for (int i = 0; i < 6; ++i)
            motion.m_encActual.values[i] = motion.m_encSetPoint.values[i] = e.values[i];
        motion.ResetGroupA();
    }

    static void Idle()
    {
        Lock lock(driver::bridge::MotionMutex());
        motion.ResetGroupA();
        motion.ResetGroupB();
    }

    static void SetRMin(double millimetres)
    {
        Lock lock(driver::bridge::MotionMutex());
        MotionConfig c = motion.Configuration();
        c.rMin = millimetres;
        motion.SetConfiguration(c);
    }

    std::unique_ptr<DriverFolders> folders;
};

TEST_F(MovePlanning, SpeedsAndTimesAreCheckedAndStored)
{
    struct Case
    {
        const char *what;
        int result;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {"Speed A 0", Speed('A', 0), {586}},      {"Speed A 101", Speed('A', 101), {913}},
        {"Speed B 20", Speed('B', 20), {}},       {"Speed C 20", Speed('C', 20), {}},
        {"Speed D 20", Speed('D', 20), {}},       {"Time A -1", Time('A', -1), {909}},
        {"Time B 1500", Time('B', 1500), {}},     {"SpeedLin B 50", SpeedLin('B', 50), {}},
        {"SpeedLin A 50", SpeedLin('A', 50), {}},
    };
    const int expected[] = {0, 0, 1, 1, 0, 0, 1, 0, 1};
    // Each call's report, in order.
    std::vector<int32_t> all;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].result, expected[i]) << cases[i].what;
        all.insert(all.end(), cases[i].codes.begin(), cases[i].codes.end());
    }
    EXPECT_EQ(Codes(), all);
    EXPECT_DOUBLE_EQ(moveParameters.valueB, 1.5);
    EXPECT_DOUBLE_EQ(moveParameters.valueA, 50);
    EXPECT_DOUBLE_EQ(moveParameters.valueA2, 0.5);
    EXPECT_EQ(moveParameters.flags & (MoveParameters::kTimeGiven | MoveParameters::kLinearSpeed),
              MoveParameters::kLinearSpeed);

    ASSERT_EQ(Speed('A', 100), 1);
    EXPECT_DOUBLE_EQ(moveParameters.valueA, 1.0);
    EXPECT_DOUBLE_EQ(moveParameters.valueA2, 1.0);
    EXPECT_EQ(moveParameters.flags & MoveParameters::kLinearSpeed, 0);

    // A refused speed drops the next move without a further report.
    Joints(1, {90000});
    g_moveErrors.clear();
    EXPECT_EQ(Speed('A', 0), 0);
    EXPECT_EQ(MoveJoint("LDRXA", 1, nullptr, 0), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{586});
    EXPECT_EQ(motion.GetStatusA(), MOVE_IDLE);
    // The move after that one runs again.
    ASSERT_EQ(Speed('A', 50), 1);
    EXPECT_EQ(MoveJoint("LDRXA", 1, nullptr, 0), 1);
}

TEST_F(MovePlanning, JointMoveTakesTheDurationOfItsSlowestAxis)
{
    Joints(1, {90000}); // S by a quarter turn: 74000 counts at MaxSpeed 90000
    ASSERT_EQ(MoveJoint("LDRXA", 1, nullptr, 0), 1);
    EXPECT_TRUE(g_moveErrors.empty());
    EXPECT_EQ(motion.GetStatusA(), MOVE_JOINT);
    EXPECT_EQ(motion.m_iPendingEndA, 1);
    EXPECT_EQ(motion.m_byMoveKindA, 0);
    // 74000 x 1.5 / (0.7 x 0.5) / 90000 + 0.001 s, then + 1 ms, in whole ms.
    EXPECT_DOUBLE_EQ(motion.m_dDurationA, 3.525);
    EXPECT_NEAR(motion.m_encTargetA.values[0], 74000, 1);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(motion.m_encTargetA.values[i], 0) << i;
    EXPECT_NEAR(motion.m_jntTargetA.values[0], kPi / 2, 1e-9);
    EXPECT_EQ(driver::STATE().pendingEndChecks.load(), 0);
    // The start notice: Cartesian path speed of the tool over the duration.
    ASSERT_EQ(g_starts.size(), 1u);
    EXPECT_EQ(g_starts[0].group, 'A');
    EXPECT_DOUBLE_EQ(g_starts[0].time, 3.525);
    const double distance = XYZVector::PositionDistance(motion.m_xyzTargetA, motion.m_xyzStartA);
    EXPECT_NEAR(g_starts[0].speed, distance / 3.525, 1e-9);

    // A second move while the first runs.
    EXPECT_EQ(MoveJoint("LDRXA", 1, nullptr, 0), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{911});

    // A short move at full speed is governed by MaxAccel (180000 counts/s^2):
    // sqrt(1.5 / (180000 / 1000 x 0.3 x 0.7 x 0.7)) s, + 1 ms, in whole ms.
    const int32_t shortMove[8] = {1000};
    ASSERT_EQ(SetEncoders("LDRXA", 2, shortMove, 8, 0), 1);
    Idle();
    ASSERT_EQ(Speed('A', 100), 1);
    ASSERT_EQ(MoveJoint("LDRXA", 2, nullptr, 0), 1);
    EXPECT_EQ(motion.GetStatusA(), MOVE_ENCODER);
    EXPECT_EQ(motion.m_byMoveKindA, 2);
    EXPECT_DOUBLE_EQ(motion.m_dDurationA, 0.239);
    EXPECT_EQ(motion.m_encDeltaA.values[0], 1000);

    // Given a time, the move takes it; shorter than the minimum is refused.
    struct Case
    {
        int32_t ms;
        int result;
        double duration;
        std::vector<int32_t> codes;
    };
    for (const Case &c : {Case{5000, 1, 5.0, {}}, Case{1000, 0, 0, {909}}, Case{0, 0, 0, {909}}}) {
        Idle();
        g_moveErrors.clear();
        ASSERT_EQ(Time('A', c.ms), 1);
        EXPECT_EQ(MoveJoint("LDRXA", 1, nullptr, 0), c.result) << c.ms;
        EXPECT_EQ(Codes(), c.codes) << c.ms;
        if (c.result)
            EXPECT_DOUBLE_EQ(motion.m_dDurationA, c.duration);
        else
            EXPECT_EQ(motion.GetStatusA(), MOVE_IDLE);
    }
}

TEST_F(MovePlanning, MovesThatAreRefused)
{
    Joints(1, {90000});
    Joints(2, {1000}, 8); // refers to a missing point
    Joints(3, {175000});  // beyond the base's limit
    const int32_t undefined[8] = {2147483647};
    ASSERT_EQ(SetEncoders("LDRXA", 4, undefined, 8, 0), 1);

    struct Case
    {
        const char *what;
        int16_t point;
        uint8_t status;
        uint16_t homed;
        std::vector<int32_t> codes;
        uint8_t after;
    };
    const Case cases[] = {
        {"missing point", 9, MOVE_IDLE, 0, {939}, MOVE_IDLE},
        {"missing reference", 2, MOVE_IDLE, 0, {925}, MOVE_IDLE},
        {"missing reference, homed", 2, MOVE_IDLE, 0xFF, {925}, MOVE_IDLE},
        {"undefined point", 4, MOVE_IDLE, 0, {589}, MOVE_IDLE},
        {"outside the joint workspace", 3, MOVE_IDLE, 0xFF, {907}, MOVE_IDLE},
        {"control off", 1, MOVE_CONTROL_OFF, 0, {903}, MOVE_CONTROL_OFF},
        // The report of 911 stops the robot.
        {"moving", 1, MOVE_LINEAR, 0, {911}, MOVE_IDLE},
    };
    for (const Case &c : cases) {
        {
            Lock lock(driver::bridge::MotionMutex());
            motion.SetStatusA(c.status);
            motion.m_wHomedMask = c.homed;
        }
        g_moveErrors.clear();
        EXPECT_EQ(MoveJoint("LDRXA", c.point, nullptr, 0), 0) << c.what;
        EXPECT_EQ(Codes(), c.codes) << c.what;
        EXPECT_EQ(motion.GetStatusA(), c.after) << c.what;
    }
    EXPECT_TRUE(g_starts.empty());

    // Nothing of a combined move without a connected peripheral axis.
    const int32_t table[8] = {0, 0, 0, 0, 0, 0, 5000};
    ASSERT_EQ(SetEncoders("LDRXB", 1, table, 8, 0), 1);
    Idle();
    g_moveErrors.clear();
    EXPECT_EQ(MoveJoint("LDRXA", 1, "LDRXB", 2), 0);
    EXPECT_EQ(MoveJoint("LDRXA", 1, "LDRXB", 1), 0);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{940, 973}));
    EXPECT_EQ(motion.GetStatusA(), MOVE_IDLE);
}

TEST_F(MovePlanning, MoveToWhereTheRobotStandsEndsAtOnce)
{
    const int32_t here[8] = {};
    ASSERT_EQ(SetEncoders("LDRXA", 1, here, 8, 0), 1);
    ASSERT_EQ(MoveJoint("LDRXA", 1, nullptr, 0), 1);
    EXPECT_EQ(motion.GetStatusA(), MOVE_IDLE);
    EXPECT_EQ(motion.m_iPendingEndA, 1);
    EXPECT_EQ(driver::STATE().pendingEndChecks.load(), 1);
    EXPECT_TRUE(g_starts.empty());
    EXPECT_TRUE(g_moveErrors.empty());

    // Control off is not turned into idle by a move that needs no motion.
    {
        Lock lock(driver::bridge::MotionMutex());
        motion.SetStatusA(MOVE_CONTROL_OFF);
    }
    EXPECT_EQ(MoveJoint("LDRXA", 1, nullptr, 0), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{903});
    EXPECT_EQ(motion.GetStatusA(), MOVE_CONTROL_OFF);
}

TEST_F(MovePlanning, LinearMoveAtAPathSpeed)
{
    const XYZVector start = Pose(0.5, 0.1, 0);
    StandAt(start);
    Cartesian(1, Pose(0.45, 0.1, 0.05));
    Cartesian(2, motion.m_xyzStartA);

    // 50 mm at 20 mm/s: 2.5 s, then the block stays in time mode.
    ASSERT_EQ(SpeedLin('A', 20), 1);
    ASSERT_EQ(MoveLinear("LDRXA", 1, nullptr, 0), 1) << Codes().size();
    EXPECT_EQ(motion.GetStatusA(), MOVE_LINEAR);
    EXPECT_EQ(motion.m_byMoveKindA, 1);
    const double distance = std::sqrt(0.05 * 0.05 * 2); // [m]
    // The start is where the encoders put the robot: micrometres off.
    EXPECT_NEAR(motion.m_dDurationA, distance * 1000 / 20, 0.001);
    EXPECT_NEAR(motion.m_xyzDeltaA.x, -0.05, 1e-5);
    EXPECT_NEAR(motion.m_xyzDeltaA.z, 0.05, 1e-5);
    EXPECT_EQ(moveParameters.flags & MoveParameters::kTimeGiven, MoveParameters::kTimeGiven);
    ASSERT_EQ(g_starts.size(), 1u);
    EXPECT_NEAR(g_starts[0].speed, 0.020, 1e-6); // [m/s]

    struct Case
    {
        const char *what;
        int32_t mmPerSecond;
        int16_t point;
        uint8_t status;
        int result;
        std::vector<int32_t> codes;
        uint8_t after;
    };
    const Case cases[] = {
        // Taught to the micrometre: at 1 m/s below the shortest duration.
        {"to where it stands", 1000, 2, MOVE_IDLE, 1, {}, MOVE_IDLE},
        {"there with control off", 1000, 2, MOVE_CONTROL_OFF, 0, {903}, MOVE_CONTROL_OFF},
        // The report of 911 stops the robot.
        {"there while moving", 1000, 2, MOVE_JOINT, 0, {911}, MOVE_IDLE},
        {"no speed", 0, 1, MOVE_IDLE, 0, {583}, MOVE_IDLE},
        {"negative speed", -20, 1, MOVE_IDLE, 0, {583}, MOVE_IDLE},
        {"faster than the robot", 1000, 1, MOVE_IDLE, 0, {913}, MOVE_IDLE},
    };
    for (const Case &c : cases) {
        Idle();
        {
            Lock lock(driver::bridge::MotionMutex());
            motion.SetStatusA(c.status);
            motion.m_iPendingEndA = 0;
        }
        g_moveErrors.clear();
        ASSERT_EQ(SpeedLin('A', c.mmPerSecond), 1);
        EXPECT_EQ(MoveLinear("LDRXA", c.point, nullptr, 0), c.result) << c.what;
        EXPECT_EQ(Codes(), c.codes) << c.what;
        EXPECT_EQ(motion.GetStatusA(), c.after) << c.what;
        EXPECT_EQ(motion.m_iPendingEndA, c.result) << c.what;
    }

    // A peripheral point has no straight line.
    const int32_t table[8] = {0, 0, 0, 0, 0, 0, 5000};
    ASSERT_EQ(SetEncoders("LDRXB", 1, table, 8, 0), 1);
    Idle();
    g_moveErrors.clear();
    ASSERT_EQ(Speed('A', 50), 1);
    EXPECT_EQ(MoveLinear("LDRXA", 1, "LDRXB", 1), 0);
    EXPECT_EQ(MoveLinear("LDRXA", 1, "LDRXB", 7), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{975});
    EXPECT_EQ(motion.GetStatusA(), MOVE_IDLE);

    // At a speed fraction the straight line takes its minimum time at it.
    ASSERT_EQ(MoveLinear("LDRXA", 1, nullptr, 0), 1);
    EXPECT_EQ(motion.GetStatusA(), MOVE_LINEAR);
    const double expected = std::trunc(1.5 / (0.7 * 0.5) * 1000 * distance / 0.2) + 1;
    EXPECT_NEAR(motion.m_dDurationA, std::trunc(expected + 1) / 1000, 1e-9);
}

TEST_F(MovePlanning, StraightLinesKeepAwayFromTheBaseAxis)
{
    struct Case
    {
        double x, y, z; // [m] the line runs from (x, y, z) to (-x, y, z)
        double rMin;    // [mm]
        int result;
        std::vector<int32_t> codes;
        int axis;
    };
    const Case cases[] = {
        {0.5, 0.1, 0, 150, 0, {935}, 0},
        // Passing 100 mm from the base at the shoulder's height needs the
        // shoulder beyond its limit: the whole line is checked.
        {0.5, 0.1, 0, 50, 0, {907}, 2},
        {0.25, 0.4, -0.2, 450, 0, {935}, 0},
        {0.25, 0.4, -0.2, 350, 1, {}, 0},
        // The distance is measured from the base axis, not the shoulder:
        // 250 mm below the shoulder the line still passes 150 mm from it.
        {0.35, 0.15, -0.25, 200, 0, {935}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "x " << c.x << " y " << c.y << " z " << c.z << " RMin " << c.rMin);
        Idle();
        StandAt(Pose(c.x, c.y, c.z));
        Cartesian(1, Pose(-c.x, c.y, c.z));
        SetRMin(c.rMin);
        Idle();
        g_moveErrors.clear();
        EXPECT_EQ(MoveLinear("LDRXA", 1, nullptr, 0), c.result);
        EXPECT_EQ(Codes(), c.codes);
        if (!g_moveErrors.empty()) {
            EXPECT_EQ(int(g_moveErrors[0].axis), c.axis);
        }
    }
}

TEST_F(MovePlanning, CircularMoveThroughTheViaPoint)
{
    StandAt(Pose(0.5, 0.1, 0));
    Cartesian(1, Pose(0.45, 0.15, 0)); // via: a quarter of the way round
    Cartesian(2, Pose(0.4, 0.1, 0));   // target: half a circle of radius 50 mm
    Cartesian(3, Pose(0.45, 0.1, 0));  // on the line from start to target

    {
        Lock lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0;
    }
    EXPECT_EQ(MoveCircularVect("LDRXA", 1, 2, nullptr, 0), 0);
    {
        Lock lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0xFF;
    }
    EXPECT_EQ(MoveCircularVect("LDRXA", 3, 2, nullptr, 0), 0);
    EXPECT_EQ(MoveCircularVect("LDRXA", 1, 2, "LDRXB", 1), 0);
    EXPECT_EQ(MoveCircularVect("LDRXA", 1, 9, nullptr, 0), 0);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{937, 5, 976}));
    EXPECT_EQ(motion.GetStatusA(), MOVE_IDLE);

    // At 50 % the elbow would accelerate half as fast again as it can on
    // this small circle, and the move would be slowed.
    ASSERT_EQ(Speed('A', 30), 1);
    ASSERT_EQ(MoveCircularVect("LDRXA", 1, 2, nullptr, 0), 1);
    EXPECT_EQ(motion.GetStatusA(), MOVE_CIRCLE);
    // The start is where the encoders put the robot: micrometres off.
    EXPECT_NEAR(motion.m_dCircle[0], kPi, 1e-4);
    EXPECT_NEAR(motion.m_xyzCircle[2].x, 0.45, 1e-5);
    EXPECT_NEAR(motion.m_xyzCircle[2].y, 0.1, 1e-5);
    // Arc length over the speed fraction of MaxLinearSpeed x 1.2.
    const double length = 0.05 * kPi;
    EXPECT_NEAR(motion.m_dDurationA, length / (0.3 * 0.2 * 1.2), 1e-4);
    ASSERT_EQ(g_starts.size(), 1u);
    EXPECT_NEAR(g_starts[0].speed, 0.3 * 0.2 * 1.2, 1e-9); // [m/s]

    // With a path speed: 10 mm/s means 12 mm/s on the arc.
    Idle();
    ASSERT_EQ(SpeedLin('A', 10), 1);
    ASSERT_EQ(MoveCircularVect("LDRXA", 1, 2, nullptr, 0), 1);
    EXPECT_NEAR(motion.m_dDurationA, length / 0.012, 1e-3);

    // A path speed of 0 would give a circle that never ends, a negative one
    // a duration below 0: both are refused as the straight move refuses
    // them, as no speed.
    for (int32_t speed : {0, -10}) {
        Idle();
        g_moveErrors.clear();
        ASSERT_EQ(SpeedLin('A', speed), 1);
        EXPECT_EQ(MoveCircularVect("LDRXA", 1, 2, nullptr, 0), 0) << speed;
        EXPECT_EQ(Codes(), std::vector<int32_t>{583}) << speed;
        EXPECT_EQ(motion.GetStatusA(), MOVE_IDLE);
    }
}

// An arc whose points all lie inside the workspace but that swings the base
// past its limit on the way: the refusal names the base axis.
TEST_F(MovePlanning, ACircleRefusedAtAJointLimitNamesTheAxis)
{
    const auto atBase = [](double degrees) {
        const double a = degrees * kPi / 180;
        return Pose(0.5 * std::cos(a), 0.5 * std::sin(a), 0);
    };
    StandAt(atBase(150));
    Cartesian(1, atBase(165));  // via
    Cartesian(2, atBase(-150)); // target: the arc passes 180 degrees
    {
        Lock lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0xFF;
    }
    g_moveErrors.clear();
    EXPECT_EQ(MoveCircularVect("LDRXA", 1, 2, nullptr, 0), 0);
    ASSERT_EQ(g_moveErrors.size(), 1u);
    EXPECT_EQ(int32_t(g_moveErrors[0].code), 907);
    EXPECT_EQ(int(g_moveErrors[0].axis), 1) << "axis S";
    EXPECT_EQ(motion.GetStatusA(), MOVE_IDLE);
}

TEST_F(MovePlanning, ControlOffRefusesTheNextMoveInSimulation)
{
    Joints(1, {90000});
    ASSERT_EQ(Control('&', 0), 1);
    EXPECT_EQ(motion.GetControlMask() & 0x3f, 0);
    EXPECT_EQ(MoveJoint("LDRXA", 1, nullptr, 0), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{903});
    EXPECT_EQ(motion.GetStatusA(), MOVE_CONTROL_OFF);
    EXPECT_TRUE(g_starts.empty());

    // Control on again: the same move runs.
    g_moveErrors.clear();
    ASSERT_EQ(Control('&', 1), 1);
    EXPECT_EQ(MoveJoint("LDRXA", 1, nullptr, 0), 1);
    EXPECT_TRUE(g_moveErrors.empty());
    EXPECT_NE(motion.GetStatusA(), MOVE_IDLE);
}

TEST_F(MovePlanning, OffLineMovesEndAtOnce)
{
    ASSERT_EQ(Initialization(3, 100, &OnMoveInitEnd, &OnMoveError), 1);
    Joints(1, {90000});
    ASSERT_EQ(MoveJoint("LDRXA", 1, nullptr, 0), 1);
    EXPECT_EQ(motion.GetStatusA(), MOVE_IDLE);
    EXPECT_EQ(motion.m_iPendingEndA, 1);
    EXPECT_TRUE(g_starts.empty());
    EXPECT_TRUE(g_moveErrors.empty());
}

TEST(CircleGeometry, SweepPassesTheViaPoint)
{
    struct Case
    {
        double viaX, viaY, targetX, targetY, sweep;
    };
    // Start at (1, 0) on the unit circle round the origin.
    const Case cases[] = {
        {0, 1, -1, 0, kPi},   // via at 90 deg, target at 180
        {0, -1, -1, 0, -kPi}, // the other way round
        {0, 1, std::sqrt(0.5), -std::sqrt(0.5), 2 * kPi - kPi / 4},
        {std::sqrt(0.5), std::sqrt(0.5), 0, 1, kPi / 2},
        // A via opposite the start: the way round through it to the target.
        {-1, 0, 0, 1, 3 * kPi / 2},
        {-1, 0, 0, -1, 3 * kPi / 2},
    };
    for (const Case &c : cases) {
        CircleGeometry g;
        ASSERT_EQ(CircleThroughThreePoints(Pose(1, 0, 0), Pose(c.viaX, c.viaY, 0),
                                           Pose(c.targetX, c.targetY, 0), g),
                  0);
        EXPECT_NEAR(std::fabs(g.sweep), std::fabs(c.sweep), 1e-9) << c.viaX << " " << c.viaY;
        EXPECT_NEAR(g.centre.x, 0, 1e-9);
        EXPECT_NEAR(g.centre.y, 0, 1e-9);
        // The via point lies on the swept arc: its angle is within the sweep.
        const double viaAngle = std::atan2(XYZVector::Dot(Pose(c.viaX, c.viaY, 0), g.perpendicular),
                                           XYZVector::Dot(Pose(c.viaX, c.viaY, 0), g.radius));
        double a = viaAngle;
        if (g.sweep < 0 && a > 0)
            a -= 2 * kPi;
        if (g.sweep > 0 && a < 0)
            a += 2 * kPi;
        EXPECT_LT(std::fabs(a), std::fabs(g.sweep));
    }
    // The centre is the start moved in position only.
    XYZVector start = Pose(1, 0, 0.5);
    start.yaw = 0.3;
    CircleGeometry g;
    ASSERT_EQ(CircleThroughThreePoints(start, Pose(0, 1, 0.5), Pose(-1, 0, 0.5), g), 0);
    EXPECT_DOUBLE_EQ(g.centre.yaw, 0.3);
    EXPECT_DOUBLE_EQ(g.centre.pitch, start.pitch);
    EXPECT_NEAR(g.centre.z, 0.5, 1e-12);

    // No circle through points on one line: the solver's tiny pivot is traced.
    struct Lines : FakeMotionHost
    {
        std::vector<std::pair<int, std::string>> lines;
        void Trace(int level, const char *text) override { lines.emplace_back(level, text); }
    } host;
    EXPECT_EQ(CircleThroughThreePoints(Pose(0, 0, 0), Pose(1, 0, 0), Pose(2, 0, 0), g, &host), 1);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].first, 1);
    EXPECT_EQ(host.lines[0].second.rfind("if (fabs(a[icol][icol]) < 0.000001) : ", 0), 0u);
    EXPECT_EQ(CircleThroughThreePoints(Pose(0, 0, 0), Pose(0, 0, 0), Pose(1, 1, 0), g), 1);
}

class MovePlanningWithTable : public MovePlanning
{
protected:
    void SetUp() override { Start(true); }
};

TEST_F(MovePlanningWithTable, CombinedMoveTakesTheLongerDuration)
{
    Joints(1, {90000}); // 3.525 s at 50 %
    const int32_t table[8] = {0, 0, 0, 0, 0, 0, 100000};
    ASSERT_EQ(SetEncoders("LDRXB", 1, table, 8, 0), 1);

    // The table alone: 100000 x 1.5 / (0.7 x 0.5) / 40000 s, + 1 ms, + 1 ms.
    ASSERT_EQ(MoveJoint("LDRXB", 1, nullptr, 0), 1) << testing::PrintToString(Codes());
    EXPECT_EQ(motion.GetStatusB(), MOVE_ENCODER);
    EXPECT_DOUBLE_EQ(motion.m_dDurationB, 10.716);
    EXPECT_EQ(motion.m_perTargetB.values[0], 100000);
    EXPECT_EQ(motion.GetStatusA(), MOVE_IDLE);

    Idle();
    g_moveErrors.clear();
    ASSERT_EQ(MoveJoint("LDRXA", 1, "LDRXB", 1), 1) << Codes().size();
    EXPECT_EQ(motion.GetStatusA(), MOVE_JOINT);
    EXPECT_EQ(motion.GetStatusB(), MOVE_ENCODER);
    EXPECT_DOUBLE_EQ(motion.m_dDurationA, 10.716);
    EXPECT_DOUBLE_EQ(motion.m_dDurationB, 10.716);
    EXPECT_EQ(moveParameters.flags & MoveParameters::kTimeGiven, MoveParameters::kTimeGiven);

    // A table target beyond its limits, once the table is homed.
    const int32_t far[8] = {0, 0, 0, 0, 0, 0, 2000000};
    ASSERT_EQ(SetEncoders("LDRXB", 2, far, 8, 0), 1);
    Idle();
    ASSERT_EQ(Speed('B', 50), 1);
    {
        Lock lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0xFF;
    }
    g_moveErrors.clear();
    EXPECT_EQ(MoveJoint("LDRXB", 2, nullptr, 0), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{906});
    EXPECT_EQ(motion.GetStatusB(), MOVE_IDLE);
}

} // namespace

// A combined move to a Cartesian point takes the time of the arm's own move:
// the time is estimated from the same solution the move takes, the joints
// the position windows show for the point, here another arm than the one it
// stands in.
TEST_F(MovePlanningWithTable, CombinedMoveToACartesianPointTakesTheArmsOwnTime)
{
    // Elbow below the stretched arm, wrist bent: the documented choice by
    // frame heights solves this pose with the other arm and wrist.
    JointVector here;
    here.values[0] = -0.2547; // S [rad]
    here.values[1] = 0.4245;  // L
    here.values[2] = -0.4245; // U
    here.values[3] = -0.9817; // B
    const auto standHere = [&] {
        Lock lock(driver::bridge::MotionMutex());
        const EncoderVector e = here.ToEncoders();
        for (int i = 0; i < 6; ++i)
            motion.m_encActual.values[i] = motion.m_encSetPoint.values[i] = e.values[i];
        motion.ResetGroupA();
        motion.ResetGroupB();
    };
    standHere();
    XYZVector target = XYZVector::FromJoints(here);
    target.y += 0.01;
    Cartesian(1, target);
    const int32_t table[8] = {0, 0, 0, 0, 0, 0, 100};
    ASSERT_EQ(SetEncoders("LDRXB", 1, table, 8, 0), 1);

    ASSERT_EQ(MoveJoint("LDRXA", 1, nullptr, 0), 1) << testing::PrintToString(Codes());
    const double alone = motion.m_dDurationA; // [s]
    int32_t encoders[8], joints[8], xyz[8], info = 0;
    ASSERT_EQ(GetPointInfo("LDRXA", 1, &encoders, &joints, &xyz, &info), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(motion.m_encTargetA.values[i], encoders[i], 1) << "axis " << i + 1;

    standHere();
    ASSERT_EQ(Speed('A', 50), 1);
    ASSERT_EQ(MoveJoint("LDRXA", 1, "LDRXB", 1), 1) << testing::PrintToString(Codes());
    EXPECT_NEAR(motion.m_dDurationA, alone, 0.0015);
    EXPECT_NEAR(motion.m_dDurationB, alone, 0.0015);
}
