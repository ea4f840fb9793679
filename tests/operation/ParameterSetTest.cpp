// Parameter sets: copying, loading, saving, applying with roll-back, the
// program's one-parameter change, and the Set Parameters window's Save As.
#include "operation/DlgSetParamEx.h"
#include "operation/OperationDriver.h"
#include "operation/ParameterSet.h"
#include "tests/operation/OperationFakes.h"
#include "platform/core/MessageBoxService.h"
#include "platform/files/IniFile.h"

#include <QApplication>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Returns the bytes of a file. A file that cannot be opened gives an empty string, so comparing
// two missing files would pass as equal.
std::string ReadAll(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the parent folders and replaces an existing file. The temporary stream closes at the end
// of its statement, so the bytes can be read back as soon as this returns.
void Write(const fs::path &file, const std::string &text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// One entry for each display case: Name is shown by its own flag, Secret is hidden by its own, X
// is hidden through its section and Y is shown through its section.
const char *kRobotFile = "[General]\r\nName=MHJF\r\nDISPLAY_NAME=1\r\nSecret=7\r\nDISPLAY_SECRET=0\r\n"
                         "[Hidden]\r\nDISPLAY_SECTION=0\r\nX=1\r\n[Fixed]\r\nDISPLAY_SECTION=1\r\nY=2\r\n";
// Speed has no display entry at all, and ";Note=1" looks like a key but must be taken as a comment
// line.
const char *kAxisFile = "[Motion]\r\nSpeed=100\r\n;Note=1\r\n[Cartesian]\r\nHorizPos=0\r\n";

class ParameterSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep parallel runs and different tests out of each
        // other's folders.
        root = fs::temp_directory_path()
               / ("kestrane-parsets-" + std::to_string(::getpid()) + "-"
                  + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        folder = root / "PAR";
        for (const char *set : {"$DEFAULT", "$CURRENT"}) {
            // Both sets start with the same bytes, so a later difference in "$CURRENT" comes from
            // what the test did.
            Write(folder / set / "ROBOT.INI", kRobotFile);
            for (int axis = 1; axis <= 6; ++axis)
                Write(folder / set / ("AXIS" + std::to_string(axis) + ".INI"), kAxisFile);
        }
        // Appending an empty path gives the folder a trailing separator.
        host.folder = [this] { return (folder / "").string(); };
        // Tab 0 maps to ROBOT.INI, tabs 1 to 6 to AXIS1.INI to AXIS6.INI. Higher tabs map to
        // NOC.INI, which no test writes.
        host.fileName = [](int tab, std::string &name) {
            name = tab == 0 ? "ROBOT.INI" : tab <= 6 ? "AXIS" + std::to_string(tab) + ".INI"
                                                     : "NOC.INI";
            return true;
        };
        // The member is read at each call, so a test can switch access between two loads.
        host.fullAccess = [this] { return fullAccess; };
        host.description = [](int, const std::string &key) { return "about " + key; };
        // Returning the key with a colon makes messages predictable: "ErrAxisName" followed by the
        // tab name "Axis 9" reads "ErrAxisName:Axis 9".
        host.text = [](const char *, const char *key) { return std::string(key) + ":"; };
        host.report = [this](const std::string &text) { reports.push_back(text); };
        sets = std::make_unique<ParameterSets>(driver, host);
        // SetParameterValue finds its tab by these names. "Axis 9" serves below as an unknown tab,
        // so the names filled in here must stop before it.
        for (int tab = 0; tab < ParameterSets::kTabs; ++tab)
            sets->TabNames()[tab] = tab == 0 ? "Robot" : "Axis " + std::to_string(tab);
    }
    void TearDown() override { fs::remove_all(root); }

    // Returns the first record with this key, whatever its section, or nullptr. The pointer refers
    // into the list, so look the record up again after a load.
    const ParameterRecord *Find(int tab, const std::string &key)
    {
        for (const ParameterRecord &record : sets->List(tab))
            if (record.key == key)
                return &record;
        return nullptr;
    }

    fs::path root, folder;
    bool fullAccess = false;
    // Its folders and calls show what reached the driver. Setting acceptFolder or acceptParameter
    // to 0 makes it refuse.
    RecordingSetupDriver driver;
    ParameterSetHost host;
    std::vector<std::string> reports;
    // Declared last so that it is destroyed first, before the driver and the host it was built
    // with.
    std::unique_ptr<ParameterSets> sets;
};

TEST_F(ParameterSetTest, ListsFollowTheDisplayFlags)
{
    ASSERT_EQ(sets->LoadLists("$DEFAULT", false), 1);
    ASSERT_NE(Find(0, "Name"), nullptr);
    // Without full access a display flag of 1 gives record flag 1, a display flag of 0 leaves the
    // record out, and a key with no display entry, such as Speed, gets 2.
    EXPECT_EQ(Find(0, "Name")->flag, 1);
    EXPECT_EQ(Find(0, "Name")->description, "about Name");
    EXPECT_EQ(Find(0, "Secret"), nullptr);
    EXPECT_EQ(Find(0, "X"), nullptr);
    EXPECT_EQ(Find(0, "Y")->flag, 1);
    EXPECT_EQ(Find(0, "DISPLAY_NAME"), nullptr);
    EXPECT_EQ(Find(1, "Speed")->flag, 2);
    EXPECT_EQ(Find(1, ";Note"), nullptr);
    EXPECT_TRUE(sets->List(7).empty()) << "no device connected";

    // Access is taken into account while loading, hence the second load. It raises Name from 1 to
    // 2 and brings in the hidden records.
    fullAccess = true;
    ASSERT_EQ(sets->LoadLists("$DEFAULT", false), 1);
    EXPECT_EQ(Find(0, "Name")->flag, 2);
    EXPECT_NE(Find(0, "Secret"), nullptr);
    EXPECT_NE(Find(0, "X"), nullptr);
}

TEST_F(ParameterSetTest, SaveWritesEditedValuesIntoTheNamedSetOnly)
{
    ASSERT_EQ(sets->LoadSet("$DEFAULT"), 1);
    ASSERT_EQ(sets->CopySet("$DEFAULT", "LIGHT"), 1);
    // Changes the record in the loaded list; the files follow with SaveSet. The list came from
    // "$DEFAULT" but is saved under LIGHT, so "$DEFAULT" must keep its bytes.
    sets->SetRecordValue(1, "Speed", "55");
    ASSERT_EQ(sets->SaveSet("LIGHT"), 1);
    EXPECT_EQ(ini::ReadString((folder / "LIGHT" / "AXIS1.INI").string(), "Motion", "Speed"), "55");
    EXPECT_EQ(ReadAll(folder / "$DEFAULT" / "AXIS1.INI"), kAxisFile);
    EXPECT_EQ(ReadAll(folder / "LIGHT" / "AXIS2.INI"), kAxisFile);
    // Hidden parameters survive a save untouched.
    EXPECT_EQ(ini::ReadString((folder / "LIGHT" / "ROBOT.INI").string(), "General", "Secret"), "7");
}

TEST_F(ParameterSetTest, ApplyCopiesTheSetIntoCurrentAndTellsTheDriver)
{
    ASSERT_EQ(sets->CopySet("$DEFAULT", "LIGHT"), 1);
    // LIGHT now differs from the default in one file, which makes the copy into "$CURRENT"
    // visible: Speed is 30 there and still 100 in "$BACKUP".
    ini::WriteString((folder / "LIGHT" / "AXIS3.INI").string(), "Motion", "Speed", "30");
    ASSERT_EQ(sets->UseParameterSet("light"), 1);
    EXPECT_EQ(ReadAll(folder / "$CURRENT" / "AXIS3.INI"), ReadAll(folder / "LIGHT" / "AXIS3.INI"));
    EXPECT_EQ(ReadAll(folder / "$BACKUP" / "AXIS3.INI"), kAxisFile);
    // The driver is given the name "$CURRENT", not the name of the chosen set, and is told once.
    EXPECT_EQ(driver.folders, std::vector<std::string>{"$CURRENT"});
    EXPECT_EQ(sets->Selected(), "LIGHT");
}

TEST_F(ParameterSetTest, ARefusedSetIsRolledBackAndReported)
{
    ASSERT_EQ(sets->CopySet("$DEFAULT", "BAD"), 1);
    ini::WriteString((folder / "BAD" / "AXIS1.INI").string(), "Motion", "Speed", "-1");
    // The driver refuses the folder, so the -1 from BAD must give way to the earlier Speed of 100
    // in "$CURRENT".
    driver.acceptFolder = 0;
    EXPECT_EQ(sets->UseParameterSet("BAD"), 0);
    EXPECT_EQ(ReadAll(folder / "$CURRENT" / "AXIS1.INI"), kAxisFile);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0], "Error set parameter folder: BAD");
}

