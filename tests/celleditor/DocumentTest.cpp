// The cell document: new, open and save of cell files, objects from the
// catalogue, and closing.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"
#include "celleditor/TolVanderView.h"
#include "tests/common/FailingDisk.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include <sys/stat.h>

namespace {

// A cell written by hand in the system's format: a machine, a rotary table
// on axis 8, an XY table, and wiring of inputs and outputs.
const char *kHandCell =
    "[Scene]\n"
    "ObjectCount=5\n"
    "FloorSize=5.000 4.500\n"
    "ShowOrigin=1\n"
    "Camera=0.000 0.600 0.000 4.000 35.000 30.000\n"
    "[SceneObject1]\n"
    "Name=ROBOT1\nType=MHJF\nPlace=0.0000 0.8000 0.0000 0.00\n"
    "Data=1 0.0000 0.0000 0.0000 0.0000 633 0 0 0 0 0 0\n"
    "Carried=00000000000000000000000000000000000000000000000000000000\n"
    "[SceneObject2]\n"
    "Name=VKRM1\nType=VKRM\nPlace=1.2000 0.0000 0.5000 90.00\n"
    "Data=2 1.2000 1.8000 1.0000 0.0000 0 0 0 0 0 1 8421504\n"
    "Carried=00000000000000000000000000000000000000000000000000000000\n"
    "[SceneObject3]\n"
    "Name=RTABLE1\nType=RTABLE\nPlace=-0.6000 0.0000 0.3000 0.00\n"
    "Data=3 0.6000 0.7000 0.6000 0.0000 0 0 0 0 0 1 255\n"
    "Carried=00000000000000000000000000000000000000000000000000000000\n"
    "[SceneObject4]\n"
    "Name=SENSOR1\nType=SENSOR\nPlace=0.4000 0.0000 -0.6000 0.00\n"
    "Data=4 0.7700 0.0000 0.0000 0.0000 0 0 1 1 0 -1 -1\n"
    "Carried=00000000000000000000000000000000000000000000000000000000\n"
    "[SceneObject5]\n"
    "Name=BELTCVG1\nType=BELTCVG\nPlace=0.0000 0.0000 -0.5000 0.00\n"
    "Data=5 0.0000 0.0000 0.0000 1.4000 0 0 1 0 0 1 5263440\n"
    "Carried=00000000000000000000000000000000000000000000000000000000\n"
    "[Axes1]\nRobot=ROBOT1\nAxis7=\nAxFile7=NOC\nAxis8=RTABLE1\nAxFile8=ROTTBL\n"
    "[DigitalI/O1]\nNumDChannels=16\n"
    "IN1=SENSOR1 1\nIN2=VKRM1 1\nIN3=\nIN4=VKRM1 2\nIN5=\nIN6=\nIN7=\nIN8=\nIN9=\nIN10=\n"
    "IN11=\nIN12=\nIN13=\nIN14=\nIN15=\nIN16=\n"
    "OUT1=GRIPPER 1\nOUT2=BELTCVG1 1\nOUT3=VKRM1 1\nOUT4=\nOUT5=\nOUT6=\nOUT7=\nOUT8=\n"
    "OUT9=\nOUT10=\nOUT11=\nOUT12=\nOUT13=\nOUT14=\nOUT15=VKRM1 2\nOUT16=\n"
    "[LogFile]\nErrorFile=CellSim.Log\nMessageToErrorFile=0\n"
    "[ROBOT1_Gripper]\nType=1\nCheck=00100\nDim=20 60 10 80 20\n"
    "[VKRM1]\nCycleTime=25\nRobotControllerDoor=1\n"
    "[General]\nSystemType=100\n"
    "ShowBackdrop=1\nBackdropIsPicture=1\nBackdropColor=15132390\nBackdropTexture=Sky.bmp\n"
    "ShowFloor=1\nFloorIsPicture=0\nFloorColor=12632256\nFloorTexture=FloorDefault.bmp\n"
    "ShowBuilding=0\nWallIsPicture=1\nWallColor=12632256\nWallTexture=WallDefault.bmp\n"
    "ShowGround=1\nLandIsPicture=0\nLandColor=8421504\nLandTexture=LandDefault.bmp\n";

class Document : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        ShippedCatalogue::SetUp();
        ASSERT_TRUE(doc.OnNewDocument());
    }
    std::vector<std::string> objectNames()
    {
        std::vector<std::string> names;
        for (const auto &o : doc.Control().Objects())
            names.push_back(o->name());
        return names;
    }
    CTolVanderDoc doc;
};

} // namespace

TEST_F(Document, CellFilesRoundTripByteForByte)
{
    struct Case
    {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"hand-written", Crlf(kHandCell)},
        {"sample", ReadFile(ShippedSampleCell())},
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        const std::string in = dir / (std::string(c.name) + ".3DC");
        const std::string out = dir / (std::string(c.name) + " saved.3DC");
        WriteFile(in, c.bytes);
        ASSERT_TRUE(doc.OnOpenDocument(in)) << c.name;
        EXPECT_EQ(doc.State(), CTolVanderDoc::CellLoaded);
        EXPECT_FALSE(doc.IsModified());
        ASSERT_TRUE(doc.OnSaveDocument(out)) << c.name;
        EXPECT_EQ(ReadFile(out), c.bytes) << c.name;
        EXPECT_EQ(doc.CellPath(), out);
        EXPECT_EQ(doc.GetTitle(), std::string(c.name) + " saved.3DC");
        // Saving again over itself changes nothing either.
        ASSERT_TRUE(doc.OnSaveDocument(out));
        EXPECT_EQ(ReadFile(out), c.bytes) << c.name;
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front();
}

TEST_F(Document, ANewCellIsWrittenWithTheFixedKeys)
{
    EXPECT_EQ(doc.State(), CTolVanderDoc::CellLoaded);
    EXPECT_EQ(doc.GetTitle(), "Untitled");
    EXPECT_EQ(doc.Control().IsOriginShown(), 1);
    const std::string file = dir / "new.3DC";
    ASSERT_TRUE(doc.OnSaveDocument(file));
    const std::string text = ReadFile(file);
    std::string io = "[DigitalI/O1]\nNumDChannels=16\n";
    for (int k = 1; k <= 16; ++k)
        io += "IN" + std::to_string(k) + "=\n";
    io += "OUT1=GRIPPER 1\n";
    for (int k = 2; k <= 16; ++k)
        io += "OUT" + std::to_string(k) + "=\n";
    for (const std::string &part :
         {std::string("[Scene]\nObjectCount=0\nFloorSize=4.000 4.000\nShowOrigin=1\n"),
          std::string("[Axes1]\nRobot=ROBOT1\nAxis7=\nAxFile7=NOC\n[DigitalI/O1]"), io,
          std::string("[General]\nSystemType=100\nShowBackdrop=0\nBackdropIsPicture=0\n"
                      "BackdropColor=12632256\nBackdropTexture=BackDefault.bmp\nShowFloor=1\n")})
        EXPECT_NE(text.find(Crlf(part)), std::string::npos) << part << "\n" << text;
}

