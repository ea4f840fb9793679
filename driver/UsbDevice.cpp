// The controller's character device: plain POSIX file calls, an exclusive
// lock for "not shared", and a bounded wait for each reply and each packet.
#include "driver/UsbDevice.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace driver::usb {
namespace {

using Clock = std::chrono::steady_clock;

// Rounded up, because a remainder of 0.4 ms cut to 0 would make poll return at once and the caller
// spin until the deadline. A passed deadline gives 0, since poll takes a negative time as waiting
// without end.
int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// The descriptor is a plain field, so opening, closing, reading and writing belong to one thread
// at a time. Cancel touches only the atomic flag and the event descriptor, which is why other
// threads may call it.
class CharacterDevice final : public UsbDevice
{
public:
    CharacterDevice(int readLimitMs, int writeLimitMs)
        : m_readLimitMs(readLimitMs)
        , m_writeLimitMs(writeLimitMs)
        , m_cancelFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {}
    ~CharacterDevice() override
    {
        Close();
        if (m_cancelFd >= 0)
            ::close(m_cancelFd);
    }

    bool Open(const std::string &path, int &error) override
    {
        Close();
        struct stat st{};
        // An empty path never reaches stat, so errno would hold an old value; ENOENT is set by
        // hand.
        if (path.empty() || ::stat(path.c_str(), &st) != 0) {
            error = path.empty() ? ENOENT : errno;
            return false;
        }
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            return false;
        }
        // The lock is advisory: it keeps out programs that also ask for it. LOCK_NB makes a held
        // lock an immediate error, and that error is saved before close can change errno.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            ::close(fd);
            return false;
        }
        // Every wait is the link's own, bounded one: the calls never block.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            error = errno;
            ::close(fd);
            return false;
        }
        // Stored only after every step has succeeded, so an open device is also locked and
        // non-blocking.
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
        // One deadline covers all retries, so interruptions and repeated waits cannot stretch the
        // write beyond its limit.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_writeLimitMs);
        for (;;) {
            if (m_cancelled) {
                error = ECANCELED;
                return -1;
            }
            // Tries first and waits only when the device is full. A short count goes back as it
            // is; the link treats it as a failed packet.
            const ssize_t n = ::write(m_fd, data, size);
            if (n >= 0)
                return long(n);
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN) {
                error = errno;
                return -1;
            }
            const int ready = WaitReady(POLLOUT, MsLeft(deadline), error);
            if (ready < 0)
                return -1;
            if (ready == 0) {
                error = ETIMEDOUT; // the device takes no packet: a stuck controller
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
        const int ready = WaitReady(POLLIN, m_readLimitMs, error);
        // Both outcomes pass straight through: 0 for a silent device and -1 with error already
        // set.
        if (ready <= 0)
            return ready;
        for (;;) {
            const ssize_t n = ::read(m_fd, data, size);
            if (n >= 0)
                return long(n);
            if (errno == EINTR)
                continue;
            // The device was reported ready but had nothing after all; that counts as no reply,
            // not as a failure.
            if (errno == EAGAIN)
                return 0;
            error = errno;
            return -1;
        }
    }

    void Cancel() override
    {
        // The flag comes first, so a thread woken by the event already finds it set. The event is
        // never read back, so it stays signalled and ends every later wait too.
        m_cancelled = true;
        if (m_cancelFd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_cancelFd, &one, sizeof one);
        }
    }

private:
    // 1 when the device is ready for events, 0 when limitMs passed first, -1
    // with error set on a failure or a cancel.
    int WaitReady(short events, int limitMs, int &error)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            if (m_cancelled) {
                error = ECANCELED;
                return -1;
            }
            pollfd p[2] = {{m_fd, events, 0}, {m_cancelFd, POLLIN, 0}};
            // Without an event descriptor only the device is polled; a cancel is then noticed when
            // the wait ends.
            const int ready = ::poll(p, m_cancelFd >= 0 ? 2 : 1, MsLeft(deadline));
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                return -1;
            }
            // Tested before the timeout, so a cancelled wait is not mistaken for a silent device.
            if (m_cancelled) {
                error = ECANCELED;
                return -1;
            }
            if (ready == 0)
                return 0;
            if (p[0].revents & (POLLERR | POLLNVAL)) {
                error = EIO;
                return -1;
            }
            // A hang-up counts as ready: the read or write that follows then finds out what
            // happened.
            if (p[0].revents & (events | POLLHUP))
                return 1;
        }
    }

    int m_fd = -1;
    int m_readLimitMs;
    int m_writeLimitMs;
    int m_cancelFd;
    // Not reset by Open, so a cancelled object is of no more use and the link makes a new device
    // for its next start.
    std::atomic<bool> m_cancelled{false};
};

} // namespace

std::unique_ptr<UsbDevice> MakeCharacterDevice(int readLimitMs, int writeLimitMs)
{
    return std::make_unique<CharacterDevice>(readLimitMs, writeLimitMs);
}

} // namespace driver::usb
