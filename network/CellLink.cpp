#include "network/CellLink.h"

#include "network/CellTexts.h"
#include "network/DbfTable.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "services/AppBoxes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>

namespace {

int64_t MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int kRetryDelay = 100; // [ms] between connection attempts of a queued send

std::string Ipv4Text(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString().toStdString() : std::string();
}

// The first IPv4 address of the host's own name; empty when it has none.
std::string LookUpOwnAddress()
{
    char name[31] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    const auto *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}

// The close that follows sends a reset: the peer's next send fails.
void ResetOnClose(QTcpSocket &socket)
{
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return;
    const linger reset{1, 0};
    ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

} // namespace

CmTie::CmTie(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &CmTie::OnTimer);
    m_refusalTimer.setSingleShot(true);
    connect(&m_refusalTimer, &QTimer::timeout, this, &CmTie::ReportRefusalCounts);
}

CmTie::~CmTie()
{
    // Queued messages are dropped with the link; a send under way ends with
    // its socket, which is a child of the link.
    m_timer.stop();
    for (const auto &[socket, receive] : m_receives)
        socket->disconnect(this);
}

void CmTie::Status(bool info, const std::string &text)
{
    if (m_owner)
        m_owner->CellLinkStatus(info, text);
}

bool CmTie::Create(const std::string &baseName, int32_t knotNumber, CellLinkOwner *owner)
{
    m_owner = owner;
    m_baseName = baseName;
    m_knotNumber = knotNumber;
    m_ownIp = LookUpOwnAddress();
    m_knotName = knotNumber ? baseName + std::to_string(knotNumber) : baseName;
    m_knotName = m_knotName.substr(0, kMaxKnotName);
    bool valid = true;
    if (baseName.empty()) {
        AppMessageBox(cell::LanguageText("Socket", "InvalidKnotName"), "", BoxIcon::Stop);
        valid = false;
    }
    if (m_ownIp.empty()) {
        AppMessageBox(cell::LanguageText("Socket", "InvalidIPAddress"), "", BoxIcon::Stop);
        valid = false;
    }
    if (valid) {
        m_textSent = cell::LanguageText("Socket", "MessageWasSent");
        m_textListenFailed = cell::LanguageText("Socket", "SocketServerNotCreated") + m_knotName;
        // The language file loses a text's trailing blank; the knot name
        // must not run into the words before it.
        std::string connect = cell::LanguageText("Socket", "CannotConnect");
        if (!connect.empty() && connect.back() != ' ')
            connect += ' ';
        m_textCannotConnect = connect + "$ ";
    }
    return valid;
}

std::string CmTie::SectionOf(const std::string &knotName)
{
    return "COMM" + knotName.substr(0, 25);
}

std::string CmTie::IdTablePath(const std::string &mapIniPath)
{
    std::string upper = mapIniPath;
    for (char &c : upper)
        c = char(std::toupper(uint8_t(c)));
    size_t cut = upper.rfind("MAP.INI");
    if (cut == std::string::npos)
        cut = upper.size();
    std::string folder = mapIniPath.substr(0, cut);
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder + "\\..\\vc2_wm.dbf";
}

void CmTie::LoadIdMap()
{
    m_idMap.clear();
    DbfTable table;
    if (!table.Open(paths::FindExisting(IdTablePath(m_iniPath))))
        return; // missing or damaged: ids go out as they are
    if (table.Fields().size() < 5)
        return;
    for (uint32_t r = 0; r < table.RecordCount(); ++r)
        m_idMap.push_back({table.Integer(r, 1), table.Integer(r, 4)});
}

uint16_t CmTie::Translate(uint16_t id) const
{
    for (const mPointMess &pair : m_idMap)
        if (pair.fromId == id)
            return uint16_t(pair.toId);
    return id;
}

int CmTie::StartListening(int32_t port, int dropFailed)
{
    m_dropFailed = dropFailed;
    LoadIdMap();
    m_listener = std::make_unique<QTcpServer>();
    m_listener->setMaxPendingConnections(5);
    // Bound to every address of the host: a name that resolves to a loopback
    // alias must not leave the knot unreachable on its real address. Who may
    // send is decided per connection (IsKnownPeerAddress).
    if (port <= 0 || port > 65535 || !m_listener->listen(QHostAddress::AnyIPv4, quint16(port))) {
        m_listener.reset();
        AppMessageBox(m_textListenFailed, "", BoxIcon::Stop);
        return 0;
    }
    connect(m_listener.get(), &QTcpServer::newConnection, this, &CmTie::OnNewConnection);
    m_port = port;
    WriteOwnAddress(SectionOf(m_knotName));
    m_period = kFastPeriod;
    m_timer.start(m_period);
    return 1;
}

