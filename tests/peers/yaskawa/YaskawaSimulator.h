#pragma once
// A robot controller simulator for tests: serves the controller's Ethernet
// server protocol on 127.0.0.1 and its serial block transmission on a
// pseudo-terminal, keeps a small controller state, can inject faults and
// records what it received. A link finds it through TANDRIX_PORT (or port 80
// when started there) and TANDRIX_COM<n> set to serialDevice().
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace peers {

enum class SimFault {
    None,
    Refuse,        // TCP: "NG" to the request header; serial: NAK to the bid
    ErrorNumber,   // the command is refused with the given error number
    Silence,       // the request is taken but never answered
    DropLine,      // TCP: connection closed after the header; serial: reply cut mid-block
    SplitReply,    // the reply comes in two pieces (TCP) or two blocks (serial)
    BadBlockCheck, // serial: a reply block carries a wrong block check
    Garbage,       // TCP: the reply is bytes of no reply's shape, without a line end
};

struct SimAlarm
{
    int code = 0;
    int subCode = 0;
    std::string text;
};

class YaskawaSimulator
{
public:
    YaskawaSimulator();
    ~YaskawaSimulator();
    YaskawaSimulator(const YaskawaSimulator &) = delete;
    YaskawaSimulator &operator=(const YaskawaSimulator &) = delete;

    // Ethernet server on 127.0.0.1; port 0 takes an ephemeral one.
    bool startServer(uint16_t port = 0);
    uint16_t serverPort() const { return m_port; }
    // Serial line on a pseudo-terminal; the link opens serialDevice().
    bool startSerial();
    std::string serialDevice() const { return m_slavePath; }
    void stop();

    // Controller state. Status word 1 bit 0x80 is remote mode, status word 2
    // bit 0x40 servo on, bit 0x02 hold, bit 0x10 an alarm is pending.
    void setStatus(int word1, int word2);
    std::pair<int, int> status() const;
    void setRemote(bool remote);
    bool servoOn() const;
    bool holdOn() const;
    // Variable values as the controller writes them in its replies,
    // e.g. "12" or "0,100,200,300,400,500,600,0".
    void setVariable(int type, int number, const std::string &text);
    std::string variable(int type, int number) const;
    void setPulses(const std::vector<long> &pulses);
    void setIo(int address, int value);
    void setAlarms(const std::vector<SimAlarm> &alarms);
    void setJobLine(const std::string &job, int line, int step);
    void addJob(const std::string &job);
    bool hasJob(const std::string &job) const;
    std::string startedJob() const;
    void setJobWait(int result, int delayMs);
    // Raw reply text for one command name (overrides the built-in reply),
    // e.g. setRawReply("RPOSJ", "1,2,3\r").
    void setRawReply(const std::string &command, const std::string &text);
    std::map<std::string, std::string> files() const;

    // Resident jobs. With answerAllVariables every variable that was never
    // written reads as zero, as on a real controller. A non-zero write of the
    // request byte B094 while the servo is on starts a move: the busy byte
    // B097 reads 1 for the next `busyReads` reads, then the job ends (B097 and
    // B094 back to 0). Hold ends a running move at once.
    void setAnswerAllVariables(bool on);
    void setMoveBusyReads(int busyReads);
    // A started move whose target variable holds pulses (form 0) carries the
    // axes there: each busy read moves them a share of the way, the end puts
    // them on the target, and hold leaves them where they are. Request 3 and
    // 7 go to P1001 (7 also BP1001), 4 to P1002, 5 to P1005, 6 to BP1002; a
    // base position moves the axis after the six robot axes.
    std::vector<long> pulses() const;
    // Request codes of the moves started so far, and the moves ended by hold.
    std::vector<int> startedMoves() const;
    int heldMoves() const;
    bool moveRunning() const;

    // TCP: every line the server sends comes this late (0: at once). [ms]
    void setReplyDelay(int ms) { m_replyDelayMs = ms; }
    // TCP, paced by the test instead of the clock: while the gate is closed
    // the answer to each request (after its command is recorded) waits until
    // passAnswer lets it through, so a link waits, and pumps, as long as the
    // test wants. answersWaiting: answers held at the gate now. On the serial
    // line the answer's first block waits, once the link has taken its bid;
    // it counts as passed once it is written.
    void setAnswerGate(bool closed);
    // With the gate closed, the answer to each connection's CONNECT line
    // waits at the gate too: the link is then between two requests, the next
    // one's command not yet sent.
    void setGateConnects(bool on) { m_gateConnects = on; }
    void passAnswer();
    int answersWaiting() const;
    int answersPassed() const; // answers the gate has let through since it closed

    // Waits until `condition` holds: it is looked at again whenever something
    // is recorded, the gate moves or wake() is called. False when timeoutMs
    // passed first. The condition may call the simulator. [ms]
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
    // Makes the waiters look again, for conditions on the caller's own state.
    void wake();
    // For the pump hook of a link on the serial line, on the link's thread:
    // returns once the simulator waits on the link (it reads, and nothing the
    // link sent is unread) or on purpose (a job wait's delay, the gate), and
    // what it wrote meanwhile has reached the link's side. A simulator that a
    // busy machine slows is so waited for, never taken for a silent
    // controller, while the link's time limits still run out on one. [ms]
    void awaitLinksTurn(int limitMs);

    // Faults: the next `times` requests (or, for bad block checks, blocks) meet it.
    void injectFault(SimFault fault, int times = 1, int errorNumber = 0);
    void clearFaults();

    // What arrived: command texts as sent ("SVON 1\r"; I/O reads as their
    // data text), TCP protocol lines, and the serial line's events ("ENQ",
    // "ACK0", "ACK1", "NAK", "EOT", "BLOCK <header or text>", "BADCHECK").
    std::vector<std::string> commands() const;
    std::vector<std::string> serverLines() const;
    std::vector<std::string> serialEvents() const;
    std::vector<std::string> rawBlocks() const; // serial blocks with their checks
    void clearRecords();

private:
    struct Reply
    {
        bool data = false; // a data reply (header 90,001) or a plain status
        int error = 0;     // > 0: refused with this number
        std::string text;  // reply text, ended by CR
        bool silent = false;
    };

    Reply execute(const std::string &text, bool ioRead);
    void startMoveLocked(int request);
    void advanceMoveLocked();
    bool takeFault(SimFault fault, int *errorNumber = nullptr);
    void record(std::vector<std::string> &list, const std::string &entry);

    // Waits while the gate is closed; true when a pass let the answer go.
    bool holdAtGate();
    void changed(); // wakes waitUntil and the gate
    void answerPassed();
    bool serialQuiet() const;
    void serverLoop();
    void serveConnection(int fd);
    void serialLoop();
    bool serialSendMessage(const std::string &header, const std::string &text);
    int serialRead(int timeoutMs);
    void serialWrite(const std::string &bytes);
    bool serialSendBlock(const std::string &block);
    int waitAck();
    void handleSerialMessage(const std::vector<std::string> &blocks);

    mutable std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_replyDelayMs{0};
    std::atomic<bool> m_gateClosed{false};
    std::atomic<bool> m_gateConnects{false};
    std::atomic<int> m_answersWaiting{0};
    std::atomic<int> m_passes{0};
    std::atomic<int> m_answersPassed{0};
    bool m_countNextBlock = false; // serial thread: the block a pass let go
    // Counts the changes waiters look for; guarded by m_changeMutex.
    std::mutex m_changeMutex;
    std::condition_variable m_changeSignal;
    uint64_t m_changes = 0;
    std::atomic<bool> m_readingLine{false}; // serial thread: waits for the link's bytes
    std::atomic<int> m_waitsAside{0};       // waits on purpose: a delay, the gate
    std::thread m_serverThread;
    std::thread m_serialThread;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    int m_masterFd = -1;
    int m_slaveFd = -1;
    std::string m_slavePath;

    int m_status1 = 0x80;
    int m_status2 = 0;
    std::map<std::pair<int, int>, std::string> m_variables;
    std::vector<long> m_pulses = std::vector<long>(12, 0);
    std::map<int, int> m_io;
    std::vector<SimAlarm> m_alarms;
    std::string m_jobLineJob;
    int m_jobLine = 0;
    int m_jobStep = 0;
    std::vector<std::string> m_jobs;
    std::string m_startedJob;
    int m_jobWaitResult = 0;
    int m_jobWaitDelayMs = 0;
    std::map<std::string, std::string> m_rawReplies;
    std::map<std::string, std::string> m_files;
    bool m_answerAllVariables = false;
    int m_moveBusyReads = 2;
    int m_busyReadsLeft = 0;
    std::vector<int> m_startedMoves;
    std::vector<long> m_moveStart;  // the pulses when the running move began
    std::vector<long> m_moveTarget; // and where it ends
    int m_moveReads = 0;            // busy reads of the running move
    int m_heldMoves = 0;

    std::map<SimFault, std::pair<int, int>> m_faults; // times left, error number

    std::vector<std::string> m_commands;
    std::vector<std::string> m_serverLines;
    std::vector<std::string> m_serialEvents;
    std::vector<std::string> m_rawBlocks;
};

} // namespace peers
