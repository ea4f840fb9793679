// The control's content of the cell file, and what it reads of the system's.
#include "Sim3dFixture.h"

#include "platform/core/ShellFolder.h"
#include "platform/files/IniFile.h"

#include <cstring>

using namespace sim3d;

namespace {

std::vector<std::string> RecordBytes(const Lx3DSimControl &c)
{
    std::vector<std::string> out;
    for (const auto &o : c.Objects()) {
        uint8_t b[kObjectRecordSize];
        WriteObjectRecord(o->record, b);
        out.emplace_back(reinterpret_cast<const char *>(b), kObjectRecordSize);
    }
    return out;
}

} // namespace

TEST_F(SmallCell, SavedSceneLoadsBackByteForByte)
{
    control.SetPlacement(2, 0.125f, 0.0f, 0.65f, 30.0f);
    control.ShowObjectName(4, 1);
    const std::string copy = dir / "copy.3DC";
    ASSERT_EQ(control.SaveScene(copy), 1);

    Lx3DSimControl other;
    RecordingHost otherHost;
    other.SetHost(&otherHost);
    ASSERT_EQ(other.LoadScene(copy), 1);
    EXPECT_EQ(RecordBytes(other), RecordBytes(control));
    for (size_t i = 0; i < control.Objects().size(); ++i) {
        const auto &a = *control.Objects()[i];
        const auto &b = *other.Objects()[i];
        EXPECT_NEAR((a.position - b.position).length(), 0, 1e-4) << a.name();
        EXPECT_NEAR(a.angle, b.angle, 0.01) << a.name();
    }
    // The loading control announces every object to the cell-setup view.
    ASSERT_EQ(otherHost.notices.size(), 6u);
    EXPECT_EQ(otherHost.notices[5].message, kNoticeObjectPlaced);
    EXPECT_EQ(otherHost.notices[5].lParam, 6);
    // Floor, origin and camera come back too.
    float fx, fy;
    other.GetFloorSize(&fx, &fy);
    EXPECT_FLOAT_EQ(fx, 3.0f);
    EXPECT_EQ(other.IsOriginShown(), 1);
}