void CmTie::RegisterHostedKnot(const std::string &knotName)
{
    WriteOwnAddress(SectionOf(knotName));
}

void CmTie::WriteOwnAddress(const std::string &section)
{
    // Address and port in one write: a disk that refuses it leaves the
    // knot's old entry whole rather than a new address with an old port.
    ini::Batch batch(m_iniPath);
    batch.WriteString(section, "RemoteIP", m_ownIp);
    batch.WriteString(section, "RemotePort", std::to_string(m_port));
    errno = 0;
    if (!batch.Commit() && m_mapProblem.empty())
        m_mapProblem = cell::Format(
            cell::LanguageText("Socket", "MapNotWritten"),
            {paths::ForMessage(m_iniPath), std::string(std::strerror(errno != 0 ? errno : EIO))});
}

TCPIPData &CmTie::Peer(const std::string &knotName)
{
    auto found = std::find_if(m_peers.begin(), m_peers.end(),
                              [&](const TCPIPData &p) { return p.knotName == knotName; });
    if (found == m_peers.end()) {
        m_peers.push_back({0, {}, knotName});
        found = std::prev(m_peers.end());
    }
    // An entry that had no address is read again: a peer added to MAP.INI
    // while the link runs is reachable without a restart.
    if (found->ip.empty() || found->port == 0) {
        const std::string section = SectionOf(knotName);
        found->ip = ini::ReadString(m_iniPath, section, "RemoteIP").substr(0, 15);
        found->port = ini::ReadInt(m_iniPath, section, "RemotePort", 0);
    }
    return *found;
}

std::string CmTie::PeerAddress(const std::string &knotName)
{
    const TCPIPData &peer = Peer(knotName);
    return peer.ip + ":" + std::to_string(peer.port);
}

int CmTie::PostCellMessage(const std::string &knotName, const uint8_t *bytes, size_t length,
                           SendOutcome outcome)
{
    const TCPIPData &peer = Peer(knotName);
    const std::string type =
        ini::ReadString(m_iniPath, SectionOf(knotName), "RemoteType").substr(0, 2);
    if (peer.ip.empty() || peer.port == 0 || peer.port > kMaxPort)
        return 0;
    length = std::min(length, cell::kMaxFrameSize - cell::kHeaderSize);
    ++m_counter;
    mSendQueue entry;
    entry.port = peer.port;
    entry.ip = peer.ip;
    entry.data.assign(bytes, bytes + length);
    entry.remoteType = type == "VB" ? 2 : 0;
    entry.knotName = knotName;
    entry.outcome = std::move(outcome);
    entry.serial = ++m_queued;
    m_queue.push_back(std::move(entry));
    return 1;
}

int CmTie::PostCellMessage(const std::string &knotName, const cell::CellMessage &message,
                           SendOutcome outcome)
{
    const auto bytes = message.Encode();
    return PostCellMessage(knotName, bytes.data(), bytes.size(), std::move(outcome));
}

std::vector<uint8_t> CmTie::BinaryFrame(const std::vector<uint8_t> &message) const
{
    cell::CellFrameHeader header;
    header.on = int32_t(m_counter);
    header.cs = 0;
    const uint16_t ownId = message.size() >= 2 ? cell::GetU16(message.data()) : 0;
    header.sname = m_knotName;
    if (ownId == cell::kQcResult && m_qcSenderName) {
        const std::string qcName = m_qcSenderName();
        if (!qcName.empty())
            header.sname = qcName.substr(0, kMaxKnotName);
    }
    header.sch = m_port;
    header.sip = m_ownIp;
    header.idwm = Translate(ownId);
    const auto head = header.Encode();
    std::vector<uint8_t> frame(head.size() + message.size());
    std::copy(head.begin(), head.end(), frame.begin());
    std::copy(message.begin(), message.end(), frame.begin() + std::ptrdiff_t(head.size()));
    return frame;
}

std::string CmTie::TextFrame(const std::vector<uint8_t> &message) const
{
    const cell::CellMessage m = cell::CellMessage::Decode(message.data(), message.size());
    cell::TextFrameFields own{int32_t(m_counter), m_port, m_ownIp, m_knotName};
    return cell::BuildTextFrame(own, Translate(m.messageId), m);
}

