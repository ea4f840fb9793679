#pragma once
// The TCP client that the KRC and the Fanuc link each own: a non-blocking
// connection on the GUI thread's event loop that tells its owner's window
// when it connected, failed, was closed by the peer or closed here, and hands
// every received chunk to its link. Also the few things both links need of
// the program around them (the log, subroutine runs, variables, the Messages
// window, the cell manager), behind a small host interface.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/MessageTarget.h"

class QTcpSocket;

namespace outside {

// Socket error codes as the program's texts and peers know them.
constexpr int kWouldBlock = 10035;
constexpr int kNotConnected = 10057;
constexpr int kAddressNotAvailable = 10049;
constexpr int kConnectionRefused = 10061;
constexpr int kTimedOut = 10060;
constexpr int kNetworkUnreachable = 10051;
constexpr int kHostUnreachable = 10065;
constexpr int kHostNotFound = 11001;
constexpr int kAccessDenied = 10013;
constexpr int kSocketError = -1; // a write that failed

// The bytes read at most at once, as the controllers' peers were written for.
constexpr int kReadChunk = 4095; // [bytes]

// What the links need of the program; every call has a harmless default.
class LinkHost
{
public:
    virtual ~LinkHost() = default;
    virtual void log(int /*level*/, const std::string & /*text*/) {}
    // 1 when the main program has that subroutine and its run was started.
    virtual int runSubroutine(const std::string & /*name*/) { return 0; }
    virtual void setVariable(const std::string & /*name*/, int32_t /*value*/) {}
    // A line of the Messages window, stamped with the current date and time.
    virtual void addMessageLine(const std::string & /*text*/) {}
    // An error for the cell manager, with the running program's run mode.
    virtual void forwardError(const std::string & /*text*/, int /*code*/) {}
};

// Not owned; null restores the default.
void SetLinkHost(LinkHost *host);
LinkHost &Host();

// A language text, or the key without a settings service.
std::string Text(const char *section, const char *key);
// The application's caption for the links' boxes.
std::string Caption();
// format with each %d, %i, %u or %s replaced by the next value, "%%" by "%".
// Language texts come from files: they never reach printf.
std::string FormatText(std::string_view format, std::initializer_list<std::string> values);

} // namespace outside

class OutsideTcpClient final : public QObject
{
    Q_OBJECT
public:
    explicit OutsideTcpClient(QObject *parent = nullptr);
    ~OutsideTcpClient() override;

    // Closes any earlier connection and starts a new one: kWouldBlock while
    // it is under way (the result arrives as a notice), else the error that
    // kept it from starting.
    int Connect(const std::string &address, int port);
    // Closes the connection; notifies (0, 0) when one was open or starting.
    void Close();
    bool IsConnected() const { return m_connected; }

    // The bytes as given; the count written or outside::kSocketError, the
    // error then in LastError().
    int Send(const std::string &bytes);
    // The text followed by CR LF.
    int SendLine(const std::string &text);
    int LastError() const { return m_lastError; }

    // Connection-state notices: message with wparam 1 connected, 0 closed and
    // lparam 0, the error code of a failed connect or -1 for a peer's close.
    // Sent (not posted), when both are set.
    void SetNotify(platform::MessageTarget *target, uint32_t message);
    // Every received chunk, at most outside::kReadChunk bytes each.
    void SetReceiver(std::function<void(const std::string &)> receiver);

private:
    void OnConnected();
    void OnError();
    void OnDisconnected();
    void OnReadyRead();
    void Notify(int connected, int code);
    void Drop(); // the socket goes, without a notice

    QTcpSocket *m_socket = nullptr;
    bool m_connected = false;
    bool m_starting = false;
    int m_lastError = 0;
    QPointer<platform::MessageTarget> m_target; // the frame may go first
    uint32_t m_message = 0;
    std::function<void(const std::string &)> m_receiver;
};
