/*
 * Exercises INIFile on real files in a temporary folder: completing paths, finding sections,
 * reading and writing values, cleaning language texts and logging missing ones. The fixture
 * installs a FakeHost, whose program folder and base name feed path completion and whose boxes
 * collect reported errors. Tests of the reads check the return value and the output separately,
 * because a read that finds nothing still stores the default.
 */
#include "driver/INIFile.h"

#include "DriverTestSupport.h"

#include <regex>

using driver::INIFile;

class INIFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.programFolder = temp.path() + "program/";
        fs::create_directories(host.programFolder);
        driver::SetHost(&host);
        // These two calls are static and act on state that outlasts a single INIFile, so they are
        // repeated for each test.
        INIFile::SetErrorTextFolder(temp.path() + "data/");
        INIFile::ResetErrorTextLog();
    }
    void TearDown() override
    {
        INIFile::SetErrorTextFolder("");
        driver::SetHost(nullptr);
    }

    TempFolder temp;
    FakeHost host;
};

TEST_F(INIFileTest, PathCompletion)
{
    const std::string data = temp.path() + "data";
    struct Case
    {
        const char *file;
        std::string folder;
        std::string path;
    };
    // The extension is added only where the name has none: KSTR becomes KSTR.INI, while KSTR.CFG
    // keeps its own.
    const Case cases[] = {
        {"KSTR", data + "/", data + "/KSTR.INI"},
        {"KSTR", data, temp.path() + "KSTR.INI"},           // folder loses its last part
        {"KSTR.INI", data + "\\", data + "/KSTR.INI"},      // either separator
        {"/etc/x/KSTR.CFG", data + "/", "/etc/x/KSTR.CFG"}, // a full path ignores folder
        {"VTLK.INI", "", host.programFolder + "VTLK.INI"},  // beside the host program
        {".INI", "", host.programFolder + "kestrane.INI"},  // the host program's name
    };
    for (const Case &c : cases) {
        INIFile ini(c.file, "General", c.folder.c_str(), nullptr);
        EXPECT_EQ(ini.path(), c.path) << c.file << " in " << c.folder;
    }
    INIFile ini;
    EXPECT_EQ(ini.SetINIFileInfo("", "General", "", nullptr), 0);
}