std::string CmTie::FrameBytes(const mSendQueue &queued) const
{
    if (queued.remoteType == 2)
        return TextFrame(queued.data);
    const std::vector<uint8_t> frame = BinaryFrame(queued.data);
    return std::string(frame.begin(), frame.end());
}

void CmTie::OnTimer()
{
    if (m_queue.empty() || !m_queueEnabled || m_sending)
        return;
    StartHeadSend();
}

void CmTie::StartHeadSend()
{
    m_sending = true;
    const mSendQueue head = m_queue.front();
    m_sendingSerial = head.serial;
    const std::string bytes = FrameBytes(head);
    const bool text = head.remoteType == 2;
    const std::string peerName = head.knotName;
    auto *socket = new QTcpSocket(this);
    m_sendSocket = socket;
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    auto written = std::make_shared<qint64>(0);
    auto finished = std::make_shared<bool>(false);
    const QString ip = QString::fromStdString(head.ip);
    const quint16 port = quint16(head.port);

    auto finish = [this, socket, finished](int result) {
        if (*finished)
            return;
        *finished = true;
        socket->disconnect(this);
        if (result)
            socket->disconnectFromHost();
        else
            socket->abort();
        socket->deleteLater();
        if (m_sendSocket == socket)
            m_sendSocket = nullptr;
        FinishHeadSend(result);
    };
    connect(socket, &QTcpSocket::connected, this,
            [socket, bytes]() { socket->write(bytes.data(), qint64(bytes.size())); });
    connect(socket, &QTcpSocket::bytesWritten, this,
            [this, written, bytes, finish, text](qint64 n) {
                *written += n;
                if (*written < qint64(bytes.size()))
                    return;
                if (!text)
                    Status(true, m_textSent);
                finish(1);
            });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket, elapsed, finish, ip, port, peerName,
             finished](QAbstractSocket::SocketError error) {
                if (*finished)
                    return;
                if (socket->state() == QAbstractSocket::ConnectedState
                    || error != QAbstractSocket::ConnectionRefusedError) {
                    if (error == QAbstractSocket::ConnectionRefusedError
                        || error == QAbstractSocket::SocketTimeoutError
                        || error == QAbstractSocket::HostNotFoundError) {
                        CannotConnect(peerName);
                    } else {
                        Status(false, std::to_string(int(error)));
                    }
                    finish(0);
                    return;
                }
                // Refused: tried again until the connection time is used up.
                if (elapsed->elapsed() + kRetryDelay >= kConnectTime) {
                    CannotConnect(peerName);
                    finish(0);
                    return;
                }
                QTimer::singleShot(kRetryDelay, socket, [socket, ip, port, finished]() {
                    if (!*finished) {
                        socket->abort();
                        socket->connectToHost(ip, port);
                    }
                });
            });
    // A peer that neither accepts nor refuses ends the attempt as well.
    QTimer::singleShot(kConnectTime, socket, [this, socket, finish, peerName, finished]() {
        if (*finished || socket->state() == QAbstractSocket::ConnectedState)
            return;
        CannotConnect(peerName);
        finish(0);
    });
    socket->connectToHost(ip, port);
}

void CmTie::FinishHeadSend(int result)
{
    SendOutcome outcome;
    const bool dropped = result != 1 && m_dropFailed == 1;
    // The queue may have been cleared while the head was on its way: what
    // heads it now was never sent.
    const bool head = !m_queue.empty() && m_queue.front().serial == m_sendingSerial;
    if (head)
        outcome = m_queue.front().outcome;
    if ((result == 1 || m_dropFailed == 1) && head)
        m_queue.pop_front();
    if (result == 1 && m_period != kFastPeriod) {
        m_period = kFastPeriod;
        m_timer.start(m_period);
    } else if (result == 0) {
        m_period = kSlowPeriod;
        m_timer.start(m_period);
    }
    m_sending = false;
    // Last: the owner may queue again from here.
    if (outcome)
        outcome(result == 1, dropped);
}

int CmTie::SendCellMessageNow(const std::string &knotName, const cell::CellMessage &message)
{
    const TCPIPData peer = Peer(knotName);
    ++m_counter;
    Status(true, cell::Format("Preparation send to:%s %d", {peer.ip, peer.port}));
    const auto encoded = message.Encode();
    const std::vector<uint8_t> frame = BinaryFrame({encoded.begin(), encoded.end()});
    return SendFrameNow(peer.ip, peer.port, knotName, std::string(frame.begin(), frame.end()))
               ? 1
               : 0;
}

