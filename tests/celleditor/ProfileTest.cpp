// The object catalogue and the language texts of the cell-setup program.
#include "CellEditorFixture.h"

#include "celleditor/CellData.h"

#include "platform/sim3d/Lx3DSimControl.h"

#include <QTreeWidget>

#include <set>

namespace {

// A catalogue written by hand, with odd letter cases in names, a gap after
// [ITEM5], an item that is not in use and one that is not in the tree.
const char *kCatalogue = "[ROBOTS]\n"
                         "ROBOT1=ARM7\n"
                         "robot2=MHJF\n"
                         "[ARM7]\nSystemType=41\nItemType=ARM7\nItemName=Arm7\n"
                         "[mhjf]\nsystemtype=100\nItemType=MHJF\nItemName=MHJF\n"
                         "NumberInputs=8\nNumberOutputs=6\nNumberControllerAxis=8\n"
                         "NumberRobotAxis=6\nGripperType1=2\n"
                         "[ITEM1]\nInUse=Yes\nType=Header\nItemName=Tables\n"
                         "[ITEM2]\ninuse=Yes\ntype=Object\nitemname=Table\nItemType=TABLE\n"
                         "IO=3\nLength=1250\nInput1=busy\nInput2=Part\nInput3=None\n"
                         "Input4=Never\nOutput1=CYCLE\nAxFile1=ROTTBL\n"
                         "[ITEM3]\nInUse=No\nType=Object\nItemName=Old\nItemType=OLD\n"
                         "[ITEM4]\nInUse=Yes\nNotInList=Yes\nType=Peripherals\n"
                         "ItemName=Slide\nItemType=LSB\nMountOnRobot=Yes\nAxFile1=LINTRK\n"
                         "[ITEM5]\nInUse=Yes\nType=Peripherals\nItemName=Rotary\nItemType=RTABLE\n"
                         "[ITEM7]\nInUse=Yes\nType=Object\nItemName=Late\nItemType=LATE\n";

// In the C source each backslash is doubled, so TwoLines holds a backslash and an n in the file,
// not a line end. The [TreeObjects] keys are the catalogue's ItemName values. Rotary has no entry
// in [ObjectNames], and a test below depends on that gap.
const char *kLanguage = "[TreeObjects]\nRobots=Robots\nArm7=Arm seven\nMHJF=MHJF arm\n"
                        "Tables=Tables\nTable=Table\nOld=Old thing\nSlide=Slide base\n"
                        "Rotary=Rotary table\nLate=Late item\n"
                        "[ObjectNames]\nTable=TABLE\nMHJF=ROBOT\n"
                        "[ApplicationStrings]\nBusy=Busy!\nCycle=Start cycle\n"
                        "TwoLines=One\\nTwo\nComment=Kept text   // a remark\n"
                        "Blanks=a\\sb\nCut=front\\\\back\nUpper=x\\Ny\\Sz\n"
                        "OnlySlashes=//\n";

// Writes the two texts above with CR LF line ends into a temporary program folder and points
// CProfile's static folders there, so a test can remove or rewrite a file without touching the
// shipped ones.
class HandWritten : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApp();
        WriteFile(dir / "TolVander.ini", Crlf(kCatalogue));
        WriteFile(dir / "TolVander.ENG", Crlf(kLanguage));
        // ENG is also the extension of the language file written above; the two have to agree for
        // the texts to be found.
        WriteFile(dir / "Language.ini", "[General]\r\nApplicationLanguage=ENG\r\n");
        CProfile::SetProgramFolder(dir.path());
        CProfile::SetDataFolder(data.path());
        // The application state is shared by the whole program, so values left by an earlier test
        // are set back to their defaults here.
        AppState() = CellEditorState{};
    }
    // Program files and user data get separate folders, which lets a test tell in which of them
    // the error log was made.
    TempDir dir{"tolvprof"};
    TempDir data{"tolvprofdata"};
    BoxRecorder boxes;
    CProfile profile;
};

} // namespace

