#pragma once
// A program of the scenarios run in a process of its own and told what to do
// one line at a time: the test's side starts it with pipes on its standard
// input and output and reads its answers with a deadline; the program's side
// takes each line as it comes, inside its own event loop, as a user's action
// reaches it, and answers in lines that reach the test at once (a kill after
// them loses none).
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace line_channel {

// A text on one line: line ends become "\n" written out.
inline std::string OneLine(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

// --- the program's side ----------------------------------------------------

// Writes an answer line to the test, unbuffered.
inline void Say(const std::string &line)
{
    const std::string text = OneLine(line) + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

// Hands each line of the standard input to `take` from the event loop; the
// input's end (the test gone) ends the program as a kill would.
class Listener
{
public:
    explicit Listener(std::function<void(const std::string &)> take)
        : m_take(std::move(take))
        , m_notifier(std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read))
    {
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Read(); });
    }

private:
    void Read()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            ::_exit(3);
        if (n < 0)
            return;
        m_pending.append(buffer, size_t(n));
        for (size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
            const std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            m_take(line);
        }
    }

    std::function<void(const std::string &)> m_take;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::string m_pending;
};

// --- the test's side -------------------------------------------------------

// A program started by exec with its standard input and output piped to the
// test and its errors appended to a file; killed when this goes.
class Child
{
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() { Kill(); }

    bool Start(const std::vector<std::string> &arguments, const std::string &errors)
    {
        Kill();
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        std::vector<std::string> words = arguments;
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // The test program's own settings (its report file, a shard) are
        // not the child's.
        std::vector<char *> env;
        for (char **variable = environ; *variable; ++variable)
            if (std::string(*variable).rfind("GTEST_", 0) != 0)
                env.push_back(*variable);
        env.push_back(nullptr);
        std::fflush(nullptr);
        const int spawned =
            ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        if (spawned != 0) {
            m_pid = 0;
            ::close(in[1]);
            ::close(out[0]);
            return false;
        }
        m_in = in[1];
        m_out = out[0];
        m_read.clear();
        m_ended = false;
        m_status = 0;
        return true;
    }

    bool Running() const { return m_pid > 0 && !m_ended; }

    // False when the program no longer reads.
    bool Tell(const std::string &line)
    {
        if (m_in < 0)
            return false;
        const std::string text = line + "\n";
        // A reader that is gone must not end the test with SIGPIPE.
        struct sigaction ignore = {}, kept = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &kept);
        const bool told = ::write(m_in, text.data(), text.size()) == ssize_t(text.size());
        ::sigaction(SIGPIPE, &kept, nullptr);
        return told;
    }

    // The next line the program said, waiting up to ms; false at its
    // output's end (it ended or was killed) or when the time ran out
    // (timedOut then says so).
    bool Hear(std::string &line, int ms, bool *timedOut = nullptr)
    {
        if (timedOut)
            *timedOut = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (const size_t end = m_read.find('\n'); end != std::string::npos) {
                line = m_read.substr(0, end);
                m_read.erase(0, end + 1);
                return true;
            }
            if (m_out < 0)
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                if (timedOut)
                    *timedOut = true;
                return false;
            }
            pollfd p{m_out, POLLIN, 0};
            const int ready = ::poll(&p, 1, int(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(m_out);
                m_out = -1;
                continue;
            }
            m_read.append(buffer, size_t(n));
        }
    }

    // Waits up to ms for the program's end: its exit code, 128 + the signal
    // that ended it, or -1 while it still runs.
    int WaitEnd(int ms)
    {
        if (m_pid <= 0)
            return -1;
        if (m_ended)
            return Code();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const pid_t ended = ::waitpid(m_pid, &m_status, WNOHANG);
            if (ended == m_pid) {
                m_ended = true;
                Close();
                return Code();
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return -1;
            // Its output's end comes with it; a closed output only waits.
            if (m_out >= 0) {
                pollfd p{m_out, POLLIN, 0};
                ::poll(&p, 1, 50);
                if (p.revents & (POLLIN | POLLHUP)) {
                    char buffer[4096];
                    const ssize_t n = ::read(m_out, buffer, sizeof buffer);
                    if (n > 0)
                        m_read.append(buffer, size_t(n));
                    else if (n == 0) {
                        ::close(m_out);
                        m_out = -1;
                    }
                }
            } else {
                ::usleep(20000);
            }
        }
    }

    void Kill()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &m_status, 0);
            m_ended = true;
        }
        Close();
    }

private:
    int Code() const
    {
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
    }
    void Close()
    {
        if (m_in >= 0)
            ::close(m_in);
        if (m_out >= 0)
            ::close(m_out);
        m_in = m_out = -1;
    }

    pid_t m_pid = 0;
    int m_in = -1, m_out = -1;
    std::string m_read;
    bool m_ended = false;
    int m_status = 0;
};

} // namespace line_channel
