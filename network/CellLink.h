#pragma once
// The cell link: this program's knot in the cell network. It keeps the
// knot's identity, the peers read from MAP.INI, the message-id map and a
// first-in, first-out send queue worked off by a timer; every message travels
// on a TCP connection of its own (connect, one frame, close). Received frames
// reach the owner through CellLinkOwner, each of them when a sender writes
// several on one connection. Everything runs on the thread that
// owns the link, without blocking it, except SendCellMessageNow, which waits
// at most a few seconds for its one connection.
#include "network/CellMessage.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

class CellLinkOwner
{
public:
    virtual ~CellLinkOwner() = default;
    // A frame arrived: its data as a log text, then the message by its wire
    // id. knot: the sender's knot number.
    virtual void CellLogLine(int32_t knot, const std::string &text) = 0;
    virtual void CellMessageArrived(int32_t knot, uint16_t wireId, const cell::CellMessage &m) = 0;
    // False for a message the owner drops: its log text is then written
    // with every byte outside ASCII escaped, as it is no text of the cell.
    virtual bool CellTakesMessage(uint16_t wireId) const { return true; }
    // info: true for a notice, false for a failure.
    virtual void CellLinkStatus(bool info, const std::string &text) = 0;
};

struct TCPIPData
{
    int32_t port = 0;
    std::string ip;
    std::string knotName;
};

struct mSendQueue
{
    int32_t port = 0;
    std::string ip;
    std::vector<uint8_t> data;
    int32_t remoteType = 0; // 2 text peer, 0 binary peer
    std::string knotName;
    // Told after each try: sent, or not sent and then dropped or kept.
    std::function<void(bool sent, bool dropped)> outcome;
    uint64_t serial = 0; // tells the head sent from one queued after a clear
};

struct mPointMess
{
    int32_t fromId = 0;
    int32_t toId = 0;
};

class CmTie final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFastPeriod = 300;   // [ms] queue timer
    static constexpr int kSlowPeriod = 3000;  // [ms] after a failed send
    static constexpr int kConnectTime = 2000; // [ms] connection attempts
    static constexpr int kIdleReceive = 5000; // [ms] a silent sender is dropped
    // [ms] a frame that has not grown for this long is called idle when it gives way
    static constexpr int kStalledReceive = 500;
    static constexpr int kMaxPendingReceives = 16;
    // Connections that have sent nothing yet are spared while fewer than
    // this many were accepted after them; fewer than the slots, so that
    // renewed empty connections cannot push out a frame on its way.
    static constexpr int kSparedNewcomers = kMaxPendingReceives / 2;
    static constexpr int kRefusalSummary = 1000; // [ms] refusals counted before they are logged
    static constexpr int kMaxKnotName = 29;      // [characters]
    static constexpr int kMaxPort = 10000;

    explicit CmTie(QObject *parent = nullptr);
    ~CmTie() override;

    // Own address and knot name ("DKL" and 3 give "DKL3"); texts of the
    // failures through the owner's status. False when the name or the
    // address is empty (the link is made all the same).
    bool Create(const std::string &baseName, int32_t knotNumber, CellLinkOwner *owner);
    void SetIniPath(const std::string &mapIniPath) { m_iniPath = mapIniPath; }
    // 1 listening, 0 not (a box said why).
    int StartListening(int32_t port, int dropFailed);
    void EnableDelivery(bool on) { m_deliveryEnabled = on; }
    void SetQueueEnabled(bool on) { m_queueEnabled = on; }
    void RegisterHostedKnot(const std::string &knotName);
    // Why MAP.INI could not take this program's address (the first time it
    // could not, since the last call), for the owner's box; empty when it
    // took every one.
    std::string TakeMapProblem() { return std::exchange(m_mapProblem, std::string()); }

    // 1 queued, 0 refused (no usable address for the knot). Queued is not
    // sent: outcome hears what became of each try (see mSendQueue).
    using SendOutcome = std::function<void(bool sent, bool dropped)>;
    int PostCellMessage(const std::string &knotName, const uint8_t *bytes, size_t length,
                        SendOutcome outcome = {});
    int PostCellMessage(const std::string &knotName, const cell::CellMessage &message,
                        SendOutcome outcome = {});
    // 1 sent, 0 failed; outside the queue.
    int SendCellMessageNow(const std::string &knotName, const cell::CellMessage &message);
    // The program is about to end, and the queue with it: the queued
    // messages go now, in their order, each told its outcome. Stops at the
    // first that fails (the rest stay queued) or once budget [ms] is spent.
    void SendQueueNow(int budget);
    // The port MAP.INI gives the knot; 0 when it gives none.
    int32_t PeerPort(const std::string &knotName) { return Peer(knotName).port; }
    // "address:port" of the knot as MAP.INI gives it.
    std::string PeerAddress(const std::string &knotName);
    void ClearSendQueue() { m_queue.clear(); }

    // The knot name that a quality-control result (2195) goes out under;
    // empty: the own name.
    void SetQcSenderName(std::function<std::string()> name) { m_qcSenderName = std::move(name); }

    const std::string &OwnAddress() const { return m_ownIp; }
    const std::string &KnotName() const { return m_knotName; }
    int32_t knotNumber() const { return m_knotNumber; }
    int32_t ListeningPort() const { return m_port; }
    uint32_t MessageCounter() const { return m_counter; }
    size_t QueueLength() const { return m_queue.size(); }
    int TimerPeriod() const { return m_period; }
    const std::vector<mPointMess> &IdMap() const { return m_idMap; }
    bool IsSending() const { return m_sending; }
    size_t PendingReceives() const { return m_receives.size(); }

    // MAP.INI section of a knot.
    static std::string SectionOf(const std::string &knotName);
    // Only the knots of MAP.INI (and this host) may send to the station.
    bool IsKnownPeerAddress(const std::string &ip) const;
    // Where the message-id table is expected beside MAP.INI.
    static std::string IdTablePath(const std::string &mapIniPath);
    // Wire id of an id inside this program.
    uint16_t Translate(uint16_t id) const;

