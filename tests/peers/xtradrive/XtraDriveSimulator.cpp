/*
 * Plays servo drives on the master side of a pseudo terminal. A thread collects characters up to a
 * carriage return, has the request checked and carried out on the addressed axis, and writes the
 * reply frame back. Tests script the axes and faults and read the results from their own threads,
 * so both sides share the state under m_mutex. The helpers at, flags and answer don't lock; their
 * caller must hold the mutex already.
 */
#include "XtraDriveSimulator.h"

#include "../RawPty.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace peers {

namespace {

// Gives -1 for anything but 0-9 and A-F; lower case digits count as malformed too.
int Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The bytes of "N" LL body CS, or an empty list for anything else.
std::vector<uint8_t> ReadRequest(const std::string &text)
{
    // Example: "N0667000192" holds 06 67 00 01 92. The length 06 counts the hex digits of the
    // three body bytes, and the sum is 0x100, so its low byte is zero. The result is 67 00 01.
    std::vector<uint8_t> bytes;
    // Five characters are the least that hold a length and a checksum, which keeps bytes.size() -
    // 2 below from wrapping round.
    if (text.size() < 5 || text[0] != 'N' || (text.size() - 1) % 2 != 0)
        return {};
    unsigned sum = 0;
    for (size_t i = 1; i + 1 < text.size(); i += 2) {
        const int high = Hex(text[i]);
        const int low = Hex(text[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes.push_back(uint8_t(high * 16 + low));
        sum += bytes.back();
    }
    // Length, then the body, then the checksum that makes the sum zero.
    if (bytes.front() != (bytes.size() - 2) * 2 || (sum & 0xFF) != 0)
        return {};
    return std::vector<uint8_t>(bytes.begin() + 1, bytes.end() - 1);
}

} // namespace

XtraDriveSimulator::XtraDriveSimulator() = default;

XtraDriveSimulator::~XtraDriveSimulator() { stop(); }

int64_t XtraDriveSimulator::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool XtraDriveSimulator::start()
{
    if (!peers::OpenRawPty(m_masterFd, m_slaveFd, m_slavePath))
        return false;
    // Must be cleared before the thread starts, or loop would end at once after an earlier stop.
    m_stop = false;
    m_thread = std::thread([this] { loop(); });
    return true;
}

void XtraDriveSimulator::stop()
{
    // The thread is joined before the descriptors are closed, as it still reads and writes the
    // master. Setting them to -1 lets the destructor call stop again without a second close.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (int *fd : {&m_masterFd, &m_slaveFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Creates the axis on first use. The const readers use find instead, so asking about an unknown
// axis adds nothing.
XtraDriveSimulator::Axis &XtraDriveSimulator::at(int axis) { return m_axes[axis]; }

void XtraDriveSimulator::setEmergency(int axis, bool on)
{
    std::lock_guard lock(m_mutex);
    at(axis).emergency = on;
}

void XtraDriveSimulator::setAlarm(int axis, bool on)
{
    std::lock_guard lock(m_mutex);
    at(axis).alarm = on;
}

bool XtraDriveSimulator::controlOn(int axis) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_axes.find(axis);
    return it != m_axes.end() && it->second.controlOn;
}

void XtraDriveSimulator::addProgram(int axis, int label, int runMs)
{
    std::lock_guard lock(m_mutex);
    at(axis).programs[label] = runMs;
}

bool XtraDriveSimulator::programRunning(int axis) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_axes.find(axis);
    return it != m_axes.end() && it->second.runningUntil > NowMs();
}

std::vector<int> XtraDriveSimulator::startedPrograms(int axis) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_axes.find(axis);
    return it == m_axes.end() ? std::vector<int>{} : it->second.started;
}

void XtraDriveSimulator::setVariable(int axis, int number, int32_t value)
{
    std::lock_guard lock(m_mutex);
    at(axis).variables[number] = value;
}

int32_t XtraDriveSimulator::variable(int axis, int number) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_axes.find(axis);
    if (it == m_axes.end())
        return 0;
    auto v = it->second.variables.find(number);
    return v == it->second.variables.end() ? 0 : v->second;
}

