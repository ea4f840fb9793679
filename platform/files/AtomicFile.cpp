#include "platform/files/AtomicFile.h"

#include <cerrno>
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

} // namespace

std::string TemporaryPattern(const std::string &target)
{
    const size_t slash = target.rfind('/');
    const size_t cut = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, cut) + "." + target.substr(cut) + ".XXXXXX";
}

void RemoveStaleTemporaries(const std::string &target)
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
    while (const dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (!IsTemporaryOf(name, base))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(st.st_mode) && now - st.st_mtime >= kStaleAfter)
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

bool WriteReplacing(const std::string &target, const std::string &bytes, mode_t mode,
                    struct stat *written)
{
    RemoveStaleTemporaries(target);
    std::string tmp = TemporaryPattern(target);
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && ::fchmod(fd, mode) == 0;
    if (ok && written) {
        struct stat st;
        ok = ::fstat(fd, &st) == 0;
        if (ok) {
            timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
            if (times[1].tv_nsec > 0) {
                --times[1].tv_nsec;
            } else {
                --times[1].tv_sec;
                times[1].tv_nsec = 999999999;
            }
            ok = ::futimens(fd, times) == 0 && ::fstat(fd, written) == 0;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    int reason = ok ? 0 : (errno != 0 ? errno : EIO);
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        reason = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        errno = reason; // the caller tells the user why
    }
    return ok;
}

} // namespace files