// A 100 MB file in a set is refused before it is read, by the window's
// opening of the set and by applying it: the message names the file and the
// limit, and the set in use stays as it was.
TEST_F(ParameterSetTest, AHugeParameterFileIsRefusedWithTheLimitInItsMessage)
{
    // The refusal of a set to apply, in its shipped words.
    host.text = [](const char *section, const char *key) {
        return std::string(key) == "DamagedSet"
                   ? "The parameter set %s cannot be used: %s The parameter set in use is kept."
                   : std::string(key) + ":";
    };
    // Built again after host.text was replaced, so that the new object receives the new texts. The
    // tab names from SetUp are not filled in again.
    sets = std::make_unique<ParameterSets>(driver, host);
    ASSERT_EQ(sets->CopySet("$DEFAULT", "HUGE"), 1);
    const fs::path huge = folder / "HUGE" / "AXIS2.INI";
    Write(huge, std::string(kAxisFile) + std::string(70000, ';') + "\r\n");
    // Extending the file pads it with zero bytes, which avoids writing 100 MB. CopySet ran
    // earlier, while the file was small, so loading and applying are the calls that meet the large
    // one.
    fs::resize_file(huge, 100u * 1024u * 1024u); // [bytes]
    const std::string current = ReadAll(folder / "$CURRENT" / "AXIS2.INI");
    const std::function<int()> actions[] = {[this] { return sets->LoadSet("HUGE"); },
                                            [this] { return sets->UseParameterSet("HUGE"); }};
    for (const auto &action : actions) {
        reports.clear();
        EXPECT_EQ(action(), 0);
        ASSERT_FALSE(reports.empty());
        EXPECT_NE(reports[0].find(huge.string()), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("at most 16.0 MB"), std::string::npos) << reports[0];
    }
    EXPECT_EQ(ReadAll(folder / "$CURRENT" / "AXIS2.INI"), current);
    // The refusal must leave the oversized file itself alone too, neither cut short nor replaced.
    EXPECT_EQ(fs::file_size(huge), 100u * 1024u * 1024u);
}

