#pragma once
// A virtual X server of the process's own (Xvfb), for what needs a display
// with OpenGL: the 3D view draws with it, which the offscreen platform lacks.
// Only a process whose application is not made yet can use it; Start sets
// DISPLAY, the caller chooses the platform.
#include <QElapsedTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;
    ~VirtualDisplay() { Stop(); }

    // screen: width x height x depth, as Xvfb takes it.
    bool Start(const std::string &screen = "1600x1200x24")
    {
        namespace fs = std::filesystem;
        for (int n = 200 + ::getpid() % 50; n < 300; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            // A socket left without its lock is no server of ours either.
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") || fs::exists(socket))
                continue;
            const std::string display = ":" + std::to_string(n);
            const char *argv[] = {"Xvfb",         display.c_str(), "-screen", "0",
                                  screen.c_str(), "-nolisten",     "tcp",     nullptr};
            if (posix_spawnp(&m_pid, "Xvfb", nullptr, nullptr, const_cast<char **>(argv), environ)
                != 0) {
                m_pid = 0;
                return false;
            }
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 10000) {
                if (fs::exists(socket)) {
                    m_display = display;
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
                Stop();
                return false;
            }
        }
        return false;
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
