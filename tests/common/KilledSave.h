#pragma once
// Saves killed half way: a fault plan that kills the process as it is about
// to rename a file for the nth time, a way to run a save or a start in a
// process of its own (the test program started again) with a deadline, a
// save cut short in a forked child, and the files of a folder to hold what a
// killed save left against what was there before.
#include "platform/files/AtomicFile.h"
#include "platform/files/FileFaults.h"
#include "platform/files/SaveGuard.h"

#include <algorithm>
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
#include <vector>

#include <poll.h>
#include <spawn.h>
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

// A part a test plays in a process of its own: what it is given on the
// command line, and how the process ends (0: done).
using Role = std::function<int(const std::vector<std::string> &args)>;

inline std::map<std::string, Role> &Roles()
{
    static std::map<std::string, Role> roles;
    return roles;
}

// Made at start-up, as `inline const bool x = AddRole(...)`, so that the
// test program started again knows the role before any test runs.
inline bool AddRole(const std::string &name, Role role)
{
    Roles()[name] = std::move(role);
    return true;
}

// The switch after which the test program started again finds its role and
// that role's arguments; the test that plays it is the one named here, which
// each test program of these saves defines as
//   TEST(KilledSaveChild, DISABLED_PlaysItsRole) { killed_save::PlayRole(); }
constexpr const char *kRoleSwitch = "--killed-save-role";
constexpr const char *kRoleTest = "KilledSaveChild.DISABLED_PlaysItsRole";

// Plays the role the command line names and ends the process with its code.
inline void PlayRole()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(in, word, '\0');)
        words.push_back(word);
    int code = kFailed;
    const auto at = std::find(words.begin(), words.end(), kRoleSwitch);
    if (at != words.end() && at + 1 != words.end()) {
        const auto role = Roles().find(*(at + 1));
        if (role != Roles().end()) {
            try {
                code = role->second(std::vector<std::string>(at + 2, words.end()));
            } catch (...) {}
        } else {
            std::fprintf(stderr, "no role %s\n", (at + 1)->c_str());
        }
    }
    std::fflush(nullptr);
    // The program's end as a kill would leave it: nothing runs after the role.
    ::_exit(code);
}

// Runs role in a process of its own, the test program started anew by exec
// (not a fork of this one, whose threads' locks and the libraries' state
// a child would inherit half way), and gives how it ended: its exit code,
// 128 + the signal that ended it, or -1 when it did not end within three
// minutes. The process inherits this one's environment.
inline int InChild(const std::string &role, const std::vector<std::string> &args = {})
{
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error)
        return -1;
    std::vector<std::string> words = {self,
                                      std::string("--gtest_filter=") + kRoleTest,
                                      "--gtest_also_run_disabled_tests",
                                      "--gtest_brief=1",
                                      kRoleSwitch,
                                      role};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The test program's own settings from the environment (its report
    // file, a shard) belong to this run, not to the role's.
    std::vector<char *> env;
    for (char **variable = environ; *variable; ++variable)
        if (std::string(*variable).rfind("GTEST_", 0) != 0)
            env.push_back(*variable);
    env.push_back(nullptr);
    std::fflush(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0)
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

// A save of targets under a journal in journals, cut short once it has
// replaced the first `replaced` of them: the journal and the old files it
// kept are left as a kill leaves them. The save runs in a forked child that
// only writes files; true when the child got that far and ended.
inline bool CutSave(const std::string &journals, const std::vector<std::string> &targets,
                    size_t replaced)
{
    const pid_t child = ::fork();
    if (child == 0) {
        files::SaveGuard guard(journals);
        if (!guard.Begin(targets))
            ::_exit(kFailed);
        for (size_t i = 0; i < replaced; ++i)
            if (!files::WriteReplacing(targets[i], "the cut save's new " + targets[i], 0644))
                ::_exit(kFailed);
        ::_exit(0); // neither the end of the save nor its undo
    }
    if (child < 0)
        return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
