#pragma once
// A named pipe in place of a file that a program may wrongly read: a reader
// held on it past a deadline is let through by a writer that opens and
// closes it at once, so that a test fails on the wait instead of hanging.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

class ReaderRescue
{
public:
    explicit ReaderRescue(std::string path)
        : m_path(std::move(path))
        , m_thread([this] {
            std::unique_lock lock(m_mutex);
            while (!m_done) {
                if (m_wake.wait_for(lock, std::chrono::seconds(20), [this] { return m_done; }))
                    break;
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_rescued = true;
                    ::close(fd);
                }
            }
        })
    {}
    ~ReaderRescue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    bool Rescued() const { return m_rescued; }

private:
    std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_rescued{false};
    std::thread m_thread;
};