void CmTie::CannotConnect(const std::string &knotName)
{
    std::string t = m_textCannotConnect;
    const size_t dollar = t.find('$');
    if (dollar != std::string::npos)
        t.replace(dollar, 1, knotName);
    Status(false, t);
}

bool CmTie::SendFrameNow(const std::string &ip, int32_t port, const std::string &knotName,
                         const std::string &bytes)
{
    QTcpSocket socket;
    if (ip.empty() || port <= 0 || port > 65535) {
        CannotConnect(knotName);
        return false;
    }
    // One attempt, bounded: this runs on the caller's thread.
    socket.connectToHost(QString::fromStdString(ip), quint16(port));
    if (!socket.waitForConnected(kConnectTime)) {
        CannotConnect(knotName);
        return false;
    }
    socket.write(bytes.data(), qint64(bytes.size()));
    QElapsedTimer elapsed;
    elapsed.start();
    while (socket.bytesToWrite() > 0 && elapsed.elapsed() < kConnectTime)
        if (!socket.waitForBytesWritten(int(kConnectTime - elapsed.elapsed())))
            break;
    if (socket.bytesToWrite() > 0 || socket.state() != QAbstractSocket::ConnectedState) {
        Status(false, std::to_string(int(socket.error())));
        socket.abort();
        return false;
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectTime);
    Status(true, m_textSent);
    return true;
}

void CmTie::SendQueueNow(int budget)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // A send under way ends first, by its own timers: its frame heads the
    // queue, and sent twice it would reach the peer twice.
    while (m_sending && elapsed.elapsed() < budget)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents
                                        | QEventLoop::WaitForMoreEvents);
    if (m_sending)
        return;
    while (!m_queue.empty() && elapsed.elapsed() < budget) {
        const mSendQueue head = m_queue.front();
        const bool sent = SendFrameNow(head.ip, head.port, head.knotName, FrameBytes(head));
        if (sent)
            m_queue.pop_front();
        // Nothing is tried again: the program ends.
        if (head.outcome)
            head.outcome(sent, !sent);
        if (!sent)
            return;
    }
}

bool CmTie::IsKnownPeerAddress(const std::string &ip) const
{
    if (ip.empty())
        return false;
    if (ip == m_ownIp)
        return true;
    for (const std::string &section : ini::SectionNames(m_iniPath)) {
        if (section.size() < 4 || QString::fromStdString(section.substr(0, 4)).toUpper() != "COMM")
            continue;
        if (ini::ReadString(m_iniPath, section, "RemoteIP").substr(0, 15) == ip)
            return true;
    }
    return false;
}

void CmTie::ReportReceive(const std::string &text)
{
    Status(false, text);
    if (m_owner)
        m_owner->CellLogLine(0, text.substr(0, cell::kDataSize - 1));
}

void CmTie::ReportRefusal(const std::string &ip, const std::string &reason)
{
    ReportCounted("Refused a connection from " + ip + reason, "Refused",
                  "connections from " + ip + reason);
}

void CmTie::ReportCounted(const std::string &first, const std::string &verb,
                          const std::string &rest)
{
    // A host that keeps knocking would otherwise fill the log a line a try.
    const auto [entry, isNew] = m_refusals.emplace(first, Counted{verb, rest, 0});
    if (!isNew) {
        ++entry->second.more;
        return;
    }
    ReportReceive(first);
    if (!m_refusalTimer.isActive())
        m_refusalTimer.start(kRefusalSummary);
}

void CmTie::ReportRefusalCounts()
{
    const auto refusals = std::move(m_refusals);
    m_refusals.clear();
    for (const auto &[first, counted] : refusals)
        if (counted.more > 0)
            ReportReceive(counted.verb + " " + std::to_string(counted.more) + " more "
                          + counted.rest);
}

