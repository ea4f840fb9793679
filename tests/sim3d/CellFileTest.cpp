// The control's content of the cell file, and what it reads of the system's.
#include "Sim3dFixture.h"

#include "platform/core/ShellFolder.h"
#include "platform/files/IniFile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>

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

// Every word of a place reads as a full parse of it reads: the plain
// decimals the programs write at once, the rest as before.
TEST(CellFile, PlaceWordsReadAsAFullParseReadsThem)
{
    const char *const words[] = {
        "1.3000", "-0.0600", "+2.5", "0.1", "0.30000000000001", "123456789012345",
        "1234567890123456", "9007199254740993", "0.000000000000001", "1e-3", ".5", "7.",
        "-", "nan", "inf", "abc", "1.5x", "00012.5000", "-999999.9999", "4.35"};
    TempDir dir;
    std::string cell = "[Scene]\r\n";
    int n = 0;
    for (const char *word : words) {
        ++n;
        cell += "[SceneObject" + std::to_string(n) + "]\r\nName=BOX" + std::to_string(n)
                + "\r\nType=BOX\r\nData=" + std::to_string(n) + "\r\nPlace=" + word
                + " 0 0 0\r\n";
    }
    WriteFile(dir / "words.3DC", cell);
    Lx3DSimControl c;
    ASSERT_EQ(c.LoadScene(dir / "words.3DC"), 1);
    ASSERT_EQ(c.Objects().size(), std::size(words));
    for (size_t i = 0; i < std::size(words); ++i) {
        const char *word = words[i] + (words[i][0] == '+' ? 1 : 0);
        double expected = 0;
        const auto r = std::from_chars(word, word + std::strlen(word), expected);
        if (r.ec != std::errc() || r.ptr == word || !std::isfinite(expected))
            expected = 0;
        EXPECT_EQ(c.Objects()[i]->homePosition.x, expected) << words[i];
    }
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

namespace {

// The shipped sample cell, with a part on its belt, laid out tiles x tiles
// times on a floor 6 m apart: every copy's objects get the copy's number
// after their names and their own indexes.
std::string TiledSampleCell(int tiles)
{
    const std::string sample =
        platform::ShellFolder(platform::ShellFolderKind::Program)
        + "CommonFiles/Halvornex/Tavmoren V10/Documents/Projects/MHJF/Sample/Sample.3DC";
    std::vector<std::map<std::string, std::string>> objects;
    const int count = ini::ReadInt(sample, "Scene", "ObjectCount", 0);
    for (int n = 1; n <= count; ++n) {
        std::map<std::string, std::string> keys;
        for (const auto &[key, value] : ini::SectionEntries(sample, "SceneObject" + FormatInt(n)))
            keys[key] = value;
        objects.push_back(keys);
    }
    EXPECT_GE(objects.size(), 8u);
    objects.push_back({{"Name", "PART1"},
                       {"Type", "BOX"},
                       {"Place", "0.3000 0.7500 -0.5200 0.00"},
                       {"Data", "0 0.0400 0.0400 0.0400 0.0000 0 0 0 0 0 1 255"}});
    std::string text = "[Scene]\nObjectCount=" + FormatInt(tiles * tiles * objects.size()) + "\n";
    int section = 0;
    for (int t = 0; t < tiles * tiles; ++t) {
        const double dx = 6.0 * (t % tiles), dz = 6.0 * (t / tiles);
        for (const auto &keys : objects) {
            std::vector<std::string> place = SplitWords(keys.at("Place"));
            std::vector<std::string> data = SplitWords(keys.at("Data"));
            place[0] = FormatFixed(std::stod(place[0]) + dx, 4);
            place[2] = FormatFixed(std::stod(place[2]) + dz, 4);
            data[0] = FormatInt(section + 1);
            auto joined = [](const std::vector<std::string> &words) {
                std::string s;
                for (const std::string &w : words)
                    s += (s.empty() ? "" : " ") + w;
                return s;
            };
            text += "[SceneObject" + FormatInt(++section) + "]\nName=" + keys.at("Name") + "_"
                    + FormatInt(t) + "\nType=" + keys.at("Type") + "\nPlace=" + joined(place)
                    + "\nData=" + joined(data) + "\n";
        }
    }
    return text;
}

} // namespace

TEST(SampleCell, ALargeCellLoadsInLinearTimeWithEachCopyAsTheSampleAlone)
{
    TempDir dir;
    const std::string one = dir / "one.3DC";
    WriteFile(one, TiledSampleCell(1));
    Lx3DSimControl sample;
    ASSERT_EQ(sample.LoadScene(one), 1);
    const size_t perTile = sample.Objects().size();
    // The copy alone: the part on the belt rides it, those on the table do not.
    ASSERT_NE(sample.ObjectByName("PART1_0"), nullptr);
    EXPECT_EQ(sample.ObjectByName("PART1_0")->carrier, "BELTCVG1_0");
    EXPECT_EQ(sample.ObjectByName("BOX1_0")->carrier, "");

    // Surfaces tested in a load of 10x10 copies against 5x5: four times the
    // cell, about four times the work (testing every part against every
    // surface would be sixteen times).
    uint64_t tests[2] = {};
    for (int tiles : {5, 10}) {
        SCOPED_TRACE(tiles);
        const std::string big = dir / ("tiles" + FormatInt(tiles) + ".3DC");
        WriteFile(big, TiledSampleCell(tiles));
        Lx3DSimControl cell;
        ASSERT_EQ(cell.LoadScene(big), 1);
        ASSERT_EQ(cell.Objects().size(), perTile * tiles * tiles);
        tests[tiles / 10] = cell.SupportTests();
        for (size_t i = 0; i < cell.Objects().size(); ++i) {
            const SceneObject &o = *cell.Objects()[i];
            const SceneObject &alone = *sample.Objects()[i % perTile];
            const int t = int(i / perTile);
            // The same name and carrier in this copy: "BELTCVG1_0" -> "BELTCVG1_<t>".
            const auto inTile = [t](const std::string &name) {
                return name.empty() ? name : name.substr(0, name.rfind('_')) + "_" + FormatInt(t);
            };
            const Vec3 offset{6.0 * (t % tiles), 0, 6.0 * (t / tiles)};
            ASSERT_EQ(o.name(), inTile(alone.name()));
            EXPECT_NEAR((o.position - alone.position - offset).length(), 0, 1e-6) << o.name();
            EXPECT_EQ(o.carrier, inTile(alone.carrier)) << o.name();
            EXPECT_NEAR((o.carrierOffset - alone.carrierOffset).length(), 0, 1e-6) << o.name();
        }
    }
    ASSERT_GT(tests[0], 0u);
    EXPECT_LE(double(tests[1]) / double(tests[0]), 5.0) << tests[0] << " then " << tests[1];
}
