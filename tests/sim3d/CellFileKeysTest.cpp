// The system's sections of the cell file, and replacing a cell file whole.
#include "Sim3dFixture.h"

#include "platform/files/IniFile.h"
#include "platform/sim3d/CellFileKeys.h"

#include <filesystem>
#include <sys/stat.h>

using namespace sim3d;

namespace {

// Puts a carriage return before each line feed, so expected texts can be written with plain \n and
// still be compared byte for byte with a file that ends its lines in \r\n. The input must hold
// bare line feeds: "a\r\n" would come out as "a\r\r\n".
std::string Crlf(const std::string &lf)
{
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Names of the direct entries of a folder, subfolders included but not entered. The tests below
// compare the count before and after a save to show that no temporary file stays behind.
std::vector<std::string> FilesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order; sorting makes the result the same on each run.
    std::sort(names.begin(), names.end());
    return names;
}

// Settings shared by the write tests. The entries numbered 0 (FEEDER1 and XY1_X) belong to no
// channel or axis, and the expected file below shows neither name. Index 1 of the environment is
// the floor, so only ShowFloor and FloorTexture differ from the other surfaces.
CellSystemKeys TwoByTwoCell()
{
    CellSystemKeys k;
    k.numberInputs = 2;
    k.numberOutputs = 3;
    k.inputs = {{2, "SENSOR1", 1}, {0, "FEEDER1", 1}};
    k.outputs = {{3, "BELTCVG1", 1}};
    k.axes = {{8, "RTABLE1", "ROTTBL"}, {0, "XY1_X", "LINTRK"}};
    k.gripperType = 1;
    k.machines = {{"VKRM1", 12, 1}};
    k.systemType = "100";
    k.environment[1].show = 1;
    k.environment[1].texture = "Wood.bmp";
    return k;
}

} // namespace

TEST(CellFileKeys, WrittenInTheOrderTheCellFileKeepsThem)
{
    TempDir dir;
    const std::string file = dir / "cell.3DC";
    ASSERT_EQ(WriteCellSystemKeys(file, TwoByTwoCell()), CellKeysResult::Written);
    // The whole file is compared, so a moved section, an extra key or a bare line feed fails here.
    // Channels and axes without an assignment still get an empty key (IN1=, OUT2=, Axis7=), and
    // OUT1 holds the gripper although the outputs above name channel 3 alone.
    EXPECT_EQ(ReadFile(file), Crlf("[Axes1]\nRobot=ROBOT1\nAxis7=\nAxFile7=NOC\n"
                                   "Axis8=RTABLE1\nAxFile8=ROTTBL\n"
                                   "[DigitalI/O1]\nNumDChannels=2\nIN1=\nIN2=SENSOR1 1\n"
                                   "OUT1=GRIPPER 1\nOUT2=\nOUT3=BELTCVG1 1\n"
                                   "[LogFile]\nErrorFile=CellSim.Log\nMessageToErrorFile=0\n"
                                   "[ROBOT1_Gripper]\nType=1\nCheck=00100\nDim=20 60 10 80 20\n"
                                   "[VKRM1]\nCycleTime=12\nRobotControllerDoor=1\n"
                                   "[General]\nSystemType=100\n"
                                   "ShowBackdrop=0\nBackdropIsPicture=0\nBackdropColor=12632256\n"
                                   "BackdropTexture=\n"
                                   "ShowFloor=1\nFloorIsPicture=0\nFloorColor=12632256\n"
                                   "FloorTexture=Wood.bmp\n"
                                   "ShowBuilding=0\nWallIsPicture=0\nWallColor=12632256\n"
                                   "WallTexture=\n"
                                   "ShowGround=0\nLandIsPicture=0\nLandColor=12632256\n"
                                   "LandTexture=\n"));
}

