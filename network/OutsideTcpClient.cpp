/*
 * Wraps a QTcpSocket as an asynchronous client that reports its state by messages to a window and
 * its data through a receiver function. Connect only starts the attempt; the socket's signals
 * later lead to OnConnected, OnError or OnDisconnected, which set the flags and call Notify. Each
 * connection has its own socket, and Drop is the one place that gives it up. The helpers in front
 * supply the host hooks, the language texts and the error codes, which the links use as well.
 */
#include "network/OutsideTcpClient.h"

#include "platform/core/MessageBoxService.h"
#include "services/INIFileService.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace outside {

namespace {

// Serves until SetLinkHost names a host, and again after it is given null. A named host is not
// owned and must outlive its use here.
LinkHost g_defaultHost;
LinkHost *g_host = nullptr;

// Errors without a case of their own, the peer's close among them, come out as kHostUnreachable.
int SocketErrorCode(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return kConnectionRefused;
    case QAbstractSocket::HostNotFoundError:
        return kHostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return kTimedOut;
    case QAbstractSocket::NetworkError:
        return kNetworkUnreachable;
    case QAbstractSocket::SocketAccessError:
        return kAccessDenied;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return kAddressNotAvailable;
    default:
        return kHostUnreachable;
    }
}

} // namespace

void SetLinkHost(LinkHost *host) { g_host = host; }

LinkHost &Host() { return g_host ? *g_host : g_defaultHost; }

std::string Text(const char *section, const char *key)
{
    // Without the settings service the key itself stands in for the text, so a message is still
    // readable.
    return g_iniService ? g_iniService->GetText(section, key) : std::string(key);
}

std::string Caption() { return g_iniService ? g_iniService->GetCaption() : std::string(); }

// Fills printf-like placeholders with ready-made strings, in order. "Error %5d at 100%%" with the
// value "42" gives "Error 42 at 100%".
std::string FormatText(std::string_view format, std::initializer_list<std::string> values)
{
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Flags, width and length are ignored: the values come formatted.
        size_t j = i + 1;
        while (j < format.size()
               && std::string_view("-+ #0123456789.lh").find(format[j]) != std::string_view::npos)
            ++j;
        if (j < format.size()
            && std::string_view("disu").find(format[j]) != std::string_view::npos) {
            // A placeholder beyond the last value yields nothing, and surplus values are ignored.
            if (next != values.end())
                out += *next++;
            i = j;
            continue;
        }
        // An unknown conversion is kept: only the percent sign is copied here, and the following
        // characters pass as plain text, so "%x" stays "%x".
        out += format[i];
    }
    return out;
}

} // namespace outside

OutsideTcpClient::OutsideTcpClient(QObject *parent)
    : QObject(parent)
{}

OutsideTcpClient::~OutsideTcpClient()
{
    // No notices from a client that is going away.
    m_target = nullptr;
    Drop();
}

void OutsideTcpClient::SetNotify(platform::MessageTarget *target, uint32_t message)
{
    m_target = target;
    m_message = message;
}

void OutsideTcpClient::SetReceiver(std::function<void(const std::string &)> receiver)
{
    m_receiver = std::move(receiver);
}

// The pair tells the window what happened: 1 and 0 for connected, 0 and 0 for closed by this side,
// 0 and -1 for ended by the peer, 0 and an error code for a failed attempt.
void OutsideTcpClient::Notify(int connected, int code)
{
    if (m_target && m_message)
        m_target->send(m_message, connected, code);
}

void OutsideTcpClient::Drop()
{
    m_connected = false;
    m_starting = false;
    if (!m_socket)
        return;
    // The member is cleared and the signals are cut before abort, which would otherwise call
    // OnDisconnected from inside this method.
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    // Deleted later because Drop also runs inside slots called by this very socket.
    socket->deleteLater();
}

// The normal return is kWouldBlock, meaning the attempt is under way and its outcome follows as a
// notice. A socket still open is closed first, which sends a notice of its own.
int OutsideTcpClient::Connect(const std::string &address, int port)
{
    Close();
    m_lastError = 0;
    // An empty address or port 0 (the settings' defaults) names no peer.
    if (address.empty() || port <= 0 || port > 65535) {
        m_lastError = outside::kAddressNotAvailable;
        return m_lastError;
    }
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &OutsideTcpClient::OnConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &OutsideTcpClient::OnError);
    connect(m_socket, &QTcpSocket::disconnected, this, &OutsideTcpClient::OnDisconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &OutsideTcpClient::OnReadyRead);
    // Set before connectToHost, so that an error raised during that call already counts as a
    // failed attempt.
    m_starting = true;
    m_socket->connectToHost(QString::fromStdString(address), quint16(port));
    return outside::kWouldBlock;
}