bool XtraDriveSimulator::hasVariable(int axis, int number) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_axes.find(axis);
    return it != m_axes.end() && it->second.variables.count(number) != 0;
}

void XtraDriveSimulator::setArrayElement(int axis, int index, int32_t value)
{
    std::lock_guard lock(m_mutex);
    at(axis).arrays[index] = value;
}

int32_t XtraDriveSimulator::arrayElement(int axis, int index) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_axes.find(axis);
    if (it == m_axes.end())
        return 0;
    auto v = it->second.arrays.find(index);
    return v == it->second.arrays.end() ? 0 : v->second;
}

// Spoils the next given number of requests, whatever they contain; errorCode matters for
// ErrorReply alone.
void XtraDriveSimulator::injectFault(DriveFault fault, int times, int errorCode)
{
    std::lock_guard lock(m_mutex);
    m_fault = fault;
    m_faultTimes = times;
    m_errorCode = errorCode;
}

void XtraDriveSimulator::setSilent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

// Waits for the first valid request whose first body byte is kind, then disarms itself.
void XtraDriveSimulator::faultAt(int kind, DriveFault fault)
{
    std::lock_guard lock(m_mutex);
    m_faultAtKind = kind;
    m_faultAt = fault;
}

std::vector<std::string> XtraDriveSimulator::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void XtraDriveSimulator::clearRecords()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// Builds the status byte afresh on each call, so a program's running bit drops by itself once its
// time is over. Control on without emergency, alarm or program gives 0x08 + 0x01 + 0x02 = 0x0B.
uint8_t XtraDriveSimulator::flags(int axis)
{
    const Axis &a = at(axis);
    uint8_t f = 0x08; // servo ready
    if (!a.emergency)
        f |= 0x01;
    if (a.controlOn)
        f |= 0x02;
    if (a.alarm)
        f |= 0x04;
    if (a.runningUntil > NowMs())
        f |= 0x10;
    return f;
}

// Counterpart of ReadRequest. Body 01 53 0B has length 06 and sum 0x65, so the checksum is 0x9B
// and the text "N0601530B9B" plus the carriage return. With badChecksum it ends in 9C.
std::string XtraDriveSimulator::frame(const std::vector<uint8_t> &body, bool badChecksum) const
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "N";
    unsigned sum = unsigned(body.size() * 2);
    const auto hex = [&](uint8_t b) {
        text += digits[b >> 4];
        text += digits[b & 15];
    };
    hex(uint8_t(body.size() * 2));
    for (uint8_t b : body) {
        hex(b);
        sum += b;
    }
    hex(uint8_t((0x100 - (sum & 0xFF)) + (badChecksum ? 1 : 0)));
    return text + "\r";
}