// A gripper type outside 1 to 4 is reported in the result, yet its section is still written with
// Type and Check but no dimensions. Only type 2 writes the catalogue number, output, state and
// delay, and it lists the dimensions of all three catalogue grippers whichever one is chosen.
TEST(CellFileKeys, GripperTypesAndTheSlideBase)
{
    struct Case
    {
        int type;
        CellKeysResult result;
        const char *gripper; // the [ROBOT1_Gripper] lines
    } cases[] = {
        {1, CellKeysResult::Written, "Type=1\nCheck=00100\nDim=20 60 10 80 20\n"},
        {3, CellKeysResult::Written, "Type=3\nCheck=00100\nDim=20 60 10 80 20\n"},
        {4, CellKeysResult::Written, "Type=4\nCheck=11111\n"},
        {2, CellKeysResult::Written,
         "Type=2\nCheck=11111\nGripperCatNum=614\nOutputNumber=3\nOutStateCloseGrip=1\n"
         "Delay=9\nDim613=88 52 102 44 30 12 -360\nDim614=55 26 190 42 15 8 -200\n"
         "Dim633=55 26 190 74 15 8 40\n"},
        {7, CellKeysResult::BadGripperType, "Type=7\nCheck=00100\n"},
        {0, CellKeysResult::BadGripperType, "Type=0\nCheck=00100\n"},
    };
    for (const Case &c : cases) {
        // A new folder for each case, so no keys of the previous gripper type can be left in the
        // file.
        TempDir dir;
        const std::string file = dir / "cell.3DC";
        CellSystemKeys k = TwoByTwoCell();
        k.gripperType = c.type;
        // These values are set for every type, which shows that types other than 2 leave them out
        // of the file.
        k.gripperCatalogueNumber = "614";
        k.gripperOutput = 3;
        k.gripperOutputState = 1;
        k.gripperDelay = 9;
        EXPECT_EQ(WriteCellSystemKeys(file, k), c.result) << c.type;
        const std::string text = ReadFile(file);
        // The closing "[" has to be the start of the next section, so the case's lines must be the
        // complete section: a Dim line after Check=11111 for type 4 would break the match.
        EXPECT_NE(text.find("[ROBOT1_Gripper]\r\n" + Crlf(c.gripper) + "["), std::string::npos)
            << c.type << "\n"
            << text;
    }

    TempDir dir;
    const std::string file = dir / "cell.3DC";
    CellSystemKeys k = TwoByTwoCell();
    k.slideBase = true;
    k.slideBaseFile = "LINTRK";
    k.slideBaseType = "LSB";
    k.axes = {{7, "ROBOT1_LSB", "LINTRK"}};
    // RobotLSB is expected to be LSB2, the entry here that is not "None", and not the slide base
    // type LSB set above.
    k.slideBaseAxes = {"None", "LSB2"};
    ASSERT_EQ(WriteCellSystemKeys(file, k), CellKeysResult::Written);
    EXPECT_NE(ReadFile(file).find(Crlf("[Axes1]\nRobot=ROBOT1\nAxis7=ROBOT1_LSB\nAxFile7=LINTRK\n"
                                       "RobotLSB=LSB2\n[")),
              std::string::npos)
        << ReadFile(file);
}