TEST_F(INIFileTest, ValidOnlyWithTheSectionButWritesAlways)
{
    const std::string path = temp.path() + "data/A.INI";
    // Many long sections first: a fixed-size list of names would hide the last one.
    std::string text;
    // Eighty names of 35 or 36 characters come to 2870 characters before the wanted section is
    // reached.
    for (int i = 0; i < 80; ++i)
        text += "[A rather long section name number " + std::to_string(i) + "]\r\nk=v\r\n";
    text += "[geNeral]\r\nKey=7\r\n";
    WriteFile(path, text);
    // Section and key names match without regard to case: GENERAL finds [geNeral], and "key" below
    // finds Key.
    INIFile general(path.c_str(), "GENERAL", "", nullptr);
    EXPECT_EQ(general.IsValid(), 1);
    int value = 0;
    EXPECT_EQ(general.GetINIFileInt("key", 0, &value), 1);
    EXPECT_EQ(value, 7);

    INIFile other(path.c_str(), "Other", "", nullptr);
    EXPECT_EQ(other.IsValid(), 0);
    // The section is absent, so the result is 0, yet the output receives the default 3.
    EXPECT_EQ(other.GetINIFileInt("Key", 3, &value), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(other.WriteINIFileInt("Count", 12), 1);
    EXPECT_EQ(other.WriteINIFileBool("Flag", 1), 1);
    // A new object is opened, so validity is judged from the file as it stands after the writes.
    EXPECT_EQ(INIFile(path.c_str(), "Other", "", nullptr).IsValid(), 1);
    EXPECT_NE(ReadFile(path).find("[Other]\r\nCount=12\r\nFlag=YES\r\n"), std::string::npos);

    INIFile missing((temp.path() + "data/NEW.INI").c_str(), "General", "", nullptr);
    EXPECT_EQ(missing.IsValid(), 0);
    // Writing creates the missing file along with its section.
    EXPECT_EQ(missing.WriteINIFileString("Name", "x"), 1);
    EXPECT_EQ(INIFile((temp.path() + "data/NEW.INI").c_str(), "General", "", nullptr).IsValid(), 1);
}

// A file loaded once for a whole pass answers as the file does, section by
// section, and a write through it is seen by its next read.
TEST_F(INIFileTest, ALoadedFileAnswersAsTheFileItself)
{
    const std::string path = temp.path() + "data/L.INI";
    // The quoted value and the repeated [Speed] section are awkward on purpose. The comparison
    // below fixes no answer for them; it only demands that the loaded and the live reader agree.
    WriteFile(path, "[geNeral]\r\nKey=7\r\n[Speed]\r\nMax = ' 12 '\r\n[Speed]\r\nMax=99\r\n");
    struct Case
    {
        std::string file;
        const char *section;
        const char *key;
    };
    const Case cases[] = {
        {path, "GENERAL", "key"},  {path, "Speed", "MAX"}, {path, "Other", "Key"},
        {path, "Speed", "Missing"}, {temp.path() + "data/NONE.INI", "General", "Key"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file + " [" + c.section + "] " + c.key);
        INIFile live(c.file.c_str(), c.section, "", nullptr);
        // Loaded on General in each case, even where the file does not exist; Section() then moves
        // to the wanted section, whose validity must not depend on the one loaded first.
        const INIFile loaded = INIFile::Loaded(c.file.c_str(), "General", "", nullptr);
        INIFile section = loaded.Section(c.section);
        EXPECT_EQ(section.path(), live.path());
        EXPECT_EQ(section.IsValid(), live.IsValid());
        EXPECT_EQ(section.GetINIFileString(c.key, "dflt"), live.GetINIFileString(c.key, "dflt"));
    }
    INIFile speed = INIFile::Loaded(path.c_str(), "Speed", "", nullptr);
    EXPECT_EQ(speed.WriteINIFileInt("Max", 5), 1);
    int value = 0;
    EXPECT_EQ(speed.GetINIFileInt("Max", 0, &value), 1);
    EXPECT_EQ(value, 5);
}

TEST_F(INIFileTest, TypedReads)
{
    const std::string path = temp.path() + "data/T.INI";
    WriteFile(path, "[S]\r\nyes=yes\r\nno=NO\r\none=1\r\nnum=42abc\r\nempty=\r\n"
                    "neg=-17\r\nreal=0.117\r\ntext=zero\r\n");
    INIFile ini(path.c_str(), "S", "", nullptr);
    struct BoolCase
    {
        const char *key;
        int def;
        int result;
        int value;
    };
    // The result tells whether a value was present, not whether it made sense: one=1 gives result
    // 1 but value 0, even with a default of 1. Missing and empty keys give result 0 and the
    // default.
    for (const BoolCase &c :
         {BoolCase{"yes", 0, 1, 1}, BoolCase{"no", 1, 1, 0}, BoolCase{"one", 1, 1, 0},
          BoolCase{"missing", 1, 0, 1}, BoolCase{"empty", 1, 0, 1}}) {
        // A value that no case expects, so an output left unwritten is noticed.
        int value = -5;
        EXPECT_EQ(ini.GetINIFileBool(c.key, c.def, &value), c.result) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    struct IntCase
    {
        const char *key;
        int result;
        int value;
    };
    // Leading digits are enough, so 42abc reads as 42. Text without digits still counts as present
    // and reads as 0 rather than the default 99; only the empty value falls back to 99.
    for (const IntCase &c : {IntCase{"num", 1, 42}, IntCase{"neg", 1, -17}, IntCase{"empty", 0, 99},
                             IntCase{"text", 1, 0}}) {
        int value = 0;
        EXPECT_EQ(ini.GetINIFileInt(c.key, 99, &value), c.result) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    double real = 0;
    EXPECT_EQ(ini.GetINIFileDouble("real", 1.0, &real), 1);
    EXPECT_DOUBLE_EQ(real, 0.117);
    // Room for three characters and the terminating zero: "zero" becomes "zer", and the returned 3
    // is the length copied.
    char out[4];
    EXPECT_EQ(ini.GetINIFileString("text", "", out, sizeof(out)), 3u);
    EXPECT_STREQ(out, "zer");
    // A missing or empty value copies the default and reads 0 characters.
    for (const char *key : {"missing", "empty"}) {
        char text[8] = "junk";
        EXPECT_EQ(ini.GetINIFileString(key, "dflt", text, sizeof(text)), 0u) << key;
        EXPECT_STREQ(text, "dflt") << key;
    }
    EXPECT_EQ(ini.GetINIFileString("missing", "dflt", 260), "dflt");
}

TEST_F(INIFileTest, LanguageTextsAreCleanedOfCommentsAndEscapes)
{
    struct Case
    {
        const char *raw;
        const char *text;
    };
    // Backslashes are doubled in these literals. In the raw text, \n and \N become a line break
    // and \s becomes two spaces, while an unknown pair such as \D and a lone backslash at the end
    // stay. A comment starts at // or at two backslashes, and the blanks before it go as well.
    const Case cases[] = {
        {"Home\\nposition   // a comment", "Home\nposition"},
        {"Axis\\s1\t\\\\ note", "Axis  1"},
        {"C:\\Data", "C:\\Data"},
        {"\\Ndone\\", "\ndone\\"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(driver::PrepareLanguageText(c.raw), c.text) << c.raw;

    const std::string path = temp.path() + "data/KSTR.ENG";
    WriteFile(path, "[TPMessages]\r\nHOME=Go\\nhome // pendant\r\n");
    INIFile ini(path.c_str(), "TPMessages", "", nullptr);
    char out[260];
    // The lookup applies the same cleaning as PrepareLanguageText.
    EXPECT_EQ(ini.GetLangString("HOME", out, sizeof(out)), 1);
    EXPECT_STREQ(out, "Go\nhome");
}

TEST_F(INIFileTest, MissingTextsAreLoggedInTheErrorTextFile)
{
    const std::string path = temp.path() + "data/KSTR.ENG";
    WriteFile(path, "[TPMessages]\r\nA=a\r\n");
    INIFile ini(path.c_str(), "TPMessages", "", nullptr);
    // With no error file named, it is ZR700.ERR in the folder set by the fixture.
    EXPECT_EQ(ini.errFile(), temp.path() + "data/ZR700.ERR");
    char out[10];
    // A missing text returns 0 but fills the buffer with the start of the message, here nine
    // characters and the terminating zero. The log keeps the message whole.
    EXPECT_EQ(ini.GetLangString("B", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "String no"); // cut to the buffer
    EXPECT_EQ(ini.GetLangString("C", out, sizeof(out)), 0);
    const auto lines = ReadLines(ini.errFile());
    // Two misses give four lines, because the heading and the blank line are written once and each
    // miss adds one line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("\t*** See file: ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" " + path + "***")) << lines[0];
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "String not found. Section: [TPMessages]  Key: B");
    EXPECT_EQ(lines[3], "String not found. Section: [TPMessages]  Key: C");
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(INIFileTest, AnErrorTextFileThatCannotBeOpenedIsReportedOnceAndNeverShownHere)
{
    const std::string path = temp.path() + "data/KSTR.ENG";
    WriteFile(path, "[S]\r\n");
    INIFile ini(path.c_str(), "S", "", (temp.path() + "no/such/folder/X.ERR").c_str());
    char out[32];
    EXPECT_EQ(ini.GetLangString("A", out, sizeof(out)), 0);
    EXPECT_EQ(ini.GetLangString("B", out, sizeof(out)), 0);
    // Both lookups fail to open the file, but only the first one posts a box.
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "Cannot open file: " + temp.path() + "no/such/folder/X.ERR");
}

TEST(INIFileDateTime, Formats)
{
    const std::string time = INIFile::GetDateTime(0);
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{1,2}:\d{1,2}:\d{1,2}:\d\d)"))) << time;
    const std::string both = INIFile::GetDateTime(1);
    // Checks the shape only: the pattern does not tell day from month. Hours, minutes and seconds
    // may have one digit, the last field has exactly two.
    const std::regex withDate(R"(\d\d-\d\d-\d{4} \d{1,2}:\d{1,2}:\d{1,2}:\d\d)");
    EXPECT_TRUE(std::regex_match(both, withDate)) << both;
}
