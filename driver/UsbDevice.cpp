// The controller's character device: plain POSIX file calls, an exclusive
// lock for "not shared", and a bounded wait for each reply.
#include "driver/UsbDevice.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace driver::usb {
namespace {

class CharacterDevice final : public UsbDevice
{
public:
    explicit CharacterDevice(int readLimitMs)
        : m_readLimitMs(readLimitMs)
    {}
    ~CharacterDevice() override { Close(); }

    bool Open(const std::string &path, int &error) override
    {
        Close();
        struct stat st{};
        if (path.empty() || ::stat(path.c_str(), &st) != 0) {
            error = path.empty() ? ENOENT : errno;
            return false;
        }
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            ::close(fd);
            return false;
        }
        m_fd = fd;
        return true;
    }

    void Close() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool IsOpen() const override { return m_fd >= 0; }

    long Write(const uint8_t *data, size_t size, int &error) override
    {
        if (m_fd < 0) {
            error = EBADF;
            return -1;
        }
        for (;;) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n >= 0)
                return long(n);
            if (errno != EINTR) {
                error = errno;
                return -1;
            }
        }
    }

    long Read(uint8_t *data, size_t size, int &error) override
    {
        if (m_fd < 0) {
            error = EBADF;
            return -1;
        }
        pollfd p{m_fd, POLLIN, 0};
        for (;;) {
            const int ready = ::poll(&p, 1, m_readLimitMs);
            if (ready == 0)
                return 0;
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                return -1;
            }
            if (p.revents & (POLLERR | POLLNVAL)) {
                error = EIO;
                return -1;
            }
            const ssize_t n = ::read(m_fd, data, size);
            if (n >= 0)
                return long(n);
            if (errno != EINTR && errno != EAGAIN) {
                error = errno;
                return -1;
            }
            if (errno == EAGAIN)
                return 0;
        }
    }

private:
    int m_fd = -1;
    int m_readLimitMs;
};

} // namespace

std::unique_ptr<UsbDevice> MakeCharacterDevice(int readLimitMs)
{
    return std::make_unique<CharacterDevice>(readLimitMs);
}

} // namespace driver::usb