TEST_F(SmallCell, SavingKeepsTheSystemsSectionsAndDropsObjectsThatAreGone)
{
    const std::string before = ReadFile(path);
    ASSERT_EQ(control.SaveScene(path), 1);
    const std::string after = ReadFile(path);
    for (const char *kept : {"POS1=FRONT 0.00 0.60 0.00 3.00 20.00 30.00\n", "IN1=SENSOR1 1\n",
                             "OUT1=GRIPPER 1\n", "FloorTexture=Wood\n", "Dim=20 60 10 80 20\n"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept;

    // Remove two objects and save: their sections go.
    control.SetMouseMode(MouseDeleteObject);
    for (const Vec3 &p : {Vec3{-0.4, 0.15, 0}, Vec3{0.45, 0.02, -0.1}}) {
        const auto [x, y] = pixelOf(p);
        control.MouseMessage(0, kLeftDown, kKeyLeftButton, x, y);
    }
    ASSERT_EQ(control.Objects().size(), 4u);
    ASSERT_EQ(control.SaveScene(path), 1);
    EXPECT_FALSE(ini::HasSection(path, "SceneObject5"));
    EXPECT_FALSE(ini::HasSection(path, "SceneObject6"));
    EXPECT_EQ(ini::ReadInt(path, "Scene", "ObjectCount", -1), 4);
    EXPECT_NE(before.size(), 0u);
}

TEST_F(SmallCell, TheSimulationDoesNotLeakIntoTheSavedCell)
{
    control.SendCopyData(window, 32868, "INIT 1 2");
    moveTo({-0.4, 0.32, 0});
    control.SendCopyData(window, 32868, "GRIPPER 1 1"); // a part from the feeder
    moveTo({0.4, 0.02, 0});
    const std::string copy = dir / "copy.3DC";
    ASSERT_EQ(control.SaveScene(copy), 1);
    Lx3DSimControl other;
    ASSERT_EQ(other.LoadScene(copy), 1);
    EXPECT_EQ(other.Objects().size(), 6u); // no taken part
    EXPECT_EQ(other.ObjectByName("FEEDER1")->record.parts, 2);
}

TEST_F(SmallCell, EnvironmentComesFromGeneralWithTheFileDefaults)
{
    struct Case
    {
        int surface;
        int32_t show, isPicture, color;
        std::string texture;
    } cases[] = {
        {0, 0, 0, 12632256, "BackDefault.bmp"},
        {1, 1, 0, 8421504, "Wood.bmp"}, // no extension: a bitmap
        {2, 0, 1, 12632256, "WallDefault.bmp"},
        {3, 1, 0, 8421504, "LandDefault.bmp"},
    };
    for (const auto &c : cases) {
        const EnvironmentSurface &s = control.Environment(c.surface);
        EXPECT_EQ(s.show, c.show) << c.surface;
        EXPECT_EQ(s.isPicture, c.isPicture) << c.surface;
        EXPECT_EQ(s.color, c.color) << c.surface;
        EXPECT_EQ(s.texture, c.texture) << c.surface;
    }
}

TEST(CellFile, LoadAndSaveFailures)
{
    TempDir dir;
    Lx3DSimControl c;
    EXPECT_EQ(c.LoadScene(dir / "none.3DC"), 0);
    EXPECT_EQ(c.SaveScene(""), 0);
    EXPECT_EQ(c.SaveScene(dir / "no/such/folder/cell.3DC"), 0);
    // An empty path is a new, empty scene.
    EXPECT_EQ(c.LoadScene(""), 1);
    EXPECT_TRUE(c.Objects().empty());
    // A cell with duplicate names keeps the first; bad indexes get new ones.
    WriteFile(dir / "dup.3DC", "[Scene]\nObjectCount=3\n"
                               "[SceneObject1]\nName=BOX1\nType=BOX\nData=4\n"
                               "[SceneObject2]\nName=BOX1\nType=BALL\nData=5\n"
                               "[SceneObject3]\nName=BOX2\nType=BOX\nData=4\n");
    ASSERT_EQ(c.LoadScene(dir / "dup.3DC"), 1);
    // A count far beyond the sections ends at the last section.
    WriteFile(dir / "count.3DC", "[Scene]\nObjectCount=2000000000\n"
                                 "[SceneObject1]\nName=BOX9\nType=BOX\nData=1\n");
    ASSERT_EQ(c.LoadScene(dir / "count.3DC"), 1);
    EXPECT_EQ(c.Objects().size(), 1u);
    ASSERT_EQ(c.LoadScene(dir / "dup.3DC"), 1);
    ASSERT_EQ(c.Objects().size(), 2u);
    EXPECT_EQ(c.ObjectByName("BOX1")->type(), "BOX");
    EXPECT_EQ(c.ObjectByName("BOX2")->record.index, 5);
}

TEST(SampleCell, TheShippedSampleCellLoadsWithItsDevices)
{
    // The installation's files sit beside the programs.
    const std::string file =
        platform::ShellFolder(platform::ShellFolderKind::Program)
        + "CommonFiles/Halvornex/Tavmoren V10/Documents/Projects/MHJF/Sample/Sample.3DC";
    RecordingHost host;
    Lx3DSimControl c;
    c.SetHost(&host);
    ASSERT_NE(c.OpenCell(4, file, 0), 0u);
    ASSERT_NE(c.Robot(), nullptr);
    std::map<Shape, int> shapes;
    for (const auto &o : c.Objects())
        ++shapes[o->shape()];
    EXPECT_GE(shapes[Shape::Table], 1);
    EXPECT_GE(shapes[Shape::Conveyor], 1);
    EXPECT_GE(shapes[Shape::Feeder] + shapes[Shape::GravityFeeder], 1);
    EXPECT_GE(shapes[Shape::Sensor], 2);
    EXPECT_EQ(ini::ReadInt(file, "General", "SystemType", 41), 100);
    EXPECT_EQ(ini::ReadString(file, "DigitalI/O1", "OUT1"), "GRIPPER 1");

    // In simulation the feeder's part reaches the host as an input, and the
    // robot can take a part from it.
    c.SendCopyData(c.TextLineWindow(), 32868, "INIT 1 2");
    EXPECT_NE(c.Inputs(), 0u);
    for (const auto &o : c.Objects()) {
        if (o->shape() != Shape::Feeder)
            continue;
        const Vec3 pick = o->transform().transformPoint({0, 0.32, 0});
        const Vec3 target = c.RobotBase().inverse().transformPoint(pick);
        RobotJoints j;
        ASSERT_TRUE(InverseKinematics(c.Geometry(), target, {0, 0, -1}, {0, 30, -30, 0, 60, 0}, j));
    }
    EXPECT_TRUE(host.linesStartingWith("IMPACT").empty());
}
