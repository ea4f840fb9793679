#include "network/XtraDrive.h"

#include "platform/core/Pump.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <QApplication>
#include <QSerialPort>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr char kBoxCaption[] = "XtraDrive Message";
// A line that never ends is cut here and handled as one (unreadable) reply.
constexpr size_t kMaxReplyChars = 256;
// Replies beyond this many waiting are dropped: one is handled per tick.
constexpr size_t kMaxPendingReplies = 64;

std::string ApplicationName()
{
    return g_iniService ? g_iniService->GetApplicationName() : std::string("Kestrane");
}

} // namespace

CXtraDrive::CXtraDrive(const XtraDriveSettings &settings, XtraDriveHost *host, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_host(host ? host : &m_noHost)
    , m_port(new QSerialPort(this))
    , m_timer(new QTimer(this))
    // Not connected until the first reply.
    , m_missCount(settings.noConnectTimeoutCounter)
{
    setObjectName(QStringLiteral("XtraDrive"));
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &CXtraDrive::OnTimer);
    connect(m_port, &QSerialPort::readyRead, this, &CXtraDrive::OnReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, &CXtraDrive::OnPortError);
}

CXtraDrive::~CXtraDrive() { Close(); }

std::string CXtraDrive::PortDevice(int portNumber)
{
    if (portNumber < 1)
        return {};
    const std::string variable = "KESTRANE_COM" + std::to_string(portNumber);
    if (const char *device = std::getenv(variable.c_str()); device && *device)
        return device;
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

bool CXtraDrive::GoOnline()
{
    m_sendQueue.clear();
    m_receiveList.clear();
    m_receiveBuffer.clear();
    m_readInFlight = false;
    m_lineFaultShown = false;
    m_timer->stop();
    if (m_port->isOpen())
        m_port->close();
    const std::string device = PortDevice(m_settings.comPortNumber);
    bool opened = false;
    std::string failure = "Invalid port number " + std::to_string(m_settings.comPortNumber);
    m_device = device;
    if (!device.empty()) {
        m_port->setPortName(QString::fromStdString(device));
        opened = m_port->open(QIODevice::ReadWrite);
        if (opened) {
            // 19200 baud, even parity, 7 data bits, 1 stop bit.
            m_port->setBaudRate(QSerialPort::Baud19200);
            m_port->setParity(QSerialPort::EvenParity);
            m_port->setDataBits(QSerialPort::Data7);
            m_port->setStopBits(QSerialPort::OneStop);
            m_port->setFlowControl(QSerialPort::NoFlowControl);
        } else {
            failure = m_port->errorString().toStdString() + " (" + device + ")";
        }
    }
    if (!opened) {
        m_online = false;
        AppMessageBox(failure, ApplicationName(), BoxIcon::Stop);
        return false;
    }
    m_online = true;
    m_waiting = false;
    m_timer->start(std::max(1, m_settings.pollingPeriodMs));
    return true;
}

void CXtraDrive::Close()
{
    m_timer->stop();
    if (m_port->isOpen())
        m_port->close();
    m_sendQueue.clear();
    m_online = false;
}

bool CXtraDrive::IsConnected() const
{
    return m_online && m_missCount < m_settings.noConnectTimeoutCounter;
}

bool CXtraDrive::CheckAxis(int axis) const
{
    return axis >= 0 && axis < m_settings.numberOfAxes && axis <= 255 && IsConnected();
}

uint8_t CXtraDrive::TakeSequence() { return m_sequence++; }

// Every builder takes the sequence number as it queues.
#define XD_QUEUE(axis, command, build)                                                        \
    do {                                                                                      \
        const uint8_t sequence = TakeSequence();                                              \
        m_sendQueue.push_back(QueuedMessage{uint8_t(axis), sequence, xtradrive::kTypeCommand, \
                                            int32_t(command), build});                        \
    } while (0)

bool CXtraDrive::SetControl(int axis, int on)
{
    if (!CheckAxis(axis))
        return false;
    XD_QUEUE(axis, xtradrive::kCmdControl, xtradrive::ControlRequest(uint8_t(axis), sequence, on));
    return true;
}

bool CXtraDrive::StopProgram(int axis)
{
    if (!CheckAxis(axis))
        return false;
    XD_QUEUE(axis, xtradrive::kCmdStop, xtradrive::StopRequest(uint8_t(axis), sequence));
    return true;
}

bool CXtraDrive::QueueRunProgram(int axis, uint8_t label)
{
    if (!CheckAxis(axis))
        return false;
    XD_QUEUE(axis, xtradrive::kCmdRunProgram,
             xtradrive::RunProgramRequest(uint8_t(axis), sequence, label));
    return true;
}

bool CXtraDrive::GetVariable(int axis, int16_t number)
{
    if (!CheckAxis(axis))
        return false;
    XD_QUEUE(axis, xtradrive::kCmdReadVariable,
             xtradrive::ReadVariableRequest(uint8_t(axis), sequence, number));
    return true;
}

bool CXtraDrive::GetArrayElement(int axis, uint16_t index)
{
    if (!CheckAxis(axis))
        return false;
    XD_QUEUE(axis, xtradrive::kCmdReadArray,
             xtradrive::ReadArrayRequest(uint8_t(axis), sequence, index));
    return true;
}

bool CXtraDrive::SetVariable(int axis, int16_t number, int32_t value)
{
    if (!CheckAxis(axis))
        return false;
    XD_QUEUE(axis, xtradrive::kCmdWriteVariable,
             xtradrive::WriteVariableRequest(uint8_t(axis), sequence, number, value));
    return true;
}

bool CXtraDrive::SetArrayElement(int axis, uint16_t index, int32_t value)
{
    if (!CheckAxis(axis))
        return false;
    XD_QUEUE(axis, xtradrive::kCmdWriteArray,
             xtradrive::WriteArrayRequest(uint8_t(axis), sequence, index, value));
    return true;
}

#undef XD_QUEUE

void CXtraDrive::QueryStatus()
{
    const uint8_t sequence = TakeSequence();
    m_sendQueue.push_back(QueuedMessage{0, sequence, xtradrive::kTypeCommand,
                                        xtradrive::kCmdStatus, xtradrive::kFixedStatusRequest});
}

bool CXtraDrive::RunProgram(int axis, uint8_t label)
{
    if (!QueueRunProgram(axis, label))
        return false;
    // Two periods: the run goes out and a status reply reports it.
    platform::PumpUntil(2 * m_settings.pollingPeriodMs, [] { return false; });
    return true;
}

bool CXtraDrive::WaitProgramEnd(int axis, int seconds)
{
    if (!CheckAxis(axis))
        return false;
    return platform::PumpUntil(std::max(0, seconds) * 1000,
                               [this, axis] { return !IsProgramRunning(axis); });
}

bool CXtraDrive::RunHomingProgram(int axis)
{
    if (!RunProgram(axis, uint8_t(m_settings.homingProgramLabel)))
        return false;
    WaitProgramEnd(axis, m_settings.homingMaxDurationSec);
    return true;
}

bool CXtraDrive::IsAxisReady(int axis) const
{
    if (axis < 0 || axis >= kTableAxes)
        return false;
    const size_t a = size_t(axis);
    return m_emergency[a] == 0 && m_alarm[a] == 0 && m_servoReady[a] != 0
           && m_programRunning[a] == 0;
}

bool CXtraDrive::IsProgramRunning(int axis) const
{
    return axis >= 0 && axis < kTableAxes && m_programRunning[size_t(axis)] != 0;
}

bool CXtraDrive::IsControlOn(int axis) const
{
    return axis >= 0 && axis < kTableAxes && m_controlOn[size_t(axis)] != 0;
}

bool CXtraDrive::IsEmergency(int axis) const
{
    return axis >= 0 && axis < kTableAxes && m_emergency[size_t(axis)] != 0;
}

std::string CXtraDrive::LastQueuedText() const
{
    return m_sendQueue.empty() ? std::string() : m_sendQueue.back().text;
}

void CXtraDrive::OnReadyRead() { OnReceived(m_port->readAll()); }

void CXtraDrive::OnPortError(int error)
{
    if (!m_online || !m_port->isOpen())
        return;
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError
        && error != QSerialPort::WriteError)
        return;
    // The line's far end is gone: an open port would retry its write
    // without end on the GUI thread. Going on-line again reopens it.
    // The port's own error text is often stale here: the device names the line.
    std::string failure = g_iniService ? g_iniService->GetText("ApplicationErrors",
                                                               "XtraDriveLineLost")
                                       : std::string("XtraDriveLineLost %s");
    if (const size_t at = failure.find("%s"); at != std::string::npos)
        failure.replace(at, 2, m_device);
    m_host->log(1, "XtraDrive: " + failure + " (" + m_port->errorString().toStdString() + ")");
    m_timer->stop();
    m_port->close();
    m_sendQueue.clear();
    m_online = false;
    m_waiting = false;
    m_missCount = m_settings.noConnectTimeoutCounter;
    SetPane(2, "XtraDrive Offline");
    // A read waiting for its reply says so itself: one box for one loss.
    if (!ReadLost("XtraDriveReadNoReply"))
        ShowBox(failure, true);
}

