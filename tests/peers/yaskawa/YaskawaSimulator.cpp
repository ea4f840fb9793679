/*
 * Plays a robot controller on two transports, a loopback TCP server and a serial line on a
 * pseudo-terminal, each served by its own thread. Both unwrap a request into command text, pass it
 * to execute(), which works on the shared state, and wrap the Reply in their own framing. State,
 * faults and records are guarded by m_mutex; m_changeMutex guards the change count that
 * waitUntil() and holdAtGate() sleep on. Tests steer it from outside with injected faults, raw
 * replies and a gate that holds answers back until passAnswer(). stop() has to wake and join both
 * threads before the descriptors are closed.
 */
#include "YaskawaSimulator.h"

#include "../RawPty.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace peers {
namespace {

// The framing characters of the serial line. ETX closes the last block of a message and ETB a
// block that has a successor.
constexpr char SOH = 0x01, STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, DLE = 0x10, NAK = 0x15,
               ETB = 0x17;
constexpr int kPeerWaitMs = 3000; // [ms] how long the simulator waits on the link

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Sums bytes modulo 65536. The opening character itself is not counted, but an STX after a header
// is: STX 'A' ETX gives 0x41 + 0x03 = 0x44. With no SOH or STX at all, the index wraps to 0 and
// the sum starts at the first byte.
uint16_t blockCheck(const std::string &block)
{
    // Everything after the first SOH/STX up to and including the first ETX/ETB.
    size_t i = block.find_first_of(std::string{SOH, STX});
    uint16_t sum = 0;
    for (++i; i < block.size(); ++i) {
        sum = uint16_t(sum + uint8_t(block[i]));
        if (block[i] == ETX || block[i] == ETB)
            break;
    }
    return sum;
}

// Decides the form of a good reply: these commands answer with their text, the others with the
// plain "0000".
bool isDataCommand(const std::string &name)
{
    static const char *names[] = {"RSTATS", "JWAIT",  "RPOSJ",   "RJSEQ",
                                  "SAVEV",  "RALARM", "RALARMS", "IOREAD"};
    for (const char *n : names) {
        if (name == n)
            return true;
    }
    return false;
}

// Inner empty fields are kept, a trailing one is not: "4,,7" gives three parts, "4," gives one and
// an empty text gives none.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// Makes block contents legible in the event records: a carriage return becomes \r and ETX becomes
// <3>. The cast to uint8_t keeps bytes from 0x80 up from counting as negative, so they pass
// through unchanged.
std::string printable(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (uint8_t(c) < 0x20)
            out += "<" + std::to_string(int(uint8_t(c))) + ">";
        else
            out += c;
    }
    return out;
}

// Waits for the socket to hold input. [ms]
bool readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

} // namespace

YaskawaSimulator::YaskawaSimulator() = default;

YaskawaSimulator::~YaskawaSimulator() { stop(); }

bool YaskawaSimulator::startServer(uint16_t port)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return false;
    // Lets a test bind the same port again while old connections on it are still timing out.
    int yes = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // After a successful bind, getsockname replaces the requested port in address by the real one,
    // which matters when port 0 was asked for.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listenFd, 8) != 0
        || ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_port = ntohs(address.sin_port);
    // Started last, when the socket listens and m_port is known; from here on a client can be
    // served.
    m_serverThread = std::thread([this] { serverLoop(); });
    return true;
}

bool YaskawaSimulator::startSerial()
{
    if (!peers::OpenRawPty(m_masterFd, m_slaveFd, m_slavePath))
        return false;
    m_serialThread = std::thread([this] { serialLoop(); });
    return true;
}

// Announces that something a waiter may look at has changed. A count is used instead of a flag so
// that several waiters can each compare it with the value they saw. It takes m_changeMutex itself,
// so callers must have released it.
void YaskawaSimulator::changed()
{
    {
        std::lock_guard lock(m_changeMutex);
        ++m_changes;
    }
    m_changeSignal.notify_all();
}

// For conditions that depend on something outside the simulator: waiters in waitUntil() look
// again.
void YaskawaSimulator::wake() { changed(); }

// Looks at the condition once before any waiting and again after each change. The condition runs
// on the caller's thread, and a timeout of 0 still gives it a chance.
bool YaskawaSimulator::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(m_changeMutex);
    for (;;) {
        // Looked at without the lock, so the condition may ask the simulator;
        // a change meanwhile moves the count and the wait returns at once.
        const uint64_t seen = m_changes;
        lock.unlock();
        if (condition())
            return true;
        lock.lock();
        if (!m_changeSignal.wait_until(lock, end, [&] { return m_changes != seen; }))
            break;
    }
    // Time is up, but the condition may have come true since the last look, so it is asked once
    // more.
    lock.unlock();
    return condition();
}

// True when the serial thread cannot get on by itself: a thread is parked at the gate or in a job
// wait, or it is polling a line that holds nothing.
bool YaskawaSimulator::serialQuiet() const
{
    // A poll, not a count of waiting bytes: it also brings over what the
    // line still carries.
    return m_waitsAside > 0 || (m_readingLine && !readable(m_masterFd, 0));
}

