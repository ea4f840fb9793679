#pragma once
// A disk that fails: a fault plan that fails the nth write step of the file
// layer below a folder (and, for a disk that stays full, every step after it),
// the failures the save tests run under, and snapshots of a folder's files to
// hold what a failed save left against what was there before and after; and
// the check of the box that says a failure.
#include "platform/files/FileFaults.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace failing_disk {

constexpr int kMostSteps = 400; // a save of a project takes a few dozen

using Snapshot = std::map<std::string, std::string>; // path below root -> sha256 and size

// Logs are left out: they grow on their own while the program runs.
inline Snapshot Take(const std::filesystem::path &root)
{
    Snapshot files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        std::string extension = entry.path().extension().string();
        for (char &c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".log")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const QByteArray hash =
            QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256);
        files[std::filesystem::relative(entry.path(), root).string()] =
            hash.toHex().toStdString() + " " + std::to_string(bytes.size());
    }
    return files;
}

// Fails the nth write step below root, and with `lasting` every step after it
// too (a disk that stays full). Steps elsewhere (the journals) go on.
class FailAt final : public files::FaultPlan
{
public:
    FailAt(std::string root, int nth, int error, bool lasting)
        : m_root(std::move(root))
        , m_nth(nth)
        , m_error(error)
        , m_lasting(lasting)
    {}

    int Decide(files::FileStep step, const std::string &path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (path.compare(0, m_root.size(), m_root) != 0)
            return 0;
        ++m_seen;
        if (m_seen == m_nth || (m_lasting && m_seen > m_nth)) {
            if (m_first.empty())
                m_first = std::string(files::FileStepName(step)) + " " + path;
            if (m_firstPath.empty())
                m_firstPath = path;
            return m_error;
        }
        return 0;
    }
    bool Hit() const { return !m_first.empty(); }
    const std::string &First() const { return m_first; }
    // The file the failed step was saving: a temporary file stands for its target.
    std::string FileName() const
    {
        std::string name = std::filesystem::path(m_firstPath).filename().string();
        if (name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.')
            name = name.substr(1, name.size() - 8);
        return name;
    }

private:
    std::mutex m_mutex;
    std::string m_root;
    int m_nth;
    int m_error;
    bool m_lasting;
    int m_seen = 0;
    std::string m_first;
    std::string m_firstPath;
};

// Sets the plan for the length of one save.
class PlanInForce
{
public:
    explicit PlanInForce(files::FaultPlan &plan) { files::SetFaultPlan(&plan); }
    ~PlanInForce() { files::SetFaultPlan(nullptr); }
};

struct Failure
{
    int error;
    bool lasting;
    const char *name;
};
inline const Failure kFailures[] = {
    {ENOSPC, true, "a full disk"},
    {EIO, false, "one failing step"},
    {EROFS, true, "a read-only file system"},
};

// What failed saves left that breaks the rule: each file is the one before
// the saves or, where it was there before, the one the save that went
// through wrote; nothing was added or removed.
inline std::vector<std::string> LeftBroken(const Snapshot &before,
                                           const std::vector<Snapshot> &afterFailures,
                                           const Snapshot &after)
{
    std::vector<std::string> broken;
    for (const Snapshot &left : afterFailures) {
        for (const auto &[file, hash] : left) {
            const auto old = before.find(file);
            const auto saved = after.find(file);
            if (old == before.end())
                broken.push_back(file + " was left by a failed save");
            else if (old->second != hash && (saved == after.end() || saved->second != hash))
                broken.push_back(file + " was cut by a failed save");
        }
        for (const auto &entry : before)
            if (!left.count(entry.first))
                broken.push_back(entry.first + " was removed by a failed save");
    }
    return broken;
}

// One box was shown, and it says each of parts (the file, the system's
// reason, ...).
inline void ExpectOneBoxSaying(const std::vector<std::string> &texts,
                               const std::vector<std::string> &parts)
{
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    for (const std::string &part : parts)
        EXPECT_NE(texts[0].find(part), std::string::npos) << texts[0];
}

// The box of a failed step: one, naming the file and the system's reason.
inline void ExpectOneBoxSaying(const std::vector<std::string> &texts, const Failure &failure,
                               const FailAt &plan)
{
    ExpectOneBoxSaying(texts, {std::strerror(failure.error), plan.FileName()});
}

} // namespace failing_disk
