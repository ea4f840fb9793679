#pragma once
// A virtual X server of the process's own (Xvfb), for what needs a display
// with OpenGL: the 3D view draws with it, which the offscreen platform lacks.
// Only a process whose application is not made yet can use it; Start sets
// DISPLAY, the caller chooses the platform.
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class VirtualDisplay
{
public:
    // A bus address that is refused at once, so that no bus is launched.
    static constexpr const char *kNoSessionBus = "disabled:";

    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;
    ~VirtualDisplay() { Stop(); }

    // screen: width x height x depth, as Xvfb takes it. Xvfb picks a free
    // display number itself and tells it once it takes connections, so two
    // test runs on one machine never share a server.
    bool Start(const std::string &screen = "1600x1200x24")
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        // No auto-repeat: a key that xdotool holds down longer than the
        // repeat delay (a process descheduled on a busy machine between its
        // press and release) would type its letter twice.
        const char *argv[] = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                              screen.c_str(), "-nolisten",  "tcp", "-r",      nullptr};
        // The server dies with this process, however that ends.
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            // The write end as descriptor 3, without close-on-exec.
            if (fds[1] == 3 ? ::fcntl(3, F_SETFD, 0) != 0 : ::dup2(fds[1], 3) != 3)
                ::_exit(127);
            ::execvp(argv[0], const_cast<char **>(argv));
            ::_exit(127);
        }
        const bool spawned = m_pid > 0;
        ::close(fds[1]);
        if (!spawned) {
            m_pid = 0;
            ::close(fds[0]);
            return false;
        }
        // The number and a newline; end of file when the server gave up.
        // The wait is generous: on a machine busy with other test runs the
        // server has taken over 30 s to start, and a reader that gave up
        // then made it end ("Cannot write display number").
        std::string number;
        pollfd reader{fds[0], POLLIN, 0};
        while (::poll(&reader, 1, 180000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            Stop();
            return false;
        }
        m_display = ":" + number;
        setenv("DISPLAY", m_display.c_str(), 1);
        // Qt's accessibility on X asks for the session bus; without an
        // address the bus library forks a launcher from its own thread, and
        // under a sanitizer that child can hang on a lock another thread held,
        // and the test with it. This display has no bus to find.
        setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, 0);
        return true;
    }
    void Stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = 0;
    }
    // ":n" once started.
    const std::string &Name() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
};