TEST_F(HandWritten, LanguageTextsTurnTheirEscapesIntoText)
{
    // In the file a backslash with n is a line end and one with s is two blanks, in either letter
    // case. Two slashes or two backslashes cut the rest off, and blanks before the cut go as well:
    // "Kept text   // a remark" becomes "Kept text".
    struct Case
    {
        const char *key;
        const char *text;
    } cases[] = {
        {"TwoLines", "One\nTwo"}, {"Comment", "Kept text"}, {"Blanks", "a  b"},
        {"Cut", "front"},         {"Upper", "x\ny  z"},     {"Busy", "Busy!"},
    };
    for (const Case &c : cases) {
        char out[64];
        EXPECT_EQ(profile.GetText("ApplicationStrings", c.key, out, sizeof out), 1) << c.key;
        EXPECT_STREQ(out, c.text) << c.key;
    }
    // Cut to the caller's buffer.
    char small[5];
    // Five bytes hold four characters and the closing null, so "Kept text" comes back as "Kept".
    profile.GetText("ApplicationStrings", "Comment", small, sizeof small);
    EXPECT_STREQ(small, "Kept");
    // Texts that were found, even one cut short, leave no error log behind.
    EXPECT_FALSE(paths::FileExists(CProfile::ErrorLogPath()));
}

TEST_F(HandWritten, MissingTextsAreShownAsSuchAndLogged)
{
    char out[64];
    // A missing text gives 0, yet the buffer is still filled with a placeholder that can be shown.
    EXPECT_EQ(profile.GetText("ApplicationStrings", "Nowhere", out, sizeof out), 0);
    EXPECT_STREQ(out, "String not found");
    // The buffer has 64 bytes but 7 are offered: six characters of the placeholder and the null
    // must fit, which gives "String".
    EXPECT_EQ(profile.GetText("NoSection", "Key", out, 7), 0);
    EXPECT_STREQ(out, "String");
    // The log is the user's: the program folder is left alone.
    EXPECT_EQ(CProfile::ErrorLogPath(), data / "TolVander.err");
    EXPECT_FALSE(paths::FileExists(dir / "TolVander.err"));
    const std::string log = ReadFile(CProfile::ErrorLogPath());
    // Searching backwards from position 0 can match at the very start alone, so this checks how
    // the log begins.
    EXPECT_EQ(log.rfind("\t*** See file: ", 0), 0u) << log;
    const std::string header = log.substr(0, log.find("\r\n"));
    EXPECT_NE(header.find(CProfile::LanguagePath() + "***"), std::string::npos) << header;
    // An empty line follows the header, then one line for each missing text in the order they were
    // asked for, with its section and key.
    EXPECT_NE(log.find("***\r\n\r\nString not found. Section: [ApplicationStrings]  Key: "
                       "Nowhere\r\nString not found. Section: [NoSection]  Key: Key\r\n"),
              std::string::npos)
        << log;
    // A new run makes the log anew.
    CProfile::SetProgramFolder(dir.path());
    CProfile::SetDataFolder(data.path());
    // After both folders are set again, this first miss starts a new log, so the "Nowhere" line of
    // the earlier run must be gone.
    CProfile().GetText("A", "B", out, sizeof out);
    EXPECT_EQ(ReadFile(CProfile::ErrorLogPath()).find("Nowhere"), std::string::npos);
}

TEST_F(HandWritten, ALogThatCannotBeWrittenIsReportedOnce)
{
    std::filesystem::create_directory(CProfile::ErrorLogPath()); // a folder in its way
    char out[64];
    // Two different keys are missed and the log can't be opened for either, but the user gets one
    // box.
    profile.GetText("X", "Y", out, sizeof out);
    profile.GetText("X", "Z", out, sizeof out);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0],
              "Cannot open file: " + CProfile::ErrorLogPath() + ": it is not a file but a folder");
}