private:
    void LoadIdMap();
    TCPIPData &Peer(const std::string &knotName);
    std::vector<uint8_t> BinaryFrame(const std::vector<uint8_t> &message) const;
    std::string TextFrame(const std::vector<uint8_t> &message) const;
    // A queued message as it goes on the wire: text or binary, by its peer.
    std::string FrameBytes(const mSendQueue &queued) const;
    void OnTimer();
    void StartHeadSend();
    void FinishHeadSend(int result);
    void OnNewConnection();
    void Deliver(const std::string &frame);
    void Status(bool info, const std::string &text);
    // A receiving connection refused or closed early: the status line and
    // the station's log both say so.
    void ReportReceive(const std::string &text);
    // One frame on a connection of its own, waited for on this thread.
    bool SendFrameNow(const std::string &ip, int32_t port, const std::string &knotName,
                      const std::string &bytes);
    void CannotConnect(const std::string &knotName);
    void WriteOwnAddress(const std::string &section);

    CellLinkOwner *m_owner = nullptr;
    std::string m_ownIp;
    std::string m_knotName;
    std::string m_baseName;
    int32_t m_knotNumber = 0;
    int32_t m_port = 0;
    std::string m_iniPath;
    std::string m_mapProblem;
    uint32_t m_counter = 0;
    std::deque<mSendQueue> m_queue;
    uint64_t m_queued = 0, m_sendingSerial = 0;
    std::vector<TCPIPData> m_peers;
    std::vector<mPointMess> m_idMap;
    std::unique_ptr<QTcpServer> m_listener;
    int m_dropFailed = 0;
    int m_period = kFastPeriod;
    bool m_deliveryEnabled = false;
    bool m_queueEnabled = false;
    bool m_sending = false;
    QTimer m_timer;
    QTcpSocket *m_sendSocket = nullptr;
    // Connections that have not yet delivered their frame, numbered in the
    // order they were accepted. When every slot is taken, a sender of bytes
    // that cannot begin a frame gives way first, then the one holding the
    // fewest bytes, then the one accepted longest ago; one of the last few
    // accepted that has sent nothing yet is spared, so that a sender that has
    // not had its turn to write is not pushed out by the next newcomer. A
    // frame that comes in pieces holds more than a byte or two from its first
    // piece on, so no way of holding or renewing connections of a byte or two
    // can push it out before it is read.
    struct PendingReceive
    {
        std::string ip;
        uint64_t accepted = 0; // order of acceptance
        int64_t grewAtMs = 0;  // [ms] monotonic, when its bytes last grew
        bool closed = false;   // the sender closed: what came is all there is
        std::function<void(bool deliver)> finish;
        std::shared_ptr<cell::FrameAssembler> assembler;
    };
    // Makes room for a newcomer; false when the newcomer's first bytes
    // cannot begin a frame while every slot holds one that can.
    bool MakeRoomForNewcomer(const std::string &newcomerIp, bool newcomerGarbled);
    // Reads what has arrived on every pending connection, in the order they
    // were accepted, and hands on the frames that are complete in that
    // order: a sender's frames are taken as it sent them, one connection
    // after the other, whichever socket the system reports first.
    void PollReceives();
    void DeliverReady();
    // Refusals are logged once per address and reason, then counted.
    void ReportRefusal(const std::string &ip, const std::string &reason = {});
    // A fault of the receiving side logged once as first, later ones of the
    // same text counted and logged as "<verb> <count> more <rest>".
    void ReportCounted(const std::string &first, const std::string &verb,
                       const std::string &rest);
    void ReportRefusalCounts();
    struct Counted
    {
        std::string verb, rest;
        int more = 0;
    };
    std::map<std::string, Counted> m_refusals; // by the first line's text
    QTimer m_refusalTimer;
    std::map<QTcpSocket *, PendingReceive> m_receives;
    uint64_t m_accepted = 0;
    bool m_polling = false, m_pollAgain = false, m_delivering = false;
    std::deque<std::string> m_ready; // complete frames, in the order they arrived
    std::function<std::string()> m_qcSenderName;
    std::string m_textSent, m_textListenFailed, m_textCannotConnect;
};
