#include "link/MotomanEServer.h"
#include "link/LinkResults.h"
#include "link/LinkSettings.h"
#include "link/LinkTransport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tandrix {
namespace {

constexpr int kMaxReceive = 16383; // [bytes] per receive and per collected reply

bool startsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// "ERROR nnnn": the number from offset 6, up to four digits; -1 without one.
int errorNumber(const std::string &reply)
{
    if (reply.size() <= 6 || reply[6] < '0' || reply[6] > '9')
        return kNoErrorNumber;
    int value = 0;
    for (size_t i = 6; i < reply.size() && i < 10 && reply[i] >= '0' && reply[i] <= '9'; ++i)
        value = value * 10 + (reply[i] - '0');
    return value;
}

struct CommandParts
{
    std::string name;
    bool hasData = false;
    std::string data;
    int dataLength = 0;
};

CommandParts splitCommand(const std::string &text)
{
    CommandParts parts;
    const size_t end = text.find_first_of(" \r");
    parts.name = text.substr(0, end);
    parts.hasData = end != std::string::npos && text[end] == ' ';
    if (parts.hasData)
        parts.data = text.substr(end + 1);
    parts.dataLength = std::max(0, int(text.size()) - int(parts.name.size()) - 1);
    return parts;
}

// The server answers in ASCII text lines: any other byte is no answer of it.
bool foreignBytes(const std::string &bytes)
{
    for (const unsigned char c : bytes)
        if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t') || c > 0x7E)
            return true;
    return false;
}

// Length of the first whole line in `text` with its end, npos while it has
// none. An acknowledgement ends at its line feed; any other answer at its
// carriage return, taking the line feed right after it when that is there.
size_t lineLength(const std::string &text, bool toLineFeed)
{
    const size_t end = text.find_first_of(toLineFeed ? "\n" : "\r\n");
    if (end == std::string::npos)
        return end;
    return text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
}

std::string shapeReply(const std::string &collected, int size)
{
    std::string reply("\x01"
                      "90,001"
                      "\x02");
    reply += collected.substr(0, size > 9 ? size_t(size - 9) : 0);
    return reply;
}

constexpr int kQuietWaitMs = 100; // [ms] a prompt controller answers within this, unpumped
constexpr int kPumpSliceMs = 10; // [ms] between two pumps of a longer wait

} // namespace

CMotomanEServer::CMotomanEServer() { port = serverPort(); }

// A slow or silent controller must not freeze the host: past the first
// moments the wait pumps the host's events, as the serial line's waits do.
// A prompt answer never pumps, so nothing runs inside an ordinary exchange.
int CMotomanEServer::PollPumping(int fd, short events, short *revents, int limitMs)
{
    const int limit = std::max(0, limitMs);
    const int64_t start = nowMs();
    pollfd p{fd, events, 0};
    int slice = std::min(limit, kQuietWaitMs);
    for (;;) {
        p.revents = 0;
        const int rc = ::poll(&p, 1, slice);
        if (rc < 0 && errno != EINTR)
            return -1;
        if (rc > 0) {
            *revents = p.revents;
            return 1;
        }
        const int64_t left = limit - (nowMs() - start);
        if (left <= 0)
            return 0;
        pump();
        // Closed from inside a pump of this request (a disconnect, the
        // program ending, a start that ran out of time).
        if (abort || m_closes != m_closesAtOpen)
            return -1;
        slice = int(std::min<int64_t>(left, kPumpSliceMs));
    }
}

CMotomanEServer::~CMotomanEServer()
{
    if (socketFd >= 0)
        ::close(socketFd);
}

int CMotomanEServer::waitLimitMs() const
{
    const int own = waitSeconds * 1000 + waitMicroseconds / 1000;
    return own == kDefaultSocketWaitMs ? socketWaitMs() : own;
}

std::string CMotomanEServer::peerName() const
{
    return address + ":" + std::to_string(port);
}

int CMotomanEServer::Open()
{
    if (isOpen || address.empty())
        return kTransportFailed;
    if (persistent) {
        if (!OpenSocket())
            return kTransportFailed;
        if (SendConnect() != kDone) {
            CloseSocket();
            return kTransportFailed;
        }
    }
    isOpen = 1;
    return kTransportDone;
}

int CMotomanEServer::Reopen()
{
    const int closed = Close();
    const int opened = Open();
    return closed == kTransportDone && opened == kTransportDone ? kTransportDone : kTransportFailed;
}

int CMotomanEServer::CloseChecked() { return Close() ? kTransportDone : kTransportFailed; }

int CMotomanEServer::Close()
{
    ++m_closes;
    if (isOpen) {
        if (persistent)
            CloseSocket();
        isOpen = 0;
    }
    return kTransportDone;
}

