#pragma once
// Saves killed half way: a fault plan that kills the process as it is about
// to rename a file for the nth time, a way to run a save or a start in a
// process of its own with a deadline, and the files of a folder to hold what
// a killed save left against what was there before.
#include "platform/files/FileFaults.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace killed_save {

// Kills this process as it is about to rename a file below root for the nth
// time (0: never): what is on disk then is what a kill at that moment leaves.
class KillAtRename final : public files::FaultPlan
{
public:
    KillAtRename(std::string root, int nth)
        : m_root(std::move(root))
        , m_nth(nth)
    {}
    int Decide(files::FileStep step, const std::string &path) override
    {
        if (step == files::FileStep::Rename && path.compare(0, m_root.size(), m_root) == 0
            && ++m_seen == m_nth) {
            std::fprintf(stderr, "killed before renaming for %s\n", path.c_str());
            std::fflush(stderr);
            ::kill(::getpid(), SIGKILL);
        }
        return 0;
    }

private:
    std::string m_root;
    int m_nth;
    int m_seen = 0;
};

constexpr int kFailed = 1;

// Runs body in a child process and gives how it ended: its exit code, 128 +
// the signal that ended it, or -1 when it did not end within three minutes.
inline int InChild(const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        int code = kFailed;
        try {
            code = body();
        } catch (...) {
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    if (child < 0)
        return -1;
    // Woken by the child's end; a child that never ends is killed after 3 min.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    int status = 0;
    const int ended = int(::syscall(SYS_pidfd_open, child, 0));
    if (ended >= 0) {
        pollfd p{ended, POLLIN, 0};
        ::poll(&p, 1, 3 * 60 * 1000);
        ::close(ended);
    } else {
        // No process descriptors (an older kernel, or under valgrind): the
        // child's end is asked for until the deadline, not taken as a hang.
        while (std::chrono::steady_clock::now() < deadline
               && ::waitpid(child, &status, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (::kill(child, 0) != 0 && errno == ESRCH)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using Files = std::map<std::string, std::string>; // name -> bytes

// Every file of a folder, hidden ones too.
inline Files FilesIn(const std::filesystem::path &folder)
{
    Files files;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return files;
}

} // namespace killed_save
