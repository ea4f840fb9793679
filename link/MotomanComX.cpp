/*
 * Drives a serial port through a POSIX terminal device in raw, non-blocking mode. The settings are
 * plain fields that take effect at the next Open, so they have to be set before it. Open publishes
 * the descriptor and `isOpen` only after the port is configured, and the other operations test
 * `isOpen` first. Reads take just what is already waiting, while writes retry until a time limit.
 */
#include "link/MotomanComX.h"
#include "link/LinkSettings.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tandrix {
namespace {

speed_t speedFor(int baud)
{
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        // B0 marks an unsupported speed here, and Open refuses it before touching the device.
        return B0;
    }
}

constexpr int kWriteLimitMs = 1000; // [ms] the port's write time-out

} // namespace

CMotomanComX::CMotomanComX() = default;

CMotomanComX::~CMotomanComX()
{
    if (fd >= 0)
        ::close(fd);
}

std::string CMotomanComX::devicePath() const { return serialDevicePath(portNumber); }

int CMotomanComX::SetDefaults()
{
    if (isOpen)
        return kTransportFailed;
    abort = 0;
    portNumber = 1;
    byteSize = 8;
    flowControl = 2;
    parity = 0;
    stopBits = 0;
    baudRate = 9600;
    return kTransportDone;
}

int CMotomanComX::Open()
{
    if (isOpen)
        return kTransportFailed;
    const speed_t speed = speedFor(baudRate);
    // The byteSize range also protects the table lookup below, where 5 to 8 become indexes 0 to 3.
    if (speed == B0 || byteSize < 5 || byteSize > 8 || parity > 4 || stopBits > 2)
        return kTransportFailed;
    // O_NONBLOCK keeps the open from waiting for a carrier and makes a full output queue show up
    // in Write as EAGAIN. O_NOCTTY keeps the port from becoming the controlling terminal.
    const int port = ::open(devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port < 0) {
        NoteFailure("cannot open " + devicePath() + " (" + errorClause(errno) + ")");
        return kTransportFailed;
    }
    termios tio{};
    if (::tcgetattr(port, &tio) != 0) {
        NoteFailure(devicePath() + " is not a serial port");
        ::close(port);
        return kTransportFailed;
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // Cleared first because the device keeps the settings of its previous user, and the steps
    // below only add bits.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= sizes[byteSize - 5];
    // With CMSPAR the parity bit is constant: PARODD makes it 1 (mark), without PARODD it is 0
    // (space).
    switch (parity) {
    case 1:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        tio.c_cflag |= PARENB;
        break;
    case 3:
        tio.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 4:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (parity != 0)
        tio.c_iflag |= INPCK;
    if (stopBits != 0)
        tio.c_cflag |= CSTOPB; // the line has no one-and-a-half: two stop bits
    if (flowControl & 2)
        tio.c_cflag |= CRTSCTS;
    if (flowControl & 4) {
        tio.c_iflag |= IXON | IXOFF;
        tio.c_cc[VSTART] = 0x11;
        tio.c_cc[VSTOP] = 0x13;
    }
    // With both at 0 a read returns at once with whatever is there; waiting is left to the
    // callers.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(port, TCSANOW, &tio) != 0) {
        ::close(port);
        return kTransportFailed;
    }
    ::ioctl(port, TIOCEXCL);
    ::tcflush(port, TCIOFLUSH);
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(port, TIOCMBIS, &lines); // a pseudo-terminal has no modem lines
    fd = port;
    isOpen = 1;
    return kTransportDone;
}

int CMotomanComX::Reopen()
{
    // The result is ignored, so a port that was already closed is simply opened.
    Close();
    return Open();
}

int CMotomanComX::CloseChecked() { return Close() ? kTransportDone : kTransportFailed; }

int CMotomanComX::Close()
{
    if (!isOpen)
        return kTransportFailed;
    // Has to come before `isOpen` is cleared, since OutputEmpty reports true for a closed port,
    // and the flush below discards whatever is still queued.
    WaitOutputEmpty();
    isOpen = 0;
    int lines = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIC, &lines);
    ::tcflush(fd, TCIOFLUSH);
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    fd = -1;
    return kTransportDone;
}

bool CMotomanComX::HasInput()
{
    if (!isOpen)
        return false;
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

bool CMotomanComX::OutputEmpty()
{
    if (!isOpen)
        return true;
    int queued = 0;
    // A failed query counts as empty, so a loop waiting for the output to drain can end.
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0)
        return true;
    return queued == 0;
}

int CMotomanComX::Read(uint8_t *buffer, int count, int *got)
{
    *got = 0;
    if (!isOpen || count <= 0)
        return kTransportFailed;
    int waiting = 0;
    // Nothing waiting is reported as kTransportFailed with `*got` at 0. With 3 bytes waiting and a
    // count of 10, 3 are requested.
    if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting <= 0)
        return kTransportFailed;
    const ssize_t n = ::read(fd, buffer, size_t(std::min(count, waiting)));
    *got = n > 0 ? int(n) : 0;
    return kTransportDone;
}

int CMotomanComX::Write(const uint8_t *bytes, int count)
{
    if (!isOpen || count <= 0)
        return kTransportFailed;
    // One deadline covers the whole buffer, not each piece. On failure part of it may already be
    // on the line.
    const int64_t end = nowMs() + kWriteLimitMs;
    int written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd, bytes + written, size_t(count - written));
        if (n > 0) {
            written += int(n);
            continue;
        }
        // A full queue or an interrupted call is no failure: the loop waits up to 10 ms for room
        // and tries the remaining bytes again.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return kTransportFailed;
        const int64_t left = end - nowMs();
        if (left <= 0)
            return kTransportFailed;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, int(std::min<int64_t>(left, 10)));
    }
    return kTransportDone;
}

void CMotomanComX::Release()
{
    if (isOpen)
        Close();
}

} // namespace tandrix
