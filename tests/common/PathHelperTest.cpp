#include "platform/files/PathHelper.h"
#include "platform/files/IniFile.h"

#include "TestDir.h"

#include <QString>

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace {

TEST(PathHelper, StoredPathsFindExistingFilesWhateverTheirCase)
{
    TempDir dir;
    WriteFile(dir / "Projects/MHJF/Cell One.3DC", "x");
    const std::string root = dir.path();
    const std::pair<std::string, std::string> cases[] = {
        {root + "projects\\mhjf\\cell one.3dc", root + "Projects/MHJF/Cell One.3DC"},
        {root + "PROJECTS/Mhjf/", root + "Projects/MHJF/"},
        {root + "Projects//MHJF\\CELL ONE.3dc", root + "Projects/MHJF/Cell One.3DC"},
        {root + "Projects/MHJF/Cell One.3DC", root + "Projects/MHJF/Cell One.3DC"},
        // Nothing matches: the native path comes back unchanged.
        {root + "projects\\other\\cell one.3dc", root + "projects/other/cell one.3dc"},
    };
    for (const auto &[stored, found] : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(paths::FindExisting(stored), found);
    }
    EXPECT_EQ(paths::FindForWrite(root + "projects\\mhjf\\New.KRP"),
              root + "Projects/MHJF/New.KRP");
    EXPECT_EQ(paths::FindForWrite(root + "projects\\Sub\\New.KRP"), root + "Projects/Sub/New.KRP");
}

TEST(PathHelper, KindsAndSlashes)
{
    TempDir dir;
    WriteFile(dir / "Folder/File.txt", "x");
    EXPECT_TRUE(paths::FileExists(dir.path() + "FOLDER\\file.TXT"));
    EXPECT_FALSE(paths::FileExists(dir.path() + "folder"));
    EXPECT_TRUE(paths::IsDirectory(dir.path() + "folder\\"));
    EXPECT_FALSE(paths::IsDirectory(dir.path() + "folder/file.txt"));
    EXPECT_FALSE(paths::IsDirectory(dir.path() + "missing"));
    EXPECT_EQ(paths::Native("a\\b\\c"), "a/b/c");
    EXPECT_EQ(paths::AddSlash("a/b"), "a/b/");
    EXPECT_EQ(paths::AddSlash("a/b/"), "a/b/");
    EXPECT_EQ(paths::AddSlash("a\\"), "a\\");
    EXPECT_EQ(paths::AddSlash(""), "");
}

// A file that is not there is asked for again and again (a settings file,
// once per key); it is found as soon as it appears in any letter case, also
// in a folder whose time stamp is old or set back.
TEST(PathHelper, AMissingFileIsFoundOnceItAppears)
{
    TempDir dir;
    WriteFile(dir / "Folder/Other.txt", "x");
    const std::string folder = dir / "Folder";
    int rests = 0;
    const auto restFolder = [&] {
        const timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 60 - ++rests, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
    };
    const std::string asked = dir.path() + "folder\\KSTRPAR.ENG";
    struct Step
    {
        const char *appears;  // created before asking; nullptr: removes what there is
        const char *found;    // expected spelling; nullptr: missing
    };
    const Step steps[] = {{"", nullptr},
                          {"KstrPar.eng", "KstrPar.eng"},
                          {nullptr, nullptr},
                          {"kstrpar.ENG", "kstrpar.ENG"}};
    std::string present;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.appears ? step.appears : "(removed)");
        if (!step.appears && !present.empty()) {
            std::filesystem::remove(folder + "/" + present);
            present.clear();
        } else if (step.appears && *step.appears) {
            WriteFile(folder + "/" + step.appears, "x");
            present = step.appears;
        }
        restFolder();
        for (int ask = 0; ask < 3; ++ask) {
            EXPECT_EQ(paths::FileExists(asked), step.found != nullptr);
            EXPECT_EQ(paths::FindExisting(asked),
                      step.found ? folder + "/" + step.found : paths::Native(asked));
        }
        if (!step.found) {
            // Appearing in a folder whose stamp is set back again.
            WriteFile(folder + "/KSTRPAR.eng", "x");
            restFolder();
            EXPECT_TRUE(paths::FileExists(asked));
            std::filesystem::remove(folder + "/KSTRPAR.eng");
        }
    }
}

} // namespace

