/*
 * These tests cover the way from command-line arguments to a filled CMyCommandLineInfo. Each
 * argument is first judged to be a switch or a plain name; a switch sets flags and values, and the
 * first plain name becomes the INI base name. HasSwitches then tells whether the result holds
 * something to act on. Most cases are rows of a table, parsed into a fresh object so that no row
 * sees the flags of another. Pointers to members let one loop check whichever flag or text a row
 * names.
 */
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;
using Flag = int32_t CMyCommandLineInfo::*;
using Text = std::string CMyCommandLineInfo::*;

// Starts from a new object on each call, which matters because parsing adds to what the object
// already holds, as the rows with two switches show.
CMyCommandLineInfo parse(const Args &args)
{
    CMyCommandLineInfo info;
    ParseCommandLine(info, args);
    return info;
}

// A flag's position here is its identity in setFlags and indexOf. A flag left out of the table
// could be set by mistake without any test of "exactly this flag" noticing.
const Flag kAllFlags[] = {
    &CMyCommandLineInfo::m_bOnLine,
    &CMyCommandLineInfo::m_bSimulation,
    &CMyCommandLineInfo::m_bLoad,
    &CMyCommandLineInfo::m_bHome,
    &CMyCommandLineInfo::m_bRun,
    &CMyCommandLineInfo::m_bStop,
    &CMyCommandLineInfo::m_bTopMostOn,
    &CMyCommandLineInfo::m_bTopMostOff,
    &CMyCommandLineInfo::m_bMinimize,
    &CMyCommandLineInfo::m_bRestore,
    &CMyCommandLineInfo::m_bClose,
    &CMyCommandLineInfo::m_bRobotType,
    &CMyCommandLineInfo::m_bFile,
    &CMyCommandLineInfo::m_bProjectDir,
    &CMyCommandLineInfo::m_bCimOnline,
    &CMyCommandLineInfo::m_bCimSimulAuto,
    &CMyCommandLineInfo::m_bCimSimulManual,
    &CMyCommandLineInfo::m_bCimStandalone,
    &CMyCommandLineInfo::m_bCimStandaloneOnly,
    &CMyCommandLineInfo::m_bPlacement,
};

// The flags that are set, as indexes into kAllFlags.
std::vector<int> setFlags(const CMyCommandLineInfo &info)
{
    std::vector<int> set;
    for (size_t i = 0; i < std::size(kAllFlags); ++i) {
        if (info.*kAllFlags[i])
            set.push_back(static_cast<int>(i));
    }
    return set;
}

