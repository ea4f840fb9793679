#pragma once
// A pseudo-terminal in raw mode for a simulated serial peer: the master side
// non-blocking for the peer, the far end held open so the line lives between
// the link's own opens and closes.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace peers {

inline bool OpenRawPty(int &masterFd, int &slaveFd, std::string &slavePath)
{
    masterFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (masterFd < 0 || ::grantpt(masterFd) != 0 || ::unlockpt(masterFd) != 0)
        return false;
    ::fcntl(masterFd, F_SETFL, ::fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    slavePath = ::ptsname(masterFd);
    slaveFd = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd < 0)
        return false;
    for (int fd : {slaveFd, masterFd}) {
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return true;
}

} // namespace peers