TEST_F(Document, ObjectsFromTheCatalogueAndTheirRules)
{
    // The robot is placed at once, at the robot's place.
    ASSERT_EQ(doc.AddCatalogueObject("MHJF robot arm"), 1);
    EXPECT_EQ(doc.State(), CTolVanderDoc::CellLoaded);
    EXPECT_TRUE(doc.IsModified());
    const sim3d::SceneObject *robot = doc.Control().ObjectByName("ROBOT1");
    ASSERT_NE(robot, nullptr);
    EXPECT_NEAR(robot->position.y, 0.8, 1e-6);

    // A second robot is refused and adds nothing.
    EXPECT_EQ(doc.AddCatalogueObject("MHJF robot arm"), 0);
    EXPECT_TRUE(boxes.saw("A cell holds only one robot."));
    EXPECT_EQ(doc.Control().Objects().size(), 1u);

    // Any other object waits for the drop; Escape drops its connections.
    ASSERT_EQ(doc.AddCatalogueObject("Vertical milling centre VKRM"), 1);
    EXPECT_EQ(doc.State(), CTolVanderDoc::Adding);
    EXPECT_NE(doc.Cell().FindMachine("VKRM1"), nullptr);
    EXPECT_EQ(doc.AddCatalogueObject("Table"), 0); // one at a time
    doc.CancelAdding();
    EXPECT_EQ(doc.State(), CTolVanderDoc::CellLoaded);
    EXPECT_EQ(doc.Cell().FindMachine("VKRM1"), nullptr);
    EXPECT_TRUE(doc.Cell().m_controller.m_inputs.empty());
    EXPECT_EQ(doc.Control().PlacingObject(), nullptr);

    // A catalogue gap adds nothing.
    boxes.boxes.clear();
    EXPECT_EQ(doc.AddCatalogueObject("No such item"), 0);
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{"TolVander.ini ERROR!"});
    EXPECT_EQ(doc.State(), CTolVanderDoc::CellLoaded);
}

TEST_F(Document, AWeldingCellNeedsBothItsObjects)
{
    ASSERT_EQ(doc.CheckWeldingCell(), 0);
    const std::string cell =
        std::string(kHandCell).replace(std::string(kHandCell).find("Name=SENSOR1\nType=SENSOR"), 24,
                                       "Name=WELDING1\nType=WELDING");
    WriteFile(dir / "weld.3DC", Crlf(cell));
    ASSERT_TRUE(doc.OnOpenDocument(dir / "weld.3DC"));
    EXPECT_EQ(doc.CheckWeldingCell(), -1);
    EXPECT_FALSE(doc.OnSaveDocument(dir / "weld2.3DC"));
    EXPECT_FALSE(std::filesystem::exists(dir / "weld2.3DC"));
    EXPECT_FALSE(doc.CanCloseFrame());
    EXPECT_TRUE(boxes.saw("Invalid Welding Cell!"));
    EXPECT_EQ(doc.Saved(), 0);
}

TEST_F(Document, AFailedSaveKeepsTheOldFileAndIsNoSave)
{
    const std::string file = dir / "cell.3DC";
    WriteFile(file, Crlf(kHandCell));
    ASSERT_TRUE(doc.OnOpenDocument(file));
    doc.SetModifiedFlag();
    // The target cannot be replaced (a folder stands there), nor made.
    std::filesystem::create_directory(dir / "taken.3DC");
    const std::pair<std::string, const char *> cases[] = {
        {dir / "taken.3DC", "Is a directory"},
        {dir / "missing/cell.3DC", "No such file or directory"},
    };
    for (const auto &[target, reason] : cases) {
        boxes.boxes.clear();
        EXPECT_FALSE(doc.OnSaveDocument(target)) << target;
        EXPECT_EQ(boxes.boxes,
                  std::vector<std::string>{"The cell could not be saved to " + target + ":\n"
                                           + reason + ".\nThe file on disk is unchanged."});
    }
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.Saved(), 0);
    EXPECT_EQ(doc.CellPath(), file);
    EXPECT_EQ(ReadFile(file), Crlf(kHandCell));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.3DC"));
}

TEST_F(Document, DamagedAndForeignCellsAreRefusedAndTheOpenCellStays)
{
    const std::string good = dir / "good.3DC";
    WriteFile(good, Crlf(kHandCell));
    ASSERT_TRUE(doc.OnOpenDocument(good));
    const size_t inputs = doc.Cell().m_controller.m_inputs.size();
    ASSERT_GT(inputs, 0u);
    struct Case
    {
        const char *name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"binary.3DC", Crlf(kHandCell).substr(0, 300) + std::string(512, '\0'),
         "The cell file " + dir / "binary.3DC"
             + " is damaged: the file holds bytes that are not text.\nThe cell in the window is "
               "unchanged."},
        {"open.3DC", "[General\r\nSystemType=100\r\n",
         "The cell file " + dir / "open.3DC"
             + " is damaged: a section name is not closed.\nThe cell in the window is unchanged."},
        // Cut before its robot type, or empty: said so, not taken for a foreign type.
        {"cut.3DC", "[Scene]\r\nObjectCount=0\r\n",
         "The cell file " + dir / "cut.3DC"
             + " is empty or cut short: it names no robot type.\nThe cell in the window is "
               "unchanged."},
        {"empty.3DC", "",
         "The cell file " + dir / "empty.3DC"
             + " is empty or cut short: it names no robot type.\nThe cell in the window is "
               "unchanged."},
        {"other.3DC", "[General]\r\nSystemType=92\r\n", "Invalid robot type!"},
    };
    // A file whose reading fails, for every user.
    std::filesystem::create_symlink("/proc/self/mem", dir / "unreadable.3DC");
    boxes.boxes.clear();
    EXPECT_FALSE(doc.OnOpenDocument(dir / "unreadable.3DC"));
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{"The cell file " + dir / "unreadable.3DC"
                                                    + " cannot be read: Input/output error."
                                                      "\nThe cell in the window "
                                                      "is unchanged."});
    EXPECT_EQ(doc.CellPath(), good);
    // Something else in a cell's place is named; a pipe is never waited on.
    ASSERT_EQ(::mkfifo((dir / "pipe.3DC").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "folder.3DC");
    std::filesystem::create_symlink("loop.3DC", dir / "loop.3DC");
    std::filesystem::create_symlink("/dev/zero", dir / "zero.3DC");
    for (const auto &[name, kind] : {std::pair<std::string, std::string>{"pipe", "a named pipe"},
                                     {"folder", "a folder"},
                                     {"loop", "a symbolic link loop"},
                                     {"zero", "a device"}}) {
        boxes.boxes.clear();
        const std::string cell = dir / (name + ".3DC");
        EXPECT_FALSE(doc.OnOpenDocument(cell)) << name;
        EXPECT_EQ(boxes.boxes, std::vector<std::string>{"The cell file " + cell
                                                        + " cannot be read: it is not a file but "
                                                        + kind
                                                        + ".\nThe cell in the window is unchanged."});
        EXPECT_EQ(doc.CellPath(), good);
    }
    // One too large to be a cell is called that, not damaged.
    {
        std::ofstream(dir / "huge.3DC") << "[General]\r\nSystemType=100\r\n";
        std::filesystem::resize_file(dir / "huge.3DC", 100u * 1024u * 1024u); // [bytes]
        boxes.boxes.clear();
        EXPECT_FALSE(doc.OnOpenDocument(dir / "huge.3DC"));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0], "The cell file " + dir / "huge.3DC"
                                      + " is too large (100.0 MB): a cell file may hold at most "
                                        "16.0 MB.");
        EXPECT_EQ(doc.CellPath(), good);
    }
    for (const Case &c : cases) {
        boxes.boxes.clear();
        WriteFile(dir / c.name, c.bytes);
        EXPECT_FALSE(doc.OnOpenDocument(dir / c.name)) << c.name;
        EXPECT_EQ(boxes.boxes, std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(doc.CellPath(), good);
        EXPECT_EQ(doc.Control().Objects().size(), 5u);
        EXPECT_EQ(doc.Cell().m_controller.m_inputs.size(), inputs);
        EXPECT_EQ(AppState().catalogueSystemType, 100);
    }
}

