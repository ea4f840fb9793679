#pragma once
// A named pipe that a program may wrongly wait on, and a reader that frees
// the program after a deadline: a test then fails on the wait instead of
// hanging for ever.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

class PipeRescue
{
public:
    // Makes the pipe at path (whatever stood there goes first).
    explicit PipeRescue(std::string path,
                        std::chrono::milliseconds deadline = std::chrono::seconds(20))
        : m_path(std::move(path))
    {
        ::unlink(m_path.c_str());
        made = ::mkfifo(m_path.c_str(), 0600) == 0;
        m_thread = std::thread([this, deadline] { Watch(deadline); });
    }
    ~PipeRescue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    PipeRescue(const PipeRescue &) = delete;
    PipeRescue &operator=(const PipeRescue &) = delete;

    // True once the program waited on the pipe past the deadline.
    bool Rescued() const { return m_rescued; }

    bool made = false;

private:
    void Watch(std::chrono::milliseconds deadline)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, deadline, [this] { return m_done; }))
            return;
        lock.unlock();
        // A reader lets a waiting writer's open through; its lines are read
        // away so that it does not wait again on a full pipe.
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_rescued = true;
        char buffer[4096];
        for (;;) {
            {
                std::lock_guard stop(m_mutex);
                if (m_done)
                    break;
            }
            pollfd p{fd, POLLIN, 0};
            // Past the writer's end the pipe reads as empty at once.
            if (fd < 0 || ::poll(&p, 1, 50) <= 0 || ::read(fd, buffer, sizeof buffer) <= 0) {
                // Nothing to read: wait for the end of the test or a new writer.
                std::unique_lock idle(m_mutex);
                m_wake.wait_for(idle, std::chrono::milliseconds(50), [this] { return m_done; });
            }
        }
        if (fd >= 0)
            ::close(fd);
    }

    const std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_rescued{false};
    std::thread m_thread;
};
