// The points of the Write command: templates scaled and laid out along X from
// the robot's pose, stored as start points with offsets and an end point.
#include "driver/ZR700.h"

#include "DriverTestSupport.h"
#include "driver/DriverConfig.h"
#include "driver/MonitorThread.h"
#include "driver/Points.h"
#include "motion/KinematicsLayout.h"
#include "motion/MotionErrors.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using driver::PointRecord;
using driver::POINTS;

namespace {

std::vector<ErrorRecord> g_writeErrors;
void OnWriteInitEnd(void *) {}
void OnWriteError(void *record)
{
    g_writeErrors.push_back(*static_cast<ErrorRecord *>(record));
}

// A template file: point 1 the character's start, points 2 and 3 strokes
// as offsets from it ([um]); point 4 an absolute pose. The header is line 1,
// so "$p 3" is point 2.
const char *kTemplate = "#Peripheral devices:  NOC NOC\r\n"
                        "# Configured robot, version number and version date\r\n"
                        "$ver MHJF  0.7  Nov  4 2018\r\n"
                        "\r\n"
                        "$p 1 1 $%^&$ 5 0 0 0 0 0  0\r\n"
                        "$p 2 1 LDRXA 0 0 0 0 0 0  -32766\r\n"
                        "$p 3 1 LDRXA -4000 2000 0 0 0 0  -2\r\n"
                        "$p 4 1 LDRXA 1000 -6000 0 0 0 0  -2\r\n"
                        "$p 5 1 LDRXA 0 0 0 0 0 0  -32766\r\n"
                        "(END)\r\n";

WriteStruct Character(char c, const std::string &file, std::vector<int32_t> templates,
                      std::vector<int32_t> targets)
{
    WriteStruct w{};
    w.character = c;
    std::snprintf(w.templateFile, sizeof w.templateFile, "%s", file.c_str());
    w.count = int32_t(targets.size());
    std::fill(std::begin(w.templatePoint), std::end(w.templatePoint), -1);
    std::fill(std::begin(w.targetPoint), std::end(w.targetPoint), -1);
    for (size_t i = 0; i < templates.size(); ++i)
        w.templatePoint[i] = templates[i];
    for (size_t i = 0; i < targets.size(); ++i)
        w.targetPoint[i] = targets[i];
    return w;
}

WriteStruct Blank()
{
    WriteStruct w{};
    w.character = ' ';
    std::fill(std::begin(w.templatePoint), std::end(w.templatePoint), -1);
    std::fill(std::begin(w.targetPoint), std::end(w.targetPoint), -1);
    return w;
}

class WritePoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver::SetMonitorManualPacing(true);
        folders = std::make_unique<DriverFolders>(100, 0);
        for (driver::PointGroup &g : POINTS().groups)
            g.vectors.clear();
        POINTS().Reset();
        ASSERT_EQ(Initialization(2, 100, &OnWriteInitEnd, &OnWriteError), 1);
        g_writeErrors.clear();
        // The main program defines its temporary vector before it builds.
        ASSERT_EQ(DefineVector('A', "LDRXWA", 100), 1);
        templateFile = folders->temp.path() + "UPPER.PNT";
        WriteFile(templateFile, kTemplate);
        // A pose well inside the workspace.
        JointVector joints;
        joints.values[1] = 0.3;
        joints.values[2] = -0.9;
        joints.values[3] = -0.6;
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_jntReported = joints;
        motion.m_xyzReported = XYZVector::FromJoints(joints);
        start = motion.m_xyzReported;
    }
    void TearDown() override { driver::SetMonitorManualPacing(false); }

    XYZVector Stored(int number)
    {
        PointRecord r;
        EXPECT_EQ(POINTS().FindPoint("LDRXWA", number, r), 1) << number;
        XYZVector pose;
        EXPECT_TRUE(r.ResolveCartesian(pose)) << number;
        return pose;
    }

    std::unique_ptr<DriverFolders> folders;
    std::string templateFile;
    XYZVector start;
};

TEST_F(WritePoints, LaysOutCharactersAlongXWithGapsAndAnEndPoint)
{
    // The user's own points and file stay as they are.
    ASSERT_EQ(DefineVector('A', "LDRXA", 4), 1);
    XYZVector mine;
    mine.x = 0.5;
    ASSERT_EQ(POINTS().StorePoint("LDRXA", 2, PointRecord(mine, "LDRXA", 2, -32766)), 1);
    POINTS().pointsFilePath = "/home/user/cell.PNT";

    const std::vector<WriteStruct> text = {
        Character('A', templateFile, {-1, 2, 3}, {1, 2, 3}),
        Blank(),
        Character('A', templateFile, {-1, 2, 3}, {4, 5, 6}),
    };
    ASSERT_EQ(BuildPositForWrite(5, text.data(), int32_t(text.size()), "LDRXWA", 6), 1);
    EXPECT_TRUE(g_writeErrors.empty());

    // Scale 5 is the templates' own: the strokes keep their size.
    const XYZVector p1 = Stored(1), p2 = Stored(2), p3 = Stored(3);
    EXPECT_NEAR(p1.x, start.x, 1e-9);
    EXPECT_NEAR(p1.y, start.y, 1e-9);
    EXPECT_NEAR(p2.x - p1.x, -0.004, 1e-9);
    EXPECT_NEAR(p2.y - p1.y, 0.002, 1e-9);
    EXPECT_NEAR(p3.x - p1.x, 0.001, 1e-9);
    EXPECT_NEAR(p3.y - p1.y, -0.006, 1e-9);
    // Past the first character's extent (4 mm), its gap (10 mm) and the word gap (25 mm).
    const XYZVector p4 = Stored(4);
    EXPECT_NEAR(p4.x, start.x - 0.004 - 0.010 - 0.025, 1e-9);
    // The end point follows the largest number used, after the last gap.
    const XYZVector end = Stored(7);
    EXPECT_NEAR(end.x, start.x - 2 * 0.014 - 0.025, 1e-9);

    PointRecord offset;
    ASSERT_EQ(POINTS().FindPoint("LDRXWA", 5, offset), 1);
    EXPECT_EQ(offset.reference, -4);

    PointRecord r;
    ASSERT_EQ(POINTS().FindPoint("LDRXA", 2, r), 1);
    EXPECT_NEAR(r.ToCartesian().x, 0.5, 1e-9);
    EXPECT_EQ(POINTS().IsPointDefined("LDRXA", 3), 0);
    EXPECT_EQ(POINTS().pointsFilePath, "/home/user/cell.PNT");
    EXPECT_EQ(POINTS().FindVector("_WLDRXA"), nullptr);
}

