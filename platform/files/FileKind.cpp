// Refusing what is not a file before reading it: a pipe or a device read as
// a file waits for ever or never ends.
#include "platform/files/FileKind.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

// What an entry of this mode is, as a user names it; empty for a file.
const char *KindName(mode_t mode)
{
    if (S_ISREG(mode))
        return "";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "something else";
}

std::string Refusal(const char *kind) { return std::string("it is not a file but ") + kind; }

// The errno a refused kind reads as to callers that keep only a number.
int KindError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

} // namespace

std::string NotAFile(const std::string &path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ELOOP ? Refusal("a symbolic link loop") : std::string();
    const char *kind = KindName(st.st_mode);
    return *kind ? Refusal(kind) : std::string();
}

std::string NotAFolder(const std::string &path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ELOOP ? "it is not a folder but a symbolic link loop" : std::string();
    if (S_ISDIR(st.st_mode))
        return {};
    return std::string("it is not a folder but ")
           + (S_ISREG(st.st_mode) ? "a file" : KindName(st.st_mode));
}

namespace {

// Opens without waiting and keeps the descriptor only for a regular file.
int OpenRegular(const std::string &path, int flags, mode_t mode, std::string *why)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (fd < 0) {
        const int error = errno;
        if (why) {
            // A socket cannot be opened at all (ENXIO): say what it is.
            const std::string kind = NotAFile(path);
            *why = kind.empty() ? std::strerror(error) : kind;
        }
        errno = error;
        return -1;
    }
    struct stat st = {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int error = known ? KindError(st.st_mode) : errno;
        if (why)
            *why = known ? Refusal(KindName(st.st_mode)) : std::string(std::strerror(error));
        ::close(fd);
        errno = error;
        return -1;
    }
    // Reads and writes of a regular file never wait; the flag is cleared
    // all the same.
    const int kept = ::fcntl(fd, F_GETFL);
    if (kept >= 0)
        ::fcntl(fd, F_SETFL, kept & ~O_NONBLOCK);
    return fd;
}

} // namespace

int OpenToRead(const std::string &path, std::string *why)
{
    // Without O_NONBLOCK a pipe with no writer holds the open for ever.
    return OpenRegular(path, O_RDONLY, 0, why);
}

int OpenToWrite(const std::string &path, int flags, mode_t mode, std::string *why)
{
    // A pipe with no reader refuses the open at once (ENXIO) instead of
    // holding it; one with a reader is refused by its kind.
    return OpenRegular(path, flags, mode, why);
}

bool ReadWhole(const std::string &path, std::string *out, std::string *why, size_t limit)
{
    const int fd = OpenToRead(path, why);
    if (fd < 0)
        return false;
    const bool read = ReadWhole(fd, out, why, limit);
    const int error = errno;
    ::close(fd);
    errno = error;
    return read;
}

bool ReadWhole(int fd, std::string *out, std::string *why, size_t limit)
{
    out->clear();
    const auto tooLarge = [&](size_t seen) {
        if (why)
            *why = "it is too large (" + std::to_string(seen) + " bytes; at most " + std::to_string(limit) + ")";
        out->clear();
        errno = EFBIG;
        return false;
    };
    // Room for the whole file at once: a file of megabytes grown piece by
    // piece is copied again at every step. A file that grows meanwhile is
    // still read to its end, up to the limit.
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        if (static_cast<uintmax_t>(st.st_size) > limit)
            return tooLarge(static_cast<size_t>(st.st_size));
        out->reserve(static_cast<size_t>(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            if (why)
                *why = std::strerror(error);
            errno = error;
            return false;
        }
        if (n == 0)
            break;
        if (static_cast<size_t>(n) > limit - out->size())
            return tooLarge(out->size() + static_cast<size_t>(n));
        out->append(buffer, static_cast<size_t>(n));
    }
    return true;
}

} // namespace files