TEST_F(ParameterSetTest, NoBackupMeansNothingIsApplied)
{
    // An empty $CURRENT cannot be backed up; a later roll-back would restore
    // nothing, so the set is not applied at all.
    fs::remove_all(folder / "$CURRENT");
    // The folder is created again so that it exists but holds no files.
    fs::create_directories(folder / "$CURRENT");
    ASSERT_EQ(sets->CopySet("$DEFAULT", "LIGHT"), 1);
    EXPECT_EQ(sets->UseParameterSet("LIGHT"), 0);
    EXPECT_TRUE(driver.folders.empty());
    EXPECT_FALSE(fs::exists(folder / "$CURRENT" / "AXIS1.INI"));
}

TEST_F(ParameterSetTest, SetNamesStayInsideTheParameterFolder)
{
    // A real folder beside PAR, so "../outside" would lead to an existing set. Its refusal
    // therefore cannot come from a missing folder.
    Write(root / "outside" / "ROBOT.INI", "[General]\r\nName=evil\r\n");
    for (const char *name : {"../outside", "..", "a/b", "a\\b", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ParameterSets::IsPlainSetName(name));
        // The empty name is checked with IsPlainSetName and CopySet, but not applied.
        if (*name) {
            EXPECT_EQ(sets->UseParameterSet(name), 0);
        }
        EXPECT_EQ(sets->CopySet("$DEFAULT", name), 0);
    }
    EXPECT_EQ(ReadAll(folder / "$CURRENT" / "ROBOT.INI"), kRobotFile);
    EXPECT_TRUE(driver.folders.empty());
    // Copying to ".." would have put ROBOT.INI directly into the root folder.
    EXPECT_FALSE(fs::exists(root / "ROBOT.INI"));
}

TEST_F(ParameterSetTest, SetNamesMatchWithoutCaseAndUserSetsAreUpperCase)
{
    // LIGHT does not exist yet, so an unknown name comes back in upper case. Once the folder
    // exists, "Light" finds it.
    EXPECT_EQ(sets->SetFolderName("light"), "LIGHT");
    ASSERT_EQ(sets->CopySet("$DEFAULT", "light"), 1);
    EXPECT_TRUE(fs::is_directory(folder / "LIGHT"));
    EXPECT_FALSE(fs::exists(folder / "light"));
    EXPECT_EQ(sets->SetFolderName("Light"), "LIGHT");
    EXPECT_EQ(sets->ListSets(), (std::vector<std::string>{"$DEFAULT", "LIGHT"}));
}

