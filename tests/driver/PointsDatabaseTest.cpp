// The points database through the driver's exports, on the simulated
// six-axis arm (system type 100) started from the installed data folder.
#include "driver/ZR700.h"

#include "driver/DriverBridges.h"
#include "driver/MonitorThread.h"
#include "driver/Points.h"
#include "DriverTestSupport.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using driver::PointRecord;
using driver::POINTS;

namespace {

// Stores, lists, renames and resolves taught points through the exports, and looks into the
// POINTS() database where an export shows too little. Each test starts with an emptied database, a
// fresh Initialization, the robot at encoder zero and two vectors: LDRXA for the robot axes and
// LDRXB for the peripheral ones. Errors reach OnPointError, which copies them into g_pointErrors;
// a test that checks codes clears that list before the call it watches. The database and the
// motion object are shared by the whole process, so state set here lasts until something resets
// it.
std::vector<ErrorRecord> g_pointErrors;

void OnPointInitEnd(void *) {}

void OnPointError(void *record) { g_pointErrors.push_back(*static_cast<ErrorRecord *>(record)); }

class PointsDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver::SetMonitorManualPacing(true);
        folders = std::make_unique<DriverFolders>(100, 0);
        // The database outlives the fixture, so vectors of an earlier test would otherwise still
        // be found by name.
        for (driver::PointGroup &g : POINTS().groups)
            g.vectors.clear();
        POINTS().Reset();
        ASSERT_EQ(Initialization(2, 100, &OnPointInitEnd, &OnPointError), 1);
        PutRobotAtEncoderZero();
        ASSERT_EQ(DefineVector('A', "LDRXA", 300), 1);
        ASSERT_EQ(DefineVector('B', "LDRXB", 100), 1);
        // Errors raised while setting up are dropped, so a test counts only those of its own
        // calls.
        g_pointErrors.clear();
    }

    // The monitor paces itself again for the tests that follow in this process.
    void TearDown() override { driver::SetMonitorManualPacing(false); }

    std::vector<int32_t> Codes() const
    {
        std::vector<int32_t> codes;
        for (const ErrorRecord &e : g_pointErrors)
            codes.push_back(e.code);
        return codes;
    }

    // S L U R B T in [1/1000 deg].
    static int Joints(int16_t point, std::vector<int32_t> v, int32_t type = 0,
                      const char *vector = "LDRXA")
    {
        // SetJoints is told to read six values, so a shorter list is padded with zeros: {1000}
        // turns S by one degree and leaves the other joints at 0.
        v.resize(8, 0);
        return SetJoints(vector, point, v.data(), 6, type);
    }

    static int16_t Dimension(char group, const char *name)
    {
        // No test expects -1, so a lookup that writes nothing cannot pass for a real dimension.
        int16_t d = -1;
        POINTS().GetVectorDimension(group, name, d);
        return d;
    }

    std::unique_ptr<DriverFolders> folders;
};

