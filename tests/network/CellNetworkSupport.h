#pragma once
// Shared pieces of the cell-network tests: a scratch folder, a dBASE table
// writer and an event loop that runs until a condition holds.
#include <QApplication>
#include <QDir>
#include <QTcpServer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace celltest {

inline QApplication &App()
{
    static int argc = 1;
    static char name[] = "test_cell_network";
    static char *argv[] = {name, nullptr};
    static QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance())
                                   ? qobject_cast<QApplication *>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    return *app;
}

// Processes events until done() or the time is up; the result of done().
// The default is generous: the link's own waits run on the wall clock, and a
// busy machine stretches them; a wait that must end early names its time.
inline bool RunUntil(const std::function<bool()> &done, int milliseconds = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

inline void RunFor(int milliseconds)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A port below 10000 (the link refuses peers above) that nobody listens on
// while it lives: it stays bound without listening, so connections to it are
// refused, and no other test program can take it meanwhile.
class ClosedLowPort
{
public:
    ClosedLowPort()
    {
        for (uint16_t p = 9990; p > 9000 && !m_port; --p) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(p);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                m_fd = fd;
                m_port = p;
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    ~ClosedLowPort() { Release(); }
    // For a peer of the test's own to listen there.
    void Release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    ClosedLowPort(const ClosedLowPort &) = delete;
    ClosedLowPort &operator=(const ClosedLowPort &) = delete;
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// A dBASE III table of character fields.
inline std::string DbfBytes(const std::vector<std::pair<std::string, int>> &fields,
                            const std::vector<std::vector<std::string>> &records)
{
    const size_t headerLength = 32 + 32 * fields.size() + 1;
    size_t recordLength = 1;
    for (const auto &f : fields)
        recordLength += size_t(f.second);
    std::string b(headerLength, '\0');
    b[0] = 0x03;
    const uint32_t count = uint32_t(records.size());
    for (int i = 0; i < 4; ++i)
        b[4 + size_t(i)] = char(count >> (8 * i));
    b[8] = char(headerLength);
    b[9] = char(headerLength >> 8);
    b[10] = char(recordLength);
    b[11] = char(recordLength >> 8);
    for (size_t i = 0; i < fields.size(); ++i) {
        const size_t at = 32 + 32 * i;
        b.replace(at, std::min<size_t>(fields[i].first.size(), 10), fields[i].first.substr(0, 10));
        b[at + 11] = 'C';
        b[at + 16] = char(fields[i].second);
    }
    b[headerLength - 1] = 0x0D;
    for (const auto &r : records) {
        b += ' ';
        for (size_t i = 0; i < fields.size(); ++i) {
            std::string v = i < r.size() ? r[i] : std::string();
            v.resize(size_t(fields[i].second), ' ');
            b += v;
        }
    }
    b += char(0x1A);
    return b;
}

inline void WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The message-id table: fields 2 and 5 carry (from, to).
inline std::string IdTable(const std::vector<std::pair<int, int>> &pairs)
{
    std::vector<std::vector<std::string>> records;
    for (const auto &p : pairs)
        records.push_back({"X", std::to_string(p.first), "", "", std::to_string(p.second)});
    return DbfBytes({{"NAME", 8}, {"FROMID", 6}, {"NOTE", 4}, {"KIND", 2}, {"TOID", 6}}, records);
}

} // namespace celltest