TEST_F(ParameterSetTest, OneParameterChangesDriverCurrentFileAndList)
{
    ASSERT_EQ(sets->LoadSet("$DEFAULT"), 1);
    // The rows run in order on the same files. The first changes Speed from 100 to 70, and the
    // three failing rows must leave 70 in both file and list, including the 90 the driver refuses.
    struct Case
    {
        const char *tab, *key, *value;
        int accept, result;
        // nullptr means the reports are not checked for this row, not that none may appear.
        const char *report;
    } cases[] = {
        {"Axis 2", "Speed", "70", 1, 1, nullptr},
        {"Axis 9", "Speed", "70", 1, 0, "ErrAxisName:Axis 9"},
        {"Axis 2", "Nope", "70", 1, 0, "ErrKeyName:Nope"},
        {"Axis 2", "Speed", "90", 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tab) + " " + c.key + " " + c.value);
        reports.clear();
        driver.acceptParameter = c.accept;
        EXPECT_EQ(sets->SetParameterValue(c.tab, c.key, c.value), c.result);
        if (c.report) {
            EXPECT_EQ(reports, std::vector<std::string>{c.report});
        }
        EXPECT_EQ(ini::ReadString((folder / "$CURRENT" / "AXIS2.INI").string(), "Motion", "Speed"),
                  "70");
        EXPECT_EQ(Find(2, "Speed")->value, "70");
    }
    EXPECT_EQ(driver.calls.front(), "Speed@2=70");
}

TEST_F(ParameterSetTest, RestoreDefaultAndApplySelected)
{
    ini::WriteString((folder / "$CURRENT" / "AXIS1.INI").string(), "Motion", "Speed", "5");
    ASSERT_EQ(sets->RestoreDefaultSet(), 1);
    EXPECT_EQ(ReadAll(folder / "$CURRENT" / "AXIS1.INI"), kAxisFile);
    ASSERT_EQ(sets->CopySet("$DEFAULT", "HEAVY"), 1);
    ini::WriteString((folder / "HEAVY" / "AXIS1.INI").string(), "Motion", "Speed", "9");
    sets->SetSelected("HEAVY");
    ASSERT_EQ(sets->ApplySelectedSet(), 1);
    EXPECT_EQ(ReadAll(folder / "$CURRENT" / "AXIS1.INI"), ReadAll(folder / "HEAVY" / "AXIS1.INI"));
    // This test loads no list itself, so the 9 shows that applying a set also refreshes the lists.
    EXPECT_EQ(Find(1, "Speed")->value, "9");
}

// The start copies "$DEFAULT" over "$CURRENT" and the driver's start applies
// it again: the files already there are kept. Any change to either set since
// makes the copy happen.
TEST_F(ParameterSetTest, ApplyingTheSetJustCopiedKeepsTheFilesUnlessEitherChanged)
{
    const fs::path current = folder / "$CURRENT" / "AXIS1.INI";
    const fs::path delivered = folder / "$DEFAULT" / "AXIS1.INI";
    // A copy puts a new file in place, which shows as a changed inode number. A missing file gives
    // 0.
    const auto inode = [](const fs::path &file) {
        struct stat st{};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    struct Case
    {
        const char *change;
        std::function<void()> make;
        bool copied;
    };
    // The rows share one fixture, and each apply makes the two sets equal again for the next row.
    // Removing AXIS2.INI expects a new inode for the untouched AXIS1.INI, because the whole set is
    // copied, not just the missing file.
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a parameter of the current set",
         [&] { ini::WriteString(current.string(), "Motion", "Speed", "5"); }, true},
        {"the current file written in place",
         [&] { std::ofstream(current, std::ios::binary | std::ios::trunc) << "[Motion]\r\n"; },
         true},
        {"a current file removed", [&] { fs::remove(folder / "$CURRENT" / "AXIS2.INI"); }, true},
        {"the delivered set",
         [&] { ini::WriteString(delivered.string(), "Motion", "Speed", "80"); }, true},
    };
    ASSERT_EQ(sets->Start(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        const ino_t before = inode(current);
        c.make();
        // Taken again after the change, because the change may itself replace the file. The copy
        // is then judged against this number alone.
        const ino_t changed = inode(current);
        ASSERT_EQ(sets->ApplySelectedSet(), 1);
        EXPECT_EQ(inode(current) != changed, c.copied);
        EXPECT_EQ(ReadAll(current), ReadAll(delivered));
        EXPECT_TRUE(fs::exists(folder / "$CURRENT" / "AXIS2.INI"));
        if (!c.copied) {
            EXPECT_EQ(inode(current), before);
        }
    }
    EXPECT_EQ(reports, std::vector<std::string>{});
}