int CMotomanEServer::SetDefaults()
{
    if (isOpen)
        return kTransportFailed;
    abort = 0;
    address.clear();
    persistent = 0;
    keepAlive = 1;
    port = serverPort();
    return kTransportDone;
}

void CMotomanEServer::Release()
{
    if (isOpen)
        Close();
}

int CMotomanEServer::OpenSocket()
{
    giveWay = 0; // a request only gives way to what came in while it ran
    m_pending.clear();
    m_closesAtOpen = m_closes;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
        NoteFailure("no connection to " + peerName() + " (not an IPv4 address)");
        return kTransportFailed;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            NoteFailure("no connection to " + peerName() + " (" + errorClause(errno) + ")");
            return kTransportFailed;
        }
        int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer);
        int error = rc == 0 ? 0 : errno;
        if (rc != 0 && errno == EINPROGRESS) {
            // A bounded connect: an unreachable address must not hold the caller.
            short revents = 0;
            if (PollPumping(fd, POLLOUT, &revents, waitLimitMs()) == 1) {
                error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                rc = error == 0 ? 0 : -1;
            } else {
                NoteFailure("no connection to " + peerName() + " within "
                            + std::to_string(secondsWaited()) + " s");
            }
        }
        if (rc != 0 && error != 0 && error != EINPROGRESS)
            NoteFailure("no connection to " + peerName() + " (" + errorClause(error) + ")");
        if (rc == 0) {
            // Request lines are small and each waits for its answer: no batching.
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            socketFd = fd;
            return kTransportDone;
        }
        if (abortiveClose) {
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(fd);
        if (abort)
            break;
        waitPumping(10);
    }
    socketFd = -1;
    return kTransportFailed;
}

int CMotomanEServer::CloseSocket()
{
    m_pending.clear();
    if (socketFd < 0)
        return kTransportDone;
    int result = kTransportDone;
    if (abortiveClose) {
        linger l{1, 0};
        if (::setsockopt(socketFd, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0)
            result = kTransportFailed;
    }
    if (::close(socketFd) != 0)
        result = kTransportFailed;
    socketFd = -1;
    return result;
}

int CMotomanEServer::WaitReady(bool forWrite, int limitMs)
{
    if (socketFd < 0)
        return kSocketFailure;
    short revents = 0;
    const int rc = PollPumping(socketFd, short(forWrite ? POLLOUT : POLLIN), &revents, limitMs);
    if (rc <= 0) {
        NoteFailure("no answer from " + peerName() + " within " + std::to_string(secondsWaited())
                    + " s");
        return kSocketFailure;
    }
    if (forWrite && (revents & (POLLERR | POLLHUP)))
        return kSocketFailure;
    return kSocketReady;
}

int CMotomanEServer::SendAll(const std::string &text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL: a peer that closed early must not raise SIGPIPE in the host.
        const ssize_t n = ::send(socketFd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (WaitReady(true, waitLimitMs()) == kSocketFailure)
                    return kSocketFailure;
                continue;
            }
            if (errno == EINTR)
                continue;
            return kSocketFailure;
        }
        sent += size_t(n);
    }
    return int(sent);
}

