/*
 * Plays a TCP peer on the loopback interface, both receiving and sending. A background thread
 * takes one connection at a time, gathers its bytes, parses them into one frame and appends it to
 * a list guarded by a mutex, which the test's own thread waits on and copies. The static functions
 * build fixed-layout records, wrap them in a 64-byte header and a 520-byte message, and send them
 * over a new connection. Start reserves the port with a lock file before binding; Stop gives up
 * both, while Leave closes the socket but keeps the reservation.
 */
#include "CellStationSimulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

// Lowest byte first, whatever the host's byte order: 0x01020304 becomes 04 03 02 01. The string
// must already reach to at + 4.
void Put32(std::string &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = char(v >> (8 * i));
}
void Put16(std::string &b, size_t at, uint16_t v)
{
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}
uint32_t Get32(const std::string &b, size_t at)
{
    uint32_t v = 0;
    // The uint8_t cast keeps a byte such as 0x80 from being sign-extended into the bits above its
    // own.
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(b[at + size_t(i)])) << (8 * i);
    return v;
}
uint16_t Get16(const std::string &b, size_t at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
// Copies at most size - 1 bytes and writes no terminator: the closing zero comes from the
// zero-filled string. A 30-byte field thus holds 29 characters.
void PutText(std::string &b, size_t at, size_t size, const std::string &t)
{
    std::memcpy(&b[at], t.data(), std::min(t.size(), size - 1));
}
std::string CText(const std::string &b, size_t at, size_t size)
{
    std::string t = b.substr(at, size);
    return t.substr(0, t.find('\0'));
}

int Connect(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

CellStationSimulator::CellStationSimulator() = default;
CellStationSimulator::~CellStationSimulator()
{
    Stop();
    // After Leave, Stop returns at once and the port lock is still held, so it is let go here.
    UnlockPort();
}

bool CellStationSimulator::LockPort(uint16_t port)
{
    if (m_portLock >= 0 && m_lockedPort == port)
        return true;
    UnlockPort();
    // Tests run side by side, each with its simulators: one whose manager
    // is away (Leave) has closed its socket, and another test's simulator
    // taking the port meanwhile would get this one's reports. The lock goes
    // with the process, however it ends.
    const std::string path = "/tmp/kestrane-cellstation-" + std::to_string(port) + ".lock";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return true; // no lock to be had: the port alone decides
    // Each open has a lock of its own, so this also keeps two simulators in one process apart.
    // LOCK_NB makes a taken port fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_portLock = fd;
    m_lockedPort = port;
    return true;
}

void CellStationSimulator::UnlockPort()
{
    if (m_portLock >= 0)
        ::close(m_portLock);
    m_portLock = -1;
    m_lockedPort = 0;
}

bool CellStationSimulator::Start(uint16_t port)
{
    if (port == 0) {
        // The cell link refuses peers above port 10000: take a free one
        // below, above the stations' ports (station numbers 8000 to 8799
        // listen on 8700 to 9499).
        static uint16_t next = uint16_t(9500 + ::getpid() % 500);
        for (int tries = 0; tries < 1000; ++tries) {
            // Wraps from 9999 to 9500. Process id 1234 begins at 9500 + 234 = 9734 and so tries
            // 9735 first. Being static, the counter moves on from one simulator to the next.
            next = uint16_t(next >= 9999 ? 9500 : next + 1);
            if (Start(next))
                return true;
        }
        return false;
    }
    if (!LockPort(port))
        return false;
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listen < 0)
        return false;
    const int yes = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
        || ::listen(m_listen, 16) != 0) {
        ::close(m_listen);
        m_listen = -1;
        UnlockPort();
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    // Set before the thread starts, since AcceptLoop would end at once on finding it false.
    m_running = true;
    m_thread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CellStationSimulator::Stop()
{
    // The exchange makes a second call do nothing. The thread is joined before the socket is
    // closed, so the loop does not poll a closed descriptor.
    if (!m_running.exchange(false))
        return;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listen);
    m_listen = -1;
    UnlockPort();
}

void CellStationSimulator::AcceptLoop()
{
    while (m_running) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        if (m_mode == ReceiveMode::DropUnread) {
            ::close(fd);
            continue;
        }
        ReadConnection(fd);
    }
}

void CellStationSimulator::ReadConnection(int fd)
{
    std::string bytes;
    char buffer[2048];
    // Fixed once per connection and not moved on by arriving data, so a sender that keeps the line
    // open is cut off at m_idleLimit. The bytes read up to then still make a frame.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_idleLimit.load());
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 50) <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, size_t(n));
    }
    ::close(fd);
    if (bytes.empty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.push_back(Parse(bytes));
    m_changed.notify_all();
}

void CellStationSimulator::Leave()
{
    if (!m_running.exchange(false))
        return;
    if (m_thread.joinable())
        m_thread.join();
    // Closing the socket would reset what the kernel already took for it.
    for (;;) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            break;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            break;
        ReadConnection(fd);
    }
    ::close(m_listen);
    // The lock is kept, so this object can Start on the same port again without another simulator
    // having taken it.
    m_listen = -1;
}