// The shipped sample whose [Scene] ObjectCount is gone or tells a lie, or
// whose object sections are numbered with a gap: every object section is
// read, and a save writes every object back. Where only the count was
// touched, the save is the shipped sample again, byte for byte.
TEST_F(Document, EveryObjectSectionIsReadWhateverTheObjectCountSays)
{
    const std::string sample = ReadFile(ShippedSampleCell());
    const std::string count = "ObjectCount=8\r\n";
    ASSERT_NE(sample.find(count), std::string::npos);
    const auto with = [&](const std::string &from, const std::string &to) {
        return std::string(sample).replace(sample.find(from), from.size(), to);
    };
    const std::vector<std::string> names = {"ROBOT1", "TABLE1",  "BELTCVG1", "FEEDER1",
                                            "BOX1",   "CYLINDER1", "SENSOR1", "SENSOR2"};
    struct Case
    {
        const char *name;
        std::string bytes;
        bool sameAsSample; // after a save
    } cases[] = {
        {"missing", with(count, ""), true},
        {"negative", with(count, "ObjectCount=-8\r\n"), true},
        {"zero", with(count, "ObjectCount=0\r\n"), true},
        {"small", with(count, "ObjectCount=3\r\n"), true},
        {"large", with(count, "ObjectCount=40\r\n"), true},
        {"not a number", with(count, "ObjectCount=eight\r\n"), true},
        {"gap", with("[SceneObject8]", "[SceneObject12]"), false},
    };
    for (const Case &c : cases) {
        const std::string in = dir / (std::string(c.name) + ".3DC");
        const std::string out = dir / (std::string(c.name) + " saved.3DC");
        WriteFile(in, c.bytes);
        boxes.boxes.clear();
        ASSERT_TRUE(doc.OnOpenDocument(in)) << c.name;
        EXPECT_EQ(objectNames(), names) << c.name;
        // The wiring of the objects came back with them.
        EXPECT_FALSE(doc.Cell().m_controller.m_inputs.empty()) << c.name;
        ASSERT_TRUE(doc.OnSaveDocument(out)) << c.name;
        EXPECT_EQ(boxes.boxes, std::vector<std::string>{}) << c.name;
        if (c.sameAsSample) {
            EXPECT_EQ(ReadFile(out), sample) << c.name;
        }
        EXPECT_EQ(ini::ReadInt(out, "Scene", "ObjectCount", -1), 8) << c.name;
        for (size_t n = 1; n <= names.size(); ++n)
            EXPECT_EQ(ini::ReadString(out, "SceneObject" + std::to_string(n), "Name"),
                      names[n - 1])
                << c.name;
    }
}

// An object section the cell cannot hold (no name, a name read before it, or
// a second section of one name) is not in the cell and not in the next save: the opening says which, once.
TEST_F(Document, ObjectsLeftOutOfTheCellAreNamedWhenItOpens)
{
    const std::string sample = ReadFile(ShippedSampleCell());
    const auto with = [&](const std::string &from, const std::string &to) {
        EXPECT_NE(sample.find(from), std::string::npos) << from;
        return std::string(sample).replace(sample.find(from), from.size(), to);
    };
    struct Case
    {
        const char *name;
        std::string bytes;
        const char *leftOut;
        std::vector<std::string> objects;
    } cases[] = {
        {"no name", with("Name=TABLE1\r\n", ""), "[SceneObject2]",
         {"ROBOT1", "BELTCVG1", "FEEDER1", "BOX1", "CYLINDER1", "SENSOR1", "SENSOR2"}},
        {"empty name", with("Name=BOX1\r\n", "Name=\r\n"), "[SceneObject5]",
         {"ROBOT1", "TABLE1", "BELTCVG1", "FEEDER1", "CYLINDER1", "SENSOR1", "SENSOR2"}},
        {"name taken", with("Name=SENSOR2\r\n", "Name=SENSOR1\r\n"), "[SceneObject8]",
         {"ROBOT1", "TABLE1", "BELTCVG1", "FEEDER1", "BOX1", "CYLINDER1", "SENSOR1"}},
        // Only the first section of a name is ever read.
        {"section twice",
         sample + "[SceneObject5]\r\nName=EXTRA1\r\nType=BOX\r\nPlace=0.5 0 0.5 0\r\n",
         "[SceneObject5]",
         {"ROBOT1", "TABLE1", "BELTCVG1", "FEEDER1", "BOX1", "CYLINDER1", "SENSOR1", "SENSOR2"}},
    };
    CProfile profile;
    for (const Case &c : cases) {
        const std::string file = dir / (std::string(c.name) + ".3DC");
        WriteFile(file, c.bytes);
        boxes.boxes.clear();
        ASSERT_TRUE(doc.OnOpenDocument(file)) << c.name;
        EXPECT_EQ(objectNames(), c.objects) << c.name;
        std::vector<std::string> said = {
            FormatText(profile.Text("ApplicationStrings", "CellObjectsLeftOut"), file, c.leftOut)};
        // The wiring of the sensor left out goes with it, and is said too.
        if (c.objects.back() == "SENSOR1")
            said.push_back(FormatText(profile.Text("ApplicationStrings", "CellNotAsWritten"), file,
                                      "IN2=SENSOR2 1: the cell has no object SENSOR2"));
        EXPECT_EQ(boxes.boxes, said) << c.name;
    }
    // A new cell after them says nothing of theirs.
    boxes.boxes.clear();
    ASSERT_TRUE(doc.OnOpenDocument(ShippedSampleCell()));
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{});
}

