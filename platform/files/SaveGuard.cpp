// The save guard, its journal and the recovery of saves killed half way.
#include "platform/files/SaveGuard.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/FileFaults.h"
#include "platform/files/FileKind.h"
#include "platform/files/PathHelper.h"

#include <algorithm>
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
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

constexpr char kJournalPrefix[] = ".SaveAs-";
constexpr char kPending[] = ".journal";
// The lock the short writes of a cell take turns at (no journal's name).
constexpr char kTurnLock[] = ".SaveTurns.lock";
constexpr char kDone[] = ".done";
// Journals of the first kind name the files only; those of the second
// also record what stood at each file and each new file put in place.
constexpr char kFirstLine[] = "save-as journal 2";
constexpr char kFirstLineNamesOnly[] = "save-as journal 1";
// A journal names a few files: anything far larger is not one of ours.
constexpr size_t kJournalLimit = 1 << 20;

// The save guards of this thread that are under way, innermost last.
thread_local std::vector<SaveGuard *> t_running;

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

// What a regular file at path is, as one token a journal line holds: its
// inode, size and time stamp; empty when no regular file is there. A file
// written again in place, or another put there, reads otherwise.
std::string Identity(const std::string &path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":"
           + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

// An identity without its inode: what a copy that keeps time stamps (a
// folder moved across disks and back, restored from a backup) keeps of it.
std::string SizeAndTime(const std::string &identity)
{
    const size_t colon = identity.find(':');
    return colon == std::string::npos ? std::string() : identity.substr(colon + 1);
}

bool SameBytes(const std::string &a, const std::string &b)
{
    std::ifstream fa(a, std::ios::binary);
    std::ifstream fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

bool Exists(const std::string &path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0;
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

// A name too long for the file system, or below something that is no folder,
// holds no file either: a save that failed on such a name is undone whole.
int RemoveIfThere(const std::string &path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENAMETOOLONG
                   || errno == ENOTDIR
               ? 0
               : errno;
}

// Writes the journal into a temporary file beside it, locks and syncs it,
// then renames it into place: a recovery never finds it unlocked while its
// save lives. The descriptor (which holds the lock, at the journal's end)
// stays open; -1 with errno set when a step failed and nothing is left.
int PlaceLockedJournal(const std::string &journal, const std::string &text)
{
    if (InjectedFault(FileStep::OpenForWrite, journal) != 0)
        return -1;
    std::string temp = TemporaryPattern(journal);
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    int error = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    size_t done = 0;
    while (error == 0 && done < text.size()) {
        if (InjectedFault(FileStep::Write, journal) != 0) {
            error = errno;
            break;
        }
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n == 0 ? ENOSPC : errno;
        else
            done += size_t(n);
    }
    if (error == 0 && (InjectedFault(FileStep::Sync, journal) != 0 || ::fsync(fd) != 0))
        error = errno != 0 ? errno : EIO;
    if (error == 0
        && (InjectedFault(FileStep::Rename, journal) != 0
            || ::rename(temp.c_str(), journal.c_str()) != 0))
        error = errno != 0 ? errno : EIO;
    if (error != 0) {
        ::unlink(temp.c_str());
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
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

namespace {
std::atomic<int> g_heldWait{5000};
std::function<void(const std::string &)> g_heldHook;
} // namespace

void SaveGuard::SetHeldWait(int milliseconds)
{
    g_heldWait = milliseconds;
}

void SaveGuard::SetHeldHook(std::function<void(const std::string &file)> hook)
{
    g_heldHook = std::move(hook);
}

SaveGuard::SaveGuard(std::string journalFolder, Turn turn)
    : m_folder(std::move(journalFolder))
    , m_dataFolder(!m_folder.empty())
    , m_turn(turn)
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
        file.existed = Exists(file.target);
        if (file.existed) {
            file.found = Identity(file.target);
            journal += "1 " + (file.found.empty() ? std::string("-") : file.found) + " "
                       + Escape(file.target) + "\n";
        } else {
            journal += "0 " + Escape(file.target) + "\n";
        }
        m_files.push_back(file);
    }
    if (m_folder.empty() && !m_files.empty())
        m_folder = FolderOf(m_files.front().target);
    m_journal = m_folder + kJournalPrefix + m_tag + kPending;
    // A write that takes turns waits for the one running before it reads
    // the file, so it builds on what that one wrote.
    const bool clear = TakeTurn();
    errno = 0;
    // The lock tells a later start, or another program's save, that this
    // save is alive, not killed.
    if (clear)
        m_lock = PlaceLockedJournal(m_journal, journal);
    if (!clear) {
        m_held = true;
        m_files.clear();
        m_done = true;
        errno = EBUSY;
        return false;
    }
    if (m_lock < 0) {
        if (errno == 0)
            errno = EIO;
        m_failedFile = m_journal;
        m_files.clear();
        m_done = true;
        return false;
    }
    t_running.push_back(this);
    SyncFolder(m_folder);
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

int SaveGuard::Placing(const std::string &temporary, const std::string &target)
{
    if (t_running.empty())
        return 0;
    const std::string found = paths::FindForWrite(target);
    for (auto it = t_running.rbegin(); it != t_running.rend(); ++it) {
        for (Kept &file : (*it)->m_files)
            if (file.target == target || file.target == found) {
                const int error = (*it)->Note(temporary, file);
                if (error != 0)
                    errno = error;
                return error;
            }
    }
    return 0;
}

int SaveGuard::Note(const std::string &temporary, Kept &file)
{
    const std::string identity = Identity(temporary);
    if (identity.empty())
        return errno != 0 ? errno : EIO;
    // Before the rename: a rename that then fails leaves the old file, which
    // is not this identity, so the undo never takes it for this save's.
    file.placed.push_back(identity);
    // A note that cannot be written fails the writer's step with its reason
    // (a full disk, say), which the writer reports for its file.
    const std::string line = "+ " + identity + " " + Escape(file.target) + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(m_lock, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? ENOSPC : errno;
        done += size_t(n);
    }
    // On disk before the new file is: else a power cut may leave a file in
    // place that the journal does not name as this save's.
    if (::fdatasync(m_lock) != 0)
        return errno != 0 ? errno : EIO;
    return 0;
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
        && ::link(file.target.c_str(), kept.c_str()) == 0) {
        file.kept = true;
        return true;
    }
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
    file.kept = true;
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

// Puts back the old file kept for the target, but only over the file this
// save put there: another save's file stays (listed in m_left). 0, or errno.
int SaveGuard::PutBack(const Kept &file)
{
    if (!file.kept)
        return 0; // the save had not reached this file, or it was no file
    const std::string kept = KeptName(file.target, m_tag);
    if (!Exists(kept))
        return ENOENT; // the old file went: the journal stays to say so
    // A file the save never replaced is still the kept one: a rename onto
    // itself would do nothing and leave the second name.
    if (SameInode(kept, file.target))
        return ::unlink(kept.c_str()) == 0 ? 0 : errno;
    if (!Exists(file.target))
        return ::rename(kept.c_str(), file.target.c_str()) == 0 ? 0 : errno;
    const std::string now = Identity(file.target);
    // A copy kept of a file still as it was.
    if (!file.found.empty() && now == file.found)
        return RemoveIfThere(kept);
    if (!now.empty() && std::count(file.placed.begin(), file.placed.end(), now) != 0)
        return ::rename(kept.c_str(), file.target.c_str()) == 0 ? 0 : errno;
    m_left.push_back(file.target);
    return RemoveIfThere(kept);
}

// Removes a file this save made where none stood, but not one another save
// made there since. 0, or errno.
int SaveGuard::RemoveNew(const Kept &file)
{
    if (!Exists(file.target))
        return 0;
    const std::string now = Identity(file.target);
    if (!now.empty() && std::count(file.placed.begin(), file.placed.end(), now) != 0)
        return RemoveIfThere(file.target);
    m_left.push_back(file.target);
    return 0;
}

void SaveGuard::Undo()
{
    bool whole = true;
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
        const int error = it->existed ? PutBack(*it) : RemoveNew(*it);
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
    if (m_turnLock >= 0) {
        ::unlink((m_folder + kTurnLock).c_str());
        ::close(m_turnLock);
    }
    m_turnLock = -1;
    std::erase(t_running, this);
}

namespace {

// A journal as read: the files of its save, what stood at each, and the new
// files the save put in place.
struct Journal
{
    struct File
    {
        bool existed = false;
        std::string found; // empty: not recorded
        std::string target;
    };
    bool valid = false;
    bool recordsFiles = false; // of the second kind: new files are named
    std::string tag;
    std::vector<File> files;
    std::set<std::pair<std::string, std::string>> placed; // target, identity

    bool Placed(const std::string &target) const
    {
        return !recordsFiles || placed.count({target, Identity(target)}) != 0;
    }
    // Whether the file at target has the size and time stamp of a new file
    // the save put there, whatever its inode.
    bool PlacedAsCopy(const std::string &target) const
    {
        const std::string now = SizeAndTime(Identity(target));
        if (now.empty())
            return false;
        for (auto at = placed.lower_bound({target, std::string()});
             at != placed.end() && at->first == target; ++at)
            if (SizeAndTime(at->second) == now)
                return true;
        return false;
    }
    // Whether the save put any new file at target (unknown: it may have).
    bool PlacedAny(const std::string &target) const
    {
        const auto at = placed.lower_bound({target, std::string()});
        return !recordsFiles || (at != placed.end() && at->first == target);
    }
};

// "<token> <path>" of a journal line; false when there is no space.
bool SplitToken(const std::string &rest, std::string &token, std::string &path)
{
    const size_t space = rest.find(' ');
    if (space == std::string::npos || space == 0 || space + 1 >= rest.size())
        return false;
    token = rest.substr(0, space);
    path = Unescape(rest.substr(space + 1));
    return true;
}

Journal ParseJournal(const std::string &text)
{
    Journal journal;
    std::vector<std::string> lines;
    size_t start = 0;
    // A last line without its end is one a kill cut: its file was never put
    // in place, for the note comes first.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (lines.size() < 2 || lines[1].empty())
        return journal;
    if (lines[0] == kFirstLine)
        journal.recordsFiles = true;
    else if (lines[0] != kFirstLineNamesOnly)
        return journal;
    journal.tag = lines[1];
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line.size() < 3 || line[1] != ' ')
            return journal;
        const std::string rest = line.substr(2);
        Journal::File file;
        std::string token;
        if (line[0] == '0') {
            file.target = Unescape(rest);
        } else if (line[0] == '1' && !journal.recordsFiles) {
            file.existed = true;
            file.target = Unescape(rest);
        } else if (line[0] == '1' && SplitToken(rest, token, file.target)) {
            file.existed = true;
            file.found = token == "-" ? std::string() : token;
        } else if (line[0] == '+' && journal.recordsFiles && SplitToken(rest, token, file.target)) {
            journal.placed.emplace(file.target, token);
            continue;
        } else {
            return journal;
        }
        journal.files.push_back(file);
    }
    journal.valid = true;
    return journal;
}

bool EmptyFolder(const std::string &folder)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool empty = true;
    while (const dirent *e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            empty = false;
    ::closedir(dir);
    return empty;
}

// Whether nothing of a journal's save is left to put back or finish: none of
// its files is there, nor an old file kept for one, in folders that are there
// and hold something (an empty one may be the mount point of a disk away).
bool NothingLeft(const Journal &journal)
{
    bool names = false;
    for (const Journal::File &file : journal.files) {
        if (!file.existed && !journal.PlacedAny(file.target))
            continue;
        names = true;
        const std::string folder = FolderOf(file.target);
        struct stat info = {};
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || EmptyFolder(folder))
            return false;
        if (Exists(file.target) || (file.existed && Exists(KeptName(file.target, journal.tag))))
            return false;
    }
    return names;
}

// Why the files of a journal cannot be reached now (a folder gone, a disk
// not mounted yet: its mount point stands empty); empty when they can. Such a
// journal is finished by a later start, when they are back.
std::string Unreachable(const Journal &journal)
{
    for (const Journal::File &file : journal.files) {
        // A folder that never held a file of this save (a Save As into a
        // folder that was not there) leaves nothing to finish.
        if (!file.existed && !journal.PlacedAny(file.target))
            continue;
        const std::string folder = FolderOf(file.target);
        struct stat info = {};
        if (::stat(folder.c_str(), &info) != 0)
            return paths::ForMessage(folder) + ": " + std::strerror(errno);
        if (!S_ISDIR(info.st_mode))
            return paths::ForMessage(folder) + ": not a folder";
        // A file that stood there is gone, and so is the old file kept for it.
        if (file.existed && !file.found.empty() && !Exists(file.target)
            && !Exists(KeptName(file.target, journal.tag)))
            return paths::ForMessage(file.target) + ": neither it nor the old file kept for it is "
                                                    "there";
    }
    return {};
}

// Undoes one file of a save that died before it completed: 0, or errno.
// What changed after the save died stays as it is, listed in changed; what
// was put back or removed is listed in undone.
int UndoCutFile(const Journal &journal, const Journal::File &file, Recovery &result)
{
    const std::string &target = file.target;
    const auto list = [&target](std::vector<std::string> &names) {
        if (std::find(names.begin(), names.end(), target) == names.end())
            names.push_back(target);
    };
    const auto putBack = [&](const std::string &kept) {
        if (::rename(kept.c_str(), target.c_str()) != 0)
            return errno;
        list(result.undone);
        return 0;
    };
    if (!file.existed) {
        if (!Exists(target))
            return 0;
        if (!journal.Placed(target)) {
            list(result.changed); // made by someone else after the save died
            return 0;
        }
        const int error = RemoveIfThere(target);
        if (error == 0)
            list(result.undone);
        return error;
    }
    const std::string kept = KeptName(target, journal.tag);
    if (!Exists(kept)) {
        // Never kept: the save had not reached this file, which is still
        // the one it found (or the journal does not say what it found).
        if (file.found.empty() || Identity(target) == file.found)
            return 0;
        // The save's own new file stands, and the old one is gone.
        if (journal.Placed(target))
            list(result.lost);
        else
            list(result.changed);
        return 0;
    }
    // Gone since: putting the old file back replaces nothing.
    if (!Exists(target))
        return putBack(kept);
    // Not replaced by the save (a rename onto itself would do nothing and
    // leave the second name), or a copy kept of a file still as it was.
    if (SameInode(kept, target) || (!file.found.empty() && Identity(target) == file.found))
        return RemoveIfThere(kept);
    if (journal.Placed(target))
        return putBack(kept);
    // The kept file is not the one the journal noted: the folder came back
    // as a copy (new inode numbers), or lives where inodes do not last, so
    // an inode tells nothing. The save's own file is known by its size and
    // time stamp to the nanosecond, with the kept one the old file by the
    // same; anything else cannot be judged and is left, its old file kept.
    if (!file.found.empty() && Identity(kept) != file.found) {
        if (SameBytes(kept, target))
            return RemoveIfThere(kept);
        if (SizeAndTime(Identity(kept)) == SizeAndTime(file.found) && journal.PlacedAsCopy(target))
            return putBack(kept);
        result.unsure.emplace_back(target, kept);
        return 0;
    }
    // Another save, of this program or another, came after the dead one:
    // its file is the user's latest, and the old one is not put over it.
    list(result.changed);
    return RemoveIfThere(kept);
}

std::string FileList(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += "\n" + paths::ForMessage(name);
    return text;
}

void AddParagraph(std::string &text, const std::string &paragraph)
{
    if (paragraph.empty())
        return;
    text += text.empty() ? "" : "\n\n";
    text += paragraph;
}

} // namespace

std::string LeftText(const std::vector<std::string> &left)
{
    if (left.empty())
        return {};
    return "The failed save was undone, but not over these files, which another save replaced "
           "while it ran: they were left as that save wrote them."
           + FileList(left);
}

std::string Recovery::Holding(const std::vector<std::string> &targets) const
{
    for (const Unfinished &journal : unfinished)
        for (const std::string &target : targets) {
            const std::string found = paths::FindForWrite(target);
            for (const std::string &file : journal.files)
                if (file == target || file == found)
                    return journal.why;
        }
    return {};
}

std::string Recovery::Finished() const
{
    std::string text;
    for (const std::string &journal : unreadable)
        AddParagraph(text, "A save journal cannot be read: " + journal + ".");
    if (!lost.empty())
        AddParagraph(text, "A save cut short cannot be undone at these files: the old file kept "
                           "for each is gone, and each holds what the cut save wrote."
                               + FileList(lost));
    if (!changed.empty())
        AddParagraph(text, "A save cut short was undone, but not over these files, which "
                           "changed after it: they were left as they are."
                               + FileList(changed));
    if (!undone.empty())
        AddParagraph(text, "A save cut short was undone: these files are back as they were "
                           "before it."
                               + FileList(undone));
    if (!unsure.empty()) {
        std::string list;
        for (const auto &[file, kept] : unsure)
            list += "\n" + paths::ForMessage(file) + " (the old file: " + paths::ForMessage(kept)
                    + ")";
        AddParagraph(text, "A save cut short was not undone at these files, for they cannot be "
                           "told from a later save's (their folder was copied, say): they were "
                           "left as they are, each with the old file kept beside it."
                               + list);
    }
    if (!gone.empty())
        AddParagraph(text, "A save cut short was let go, for none of its files is there any "
                           "more, nor the old file kept for each: nothing was left to undo."
                               + FileList(gone));
    return text;
}

std::string Recovery::Text(const std::string &lead) const
{
    std::string text;
    if (unfinished.empty() && !failure.empty())
        AddParagraph(text, lead + failure + ".");
    for (const Unfinished &journal : unfinished)
        AddParagraph(text, lead + journal.why + ".");
    AddParagraph(text, Finished());
    return text;
}

// The turn is a lock on one file of the journal folder, shared by the
// writes of both programs that keep their journals there: a lock, not a look
// at the running journals, so that a long save (one whose failure box is
// open) does not hold these short writes, and a killed writer holds nothing.
// The holder removes the file as it lets go, so that none is left beside a
// cell; a waiter that then gets the lock of a removed file tries again.
bool SaveGuard::TakeTurn()
{
    if (m_turn == Turn::Alone || m_files.empty())
        return true;
    const std::string name = m_folder + kTurnLock;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    bool told = false;
    for (;;) {
        const int fd =
            ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat mine = {};
        if (fd < 0 || ::fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
            // No lock can be had there: the journal cannot be placed in that
            // folder either and says why, or something else stands at the
            // name and the write goes on as before there were turns.
            if (fd >= 0)
                ::close(fd);
            return true;
        }
        int locked = -1;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
        if (locked == 0) {
            struct stat there = {};
            if (::stat(name.c_str(), &there) == 0 && there.st_ino == mine.st_ino
                && there.st_dev == mine.st_dev) {
                m_turnLock = fd;
                return true;
            }
            ::close(fd); // the holder before removed it: try again
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK)
            return true; // no locks on this disk: as before there were turns
        const std::string &held = m_files.front().target;
        if (!told && g_heldHook)
            g_heldHook(held);
        told = true;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long long waited = (now.tv_sec - start.tv_sec) * 1000LL
                                 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited >= g_heldWait) {
            m_failedFile = held;
            return false;
        }
        // A write takes a fraction of a second: a short nap, then try again.
        const timespec nap{0, 10 * 1000 * 1000};
        ::nanosleep(&nap, nullptr);
    }
}

