#pragma once
// The Fanuc controller's link: its TCP client, the ";"-ended text commands,
// the echoes still expected, and the framing, parsing and dispatch of the
// controller's reports. One per process, on the GUI thread.
#include "network/OutsideTcpClient.h"

#include <QPointer>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

class FanucLink
{
public:
    // Message kinds: the first field of a report.
    enum Kind : int {
        kInvalid = 0,
        kStart = 1,
        kFinish = 2,
        kEnd = 3,
        kQcResult = 4,
        kRunSubroutine = 5,
        kSendMessage = 6,
    };
    // Report codes for the cell manager.
    static constexpr int kImproperMessageCode = 1000;
    static constexpr int kInvalidTaskCode = 1001;
    static constexpr int kUnknownSubroutineCode = 1002;
    // A report longer than this without its ";" is out of step.
    static constexpr size_t kMaxPending = 64 * 1024; // [bytes]

    struct Reply
    {
        int kind = kInvalid;
        int32_t taskId = 0;
        std::string field2; // PASS or FAIL, subroutine name, message text
        std::string field3; // message action
    };

    static FanucLink &Instance();
    static void Release();

    OutsideTcpClient &Client() { return *m_client; }
    // The main window: the link's reports stop its program there.
    void SetNotifyWindow(platform::MessageTarget *target, uint32_t message);

    static std::string FormatPickOrPlace(const std::string &subprogramType, int32_t taskId,
                                         int32_t partId, int32_t deviceId, int32_t position1,
                                         int32_t position2, int32_t position3);
    static std::string FormatRunSubprogram(const std::string &subprogram, int32_t taskId,
                                           int32_t parameter1, int32_t parameter2,
                                           int32_t parameter3);
    static std::string FormatStop() { return "STOP;"; }
    static std::string FormatControl(int state);
    // False for any shape the controller does not send.
    static bool ParseReply(const std::string &message, Reply &reply);

    void ClearNotifications() { m_notifications.clear(); }
    int TakeNotification(int32_t taskId, int32_t kind);
    size_t NotificationCount() const { return m_notifications.size(); }
    void SetTaskID(int32_t taskId) { m_taskId = taskId; }
    int32_t GetTaskID() const { return m_taskId; }

    void ExpectReply(const std::string &command) { m_expected.push_back(command); }
    // An echo that will not come any more (its wait timed out, or the
    // connection is new): later echoes must not be measured against it.
    void DropExpectedReplies() { m_expected.clear(); }
    size_t ExpectedReplies() const { return m_expected.size(); }
    // Reads and clears the acknowledged flag.
    bool TakeAcknowledged() { return std::exchange(m_acknowledged, false); }
    void ClearAcknowledged() { m_acknowledged = false; }

    // 0 written (a would-block counts as written), else the socket error.
    int SendCommand(const std::string &command);     // as it is
    int SendCommandLine(const std::string &command); // with CR LF

    void Dispatch(const std::string &text);
    const std::string &PendingText() const { return m_pending; }
    // A report that a lost connection cut short is no start of the next
    // connection's first one.
    void DropPendingText() { m_pending.clear(); }
    const std::string &CurrentMessage() const { return m_current; }
    // A new connection boxes its faults afresh.
    void ForgetShownFaults() { m_faultRepeats.clear(); }

private:
    FanucLink();
    ~FanucLink();
    friend struct std::default_delete<FanucLink>;
    void ShowWarning(const std::string &text, int code);

    std::unique_ptr<OutsideTcpClient> m_client;
    QPointer<platform::MessageTarget> m_target;
    uint32_t m_message = 0;
    std::string m_pending;
    std::string m_current;
    std::deque<std::pair<int32_t, int32_t>> m_notifications;
    int32_t m_taskId = 0;
    std::deque<std::string> m_expected;
    bool m_acknowledged = false;
    // Fault codes boxed on this connection: the faults of each since its box
    // was closed.
    std::map<int, int> m_faultRepeats;
};

OutsideTcpClient &GetFanucSocket();