// Two objects whose names are longer than an object's record holds and alike
// in their first 31 characters (a machine wired to inputs and outputs, and a
// sensor): the opening says which names are shortened, and to what; each
// keeps a name of its own, its wiring and its machine settings, and two saves
// later the cell still holds every object. The file opened stays as it was.
TEST_F(Document, NamesTooLongForAnObjectKeepEveryObjectAndAreSaid)
{
    const std::string machine = "PALLET_STATION_LEFT_SIDE_NUMBER_B";
    const std::string sensor = "PALLET_STATION_LEFT_SIDE_NUMBER_A";
    std::string cell = kHandCell;
    for (const auto &[from, to] :
         {std::pair<std::string, std::string>{"VKRM1", machine}, {"SENSOR1", sensor}})
        for (size_t at; (at = cell.find(from)) != std::string::npos;)
            cell.replace(at, from.size(), to);
    const std::string file = dir / "long.3DC";
    WriteFile(file, Crlf(cell));
    ASSERT_TRUE(doc.OnOpenDocument(file));
    const std::string machineNow = "PALLET_STATION_LEFT_SIDE_NUMBER";
    const std::string sensorNow = "PALLET_STATION_LEFT_SIDE_NUMB~2";
    const std::vector<std::string> names = {"ROBOT1", machineNow, "RTABLE1", sensorNow, "BELTCVG1"};
    EXPECT_EQ(objectNames(), names);
    CProfile profile;
    EXPECT_EQ(boxes.boxes,
              std::vector<std::string>{FormatText(
                  profile.Text("ApplicationStrings", "CellNotAsWritten"), file,
                  "the name \"" + machine
                      + "\" of [SceneObject2] is longer than 31 characters: the object is "
                      + machineNow + "; the name \"" + sensor
                      + "\" of [SceneObject4] is longer than 31 characters: the object is "
                      + sensorNow)});
    const auto wired = [this] {
        std::map<int, std::string> numbers;
        for (const auto *list :
             {&doc.Cell().m_controller.m_inputs, &doc.Cell().m_controller.m_outputs})
            for (const auto &c : *list)
                if (c->m_number)
                    numbers[c->m_number + (list == &doc.Cell().m_controller.m_inputs ? 0 : 100)] =
                        c->m_objectName + " " + c->m_signal;
        return numbers;
    };
    const std::map<int, std::string> wiring = wired();
    EXPECT_EQ(wiring.size(), 6u);
    EXPECT_EQ(wiring.at(1), sensorNow + " Signal");
    EXPECT_EQ(wiring.at(2), machineNow + " Busy");
    ASSERT_NE(doc.Cell().FindMachine(machineNow), nullptr);
    EXPECT_EQ(doc.Cell().FindMachine(machineNow)->m_cycleTime, 25);

    const std::string saved = dir / "saved.3DC";
    ASSERT_TRUE(doc.OnSaveDocument(saved));
    const std::string first = ReadFile(saved);
    EXPECT_NE(first.find("IN1=" + sensorNow + " 1\r\n"), std::string::npos);
    EXPECT_NE(first.find("[" + machineNow + "]\r\nCycleTime=25\r\n"), std::string::npos);
    boxes.boxes.clear();
    ASSERT_TRUE(doc.OnOpenDocument(saved));
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{});
    EXPECT_EQ(objectNames(), names);
    EXPECT_EQ(wired(), wiring);
    ASSERT_TRUE(doc.OnSaveDocument(saved));
    EXPECT_EQ(ReadFile(saved), first);
    EXPECT_EQ(ReadFile(file), Crlf(cell));
}

// Numbers a cell cannot hold, written by hand: the cell is refused, naming
// the key, and the cell that is open stays; nothing unreadable is saved.
TEST_F(Document, NumbersTheCellCannotHoldAreRefusedWithTheirKey)
{
    const std::string good = dir / "good.3DC";
    WriteFile(good, Crlf(kHandCell));
    ASSERT_TRUE(doc.OnOpenDocument(good));
    const std::string hand = kHandCell;
    const auto with = [&hand](const std::string &from, const std::string &to) {
        EXPECT_NE(hand.find(from), std::string::npos) << from;
        return Crlf(std::string(hand).replace(hand.find(from), from.size(), to));
    };
    const std::pair<std::string, std::string> cases[] = {
        {with("Place=1.2000 0.0000 0.5000 90.00", "Place=1e308 nan -inf 99999999999"),
         "[SceneObject2] Place holds 1e308"},
        {with("Data=4 0.7700", "Data=4 nan"), "[SceneObject4] Data holds nan"},
        {with("FloorSize=5.000 4.500", "FloorSize=5 -inf"), "[Scene] FloorSize holds -inf"},
    };
    CProfile profile;
    for (const auto &[bytes, problem] : cases) {
        const std::string file = dir / "numbers.3DC";
        WriteFile(file, bytes);
        boxes.boxes.clear();
        EXPECT_FALSE(doc.OnOpenDocument(file)) << problem;
        EXPECT_EQ(boxes.boxes, std::vector<std::string>{
                                   FormatText(profile.Text("ApplicationStrings", "CellFileDamaged"),
                                              file, problem + ", not a number the cell can hold")});
        EXPECT_EQ(doc.CellPath(), good);
        EXPECT_EQ(doc.Control().Objects().size(), 5u);
        EXPECT_EQ(ReadFile(file), bytes);
    }
}