// A flag missing from the table gives -1, an index that setFlags cannot produce, so the comparison
// fails instead of passing by chance.
int indexOf(Flag flag)
{
    for (size_t i = 0; i < std::size(kAllFlags); ++i) {
        if (kAllFlags[i] == flag)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

TEST(CommandLine, EachPlainSwitchSetsExactlyItsFlag)
{
    struct Case
    {
        Args args;
        Flag flag;
        // When false, the row makes no statement about HasSwitches; the CIMDD rows check only
        // their own flag.
        bool counts;
    };
    // Topmost on and off, and minimise and restore, exclude each other: the later switch wins and
    // clears the earlier one, so "/T" followed by "/U" leaves only m_bTopMostOff. Letter case and
    // the choice of "/" or "-" make no difference.
    const Case cases[] = {
        {{"/O"}, &CMyCommandLineInfo::m_bOnLine, true},
        {{"-s"}, &CMyCommandLineInfo::m_bSimulation, true},
        {{"/H"}, &CMyCommandLineInfo::m_bHome, true},
        {{"/b"}, &CMyCommandLineInfo::m_bStop, true},
        {{"/T"}, &CMyCommandLineInfo::m_bTopMostOn, true},
        {{"/U"}, &CMyCommandLineInfo::m_bTopMostOff, true},
        {{"/M"}, &CMyCommandLineInfo::m_bMinimize, true},
        {{"/E"}, &CMyCommandLineInfo::m_bRestore, true},
        {{"/C"}, &CMyCommandLineInfo::m_bClose, true},
        {{"/ O"}, &CMyCommandLineInfo::m_bOnLine, true}, // blanks before the letter
        {{"/T", "/U"}, &CMyCommandLineInfo::m_bTopMostOff, true},
        {{"/U", "/T"}, &CMyCommandLineInfo::m_bTopMostOn, true},
        {{"/M", "/E"}, &CMyCommandLineInfo::m_bRestore, true},
        {{"/E", "/M"}, &CMyCommandLineInfo::m_bMinimize, true},
        {{"/CIMDD_ONLINE"}, &CMyCommandLineInfo::m_bCimOnline, false},
        {{"-cimdd_simul_auto"}, &CMyCommandLineInfo::m_bCimSimulAuto, false},
        {{"/CIMDD_SIMUL_MANUAL"}, &CMyCommandLineInfo::m_bCimSimulManual, false},
        {{"/CIMDD_STANDALONE"}, &CMyCommandLineInfo::m_bCimStandalone, false},
        {{"/Cimdd_Standalone_Only"}, &CMyCommandLineInfo::m_bCimStandaloneOnly, false},
    };
    for (const Case &c : cases) {
        const CMyCommandLineInfo info = parse(c.args);
        // Comparing the whole list, and not just the one flag, also catches a switch that sets a
        // second flag along the way.
        EXPECT_EQ(setFlags(info), std::vector<int>{indexOf(c.flag)}) << c.args.back();
        if (c.counts) {
            EXPECT_TRUE(info.HasSwitches()) << c.args.back();
        }
    }
}

TEST(CommandLine, IgnoredArgumentsSetNothing)
{
    // The rows cover unknown letters, C with more text after it, switches whose value is absent or
    // too short, and a plain name, which is no switch at all.
    const Args cases[] = {{},         {"/Z"},   {"/G:1"},  {"/CX"}, {"/"},   {"-"},
                          {"/CIMDD"}, {"/L:X"}, {"/R:AB"}, {"/D"},  {"/A:"}, {"KSTR2"}};
    for (const Args &args : cases) {
        const CMyCommandLineInfo info = parse(args);
        EXPECT_TRUE(setFlags(info).empty()) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(info.HasSwitches()) << (args.empty() ? "" : args[0]);
    }
}

TEST(CommandLine, ValuesAreUpperCasedButProjectPathsAndPlaceholdersDropped)
{
    struct Case
    {
        std::string arg;
        Text text;
        std::string value;
        Flag flag;
        int32_t set;
    };
    // A "$" anywhere in the value drops it, not just at the start: "/R:C:\$\A" leaves both the
    // text empty and the flag at 0.
    const Case cases[] = {
        {"/L:C:\\P\\A.WS", &CMyCommandLineInfo::m_strProject, "C:\\P\\A.WS",
         &CMyCommandLineInfo::m_bLoad, 1},
        {"/l:c:\\p\\a.ws", &CMyCommandLineInfo::m_strProject, "c:\\p\\a.ws",
         &CMyCommandLineInfo::m_bLoad, 1},
        {"/R:proj1", &CMyCommandLineInfo::m_strProject, "proj1", &CMyCommandLineInfo::m_bRun, 1},
        {"/L:$(P)\\A.WS", &CMyCommandLineInfo::m_strProject, "", &CMyCommandLineInfo::m_bLoad, 0},
        {"/R:C:\\$\\A", &CMyCommandLineInfo::m_strProject, "", &CMyCommandLineInfo::m_bRun, 0},
        {"/A:9", &CMyCommandLineInfo::m_strRobotType, "9", &CMyCommandLineInfo::m_bRobotType, 1},
        {"/A:$T", &CMyCommandLineInfo::m_strRobotType, "", &CMyCommandLineInfo::m_bRobotType, 0},
        {"-d:/home/u/prj", &CMyCommandLineInfo::m_strProjectDir, "/HOME/U/PRJ",
         &CMyCommandLineInfo::m_bProjectDir, 1},
        {"/D:$HOME", &CMyCommandLineInfo::m_strProjectDir, "", &CMyCommandLineInfo::m_bProjectDir,
         0},
        {"/F:c:\\a.krp", &CMyCommandLineInfo::m_strFile, "C:\\A.KRP", &CMyCommandLineInfo::m_bFile,
         1},
        {"/F:$F", &CMyCommandLineInfo::m_strFile, "", &CMyCommandLineInfo::m_bFile, 0},
        // I and N keep a "$": only A, D, F, L and R drop it.
        {"/I:c:\\cim\\$etup.cim", &CMyCommandLineInfo::m_strCimSettings, "C:\\CIM\\$ETUP.CIM",
         nullptr, 0},
        {"/N:1,2,3", &CMyCommandLineInfo::m_strStationWindows, "1,2,3", nullptr, 0},
    };
    for (const Case &c : cases) {
        const CMyCommandLineInfo info = parse({c.arg});
        EXPECT_EQ(info.*c.text, c.value) << c.arg;
        if (c.flag) {
            EXPECT_EQ(info.*c.flag, c.set) << c.arg;
        }
    }
}

TEST(CommandLine, FileSwitchNewProjectLevels)
{
    struct Case
    {
        std::string arg;
        int32_t level;
        std::string file;
    };
    // NEW and NEWP both mean level 3, and a digit 1 or 2 picks that level. NEW3 is not among these
    // words, so it is taken as an ordinary file name and the level stays 0.
    const Case cases[] = {
        {"/F:NEW", 3, ""}, {"/F:NEWP", 3, ""}, {"/F:NEW1", 1, ""},     {"/F:NEW2", 2, ""},
        {"/F:new", 3, ""}, {"-f:New2", 2, ""}, {"/F:NEW3", 0, "NEW3"}, {"/F:$NEW", 0, ""},
    };
    for (const Case &c : cases) {
        const CMyCommandLineInfo info = parse({c.arg});
        EXPECT_EQ(info.m_nNewProjectLevel, c.level) << c.arg;
        EXPECT_EQ(info.m_strFile, c.file) << c.arg;
        // A new-project request does not set m_bFile, so code that looks only at that flag would
        // miss it; HasSwitches counts the level as well.
        EXPECT_EQ(info.m_bFile, c.file.empty() ? 0 : 1) << c.arg;
        EXPECT_EQ(info.HasSwitches(), c.level != 0 || !c.file.empty()) << c.arg;
    }
}

TEST(CommandLine, PlacementNeedsAllFourNumbers)
{
    struct Case
    {
        std::string arg;
        int32_t placed;
        int32_t l, t, w, h;
    };
    // A blank after a comma is skipped, a fifth number is ignored, and an empty field ends the
    // list, so "10,20,,400" has only two numbers and places nothing. A number too large for 32
    // bits stops at 2147483647 and still counts as given.
    const Case cases[] = {
        {"/P:10,20,300,400", 1, 10, 20, 300, 400},
        {"/P:-5, 6,7 ,8", 0, 0, 0, 0, 0}, // a blank before a comma ends the list
        {"/P:-5, 6,7,8", 1, -5, 6, 7, 8},
        {"/P:1,2,3,4,5", 1, 1, 2, 3, 4},
        {"/P:10,20,300", 0, 0, 0, 0, 0},
        {"/P:10,20,,400", 0, 0, 0, 0, 0},
        {"/P:A,B,C,D", 0, 0, 0, 0, 0},
        {"/P", 0, 0, 0, 0, 0},
        {"/P:99999999999,0,0,0", 1, 2147483647, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const CMyCommandLineInfo info = parse({c.arg});
        EXPECT_EQ(info.m_bPlacement, c.placed) << c.arg;
        EXPECT_EQ(info.HasSwitches(), c.placed != 0) << c.arg;
        // The coordinates mean something only when m_bPlacement is set, so rows without a
        // placement leave them unchecked.
        if (c.placed) {
            EXPECT_EQ(info.m_nLeft, c.l) << c.arg;
            EXPECT_EQ(info.m_nTop, c.t) << c.arg;
            EXPECT_EQ(info.m_nWidth, c.w) << c.arg;
            EXPECT_EQ(info.m_nHeight, c.h) << c.arg;
        }
    }
}

TEST(CommandLine, EverySlashOrDashArgumentIsASwitchButAPath)
{
    struct Case
    {
        const char *arg;
        bool isSwitch;
    };
    // The two lead characters differ when they stand alone: "-" is a switch, "/" is a path. A
    // slash later in the text marks a path in "/H/x", but not when it belongs to a value, as in
    // "/L=/home/x/A.WS".
    const Case cases[] = {
        {"/O", true},
        {"-o", true},
        {"/ S", true},
        {"/C", true},
        {"/U", true},
        {"/L:C:\\P\\A.WS", true},
        {"-r:proj1", true},
        {"/P:1,2,3,4", true},
        {"/D", true},
        {"/A:", true},
        {"/cimdd_online", true},
        {"-CIMDD_STANDALONE_ONLY", true},
        // Unknown letters and longer words are switches too: never the INI
        // base name ("-X" once ended in "X.INI not found").
        {"/Online", true},
        {"/S:1", true},
        {"/OS", true},
        {"/L=C:\\A.WS", true},
        {"/L=/home/x/A.WS", true},
        {"/Z", true},
        {"-X", true},
        {"/G:1", true},
        {"/CX", true},
        {"/CIMDD", true},
        {"-", true},
        // Paths that only start like a switch; "/" is the root folder.
        {"/", false},
        {"/home/x/KSTR.INI", false},
        {"/H/x", false},
        {"KSTR2", false},
        {"", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsSwitchArgument(c.arg), c.isSwitch) << c.arg;
        // The "/O" behind the argument is a switch and brings no name of its own, so m_strFileName
        // shows only how the first argument was read. For the empty argument both readings give
        // empty text, and the check above decides.
        const CMyCommandLineInfo info = parse({c.arg, "/O"});
        EXPECT_EQ(info.m_strFileName, c.isSwitch ? "" : c.arg) << c.arg;
    }
}

// A flag's first letter selects its switch, the letters after it are
// ignored and its value follows the separator, whichever it is.
TEST(CommandLine, TheFirstLetterSelectsTheSwitchAndTheValueFollowsTheSeparator)
{
    struct Case
    {
        const char *arg;
        Flag flag; // nullptr: nothing is set
        std::string project;
    };
    // Both ":" and "=" separate the value, and only the first separator counts, so a path may hold
    // a colon of its own. "A.W" has three characters and is refused, while "Cell A.WS" keeps its
    // blank.
    const Case cases[] = {
        {"/Simulation", &CMyCommandLineInfo::m_bSimulation, ""},
        {"-sim", &CMyCommandLineInfo::m_bSimulation, ""},
        {"/S:1", &CMyCommandLineInfo::m_bSimulation, ""},
        {"/Online", &CMyCommandLineInfo::m_bOnLine, ""},
        {"/OS", &CMyCommandLineInfo::m_bOnLine, ""},
        {"-Home", &CMyCommandLineInfo::m_bHome, ""},
        {"/L=/home/x/A.WS", &CMyCommandLineInfo::m_bLoad, "/home/x/A.WS"},
        {"/L:/home/x/A.WS", &CMyCommandLineInfo::m_bLoad, "/home/x/A.WS"},
        {"/Load:/home/x/A.WS", &CMyCommandLineInfo::m_bLoad, "/home/x/A.WS"},
        {"-run=Cell A.WS", &CMyCommandLineInfo::m_bRun, "Cell A.WS"},
        {"/R=A.W", nullptr, ""}, // under four characters: no project
        {"-X", nullptr, ""},
        {"/Z:1", nullptr, ""},
        {"/Close", nullptr, ""}, // C closes only alone
    };
    for (const Case &c : cases) {
        const CMyCommandLineInfo info = parse({c.arg});
        // A row without a flag expects an empty list, so a rejected switch must not set some other
        // flag either.
        EXPECT_EQ(setFlags(info), c.flag ? std::vector<int>{indexOf(c.flag)} : std::vector<int>{})
            << c.arg;
        EXPECT_EQ(info.m_strProject, c.project) << c.arg;
        EXPECT_EQ(info.m_strFileName, "") << c.arg;
    }
    // P follows the same rule: the rest of the word is skipped and the four numbers are read after
    // "=".
    const CMyCommandLineInfo placed = parse({"-Place=1,2,3,4"});
    EXPECT_TRUE(placed.m_bPlacement);
    EXPECT_EQ(placed.m_nHeight, 4);
}

TEST(CommandLine, AnExistingPathIsNeverASwitch)
{
    // "/home/x/KSTR.INI" once read as H and handed home-all-axes to the
    // running instance.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrane-cmdline-H";
    // The file and both folders have to be on disk before the arguments are judged, since this
    // test is about paths that exist.
    std::filesystem::create_directories(dir / "O");
    std::ofstream(dir / "KSTR.INI") << "[GENERAL]\n";
    // A file, a folder named like the switch letter O, and the folder above them each have to come
    // through as the INI name with no flag set.
    for (const std::filesystem::path &path : {dir / "KSTR.INI", dir / "O", dir}) {
        const std::string arg = path.string();
        EXPECT_FALSE(IsSwitchArgument(arg)) << arg;
        const CMyCommandLineInfo info = parse({arg});
        EXPECT_EQ(info.m_strFileName, arg);
        EXPECT_TRUE(setFlags(info).empty()) << arg;
        EXPECT_FALSE(info.HasSwitches()) << arg;
    }
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, FirstPlainArgumentIsTheIniBaseName)
{
    // The second plain argument does not replace the first, and the switches around the names
    // still take effect.
    const CMyCommandLineInfo info = parse({"/O", "Cell2", "/S", "other"});
    EXPECT_EQ(info.m_strFileName, "Cell2");
    EXPECT_TRUE(info.m_bOnLine && info.m_bSimulation);
}

TEST(CommandLine, StationDriverFlagCountsAsASwitch)
{
    // The member is set directly here, without parsing, to show that HasSwitches looks at it and
    // not only at flags that came from switches.
    CMyCommandLineInfo info;
    EXPECT_FALSE(info.HasSwitches());
    info.m_nStationDriver = 1;
    EXPECT_TRUE(info.HasSwitches());
}

// A path reaches the file system as the system gave it: the bytes stay UTF-8.
TEST(CommandLine, MainArgumentsKeepTheFileSystemsEncoding)
{
    // The arrays are writable because argv holds plain char pointers. The count of 2 takes in the
    // program name and the project switch but not the closing null pointer.
    char program[] = "kestrane";
    char project[] = "/L:/data/Projets/\xc3\xa9t\xc3\xa9.WS"; // UTF-8 "été"
    char *argv[] = {program, project, nullptr};
    CMyCommandLineInfo info;
    ParseCommandLine(info, 2, argv);
    EXPECT_EQ(info.m_strProject, "/data/Projets/\xc3\xa9t\xc3\xa9.WS");
    EXPECT_EQ(info.m_bLoad, 1);
}

TEST(CommandLine, RobotTypeMapsToSystemType)
{
    struct Case
    {
        const char *type;
        int32_t system;
    };
    // One-digit types 2, 4 and 9 get a 1 appended, 36 and 236 stay as they are, and the rest fall
    // back to 4. The type is matched as text, not as a number, so "09" is not 9.
    const Case cases[] = {{"2", 21},  {"4", 41}, {"9", 91}, {"36", 36}, {"236", 236},
                          {"100", 4}, {"09", 4}, {"", 4},   {"X", 4}};
    for (const Case &c : cases)
        EXPECT_EQ(RobotTypeToSystemType(c.type), c.system) << c.type;
}

TEST(CommandLine, ARelativeProjectPathIsTakenFromTheCallersFolder)
{
    // Only a path without a leading "/" or a drive letter gets the folder in front. The rest is
    // joined as it stands: "..\" is neither resolved nor are its backslashes turned.
    const std::pair<std::string, std::string> cases[] = {
        {"/L:Full.WS", "/home/u/Work/Full.WS"},
        {"/R:Proj/T41/T41.WS", "/home/u/Work/Proj/T41/T41.WS"},
        {"/L:..\\Other\\B.WS", "/home/u/Work/..\\Other\\B.WS"},
        {"/L:/data/A.WS", "/data/A.WS"},
        {"/L:C:\\P\\A.WS", "C:\\P\\A.WS"},
    };
    for (const auto &[arg, path] : cases) {
        CMyCommandLineInfo info = parse({arg});
        // Parsing alone keeps the path as typed, so this call has to follow it, with the folder
        // the caller started in.
        info.MakeProjectPathAbsolute("/home/u/Work");
        EXPECT_EQ(info.m_strProject, path) << arg;
    }
}