CellStationSimulator::Frame CellStationSimulator::Parse(const std::string &bytes)
{
    Frame f;
    f.bytes = bytes;
    // A text frame is plain text; a binary one whose send counter is 47
    // also begins with '/', and has zero bytes.
    if (!bytes.empty() && bytes[0] == '/' && bytes.find('\0') == std::string::npos) {
        f.text = true;
        return f;
    }
    if (bytes.size() < 64)
        return f;
    f.on = int32_t(Get32(bytes, 0));
    f.sname = CText(bytes, 8, 30);
    f.sch = int32_t(Get32(bytes, 40));
    f.sip = CText(bytes, 44, 16);
    f.idwm = Get16(bytes, 60);
    std::string m = bytes.substr(64);
    // Padding makes the fixed offsets below valid for a cut-off message: 100 bytes received leave
    // 36 of body, and the length at 514 then reads as 0.
    m.resize(520, '\0');
    f.messageId = Get16(m, 0);
    f.data = m.substr(2, 512);
    // The length as sent, not held to the 512 bytes of data, so a reader must check against both.
    f.dataLength = Get16(m, 514);
    f.flag = int32_t(Get32(m, 516));
    return f;
}

// Counts all frames since the last ClearFrames, not just new ones. False means the time ran out
// first.
bool CellStationSimulator::WaitForFrames(size_t count, int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [&] { return m_frames.size() >= count; });
}

std::vector<CellStationSimulator::Frame> CellStationSimulator::Frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

void CellStationSimulator::ClearFrames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
}

// Uses the same offsets that Parse reads, so the two must change together. Bytes 4 to 7, 38 to 39
// and 62 to 63 stay zero.
std::string CellStationSimulator::Header(int32_t on, const std::string &sname, int32_t sch,
                                         uint16_t idwm)
{
    std::string h(64, '\0');
    Put32(h, 0, uint32_t(on));
    PutText(h, 8, 30, sname);
    Put32(h, 40, uint32_t(sch));
    PutText(h, 44, 16, "127.0.0.1");
    Put16(h, 60, idwm);
    return h;
}

// The id is at 0, the data from 2, the length at 514 and the flag at 516. A record above 512 bytes
// is cut, and the length then says 512.
std::string CellStationSimulator::Message(uint16_t id, const std::string &record)
{
    std::string m(520, '\0');
    Put16(m, 0, id);
    std::memcpy(&m[2], record.data(), std::min<size_t>(record.size(), 512));
    Put16(m, 514, uint16_t(std::min<size_t>(record.size(), 512)));
    Put32(m, 516, 1);
    return m;
}

std::string CellStationSimulator::TaskRecord(int32_t taskId, int32_t count,
                                             const std::string &program,
                                             const std::string &parameters, int32_t reserved)
{
    std::string r(98, '\0');
    Put32(r, 0, uint32_t(reserved));
    Put32(r, 4, uint32_t(taskId));
    Put32(r, 8, uint32_t(count));
    // Copied without PutText, so the text may fill all 6 bytes, or all 80 of the parameters, with
    // no closing zero.
    std::memcpy(&r[12], program.data(), std::min<size_t>(program.size(), 6));
    std::memcpy(&r[18], parameters.data(), std::min<size_t>(parameters.size(), 80));
    return r;
}

std::string CellStationSimulator::CommandTextRecord(int32_t front, const std::string &text)
{
    std::string r(36, '\0');
    Put32(r, 0, uint32_t(front));
    PutText(r, 4, 32, text);
    return r;
}

std::string CellStationSimulator::QcRecord(const std::string &rescanProgram, int32_t rescan,
                                           float low, float high)
{
    std::string r(54, '\0');
    PutText(r, 4, 6, rescanProgram);
    Put32(r, 10, uint32_t(rescan));
    // Carries the bits of each float unchanged into Put32: 1.0f is 0x3F800000 and goes out as 00
    // 00 80 3f.
    uint32_t v;
    std::memcpy(&v, &low, 4);
    Put32(r, 14, v);
    std::memcpy(&v, &high, 4);
    Put32(r, 18, v);
    return r;
}

std::string CellStationSimulator::MakeFrame(uint16_t id, const std::string &record,
                                        const std::string &sender)
{
    return Header(1, sender, 0, id) + Message(id, record);
}

bool CellStationSimulator::Send(uint16_t port, const std::string &bytes, size_t chunk, int pauseMs)
{
    return Send(port, bytes, chunk, [pauseMs] {
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    });
}

bool CellStationSimulator::Send(uint16_t port, const std::string &bytes, size_t chunk,
                                const std::function<void()> &betweenPieces)
{
    const int fd = Connect(port);
    if (fd < 0)
        return false;
    bool ok = true;
    size_t at = 0;
    while (ok && at < bytes.size()) {
        // A chunk of 0 sends everything in one piece. For 584 bytes and a chunk of 200 the pieces
        // are 200, 200 and 184, and betweenPieces runs twice, not after the last.
        const size_t n = chunk ? std::min(chunk, bytes.size() - at) : bytes.size() - at;
        // A partial send counts as a failure. MSG_NOSIGNAL turns a closed peer into an error
        // return instead of a SIGPIPE.
        ok = ::send(fd, bytes.data() + at, n, MSG_NOSIGNAL) == ssize_t(n);
        at += n;
        if (ok && at < bytes.size())
            betweenPieces();
    }
    ::close(fd);
    return ok;
}

// Holds a connection open for the given time and closes it without a byte. False means only that
// the connection failed.
bool CellStationSimulator::SendNothing(uint16_t port, int milliseconds)
{
    const int fd = Connect(port);
    if (fd < 0)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    ::close(fd);
    return true;
}
