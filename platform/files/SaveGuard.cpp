// The save guard, its journal and the recovery of saves killed half way.
#include "platform/files/SaveGuard.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/FileFaults.h"
#include "platform/files/PathHelper.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

constexpr char kJournalPrefix[] = ".SaveAs-";
constexpr char kPending[] = ".journal";
constexpr char kDone[] = ".done";
constexpr char kFirstLine[] = "save-as journal 1";

std::string FolderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The second name a kept file has while the save runs.
std::string KeptName(const std::string &target, const std::string &tag)
{
    const size_t slash = target.rfind('/');
    const size_t cut = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, cut) + "." + target.substr(cut) + ".saveas-" + tag;
}

// One path a line: a line break in a name must not split it.
std::string Escape(const std::string &path)
{
    std::string out;
    for (char c : path) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out.push_back(c);
    }
    return out;
}

std::string Unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out.push_back(text[i] == 'n' ? '\n' : text[i]);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool EndsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size()
           && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool SameInode(const std::string &a, const std::string &b)
{
    struct stat sa = {};
    struct stat sb = {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

// Renames and new names reach the disk only with their folder: without this
// a power cut may bring back a state the journal never saw.
void SyncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Puts back the old file kept for target; the new file goes. 0, or errno.
int PutBack(const std::string &target, const std::string &kept)
{
    struct stat info = {};
    if (::lstat(kept.c_str(), &info) != 0)
        return 0; // never kept: the save had not reached this file
    // A file the save never replaced is still the kept one: a rename onto
    // itself would do nothing and leave the second name.
    if (SameInode(kept, target))
        return ::unlink(kept.c_str()) == 0 ? 0 : errno;
    return ::rename(kept.c_str(), target.c_str()) == 0 ? 0 : errno;
}

int RemoveIfThere(const std::string &path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

// The journal a temporary file of the journal folder was to become: "." +
// its name + "." + six characters; empty for any other file.
std::string JournalOfTemporary(const std::string &name)
{
    const size_t prefix = std::strlen(kJournalPrefix);
    if (name.size() < prefix + 9 || name[0] != '.'
        || name.compare(1, prefix, kJournalPrefix) != 0 || name[name.size() - 7] != '.')
        return {};
    const std::string journal = name.substr(1, name.size() - 8);
    return EndsWith(journal, kPending) ? journal : std::string();
}

// A journal that is still being written has no lock yet: its save is dead
// once the process its tag names is gone. This process runs no save while
// it recovers, so a tag of its own number is left by an earlier one.
bool WriterGone(const std::string &journal)
{
    const char *digits = journal.c_str() + std::strlen(kJournalPrefix);
    char *end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0)
        return false;
    if (pid == long(::getpid()))
        return true;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

SaveGuard::SaveGuard(std::string journalFolder)
    : m_folder(std::move(journalFolder))
{
    if (!m_folder.empty() && m_folder.back() != '/')
        m_folder += '/';
}

SaveGuard::~SaveGuard()
{
    // The caller reports why its save failed: the undo keeps that reason.
    const int reason = errno;
    if (!m_done)
        Undo();
    Release();
    errno = reason;
}

bool SaveGuard::Begin(const std::vector<std::string> &paths)
{
    static std::atomic<int> sequence{0};
    m_tag = std::to_string(::getpid()) + "-" + std::to_string(::time(nullptr)) + "-"
            + std::to_string(++sequence);
    std::string journal = std::string(kFirstLine) + "\n" + m_tag + "\n";
    for (const std::string &path : paths) {
        Kept file;
        file.target = paths::FindForWrite(path);
        struct stat info = {};
        file.existed = ::lstat(file.target.c_str(), &info) == 0;
        journal += std::string(file.existed ? "1 " : "0 ") + Escape(file.target) + "\n";
        m_files.push_back(file);
    }
    if (m_folder.empty() && !m_files.empty())
        m_folder = FolderOf(m_files.front().target);
    m_journal = m_folder + kJournalPrefix + m_tag + kPending;
    errno = 0;
    if (!WriteReplacing(m_journal, journal, 0600)) {
        m_failedFile = m_journal;
        m_files.clear();
        m_done = true;
        return false;
    }
    SyncFolder(m_folder);
    // The lock tells a later start that this save is alive, not killed.
    m_lock = ::open(m_journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_lock >= 0)
        ::flock(m_lock, LOCK_EX | LOCK_NB);
    for (Kept &file : m_files) {
        if (!Keep(file)) {
            const int reason = errno != 0 ? errno : EIO;
            Undo();
            errno = reason;
            return false;
        }
    }
    if (!m_files.empty())
        SyncFolder(FolderOf(m_files.front().target));
    return true;
}

bool SaveGuard::Keep(Kept &file)
{
    if (!file.existed)
        return true;
    // Only a file is ever replaced: a folder there fails the save, a device
    // or a pipe is written through. Neither can be kept, nor read as a copy.
    struct stat there = {};
    if (::stat(file.target.c_str(), &there) == 0 && !S_ISREG(there.st_mode))
        return true;
    const std::string kept = KeptName(file.target, m_tag);
    ::unlink(kept.c_str());
    errno = 0;
    if (InjectedFault(FileStep::Link, file.target) == 0
        && ::link(file.target.c_str(), kept.c_str()) == 0)
        return true;
    // A file system without hard links gets a copy; any other failure (a
    // full or broken disk) would fail the copy as well.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) {
        m_failedFile = file.target;
        return false;
    }
    struct stat info = {};
    ::stat(file.target.c_str(), &info);
    std::ifstream in(file.target, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    errno = 0;
    if (!in || in.bad() || !WriteReplacing(kept, bytes, info.st_mode & 07777)) {
        if (errno == 0)
            errno = EIO;
        m_failedFile = file.target;
        return false;
    }
    return true;
}

bool SaveGuard::Commit()
{
    if (m_tag.empty()) {
        m_done = true; // a save without files to keep: only its undo actions
        return true;
    }
    // The commit point: once the journal is marked done, a later start keeps
    // the new files; before, it puts the old ones back.
    if (!m_files.empty())
        SyncFolder(FolderOf(m_files.front().target));
    const std::string done = m_folder + kJournalPrefix + m_tag + kDone;
    errno = 0;
    if (InjectedFault(FileStep::Rename, m_journal) != 0
        || ::rename(m_journal.c_str(), done.c_str()) != 0) {
        const int reason = errno != 0 ? errno : EIO;
        m_failedFile = m_journal;
        Undo();
        errno = reason;
        return false;
    }
    m_journal = done;
    SyncFolder(m_folder);
    for (const Kept &file : m_files)
        if (file.existed)
            ::unlink(KeptName(file.target, m_tag).c_str());
    ::unlink(m_journal.c_str());
    m_done = true;
    Release();
    return true;
}

void SaveGuard::Undo()
{
    bool whole = true;
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
        const int error = it->existed ? PutBack(it->target, KeptName(it->target, m_tag))
                                      : RemoveIfThere(it->target);
        whole = whole && error == 0;
    }
    for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it)
        (*it)();
    // A file that could not be put back keeps its journal: the next start
    // tries again.
    if (whole && !m_journal.empty())
        ::unlink(m_journal.c_str());
    m_done = true;
    Release();
}

void SaveGuard::Release()
{
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

std::string RecoverCutSaves(const std::string &journalFolder)
{
    std::string folder = journalFolder;
    if (folder.empty())
        return {};
    if (folder.back() != '/')
        folder += '/';
    std::vector<std::string> journals;
    std::vector<std::string> unfinished; // journals killed while being written
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.compare(0, std::strlen(kJournalPrefix), kJournalPrefix) == 0
                && (EndsWith(name, kPending) || EndsWith(name, kDone)))
                journals.push_back(folder + name);
            else if (const std::string journal = JournalOfTemporary(name);
                     !journal.empty() && WriterGone(journal))
                unfinished.push_back(folder + journal);
        }
        ::closedir(dir);
    }
    // Such a save had not begun to keep or write any file: only the
    // temporary of its journal is left.
    for (const std::string &journal : unfinished)
        RemoveTemporaries(journal);
    std::string failure;
    for (const std::string &journal : journals) {
        const int lock = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
        if (lock < 0)
            continue;
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock); // its save is still running
            continue;
        }
        std::ifstream in(journal, std::ios::binary);
        std::string line;
        std::string tag;
        std::vector<std::pair<bool, std::string>> files;
        bool valid =
            std::getline(in, line) && line == kFirstLine && std::getline(in, tag) && !tag.empty();
        while (valid && std::getline(in, line)) {
            if (line.size() < 3 || (line[0] != '0' && line[0] != '1') || line[1] != ' ') {
                valid = false;
                break;
            }
            files.emplace_back(line[0] == '1', Unescape(line.substr(2)));
        }
        const bool complete = EndsWith(journal, kDone);
        int error = 0;
        std::string failed;
        for (auto it = files.rbegin(); valid && it != files.rend(); ++it) {
            const auto &[existed, target] = *it;
            const std::string kept = KeptName(target, tag);
            int step = 0;
            if (complete)
                step = existed ? RemoveIfThere(kept) : 0;
            else
                step = existed ? PutBack(target, kept) : RemoveIfThere(target);
            if (step != 0 && error == 0) {
                error = step;
                failed = target;
            }
            RemoveTemporaries(target);
        }
        if (error == 0) {
            // What cannot be read is no journal of ours that a save left whole.
            ::unlink(journal.c_str());
            SyncFolder(folder);
        } else if (failure.empty()) {
            failure = failed + ": " + std::strerror(error);
        }
        ::close(lock);
    }
    return failure;
}

} // namespace files
