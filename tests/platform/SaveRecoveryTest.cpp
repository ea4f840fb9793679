// The recovery of a save killed half way, on real files: a project folder
// that comes back as a copy (new inode numbers), or is gone for good.
#include "../common/KilledSave.h"

#include "platform/files/SaveGuard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using killed_save::FilesIn;

std::string Read(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder replaced by a copy of itself, as a move across disks and back
// or a restore leaves it: the same names, bytes and time stamps, new inodes.
void ComeBackAsACopy(const fs::path &folder)
{
    const fs::path copy = folder.string() + ".copy";
    fs::create_directory(copy);
    for (const auto &entry : fs::directory_iterator(folder)) {
        const fs::path to = copy / entry.path().filename();
        fs::copy_file(entry.path(), to);
        struct stat info = {};
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, to.c_str(), times, 0), 0);
    }
    fs::remove_all(folder);
    fs::rename(copy, folder);
}

class SaveRecovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "recovery.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        journals = root / "data";
        project = root / "proj" / "A";
        fs::create_directories(journals);
        fs::create_directories(project);
        for (const char *name : {"A.WS", "A.KRP", "A.PNT", "A.3DC"}) {
            files.push_back((project / name).string());
            std::ofstream(files.back(), std::ios::binary) << "old " << name;
        }
        old = FilesIn(project);
    }
    void TearDown() override { fs::remove_all(root); }

    // A save of the project killed once it has replaced the first `replaced`
    // files: the journal and the kept old files are left as a kill leaves
    // them.
    void KilledSave(size_t replaced)
    {
        ASSERT_TRUE(killed_save::CutSave(journals.string(), files, replaced));
        for (const auto &entry : fs::directory_iterator(journals))
            journal = entry.path();
        ASSERT_FALSE(journal.empty());
        const std::string name = journal.filename().string();
        tag = name.substr(std::string(".SaveAs-").size(),
                          name.size() - std::string(".SaveAs-").size() - std::string(".journal").size());
    }

    fs::path Kept(const std::string &name) const { return project / ("." + name + ".saveas-" + tag); }

    fs::path root, journals, project, journal;
    std::vector<std::string> files;
    std::map<std::string, std::string> old;
    std::string tag;
};

// Killed after two of four files, the folder then away and back as a copy:
// the recovery knows the cut save's files by size and time stamp, and puts
// the old project back whole; a file another program wrote over the copy
// since cannot be told from the save's by inode, so it is left with its old
// file kept beside it, and the box names both.
TEST_F(SaveRecovery, AKilledSaveWhoseFolderCameBackAsACopyIsUndoneOrLeftWithItsOldFiles)
{
    struct Case
    {
        const char *name;
        bool laterSave; // another program writes A.KRP over the copy
    };
    for (const Case &c : {Case{"the copy as it came back", false},
                          Case{"a later save over the copy", true}}) {
        SCOPED_TRACE(c.name);
        KilledSave(2);
        ComeBackAsACopy(project);
        const std::string later = "another program's later save";
        if (c.laterSave) {
            const fs::path temporary = project / "later.tmp";
            std::ofstream(temporary, std::ios::binary) << later;
            fs::rename(temporary, files[1]);
        }

        const files::Recovery recovery = files::RecoverCutSaves(journals.string());

        EXPECT_TRUE(recovery.changed.empty()) << recovery.Finished();
        EXPECT_TRUE(recovery.unfinished.empty()) << recovery.Text("");
        EXPECT_FALSE(fs::exists(journal)) << "the journal was kept";
        auto expected = old;
        if (c.laterSave) {
            expected["A.KRP"] = later;
            expected[Kept("A.KRP").filename().string()] = old["A.KRP"];
            ASSERT_EQ(recovery.unsure.size(), 1u) << recovery.Finished();
            EXPECT_EQ(recovery.unsure[0].first, files[1]);
            EXPECT_NE(recovery.Finished().find(Kept("A.KRP").string()), std::string::npos)
                << recovery.Finished();
            EXPECT_EQ(recovery.undone, std::vector<std::string>{files[0]});
        } else {
            EXPECT_TRUE(recovery.unsure.empty()) << recovery.Finished();
            EXPECT_EQ(recovery.undone, (std::vector<std::string>{files[1], files[0]}));
        }
        EXPECT_EQ(FilesIn(project), expected);
        fs::remove_all(project);
        fs::create_directories(project);
        for (const auto &[name, bytes] : old)
            std::ofstream(project / name, std::ios::binary) << bytes;
    }
}

// The project of a killed save gone for good: with nothing of it left where
// it stood (the folder made anew, holding other files), the journal is let
// go, said once, and holds no save of those names; while its folder is away,
// or an old file it kept is still there to put back, or the folder stands
// empty (a disk's mount point, the disk away), it is kept, and the box names
// the journal and what to do.
TEST_F(SaveRecovery, AJournalWhoseProjectIsGoneIsLetGoOnlyWhenNothingOfItIsLeft)
{
    enum class After { MadeAnew, Away, KeptFileLeft, EmptyFolder };
    struct Case
    {
        const char *name;
        After after;
    };
    for (const Case &c : {Case{"folder made anew with other files", After::MadeAnew},
                          Case{"folder away", After::Away},
                          Case{"an old file it kept is left", After::KeptFileLeft},
                          Case{"folder made anew, empty", After::EmptyFolder}}) {
        SCOPED_TRACE(c.name);
        KilledSave(2);
        const fs::path keptKrp = Kept("A.KRP");
        const std::string keptBytes = Read(keptKrp);
        fs::remove_all(project);
        if (c.after != After::Away)
            fs::create_directories(project);
        if (c.after == After::MadeAnew)
            std::ofstream(project / "B.WS", std::ios::binary) << "another project";
        if (c.after == After::KeptFileLeft)
            std::ofstream(keptKrp, std::ios::binary) << keptBytes;

        const files::Recovery recovery = files::RecoverCutSaves(journals.string());

        if (c.after == After::MadeAnew) {
            EXPECT_FALSE(fs::exists(journal)) << "the journal was kept";
            EXPECT_TRUE(recovery.unfinished.empty()) << recovery.Text("");
            EXPECT_EQ(recovery.Holding({files[0]}), "");
            EXPECT_EQ(recovery.gone.size(), files.size());
            EXPECT_NE(recovery.Finished().find("let go"), std::string::npos)
                << recovery.Finished();
            EXPECT_NE(recovery.Finished().find(files[2]), std::string::npos)
                << recovery.Finished();
        } else {
            EXPECT_TRUE(fs::exists(journal)) << "the journal was dropped";
            EXPECT_NE(recovery.Holding({files[0]}), "");
            const std::string text = recovery.Text("");
            EXPECT_NE(text.find(journal.string()), std::string::npos) << text;
            EXPECT_NE(text.find("delete that journal"), std::string::npos) << text;
            EXPECT_TRUE(recovery.gone.empty());
        }
        if (c.after == After::KeptFileLeft) {
            EXPECT_EQ(Read(keptKrp), keptBytes);
        }
        fs::remove(journal);
        fs::remove_all(project);
        fs::create_directories(project);
        for (const auto &[name, bytes] : old)
            std::ofstream(project / name, std::ios::binary) << bytes;
    }
}

} // namespace
