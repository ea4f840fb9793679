#include "platform/files/PathHelper.h"

#include "TestDir.h"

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

} // namespace