// What a save would drop without a word: a key written twice in an object
// section, wiring to no object, to a signal the object lacks, to one wired
// already, or past the controller's inputs. The opening says each in one
// box; a save writes the cell as it was shown, and opens again without one.
TEST_F(Document, WhatASaveWouldDropIsSaidAtTheOpening)
{
    std::string cell = kHandCell;
    const auto replace = [&cell](const std::string &from, const std::string &to) {
        ASSERT_NE(cell.find(from), std::string::npos) << from;
        cell.replace(cell.find(from), from.size(), to);
    };
    replace("Name=SENSOR1\nType=SENSOR\nPlace=0.4000 0.0000 -0.6000 0.00\n",
            "Name=SENSOR1\nType=SENSOR\nPlace=0.4000 0.0000 -0.6000 0.00\nPlace=2 0 0 0\n");
    replace("IN5=\nIN6=\n", "IN5=SENSOR1 1\nIN6=SENSOR1 7\n");
    replace("IN16=\n", "IN16=\nIN40=SENSOR1 1\nin2=VKRM1 2\n");
    replace("OUT4=\n", "OUT4=NOSUCH 1\n");
    const std::string file = dir / "drops.3DC";
    WriteFile(file, Crlf(cell));
    ASSERT_TRUE(doc.OnOpenDocument(file));
    CProfile profile;
    EXPECT_EQ(boxes.boxes,
              std::vector<std::string>{FormatText(
                  profile.Text("ApplicationStrings", "CellNotAsWritten"), file,
                  "[SceneObject4] holds the key Place more than once: only the first is read; "
                  "IN5=SENSOR1 1: the signal is wired at IN1 already; "
                  "IN6=SENSOR1 7: SENSOR1 has no signal 7; "
                  "IN40=SENSOR1 1: the controller has 16 inputs; "
                  "in2=VKRM1 2: in2 is written twice, only the first is read; "
                  "OUT4=NOSUCH 1: the cell has no object NOSUCH")});
    EXPECT_EQ(doc.Control().ObjectByName("SENSOR1")->homePosition.x, 0.4);

    const std::string saved = dir / "saved.3DC";
    ASSERT_TRUE(doc.OnSaveDocument(saved));
    boxes.boxes.clear();
    ASSERT_TRUE(doc.OnOpenDocument(saved));
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{});
    EXPECT_EQ(ReadFile(file), Crlf(cell));
}

// Keys of an object's section that this program does not know (a newer
// program's, or added by hand) stay through an opening and a save, where
// they stood, and so do such keys of [Scene] and sections of other names:
// the file comes back byte for byte, and an object changed meanwhile keeps
// them too (before, a save dropped them without a word).
TEST_F(Document, KeysTheCellDoesNotKnowStayThroughASave)
{
    std::string cell = kHandCell;
    const auto replace = [&cell](const std::string &from, const std::string &to) {
        ASSERT_NE(cell.find(from), std::string::npos) << from;
        cell.replace(cell.find(from), from.size(), to);
    };
    // At the head of a section, between known keys, at its end, in quotes.
    replace("[SceneObject2]\nName=VKRM1\nType=VKRM\n",
            "[SceneObject2]\nVersion=7\nName=VKRM1\nType=VKRM\nLabel=\"Door  left\"\n");
    replace("Data=3 0.6000 0.7000 0.6000 0.0000 0 0 0 0 0 1 255\n"
            "Carried=00000000000000000000000000000000000000000000000000000000\n",
            "Data=3 0.6000 0.7000 0.6000 0.0000 0 0 0 0 0 1 255\n"
            "Carried=00000000000000000000000000000000000000000000000000000000\n"
            "Weight=12.5\nMaker=Somebody=else\n");
    replace("Camera=0.000 0.600 0.000 4.000 35.000 30.000\n",
            "Camera=0.000 0.600 0.000 4.000 35.000 30.000\nGrid=0.25\n");
    cell += "[Notes]\nBy=hand\nPurpose=\"line 4, left\"\n";
    const std::string in = dir / "unknown keys.3DC";
    const std::string out = dir / "unknown keys saved.3DC";
    WriteFile(in, Crlf(cell));
    ASSERT_TRUE(doc.OnOpenDocument(in));
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{});
    ASSERT_TRUE(doc.OnSaveDocument(out));
    EXPECT_EQ(ReadFile(out), Crlf(cell));

    // The rotary table moves: only its Place line changes.
    ASSERT_EQ(doc.Control().SetPlacement(3, -0.7, 0.0, 0.3, 0.0f), 1);
    ASSERT_TRUE(doc.OnSaveDocument(out));
    const auto lines = [](const std::string &text) {
        std::vector<std::string> all;
        size_t begin = 0;
        for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
            all.push_back(text.substr(begin, end - begin));
        return all;
    };
    const std::vector<std::string> before = lines(Crlf(cell)), after = lines(ReadFile(out));
    ASSERT_EQ(after.size(), before.size()) << ReadFile(out);
    std::vector<std::string> changed;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed.push_back(after[i]);
    ASSERT_EQ(changed.size(), 1u) << ::testing::PrintToString(changed);
    EXPECT_EQ(changed[0].rfind("Place=", 0), 0u) << changed[0];
    EXPECT_TRUE(boxes.boxes.empty()) << ::testing::PrintToString(boxes.boxes);
}

