#pragma once
// The XtraDrive link: servo drives of peripheral axes on one serial line.
// One message at a time goes out from a queue on the polling timer; when
// nothing is queued the drives' status is polled in turn. Replies become
// per-axis state, values of program variables and error reports. Runs on
// the GUI thread.
#include "network/XtraDriveProtocol.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <deque>
#include <string>

class QSerialPort;
class QTimer;

// The [XtraDrive] settings.
struct XtraDriveSettings
{
    int numberOfAxes = 0;
    int comPortNumber = 0;
    int pollingPeriodMs = 200; // [ms]
    int homingProgramLabel = 10;
    int homingMaxDurationSec = 60; // [s]
    int noConnectTimeoutCounter = 5; // [timer ticks]
};

// What the link needs of the main frame and of the programs.
class XtraDriveHost
{
public:
    virtual ~XtraDriveHost() = default;
    // The main program is on-line with the robot controller.
    virtual bool isOnLineWithController() const { return false; }
    // Status panes 2 (link state) and 3 (control state).
    virtual void setStatusPane(int /*pane*/, const std::string & /*text*/) {}
    // The frame's stop of every program.
    virtual void stopAllPrograms() {}
    // WM_APP+2 on, WM_APP+3 off, sent to the frame.
    virtual void emergency(bool /*on*/) {}
    // A value read for the named program variable: false when the name was
    // refused (its message shown); the program is then not continued.
    virtual bool storeValue(const std::string & /*name*/, int32_t /*value*/) { return true; }
    virtual void log(int /*level*/, const std::string & /*text*/) {}
};

class CXtraDrive : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTableAxes = 16;
    static constexpr int kTimerId = 50;

    struct QueuedMessage
    {
        uint8_t axis = 0;
        uint8_t sequence = 0;
        uint8_t type = xtradrive::kTypeCommand;
        int32_t command = 0;
        std::string text;
    };

    // host: not owned, null for none.
    CXtraDrive(const XtraDriveSettings &settings, XtraDriveHost *host, QObject *parent = nullptr);
    ~CXtraDrive() override;

    // The device a port number opens: $KESTRANE_COM<n> when set, else
    // /dev/ttyS<n-1>; empty for a number below 1.
    static std::string PortDevice(int portNumber);

    // Opens the port (closing it first) and starts polling: false after the
    // failure's message was shown.
    bool GoOnline();
    // Closes the port and empties the send queue (the frame closing).
    void Close();
    bool IsConnected() const;
    bool IsOnline() const { return m_online; }

    // Commands: false, with nothing queued, for an axis outside the
    // configured ones or a link that is not connected.
    bool SetControl(int axis, int on);
    bool StopProgram(int axis);
    // Queues the run; the drive reports the program running only after its
    // next status reply (the program lines wait for that on a timer).
    bool QueueRunProgram(int axis, uint8_t label);
    bool GetVariable(int axis, int16_t number);
    bool GetArrayElement(int axis, uint16_t index);
    bool SetVariable(int axis, int16_t number, int32_t value);
    bool SetArrayElement(int axis, uint16_t index, int32_t value);
    void SetResultVariable(const std::string &name) { m_resultVariable = name; }
    const std::string &ResultVariable() const { return m_resultVariable; }
    // The fixed status request for axis 0, without any check.
    void QueryStatus();
    // The frame's waiting forms, which keep the message loop running:
    // queue and wait two polling periods; wait until the axis's program has
    // ended (false when the seconds pass first or the axis is refused).
    bool RunProgram(int axis, uint8_t label);
    bool WaitProgramEnd(int axis, int seconds);
    bool RunHomingProgram(int axis);

    // State of an axis; 0 for axes the tables do not hold.
    bool IsAxisReady(int axis) const;
    bool IsProgramRunning(int axis) const;
    bool IsControlOn(int axis) const;
    bool IsEmergency(int axis) const;

    const XtraDriveSettings &Settings() const { return m_settings; }
    int MissCount() const { return m_missCount; }
    bool IsWaiting() const { return m_waiting; }
    uint8_t NextSequence() const { return m_sequence; }
    int PollAxis() const { return m_pollAxis; }
    const std::deque<QueuedMessage> &SendQueue() const { return m_sendQueue; }
    const QueuedMessage &CurrentMessage() const { return m_current; }
    size_t PendingReplies() const { return m_receiveList.size(); }

    // One step of the polling timer (the tests drive it themselves).
    void OnTimer();
    // Received characters, as the port delivers them.
    void OnReceived(const QByteArray &bytes);
    // The last queued message's text (tests).
    std::string LastQueuedText() const;

private:
    bool CheckAxis(int axis) const;
    uint8_t TakeSequence();
    void ProcessOneReply();
    void HandleReply(const std::string &text);
    // false: the name was refused.
    bool StoreValue(int32_t value);
    // The reply to the read in flight is lost (none came, or it cannot be
    // read): its program line would wait for ever, so the run is stopped and
    // the user told. False when no read was in flight.
    bool ReadLost(const char *why);
    void ShowBox(const std::string &text, bool error);
    // The box of an unreadable or corrupted reply, once until one is read.
    void ShowLineFault(const std::string &text, bool error);
    void SetPane(int pane, const std::string &text);
    void OnReadyRead();
    // The port failed (its line gone): closed, and the link offline.
    void OnPortError(int error);

    XtraDriveSettings m_settings;
    XtraDriveHost m_noHost;
    XtraDriveHost *m_host;
    QSerialPort *m_port = nullptr;
    QTimer *m_timer = nullptr;
    bool m_online = false;
    bool m_waiting = false;
    bool m_refreshControlState = false;
    bool m_inTimer = false;
    bool m_lineFaultShown = false; // since the last reply that was read
    std::string m_device;          // the line's device, as it was opened
    std::deque<QueuedMessage> m_sendQueue;
    std::deque<std::string> m_receiveList;
    std::string m_receiveBuffer;
    QueuedMessage m_current;
    uint8_t m_sequence = 0;
    int m_pollAxis = 0;
    int m_missCount = 0;
    std::string m_resultVariable;
    // The read for m_resultVariable went out and its value has not come: a
    // late reply of an earlier poll may clear the waiting flag meanwhile.
    bool m_readInFlight = false;
    uint8_t m_readAxis = 0;
    std::array<int32_t, kTableAxes> m_emergency{};
    std::array<int32_t, kTableAxes> m_alarm{};
    std::array<int32_t, kTableAxes> m_servoReady{};
    std::array<int32_t, kTableAxes> m_controlOn{};
    std::array<int32_t, kTableAxes> m_programRunning{};
};