void CXtraDrive::OnReceived(const QByteArray &bytes)
{
    for (char c : bytes) {
        m_receiveBuffer += c;
        if (c == '\r' || m_receiveBuffer.size() >= kMaxReplyChars) {
            if (m_receiveList.size() < kMaxPendingReplies)
                m_receiveList.push_back(m_receiveBuffer);
            else
                m_host->log(1, "XtraDrive: reply dropped, too many waiting");
            m_receiveBuffer.clear();
        }
    }
}

void CXtraDrive::SetPane(int pane, const std::string &text) { m_host->setStatusPane(pane, text); }

void CXtraDrive::ShowBox(const std::string &text, bool error)
{
    AppMessageBox(text, kBoxCaption, error ? BoxIcon::Stop : BoxIcon::None);
}

void CXtraDrive::ShowLineFault(const std::string &text, bool error)
{
    // A line that keeps answering what cannot be read would bring a box a
    // poll after every OK: one tells of it until a reply is read again.
    if (std::exchange(m_lineFaultShown, true))
        return;
    ShowBox(text, error);
}

void CXtraDrive::OnTimer()
{
    // A message box of a reply runs the message loop: its ticks are skipped.
    if (m_inTimer)
        return;
    m_inTimer = true;
    ProcessOneReply();
    if (m_sendQueue.empty() && m_settings.numberOfAxes > 0) {
        const uint8_t sequence = TakeSequence();
        const uint8_t axis = uint8_t(m_pollAxis);
        m_sendQueue.push_back(QueuedMessage{axis, sequence, xtradrive::kTypeStatusPoll,
                                            xtradrive::kCmdStatus,
                                            xtradrive::StatusRequest(axis, sequence)});
        m_pollAxis = m_pollAxis + 1 >= m_settings.numberOfAxes ? 0 : m_pollAxis + 1;
    }
    if (!m_sendQueue.empty() && m_online && m_port->isOpen() && !m_waiting) {
        m_current = m_sendQueue.front();
        m_sendQueue.pop_front();
        m_port->write(m_current.text.data(), qint64(m_current.text.size()));
        m_waiting = true;
        if (m_current.command == xtradrive::kCmdReadVariable
            || m_current.command == xtradrive::kCmdReadArray) {
            m_readInFlight = true;
            m_readAxis = m_current.axis;
        }
    }
    m_inTimer = false;
}

