#pragma once
// A real small file system for saves on a full disk: a tmpfs of a few
// hundred KB mounted on a folder of the test's own (the tests run as root),
// and a filler file that leaves a chosen number of blocks free; and the
// print-to-file checks run on one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

class SmallDisk
{
public:
    explicit SmallDisk(int kilobytes = 256)
    {
        std::string folder = (std::filesystem::temp_directory_path() / "small-disk.XXXXXX").string();
        if (!::mkdtemp(folder.data())) {
            m_problem = std::strerror(errno);
            return;
        }
        m_folder = folder;
        const std::string options = "size=" + std::to_string(kilobytes) + "k";
        if (::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            m_problem = std::string("cannot mount a small file system: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
        if (!m_folder.empty())
            ::rmdir(m_folder.c_str());
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // Empty when the file system is there, else why not.
    const std::string &Problem() const { return m_problem; }
    std::filesystem::path Path() const { return m_folder; }

    // Fills the disk so that only blocks blocks of it stay free.
    bool LeaveFree(int blocks)
    {
        Free();
        struct statvfs info = {};
        if (::statvfs(m_folder.c_str(), &info) != 0)
            return false;
        const long long fill = (static_cast<long long>(info.f_bavail) - blocks)
                               * static_cast<long long>(info.f_bsize);
        if (fill < 0)
            return false;
        std::ofstream out(Filler(), std::ios::binary);
        const std::string block(info.f_bsize, 'f');
        for (long long done = 0; done < fill; done += static_cast<long long>(block.size()))
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        out.close();
        return out.good() && FreeBlocks() == blocks;
    }
    void Free() { std::filesystem::remove(Filler()); }
    long long FreeBlocks() const
    {
        struct statvfs info = {};
        return ::statvfs(m_folder.c_str(), &info) == 0 ? static_cast<long long>(info.f_bavail)
                                                       : -1;
    }
    std::filesystem::path Filler() const { return Path() / "filler"; }

private:
    std::string m_folder;
    std::string m_problem;
    bool m_mounted = false;
};

// A picture printed to a PDF file on the disk while it has room, then on the
// full disk, with two blocks free and into a folder that is not there: the
// first print writes a PDF with the picture; each refused one is said in one
// box naming the file and the reason, and the picture printed before stays
// whole. print(file) prints there and gives back the boxes that print showed.
// What differs between prints: the box's opening words, whether the page
// holds a picture (a chart is drawn), and the cases that a print dialog of
// its own refuses before the print (a folder that is not there).
struct PrintChecks
{
    std::string failure = "The 3D picture could not be printed to ";
    bool picture = true;
    bool missingFolder = true;
};

inline void ExpectPrintsUnderFaults(
    SmallDisk &disk,
    const std::function<std::vector<std::string>(const std::filesystem::path &)> &print,
    const PrintChecks &checks = {})
{
    const auto read = [](const std::filesystem::path &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Printed while there is room: a PDF with the picture.
    const std::filesystem::path pdf = disk.Path() / "Cell picture.pdf";
    EXPECT_EQ(print(pdf), std::vector<std::string>{});
    const std::string printed = read(pdf);
    ASSERT_GT(printed.size(), 1000u);
    EXPECT_EQ(printed.rfind("%PDF", 0), 0u);
    if (checks.picture) {
        EXPECT_NE(printed.find("/Image"), std::string::npos) << "no picture in the file";
    }

    struct Case
    {
        const char *what;
        std::filesystem::path file;
        int freeBlocks; // -1: room enough
        const char *reason;
    } cases[] = {
        {"the full disk", pdf, 0, "No space left on device"},
        {"a disk with two blocks free", pdf, 2, "No space left on device"},
        {"a folder that is not there", disk.Path() / "gone" / "Cell picture.pdf", -1,
         "No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.freeBlocks < 0 && !checks.missingFolder)
            continue;
        if (c.freeBlocks >= 0)
            ASSERT_TRUE(disk.LeaveFree(c.freeBlocks));
        else
            disk.Free();
        EXPECT_EQ(print(c.file),
                  std::vector<std::string>{checks.failure + c.file.string() + ": " + c.reason
                                           + "."});
        EXPECT_TRUE(read(pdf) == printed) << "the picture printed before was changed";
        EXPECT_FALSE(std::filesystem::exists(disk.Path() / "gone"));
    }
    disk.Free();
}