std::string SaveGuard::FailureText(int error) const
{
    const std::string reason = std::strerror(error != 0 ? error : EIO);
    if (m_held)
        return paths::ForMessage(m_failedFile)
               + " is being saved by another save, of this program or the other, that has not "
                 "ended; nothing was written: save again once it has";
    if (JournalFailed()) {
        std::string folder = m_folder;
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        const char *state = error == ENOSPC || error == EDQUOT ? "is full"
                            : error == EROFS || error == EACCES || error == EPERM
                                ? "is not writable"
                                : "cannot be written to";
        return std::string(m_dataFolder ? "the program's data folder " : "the folder ")
               + paths::ForMessage(folder) + " " + state + " (" + reason
               + "), so the save journal that makes a save all or nothing cannot be kept there";
    }
    return paths::ForMessage(m_failedFile) + ": " + reason;
}

Recovery RecoverCutSaves(const std::string &journalFolder)
{
    Recovery result;
    std::string folder = journalFolder;
    if (folder.empty())
        return result;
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
    // A journal left for later: it holds saves of the files it names.
    const auto leave = [&result](const std::string &why, std::vector<std::string> files) {
        if (result.failure.empty())
            result.failure = why;
        result.unfinished.push_back({why, std::move(files)});
    };
    for (const std::string &path : journals) {
        // A pipe or a device at a journal's name is no journal: it is
        // neither waited on nor removed, and said once. It names no file.
        std::string why;
        const int lock = OpenToRead(path, &why);
        if (lock < 0) {
            if (errno != ENOENT)
                leave(paths::ForMessage(path) + ": " + why, {});
            continue;
        }
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock); // its save is still running
            continue;
        }
        std::string text;
        if (!ReadWhole(lock, &text, &why, kJournalLimit)) {
            leave(paths::ForMessage(path) + ": " + why, {});
            ::close(lock);
            continue;
        }
        const Journal journal = ParseJournal(text);
        std::vector<std::string> names;
        for (const Journal::File &file : journal.files)
            names.push_back(file.target);
        if (!journal.valid) {
            // Moved aside, not removed: the old files it kept may be beside
            // the files it names, and the user may want them.
            const std::string aside = path + ".unreadable";
            if (!Exists(aside) && ::rename(path.c_str(), aside.c_str()) == 0) {
                SyncFolder(folder);
                result.unreadable.push_back(paths::ForMessage(path)
                                            + ": it is not a journal as these programs write "
                                              "them; it was kept as "
                                            + paths::ForMessage(aside));
            } else {
                result.unreadable.push_back(paths::ForMessage(path)
                                            + ": it is not a journal as these programs write "
                                              "them; it was left where it is");
            }
            ::close(lock);
            continue;
        }
        // A project gone for good leaves nothing to undo: its journal would
        // only hold the saves of those names for ever.
        // A complete save's journal had only its kept files left to remove.
        if (NothingLeft(journal)) {
            for (const std::string &name : names)
                RemoveTemporaries(name);
            ::unlink(path.c_str());
            SyncFolder(folder);
            for (const std::string &name : names)
                if (!EndsWith(path, kDone)
                    && std::find(result.gone.begin(), result.gone.end(), name) == result.gone.end())
                    result.gone.push_back(name);
            ::close(lock);
            continue;
        }
        if (const std::string away = Unreachable(journal); !away.empty()) {
            leave("its files cannot be reached now (" + away + "); its journal "
                      + paths::ForMessage(path)
                      + " is kept for a later start (if they are gone for good, delete that "
                        "journal to let the save go)",
                  names);
            ::close(lock);
            continue;
        }
        const bool complete = EndsWith(path, kDone);
        int error = 0;
        std::string failed;
        for (auto it = journal.files.rbegin(); it != journal.files.rend(); ++it) {
            int step = 0;
            if (complete)
                step = it->existed ? RemoveIfThere(KeptName(it->target, journal.tag)) : 0;
            else
                step = UndoCutFile(journal, *it, result);
            if (step != 0 && error == 0) {
                error = step;
                failed = it->target;
            }
            RemoveTemporaries(it->target);
        }
        if (error == 0) {
            ::unlink(path.c_str());
            SyncFolder(folder);
        } else {
            leave(paths::ForMessage(failed) + ": " + std::strerror(error), names);
        }
        ::close(lock);
    }
    return result;
}

} // namespace files
