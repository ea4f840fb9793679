/*
 * Checks how paths are split and joined, how station lists are ordered and how settings are read,
 * with real files in a temporary folder. Setup.cim there marks station 7 as the robot station,
 * which the ordering tests rely on. The reader tests change the current folder, which belongs to
 * the whole process, and put it back at their end.
 */
#include "shell/CimSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

TEST(CimSettings, SplitPathParts)
{
    std::string drive, folder, name, extension;
    SplitPathParts("C:\\A\\B\\name.ini", drive, folder, name, extension);
    EXPECT_EQ(drive, "C:");
    EXPECT_EQ(folder, "\\A\\B\\");
    EXPECT_EQ(name, "name");
    EXPECT_EQ(extension, ".ini");
    // Without a path the drive part becomes ".." and the folder stays empty.
    SplitPathParts("name.ini", drive, folder, name, extension);
    EXPECT_EQ(drive, "..");
    EXPECT_EQ(folder, "");
    EXPECT_EQ(name, "name");
    EXPECT_EQ(JoinPathParts("C:", "\\A\\", "x", ".y"), "C:\\A\\x.y");
}

TEST(CimSettings, NormalizeFolderAndBlankFields)
{
    DirMaker dirs;
    char text[32];
    std::strcpy(text, "  cell\\one  ");
    // Outer blanks go, letters become capitals and a closing backslash is added. The 8 returned
    // counts CELL\ONE without that backslash.
    EXPECT_EQ(dirs.NormalizeFolder(text, sizeof text), 8u);
    EXPECT_STREQ(text, "CELL\\ONE\\");
    // Five letters and the final zero fill the buffer, so the last letter gives way to the
    // backslash.
    char full[6];
    std::strcpy(full, "ABCDE");
    dirs.NormalizeFolder(full, sizeof full);
    EXPECT_STREQ(full, "ABCD\\");

    // Fields count from 1. A field past the end reads "0", but two blanks in a row enclose an
    // empty field.
    EXPECT_EQ(GetBlankField("1 a b c R", 5), "R");
    EXPECT_EQ(GetBlankField("1 a b c R", 1), "1");
    EXPECT_EQ(GetBlankField("1 a", 5), "0");
    EXPECT_EQ(GetBlankField("1  x", 2), "");
}

class StationListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process number keeps test runs going on at the same time out of each other's folder.
        dir =
            std::filesystem::temp_directory_path() / ("kestrane-cim-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a test reads it. The fifth field, R, marks the robot station.
        std::ofstream(dir / "Setup.cim") << "3 x y z M\n7 x y z R\n9 x y z M\n";
        prefix = dir.string() + "/";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string prefix;
};

TEST_F(StationListTest, RobotStationMovesToTheFront)
{
    int32_t table[10];
    // With -1 everywhere, the check of table[3] shows that entries past the returned count are
    // left alone.
    std::fill(std::begin(table), std::end(table), -1);
    EXPECT_EQ(OrderStationList("3,7,9", table, 10, prefix), 3);
    EXPECT_EQ(table[0], 7);
    EXPECT_EQ(table[1], 3);
    EXPECT_EQ(table[2], 9);
    EXPECT_EQ(table[3], -1);

    std::fill(std::begin(table), std::end(table), -1);
    // Twelve stations for ten entries: the list is cut to 10, with station 7 still in front.
    EXPECT_EQ(OrderStationList("1,2,3,4,5,6,7,8,9,10,11,12", table, 10, prefix), 10);
    EXPECT_EQ(table[0], 7);
    EXPECT_EQ(OrderStationList("", table, 10, prefix), 0);

    EXPECT_FALSE(IsRobotStation(7, prefix + "missing.cim"));
    EXPECT_TRUE(IsRobotStation(7, prefix + "Setup.cim"));
    EXPECT_FALSE(IsRobotStation(3, prefix + "Setup.cim"));
}

TEST_F(StationListTest, ReaderFallsBackBesideTheCellSetupFile)
{
    const auto old = std::filesystem::current_path();
    std::filesystem::create_directories(dir / "work");
    std::filesystem::current_path(dir / "work");
    CimIniFile none;
    EXPECT_EQ(none.Open("station.ini", true), "..PLEXORN.INI");

    std::ofstream(dir / "work" / "station.ini") << "[General]\nCimSetupPath=cell\\\nName=own\n";
    std::filesystem::create_directories(dir / "cell");
    std::ofstream(dir / "cell" / "PLEXORN.INI") << "[General]\nShared=from cell\n";
    CimIniFile reader;
    EXPECT_EQ(reader.Open("station.ini", true), "..\\cell\\PLEXORN.INI");
    char out[64];
    // The station's own file answers first; Shared is missing there and comes from the cell's
    // file.
    EXPECT_EQ(reader.GetString("General", "Name", out, sizeof out), 3u);
    EXPECT_STREQ(out, "own");
    EXPECT_EQ(reader.GetString("General", "Shared", out, sizeof out), 9u);
    EXPECT_STREQ(out, "from cell");
    EXPECT_EQ(reader.GetString("General", "Missing", out, sizeof out), 0u);
    // A default counts as read: the fallback file is not asked.
    EXPECT_EQ(reader.ReadString("General", "Shared", "dflt", out, sizeof out, reader.BoundPath()),
              4u);
    EXPECT_STREQ(out, "dflt");
    EXPECT_EQ(reader.ReadString("General", "Name", "dflt", out, sizeof out, reader.BoundPath()),
              3u);
    EXPECT_STREQ(out, "own");
    std::filesystem::current_path(old);
}

TEST_F(StationListTest, OnlyBareNamesAreBoundRelativeToTheCurrentFolder)
{
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // Read back after the change, as the system may name the folder differently from dir, for
    // instance where the temporary path is a symbolic link.
    const std::string current = std::filesystem::current_path().string();
    struct Case
    {
        const char *file;
        std::string bound;
    };
    const Case cases[] = {
        {"station.ini", current + "\\station.ini"},
        {"sub\\station.ini", current + "\\sub\\station.ini"}, // only one backslash: no folder
        {"A\\sub\\station.ini", "A\\sub\\station.ini"},
        {"C:\\X\\station.ini", "C:\\X\\station.ini"},
        {"/srv/cell/station.ini", "/srv/cell/station.ini"},
    };
    for (const Case &c : cases) {
        CimIniFile reader;
        // The files are not created: the bound path depends on the name and the current folder.
        reader.Open(c.file, true);
        EXPECT_EQ(reader.BoundPath(), c.bound) << c.file;
    }
    std::filesystem::current_path(old);
}