bool CmTie::MakeRoomForNewcomer(const std::string &newcomerIp, bool newcomerGarbled)
{
    // What already arrived counts first: a sender whose frame is complete
    // delivers now instead of being taken for idle.
    PollReceives();
    if (m_receives.size() < size_t(kMaxPendingReceives))
        return true;
    // Garbled senders first, then the one that holds the fewest bytes, then
    // the one accepted longest ago. A frame that comes in pieces holds more
    // than those that hold a byte or two, from its first piece on, be it part
    // of a header: renewed holders never push it out between its pieces, and
    // the idle limit still ends one that stops. A connection among the last
    // few accepted that has sent nothing yet is spared: its sender may not
    // have had its turn to write, and a newcomer that comes before its first
    // bytes must not take its place. The chance is counted in connections
    // accepted after it, not in time, so renewing holders use it up as fast
    // as they renew, and fewer are spared than there are slots, so one that
    // holds bytes of a frame still outlasts them.
    const auto spared = [this](const PendingReceive &receive) {
        return receive.assembler->Bytes().empty()
               && m_accepted - receive.accepted < uint64_t(kSparedNewcomers);
    };
    auto victim = m_receives.end();
    bool victimGarbled = false, victimSpared = false;
    size_t victimBytes = 0;
    for (auto it = m_receives.begin(); it != m_receives.end(); ++it) {
        const size_t bytes = it->second.assembler->Bytes().size();
        const bool garbled = !cell::CouldBeginFrame(it->second.assembler->Bytes());
        const bool isSpared = spared(it->second);
        const bool older = it->second.accepted < (victim == m_receives.end()
                                                      ? UINT64_MAX
                                                      : victim->second.accepted);
        if (victim == m_receives.end() || (garbled && !victimGarbled)
            || (garbled == victimGarbled
                && ((!isSpared && victimSpared)
                    || (isSpared == victimSpared
                        && (bytes < victimBytes || (bytes == victimBytes && older)))))) {
            victim = it;
            victimGarbled = garbled;
            victimSpared = isSpared;
            victimBytes = bytes;
        }
    }
    if (victim == m_receives.end() || (!victimGarbled && newcomerGarbled))
        return false;
    const std::string &bytes = victim->second.assembler->Bytes();
    const bool idle = bytes.empty() || MonotonicMs() - victim->second.grewAtMs >= kStalledReceive;
    // A host that renews its connections as fast as they close would
    // otherwise push the station's real work out of its log.
    const char *kind = victimGarbled ? "garbled" : idle ? "idle" : "slow";
    ReportCounted(std::string(victimGarbled || !idle ? "Closed a " : "Closed an ") + kind
                      + " connection from " + victim->second.ip + " for one from " + newcomerIp,
                  "Closed",
                  std::string(kind) + " connections from " + victim->second.ip + " for ones from "
                      + newcomerIp);
    const auto finishVictim = victim->second.finish;
    finishVictim(false);
    return true;
}

void CmTie::PollReceives()
{
    if (m_polling) {
        // Reached again from inside a read below: the loop goes round once more.
        m_pollAgain = true;
        return;
    }
    m_polling = true;
    do {
        m_pollAgain = false;
        std::vector<std::pair<uint64_t, QTcpSocket *>> order;
        for (const auto &[socket, receive] : m_receives)
            order.emplace_back(receive.accepted, socket);
        std::sort(order.begin(), order.end());
        for (const auto &[accepted, socket] : order) {
            if (!m_receives.count(socket))
                continue;
            // Bytes the system holds for the socket but has not reported yet.
            if (socket->bytesAvailable() == 0 && socket->state() == QAbstractSocket::ConnectedState)
                socket->waitForReadyRead(0);
            const auto it = m_receives.find(socket);
            if (it == m_receives.end())
                continue;
            PendingReceive &receive = it->second;
            const QByteArray bytes = socket->readAll();
            if (!bytes.isEmpty())
                receive.grewAtMs = MonotonicMs();
            const bool complete =
                receive.assembler->Append(bytes.constData(), size_t(bytes.size()));
            // Each frame is handed on as it completes: one that comes after
            // it on the same connection is taken too.
            for (std::string &frame : receive.assembler->TakeFrames())
                m_ready.push_back(std::move(frame));
            if (complete || receive.closed
                || socket->state() != QAbstractSocket::ConnectedState) {
                // A copy: the entry and its own copy go with the call.
                const auto finish = receive.finish;
                finish(true);
            }
        }
    } while (m_pollAgain);
    m_polling = false;
    DeliverReady();
}

void CmTie::DeliverReady()
{
    // One frame at a time: a frame that arrives while the owner handles the
    // previous one waits for its turn instead of overtaking it.
    if (m_delivering)
        return;
    m_delivering = true;
    while (!m_ready.empty()) {
        const std::string frame = std::move(m_ready.front());
        m_ready.pop_front();
        Deliver(frame);
    }
    m_delivering = false;
}