namespace {

// Files hold Windows-1252 text; paths are UTF-8. A stored name converts on
// its way in and out, and what Windows-1252 cannot hold becomes '?'.
TEST(PathHelper, StoredTextAndPathsConvert)
{
    const std::pair<std::string, std::string> cases[] = {
        {".\\Sample.KRP", ".\\Sample.KRP"},
        {"/home/j\xFCrgen/Zelle_\xFC \xE9/Sample.WS",
         "/home/j\xC3\xBCrgen/Zelle_\xC3\xBC \xC3\xA9/Sample.WS"},
        {"\x80 \x8A\x9F", "\xE2\x82\xAC \xC5\xA0\xC5\xB8"}, // Euro sign, S and Y with marks
    };
    for (const auto &[stored, path] : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(paths::FromStored(stored), path);
        EXPECT_EQ(paths::ToStored(path), stored);
        EXPECT_EQ(paths::FromQt(paths::ToQt(path)), path);
    }
    EXPECT_EQ(paths::ToStored("/tmp/\xD0\x96urnal"), "/tmp/?urnal"); // Cyrillic Zhe

    // The walk finds a file whose name is not ASCII under its UTF-8 name.
    TempDir dir;
    WriteFile(dir / "Zelle_\xC3\xBC/Cell.3DC", "x");
    EXPECT_TRUE(paths::FileExists(dir.path() + "zelle_\xC3\xBC\\cell.3dc"));
    EXPECT_TRUE(paths::FileExists(dir.path() + paths::FromStored("Zelle_\xFC/Cell.3DC")));
}

} // namespace

namespace {

// A path kept in a settings file comes back as the same path through the
// file: as Windows-1252 text when that holds it exactly, which older
// versions read; else as a file URL. None is cut or turned into '?'.
TEST(PathHelper, SettingsKeepEveryPathExactly)
{
    const struct
    {
        const char *path;
        bool plain; // the Windows-1252 text older versions read
    } cases[] = {
        {"/home/j\xC3\xBCrgen/Zelle_\xC3\xBC \xC3\xA9/Sample.WS", true},
        {"/home/a/100%/Sample.WS", true},
        {"/home/a/Zelle_\xCE\xA9/\xCE\xA9mega.WS", false}, // Omega
        {"/home/a/Zwei\nZeilen/Sample.WS", false},
        {"/home/a/tab\there/", false},
        {"/home/a/bytes\xFF\xFE/Sample.WS", false}, // not UTF-8
        {"/home/a/ends in a blank ", false},
        {"\"quoted\"", false},
        {"file://host/Sample.WS", false}, // a relative path that looks like the URL form
        {"/home/a/100%/Zelle_\xCE\xA9/", false},
    };
    TempDir dir;
    const std::string ini = dir.path() + "Settings.ini";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string stored = paths::ToSetting(c.path);
        EXPECT_EQ(stored == paths::ToStored(c.path), c.plain) << stored;
        EXPECT_EQ(stored.find('?'), std::string::npos) << stored;
        ASSERT_TRUE(ini::WriteString(ini, "Recent_Projects", "FileName1", stored));
        EXPECT_EQ(paths::FromSetting(ini::ReadString(ini, "Recent_Projects", "FileName1")),
                  c.path);
    }
    // What older versions wrote reads as before.
    EXPECT_EQ(paths::FromSetting("/home/j\xFCrgen/Sample.WS"), "/home/j\xC3\xBCrgen/Sample.WS");
}

} // namespace
