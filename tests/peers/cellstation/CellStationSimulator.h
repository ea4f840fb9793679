#pragma once
// A cell-management station of our own, for tests: it listens on loopback
// for the station driver's reports and records every frame whole, and it
// sends tasks and other messages to the driver's port. Frames are built and
// read here at their byte offsets, independently of the program's own code.
// Faults on request: silence (nobody listens), connections dropped unread,
// frames cut short, split across writes or malformed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CellStationSimulator
{
public:
    struct Frame
    {
        std::string bytes; // everything the connection carried
        int32_t on = 0;
        std::string sname;
        int32_t sch = 0;
        std::string sip;
        uint16_t idwm = 0;
        uint16_t messageId = 0;  // the message's own id
        std::string data;        // 512 bytes of the message's data
        uint16_t dataLength = 0;
        int32_t flag = 0;
        bool text = false;       // a "/..." text frame
    };
    enum class ReceiveMode { Record, DropUnread };

    CellStationSimulator();
    ~CellStationSimulator();

    // Listens on 127.0.0.1 (port 0: any free port); false when it cannot.
    bool Start(uint16_t port = 0);
    void Stop();
    // Stops as a manager that goes away between messages: the connections
    // already made and waiting to be taken are read first.
    void Leave();
    uint16_t Port() const { return m_port; }
    void SetReceiveMode(ReceiveMode mode) { m_mode = mode; }
    // How long a connection may stay silent before it is read as it is
    // [ms]; a program that is busy writes late.
    void SetIdleLimit(int milliseconds) { m_idleLimit = milliseconds; }

    // Waits until at least count frames were recorded; false on time-out.
    bool WaitForFrames(size_t count, int milliseconds);
    std::vector<Frame> Frames() const;
    void ClearFrames();

    // Binary frames to the driver. Returns false when the connection failed.
    static std::string Header(int32_t on, const std::string &sname, int32_t sch, uint16_t idwm);
    static std::string Message(uint16_t id, const std::string &record);
    static std::string TaskRecord(int32_t taskId, int32_t count, const std::string &program,
                                  const std::string &parameters, int32_t reserved = 0);
    static std::string CommandTextRecord(int32_t front, const std::string &text);
    static std::string QcRecord(const std::string &rescanProgram, int32_t rescan, float low,
                                float high);
    // sender "MANAGER" unless said otherwise.
    static std::string MakeFrame(uint16_t id, const std::string &record,
                             const std::string &sender = "MANAGER");

    // Writes bytes in pieces of at most chunk bytes with a pause between
    // them, then closes (chunk 0: all at once).
    static bool Send(uint16_t port, const std::string &bytes, size_t chunk = 0, int pauseMs = 0);
    // The same, with betweenPieces run after each piece but the last.
    static bool Send(uint16_t port, const std::string &bytes, size_t chunk,
                     const std::function<void()> &betweenPieces);
    // Connects and holds the connection open without writing for ms.
    static bool SendNothing(uint16_t port, int milliseconds);

private:
    void AcceptLoop();
    void ReadConnection(int fd);
    static Frame Parse(const std::string &bytes);

    int m_listen = -1;
    uint16_t m_port = 0;
    // The port kept from the other simulators of the machine while this one
    // lives, also while its manager is away: the lock file's descriptor.
    int m_portLock = -1;
    uint16_t m_lockedPort = 0;
    bool LockPort(uint16_t port);
    void UnlockPort();
    std::atomic<bool> m_running{false};
    std::atomic<ReceiveMode> m_mode{ReceiveMode::Record};
    std::atomic<int> m_idleLimit{3000};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Frame> m_frames;
};