TEST(CellFileKeys, ReadingWithTheFileDefaults)
{
    TempDir dir;
    const std::string file = dir / "cell.3DC";
    WriteFile(file, "[DigitalI/O1]\nIN1=\nIN2=TABLE1 02\nIN3=TABLE1  2\nIN4=TABLE1 2 x\n"
                    "OUT1=GRIPPER 1\nOUT2=TABLE1 2\n"
                    "[Axes1]\nAxis7=ROBOT1_LSB\nAxFile7=LINTRK\nAxis8=XY1_X\nAxFile8=LINTRK\n"
                    "RobotLSB=LSB\n"
                    "[MACH1]\nCycleTime=25\nRobotControllerDoor=7\n"
                    "[General]\nFloorTexture=Wood\nBackdropTexture=sky.jpg\nLandColor=5\n");
    struct Case
    {
        const char *kind, *object, *signal;
        // The keys searched are numbered first to first + count - 1, and the result is the number
        // in the key, with 0 for no match. With first 7 and count 2, Axis7 and Axis8 are searched
        // and XY1_X gives 8; with count 1 only Axis7 is, and the result is 0. For an axis the
        // signal must match its AxFile key, so ROTTBL finds nothing.
        int count, first, number;
    } cases[] = {
        {"INPUT", "TABLE1", "2", 4, 1, 3}, // "02" is not "2"; blanks between words do not count
        {"INPUT", "TABLE1", "2", 2, 1, 0}, // outside the controller's inputs
        {"OUTPUT", "TABLE1", "2", 2, 1, 2},     {"OUTPUT", "GRIPPER", "1", 2, 1, 1},
        {"PERIPH", "XY1_X", "LINTRK", 2, 7, 8}, {"PERIPH", "XY1_X", "ROTTBL", 2, 7, 0},
        {"PERIPH", "XY1_X", "LINTRK", 1, 7, 0}, {"PERIPH", "ROBOT1_LSB", "LINTRK", 2, 7, 7},
        {"OTHER", "TABLE1", "2", 4, 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindCellAssignment(file, c.kind, c.object, c.signal, c.count, c.first), c.number)
            << c.kind << " " << c.object << " " << c.count;
    EXPECT_EQ(FindCellAssignment("", "INPUT", "TABLE1", "2", 4), 0);

    const MachineSettings m = ReadMachineSettings(file, "MACH1");
    EXPECT_EQ(m.cycleTime, 25);
    // The file says 7; a door value other than 0 and 1 is read here as 1.
    EXPECT_EQ(m.door, 1);
    const MachineSettings none = ReadMachineSettings("", "MACH1");
    EXPECT_EQ(none.cycleTime, 10);
    EXPECT_EQ(none.door, 0);
    EXPECT_EQ(ReadRobotSlideBase(file), "LSB");
    EXPECT_EQ(ReadRobotSlideBase(dir / "none.3DC"), "None");
    // The file's [General] has no SystemType, so this is the default.
    EXPECT_EQ(ReadCellSystemType(file), 41);

    // Indexes run backdrop, floor, wall, land. A texture without an extension gets .bmp while
    // sky.jpg keeps its own, and the wall, which has no keys in this file, takes its default
    // picture.
    EnvironmentSurface s[4];
    ReadCellEnvironment(file, s);
    EXPECT_EQ(s[0].texture, "sky.jpg");
    EXPECT_EQ(s[1].texture, "Wood.bmp");
    EXPECT_EQ(s[3].color, 5);
    EXPECT_EQ(s[2].texture, "WallDefault.bmp");
    EXPECT_EQ(s[2].isPicture, 1);
}

TEST(CellFileKeys, GripperValuesOfTheCatalogueGrippers)
{
    struct Case
    {
        const char *section;
        // An output number of 0 makes output, state and delay all fall back to 1, 0 and 8, even
        // where the file gives a state and a delay, while the catalogue number 614 is kept. An
        // unknown number such as 999 becomes 613 without touching the output that was read.
        int32_t number, output, state, delay;
    } cases[] = {
        {"", 613, 1, 0, 8},
        {"GripperCatNum=633\nOutputNumber=4\nOutStateCloseGrip=1\nDelay=3\n", 633, 4, 1, 3},
        {"GripperCatNum=614\nOutputNumber=5\nOutStateCloseGrip=1\nDelay=2\n", 614, 5, 1, 2},
        {"GripperCatNum=614\nOutputNumber=0\nOutStateCloseGrip=1\nDelay=2\n", 614, 1, 0, 8},
        {"GripperCatNum=999\nOutputNumber=2\n", 613, 2, 0, 8},
    };
    for (const Case &c : cases) {
        TempDir dir;
        const std::string file = dir / "cell.3DC";
        WriteFile(file, std::string("[ROBOT1_Gripper]\n") + c.section);
        const GripperSettings g = ReadGripperSettings(file);
        EXPECT_EQ(g.catalogueNumber, c.number) << c.section;
        EXPECT_EQ(g.outputNumber, c.output) << c.section;
        EXPECT_EQ(g.outputStateClosed, c.state) << c.section;
        EXPECT_EQ(g.delay, c.delay) << c.section;
    }
}

TEST(CellFileKeys, DamagedFilesAreToldApart)
{
    TempDir dir;
    struct Case
    {
        std::string bytes;
        // Zero bytes, other control characters and a section header without its bracket count as
        // damage. An empty file does not, nor does a single byte above 127 that is not valid
        // UTF-8.
        bool damaged;
    } cases[] = {
        {"[Scene]\r\nObjectCount=0\r\n", false},
        {"", false},
        {"; remark\n[General]\nBackdropTexture=Caf\xe9.bmp\n", false},
        {"[Scene]\nObjectCount=1\n[SceneObject1]\nName=BOX1\n" + std::string(64, '\0'), true},
        {"[Scene\nObjectCount=0\n", true},
        {"[Scene]\nName=\x01\x02\n", true},
    };
    for (const Case &c : cases) {
        WriteFile(dir / "cell.3DC", c.bytes);
        EXPECT_EQ(!CellFileProblem(dir / "cell.3DC").empty(), c.damaged) << c.bytes;
    }
    EXPECT_FALSE(CellFileProblem(dir / "missing.3DC").empty());
    // A huge file is refused before it is read, and the text says the limit.
    std::string huge = "[Scene]\r\nObjectCount=0\r\n";
    // One byte over the limit, filled with semicolons after a valid scene, so that size is the
    // only reason to refuse it.
    huge.resize(size_t(ini::kMaxFileBytes) + 1, ';');
    WriteFile(dir / "cell.3DC", huge);
    const std::string problem = CellFileProblem(dir / "cell.3DC");
    EXPECT_NE(problem.find("at most 16.0 MB"), std::string::npos) << problem;
}

TEST_F(SmallCell, ADamagedCellIsRefusedAndTheOpenSceneStays)
{
    const size_t before = control.Objects().size();
    const std::string damaged = dir / "damaged.3DC";
    // The readable cell comes first and the zero bytes last, so the load has to find the damage
    // before it gives up the open scene.
    WriteFile(damaged, std::string(kSmallCell) + std::string(100, '\0'));
    EXPECT_EQ(control.LoadScene(damaged), 0);
    EXPECT_EQ(control.Objects().size(), before);
    EXPECT_EQ(control.CellPath(), path);
}

TEST_F(SmallCell, SaveCellReplacesTheFileOnlyWhenComplete)
{
    const std::string before = ReadFile(path);
    const size_t files = FilesIn(dir.path()).size();
    // An unusual mode, set before the saves, so that the check at the end can tell whether the
    // replacing file took over the mode of the old one.
    chmod(path.c_str(), 0640);
    // A failing key write leaves the old file and no temporary file.
    EXPECT_EQ(control.SaveCell(path, [](const std::string &) { return false; }), 0);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FilesIn(dir.path()).size(), files);
    // A target that cannot be replaced, likewise.
    std::filesystem::create_directory(dir / "folder.3DC");
    EXPECT_EQ(control.SaveCell(dir / "folder.3DC", nullptr), 0);
    // The one extra entry is folder.3DC, created by the test itself.
    EXPECT_EQ(FilesIn(dir.path()).size(), files + 1);
    EXPECT_EQ(control.SaveCell(dir / "no/such/cell.3DC", nullptr), 0);

    // A complete save: the scene first, then the host's keys, and the main
    // program's camera positions of the replaced file kept.
    std::string seen;
    ASSERT_EQ(control.SaveCell(path,
                               [&](const std::string &file) {
                                   // The callback receives the path of a temporary file, not the
                                   // target. The scene must already be in it, and the callback's
                                   // result decides whether the target is replaced: false, as
                                   // above, makes the save return 0.
                                   seen = file;
                                   EXPECT_NE(file, path);
                                   EXPECT_TRUE(ini::HasSection(file, "SceneObject6"));
                                   return ini::WriteString(file, "General", "SystemType", "100");
                               }),
              1);
    const std::string after = ReadFile(path);
    // rfind with position 0 can match only at the start of the text, so this checks that the file
    // begins with the scene.
    EXPECT_EQ(after.rfind("[Scene]\r\nObjectCount=6\r\n", 0), 0u) << after;
    EXPECT_NE(after.find("[General]\r\nSystemType=100\r\n[CAMERAPOS]\r\nCount=1\r\n"
                         "POS1=FRONT 0.00 0.60 0.00 3.00 20.00 30.00\r\n"),
              std::string::npos)
        << after;
    // The system's sections of the old file do not survive: the host writes them.
    EXPECT_EQ(after.find("[DigitalI/O1]"), std::string::npos);
    // The temporary file is gone under its own name once the save is complete.
    EXPECT_FALSE(std::filesystem::exists(seen));
    EXPECT_EQ(FilesIn(dir.path()).size(), files + 1);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(control.CellPath(), path);
}