TEST_F(PointsDatabase, DefinesVectorsByGroupAndName)
{
    struct Case
    {
        uint8_t group;
        const char *name;
        int16_t dimension;
        int result;
    };
    // Groups 'A' and 'C' are accepted and 'D' is not. Names take letters and digits, the accented
    // one included; empty and null names, underscore, space and dot are refused. The escape \xe9
    // ends before the 'l', which is no hexadecimal digit.
    const Case cases[] = {
        {'A', "P1", 10, 1},  {'C', "Axes7", 5, 1}, {'A', "B\xe9la", 5, 1}, // a Windows-1252 letter
        {'D', "P2", 10, 0},  {'A', "", 10, 0},     {'A', "P_1", 10, 0},
        {'A', "P 1", 10, 0}, {'A', "P.1", 10, 0},  {'A', nullptr, 10, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DefineVector(c.group, c.name, c.dimension), c.result) << (c.name ? c.name : "");

    // Raised, never lowered, and found without regard to case.
    EXPECT_EQ(DefineVector('A', "ldrxa", 50), 1);
    EXPECT_EQ(Dimension('A', "LDRXA"), 300);
    EXPECT_EQ(DefineVector('A', "LDRXA", 400), 1);
    EXPECT_EQ(Dimension('A', "LDRXA"), 400);
    // The three are LDRXA, P1 and the accented name; Axes7 went to group 'C', and "ldrxa" matched
    // the vector already there instead of adding one.
    EXPECT_EQ(POINTS().groups[0].vectors.size(), 3u);

    // The same name in two groups: every lookup by name finds group 'A'.
    ASSERT_EQ(DefineVector('B', "P1", 10), 1);
    const int32_t enc[8] = {100, 200};
    ASSERT_EQ(SetEncoders("P1", 2, enc, 8, 0), 1);
    char letter = 0;
    ASSERT_EQ(POINTS().FindVectorGroup("p1", 2, letter), 1);
    EXPECT_EQ(letter, 'A');
    PointRecord r;
    ASSERT_EQ(POINTS().FindPoint("P1", 2, r), 1);
    EXPECT_EQ(r.group, 'A');
    // The kind confirms the group: the values were stored as robot encoders, not as peripheral
    // ones.
    EXPECT_EQ(r.kind, driver::RobotEncoders);
}

TEST_F(PointsDatabase, ListsDeletesAndRefusesPointsOutsideTheVector)
{
    ASSERT_EQ(DefineVector('A', "V", 10), 1);
    const int32_t enc[8] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(SetEncoders("V", 7, enc, 8, 0), 1);
    ASSERT_EQ(SetEncoders("V", 3, enc, 8, 0), 1);
    // The vector has dimension 10, so 11 is the first number refused.
    EXPECT_EQ(SetEncoders("V", 11, enc, 8, 0), 0);

    // One step of the walk through the stored points 3 and 7. After the last point the result is 0
    // and next becomes 0; a start at the dimension (10) or below zero also gives 0 but leaves next
    // at its preset -1.
    struct Step
    {
        int16_t from;
        int result;
        int16_t next;
    };
    for (const Step &s :
         {Step{0, 1, 3}, Step{3, 1, 7}, Step{7, 0, 0}, Step{10, 0, -1}, Step{-1, 0, -1}}) {
        int16_t next = -1;
        EXPECT_EQ(GetNextPoint("V", s.from, &next), s.result) << s.from;
        EXPECT_EQ(next, s.next) << s.from;
    }
    EXPECT_EQ(IsPointExist("V", 3), 1);
    EXPECT_EQ(IsPointExist("V", 4), 0);
    EXPECT_EQ(IsPointExist("V", 11), 0);
    EXPECT_EQ(IsPointExist("W", 3), 0);

    // A first value at the undefined marker: listed, but not a position.
    const int32_t undefined[8] = {2147483647, 0, 0};
    ASSERT_EQ(SetEncoders("V", 5, undefined, 8, 0), 1);
    int16_t next = 0;
    EXPECT_EQ(GetNextPoint("V", 3, &next), 1);
    EXPECT_EQ(next, 5);
    EXPECT_EQ(IsPointExist("V", 5), 0);

    // Number 0 is no point and 4 was never stored, so both deletions report 0.
    EXPECT_EQ(DeletePoint("V", 0), 0);
    EXPECT_EQ(DeletePoint("V", 4), 0);
    EXPECT_EQ(DeletePoint("V", 3), 1);
    EXPECT_EQ(IsPointExist("V", 3), 0);
    // The number -1 deletes all points of the vector. A second call finds nothing left and returns
    // 0, and defining the vector again does not bring the old points back.
    EXPECT_EQ(DeletePoint("V", -1), 1);
    EXPECT_EQ(IsPointExist("V", 7), 0);
    EXPECT_EQ(DeletePoint("V", -1), 0);
    EXPECT_EQ(DefineVector('A', "V", 10), 1);
    EXPECT_EQ(GetNextPoint("V", 0, &next), 0);
}

TEST_F(PointsDatabase, CountsAreClampedToTheCallersArray)
{
    // Far more than eight values claimed: only the eight axis slots are read.
    int32_t values[64];
    // Each value tells its own index, so enc[5] must read 1005 if the slots were copied in place.
    for (int i = 0; i < 64; ++i)
        values[i] = 1000 + i;
    ASSERT_EQ(SetEncoders("LDRXA", 1, values, 64, 0), 1);
    int32_t enc[8] = {}, joints[8] = {}, xyz[8] = {}, info = -1;
    ASSERT_EQ(GetPointInfo("LDRXA", 1, &enc, &joints, &xyz, &info), 1);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(enc[0], 1000);
    EXPECT_EQ(enc[5], 1005);

    // A negative count reads nothing at all.
    ASSERT_EQ(SetEncoders("LDRXA", 2, nullptr, -3, 0), 1);
    ASSERT_EQ(GetPointInfo("LDRXA", 2, &enc, &joints, &xyz, &info), 1);
    EXPECT_EQ(enc[0], 0);
}

TEST_F(PointsDatabase, JointsComeBackInTheOrderTheyAreGiven)
{
    // S L U R B T as GetPointInfo exports them; R and B must not swap and T
    // must be kept when the caller gives it.
    const std::vector<int32_t> given = {10000, 20000, 30000, 40000, 50000, 60000};
    struct Case
    {
        int16_t count;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {6, given},
        {5, {10000, 20000, 30000, 40000, 50000, 0}},
        {3, {10000, 20000, 30000, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        // All six values are passed in every case, so the count alone decides what is read: with
        // 5, T comes back as 0 although 60000 stands in the array.
        std::vector<int32_t> v = given;
        v.resize(8, 0);
        ASSERT_EQ(SetJoints("LDRXA", 4, v.data(), c.count, 0), 1);
        int32_t enc[8] = {}, joints[8] = {}, xyz[8] = {}, info = -1;
        ASSERT_EQ(GetPointInfo("LDRXA", 4, &enc, &joints, &xyz, &info), 1);
        EXPECT_EQ(info, 0);
        // The values are thousandths of a degree, so the tolerance of 2 leaves 0.002 degrees for
        // rounding.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(joints[i], c.expected[i], 2) << "count " << c.count << " joint " << i;
    }
}

TEST_F(PointsDatabase, TypeCodesOfTaughtPoints)
{
    int32_t enc[8], joints[8], xyz[8], info = 0;
    // Offsets from the current position are stored but give no exported form.
    ASSERT_EQ(Joints(1, {1000}, 32767), 1);
    EXPECT_EQ(GetPointInfo("LDRXA", 1, &enc, &joints, &xyz, &info), 0);
    PointRecord r;
    ASSERT_EQ(POINTS().FindPoint("LDRXA", 1, r), 1);
    EXPECT_EQ(r.GetType(), 32767);
    EXPECT_EQ(r.kind, driver::JointFromCurrent);

    // Here with 32767 stores the absolute encoders.
    ASSERT_EQ(Here("LDRXA", 2, 32767), 1);
    ASSERT_EQ(GetPointInfo("LDRXA", 2, &enc, &joints, &xyz, &info), 1);
    EXPECT_EQ(info, 0);

    // A reference: the joint values are offsets, xyz stays zero.
    ASSERT_EQ(Joints(3, {5000, 0, 0, 0, 0, 0}, 2), 1);
    // The filling of 77 makes sure that a zero in xyz was written by the call and was not there
    // before.
    std::fill(std::begin(xyz), std::end(xyz), 77);
    ASSERT_EQ(GetPointInfo("LDRXA", 3, &enc, &joints, &xyz, &info), 1);
    EXPECT_EQ(info, 2);
    EXPECT_NEAR(joints[0], 5000, 2);
    EXPECT_EQ(xyz[0], 0);
    int32_t isBase = -1;
    int16_t refPoint = -1;
    // The answer for point 2 is that it serves as a base, and refPoint names the point that refers
    // to it, 3. Point 3 exists but has nothing referring to it, and point 9 does not exist, so the
    // call itself fails.
    ASSERT_EQ(IsTheBasePosition("LDRXA", 2, isBase, refPoint), 1);
    EXPECT_EQ(isBase, 1);
    EXPECT_EQ(refPoint, 3);
    ASSERT_EQ(IsTheBasePosition("LDRXA", 3, isBase, refPoint), 1);
    EXPECT_EQ(isBase, 0);
    EXPECT_EQ(IsTheBasePosition("LDRXA", 9, isBase, refPoint), 0);

    // Here relative to a point that does not exist stores nothing.
    EXPECT_EQ(Here("LDRXA", 5, 4), 0);
    EXPECT_EQ(IsPointExist("LDRXA", 5), 0);
}

TEST_F(PointsDatabase, TeachChecksThePoseBeforeStoringIt)
{
    // A pose of the arm itself, and one far outside its reach.
    int32_t enc[8], joints[8], reachable[8], info = 0;
    // The reachable pose is taken from the export of a joint point, so it surely belongs to a
    // position of this arm.
    ASSERT_EQ(Joints(1, {20000, 0, 90000, 0, 20000, 0}), 1);
    ASSERT_EQ(GetPointInfo("LDRXA", 1, &enc, &joints, &reachable, &info), 1);
    // X is in micrometres, so 5000000 places the pose five metres away.
    const int32_t far[8] = {5000000, 0, 300000, 0, 0, 0};

    struct Case
    {
        bool homed;
        const int32_t *pose;
        int result;
        std::vector<int32_t> codes;
    };
    // The result serves twice: as the return value of Teach and as the answer of IsPointExist,
    // since a refused pose must not be stored.
    const Case cases[] = {
        {false, far, 1, {}}, // not homed: nothing to check against
        {true, far, 0, {908}},
        {true, reachable, 1, {}},
    };
    int16_t point = 10;
    for (const Case &c : cases) {
        driver::bridge::SetHomedFlags(c.homed ? 0xFF : 0);
        g_pointErrors.clear();
        EXPECT_EQ(Teach("LDRXA", point, c.pose, 6, -32766), c.result) << point;
        EXPECT_EQ(Codes(), c.codes) << point;
        EXPECT_EQ(IsPointExist("LDRXA", point), c.result) << point;
        ++point;
    }
    EXPECT_EQ(DeferredError.load(), 0);

    // The taught pose comes back, with the joints of its inverse kinematics.
    int32_t xyz[8] = {}, back[8] = {};
    // The cases used the points 10, 11 and 12, so 12 holds the reachable pose.
    ASSERT_EQ(GetPointInfo("LDRXA", 12, &enc, &back, &xyz, &info), 1);
    EXPECT_EQ(info, -32766);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(xyz[i], reachable[i], 2) << i;
        // The joints are worked out again from a pose rounded to whole numbers, hence a wider
        // tolerance than for the pose itself.
        EXPECT_NEAR(back[i], joints[i], 20) << i;
    }
    // Elbow bit cleared by the type.
    ASSERT_EQ(Teach("LDRXA", 13, reachable, 6, -32765), 1);
    PointRecord r;
    ASSERT_EQ(POINTS().FindPoint("LDRXA", 13, r), 1);
    EXPECT_EQ(r.GetType(), -32765);

    // No inverse kinematics for the far pose: no exported forms.
    driver::bridge::SetHomedFlags(0);
    ASSERT_EQ(Teach("LDRXA", 14, far, 6, -32766), 1);
    EXPECT_EQ(GetPointInfo("LDRXA", 14, &enc, &back, &xyz, &info), 0);
    EXPECT_EQ(DeferredError.load(), 0);
}

TEST_F(PointsDatabase, HereRefusesWhileTheRobotMoves)
{
    {
        // The status is set by hand, without a real move. The block gives the mutex back before
        // Here is called, so the export is free to take it.
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.SetStatusA(MOVE_JOINT);
    }
    EXPECT_EQ(Here("LDRXA", 1, 0), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{911});
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.SetStatusA(MOVE_IDLE);
        motion.m_encActual.values[0] = 1234;
        motion.m_encActual.values[6] = 999; // a peripheral slot
    }
    ASSERT_EQ(Here("LDRXA", 1, 0), 1);
    // Both vectors are taught from the same position, and each keeps its own part: LDRXA the 1234
    // of slot 0, LDRXB the 999 of slot 6, with zero in the other's slot.
    ASSERT_EQ(Here("LDRXB", 1, 0), 1);
    PointRecord a, b;
    ASSERT_EQ(POINTS().FindPoint("LDRXA", 1, a), 1);
    ASSERT_EQ(POINTS().FindPoint("LDRXB", 1, b), 1);
    EXPECT_EQ(a.ToEncoders().values[0], 1234);
    EXPECT_EQ(a.ToEncoders().values[6], 0);
    EXPECT_EQ(b.ToEncoders().values[0], 0);
    EXPECT_EQ(b.ToEncoders().values[6], 999);
}

TEST_F(PointsDatabase, RenameCarriesThePointsAlong)
{
    ASSERT_EQ(Joints(1, {10000}), 1);
    ASSERT_EQ(Joints(2, {5000}, 1), 1);

    struct Case
    {
        const char *from;
        const char *to;
        int result;
    };
    ASSERT_EQ(DefineVector('B', "LDRXA2", 10), 1);
    // The refused renames come first, because they need LDRXA to be there still. A name taken in
    // another group is refused, and so is one that differs only in case, since lookups ignore
    // case.
    for (const Case &c : {Case{"LDRXA", "LDRXA2", 0}, Case{"LDRXA", "ldrxa", 0},
                          Case{"NONE", "OTHER", 0}, Case{"LDRXA", "SAVED", 1}})
        EXPECT_EQ(RenameVector(c.from, c.to), c.result) << c.from << " -> " << c.to;

    // The relative point still finds its reference under the new name.
    PointRecord r;
    ASSERT_EQ(POINTS().FindPoint("SAVED", 2, r), 1);
    EXPECT_EQ(r.vectorName, "SAVED");
    JointVector j;
    ASSERT_TRUE(r.ResolveJoints(j)) << r.lastError;
    // Point 2 adds 5000 to the 10000 of point 1. Joint values are held in radians and are turned
    // into thousandths of a degree here.
    EXPECT_NEAR(j.values[0] * kRadToMilliDeg, 15000, 1);
}

TEST_F(PointsDatabase, RelativeChainsResolveOrFail)
{
    // A chain of n references before the base: point k refers to k + 1.
    auto chain = [](int references) {
        for (int k = 1; k <= references; ++k)
            EXPECT_EQ(Joints(int16_t(k), {100}, k + 1), 1);
        EXPECT_EQ(Joints(int16_t(references + 1), {1000}), 1);
    };
    struct Case
    {
        int references;
        bool resolves;
        int32_t error;
    };
    for (const Case &c : {Case{3, true, 0}, Case{254, true, 0}, Case{255, false, 916}}) {
        ASSERT_EQ(DeletePoint("LDRXA", -1), 1);
        // The longest chain needs 256 points, 255 references and the base, so the vector must have
        // room for them.
        ASSERT_EQ(DefineVector('A', "LDRXA", 300), 1);
        chain(c.references);
        PointRecord r;
        ASSERT_EQ(POINTS().FindPoint("LDRXA", 1, r), 1);
        JointVector j;
        EXPECT_EQ(r.ResolveJoints(j), c.resolves) << c.references;
        EXPECT_EQ(r.lastError, c.error) << c.references;
        if (c.resolves) {
            EXPECT_NEAR(j.values[0] * kRadToMilliDeg, 1000 + 100 * c.references, 2);
        }
    }

    // Loops, and a reference that has been deleted.
    ASSERT_EQ(Joints(20, {0}, 20), 1);
    ASSERT_EQ(Joints(21, {0}, 22), 1);
    ASSERT_EQ(Joints(22, {0}, 21), 1);
    ASSERT_EQ(Joints(23, {0}, 290), 1);
    struct Failure
    {
        int16_t point;
        int32_t error;
    };
    for (const Failure &f : {Failure{20, 916}, Failure{21, 916}, Failure{23, 925}}) {
        PointRecord r;
        // A broken reference does not hinder the lookup; it shows only when the point is resolved.
        ASSERT_EQ(POINTS().FindPoint("LDRXA", f.point, r), 1);
        EncoderVector e;
        EXPECT_FALSE(r.ResolveEncoders(e)) << f.point;
        EXPECT_EQ(r.lastError, f.error) << f.point;
    }

    // Cartesian offsets add to the pose of their base.
    int32_t enc[8], joints[8], pose[8], info = 0;
    ASSERT_EQ(Joints(30, {20000, 10000, 10000, 0, 20000, 0}), 1);
    ASSERT_EQ(GetPointInfo("LDRXA", 30, &enc, &joints, &pose, &info), 1);
    const int32_t offset[8] = {10000, 0, -20000, 0, 0, 0}; // [um]
    // A negative type marks a Cartesian offset, here from the pose of point 30.
    ASSERT_EQ(Teach("LDRXA", 31, offset, 6, -30), 1);
    PointRecord r;
    ASSERT_EQ(POINTS().FindPoint("LDRXA", 31, r), 1);
    EXPECT_EQ(r.GetType(), -30);
    XYZVector p;
    ASSERT_TRUE(r.ResolveCartesian(p)) << r.lastError;
    // The exported pose went through encoder counts: a few micrometres apart.
    EXPECT_NEAR(p.x * 1e6, pose[0] + 10000, 20);
    EXPECT_NEAR(p.z * 1e6, pose[2] - 20000, 20);
}

TEST_F(PointsDatabase, PeripheralPointInfoIsPackedFromIndexZero)
{
    // The peripheral slots of this arm are 6 and 7.
    const int32_t counts[8] = {11, 12, 13, 14, 15, 16, 2000000, -5000};
    // All eight slots are given, but only 6 and 7 belong to this group. They come back at indexes
    // 0 and 1, and the values 11 to 16 must not appear.
    ASSERT_EQ(SetEncoders("LDRXB", 1, counts, 8, 0), 1);
    int32_t enc[8], joints[8], xyz[8], info = -1;
    // The filling of 99 shows any slot the call leaves unwritten; the comparisons below expect
    // zeros from index 2 on.
    std::fill(std::begin(enc), std::end(enc), 99);
    std::fill(std::begin(joints), std::end(joints), 99);
    std::fill(std::begin(xyz), std::end(xyz), 99);
    ASSERT_EQ(GetPointInfo("LDRXB", 1, &enc, &joints, &xyz, &info), 1);
    EXPECT_EQ(info, 0);
    int32_t expectedJoints[8] = {};
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        // The expected values come from the motion object's own conversion, so the test does not
        // depend on the gearing of the axes.
        expectedJoints[0] = motion.EncoderToAxisValue(6, 2000000);
        expectedJoints[1] = motion.EncoderToAxisValue(7, -5000);
    }
    // If the conversion gave zero, an output of nothing but zeros would pass the comparisons
    // below.
    EXPECT_NE(expectedJoints[0], 0);
    const int32_t expectedEnc[8] = {2000000, -5000};
    EXPECT_TRUE(std::equal(std::begin(enc), std::end(enc), expectedEnc));
    EXPECT_TRUE(std::equal(std::begin(joints), std::end(joints), expectedJoints));
    // Peripheral axes have no pose, so xyz repeats their axis values.
    EXPECT_TRUE(std::equal(std::begin(xyz), std::end(xyz), expectedJoints));
}