// Gives up silently after limitMs, so a caller that needs certainty has to check serialQuiet()
// itself.
void YaskawaSimulator::awaitLinksTurn(int limitMs)
{
    waitUntil([this] { return serialQuiet(); }, limitMs);
    // What it wrote reaches the link's side before the link looks.
    readable(m_slaveFd, 0);
}

// Parks the calling thread while the gate is closed. The result is true just when a pass was used
// up; an open gate, a gate opened meanwhile and stop() all give false, so callers count an answer
// as passed only for a true result.
bool YaskawaSimulator::holdAtGate()
{
    if (!m_gateClosed)
        return false;
    // Raised before changed(), so a test woken by it already sees the waiting answer, and
    // passAnswer() grants no pass without this count.
    ++m_answersWaiting;
    ++m_waitsAside;
    changed();
    bool passed = false;
    std::unique_lock lock(m_changeMutex);
    for (;;) {
        // Read under the lock and before the gate and the passes are looked at: a change after
        // this point moves the count and the wait below returns at once.
        const uint64_t seen = m_changes;
        int passes = m_passes.load();
        if (!m_gateClosed || m_stop)
            break;
        if (passes > 0 && m_passes.compare_exchange_weak(passes, passes - 1)) {
            passed = true;
            break;
        }
        m_changeSignal.wait(lock, [&] { return m_changes != seen; });
    }
    // Released first because changed() takes the same mutex.
    lock.unlock();
    --m_waitsAside;
    --m_answersWaiting;
    changed();
    return passed;
}

// Starts the bookkeeping afresh whichever way the gate moves: unused passes are dropped and the
// passed count returns to 0. Opening it also releases the answers that are waiting.
void YaskawaSimulator::setAnswerGate(bool closed)
{
    m_passes = 0;
    m_answersPassed = 0;
    m_gateClosed = closed;
    changed();
}

void YaskawaSimulator::passAnswer()
{
    // One pass per answer that waits: passes never pile up for answers to come.
    int passes = m_passes.load();
    // With one answer waiting, the first call raises the passes from 0 to 1; a second call before
    // the answer has left finds 1 < 1 false and adds nothing. A failed exchange reloads passes and
    // the limit is tested again.
    while (passes < m_answersWaiting.load()
           && !m_passes.compare_exchange_weak(passes, passes + 1)) {
    }
    changed();
}

void YaskawaSimulator::answerPassed()
{
    ++m_answersPassed;
    changed();
}

int YaskawaSimulator::answersWaiting() const { return m_answersWaiting.load(); }

int YaskawaSimulator::answersPassed() const { return m_answersPassed.load(); }