// An answer may come in any pieces: a line is read across receives, all of
// it within one wait limit, and what follows its end is kept for the next
// read. A connection that closes ends the answer where it stands.
int CMotomanEServer::ReceiveInto(std::string &reply, ReplyEnd end)
{
    reply.clear();
    std::string received;
    received.swap(m_pending);
    const int limit = waitLimitMs();
    const int64_t start = nowMs();
    bool foreign = false;
    for (;;) {
        if (end == ReplyEnd::Segment) {
            if (!received.empty())
                break;
        } else {
            const size_t cut = lineLength(received, end == ReplyEnd::LineFeed);
            if (cut != std::string::npos) {
                m_pending = received.substr(cut);
                received.resize(cut);
                break;
            }
            // Bytes of no text line will not end as one: taken as they are.
            if (foreign)
                break;
            if (received.size() >= size_t(kMaxReceive)) {
                foreignAnswer = 1;
                NoteFailure(peerName() + " answered with a line longer than "
                            + std::to_string(kMaxReceive) + " bytes");
                return kReceiveFailure;
            }
        }
        const int64_t left = limit - (nowMs() - start);
        if (WaitReady(false, int(std::max<int64_t>(0, left))) == kSocketFailure)
            return kSocketFailure;
        char buffer[kMaxReceive];
        ssize_t n;
        do {
            n = ::recv(socketFd, buffer, sizeof buffer, 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            NoteFailure("no answer from " + peerName() + " (" + errorClause(errno) + ")");
            return kSocketFailure;
        }
        if (n == 0) {
            if (received.empty())
                NoteFailure(peerName() + " closed the connection without an answer");
            break;
        }
        const std::string piece(buffer, size_t(n));
        if (foreignBytes(piece)) {
            foreignAnswer = 1;
            foreign = true;
        }
        received += piece;
    }
    reply.swap(received);
    return int(reply.size());
}

int CMotomanEServer::Exchange(const std::string &text, std::string &reply, ReplyEnd end)
{
    reply.clear();
    if (WaitReady(true, waitLimitMs()) == kSocketFailure)
        return kSocketFailure;
    if (SendAll(text) < 0)
        return kSocketFailure;
    return ReceiveInto(reply, end);
}

int CMotomanEServer::Receive(std::string &reply) { return ReceiveInto(reply, ReplyEnd::Segment); }

int CMotomanEServer::SendOnly(const std::string &text)
{
    if (WaitReady(true, waitLimitMs()) == kSocketFailure)
        return kSocketFailure;
    return SendAll(text);
}

int CMotomanEServer::SendConnect()
{
    if (keepAlive <= 0 && keepAlive != -1)
        return kCommFailure;
    std::string line = "CONNECT Robot_access\r\n";
    if (keepAlive != 1) {
        char text[64];
        std::snprintf(text, sizeof text, "CONNECT Robot_access Keep-Alive:%hd\r\n", keepAlive);
        line = text;
    }
    std::string reply;
    const int n = Exchange(line, reply, ReplyEnd::LineFeed);
    if (n < 0)
        return n;
    if (n == 0 || startsWith(reply, "NG"))
        return kCommFailure;
    return kDone;
}

int CMotomanEServer::CommandRequest(const std::string &text)
{
    if (!OpenSocket())
        return kCommFailure;
    if (const int rc = SendConnect(); rc != kDone) {
        CloseSocket();
        return rc;
    }
    if (giveWay) {
        CloseSocket();
        return kGaveWay;
    }
    const CommandParts parts = splitCommand(text);
    const std::string header =
        "HOSTCTRL_REQUEST " + parts.name + " " + std::to_string(parts.dataLength) + "\r\n";
    std::string reply;
    int n = Exchange(header, reply, ReplyEnd::LineFeed);
    if (n <= 0 || startsWith(reply, "NG")) {
        CloseSocket();
        return n < 0 ? n : kCommFailure;
    }
    n = parts.hasData ? Exchange(parts.data, reply, ReplyEnd::Line)
                      : ReceiveInto(reply, ReplyEnd::Line);
    CloseSocket();
    if (n <= 0)
        return n < 0 ? n : kCommFailure;
    if (!startsWith(reply, "ERROR"))
        return kDone;
    return errorNumber(reply);
}

int CMotomanEServer::DataRequest(const std::string &header, const std::string *data, int size,
                                 std::string &reply, bool ioRead)
{
    if (!OpenSocket())
        return kCommFailure;
    if (const int rc = SendConnect(); rc != kDone) {
        CloseSocket();
        return rc;
    }
    auto fail = [this](int code) {
        CloseSocket();
        return code;
    };
    if (giveWay)
        return fail(kGaveWay);
    std::string segment;
    int n = Exchange(header, segment, ReplyEnd::LineFeed);
    if (n < 0)
        return fail(n);
    if (n == 0 || startsWith(segment, "NG"))
        return fail(kCommFailure);

    std::string collected;
    if (data) {
        // The I/O read takes its answer line by line: an acknowledgement that
        // arrives in one segment with the data must not swallow the data.
        n = Exchange(*data, segment, ioRead ? ReplyEnd::Line : ReplyEnd::Segment);
        if (n < 0)
            return fail(n);
        if (n == 0)
            return fail(kCommFailure);
        if (ioRead && startsWith(segment, "ERROR"))
            return fail(kCommFailure);
        // The I/O read keeps the answer to its data text when it is data; an
        // acknowledgement line (ended by a line feed) is passed over and the
        // data is awaited, so either server behaviour is understood.
        if (!(ioRead && segment.back() == '\n'))
            collected = segment;
    }
    // A reply is complete at its carriage return; a line feed after it is
    // tolerated, the fields end at the carriage return anyway. The end is
    // looked for in what was received, not in what was kept: a reply longer
    // than the buffer is cut, and its end must still be seen.
    std::string tail = collected;
    tail.erase(0, tail.size() - std::min<size_t>(2, tail.size()));
    auto complete = [&tail] {
        const size_t n = tail.size();
        return (n >= 1 && tail[n - 1] == '\r')
               || (n >= 2 && tail[n - 2] == '\r' && tail[n - 1] == '\n');
    };
    // A peer that keeps sending without ever ending its reply must not keep
    // the caller reading forever: past this many bytes the reply has failed.
    constexpr size_t kMaxReplyBytes = 64 * size_t(kMaxReceive); // [bytes]
    // An error answer is whole at its line end, or once its number is in.
    auto errorWhole = [&collected] {
        return startsWith(collected, "ERROR")
               && (collected.size() >= 10 || collected.find_first_of("\r\n") != std::string::npos);
    };
    size_t received = collected.size();
    while (!complete() && !errorWhole()) {
        if (received > kMaxReplyBytes)
            return fail(kReceiveFailure);
        n = Receive(segment);
        if (n < 0)
            return fail(n);
        received += segment.size();
        if (n == 0)
            return fail(kCommFailure);
        collected.append(segment, 0,
                         size_t(kMaxReceive) - std::min(collected.size(), size_t(kMaxReceive)));
        tail += segment;
        tail.erase(0, tail.size() - std::min<size_t>(2, tail.size()));
    }
    // Looked for in the whole answer, not in one piece of it: the pieces
    // fall anywhere, also inside the text of a data answer.
    if (startsWith(collected, "ERROR"))
        return fail(errorNumber(collected));
    CloseSocket();
    reply = shapeReply(collected, size);
    return kDone;
}

int CMotomanEServer::StatusRequest(const std::string &text, int size, std::string &reply)
{
    const CommandParts parts = splitCommand(text);
    const std::string header =
        "HOSTCTRL_REQUEST " + parts.name + " " + std::to_string(parts.dataLength) + "\r\n";
    return DataRequest(header, parts.hasData ? &parts.data : nullptr, size, reply, false);
}

int CMotomanEServer::IoReadRequest(const std::string &text, int size, std::string &reply)
{
    const std::string header = "HOSTCTRL_REQUEST IOREAD " + std::to_string(text.size()) + "\r\n";
    return DataRequest(header, &text, size, reply, true);
}

int CMotomanEServer::IoWriteRequest(const std::string &text)
{
    if (!OpenSocket())
        return kCommFailure;
    if (const int rc = SendConnect(); rc != kDone) {
        CloseSocket();
        return rc;
    }
    const std::string header = "HOSTCTRL_REQUEST IOWRITE " + std::to_string(text.size()) + "\r\n";
    std::string reply;
    int n = Exchange(header, reply, ReplyEnd::LineFeed);
    if (n <= 0 || startsWith(reply, "NG")) {
        CloseSocket();
        return n < 0 ? n : kCommFailure;
    }
    n = Exchange(text, reply, ReplyEnd::Line);
    CloseSocket();
    if (n < 0)
        return n;
    return !reply.empty() && !startsWith(reply, "ERROR") ? kDone : kCommFailure;
}

int CMotomanEServer::FilePut(const std::string &folder, const std::string &fileName)
{
    const std::string path = folder + fileName;
    const size_t point = fileName.rfind('.');
    if (point != std::string::npos && strcasecmp(fileName.c_str() + point + 1, "JBB") == 0)
        return kFileRefused;
    std::string content;
    if (const int read = readDownloadFile(path, content); read != kDone)
        return read;
    // Zero bytes are left out of the transfer, so the announced size is the
    // count that is really sent: the server then sees the transfer complete.
    std::string payload;
    for (const char c : content) {
        if (c != 0)
            payload.push_back(c);
    }

    if (!OpenSocket())
        return kCommFailure;
    if (const int rc = SendConnect(); rc != kDone) {
        CloseSocket();
        return rc;
    }
    const std::string header =
        "FPUT_REQUEST " + fileName + " " + std::to_string(payload.size()) + "\r\n";
    std::string reply;
    int n = Exchange(header, reply, ReplyEnd::LineFeed);
    if (n <= 0 || startsWith(reply, "NG")) {
        CloseSocket();
        return n < 0 ? n : kCommFailure;
    }
    if (payload.empty()) {
        CloseSocket();
        return kDone;
    }
    constexpr size_t kChunk = 256; // [bytes]
    for (size_t offset = 0; offset < payload.size(); offset += kChunk) {
        const std::string chunk = payload.substr(offset, kChunk);
        if (offset + kChunk < payload.size()) {
            if (const int sent = SendOnly(chunk); sent < 0) {
                CloseSocket();
                return sent;
            }
            continue;
        }
        // The last chunk collects the server's verdict on the whole file.
        n = Exchange(chunk, reply, ReplyEnd::Line);
        CloseSocket();
        if (n < 0)
            return n;
        if (n == 0 || startsWith(reply, "ERROR"))
            return kCommFailure;
        return kDone;
    }
    CloseSocket();
    return kDone;
}

} // namespace tandrix