void OutsideTcpClient::Close()
{
    // Remembered before Drop clears the socket: closing an already closed client sends no second
    // notice, while giving up an unfinished attempt does send one.
    const bool wasOpen = m_socket != nullptr;
    Drop();
    if (wasOpen)
        Notify(0, 0);
}

void OutsideTcpClient::OnConnected()
{
    m_starting = false;
    m_connected = true;
    outside::Host().log(2, "Robot controller is connected");
    Notify(1, 0);
}

void OutsideTcpClient::OnError()
{
    if (!m_socket)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    if (m_starting) {
        const int code = outside::SocketErrorCode(error);
        // Dropping comes before the notice, so a handler may call Connect at once without its new
        // socket being torn down here.
        Drop();
        outside::Host().log(2, "Robot controller is not connected. Error code is:"
                                   + std::to_string(code));
        Notify(0, code);
        return;
    }
    if (!m_connected)
        return;
    // The peer's close and a reset both end the connection from its side.
    Drop();
    outside::Host().log(2, "Connection is closed");
    Notify(0, -1);
}

void OutsideTcpClient::OnDisconnected()
{
    // When the peer closes, Qt reports an error before the disconnect. OnError has then already
    // dropped the socket, so the window gets one notice and not two.
    if (!m_connected)
        return;
    Drop();
    outside::Host().log(2, "Connection is closed");
    Notify(0, -1);
}

// A chunk can end in the middle of a message or hold several, so joining and cutting is left to
// the receiver. The socket is tested on each pass because the receiver may have closed it.
void OutsideTcpClient::OnReadyRead()
{
    // Chunks as the controllers' peers were written for; everything that
    // arrived is read now, as Qt signals data only once.
    while (m_socket && m_socket->bytesAvailable() > 0) {
        char buffer[outside::kReadChunk + 1];
        const qint64 count = m_socket->read(buffer, outside::kReadChunk);
        if (count < 0) {
            const int code = outside::SocketErrorCode(m_socket->error());
            platform::PostMessageBox("Socket receive error", outside::Caption(),
                                     "Socket receive error: " + std::to_string(code),
                                     platform::BoxIcon::Stop);
            Close();
            return;
        }
        if (count == 0)
            return;
        // Built from the count, so zero bytes in the data are kept and no terminator is needed.
        const std::string text(buffer, size_t(count));
        outside::Host().log(1, "Received TCP buffer from robot controller is: " + text + "\n");
        if (m_receiver)
            m_receiver(text); // may close this client
    }
}

// Returns the bytes accepted, or kSocketError with the reason in m_lastError. Success does not
// reset m_lastError, so it is worth reading only after a failure.
int OutsideTcpClient::Send(const std::string &bytes)
{
    outside::Host().log(2, "Send TCP buffer to robot controller: " + bytes + "\n");
    if (!m_socket || !m_connected) {
        m_lastError = outside::kNotConnected;
        return outside::kSocketError;
    }
    const qint64 written = m_socket->write(bytes.data(), qint64(bytes.size()));
    if (written < 0) {
        m_lastError = outside::SocketErrorCode(m_socket->error());
        return outside::kSocketError;
    }
    // write only fills Qt's buffer; flush hands over what the system takes now instead of waiting
    // for the event loop. The returned count therefore does not prove that the peer received
    // anything.
    m_socket->flush();
    return int(written);
}

int OutsideTcpClient::SendLine(const std::string &text)
{
    outside::Host().log(2, "Send TCP buffer to robot controller: " + text + "\n");
    if (!m_socket || !m_connected) {
        m_lastError = outside::kNotConnected;
        return outside::kSocketError;
    }
    // The line end counts in the result, so "STOP;" returns 7, but it does not appear in the log
    // above.
    const std::string line = text + "\r\n";
    const qint64 written = m_socket->write(line.data(), qint64(line.size()));
    if (written < 0) {
        m_lastError = outside::SocketErrorCode(m_socket->error());
        return outside::kSocketError;
    }
    m_socket->flush();
    return int(written);
}
