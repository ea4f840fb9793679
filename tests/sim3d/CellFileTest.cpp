// The control's content of the cell file, and what it reads of the system's.
#include "Sim3dFixture.h"

#include "platform/core/ShellFolder.h"
#include "platform/sim3d/CellFileKeys.h"
#include "platform/files/IniFile.h"

#include <cerrno>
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
// decimals the programs write at once, the rest as before (a word that is
// no number as 0; "nan" and "inf" refuse the file, below).
TEST(CellFile, PlaceWordsReadAsAFullParseReadsThem)
{
    const char *const words[] = {"1.3000",
                                 "-0.0600",
                                 "+2.5",
                                 "0.1",
                                 "0.30000000000001",
                                 "123456789012345",
                                 "1234567890123456",
                                 "9007199254740993",
                                 "0.000000000000001",
                                 "1e-3",
                                 ".5",
                                 "7.",
                                 "-",
                                 "abc",
                                 "1.5x",
                                 "00012.5000",
                                 "-999999.9999",
                                 "4.35"};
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

// A number the scene cannot hold (not finite, too large for the place, the
// size or the integer it becomes) refuses the file, naming section, key and
// word; the scene that is open stays. Words within range, and words that are
// no number at all (read as 0, as ever), are taken.
TEST(CellFile, NumbersTheCellCannotHoldRefuseTheFileWithTheirKey)
{
    TempDir dir;
    const std::string good = "[Scene]\r\nFloorSize=3.000 2.500\r\n"
                             "[SceneObject1]\r\nName=BOX1\r\nType=BOX\r\n"
                             "Place=0.4000 0.0000 0.0000 0.00\r\n"
                             "Data=3 0.0400 0.0400 0.0400 0.0000 0 0 0 0 0 2 255\r\n";
    const auto with = [&](const std::string &from, const std::string &to) {
        EXPECT_NE(good.find(from), std::string::npos) << from;
        return std::string(good).replace(good.find(from), from.size(), to);
    };
    const std::string place = "Place=0.4000 0.0000 0.0000 0.00";
    const std::string data = "Data=3 0.0400 0.0400 0.0400 0.0000 0 0 0 0 0 2 255";
    struct Case
    {
        std::string bytes;
        const char *problem; // empty: taken
    } cases[] = {
        {with(place, "Place=1e308 nan -inf 99999999999"),
         "[SceneObject1] Place holds 1e308, not a number the cell can hold"},
        {with(place, "Place=0 nan 0 0"),
         "[SceneObject1] Place holds nan, not a number the cell can hold"},
        {with(place, "Place=0 0 -inf 0"),
         "[SceneObject1] Place holds -inf, not a number the cell can hold"},
        {with(place, "Place=0 0 0 1e999"),
         "[SceneObject1] Place holds 1e999, not a number the cell can hold"},
        {with(place, "Place=2e18 0 0 0"),
         "[SceneObject1] Place holds 2e18, not a number the cell can hold"},
        {with(data, "Data=3 +INF 0 0 0 0 0 0 0 0 2 255"),
         "[SceneObject1] Data holds +INF, not a number the cell can hold"},
        {with(data, "Data=3 0 0 0 0 0 0 0 0 0 2 4294967296"),
         "[SceneObject1] Data holds 4294967296, not a number the cell can hold"},
        {with(data, "Data=1e10 0 0 0 0 0 0 0 0 0 2 255"),
         "[SceneObject1] Data holds 1e10, not a number the cell can hold"},
        {with(data, "Data=3 0 0 0 0 -2147483649 0 0 0 0 2 255"),
         "[SceneObject1] Data holds -2147483649, not a number the cell can hold"},
        {with("FloorSize=3.000 2.500", "FloorSize=3.000 NaN"),
         "[Scene] FloorSize holds NaN, not a number the cell can hold"},
        {with("FloorSize=3.000 2.500",
              "FloorSize=3 2\r\nCamera=0 0 0 3 20 " + std::string(60, '9')),
         "[Scene] Camera holds 9999999999999999999999999999999999999999..., not a number the "
         "cell can hold"},
        // Taken: the largest of each kind, a colour as COLORREF or -1, words that
        // are no number, and words past those that are read.
        {with(place, "Place=1e18 -1e18 99999999999 abc nan"), ""},
        {with("FloorSize=3.000 2.500", "FloorSize=3 nan 1\r\nCamera=inf 0 0 3 20"), ""},
        {with(data, "Data=2147483647 1e18 0 0 0 -2147483648 0 0 0 0 2 4294967295 inf"), ""},
        {with(data, "Data=3 0 0 0 0 0 0 0 0 0 2 -1"), ""},
    };
    Lx3DSimControl c;
    WriteFile(dir / "good.3DC", good);
    for (const Case &k : cases) {
        ASSERT_EQ(c.LoadScene(dir / "good.3DC"), 1);
        WriteFile(dir / "cell.3DC", k.bytes);
        EXPECT_EQ(CellFileProblem(dir / "cell.3DC"), k.problem) << k.bytes;
        EXPECT_EQ(c.LoadScene(dir / "cell.3DC"), *k.problem ? 0 : 1) << k.bytes;
        EXPECT_EQ(c.CellPath(), dir / (*k.problem ? "good.3DC" : "cell.3DC")) << k.bytes;
        EXPECT_EQ(c.Objects().size(), 1u) << k.bytes;
    }
}

// Names longer than an object's record holds, or that a save would not
// write back as themselves (a blank at an end, kept by quotes): each object
// keeps a name of its own that no other object of the file has, one that
// reads back from the file as written; the load says each, and a save and a load keep every
// object under the same names. A key written twice in an object section is
// said too.
TEST(CellFile, NamesTooLongForTheRecordAreShortenedApartAndSaid)
{
    TempDir dir;
    const std::string longA = "PALLET_STATION_LEFT_SIDE_NUMBER_A"; // 33 characters
    const std::string longB = "PALLET_STATION_LEFT_SIDE_NUMBER_B";
    const std::string cut = longA.substr(0, 31);
    const std::string blank = "PALLET_STATION_LEFT_SIDE_NUMBE R_C"; // a blank at the cut
    const auto object = [](int n, const std::string &name, const std::string &extra = {}) {
        return "[SceneObject" + std::to_string(n) + "]\r\nName=" + name
               + "\r\nType=SENSOR\r\nPlace=0.1 0 0 0\r\n" + extra;
    };
    WriteFile(dir / "long.3DC", "[Scene]\r\n" + object(1, longA) + object(2, longB)
                                    + object(3, cut.substr(0, 29) + "~2", "Place=0.9 0 0 0\r\n")
                                    + object(4, blank) + object(5, longA) + object(6, "\" BOX\"")
                                    + object(7, "BOX") + "[DigitalI/O1]\r\nIN1=" + longB
                                    + " 1\r\nOUT2=" + longA + " 1\r\n");
    Lx3DSimControl c;
    ASSERT_EQ(c.LoadScene(dir / "long.3DC"), 1);
    std::vector<std::string> names;
    for (const auto &o : c.Objects())
        names.push_back(o->name());
    const std::vector<std::string> expected = {cut,
                                               cut.substr(0, 29) + "~3",
                                               cut.substr(0, 29) + "~2",
                                               "PALLET_STATION_LEFT_SIDE_NUMBE_",
                                               "_BOX",
                                               "BOX"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(c.LeftOutSections(), std::vector<std::string>{"SceneObject5"});
    EXPECT_EQ(
        c.LoadFindings(),
        (std::vector<std::string>{
            "the name \"" + longA
                + "\" of [SceneObject1] is longer than 31 characters: the object is " + expected[0],
            "the name \"" + longB
                + "\" of [SceneObject2] is longer than 31 characters: the object is " + expected[1],
            "the name \"" + blank
                + "\" of [SceneObject4] is longer than 31 characters: the object is " + expected[3],
            "the name \" BOX\" of [SceneObject6] would not read back from the file as written: "
            "the object is _BOX",
            "[SceneObject3] holds the key Place more than once: only the first is read"}));
    EXPECT_EQ(c.NameInFile(expected[1]), longB);
    EXPECT_EQ(c.NameInFile(expected[2]), expected[2]);
    EXPECT_EQ(c.ObjectByName(expected[2])->homePosition.x, 0.1);

    ASSERT_EQ(c.SaveScene(dir / "saved.3DC"), 1);
    Lx3DSimControl again;
    ASSERT_EQ(again.LoadScene(dir / "saved.3DC"), 1);
    std::vector<std::string> reread;
    for (const auto &o : again.Objects())
        reread.push_back(o->name());
    EXPECT_EQ(reread, expected);
    EXPECT_EQ(again.LoadFindings(), std::vector<std::string>{});
    EXPECT_EQ(again.LeftOutSections(), std::vector<std::string>{});
}

// What the save writes reads back: every finite number in full, never the
// remains of a text that did not fit; a value the opening would refuse fails
// the save, and the file stays as it was.
TEST_F(SmallCell, NothingUnreadableIsWritten)
{
    struct Case
    {
        double value;
        int decimals;
        std::string text;
    } cases[] = {
        {1.5, 4, "1.5000"},    {-0.00001, 4, "0.0000"}, {1e18, 4, "1000000000000000000.0000"},
        {std::nan(""), 4, ""}, {-INFINITY, 4, ""},
    };
    for (const Case &k : cases)
        EXPECT_EQ(FormatFixed(k.value, k.decimals), k.text) << k.value;
    // The largest doubles, written in full, read back as themselves.
    for (const double v : {1e308, -1.7976931348623157e308, 5e-324}) {
        const std::string text = FormatFixed(v, 4);
        double back = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
        EXPECT_EQ(back, v == 5e-324 ? 0.0 : v) << text;
    }

    const std::string before = ReadFile(path);
    ASSERT_EQ(control.SetPlacement(3, 2e18, 0, 0, 0), 1);
    errno = 0;
    EXPECT_EQ(control.SaveScene(path), 0);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(ReadFile(path), before);
    ASSERT_EQ(control.SetPlacement(3, -1e18, 0, 0, 0), 1);
    ASSERT_EQ(control.SaveScene(path), 1);
    Lx3DSimControl other;
    ASSERT_EQ(other.LoadScene(path), 1);
    EXPECT_EQ(other.Objects()[2]->homePosition.x, -1e18);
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

// What the host does not write into a section, through an opening and a
// save: a machine's keys whatever the case of its section's name and
// whatever their names (those of an object's keys too), an object's key
// named as a machine's, and of a key written twice the first, said.
TEST(CellFile, KeysTheHostDoesNotWriteStayInTheirSections)
{
    using Entries = std::vector<std::pair<std::string, std::string>>;
    const Entries box = {{"Name", "BOX1"}, {"Type", "BOX"}, {"Place", ""}, {"Data", ""},
                         {"Carried", ""}};
    struct Case
    {
        const char *name;
        std::string objectExtra; // lines of [SceneObject2]
        std::string machine;     // the machine's section, as written
        Entries savedMachine;    // [VKRM1] after the save
        Entries savedObject;     // [SceneObject2] after the save, its numbers left out
        std::vector<std::string> findings;
    } cases[] = {
        {"only the host's keys",
         "",
         "[VKRM1]\r\nCycleTime=5\r\nRobotControllerDoor=1\r\n",
         {{"CycleTime", "25"}, {"RobotControllerDoor", "0"}},
         box,
         {}},
        {"another case",
         "",
         "[vkrm1]\r\ncycletime=5\r\nSpindle=1200\r\n",
         {{"CycleTime", "25"}, {"RobotControllerDoor", "0"}, {"Spindle", "1200"}},
         box,
         {}},
        {"named as an object's keys",
         "",
         "[VKRM1]\r\nName=mill\r\nCycleTime=5\r\nType=Place\r\n",
         {{"CycleTime", "25"}, {"RobotControllerDoor", "0"}, {"Name", "mill"}, {"Type", "Place"}},
         box,
         {}},
        {"a machine's key in an object",
         "CycleTime=3\r\n",
         "[VKRM1]\r\nCycleTime=5\r\n",
         {{"CycleTime", "25"}, {"RobotControllerDoor", "0"}},
         {{"Name", "BOX1"},
          {"Type", "BOX"},
          {"CycleTime", "3"},
          {"Place", ""},
          {"Data", ""},
          {"Carried", ""}},
         {}},
        {"written twice",
         "",
         "[VKRM1]\r\nSpindle=1\r\nCycleTime=5\r\nSPINDLE=2\r\n",
         {{"CycleTime", "25"}, {"RobotControllerDoor", "0"}, {"Spindle", "1"}},
         box,
         {"[VKRM1] holds the key SPINDLE more than once: only the first is read"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "cell.3DC",
                  "[Scene]\r\n[SceneObject1]\r\nName=VKRM1\r\nType=VKRM\r\n"
                  "[SceneObject2]\r\nName=BOX1\r\nType=BOX\r\n"
                      + c.objectExtra + "[Axes1]\r\nRobot=ROBOT1\r\n" + c.machine);
        Lx3DSimControl control;
        ASSERT_EQ(control.LoadScene(dir / "cell.3DC"), 1);
        EXPECT_EQ(control.LoadFindings(), c.findings);
        CellSystemKeys keys;
        keys.gripperType = 1;
        keys.machines.push_back({"VKRM1", 25, 0});
        ASSERT_EQ(control.SaveCell(dir / "saved.3DC",
                                   [&keys](const std::string &f) {
                                       return WriteCellSystemKeys(f, keys)
                                              == CellKeysResult::Written;
                                   }),
                  1);
        Entries machine = ini::SectionEntries(dir / "saved.3DC", "VKRM1");
        EXPECT_EQ(machine, c.savedMachine);
        Entries object = ini::SectionEntries(dir / "saved.3DC", "SceneObject2");
        for (auto &[key, value] : object)
            if (key == "Data" || key == "Place" || key == "Carried")
                value.clear();
        EXPECT_EQ(object, c.savedObject);
    }
}
