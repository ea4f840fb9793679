#include "platform/files/AtomicFile.h"

#include "platform/files/FileFaults.h"
#include "platform/files/SaveGuard.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

constexpr time_t kStaleAfter = 60; // [s] a save takes well under a second

bool IsTemporaryOf(const std::string &name, const std::string &base)
{
    // "." + base + "." + six characters of mkstemp's alphabet.
    if (name.size() != base.size() + 8 || name[0] != '.' || name.compare(1, base.size(), base) != 0
        || name[base.size() + 1] != '.')
        return false;
    for (size_t i = base.size() + 2; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Writes bytes into an existing device, pipe or other file that is not a
// regular one: a rename would put a plain file in its place (and as root it
// may). A pipe nobody reads is an error, not a wait without end.
bool WriteThrough(const std::string &target, const std::string &bytes, struct stat *written)
{
    if (InjectedFault(FileStep::OpenForWrite, target) != 0)
        return false;
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int error = 0;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    size_t done = 0;
    while (error == 0 && done < bytes.size()) {
        if (InjectedFault(FileStep::Write, target) != 0) {
            error = errno;
            break;
        }
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n == 0 ? ENOSPC : errno;
        else
            done += static_cast<size_t>(n);
    }
    if (error == 0 && written && ::fstat(fd, written) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    errno = error;
    return error == 0;
}

} // namespace

std::string TemporaryPattern(const std::string &target)
{
    const size_t slash = target.rfind('/');
    const size_t cut = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, cut) + "." + target.substr(cut) + ".XXXXXX";
}

namespace {

// Removes temporaries of target untouched for minAge seconds or more; with
// nested, also those of its temporaries (a temporary file written through a
// temporary of its own).
void RemoveTemporariesOlderThan(const std::string &target, time_t minAge, bool nested)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty())
        return;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const time_t now = ::time(nullptr);
    const std::string outer = "." + base + ".";
    while (const dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        bool ours = IsTemporaryOf(name, base);
        if (!ours && nested && name.size() == outer.size() + 14 && name[0] == '.'
            && name.compare(1, outer.size(), outer) == 0) {
            const std::string inner = name.substr(1, outer.size() + 6);
            ours = IsTemporaryOf(inner, base) && IsTemporaryOf(name, inner);
        }
        if (!ours)
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(st.st_mode) && now - st.st_mtime >= minAge)
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

} // namespace

void RemoveStaleTemporaries(const std::string &target)
{
    RemoveTemporariesOlderThan(target, kStaleAfter, false);
}

void RemoveTemporaries(const std::string &target)
{
    RemoveTemporariesOlderThan(target, 0, true);
}

namespace {

// The temporary file beside target, synced, then renamed over it; asked is
// the name the caller gave (the same, or a link to target).
bool ReplaceFile(const std::string &target, const std::string &asked, const std::string &bytes,
                 mode_t mode, struct stat *written)
{
    RemoveStaleTemporaries(target);
    std::string tmp = TemporaryPattern(target);
    if (InjectedFault(FileStep::OpenForWrite, asked) != 0)
        return false;
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The first failure's errno is what the caller reports.
    int error = 0;
    const auto fail = [&error] {
        if (error == 0)
            error = errno != 0 ? errno : EIO;
        return false;
    };
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        if (InjectedFault(FileStep::Write, asked) != 0) {
            ok = fail();
            break;
        }
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC;
        if (n <= 0)
            ok = fail();
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && (::fchmod(fd, mode) == 0 || fail());
    if (ok && written) {
        struct stat st;
        ok = ::fstat(fd, &st) == 0 || fail();
        if (ok) {
            timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
            if (times[1].tv_nsec > 0) {
                --times[1].tv_nsec;
            } else {
                --times[1].tv_sec;
                times[1].tv_nsec = 999999999;
            }
            ok = (::futimens(fd, times) == 0 && ::fstat(fd, written) == 0) || fail();
        }
    }
    ok = ok && ((InjectedFault(FileStep::Sync, asked) == 0 && ::fsync(fd) == 0) || fail());
    if (::close(fd) != 0 && ok)
        ok = fail();
    // A save guard that covers the file notes the new one before it is in place.
    ok = ok
         && ((SaveGuard::Placing(tmp, asked) == 0 && InjectedFault(FileStep::Rename, asked) == 0
              && ::rename(tmp.c_str(), target.c_str()) == 0)
             || fail());
    if (!ok) {
        ::unlink(tmp.c_str());
        errno = error;
    }
    return ok;
}

} // namespace

bool WriteReplacing(const std::string &target, const std::string &bytes, mode_t mode,
                    struct stat *written)
{
    struct stat found;
    if (::stat(target.c_str(), &found) == 0 && !S_ISREG(found.st_mode)) {
        // A folder is refused by the open; anything else is written in place.
        return WriteThrough(target, bytes, written);
    }
    return ReplaceFile(FileToReplace(target), target, bytes, mode, written);
}

std::string FileToReplace(const std::string &target)
{
    // A symbolic link stays one: the file it names is what is replaced.
    struct stat link;
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char buffer[PATH_MAX];
        if (::realpath(target.c_str(), buffer))
            return buffer;
    }
    return target;
}

} // namespace files