// Can be called repeatedly: joined threads are no longer joinable and closed descriptors are -1.
// The flag is set before changed(), so a thread parked at the gate wakes, sees it and leaves.
void YaskawaSimulator::stop()
{
    m_stop = true;
    changed();
    if (m_serverThread.joinable())
        m_serverThread.join();
    if (m_serialThread.joinable())
        m_serialThread.join();
    // The threads use these descriptors up to their end, so closing comes after the joins.
    for (int *fd : {&m_listenFd, &m_masterFd, &m_slaveFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// ---- state ----------------------------------------------------------------

void YaskawaSimulator::setStatus(int word1, int word2)
{
    // Both words change under one lock, so RSTATS cannot report a new first word with an old
    // second one.
    std::lock_guard lock(m_mutex);
    m_status1 = word1;
    m_status2 = word2;
}

std::pair<int, int> YaskawaSimulator::status() const
{
    std::lock_guard lock(m_mutex);
    return {m_status1, m_status2};
}

void YaskawaSimulator::setRemote(bool remote)
{
    std::lock_guard lock(m_mutex);
    // Remote mode is bit 0x80 of the first status word; the other bits stay as they were.
    m_status1 = remote ? (m_status1 | 0x80) : (m_status1 & ~0x80);
}

// Bit 0x40 of the second status word, which the SVON command switches. Moves start and PMOVJ is
// accepted only while it is set.
bool YaskawaSimulator::servoOn() const
{
    std::lock_guard lock(m_mutex);
    return m_status2 & 0x40;
}

bool YaskawaSimulator::holdOn() const
{
    std::lock_guard lock(m_mutex);
    return m_status2 & 0x02;
}

// Stores the text as SAVEV will send it, without the carriage return, which is added to the reply.
void YaskawaSimulator::setVariable(int type, int number, const std::string &text)
{
    std::lock_guard lock(m_mutex);
    m_variables[{type, number}] = text;
}

// An unknown variable gives an empty string, the same as one that was set to an empty text.
std::string YaskawaSimulator::variable(int type, int number) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_variables.find({type, number});
    return it == m_variables.end() ? std::string() : it->second;
}

void YaskawaSimulator::setAnswerAllVariables(bool on)
{
    std::lock_guard lock(m_mutex);
    m_answerAllVariables = on;
}

// Sets how many reads of variable (0, 97) a move lasts. It counts for moves started later; one
// that is running keeps its number. With 0 a move is over as soon as it starts.
void YaskawaSimulator::setMoveBusyReads(int busyReads)
{
    std::lock_guard lock(m_mutex);
    m_moveBusyReads = busyReads;
}

std::vector<int> YaskawaSimulator::startedMoves() const
{
    std::lock_guard lock(m_mutex);
    return m_startedMoves;
}

int YaskawaSimulator::heldMoves() const
{
    std::lock_guard lock(m_mutex);
    return m_heldMoves;
}

bool YaskawaSimulator::moveRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_busyReadsLeft > 0;
}

// A running move overwrites these values at its next step, since it reckons from the pulses saved
// at its start.
void YaskawaSimulator::setPulses(const std::vector<long> &pulses)
{
    std::lock_guard lock(m_mutex);
    m_pulses = pulses;
}

std::vector<long> YaskawaSimulator::pulses() const
{
    std::lock_guard lock(m_mutex);
    return m_pulses;
}

// Works out where a move ends. The caller holds m_mutex and has already set m_busyReadsLeft, which
// is taken here as the length of the move.
void YaskawaSimulator::startMoveLocked(int request)
{
    m_moveStart = m_pulses;
    // The target begins as the present position, so axes without a usable variable stay where they
    // are.
    m_moveTarget = m_pulses;
    m_moveReads = m_busyReadsLeft;
    // A position variable in pulse form: "0,<count>,<count>,...".
    auto take = [this](int type, int number, size_t firstAxis, size_t axes) {
        // "0,100,200" taken from axis 0 on sets axes 0 and 1 to 100 and 200. A missing variable,
        // or one whose first field is not 0, leaves the target alone.
        const auto it = m_variables.find({type, number});
        if (it == m_variables.end())
            return;
        const auto fields = split(it->second, ',');
        if (fields.empty() || std::atoi(fields[0].c_str()) != 0)
            return;
        // Stops at whichever comes first: the axes asked for, the counts given in the text or the
        // axes that exist.
        for (size_t i = 0; i < axes && 1 + i < fields.size() && firstAxis + i < m_moveTarget.size();
             ++i)
            m_moveTarget[firstAxis + i] = std::atol(fields[1 + i].c_str());
    };
    // The request number chooses the position variables. Request 7 combines two of them, one for
    // axes 0 to 5 and one for axis 6; an unlisted number starts a move that goes nowhere.
    switch (request) {
    case 3: take(4, 1001, 0, 6); break;
    case 4: take(4, 1002, 0, 6); break;
    case 5: take(4, 1005, 0, 6); break;
    case 6: take(5, 1002, 6, 1); break;
    case 7:
        take(4, 1001, 0, 6);
        take(5, 1001, 6, 1);
        break;
    default: break;
    }
    // Without busy reads there will be no steps, so the move lands on its target now.
    if (m_moveReads <= 0)
        m_pulses = m_moveTarget;
}

// Places the axes on the straight line between start and target. It must run after m_busyReadsLeft
// was lowered: from 100 to 200 in 20 reads, the first read gives 100 + 100 * 1 / 20 = 105 and the
// last exactly 200. Multiplying before dividing keeps the integer fraction from becoming 0.
void YaskawaSimulator::advanceMoveLocked()
{
    // A pulse list of another length set during the move no longer fits the target, and the move
    // leaves it alone.
    if (m_moveReads <= 0 || m_moveTarget.size() != m_pulses.size())
        return;
    const long done = m_moveReads - m_busyReadsLeft;
    for (size_t i = 0; i < m_pulses.size() && i < m_moveStart.size(); ++i)
        m_pulses[i] = m_moveStart[i] + (m_moveTarget[i] - m_moveStart[i]) * done / m_moveReads;
}

void YaskawaSimulator::setIo(int address, int value)
{
    std::lock_guard lock(m_mutex);
    m_io[address] = value;
}

void YaskawaSimulator::setAlarms(const std::vector<SimAlarm> &alarms)
{
    std::lock_guard lock(m_mutex);
    m_alarms = alarms;
    // Status bit 0x10 follows the list, so RSTATS and the alarm commands agree.
    m_status2 = alarms.empty() ? (m_status2 & ~0x10) : (m_status2 | 0x10);
}

void YaskawaSimulator::setJobLine(const std::string &job, int line, int step)
{
    std::lock_guard lock(m_mutex);
    m_jobLineJob = job;
    m_jobLine = line;
    m_jobStep = step;
}

// Names are not checked for duplicates; DELETE removes every entry of the same name.
void YaskawaSimulator::addJob(const std::string &job)
{
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(job);
}

bool YaskawaSimulator::hasJob(const std::string &job) const
{
    std::lock_guard lock(m_mutex);
    for (const auto &j : m_jobs) {
        if (j == job)
            return true;
    }
    return false;
}

std::string YaskawaSimulator::startedJob() const
{
    std::lock_guard lock(m_mutex);
    return m_startedJob;
}

void YaskawaSimulator::setJobWait(int result, int delayMs)
{
    std::lock_guard lock(m_mutex);
    m_jobWaitResult = result;
    m_jobWaitDelayMs = delayMs;
}

// The text replaces the whole reply of that command until it is set anew, so it has to bring its
// own line end.
void YaskawaSimulator::setRawReply(const std::string &command, const std::string &text)
{
    std::lock_guard lock(m_mutex);
    m_rawReplies[command] = text;
}

// Keys differ by transport: a file sent over Ethernet is stored under its plain name, one from the
// serial line under "name@header".
std::map<std::string, std::string> YaskawaSimulator::files() const
{
    std::lock_guard lock(m_mutex);
    return m_files;
}

// Replaces what is left of an earlier injection of the same fault; the counts do not add up.
void YaskawaSimulator::injectFault(SimFault fault, int times, int errorNumber)
{
    std::lock_guard lock(m_mutex);
    m_faults[fault] = {times, errorNumber};
}

void YaskawaSimulator::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

// Uses up one occurrence of the fault if any is left. It locks m_mutex itself, so it must be
// called before the lock is taken, as execute() does. Without a fault *errorNumber keeps its
// value.
bool YaskawaSimulator::takeFault(SimFault fault, int *errorNumber)
{
    std::lock_guard lock(m_mutex);
    auto it = m_faults.find(fault);
    if (it == m_faults.end() || it->second.first <= 0)
        return false;
    --it->second.first;
    if (errorNumber)
        *errorNumber = it->second.second;
    return true;
}

std::vector<std::string> YaskawaSimulator::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<std::string> YaskawaSimulator::serverLines() const
{
    std::lock_guard lock(m_mutex);
    return m_serverLines;
}

std::vector<std::string> YaskawaSimulator::serialEvents() const
{
    std::lock_guard lock(m_mutex);
    return m_serialEvents;
}

std::vector<std::string> YaskawaSimulator::rawBlocks() const
{
    std::lock_guard lock(m_mutex);
    return m_rawBlocks;
}

// Empties the logs but leaves the controller's state alone: jobs, files, variables and started
// moves stay.
void YaskawaSimulator::clearRecords()
{
    std::lock_guard lock(m_mutex);
    m_commands.clear();
    m_serverLines.clear();
    m_serialEvents.clear();
    m_rawBlocks.clear();
}

void YaskawaSimulator::record(std::vector<std::string> &list, const std::string &entry)
{
    {
        std::lock_guard lock(m_mutex);
        list.push_back(entry);
    }
    // Called after m_mutex is released, so the two locks are not nested.
    changed();
}

// ---- the controller's command language --------------------------------------

YaskawaSimulator::Reply YaskawaSimulator::execute(const std::string &text, bool ioRead)
{
    // Recorded before the faults are looked at, so a command that is refused or met with silence
    // still shows up in commands().
    record(m_commands, text);
    Reply reply;
    const std::string body = text.substr(0, text.find('\r'));
    const size_t blank = body.find(' ');
    // An I/O read arrives as bare "address,count" without a command word; the transport tells it
    // apart and the name is supplied here.
    const std::string name = ioRead ? "IOREAD" : body.substr(0, blank);
    const std::string args =
        ioRead ? body : (blank == std::string::npos ? "" : body.substr(blank + 1));
    reply.data = isDataCommand(name);
    int error = 0;
    // Both faults return before any state is touched, so the command has no effect on the
    // controller.
    if (takeFault(SimFault::ErrorNumber, &error)) {
        reply.error = error;
        return reply;
    }
    if (takeFault(SimFault::Silence)) {
        reply.silent = true;
        return reply;
    }
    int jobWaitDelay = 0;
    {
        // The lock ends before the job wait below, so tests can still ask for and change state
        // while JWAIT is pending.
        std::lock_guard lock(m_mutex);
        if (auto raw = m_rawReplies.find(name); raw != m_rawReplies.end()) {
            // Raw texts go out as they are, also for commands without data.
            reply.data = true;
            reply.text = raw->second;
            return reply;
        }
        const auto fields = split(args, ',');
        auto jobExists = [this](const std::string &job) {
            for (const auto &j : m_jobs) {
                if (j == job)
                    return true;
            }
            return false;
        };
        if (name == "RSTATS") {
            reply.text = std::to_string(m_status1) + "," + std::to_string(m_status2) + "\r";
        } else if (name == "SVON") {
            // Any argument other than "1" switches off, and HOLD reads its argument the same way.
            m_status2 = args == "1" ? (m_status2 | 0x40) : (m_status2 & ~0x40);
        } else if (name == "HOLD") {
            m_status2 = args == "1" ? (m_status2 | 0x02) : (m_status2 & ~0x02);
            // A hold during a move ends it for good: the pulses stay where the last read left
            // them, and both move variables go to 0 so that a polling link sees the end.
            if (args == "1" && m_busyReadsLeft > 0) {
                m_busyReadsLeft = 0;
                ++m_heldMoves;
                m_variables[{0, 97}] = "0";
                m_variables[{0, 94}] = "0";
            }
        } else if (name == "RESET") {
            m_alarms.clear();
            m_status2 &= ~0x10;
        } else if (name == "CANCEL") {
        } else if (name == "START") {
            if (jobExists(args))
                m_startedJob = args;
            else
                reply.error = 2060;
        } else if (name == "DELETE") {
            if (!jobExists(args))
                reply.error = 2060;
            std::erase(m_jobs, args);
        } else if (name == "JWAIT") {
            reply.text = std::to_string(m_jobWaitResult) + "\r";
            // Copied out under the lock; the waiting itself happens after it is released.
            jobWaitDelay = m_jobWaitDelayMs;
        } else if (name == "RPOSJ") {
            for (size_t i = 0; i < m_pulses.size(); ++i)
                reply.text += (i ? "," : "") + std::to_string(m_pulses[i]);
            reply.text += "\r";
        } else if (name == "RJSEQ") {
            reply.text = m_jobLineJob + "," + std::to_string(m_jobLine) + ","
                         + std::to_string(m_jobStep) + "\r";
        } else if (name == "SAVEV" && fields.size() == 2) {
            const auto key =
                std::make_pair(std::atoi(fields[0].c_str()), std::atoi(fields[1].c_str()));
            // A move advances by being polled, not by time, which makes it repeatable. With 20
            // busy reads the first 19 answer "1" and the 20th already answers "0", because the
            // variable is looked up after the count has been lowered.
            if (key == std::make_pair(0, 97) && m_busyReadsLeft > 0) {
                --m_busyReadsLeft;
                advanceMoveLocked();
                if (m_busyReadsLeft == 0) {
                    m_variables[{0, 97}] = "0";
                    m_variables[{0, 94}] = "0";
                }
            }
            // An unknown variable is an error unless setAnswerAllVariables() is on; then types
            // from 4 up answer nine zeros and lower types a single one.
            auto it = m_variables.find(key);
            if (it != m_variables.end())
                reply.text = it->second + "\r";
            else if (!m_answerAllVariables)
                reply.error = 4010;
            else
                reply.text = key.first >= 4 ? "0,0,0,0,0,0,0,0,0\r" : "0\r";
        } else if (name == "LOADV" && fields.size() >= 3) {
            const auto key =
                std::make_pair(std::atoi(fields[0].c_str()), std::atoi(fields[1].c_str()));
            // The value may hold commas itself, so it is cut from args and not taken from fields:
            // for "4,1001,0,100" the offset is 1 + 4 + 2 = 7, which leaves "0,100".
            m_variables[key] = args.substr(fields[0].size() + fields[1].size() + 2);
            // A value other than 0 written to (0, 94) is a move request. With the servo off it is
            // merely stored and nothing starts.
            if (key == std::make_pair(0, 94) && std::atoi(m_variables[key].c_str()) != 0
                && (m_status2 & 0x40)) {
                m_startedMoves.push_back(std::atoi(m_variables[key].c_str()));
                // Set before startMoveLocked(), which copies it as the length of the move.
                m_busyReadsLeft = m_moveBusyReads;
                m_variables[{0, 97}] = m_busyReadsLeft > 0 ? "1" : "0";
                startMoveLocked(m_startedMoves.back());
            }
        } else if (name == "PMOVJ") {
            if (!(m_status2 & 0x40))
                reply.error = 2070;
        } else if (name == "IOREAD" && fields.size() == 2) {
            const int address = std::atoi(fields[0].c_str());
            const int count = std::atoi(fields[1].c_str());
            // An address that was never set reads as 0.
            for (int i = 0; i < count; ++i)
                reply.text += (i ? "," : "") + std::to_string(m_io[address + i]);
            reply.text += "\r";
        } else if (name == "RALARM") {
            // Reports the first alarm of the list, or zeros when there is none.
            const int code = m_alarms.empty() ? 0 : m_alarms.front().code;
            const int sub = m_alarms.empty() ? 0 : m_alarms.front().subCode;
            reply.text = std::to_string(code) + "," + std::to_string(sub) + ",0,0,0,0,0,0,0,0\r";
        } else if (name == "RALARMS") {
            // The list opens with a fixed empty entry of three fields, so real alarms begin at the
            // fourth field.
            reply.text = "0,0,\"\"";
            for (const SimAlarm &alarm : m_alarms) {
                reply.text += "," + std::to_string(alarm.code) + "," + std::to_string(alarm.subCode)
                              + ",\"" + alarm.text + "\"";
            }
            reply.text += "\r";
        } else {
            // Unknown commands end here, and so do SAVEV, LOADV and IOREAD with a wrong number of
            // fields.
            reply.error = 1010;
        }
    }
    // Counted as waiting aside, so serialQuiet() does not take the pause for work in progress.
    ++m_waitsAside;
    // Slept in slices of 5 ms so that stop() need not wait for the whole delay.
    for (const int64_t end = nowMs() + jobWaitDelay; nowMs() < end && !m_stop;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    --m_waitsAside;
    return reply;
}

// ---- Ethernet server ----------------------------------------------------------

void YaskawaSimulator::serverLoop()
{
    // Connections are served one at a time; the 20 ms poll lets the loop notice m_stop.
    while (!m_stop) {
        if (!readable(m_listenFd, 20))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        serveConnection(fd);
        ::close(fd);
    }
}

// Holds one dialogue: greeting line, request line, optional data, answer. A connection carries a
// single request, and the caller closes the descriptor on every way out.
void YaskawaSimulator::serveConnection(int fd)
{
    // Kept across reads, because data may arrive in the same segment as the line before it; what a
    // read does not use waits here for the next.
    std::string buffer;
    // Reads until `count` bytes or a line feed (count 0) have come. [ms]
    auto readSome = [&](size_t count, std::string &out) {
        const int64_t end = nowMs() + kPeerWaitMs;
        for (;;) {
            if (count == 0) {
                const size_t lf = buffer.find('\n');
                if (lf != std::string::npos) {
                    out = buffer.substr(0, lf + 1);
                    buffer.erase(0, lf + 1);
                    return true;
                }
            } else if (buffer.size() >= count) {
                out = buffer.substr(0, count);
                buffer.erase(0, count);
                return true;
            }
            if (m_stop || nowMs() > end)
                return false;
            if (!readable(fd, 20))
                continue;
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            // 0 means the link has closed; EAGAIN and EINTR mean nothing has come yet and the loop
            // tries again.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return false;
            if (n > 0)
                buffer.append(chunk, size_t(n));
        }
    };
    auto send = [&](const std::string &text) {
        // The delay is read afresh for every line, so setReplyDelay() takes effect in the middle
        // of a dialogue.
        const int64_t due = nowMs() + m_replyDelayMs.load();
        while (!m_stop && nowMs() < due)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    };
    // Lets the link close first, giving up once 3 seconds pass without a byte. Closing with unread
    // input would make TCP reset the connection, which could cost the link its answer.
    auto waitForClose = [&] {
        std::string ignored;
        while (readSome(1, ignored)) {}
    };

    std::string line;
    if (!readSome(0, line))
        return;
    record(m_serverLines, line);
    if (line.rfind("CONNECT Robot_access", 0) != 0) {
        send("NG: unknown\r\n");
        return;
    }
    // The greeting is held back only when m_gateConnects is set; command answers meet the gate
    // further down either way.
    if (m_gateConnects && holdAtGate())
        answerPassed();
    send("OK: Robot_access\r\n");
    if (!readSome(0, line))
        return;
    record(m_serverLines, line);
    // The request line has three words: kind, name and the number of data bytes that follow, as in
    // "HOSTCTRL_REQUEST RSTATS 0".
    const auto words = split(line.substr(0, line.find('\r')), ' ');
    if (words.size() != 3) {
        send("NG: bad request\r\n");
        return;
    }
    // These two faults strike after the greeting: one closes without a word, the other refuses the
    // request in the protocol's own form.
    if (takeFault(SimFault::DropLine))
        return;
    if (takeFault(SimFault::Refuse)) {
        send("NG: refused\r\n");
        return;
    }
    const size_t length = size_t(std::atoi(words[2].c_str()));
    if (words[0] == "FPUT_REQUEST") {
        send("OK: FPUT\r\n");
        std::string content;
        if (length > 0 && !readSome(length, content))
            return;
        {
            // File and job appear under one lock. The job is named after the file up to its first
            // dot.
            std::lock_guard lock(m_mutex);
            m_files[words[1]] = content;
            m_jobs.push_back(words[1].substr(0, words[1].find('.')));
        }
        record(m_commands, "FPUT " + words[1]);
        int error = 0;
        // With no data announced, the dialogue ends at the OK line without a final status.
        if (length > 0)
            send(takeFault(SimFault::ErrorNumber, &error)
                     ? "ERROR " + std::to_string(error) + "\r\n"
                     : "0000\r\n");
        waitForClose();
        return;
    }
    if (words[0] != "HOSTCTRL_REQUEST") {
        send("NG: bad request\r\n");
        return;
    }
    const bool ioRead = words[1] == "IOREAD";
    send("OK: " + words[1] + "\r\n");
    // Rebuilds the text a serial message would carry, so that execute() needs a single format: the
    // name alone, or name, blank and data.
    std::string text = words[1] + "\r";
    if (length > 0) {
        std::string data;
        if (!readSome(length, data))
            return;
        text = ioRead ? data : words[1] + " " + data;
    }
    const Reply reply = execute(text, ioRead);
    // The connection stays open without an answer, so the link has to run into its own timeout.
    if (reply.silent) {
        waitForClose();
        return;
    }
    // The command has been executed by now; the gate holds back the answer, not the effect.
    if (holdAtGate())
        answerPassed();
    std::string answer;
    if (reply.error > 0)
        answer = "ERROR " + std::to_string(reply.error) + "\r\n";
    else
        answer = reply.data ? reply.text : "0000\r\n";
    // The text holds no line end, so a link that reads up to one will not find it.
    if (takeFault(SimFault::Garbage))
        answer = "\x7f#~\x01garbage";
    if (takeFault(SimFault::SplitReply) && answer.size() > 1) {
        send(answer.substr(0, answer.size() / 2));
        // The pause makes it likely that the link receives the halves separately; an answer of 5
        // bytes goes as 2 and 3.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send(answer.substr(answer.size() / 2));
    } else {
        send(answer);
    }
    waitForClose();
}

// ---- serial line -----------------------------------------------------------------

int YaskawaSimulator::serialRead(int timeoutMs)
{
    // Gives one byte, or -1 at the deadline or on stop(). The line is read before the deadline is
    // tested, so a byte already there is returned even with a timeout of 0.
    const int64_t end = nowMs() + timeoutMs;
    while (!m_stop) {
        uint8_t byte = 0;
        const ssize_t n = ::read(m_masterFd, &byte, 1);
        if (n == 1)
            return byte;
        const int64_t left = end - nowMs();
        if (left <= 0)
            return -1;
        pollfd p{m_masterFd, POLLIN, 0};
        // Raised and announced just before the poll: this is the moment at which serialQuiet() may
        // find the thread idle. The poll is capped at 20 ms to notice m_stop.
        m_readingLine = true;
        changed();
        ::poll(&p, 1, int(std::min<int64_t>(left, 20)));
        m_readingLine = false;
    }
    return -1;
}

void YaskawaSimulator::serialWrite(const std::string &bytes)
{
    size_t done = 0;
    const int64_t end = nowMs() + kPeerWaitMs;
    // Carries on after partial writes and gives up after 3 seconds without telling the caller, who
    // notices through the missing acknowledgement.
    while (done < bytes.size() && nowMs() < end) {
        const ssize_t n = ::write(m_masterFd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += size_t(n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// 0 acknowledged, 21 NAK, -1 nothing usable.
int YaskawaSimulator::waitAck()
{
    // Bytes other than NAK and DLE are skipped. Both acknowledgements count as success; which of
    // the two is due is not compared.
    for (;;) {
        const int c = serialRead(kPeerWaitMs);
        if (c < 0)
            return -1;
        if (c == NAK) {
            record(m_serialEvents, "NAK");
            return 21;
        }
        if (c != DLE)
            continue;
        const int t = serialRead(kPeerWaitMs);
        if (t == '0' || t == '1') {
            record(m_serialEvents, t == '0' ? "ACK0" : "ACK1");
            return 0;
        }
        return -1;
    }
}

// Sends the block up to three times while the link answers NAK. Any other failure ends the attempt
// to send the message.
bool YaskawaSimulator::serialSendBlock(const std::string &block)
{
    const uint16_t check = blockCheck(block);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The sum is spoiled for one attempt at a time, so after a single injected fault the
        // repeat carries the right one.
        uint16_t sent = check;
        if (takeFault(SimFault::BadBlockCheck))
            sent = uint16_t(check + 1);
        std::string frame = block;
        // Low byte first: 0x0144 goes out as 44 01.
        frame.push_back(char(sent & 0xFF));
        frame.push_back(char(sent >> 8));
        // Half a frame and then nothing: the caller gives up too, so no EOT follows.
        if (takeFault(SimFault::DropLine)) {
            serialWrite(frame.substr(0, frame.size() / 2));
            return false;
        }
        serialWrite(frame);
        // The exchange clears the mark, so an answer is counted once, with its first block,
        // whatever is repeated later.
        if (std::exchange(m_countNextBlock, false))
            answerPassed();
        const int ack = waitAck();
        if (ack == 0)
            return true;
        if (ack < 0)
            return false;
    }
    return false;
}

bool YaskawaSimulator::serialSendMessage(const std::string &header, const std::string &text)
{
    bool bidTaken = false;
    // The right to send is asked for with ENQ up to three times; blocks go out only after an
    // acknowledgement.
    for (int attempt = 0; attempt < 3 && !bidTaken; ++attempt) {
        serialWrite(std::string(1, ENQ));
        bidTaken = waitAck() == 0;
    }
    if (!bidTaken)
        return false;
    // The link has taken the bid and waits for the first block.
    m_countNextBlock = holdAtGate();
    std::vector<std::string> parts{text};
    // The split reply becomes two proper blocks, the first closed by ETB and the second by ETX.
    if (takeFault(SimFault::SplitReply) && text.size() > 1)
        parts = {text.substr(0, text.size() / 2), text.substr(text.size() / 2)};
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string block;
        // The header travels in the first block alone; later ones begin with STX.
        if (i == 0)
            block = std::string(1, SOH) + header;
        block += std::string(1, STX) + parts[i];
        block.push_back(i + 1 == parts.size() ? ETX : ETB);
        if (!serialSendBlock(block))
            return false;
    }
    serialWrite(std::string(1, EOT));
    return true;
}

// Takes a complete message apart and answers it on the same thread, which then reads the link's
// acknowledgements itself.
void YaskawaSimulator::handleSerialMessage(const std::vector<std::string> &blocks)
{
    // The shortest first block has 9 bytes: SOH, six header characters, STX and the closing
    // character. The text therefore starts at index 8, and the closing character is cut off its
    // end.
    if (blocks.empty() || blocks[0].size() < 9 || blocks[0][0] != SOH)
        return;
    const std::string header = blocks[0].substr(1, 6);
    const size_t textStart = 8;
    const std::string first = blocks[0].substr(textStart, blocks[0].size() - textStart - 1);
    if (header.rfind("02,", 0) == 0) {
        // A file: the name, then data blocks.
        const std::string name = first.substr(0, first.find('\r'));
        std::string content;
        for (size_t i = 1; i < blocks.size(); ++i) {
            const std::string &b = blocks[i];
            // A transparent block has 4 bytes before its data (DLE, STX, two of length) and one
            // after, hence size - 5. An ordinary one has one on either side.
            if (b.size() >= 4 && b[0] == DLE)
                content += b.substr(4, b.size() - 5);
            else if (b.size() >= 2)
                content += b.substr(1, b.size() - 2);
        }
        {
            std::lock_guard lock(m_mutex);
            m_files[name + "@" + header] = content;
            m_jobs.push_back(name);
        }
        record(m_commands, "FILE " + header + " " + name);
        int error = 0;
        const bool refused = takeFault(SimFault::ErrorNumber, &error);
        serialSendMessage("90,000", (refused ? std::to_string(error) : std::string("0000")) + "\r");
        return;
    }
    std::string text = first;
    // A command spread over several blocks is joined without the framing characters, so execute()
    // sees one text.
    for (size_t i = 1; i < blocks.size(); ++i)
        text += blocks[i].substr(1, blocks[i].size() - 2);
    const Reply reply = execute(text, header == "04,051");
    if (reply.silent)
        return;
    // Errors and plain acknowledgements go under header 90,000, data under 90,001.
    if (reply.error > 0)
        serialSendMessage("90,000", std::to_string(reply.error) + "\r");
    else if (reply.data)
        serialSendMessage("90,001", reply.text);
    else
        serialSendMessage("90,000", "0000\r");
}

// Receives messages: ENQ opens one, each good block is collected and acknowledged, and EOT hands
// the collection to handleSerialMessage().
void YaskawaSimulator::serialLoop()
{
    std::vector<std::string> blocks;
    bool receiving = false;
    char toggle = '0';
    while (!m_stop) {
        const int c = serialRead(50);
        if (c < 0)
            continue;
        if (c == ENQ) {
            record(m_serialEvents, "ENQ");
            if (takeFault(SimFault::Refuse)) {
                serialWrite(std::string(1, NAK));
                continue;
            }
            // A new bid discards blocks of a message that never reached its EOT. The bid is
            // acknowledged with '0', the first block then with '1', the second with '0' again.
            receiving = true;
            blocks.clear();
            toggle = '0';
            serialWrite(std::string{DLE, toggle});
            continue;
        }
        if (c == EOT) {
            record(m_serialEvents, "EOT");
            // An EOT without an open message is recorded and otherwise ignored.
            if (receiving) {
                receiving = false;
                handleSerialMessage(blocks);
            }
            continue;
        }
        if (!receiving || (c != SOH && c != STX && c != DLE))
            continue;
        std::string block(1, char(c));
        bool ok = true;
        bool transparent = false;
        if (c == DLE) {
            // Transparent block: DLE STX, 16-bit length, data, ETX/ETB.
            const int stx = serialRead(kPeerWaitMs);
            const int lo = serialRead(kPeerWaitMs);
            const int hi = serialRead(kPeerWaitMs);
            if (stx != STX || lo < 0 || hi < 0)
                continue;
            transparent = true;
            block += char(stx);
            block += char(lo);
            block += char(hi);
            // Low byte first: 0x2C and 0x01 make 0x012C = 300. Reading by length lets the data
            // contain ETX or ETB without ending the block.
            const int length = lo | (hi << 8);
            for (int i = 0; i < length && ok; ++i) {
                const int b = serialRead(kPeerWaitMs);
                ok = b >= 0;
                block += char(b);
            }
            const int end = serialRead(kPeerWaitMs);
            ok = ok && end >= 0;
            block += char(end);
        } else {
            for (;;) {
                const int b = serialRead(kPeerWaitMs);
                if (b < 0) {
                    ok = false;
                    break;
                }
                block += char(b);
                if (b == ETX || b == ETB)
                    break;
            }
        }
        const int lo = serialRead(kPeerWaitMs);
        const int hi = serialRead(kPeerWaitMs);
        // A block that broke off gets neither acknowledgement nor NAK; the link has to notice by
        // its own timeout.
        if (!ok || lo < 0 || hi < 0)
            continue;
        uint16_t expected = 0;
        // Counts the data and the closing character but not the four leading bytes. blockCheck()
        // would not do here, as it stops at the first data byte that equals ETX or ETB.
        if (transparent) {
            for (size_t i = 4; i < block.size(); ++i)
                expected = uint16_t(expected + uint8_t(block[i]));
        } else {
            expected = blockCheck(block);
        }
        // Kept with its check bytes before they are compared, so rejected blocks are on record
        // too.
        record(m_rawBlocks, block + char(lo) + char(hi));
        const std::string shown =
            block.size() > 2 ? printable(block.substr(1, block.size() - 2)) : std::string();
        // Neither the collection nor the toggle moves on, so a repeated block takes the place of
        // the bad one and gets the acknowledgement that was due.
        if (expected != uint16_t(lo | (hi << 8))) {
            record(m_serialEvents, "BADCHECK");
            serialWrite(std::string(1, NAK));
            continue;
        }
        record(m_serialEvents, "BLOCK " + shown);
        blocks.push_back(block);
        toggle = toggle == '0' ? '1' : '0';
        serialWrite(std::string{DLE, toggle});
    }
}

} // namespace peers