std::string XtraDriveSimulator::answer(const std::string &request)
{
    // Recorded before any fault applies, so requests() also shows those that got no reply or were
    // malformed.
    m_requests.push_back(request);
    DriveFault fault = DriveFault::None;
    if (m_faultTimes > 0) {
        fault = m_fault;
        --m_faultTimes;
    }
    const std::vector<uint8_t> requestBody = ReadRequest(request);
    // A fault armed for this kind overrides the counted one, which has still used up one of its
    // times.
    if (m_faultAtKind >= 0 && !requestBody.empty() && requestBody[0] == m_faultAtKind) {
        m_faultAtKind = -1;
        fault = m_faultAt;
        // Silence armed this way lasts beyond this request, until setSilent(false); counted
        // silence covers its own requests only.
        m_silent = m_silent || fault == DriveFault::Silence;
    }
    if (m_silent || fault == DriveFault::Silence)
        return {};
    if (fault == DriveFault::Garbled)
        return "N?#garbled#\r";
    // Spoils the reply alone: the command below is still carried out.
    const bool badChecksum = fault == DriveFault::BadChecksum;
    const std::vector<uint8_t> &body = requestBody;
    // Too short to name an axis, or rejected by ReadRequest, which returns an empty body.
    if (body.size() < 3)
        return frame({0, 'X', 0, 1, 0}, badChecksum); // unknown command
    const uint8_t kind = body[0];
    const int axis = body[2];
    // High byte first: 01 02 gives 258.
    const auto u16 = [&](size_t at) { return int(body[at]) << 8 | body[at + 1]; };
    const auto s32 = [&](size_t at) {
        return int32_t(uint32_t(body[at]) << 24 | uint32_t(body[at + 1]) << 16
                       | uint32_t(body[at + 2]) << 8 | uint32_t(body[at + 3]));
    };
    const auto put32 = [](std::vector<uint8_t> &out, int32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(uint32_t(v) >> shift));
    };
    Axis &a = at(axis);
    // Comes before the switch, so a refused command leaves the axis unchanged.
    if (fault == DriveFault::ErrorReply)
        return frame({uint8_t(axis), 'X', kind, uint8_t(m_errorCode), flags(axis)}, badChecksum);
    const auto acknowledge = [&] {
        return frame({uint8_t(axis), 'K', kind, flags(axis)}, badChecksum);
    };
    switch (kind) {
    case 0x67: // status poll
        return frame({uint8_t(axis), 'S', flags(axis)}, badChecksum);
    case 'E':
        if (body.size() != 4)
            break;
        a.controlOn = body[3] == 1;
        return acknowledge();
    case 'T':
        // Zero lies before any current time, so the program counts as ended immediately.
        a.runningUntil = 0;
        return acknowledge();
    case 'N': {
        if (body.size() != 4)
            break;
        // An unknown label is refused with code 3 and isn't listed as started.
        auto program = a.programs.find(body[3]);
        if (program == a.programs.end())
            return frame({uint8_t(axis), 'X', kind, 3, flags(axis)}, badChecksum);
        a.started.push_back(body[3]);
        a.runningUntil = NowMs() + program->second;
        return acknowledge();
    }
    case 'H': {
        if (body.size() != 5)
            break;
        std::vector<uint8_t> reply{uint8_t(axis), 'V', kind, flags(axis), 1, 0};
        // Variable numbers are signed: FF FF means -1. Reading an unset number stores it with 0,
        // after which hasVariable reports it.
        put32(reply, a.variables[int16_t(u16(3))]);
        return frame(reply, badChecksum);
    }
    case 0xA0: {
        if (body.size() != 5)
            break;
        std::vector<uint8_t> reply{uint8_t(axis), 0xA0, body[3], body[4]};
        // Array indexes are unsigned, unlike variable numbers: FF FF means 65535.
        put32(reply, a.arrays[u16(3)]);
        return frame(reply, badChecksum);
    }
    case 'Q':
        if (body.size() != 9)
            break;
        // Bytes 3 and 4 hold the number, 5 to 8 the value.
        a.variables[int16_t(u16(3))] = s32(5);
        return acknowledge();
    case 0x9E:
        if (body.size() != 9)
            break;
        a.arrays[u16(3)] = s32(5);
        return acknowledge();
    default:
        break;
    }
    // Reached by unknown kinds and by known ones with the wrong length.
    return frame({uint8_t(axis), 'X', kind, 1, flags(axis)}, badChecksum);
}

void XtraDriveSimulator::loop()
{
    std::string buffer;
    while (!m_stop) {
        pollfd p{m_masterFd, POLLIN, 0};
        // The 20 ms limit lets the loop notice m_stop while no data arrives.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char chunk[256];
        const ssize_t n = ::read(m_masterFd, chunk, sizeof chunk);
        if (n <= 0)
            continue;
        for (ssize_t i = 0; i < n; ++i) {
            // The buffer outlives a read, so a request may arrive in pieces, and one read may hold
            // several.
            if (chunk[i] != '\r') {
                buffer += chunk[i];
                continue;
            }
            std::string reply;
            {
                // Held only while the reply is built, so tests aren't blocked during a slow write.
                std::lock_guard lock(m_mutex);
                reply = answer(buffer);
            }
            buffer.clear();
            size_t written = 0;
            // An empty reply, meaning silence, skips this loop. A partial write continues from
            // where it ended; a failed one is retried after 1 ms until stop.
            while (written < reply.size() && !m_stop) {
                const ssize_t w = ::write(m_masterFd, reply.data() + written,
                                          reply.size() - written);
                if (w > 0)
                    written += size_t(w);
                else
                    ::usleep(1000);
            }
        }
    }
}

} // namespace peers