// Keys this program does not know inside the sections it writes itself
// ([General], the axes, the wiring, a machine's settings; a newer program's,
// or added by hand) stay through a change and a save with their values, after
// the program's own keys of their section in their order; a machine's go
// with it when it is renamed. The program's keys are written as before, and
// a cell without such keys saves to the same bytes as before. Before, the
// save dropped them without a word.
TEST_F(Document, KeysTheCellDoesNotKnowInItsOwnSectionsStayThroughAChange)
{
    CMainFrame frame(&doc);
    frame.View()->trackMenu = [](QMenu &) { return 0; };
    // A command of an object's menu, its dialog answered by answer.
    const auto objectCommand = [&](const char *object, int id,
                                   std::function<int(QDialog &)> answer) {
        const sim3d::SceneObject *o = doc.Control().ObjectByName(object);
        ASSERT_NE(o, nullptr) << object;
        frame.View()->OnObjectClicked(int16_t(o->record.index));
        dialogs.modal = std::move(answer);
        frame.View()->OnObjectCommand(id);
        dialogs.modal = nullptr;
    };
    const auto rename = [&](const char *object, const char *name) {
        objectCommand(object, cmd::ID_OBJECT_RENAME, [name](QDialog &d) {
            static_cast<CDlgEdit1 &>(d).Edit()->setText(QString::fromLatin1(name));
            return PressOK(d);
        });
    };
    using Edits = std::vector<std::pair<std::string, std::string>>;
    const auto edited = [](std::string text, const Edits &edits) {
        for (const auto &[from, to] : edits) {
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                text.replace(at, from.size(), to);
        }
        return text;
    };
    struct Case
    {
        const char *name;
        Edits added;                  // the keys it does not know, put into the file
        std::function<void()> change; // what the user does
        Edits changed;                // the lines the change writes otherwise
        // Where the keys stand after the save, at the end of which section,
        // in this order.
        std::vector<std::pair<std::string, std::vector<std::string>>> kept;
        std::vector<std::string> boxes;
    } cases[] = {
        {"General",
         {{"[General]\n", "[General]\nVersion=7\n"},
          {"SystemType=100\n", "SystemType=100\nSky=\"blue  grey\"\n"},
          {"LandTexture=LandDefault.bmp\n", "LandTexture=LandDefault.bmp\nHaze=0.5\n"}},
         [&] {
             dialogs.modal = [](QDialog &d) {
                 static_cast<CDlgSetupCell &>(d).ShowBox()->click();
                 return PressOK(d);
             };
             doc.EditEnvironment(CTolVanderDoc::Backdrop);
             dialogs.modal = nullptr;
         },
         {{"ShowBackdrop=1", "ShowBackdrop=0"}},
         {{"General", {"Version=7", "Sky=\"blue  grey\"", "Haze=0.5"}}},
         {}},
        {"axes",
         {{"[Axes1]\n", "[Axes1]\nComment=turntable left\n"},
          {"AxFile7=NOC\n", "AxFile7=NOC\nAxis8Speed=120\nAxis=\n"},
          {"AxFile8=ROTTBL\n", "AxFile8=ROTTBL\nBrake=1\n"}},
         [&] { rename("RTABLE1", "TURNTABLE"); },
         {{"Name=RTABLE1", "Name=TURNTABLE"}, {"Axis8=RTABLE1", "Axis8=TURNTABLE"}},
         {{"Axes1", {"Comment=turntable left", "Axis8Speed=120", "Axis=", "Brake=1"}}},
         {}},
        {"wiring",
         {{"NumDChannels=16\n", "NumDChannels=16\nBus=Profinet\n"},
          {"IN3=\n", "IN3=\nINVERT3=1\n"},
          {"OUT16=\n", "OUT16=\nDebounce=5\n"}},
         [&] {
             dialogs.modal = [](QDialog &d) {
                 auto &sheet = static_cast<CPropSheet &>(d);
                 auto *outputs = static_cast<CPageConn *>(sheet.Page(1));
                 outputs->OnButtonDown(3);
                 outputs->OnMouseMove(4, true);
                 outputs->OnButtonUp();
                 return PressOK(d);
             };
             doc.OnControllerSetup(1);
             dialogs.modal = nullptr;
         },
         {{"OUT3=VKRM1 1\nOUT4=\n", "OUT3=\nOUT4=VKRM1 1\n"}},
         {{"DigitalI/O1", {"Bus=Profinet", "INVERT3=1", "Debounce=5"}}},
         {}},
        {"machine",
         {{"[VKRM1]\n", "[VKRM1]\nSpindle=12000\n"},
          {"RobotControllerDoor=1\n", "RobotControllerDoor=1\nTool=\"T4  drill\"\n"}},
         [&] {
             objectCommand("VKRM1", cmd::ID_OBJECT_MACHINE, [](QDialog &d) {
                 auto &sheet = static_cast<CPropSheet &>(d);
                 static_cast<CPageCNC *>(sheet.Page(0))->CycleTime()->setText("40");
                 return PressOK(d);
             });
         },
         {{"CycleTime=25", "CycleTime=40"}},
         {{"VKRM1", {"Spindle=12000", "Tool=\"T4  drill\""}}},
         {}},
        {"machine renamed",
         {{"[VKRM1]\n", "[VKRM1]\nSpindle=12000\n"},
          {"RobotControllerDoor=1\n", "RobotControllerDoor=1\nTool=\"T4  drill\"\n"}},
         [&] { rename("VKRM1", "MILL1"); },
         {{"Name=VKRM1", "Name=MILL1"},
          {"IN2=VKRM1 1", "IN2=MILL1 1"},
          {"IN4=VKRM1 2", "IN4=MILL1 2"},
          {"OUT3=VKRM1 1", "OUT3=MILL1 1"},
          {"OUT15=VKRM1 2", "OUT15=MILL1 2"},
          {"[VKRM1]", "[MILL1]"}},
         {{"MILL1", {"Spindle=12000", "Tool=\"T4  drill\""}}},
         {}},
        {"gripper and log file",
         {{"[ROBOT1_Gripper]\n", "[ROBOT1_Gripper]\nJaw=soft\n"},
          {"Dim=20 60 10 80 20\n", "Dim=20 60 10 80 20\nForce=40\n"},
          {"ErrorFile=CellSim.Log\n", "ErrorFile=CellSim.Log\nRotate=7\n"}},
         [&] { doc.OnSceneOrigin(); },
         {{"ShowOrigin=1", "ShowOrigin=0"}},
         {{"LogFile", {"Rotate=7"}}, {"ROBOT1_Gripper", {"Jaw=soft", "Force=40"}}},
         {}},
        // Damaged lines: a line without '=' is no key and goes, an empty key
        // is kept once, and of a key written twice the first (the one read)
        // is kept, and the opening says so.
        {"damaged lines",
         {{"SystemType=100\n", "SystemType=100\nno equals sign here\n=empty key\nHaze=0.5\n"},
          {"LandColor=8421504\n", "LandColor=8421504\nhaze=0.9\n"}},
         [&] { doc.OnSceneOrigin(); },
         {{"ShowOrigin=1", "ShowOrigin=0"}},
         {{"General", {"=empty key", "Haze=0.5"}}},
         {"[General] holds the key haze more than once: only the first is read"}},
    };
    // Where the keys stand after the save: after the last key of their section.
    const auto withKept = [](std::string text, const auto &kept) {
        for (const auto &[section, keys] : kept) {
            size_t at = text.find("[" + section + "]\n");
            EXPECT_NE(at, std::string::npos) << section;
            if (at == std::string::npos)
                continue;
            at = text.find("\n[", at + 1);
            at = at == std::string::npos ? text.size() : at + 1;
            for (const std::string &k : keys)
                at = text.insert(at, k + "\n").find('\n', at) + 1;
        }
        return text;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without such keys, the change gives what it always gave.
        const std::string plain = dir / (std::string(c.name) + ".3DC");
        WriteFile(plain, Crlf(kHandCell));
        ASSERT_TRUE(doc.OnOpenDocument(plain));
        c.change();
        ASSERT_TRUE(doc.OnSaveDocument(plain));
        const std::string expected = edited(kHandCell, c.changed);
        EXPECT_EQ(ReadFile(plain), Crlf(expected));

        const std::string file = dir / (std::string(c.name) + " with keys.3DC");
        WriteFile(file, Crlf(edited(kHandCell, c.added)));
        boxes.boxes.clear();
        ASSERT_TRUE(doc.OnOpenDocument(file));
        CProfile profile;
        std::vector<std::string> said;
        for (const std::string &finding : c.boxes)
            said.push_back(
                FormatText(profile.Text("ApplicationStrings", "CellNotAsWritten"), file, finding));
        EXPECT_EQ(boxes.boxes, said);
        c.change();
        ASSERT_TRUE(doc.OnSaveDocument(file));
        const std::string saved = Crlf(withKept(expected, c.kept));
        EXPECT_EQ(ReadFile(file), saved);
        // Opened and saved again, the file stays as it is: no key is written twice.
        boxes.boxes.clear();
        ASSERT_TRUE(doc.OnOpenDocument(file));
        EXPECT_EQ(boxes.boxes, std::vector<std::string>{});
        ASSERT_TRUE(doc.OnSaveDocument(file));
        EXPECT_EQ(ReadFile(file), saved);
    }
}

