#pragma once
// A display with OpenGL for tests of the shipped program's 3D cell window.
#include "FrameTestSupport.h"

#include <QElapsedTimer>
#include <QOpenGLContext>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace virtual_display {

// The 3D control draws with OpenGL, which the offscreen platform lacks: a
// virtual X server of the test's own gives the application a display, as on
// a user's desktop. Only a process whose application is not made yet can
// use it.
class XServer
{
public:
    ~XServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool Start(const char *screen)
    {
        for (int n = 200 + ::getpid() % 50; n < 300; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            // A socket left without its lock is no server of ours either.
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")
                || std::filesystem::exists(socket))
                continue;
            const std::string display = ":" + std::to_string(n);
            const char *argv[] = {"Xvfb",  display.c_str(), "-screen", "0",
                                  screen,  "-nolisten",     "tcp",     nullptr};
            if (posix_spawnp(&m_pid, "Xvfb", nullptr, nullptr, const_cast<char **>(argv), environ)
                != 0) {
                m_pid = 0;
                return false;
            }
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 10000) {
                if (std::filesystem::exists(socket)) {
                    setenv("DISPLAY", display.c_str(), 1);
                    return true;
                }
                if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                    m_pid = 0;
                    break; // the number was taken meanwhile: the next one
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (m_pid > 0) {
                ::kill(m_pid, SIGTERM);
                ::waitpid(m_pid, nullptr, 0);
                m_pid = 0;
                return false;
            }
        }
        return false;
    }

private:
    pid_t m_pid = 0;
};

// The application on a display with OpenGL; false when none can be had.
inline bool AppWithOpenGL(const char *screen = "1600x1200x24")
{
    static XServer server;
    if (!QCoreApplication::instance() && server.Start(screen))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    widgetApp();
    QOpenGLContext context;
    return context.create();
}

} // namespace virtual_display