TEST_F(PointsDatabase, CheckReportsAndMarksTheFailedCopy)
{
    driver::bridge::SetHomedFlags(0xFF);
    ASSERT_EQ(Joints(1, {175000}), 1); // beyond the base's encoder limit
    const int32_t enc[8] = {0, 0, 0, 0, 0, 0, 2000000};
    ASSERT_EQ(SetEncoders("LDRXB", 1, enc, 8, 0), 1);
    ASSERT_EQ(Joints(3, {0}, 4), 1); // reference missing
    struct Case
    {
        const char *vector;
        int16_t point;
        int32_t code;
        // Counted from 1: slot 6 is reported as axis 7. It is 0 where the error belongs to no
        // single axis, as with the missing reference.
        uint8_t axis;
    };
    for (const Case &c :
         {Case{"LDRXA", 1, 907, 1}, Case{"LDRXB", 1, 906, 7}, Case{"LDRXA", 3, 925, 0}}) {
        g_pointErrors.clear();
        PointRecord r;
        ASSERT_EQ(POINTS().FindPoint(c.vector, c.point, r), 1);
        // Check works on the copy that FindPoint filled in. It reports the error through the
        // callback, then leaves that copy undefined with lastError back at 0, so the caller cannot
        // read the code from the record.
        EXPECT_EQ(r.Check(), 0);
        EXPECT_EQ(r.kind, driver::Undefined);
        EXPECT_EQ(r.lastError, 0);
        ASSERT_EQ(g_pointErrors.size(), 1u) << c.point;
        EXPECT_EQ(g_pointErrors[0].code, c.code);
        EXPECT_EQ(g_pointErrors[0].axis, c.axis);
        // The stored record is untouched.
        EXPECT_EQ(IsPointExist(c.vector, c.point), 1);
    }
}

} // namespace