TEST_F(Document, OpeningRebuildsTheWiringAndTheEnvironment)
{
    const std::string file = dir / "cell.3DC";
    WriteFile(file, Crlf(std::string(kHandCell).replace(
                        std::string(kHandCell).find("BackdropTexture=Sky.bmp"), 23,
                        "BackdropTexture=Wood")));
    ASSERT_TRUE(doc.OnOpenDocument(file));
    std::map<int, std::string> wired;
    for (const auto &c : doc.Cell().m_controller.m_inputs)
        if (c->m_number)
            wired[c->m_number] = c->m_objectName + " " + c->m_signal;
    EXPECT_EQ(wired, (std::map<int, std::string>{
                         {1, "SENSOR1 Signal"}, {2, "VKRM1 Busy"}, {4, "VKRM1 Door open"}}));
    EXPECT_EQ(doc.Cell().FindMachine("VKRM1")->m_cycleTime, 25);
    ASSERT_EQ(doc.Cell().m_controller.m_axes.size(), 1u);
    EXPECT_EQ(doc.Cell().m_controller.m_axes.front()->m_number, 8);
    EXPECT_EQ(doc.m_environment[CTolVanderDoc::Backdrop].texture, "Wood.bmp");
    EXPECT_EQ(doc.m_environment[CTolVanderDoc::Backdrop].show, 1);
    EXPECT_EQ(doc.m_environment[CTolVanderDoc::Ground].color, 8421504);
}

TEST_F(Document, TheSaveCommandAndItsRememberedFolder)
{
    const std::string kstr = app.KstrIni();
    WriteFile(kstr, "[General]\r\nTolvanderProjectDirectory=/kept/\r\n");
    // A cancelled dialog saves nothing and leaves the remembered folder.
    nextSavePath.clear();
    EXPECT_FALSE(doc.OnFileSaveCell());
    EXPECT_EQ(ini::ReadString(kstr, "General", "TolvanderProjectDirectory"), "/kept/");
    EXPECT_EQ(app.m_lastCellFolder, dir.path());
    EXPECT_EQ(doc.Saved(), 0);

    std::filesystem::create_directory(dir / "cells");
    nextSavePath = dir / "cells/First.3DC";
    ASSERT_TRUE(doc.OnFileSaveCell());
    EXPECT_EQ(doc.CellPath(), nextSavePath);
    EXPECT_EQ(doc.Saved(), 1);
    EXPECT_EQ(app.m_lastCellFolder, dir / "cells/");
    EXPECT_EQ(ini::ReadString(kstr, "General", "TolvanderProjectDirectory"), dir / "cells/");

    // With a path the command saves to it without asking.
    nextSavePath = "/should/not/be/asked.3DC";
    doc.SetModifiedFlag();
    ASSERT_TRUE(doc.OnFileSaveCell());
    EXPECT_EQ(doc.CellPath(), dir / "cells/First.3DC");
    EXPECT_FALSE(doc.IsModified());

    // Save As: cancelled changes nothing; chosen moves the cell.
    nextSavePath.clear();
    EXPECT_FALSE(doc.OnFileSaveCellAs());
    nextSavePath = dir / "Second.3DC";
    ASSERT_TRUE(doc.OnFileSaveCellAs());
    EXPECT_EQ(doc.CellPath(), nextSavePath);
    EXPECT_EQ(app.m_lastCellFolder, dir.path());
}

// KSTR.INI that is no file: the cell is saved, and the one box about the
// settings names the file and what stands there.
TEST_F(Document, ASettingsFileThatIsNoFileIsNamedAtTheSave)
{
    struct Case
    {
        const char *what;
        std::function<void(const std::string &)> make;
    } cases[] = {
        {"a named pipe", [](const std::string &at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a device",
         [](const std::string &at) { std::filesystem::create_symlink("/dev/zero", at); }},
        {"a folder", [](const std::string &at) { std::filesystem::create_directory(at); }},
    };
    const std::string kstr = app.KstrIni();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(kstr);
        c.make(kstr);
        boxes.boxes.clear();
        app.ForgetSettingsFailure();
        ASSERT_TRUE(doc.OnNewDocument());
        nextSavePath = dir / "Zelle.3DC";
        ASSERT_TRUE(doc.OnFileSaveCellAs());
        EXPECT_TRUE(std::filesystem::is_regular_file(nextSavePath));
        EXPECT_EQ(boxes.boxes,
                  std::vector<std::string>{"The settings could not be saved to " + kstr
                                           + ":\nit is not a file but " + c.what + "."});
    }
}

// The main program's camera positions and a section of another program
// belong to the cell: Save As to a new name takes both along, with the
// positions as they stand in the cell's file at the save. Before, the copy
// lost [CAMERAPOS] and kept the other section.
TEST_F(Document, SaveAsToANewNameKeepsTheCameraPositions)
{
    const std::string cell = std::string(kHandCell) + "[Foreign]\nA=1\n"
                             + "[CAMERAPOS]\nCount=1\nPOS1=FRONT 1.00 2.00 3.00 4.00 5.00 6.00\n";
    const std::string own = dir / "Own.3DC";
    WriteFile(own, Crlf(cell));
    ASSERT_TRUE(doc.OnOpenDocument(own));
    nextSavePath = dir / "Copy.3DC";
    ASSERT_TRUE(doc.OnFileSaveCellAs());
    EXPECT_EQ(ReadFile(nextSavePath), Crlf(cell));
    EXPECT_EQ(ReadFile(own), Crlf(cell));

    // A position the main program stored after the opening goes along too.
    ASSERT_TRUE(doc.OnOpenDocument(own));
    ASSERT_TRUE(ini::WriteString(own, "CAMERAPOS", "Count", "2"));
    ASSERT_TRUE(ini::WriteString(own, "CAMERAPOS", "POS2", "TOP 0.00 9.00 0.00 1.00 2.00 3.00"));
    nextSavePath = dir / "Second copy.3DC";
    ASSERT_TRUE(doc.OnFileSaveCellAs());
    EXPECT_EQ(ReadFile(nextSavePath), ReadFile(own));
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{});
}