TEST_F(HandWritten, MissingFilesEndTheProgram)
{
    // With both files in place the check passes and shows nothing, so the two boxes counted at the
    // end belong to the two removals.
    EXPECT_TRUE(CProfile::CheckFiles());
    std::filesystem::remove(dir / "TolVander.ENG");
    CProfile::SetProgramFolder(dir.path());
    EXPECT_FALSE(CProfile::CheckFiles());
    std::filesystem::remove(dir / "TolVander.ini");
    // The language file is put back before the second check, so that the catalogue is the one file
    // missing and the second box names it.
    WriteFile(dir / "TolVander.ENG", Crlf(kLanguage));
    CProfile::SetProgramFolder(dir.path());
    EXPECT_FALSE(CProfile::CheckFiles());
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0],
              "Language support text file  " + dir.path() + "TolVander.ENG  not found.");
    EXPECT_EQ(boxes.boxes[1], dir.path() + "TolVander.ini  not found.");
}

TEST_F(HandWritten, TheTreeEndsAtTheFirstGapAndLeavesOutUnusedItems)
{
    QTreeWidget tree;
    // With MHJF given, the Robots group holds that arm alone, although [ROBOTS] lists ARM7 as
    // well.
    EXPECT_EQ(profile.FillCatalogueTree(&tree, "MHJF"), 1);
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    QTreeWidgetItem *robots = tree.topLevelItem(0);
    EXPECT_EQ(robots->text(0), "Robots");
    ASSERT_EQ(robots->childCount(), 1);
    EXPECT_EQ(robots->child(0)->text(0), "MHJF arm");
    EXPECT_EQ(robots->child(0)->data(0, kTreeImageRole).toInt(), kTreeImageItem);
    QTreeWidgetItem *tables = tree.topLevelItem(1);
    EXPECT_EQ(tables->text(0), "Tables");
    EXPECT_EQ(tables->data(0, kTreeImageRole).toInt(), kTreeImageGroup);
    // Of the items after the Tables header, ITEM3 is not in use, ITEM4 has NotInList=Yes and ITEM7
    // comes after the missing ITEM6. That leaves ITEM2 and ITEM5.
    QStringList leaves;
    for (int i = 0; i < tables->childCount(); ++i)
        leaves << tables->child(i)->text(0);
    EXPECT_EQ(leaves, QStringList({"Table", "Rotary table"}));
}

