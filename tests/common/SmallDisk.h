#pragma once
// A real small file system for saves on a full disk: a tmpfs of a few
// hundred KB mounted on a folder of the test's own (the tests run as root),
// and a filler file that leaves a chosen number of blocks free.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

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