void CXtraDrive::ProcessOneReply()
{
    if (m_receiveList.empty()) {
        if (m_missCount < m_settings.noConnectTimeoutCounter)
            ++m_missCount;
        if (!m_host->isOnLineWithController()) {
            SetPane(2, "XtraDrive Offline");
            SetPane(3, "");
        }
        // A reply that never comes gives the line up in every mode: kept
        // waiting, nothing more would ever be sent.
        if (m_missCount >= m_settings.noConnectTimeoutCounter) {
            ReadLost("XtraDriveReadNoReply");
            m_refreshControlState = true;
            m_waiting = false;
        }
        return;
    }
    if (m_missCount != 0)
        SetPane(2, "XtraDrive Online");
    m_missCount = 0;
    const std::string text = m_receiveList.front();
    m_receiveList.pop_front();
    HandleReply(text);
}

bool CXtraDrive::StoreValue(int32_t value)
{
    // No read waits for it (its line was given up): the value has no home.
    if (m_resultVariable.empty())
        return true;
    m_readInFlight = false; // its reply came
    if (!m_host->storeValue(m_resultVariable, value))
        return false;
    m_resultVariable.clear();
    return true;
}

bool CXtraDrive::ReadLost(const char *why)
{
    if (!std::exchange(m_readInFlight, false) || m_resultVariable.empty())
        return false;
    const std::string variable = std::exchange(m_resultVariable, std::string());
    m_host->stopAllPrograms();
    std::string text = g_iniService ? g_iniService->GetText("ApplicationErrors", why) : why;
    // The texts name the axis and the variable with %d and %s, in that order.
    if (const size_t at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(int(m_readAxis)));
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, variable);
    m_host->log(1, "XtraDrive: " + text);
    ShowBox(text, true);
    return true;
}