TEST_F(HandWritten, FindingSectionsByTypeAndByLabel)
{
    // A type must match ItemType in its exact letter case, so "table" finds nothing. A label goes
    // through the language file: "Arm seven" belongs to Arm7, the ItemName in section ARM7. Items
    // not in use or behind the gap give an empty section, but NotInList does not hide LSB from
    // this search.
    struct Case
    {
        const char *text;
        bool byType;
        const char *section;
    } cases[] = {
        {"TABLE", true, "ITEM2"},     {"Table", false, "ITEM2"}, {"MHJF", true, "MHJF"},
        {"Arm seven", false, "ARM7"}, {"OLD", true, ""},         {"Old thing", false, ""},
        {"LSB", true, "ITEM4"},       {"LATE", true, ""},        {"table", true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(profile.FindCatalogueSection(c.text, c.byType), c.section) << c.text;
    // A failed lookup must leave the caller's string as it was; a preset word shows whether it
    // did.
    std::string label = "unchanged";
    EXPECT_EQ(profile.GetTreeLabel("OLD", label), 0);
    EXPECT_EQ(label, "unchanged");
    EXPECT_EQ(profile.GetTreeLabel("RTABLE", label), 1);
    EXPECT_EQ(label, "Rotary table");
}

TEST_F(HandWritten, RobotListAndRobotData)
{
    // The three lists run in parallel: the same index means the same robot in each, in the order
    // of the [ROBOTS] entries. The types are the SystemType values kept as text.
    std::vector<std::string> types, items, labels;
    ASSERT_EQ(profile.GetRobotList(types, items, labels), 1);
    EXPECT_EQ(types, (std::vector<std::string>{"41", "100"}));
    EXPECT_EQ(items, (std::vector<std::string>{"ARM7", "MHJF"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"Arm seven", "MHJF arm"}));

    CControllerData c;
    EXPECT_EQ(profile.ReadRobotData(c, "MHJF"), 1);
    EXPECT_EQ(c.m_robotItemType, "MHJF");
    EXPECT_EQ(c.m_numberInputs, 8);
    EXPECT_EQ(c.m_numberOutputs, 6);
    // The peripheral axes are the controller's axes less the robot's own: 8 - 6 = 2.
    EXPECT_EQ(c.m_peripheralAxes, 2);
    EXPECT_EQ(c.m_gripper.m_type, 2);
    EXPECT_TRUE(boxes.boxes.empty());

    // A robot without a tree label is a gap in the catalogue.
    WriteFile(dir / "TolVander.ENG", Crlf(std::string(kLanguage).replace(
                                         std::string(kLanguage).find("Arm7=Arm seven\n"), 15, "")));
    // The 15 characters taken out are "Arm7=Arm seven" and its line end. The changed file counts
    // at once, without setting the program folder again.
    EXPECT_EQ(profile.GetRobotList(types, items, labels), 0);
    EXPECT_TRUE(boxes.saw("TolVander.ini ERROR!"));
}

TEST_F(HandWritten, ObjectsAreFilledFromTheirCatalogueItem)
{
    CObjectData o;
    // The label is the search key: "Table" leads to ITEM2, whose entries then fill the record.
    o.m_catalogueLabel = "Table";
    ASSERT_EQ(profile.FillObjectFromCatalogue(o), 1);
    EXPECT_EQ(sim3d::RecordName(o.m_record), "TABLE");
    EXPECT_EQ(sim3d::RecordType(o.m_record), "TABLE");
    EXPECT_EQ(o.m_record.io, 3);
    // The catalogue's Length is in millimetres and the record's in metres: 1250 becomes 1.25.
    EXPECT_FLOAT_EQ(o.m_record.length, 1.25f);

    std::vector<std::string> in, out, axes;
    // Input3=None ends the list, so Input4 is not read into it. "Part" has no entry in
    // [ApplicationStrings] and stays as the catalogue writes it.
    profile.GetObjectSignals(o, in, out, axes);
    EXPECT_EQ(in, (std::vector<std::string>{"Busy!", "Part"})); // "busy" in any case
    EXPECT_EQ(out, (std::vector<std::string>{"Start cycle"}));
    EXPECT_EQ(axes, (std::vector<std::string>{"ROTTBL"}));

    // Gaps: no section for the label, no object name for the item.
    for (const char *label : {"Nothing", "Rotary table"}) {
        // Cleared on each pass because exactly one box is expected for each gap.
        boxes.boxes.clear();
        CObjectData gap;
        gap.m_catalogueLabel = label;
        EXPECT_EQ(profile.FillObjectFromCatalogue(gap), 0) << label;
        EXPECT_EQ(boxes.boxes, std::vector<std::string>{"TolVander.ini ERROR!"}) << label;
    }
}

TEST_F(HandWritten, PeripheralItems)
{
    std::vector<std::string> all, mounted;
    // The result is not the number of labels: it is 0 here while two are filled in. "Slide base"
    // is among them although NotInList keeps it out of the tree.
    EXPECT_EQ(profile.GetPeripheralItems(all, false), 0);
    EXPECT_EQ(all, (std::vector<std::string>{"Slide base", "Rotary table"}));
    // With true, only items with MountOnRobot=Yes remain.
    profile.GetPeripheralItems(mounted, true);
    EXPECT_EQ(mounted, (std::vector<std::string>{"Slide base"}));
}

TEST_F(ShippedCatalogue, OffersEveryObjectKindTheSceneCanDraw)
{
    CProfile profile;
    QTreeWidget tree;
    profile.FillCatalogueTree(&tree, "MHJF");
    // The shapes gathered from the leaves are compared with the whole enumeration at the end,
    // while the names show whether a label turns up twice. A label is the key into the catalogue,
    // so two alike could not be told apart.
    std::set<sim3d::Shape> shapes;
    std::set<std::string> names;
    int leaves = 0;
    for (int g = 0; g < tree.topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = tree.topLevelItem(g);
        EXPECT_FALSE(group->text(0).contains("Not Found")) << group->text(0).toStdString();
        for (int i = 0; i < group->childCount(); ++i, ++leaves) {
            CObjectData o;
            o.m_catalogueLabel = group->child(i)->text(0).toStdString();
            ASSERT_EQ(profile.FillObjectFromCatalogue(o), 1) << o.m_catalogueLabel;
            sim3d::SceneObject object;
            object.record = o.m_record;
            // Names of new objects get a number: only the robot's says ROBOT.
            EXPECT_EQ(object.isRobot(), sim3d::RecordType(o.m_record) == "MHJF");
            shapes.insert(object.shape());
            EXPECT_TRUE(names.insert(o.m_catalogueLabel).second) << o.m_catalogueLabel;
        }
    }
    // Guards against a tree that came out nearly empty, for which the checks inside the loops
    // would hardly have run.
    EXPECT_GT(leaves, 30);
    // Counts through the enumeration by number, which relies on the shapes from Box to WeldGun
    // having consecutive values.
    for (int s = int(sim3d::Shape::Box); s <= int(sim3d::Shape::WeldGun); ++s)
        EXPECT_TRUE(shapes.count(sim3d::Shape(s))) << "shape " << s;
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ShippedCatalogue, EveryTextTheProgramAsksForIsShipped)
{
    const char *keys[][2] = {
        {"ApplicationStrings", "OK"},
        {"ApplicationStrings", "Cancel"},
        {"ApplicationStrings", "Busy"},
        {"ApplicationStrings", "Door"},
        {"ApplicationStrings", "Chuck"},
        {"ApplicationStrings", "Cycle"},
        {"ApplicationStrings", "XYTableX"},
        {"ApplicationStrings", "XYTableY"},
        {"ApplicationStrings", "Inputs"},
        {"ApplicationStrings", "Outputs"},
        {"ApplicationStrings", "SaveChange"},
        {"ApplicationStrings", "OnlyOneRobotAllowed"},
        {"ApplicationStrings", "OnlyOneWeldingMachineAllowed"},
        {"ApplicationStrings", "OnlyOneWeldingGunAllowed"},
        {"ApplicationStrings", "CellFileDamaged"},
        {"ApplicationStrings", "CellSaveFailed"},
        {"ApplicationStrings", "CellPathTooLong"},
        {"ApplicationStrings", "ObjectColumnName"},
        {"ApplicationStrings", "ObjectColumnType"},
        {"MainMenu", "File"},
        {"MainMenu", "FileNew"},
        {"MainMenu", "FileOpen"},
        {"MainMenu", "FileSave"},
        {"MainMenu", "FileSaveAs"},
        {"MainMenu", "FileExit"},
        {"MainMenu", "Help"},
        {"MainMenu", "HelpAbout"},
        {"HintText", "MiniCntrSetup"},
        {"HintText", "FileNew"},
        {"HintText", "FileOpen"},
        {"HintText", "FileSave"},
        {"HintText", "FileSaveAs"},
        {"HintText", "HelpAbout"},
        {"FloorSizeDialog", "Caption"},
        {"TreeObjects", "Caption"},
        {"ApplicationStrings", "AlwOnTop"},
        {"FloorSizeDialog", "TextX"},
        {"FloorSizeDialog", "TextY"},
    };
    // The file is read directly and not through GetText, whose placeholder for a missing text
    // would never be empty.
    const std::string language = CProfile::LanguagePath();
    for (const auto &k : keys)
        EXPECT_FALSE(ini::ReadString(language, k[0], k[1]).empty()) << k[0] << " " << k[1];
    // The shipped files keep the CR LF line ends of the system's files.
    for (const std::string &file : {language, CProfile::CataloguePath()}) {
        const std::string text = ReadFile(file);
        size_t lf = 0, crlf = 0;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') {
                ++lf;
                // The test of i comes first, so that a line feed as the very first character does
                // not read before the text.
                crlf += i > 0 && text[i - 1] == '\r' ? 1 : 0;
            }
        // Without a least number of lines, an empty text would pass the comparison below with 0
        // equal to 0.
        EXPECT_GT(lf, 10u) << file;
        EXPECT_EQ(crlf, lf) << file;
    }
}