void CmTie::OnNewConnection()
{
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        socket->setParent(this);
        const std::string peerIp = Ipv4Text(socket->peerAddress());
        if (socket->peerAddress().isNull()) {
            // Reset by its sender before it was taken: nobody is left to
            // refuse, and nothing of it can be read.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (!IsKnownPeerAddress(peerIp)) {
            // Only the knots of MAP.INI may hand this station work.
            ReportRefusal(peerIp);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_receives.size() >= size_t(kMaxPendingReceives)) {
            // The newcomer's first bytes, where they are there already.
            if (socket->bytesAvailable() == 0)
                socket->waitForReadyRead(0);
            const QByteArray first = socket->peek(socket->bytesAvailable());
            const bool garbled = !first.isEmpty() && !cell::CouldBeginFrame(first.toStdString());
            if (!MakeRoomForNewcomer(peerIp, garbled)) {
                ReportRefusal(peerIp, ": every slot holds a frame on its way");
                socket->abort();
                socket->deleteLater();
                continue;
            }
        }
        auto assembler = std::make_shared<cell::FrameAssembler>();
        auto done = std::make_shared<bool>(false);
        auto finish = [this, socket, assembler, done, peerIp](bool deliver) {
            if (*done)
                return;
            *done = true;
            m_receives.erase(socket);
            socket->disconnect(this);
            // A connection dropped is reset, not closed, so that what its
            // sender writes next fails instead of vanishing: the next piece
            // of a frame begun, or the whole frame of one that had not yet
            // written.
            if (!deliver)
                ResetOnClose(*socket);
            socket->abort();
            socket->deleteLater();
            const std::string &rest = assembler->Bytes();
            const size_t frames = assembler->FrameCount();
            if (deliver && cell::IsCutShort(rest))
                ReportCounted("Dropped a frame cut short from " + peerIp, "Dropped",
                              "frames cut short from " + peerIp);
            else if (deliver && frames > 0 && !rest.empty()
                     && (rest.size() < cell::kHeaderSize || !cell::CouldBeginFrame(rest)))
                // No frame: the sender hears of it from nobody else.
                ReportCounted("Dropped " + std::to_string(rest.size()) + " bytes after a frame from "
                                  + peerIp,
                              "Dropped", "byte runs after a frame from " + peerIp);
            else if (deliver && (frames == 0 || !rest.empty()))
                m_ready.push_back(rest);
            if (assembler->DroppedBytes() > 0)
                ReportCounted("Dropped " + std::to_string(assembler->DroppedBytes())
                                  + " bytes after " + std::to_string(frames)
                                  + " frames from " + peerIp,
                              "Dropped", "byte runs past a connection's frames from " + peerIp);
        };
        m_receives[socket] =
            PendingReceive{peerIp, ++m_accepted, MonotonicMs(), false, finish, assembler};
        connect(socket, &QTcpSocket::readyRead, this, [this]() { PollReceives(); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            if (const auto it = m_receives.find(socket); it != m_receives.end())
                it->second.closed = true;
            PollReceives();
        });
        QTimer::singleShot(kIdleReceive, socket, [this, finish, assembler, done, peerIp]() {
            // A frame on its way is lost here: the log says so. A connection
            // that never sent a byte lost nothing.
            if (!*done && !assembler->Bytes().empty()) {
                const std::string limit = std::to_string(kIdleReceive / 1000) + " s from ";
                ReportCounted("Dropped a frame unfinished after " + limit + peerIp, "Dropped",
                              "frames unfinished after " + limit + peerIp);
            }
            finish(false);
        });
    }
    PollReceives();
}

void CmTie::Deliver(const std::string &bytes)
{
    cell::ReceivedFrame frame;
    if (!cell::ParseFrame(bytes, frame))
        return; // shorter than a header: nothing to hand on
    if (!m_deliveryEnabled || !m_owner)
        return;
    const int32_t knot = cell::KnotNumber(frame.header.sname);
    // The data as a terminated text: at most one byte short of the data.
    const std::string text = cell::GetText(frame.message.data.data(), cell::kDataSize - 1);
    m_owner->CellLogLine(knot, m_owner->CellTakesMessage(frame.header.idwm)
                                   ? text
                                   : cell::Printable(text, false));
    m_owner->CellMessageArrived(knot, frame.header.idwm, frame.message);
}