TEST_F(WritePoints, ScaleAboveTheTemplatesEnlargesStrokesAndGaps)
{
    const std::vector<WriteStruct> text = {Blank(),
                                           Character('B', templateFile, {-1, 2}, {1, 2})};
    ASSERT_EQ(BuildPositForWrite(7, text.data(), int32_t(text.size()), "LDRXWA", 6), 1);
    const XYZVector p1 = Stored(1), p2 = Stored(2), end = Stored(3);
    EXPECT_NEAR(p1.x, start.x - 0.025 * 1.2, 1e-9);
    EXPECT_NEAR(p2.x - p1.x, -0.004 * 1.2, 1e-9);
    EXPECT_NEAR(p2.y - p1.y, 0.002 * 1.2, 1e-9);
    EXPECT_NEAR(end.x, p1.x - 0.004 * 1.2 - 0.010 * 1.2, 1e-9);
}

// The six-axis arm writes with the tool held as it stands: its pose angles
// are not joint values (here the tool points down, roll -90 degrees, with
// the roll joint at 0), and no joint value is written into them.
TEST_F(WritePoints, TheSixAxisArmKeepsItsToolOrientationAlongTheText)
{
    JointVector joints;
    joints.values[2] = 60 * kPi / 180; // elbow [rad]
    joints.values[3] = -60 * kPi / 180; // pitch [rad]
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_jntReported = joints;
        motion.m_xyzReported = XYZVector::FromJoints(joints);
        start = motion.m_xyzReported;
    }
    ASSERT_GT(std::fabs(start.roll - joints.values[4]), 0.5);
    const std::vector<WriteStruct> text = {Character('A', templateFile, {-1, 2, 3}, {1, 2, 3}),
                                           Character('B', templateFile, {-1, 2}, {4, 5})};
    ASSERT_EQ(BuildPositForWrite(5, text.data(), int32_t(text.size()), "LDRXWA", 6), 1);
    EXPECT_TRUE(g_writeErrors.empty());
    for (int number : {1, 4, 6}) {
        const XYZVector p = Stored(number);
        EXPECT_NEAR(p.pitch, start.pitch, 1e-9) << number;
        EXPECT_NEAR(p.roll, start.roll, 1e-9) << number;
        EXPECT_NEAR(p.yaw, start.yaw, 1e-9) << number;
    }
    EXPECT_NEAR(Stored(4).x, start.x - 0.004 - 0.010, 1e-9);
}

TEST_F(WritePoints, RefusesWhatItCannotBuild)
{
    struct Case
    {
        const char *name;
        std::vector<WriteStruct> text;
        uint32_t error; // 0: refused without a report
    };
    std::vector<WriteStruct> forty(40, Character('A', "", {-1, 2}, {1, 2}));
    std::vector<WriteStruct> fortyOne(41, Blank());
    WriteStruct tooMany = Character('A', templateFile, {-1, 2}, {1, 2});
    tooMany.count = 31;
    const std::vector<Case> cases = {
        {"no template file", {Character('A', "", {-1, 2}, {1, 2})}, errors::kFileNotFound},
        {"template that cannot be read",
         {Character('A', folders->temp.path() + "missing.PNT", {-1, 2}, {1, 2})},
         0},
        {"stroke stored as an absolute pose",
         {Character('A', templateFile, {-1, 4}, {1, 2})},
         errors::kCharacterTemplateLibrary},
        {"stroke point missing", {Character('A', templateFile, {-1, 9}, {1, 2})},
         errors::kCharacterTemplateLibrary},
        {"more than forty characters", fortyOne, errors::kInvalidParameter},
        {"more than thirty points", {tooMany}, errors::kInvalidParameter},
        {"target beyond the vector", {Character('A', templateFile, {-1, 2}, {1, 700})}, 0},
    };
    for (const Case &c : cases) {
        g_writeErrors.clear();
        EXPECT_EQ(BuildPositForWrite(5, c.text.data(), int32_t(c.text.size()), "LDRXWA", 6), 0)
            << c.name;
        if (c.error) {
            ASSERT_EQ(g_writeErrors.size(), 1u) << c.name;
            EXPECT_EQ(g_writeErrors[0].code, c.error) << c.name;
        } else {
            EXPECT_TRUE(g_writeErrors.empty()) << c.name;
        }
    }
}

} // namespace