// Every start copies "$DEFAULT" over "$CURRENT". A current set that holds
// the default's bytes already (any start after the first) is left as it is:
// no file is written; one that differs is copied over as before, and a file
// only the current set has stays.
TEST_F(ParameterSetTest, AStartOverTheDefaultsOwnBytesWritesNothing)
{
    const fs::path current = folder / "$CURRENT";
    Write(current / "NOTES.INI", "[Own]\r\nA=1\r\n");
    // Maps each file name to its inode and modification time in nanoseconds. A replaced file
    // changes the first, one written in place the second, and an added or removed file changes the
    // keys.
    const auto stamps = [&] {
        std::map<std::string, std::pair<ino_t, long long>> seen;
        for (const fs::directory_entry &entry : fs::directory_iterator(current)) {
            struct stat st{};
            ::stat(entry.path().c_str(), &st);
            seen[entry.path().filename().string()] = {
                st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
        }
        return seen;
    };
    const auto before = stamps();
    // A new object for each start carries nothing over from the last one, so the decision to skip
    // the copy has to come from the files.
    const auto start = [&] {
        ParameterSets fresh(driver, host);
        return fresh.Start();
    };
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(stamps(), before) << "a file of the current set was written";
    EXPECT_FALSE(fs::exists(folder / ".$CURRENT.new"));

    Write(current / "AXIS3.INI", std::string(kAxisFile) + ";changed\r\n");
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(ReadAll(current / "AXIS3.INI"), ReadAll(folder / "$DEFAULT" / "AXIS3.INI"));
    EXPECT_EQ(ReadAll(current / "NOTES.INI"), "[Own]\r\nA=1\r\n");
    EXPECT_EQ(reports, std::vector<std::string>{});
}

TEST_F(ParameterSetTest, WindowSaveAsChecksNamesAndAsksBeforeOverwriting)
{
    CDlgSetParamEx window(*sets);
    window.Initialise();
    EXPECT_FALSE(window.Action(32979)->isEnabled()) << "Save is locked on $DEFAULT";
    // Edit a value in the grid, then save under a new name.
    QTableWidget *grid = window.Grid();
    window.Tabs()->setCurrentIndex(1);
    // Both -1 and the skipped row 0 fail the check after the loop. Column 1 holds the key and
    // column 3 the value.
    int speedRow = -1;
    for (int row = 1; row < grid->rowCount(); ++row)
        if (grid->item(row, 1)->text() == "Speed")
            speedRow = row;
    ASSERT_GT(speedRow, 0);
    EXPECT_TRUE(grid->item(speedRow, 3)->flags() & Qt::ItemIsEditable);
    grid->item(speedRow, 3)->setText("44");
    window.SaveAs("mine");
    EXPECT_EQ(ini::ReadString((folder / "MINE" / "AXIS1.INI").string(), "Motion", "Speed"), "44");
    EXPECT_EQ(ReadAll(folder / "$DEFAULT" / "AXIS1.INI"), kAxisFile);
    // The window now stands on MINE, so Save is no longer locked.
    EXPECT_TRUE(window.Action(32979)->isEnabled());

    // An existing set typed in any case asks; Cancel keeps it.
    auto &boxes = platform::MessageBoxService::instance();
    grid->item(speedRow, 3)->setText("12");
    // Scripted answers replace the user. None left afterwards proves that the question was asked.
    boxes.scriptAnswers({platform::IDCANCEL});
    window.SaveAs("Mine");
    EXPECT_EQ(boxes.scriptedLeft(), 0u);
    EXPECT_EQ(ini::ReadString((folder / "MINE" / "AXIS1.INI").string(), "Motion", "Speed"), "44");

    boxes.scriptAnswers({platform::IDOK});
    // A name starting with a digit is refused with a message, which uses up the scripted OK, and
    // no folder is made.
    window.SaveAs("1st");
    EXPECT_EQ(boxes.scriptedLeft(), 0u) << "InvalName is shown";
    EXPECT_FALSE(fs::exists(folder / "1ST"));
    // The message box service is shared by the whole process, so a leftover script would reach
    // later tests.
    boxes.clearScript();

    // With KESTRANE_SHOTS set the window is drawn there to be looked at.
    const QByteArray shots = qgetenv("KESTRANE_SHOTS");
    if (!shots.isEmpty()) {
        window.show();
        QApplication::processEvents();
        EXPECT_TRUE(window.grab().save(QString::fromLocal8Bit(shots) + "/parameters.png"));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform when QApplication is constructed, so the variable must be set first. A
    // value given from outside is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets need a living QApplication, so it is created before the tests run and outlasts them.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
