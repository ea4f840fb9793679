// Keeping the newest lines of a log file.
#include "platform/log/LogTrim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

bool ReadAll(int fd, std::string &out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            // A signal that arrives before any byte was read is no failure: the read is tried
            // again.
            if (errno == EINTR)
                continue;
            return false;
        }
        out.append(buffer, size_t(n));
    }
}

bool WriteAll(int fd, const std::string &bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        // A write may take fewer bytes than asked, so each pass goes on from the first byte not
        // yet taken.
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += size_t(n);
    }
    return true;
}

} // namespace

std::string NewestLines(const std::string &text, size_t keep)
{
    if (text.size() <= keep)
        return text;
    // At least 1 here, so from - 1 cannot wrap. Searching from one byte earlier keeps a line that
    // starts exactly at the cut: of "aa\nbbb\ncc\n" (10 bytes), keep 7 gives from 3 and finds the
    // line end at 2, leaving "bbb\ncc\n"; keep 6 finds the one at 6, leaving "cc\n".
    const size_t from = text.size() - keep;
    // The line that holds the cut is dropped whole: its start lies before it.
    const size_t end = text.find('\n', from - 1);
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

bool KeepNewestLines(const std::string &path, size_t keep, size_t *kept)
{
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat status = {};
    std::string text;
    const bool read = ::fstat(in, &status) == 0 && S_ISREG(status.st_mode) && ReadAll(in, text);
    ::close(in);
    if (!read)
        return false;
    const std::string newest = NewestLines(text, keep);
    std::string temporary = path + ".XXXXXX";
    const int out = ::mkstemp(temporary.data());
    if (out < 0)
        return false;
    // mkstemp creates the file for its owner only, so the old permission bits are put back. The
    // fsync comes before the rename, so that the name does not pass to data still unwritten.
    const bool written =
        WriteAll(out, newest) && ::fchmod(out, status.st_mode & 07777) == 0 && ::fsync(out) == 0;
    // Closing comes first in the condition, so the descriptor is released even when writing
    // failed.
    if (::close(out) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (kept)
        *kept = newest.size();
    return true;
}

bool AppendWholeLine(FILE *file, const std::string &line)
{
    const int fd = ::fileno(file);
    std::fflush(file);
    // Measured after the flush, so that earlier buffered output counts as before this line.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fflush(file) == 0)
        return true;
    const int reason = errno != 0 ? errno : EIO;
    ::__fpurge(file);
    std::clearerr(file);
    // Truncating leaves the file offset where it was, so it is moved back too.
    if (end >= 0 && ::ftruncate(fd, end) == 0)
        ::lseek(fd, end, SEEK_SET);
    errno = reason;
    return false;
}

} // namespace platform