// A cell saved onto a symbolic link: the link stays and the cell it names is
// the one saved; nothing else in the folder changes. Before, the link became
// a plain file with the new cell and the named cell kept the old one.
TEST_F(Document, ASaveOntoALinkSavesTheCellItNames)
{
    const std::filesystem::path folder = dir / "linked";
    std::filesystem::create_directories(folder / "real");
    WriteFile(folder / "real/T.3DC", Crlf(kHandCell));
    WriteFile(folder / "Other.3DC", Crlf(kHandCell));
    std::filesystem::create_symlink("real/T.3DC", folder / "L.3DC");
    ASSERT_TRUE(doc.OnOpenDocument(folder / "L.3DC"));
    ASSERT_EQ(doc.Control().SetPlacement(3, -0.7, 0.0, 0.3, 0.0f), 1);
    failing_disk::Snapshot expected = failing_disk::Take(folder);

    for (const bool as : {false, true}) {
        SCOPED_TRACE(as ? "Save As" : "Save");
        doc.SetModifiedFlag();
        nextSavePath = folder / "L.3DC";
        ASSERT_TRUE(as ? doc.OnFileSaveCellAs() : doc.OnFileSaveCell());
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "L.3DC"));
        EXPECT_EQ(std::filesystem::read_symlink(folder / "L.3DC"), "real/T.3DC");
        const std::string saved = ReadFile(folder / "real/T.3DC");
        EXPECT_NE(saved.find("Place=-0.7000 0.0000 0.3000 0.00\r\n"), std::string::npos) << saved;
        expected["real/T.3DC"] = failing_disk::Take(folder)["real/T.3DC"];
        EXPECT_EQ(failing_disk::Take(folder), expected);
        EXPECT_FALSE(doc.IsModified());
    }
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{});
}

// Save As onto a name where a named pipe or a link to a device stands: one
// box names the file and what stands there, and nothing is replaced. Before,
// either became a plain file without a word (the device's one writable by
// everybody).
TEST_F(Document, SaveAsOntoWhatIsNoFileReplacesNothingAndSaysWhatItIs)
{
    struct Case
    {
        const char *what;
        std::function<void(const std::string &)> make;
        std::function<bool(const std::string &)> stands;
    } cases[] = {
        {"a named pipe", [](const std::string &at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         [](const std::string &at) { return std::filesystem::is_fifo(at); }},
        {"a device",
         [](const std::string &at) { std::filesystem::create_symlink("/dev/zero", at); },
         [](const std::string &at) {
             return std::filesystem::is_symlink(at)
                    && std::filesystem::read_symlink(at) == "/dev/zero";
         }},
    };
    const std::filesystem::path folder = dir / "odd";
    std::filesystem::create_directories(folder);
    const std::string own = folder / "Own.3DC";
    WriteFile(own, Crlf(kHandCell));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string at = folder / "F.3DC";
        std::filesystem::remove(at);
        c.make(at);
        ASSERT_TRUE(doc.OnOpenDocument(own));
        doc.SetModifiedFlag();
        boxes.boxes.clear();
        const failing_disk::Snapshot before = failing_disk::Take(folder);
        nextSavePath = at;
        EXPECT_FALSE(doc.OnFileSaveCellAs());
        EXPECT_TRUE(c.stands(at));
        EXPECT_EQ(failing_disk::Take(folder), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()),
                  2);
        EXPECT_EQ(boxes.boxes, std::vector<std::string>{"The cell could not be saved to " + at
                                                        + ":\nit is not a file but " + c.what
                                                        + ".\nThe file on disk is unchanged."});
        EXPECT_EQ(doc.CellPath(), own);
        EXPECT_TRUE(doc.IsModified());
    }
}

// A data folder that is full or read-only: the save's journal there cannot be
// written, and the box says so of the program's data folder, in words, not of
// a hidden journal file nor of the cell's disk. The cell stays as it was.
TEST_F(Document, AFullDataFolderIsNamedWhenItsJournalFailsTheSave)
{
    const std::string data = dir / "data";
    std::filesystem::create_directories(data);
    app.m_dataFolder = data;
    const std::string own = dir / "Own.3DC";
    const struct
    {
        int error;
        const char *state;
    } cases[] = {{ENOSPC, "is full"}, {EROFS, "is not writable"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        WriteFile(own, Crlf(kHandCell));
        boxes.boxes.clear();
        ASSERT_TRUE(doc.OnOpenDocument(own));
        ASSERT_EQ(doc.Control().SetPlacement(3, -0.7, 0.0, 0.3, 0.0f), 1);
        failing_disk::FailAt full(data, 1, c.error, true);
        files::SetFaultPlan(&full);
        nextSavePath = own;
        const bool saved = doc.OnFileSaveCellAs();
        files::SetFaultPlan(nullptr);
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadFile(own), Crlf(kHandCell));
        EXPECT_EQ(boxes.boxes,
                  std::vector<std::string>{
                      "The cell could not be saved to " + own + ":\nthe program's data folder "
                      + data + " " + c.state + " (" + std::strerror(c.error)
                      + "), so the save journal that makes a save all or nothing cannot be kept "
                        "there.\nThe file on disk is unchanged."});
    }
}

TEST_F(Document, ClosingAsksForUnsavedChanges)
{
    EXPECT_TRUE(doc.CanCloseFrame()); // nothing changed: nothing asked
    EXPECT_TRUE(boxes.boxes.empty());
    doc.SetModifiedFlag();
    boxes.answers = {platform::IDCANCEL};
    EXPECT_FALSE(doc.CanCloseFrame());
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{"Save changes to Untitled?"});
    boxes.answers = {platform::IDNO};
    EXPECT_TRUE(doc.CanCloseFrame());
    EXPECT_FALSE(doc.IsModified());
    // Yes whose save is cancelled keeps the window open.
    doc.SetModifiedFlag();
    boxes.answers = {platform::IDYES};
    nextSavePath.clear();
    EXPECT_FALSE(doc.CanCloseFrame());
    boxes.answers = {platform::IDYES};
    nextSavePath = dir / "closing.3DC";
    EXPECT_TRUE(doc.CanCloseFrame());
    EXPECT_EQ(doc.Saved(), 1);
}

TEST_F(Document, TheMainWindowListsTheCellsObjects)
{
    CMainFrame frame(&doc);
    WriteFile(dir / "cell.3DC", Crlf(kHandCell));
    ASSERT_TRUE(doc.OnOpenDocument(dir / "cell.3DC"));
    QTreeWidget *list = frame.ObjectList();
    ASSERT_EQ(list->topLevelItemCount(), 5);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "VKRM1");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "VKRM");
    EXPECT_EQ(frame.windowTitle(), "cell.3DC - Tolvander V10");
}