void CXtraDrive::HandleReply(const std::string &text)
{
    xtradrive::Reply reply;
    if (xtradrive::ParseReply(text, &reply) != 0) {
        // A lost read says so itself: one box for one reply.
        if (!ReadLost("XtraDriveReadGarbled")) {
            m_host->log(1, "XtraDrive: cannot translate the reply " + text);
            ShowLineFault("Cannot translate message respond", true);
        }
        m_waiting = false;
        return;
    }
    if (reply.checksumError == 1) {
        m_readInFlight = false; // the run stops: a read's line with it
        m_host->stopAllPrograms();
        m_host->log(1, "Checksum error for input string: " + text);
        ShowLineFault("Communication checksum error", false);
        m_waiting = false;
        return;
    }
    m_lineFaultShown = false;
    const int axis = reply.axis;
    // Replies of axes beyond the tables are read but leave no state.
    if (axis < kTableAxes && reply.hasStatus) {
        const size_t a = size_t(axis);
        const int32_t emergency = reply.noEmergency == 0 ? 1 : 0;
        const int32_t controlOn = reply.controlOn != 0 ? 1 : 0;
        if (reply.type != xtradrive::kReplyTypeValues) {
            if (m_refreshControlState) {
                m_refreshControlState = false;
                SetPane(3, controlOn ? "Con" : "Coff");
                if (emergency) {
                    m_host->stopAllPrograms();
                    m_host->emergency(true);
                }
            } else {
                if (emergency && !m_emergency[a]) {
                    m_host->stopAllPrograms();
                    m_host->emergency(true);
                } else if (!emergency && m_emergency[a]) {
                    m_host->emergency(false);
                }
                if (controlOn != m_controlOn[a])
                    SetPane(3, controlOn ? "Con" : "Coff");
            }
            m_emergency[a] = emergency;
            m_controlOn[a] = controlOn;
        }
        // Only a reply that carries the flags may change them: a value
        // reply without them would end a program wait early.
        m_alarm[a] = reply.alarm;
        m_servoReady[a] = reply.servoReady;
        m_programRunning[a] = reply.programRunning;
    }
    if (text.size() == xtradrive::kArrayReplyLength && text.compare(5, 2, "A0") == 0) {
        if (!StoreValue(reply.values.empty() ? 0 : reply.values.front().value)) {
            m_waiting = false;
            return;
        }
    }
    if (reply.type == xtradrive::kReplyTypeError) {
        m_readInFlight = false; // the run stops: a read's line with it
        m_host->stopAllPrograms();
        char message[300];
        std::snprintf(message, sizeof message, "Error: (%d) %s", int(reply.errorCode),
                      reply.errorText.c_str());
        ShowBox(message, true);
        m_waiting = false;
        return;
    }
    if (reply.type == xtradrive::kReplyTypeValues && reply.command == xtradrive::kCmdReadVariable
        && reply.values.size() == 1 && reply.values.front().status == 0) {
        if (!StoreValue(reply.values.front().value)) {
            m_waiting = false;
            return;
        }
    }
    m_waiting = false;
}
