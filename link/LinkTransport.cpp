/*
 * Reads a file for download whole into memory, and finds the table of a transport by its open
 * type.
 */
#include "link/LinkTransport.h"

#include "link/LinkResults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tandrix {

int readDownloadFile(const std::string &path, std::string &bytes)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a missing name or a path through something that is no folder means "no such file"; a
    // file that exists but denies access is refused.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? kNotDownloaded : kFileRefused;
    struct stat status = {};
    // A folder opens as well as a file does, and reads as an error.
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    char buffer[4096];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        else
            bytes.append(buffer, size_t(n));
    }
    ::close(fd);
    if (!ok) {
        // Earlier rounds may have stored part of the file, so it is dropped.
        bytes.clear();
        return kFileRefused;
    }
    return kDone;
}

const TransportOps *transportForOpenType(int openType)
{
    static const TransportOps *const known[] = {&kSerialTransport, &kEServerTransport};
    for (const TransportOps *ops : known) {
        if (ops->openType == openType)
            return ops;
    }
    return nullptr;
}

} // namespace tandrix
