// The cell link over loopback against the station simulator: the send queue,
// MAP.INI peers, id translation, text peers, and what it takes in.
#include "CellNetworkSupport.h"
#include "CellStationSimulator.h"
#include "network/CellLink.h"
#include "platform/core/MessageBoxService.h"
#include "platform/files/IniFile.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace cell;
using Sim = CellStationSimulator;

namespace {

struct Arrival
{
    int32_t knot;
    uint16_t id;
    CellMessage message;
};

class RecordingOwner : public CellLinkOwner
{
public:
    void CellLogLine(int32_t, const std::string &text) override { logs.push_back(text); }
    void CellMessageArrived(int32_t knot, uint16_t id, const CellMessage &m) override
    {
        arrivals.push_back({knot, id, m});
    }
    void CellLinkStatus(bool info, const std::string &text) override
    {
        (info ? notices : failures).push_back(text);
    }
    std::vector<std::string> logs, notices, failures;
    std::vector<Arrival> arrivals;
};

// A free port of the loopback address.
uint16_t FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class CellLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        celltest::App();
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.push_back(r.text);
            return 1;
        });
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("SETUP");
        mapIni = dir.path().toStdString() + "/SETUP/MAP.INI";
        ASSERT_TRUE(station.Start());
        Peer("MANAGER", "127.0.0.1", station.Port());
    }
    void TearDown() override { platform::MessageBoxService::instance().setBackend({}); }

    void Peer(const std::string &knot, const std::string &ip, int port, const char *type = nullptr)
    {
        ini::WriteString(mapIni, "COMM" + knot, "RemoteIP", ip);
        ini::WriteString(mapIni, "COMM" + knot, "RemotePort", std::to_string(port));
        if (type)
            ini::WriteString(mapIni, "COMM" + knot, "RemoteType", type);
    }

    std::unique_ptr<CmTie> MakeLink(int32_t number = 1, int dropFailed = 0)
    {
        auto link = std::make_unique<CmTie>();
        link->Create("DKL", number, &owner);
        link->SetIniPath(mapIni);
        // A port found free may be taken before the link listens on it, by the
        // connections of another copy of these tests: try another one then.
        const size_t boxesBefore = boxes.size();
        int listening = 0;
        for (int tries = 0; listening != 1 && tries < 50; ++tries) {
            port = FreePort();
            listening = link->StartListening(port, dropFailed);
        }
        EXPECT_EQ(listening, 1);
        if (listening == 1)
            boxes.resize(boxesBefore);
        link->EnableDelivery(true);
        link->SetQueueEnabled(true);
        return link;
    }

    static CellMessage Step(uint16_t id, int32_t task)
    {
        TaskStepRecord r{task, 0, 0, 0};
        const auto b = r.Encode();
        return CellMessage::Make(id, b.data(), b.size());
    }

    QTemporaryDir dir;
    std::string mapIni;
    Sim station;
    RecordingOwner owner;
    uint16_t port = 0;
    std::vector<std::string> boxes;
};

TEST_F(CellLinkTest, QueuedMessagesGoOutInOrderWithTheCounterOfTheirSending)
{
    auto link = MakeLink(1);
    EXPECT_EQ(ini::ReadInt(mapIni, "COMMDKL1", "RemotePort", 0), port);
    for (int task = 1; task <= 3; ++task)
        ASSERT_EQ(link->PostCellMessage("MANAGER", Step(kTaskStart, task)), 1);
    ASSERT_TRUE(celltest::RunUntil([&] { return station.Frames().size() >= 3; }));
    const auto frames = station.Frames();
    for (int i = 0; i < 3; ++i) {
        const Sim::Frame &f = frames[size_t(i)];
        EXPECT_EQ(f.bytes.size(), 584u);
        EXPECT_EQ(f.on, 3) << "all three were queued before the first tick";
        EXPECT_EQ(f.sname, "DKL1");
        EXPECT_EQ(f.sch, port);
        EXPECT_EQ(f.idwm, kTaskStart);
        EXPECT_EQ(f.messageId, kTaskStart);
        EXPECT_EQ(uint8_t(f.data[0]), i + 1) << "first in, first out";
        EXPECT_EQ(f.dataLength, 16);
        EXPECT_EQ(f.flag, 1);
    }
}

TEST_F(CellLinkTest, IdsAreTranslatedByTheTableBesideMapIni)
{
    celltest::WriteFile(dir.path().toStdString() + "/vc2_wm.dbf",
                        celltest::IdTable({{2528, 3528}, {2528, 9999}, {2195, 3195}}));
    auto link = MakeLink(1);
    ASSERT_EQ(link->IdMap().size(), 3u);
    EXPECT_EQ(link->Translate(2528), 3528) << "the first pair counts";
    EXPECT_EQ(link->Translate(2529), 2529) << "without a pair the id goes out as it is";
    ASSERT_EQ(link->PostCellMessage("MANAGER", Step(kTaskStart, 5)), 1);
    ASSERT_TRUE(celltest::RunUntil([&] { return station.Frames().size() >= 1; }));
    EXPECT_EQ(station.Frames()[0].idwm, 3528);
    EXPECT_EQ(station.Frames()[0].messageId, kTaskStart) << "the message keeps its own id";
}

TEST_F(CellLinkTest, DamagedIdTableLeavesIdsUntranslated)
{
    std::string table = celltest::IdTable({{2528, 3528}});
    table[4] = 100; // more records than the file holds
    celltest::WriteFile(dir.path().toStdString() + "/vc2_wm.dbf", table);
    auto link = MakeLink(1);
    EXPECT_TRUE(link->IdMap().empty());
    EXPECT_EQ(link->Translate(2528), 2528);
}

TEST_F(CellLinkTest, PeersWithoutAUsableEntryAreRefused)
{
    auto link = MakeLink(1);
    Peer("FAR", "127.0.0.1", 10001);
    Peer("NOPORT", "127.0.0.1", 0);
    const CellMessage m = Step(kTaskStart, 1);
    EXPECT_EQ(link->PostCellMessage("FAR", m), 0);
    EXPECT_EQ(link->PostCellMessage("NOPORT", m), 0);
    EXPECT_EQ(link->PostCellMessage("NOBODY", m), 0);
    EXPECT_EQ(link->QueueLength(), 0u);
    EXPECT_EQ(link->MessageCounter(), 0u);

    // Added while the link runs: reachable without a restart.
    Peer("NOBODY", "127.0.0.1", station.Port());
    EXPECT_EQ(link->PostCellMessage("NOBODY", m), 1);
    // A knot name longer than 25 characters uses the section of its first 25.
    const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0";
    Peer(longName.substr(0, 25), "127.0.0.1", station.Port());
    EXPECT_EQ(link->PostCellMessage(longName, m), 1);
}

TEST_F(CellLinkTest, AFailedHeadBlocksTheQueueUntilItGoesThrough)
{
    auto link = MakeLink(1, 0);
    celltest::ClosedLowPort closed;
    const uint16_t closedPort = closed.Port();
    ASSERT_NE(closedPort, 0);
    Peer("DOWN", "127.0.0.1", closedPort);
    ASSERT_EQ(link->PostCellMessage("DOWN", Step(kTaskStart, 1)), 1);
    ASSERT_EQ(link->PostCellMessage("MANAGER", Step(kTaskStart, 2)), 1);
    ASSERT_TRUE(celltest::RunUntil([&] { return link->TimerPeriod() == CmTie::kSlowPeriod; }));
    ASSERT_FALSE(owner.failures.empty());
    // The knot's name stands apart from the text before it.
    const std::string &failure = owner.failures.front();
    const size_t at = failure.find("DOWN");
    ASSERT_NE(at, std::string::npos) << failure;
    EXPECT_TRUE(at == 0 || failure[at - 1] == ' ') << failure;
    EXPECT_EQ(link->QueueLength(), 2u);
    EXPECT_TRUE(station.Frames().empty()) << "the reachable knot waits behind the failed one";

    // The peer comes up: the head goes, then the rest, and the pace is fast again.
    Sim late;
    closed.Release();
    ASSERT_TRUE(late.Start(closedPort));
    ASSERT_TRUE(celltest::RunUntil([&] { return link->QueueLength() == 0; }, 10000));
    EXPECT_EQ(late.Frames().size(), 1u);
    EXPECT_TRUE(celltest::RunUntil([&] { return station.Frames().size() == 1; }));
    EXPECT_EQ(link->TimerPeriod(), CmTie::kFastPeriod);

    link->PostCellMessage("DOWN", Step(kTaskStart, 3));
    link->ClearSendQueue();
    EXPECT_EQ(link->QueueLength(), 0u);
}

TEST_F(CellLinkTest, StationThatDropsTheConnectionUnread)
{
    station.SetReceiveMode(Sim::ReceiveMode::DropUnread);
    auto link = MakeLink(1);
    ASSERT_EQ(link->PostCellMessage("MANAGER", Step(kTaskStart, 1)), 1);
    // Whatever the outcome of the write, the link neither hangs nor crashes
    // and keeps its queue consistent.
    celltest::RunFor(1500);
    EXPECT_LE(link->QueueLength(), 1u);
    EXPECT_FALSE(link->IsSending() && link->QueueLength() == 0);
}

TEST_F(CellLinkTest, TextPeersGetTextFrames)
{
    auto link = MakeLink(1);
    Peer("PLC4", "127.0.0.1", station.Port(), "VBX");
    Peer("PLC5", "127.0.0.1", station.Port(), "vb");
    const auto record = DeviceText("GO");
    const CellMessage m = CellMessage::Make(kDeviceText, record.data(), record.size());
    ASSERT_EQ(link->PostCellMessage("PLC4", m), 1);
    ASSERT_TRUE(celltest::RunUntil([&] { return station.Frames().size() >= 1; }));
    const std::string expected = "/cs 0/on 1/sch " + std::to_string(port) + "/sip "
                                 + link->OwnAddress() + "/sname DKL1/idwm 2137/mess GO&/";
    EXPECT_EQ(station.Frames()[0].bytes, expected);
    ASSERT_EQ(link->PostCellMessage("PLC5", m), 1);
    ASSERT_TRUE(celltest::RunUntil([&] { return station.Frames().size() >= 2; }));
    EXPECT_FALSE(station.Frames()[1].text) << "lower-case letters do not mark a text peer";
}

TEST_F(CellLinkTest, SendNowGoesOutsideTheQueue)
{
    auto link = MakeLink(2);
    Peer("FAR", "127.0.0.1", 10001);
    const auto notice = StationNotice(2);
    const CellMessage m = CellMessage::Make(kRegister, notice.data(), notice.size());
    EXPECT_EQ(link->SendCellMessageNow("MANAGER", m), 1);
    EXPECT_EQ(link->QueueLength(), 0u);
    ASSERT_TRUE(station.WaitForFrames(1, 30000));
    const Sim::Frame f = station.Frames()[0];
    EXPECT_EQ(f.idwm, kRegister);
    EXPECT_EQ(f.dataLength, 33);
    EXPECT_EQ(f.data.substr(16, 8), std::string("dde_dkl\0", 8));
    EXPECT_EQ(uint8_t(f.data[32]), 2);
    EXPECT_NE(std::find_if(owner.notices.begin(), owner.notices.end(),
                           [](const std::string &t) {
                               return t.rfind("Preparation send to:127.0.0.1 ", 0) == 0;
                           }),
              owner.notices.end());
    // Refused by the queue, still tried at once; nobody there, so it fails.
    EXPECT_EQ(link->SendCellMessageNow("FAR", m), 0);
}

TEST_F(CellLinkTest, HostedKnotsGetTheOwnPort)
{
    auto link = MakeLink(3);
    link->RegisterHostedKnot("DKL7");
    EXPECT_EQ(ini::ReadInt(mapIni, "COMMDKL7", "RemotePort", 0), port);
    EXPECT_EQ(ini::ReadString(mapIni, "COMMDKL7", "RemoteIP"), link->OwnAddress());
}

TEST_F(CellLinkTest, FramesAreAssembledAcrossReads)
{
    auto link = MakeLink(1);
    const std::string frame =
        Sim::MakeFrame(kTask, Sim::TaskRecord(42, 2, "PICK", "3,5"), "MANAGER");
    std::thread sender([&] { Sim::Send(port, frame, 100, 30); });
    ASSERT_TRUE(celltest::RunUntil([&] { return !owner.arrivals.empty(); }));
    sender.join();
    ASSERT_EQ(owner.arrivals.size(), 1u);
    const Arrival &a = owner.arrivals[0];
    EXPECT_EQ(a.id, kTask);
    EXPECT_EQ(a.knot, 0);
    TaskRecord task;
    std::memcpy(task.bytes.data(), a.message.data.data(), kTaskRecordSize);
    EXPECT_EQ(task.TaskId(), 42);
    EXPECT_EQ(task.Parameters(), "3,5");
    ASSERT_EQ(owner.logs.size(), 1u);
}

TEST_F(CellLinkTest, BrokenSendersDeliverNothingAndDoNotStopTheLink)
{
    auto link = MakeLink(1);
    const std::string frame = Sim::MakeFrame(kTask, Sim::TaskRecord(1, 0, "A", ""), "DKL9");
    std::thread faults([&] {
        Sim::Send(port, frame.substr(0, 40));            // cut inside the header
        Sim::Send(port, "");                             // nothing at all
        Sim::SendNothing(port, 300);                     // silence, then gone
        Sim::Send(port, std::string(3000, '\xff'), 500); // garbage, oversized
        Sim::Send(port, frame);                          // and then a good one
    });
    ASSERT_TRUE(celltest::RunUntil([&] {
        return std::any_of(owner.arrivals.begin(), owner.arrivals.end(),
                           [](const Arrival &a) { return a.knot == 9; });
    }));
    faults.join();
    celltest::RunFor(200);
    // The garbage frame has a header's worth of bytes, so it is handed on
    // under its (meaningless) id; the owner decides what it takes.
    for (const Arrival &a : owner.arrivals)
        EXPECT_TRUE(a.knot == 9 || a.id == 0xFFFF);
    for (const std::string &log : owner.logs)
        EXPECT_LT(log.size(), kDataSize);
}

// A connection to the station's port that writes nothing yet; -1 if none.
int ConnectLoopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Events of one kind in the link's log: its first line, and the counts of
// the lines "<verb> N more <rest>" that stand for the others.
int Accounted(const std::vector<std::string> &logs, const std::string &first,
              const std::string &verb, const std::string &rest)
{
    int events = 0;
    const std::string head = verb + " ", tail = " more " + rest;
    for (const std::string &line : logs) {
        if (line == first)
            ++events;
        else if (line.size() > head.size() + tail.size() && line.rfind(head, 0) == 0
                 && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            events += std::atoi(line.c_str() + head.size());
    }
    return events;
}

// A sender that goes away in the middle of its frame (killed, or its line
// lost): what came is not taken for the message it was meant to be, since a
// task cut inside its parameters would run with the wrong ones. A message
// that carries no record needs no more than its header.
TEST_F(CellLinkTest, AFrameCutShortBeforeItsRecordEndsIsNotTaken)
{
    auto link = MakeLink(1);
    const std::string task =
        Sim::MakeFrame(kTask, Sim::TaskRecord(77, 2, "PICK", "123456,654321"), "DKL3");
    const std::string command = Sim::MakeFrame(2033, Sim::CommandTextRecord(0, "SET X=12345"),
                                               "DKL3");
    const size_t head = kHeaderSize + 2; // the header and the message's id
    const std::string cuts[] = {
        task.substr(0, head + 10),                     // inside the parameter count
        task.substr(0, head + 12 + 6 + 4),             // inside the parameter text
        task.substr(0, head + kTaskRecordSize - 1),    // one byte short of the record
        command.substr(0, head + 4 + 6),               // inside the command text
    };
    for (const std::string &cut : cuts)
        ASSERT_TRUE(Sim::Send(port, cut));
    // Whole records still go through, however short the rest of the message.
    ASSERT_TRUE(Sim::Send(port, task.substr(0, head + kTaskRecordSize)));
    ASSERT_TRUE(Sim::Send(port, Sim::MakeFrame(kNewSession, "", "DKL4").substr(0, head)));
    ASSERT_TRUE(celltest::RunUntil([&] { return owner.arrivals.size() >= 2; }));
    const auto accounted = [&] {
        return Accounted(owner.logs, "Dropped a frame cut short from 127.0.0.1", "Dropped",
                         "frames cut short from 127.0.0.1");
    };
    EXPECT_TRUE(celltest::RunUntil([&] { return accounted() == 4; }))
        << ::testing::PrintToString(owner.logs);
    celltest::RunFor(200);
    ASSERT_EQ(owner.arrivals.size(), 2u);
    EXPECT_EQ(owner.arrivals[0].id, kTask);
    TaskRecord record;
    std::memcpy(record.bytes.data(), owner.arrivals[0].message.data.data(), kTaskRecordSize);
    EXPECT_EQ(record.TaskId(), 77);
    EXPECT_EQ(record.Parameters(), "123456,654321");
    EXPECT_EQ(owner.arrivals[1].id, kNewSession);
    EXPECT_EQ(owner.arrivals[1].knot, 4);
}

// Senders killed right after connecting (their connection reset before the
// station took it) have no address left to name: they are not refusals of
// a stranger, and no line may name nobody.
TEST_F(CellLinkTest, ConnectionsResetBeforeTheyAreTakenAreNoRefusals)
{
    auto link = MakeLink(1);
    for (int i = 0; i < 20; ++i) {
        const int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
    }
    ASSERT_TRUE(Sim::Send(port, Sim::MakeFrame(kNewSession, "", "DKL4")));
    ASSERT_TRUE(celltest::RunUntil([&] { return !owner.arrivals.empty(); }));
    celltest::RunFor(CmTie::kRefusalSummary + 200); // the counts of the period, if any
    for (const std::string &line : owner.logs)
        EXPECT_EQ(line.find("Refused"), std::string::npos) << line;
}

TEST_F(CellLinkTest, OnlyPeersOfMapIniMayConnect)
{
    auto link = MakeLink(1);
    Peer("PLC3", "10.9.8.7", 5000);
    EXPECT_TRUE(link->IsKnownPeerAddress("127.0.0.1"));
    EXPECT_TRUE(link->IsKnownPeerAddress("10.9.8.7"));
    EXPECT_TRUE(link->IsKnownPeerAddress(link->OwnAddress())) << link->OwnAddress();
    EXPECT_FALSE(link->IsKnownPeerAddress("10.9.8.70"));
    EXPECT_FALSE(link->IsKnownPeerAddress(""));
}

TEST_F(CellLinkTest, SilentConnectionsAreDroppedAfterAWhile)
{
    auto link = MakeLink(1);
    std::thread silent([&] { Sim::SendNothing(port, CmTie::kIdleReceive + 1500); });
    celltest::RunFor(CmTie::kIdleReceive + 500);
    // The link still takes frames.
    std::thread good([&] { Sim::Send(port, Sim::MakeFrame(kNewSession, "", "DKL4")); });
    EXPECT_TRUE(celltest::RunUntil([&] { return !owner.arrivals.empty(); }));
    silent.join();
    good.join();
}

} // namespace

namespace {

TEST_F(CellLinkTest, BinaryFramesWhoseCounterReadsVbAreNotTakenForText)
{
    auto link = MakeLink(1);
    const std::string record = Sim::TaskRecord(77, 1, "PICK", "1,2");
    // 0x4256 is "VB" in the counter's first two bytes.
    const int32_t counters[] = {16982, 16982 + 65536, 16982 + 3 * 65536};
    const std::string text = "VB/cs 0/on 8/sch 0/sip 127.0.0.1/sname DKL6/idwm 2195/mess PASS"
                             "/prog unused by this id/";
    std::thread sender([&] {
        for (int32_t on : counters)
            Sim::Send(port, Sim::Header(on, "DKL5", 0, kTask) + Sim::Message(kTask, record));
        Sim::Send(port, text);
    });
    ASSERT_TRUE(celltest::RunUntil([&] { return owner.arrivals.size() == 4; }))
        << owner.arrivals.size() << " frames arrived";
    sender.join();
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(owner.arrivals[i].knot, 5);
        EXPECT_EQ(owner.arrivals[i].id, kTask);
        TaskRecord task;
        std::memcpy(task.bytes.data(), owner.arrivals[i].message.data.data(), kTaskRecordSize);
        EXPECT_EQ(task.TaskId(), 77);
    }
    // The text frame of a text peer still reads as one.
    EXPECT_EQ(owner.arrivals[3].knot, 6);
    EXPECT_EQ(owner.arrivals[3].id, kQcResult);
    QcRecord qc;
    std::memcpy(qc.bytes.data(), owner.arrivals[3].message.data.data(), kQcRecordSize);
    EXPECT_EQ(qc.Pass(), 1);
}

// Connections that are opened and left open, silent or after a few bytes,
// from a given loopback address.
class SilentConnections
{
public:
    ~SilentConnections()
    {
        for (int fd : m_fds)
            ::close(fd);
    }
    bool Open(uint16_t port, const char *from = "127.0.0.1", const std::string &bytes = {})
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        m_fds.push_back(fd);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
        return ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0
               && ::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) == 0
               && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

private:
    std::vector<int> m_fds;
};

// A sender that stops in the middle of its frame and holds the connection:
// the frame is given up at the time limit, and the log says a frame was lost
// (a connection that never sent a byte lost nothing and makes no line).
TEST_F(CellLinkTest, AFrameUnfinishedAtTheTimeLimitIsDroppedWithALine)
{
    auto link = MakeLink(1);
    const std::string frame = Sim::MakeFrame(kTask, Sim::TaskRecord(9, 1, "A", "1"), "DKL3");
    SilentConnections held;
    ASSERT_TRUE(held.Open(port, "127.0.0.1", frame.substr(0, frame.size() / 2)));
    ASSERT_TRUE(held.Open(port));
    const std::string line = "Dropped a frame unfinished after "
                             + std::to_string(CmTie::kIdleReceive / 1000)
                             + " s from 127.0.0.1";
    ASSERT_TRUE(celltest::RunUntil([&] { return link->PendingReceives() == 2; }));
    EXPECT_TRUE(celltest::RunUntil(
        [&] { return link->PendingReceives() == 0; }, CmTie::kIdleReceive + 5000));
    celltest::RunFor(100);
    EXPECT_EQ(owner.logs, std::vector<std::string>{line});
    EXPECT_TRUE(owner.arrivals.empty());
}

TEST_F(CellLinkTest, IdleConnectionsGiveWayAndRefusalsAreLogged)
{
    auto link = MakeLink(1);
    SilentConnections idle;
    for (int i = 0; i < CmTie::kMaxPendingReceives; ++i)
        ASSERT_TRUE(idle.Open(port));
    ASSERT_TRUE(celltest::RunUntil(
        [&] { return link->PendingReceives() == size_t(CmTie::kMaxPendingReceives); }));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(idle.Open(port));
    ASSERT_TRUE(celltest::RunUntil([&] {
        return Accounted(owner.logs,
                         "Closed an idle connection from 127.0.0.1 for one from 127.0.0.1",
                         "Closed", "idle connections from 127.0.0.1 for ones from 127.0.0.1")
               == 4;
    })) << ::testing::PrintToString(owner.logs);
    EXPECT_EQ(link->PendingReceives(), size_t(CmTie::kMaxPendingReceives));

    // A task sent while every slot holds an idle sender is taken at once.
    std::thread sender(
        [&] { Sim::Send(port, Sim::MakeFrame(kTask, Sim::TaskRecord(5, 1, "A", ""), "DKL3")); });
    ASSERT_TRUE(celltest::RunUntil([&] { return !owner.arrivals.empty(); }));
    sender.join();
    EXPECT_EQ(owner.arrivals[0].knot, 3);

    // A host that is not in MAP.INI is refused, and the log says so.
    SilentConnections stranger;
    ASSERT_TRUE(stranger.Open(port, "127.0.0.2"));
    EXPECT_TRUE(celltest::RunUntil([&] {
        return std::find(owner.logs.begin(), owner.logs.end(),
                         "Refused a connection from 127.0.0.2")
               != owner.logs.end();
    }));
}

// A flood of garbled frames from a known host, left open, with a cell
// manager's proper frame among them: the proper frame is delivered, the
// garbled senders give way.
TEST_F(CellLinkTest, AProperFrameIsNeverGivenUpForAFloodOfGarbledOnes)
{
    auto link = MakeLink(1);
    const std::string garbled(100, '\xFF');
    SilentConnections flood;
    for (int i = 0; i < CmTie::kMaxPendingReceives; ++i)
        ASSERT_TRUE(flood.Open(port, "127.0.0.1", garbled));
    ASSERT_TRUE(celltest::RunUntil(
        [&] { return link->PendingReceives() == size_t(CmTie::kMaxPendingReceives); }));
    // Everything below reaches the station before its event loop runs again,
    // so the newcomers are taken before the proper frame is read.
    ASSERT_TRUE(Sim::Send(port, Sim::MakeFrame(kTask, Sim::TaskRecord(5, 1, "A", ""), "DKL3")));
    for (int i = 0; i < 2 * CmTie::kMaxPendingReceives; ++i)
        ASSERT_TRUE(flood.Open(port, "127.0.0.1", garbled));
    ASSERT_TRUE(celltest::RunUntil([&] { return !owner.arrivals.empty(); }))
        << ::testing::PrintToString(owner.logs);
    EXPECT_EQ(owner.arrivals[0].knot, 3);
    EXPECT_EQ(owner.arrivals[0].id, kTask);
    EXPECT_TRUE(celltest::RunUntil([&] {
        return Accounted(owner.logs,
                         "Closed a garbled connection from 127.0.0.1 for one from 127.0.0.1",
                         "Closed", "garbled connections from 127.0.0.1 for ones from 127.0.0.1")
               == 2 * CmTie::kMaxPendingReceives;
    })) << ::testing::PrintToString(owner.logs);

    // Senders of well-formed frames on their way keep their slots while
    // their frames grow: newcomers wait for their turn, and their refusals
    // make one line and then a count.
    SilentConnections proper;
    const std::string frame = Sim::MakeFrame(kTask, Sim::TaskRecord(6, 1, "B", ""), "DKL4");
    const std::string half = frame.substr(0, frame.size() / 2);
    for (int i = 0; i < CmTie::kMaxPendingReceives; ++i)
        ASSERT_TRUE(proper.Open(port, "127.0.0.1", half));
    owner.logs.clear();
    constexpr int kNewcomers = 10;
    for (int i = 0; i < kNewcomers; ++i)
        ASSERT_TRUE(flood.Open(port, "127.0.0.1", garbled));
    const std::string refused =
        "Refused a connection from 127.0.0.1: every slot holds a frame on its way";
    const std::string counted = "Refused " + std::to_string(kNewcomers - 1)
                                + " more connections from 127.0.0.1: every slot holds a frame "
                                  "on its way";
    ASSERT_TRUE(celltest::RunUntil([&] {
        return std::find(owner.logs.begin(), owner.logs.end(), counted) != owner.logs.end();
    })) << ::testing::PrintToString(owner.logs);
    EXPECT_EQ(std::count(owner.logs.begin(), owner.logs.end(), refused), 1);
}

// A stranger that keeps knocking makes one line, then one line with the
// count of its further tries.
TEST_F(CellLinkTest, RefusalsOfOneHostAreCountedNotLoggedOneByOne)
{
    auto link = MakeLink(1);
    constexpr int kTries = 300;
    SilentConnections stranger;
    for (int i = 0; i < kTries; ++i) {
        ASSERT_TRUE(stranger.Open(port, "127.0.0.2"));
        if (i % 10 == 9)
            QCoreApplication::processEvents(); // the listen queue holds only so many
    }
    // Every try is accounted for: a line for the first of each period, and
    // one with the count of the others.
    const auto accounted = [&] {
        int tries = 0;
        for (const std::string &line : owner.logs) {
            int more = 0;
            if (line == "Refused a connection from 127.0.0.2")
                ++tries;
            else if (std::sscanf(line.c_str(), "Refused %d more connections from 127.0.0.2", &more)
                     == 1)
                tries += more;
        }
        return tries;
    };
    ASSERT_TRUE(celltest::RunUntil([&] { return accounted() == kTries; }))
        << ::testing::PrintToString(owner.logs);
    EXPECT_LT(owner.logs.size(), size_t(kTries / 10)) << ::testing::PrintToString(owner.logs);
    EXPECT_EQ(owner.logs.front(), "Refused a connection from 127.0.0.2");
}

// A known host that renews silent connections as fast as they are closed
// for newcomers makes one line per kind of closing and then counts, so the
// lines of the station's real work stay in its log; its task still arrives.
TEST_F(CellLinkTest, ConnectionsThatGiveWayAreCountedNotLoggedOneByOne)
{
    auto link = MakeLink(1);
    constexpr int kRenewals = 300;
    SilentConnections idle;
    for (int i = 0; i < CmTie::kMaxPendingReceives + kRenewals; ++i) {
        ASSERT_TRUE(idle.Open(port));
        if (i % 10 == 9)
            QCoreApplication::processEvents(); // the listen queue holds only so many
    }
    const auto accounted = [&] {
        return Accounted(owner.logs,
                         "Closed an idle connection from 127.0.0.1 for one from 127.0.0.1",
                         "Closed", "idle connections from 127.0.0.1 for ones from 127.0.0.1");
    };
    ASSERT_TRUE(celltest::RunUntil([&] { return accounted() == kRenewals; }))
        << accounted() << " " << ::testing::PrintToString(owner.logs);
    EXPECT_LT(owner.logs.size(), size_t(kRenewals / 10)) << ::testing::PrintToString(owner.logs);
    std::thread sender(
        [&] { Sim::Send(port, Sim::MakeFrame(kTask, Sim::TaskRecord(5, 1, "A", ""), "DKL3")); });
    ASSERT_TRUE(celltest::RunUntil([&] { return !owner.arrivals.empty(); }));
    sender.join();
    EXPECT_EQ(owner.arrivals[0].knot, 3);
}

// Slow senders from the manager's own address: a few bytes of a frame, or
// the "VB" of a text frame, and then silence. They hold no slot for long:
// the manager's proper frames keep getting through, and the refusals of the
// meantime are counted instead of logged one by one.
TEST_F(CellLinkTest, SlowSendersDoNotHoldEverySlot)
{
    auto link = MakeLink(1);
    SilentConnections slow;
    const std::string starts[] = {"V", "VB", "VB/on", std::string("\x01\0\0\0DKL", 8),
                                  std::string(8, '\0')};
    for (int i = 0; i < CmTie::kMaxPendingReceives; ++i)
        ASSERT_TRUE(slow.Open(port, "127.0.0.1", starts[size_t(i) % std::size(starts)]));
    ASSERT_TRUE(celltest::RunUntil(
        [&] { return link->PendingReceives() == size_t(CmTie::kMaxPendingReceives); }));

    constexpr int kFrames = 20;
    int refusedTries = 0;
    for (int i = 0; i < kFrames; ++i) {
        const std::string frame =
            Sim::MakeFrame(kTask, Sim::TaskRecord(100 + i, 0, "A", ""), "DKL3");
        // A try that meets only fresh slow senders is refused; the next one,
        // once they have stalled, is taken.
        bool delivered = false;
        for (int tries = 0; tries < 100 && !delivered; ++tries) {
            ASSERT_TRUE(Sim::Send(port, frame));
            delivered = celltest::RunUntil(
                [&] { return owner.arrivals.size() == size_t(i + 1); }, 1000);
            refusedTries += delivered ? 0 : 1;
        }
        ASSERT_TRUE(delivered) << "frame " << i << ": " << ::testing::PrintToString(owner.logs);
        // The slow sender comes back at once.
        ASSERT_TRUE(slow.Open(port, "127.0.0.1", starts[size_t(i) % std::size(starts)]));
    }
    EXPECT_EQ(owner.arrivals.size(), size_t(kFrames)) << refusedTries << " tries refused";
}

// A manager's connection taken while every slot is held, whose sender has
// not written yet: the next few newcomers do not push it out, so its frame,
// written after them, arrives; after many more it gives way, and then its
// write fails instead of vanishing.
TEST_F(CellLinkTest, AConnectionNotYetWrittenToIsSparedForTheNextNewcomers)
{
    const std::string frame = Sim::MakeFrame(kTask, Sim::TaskRecord(7, 0, "A", ""), "DKL3");
    struct Case
    {
        const char *what;
        int newcomers;
        bool arrives;
    } cases[] = {
        {"a few newcomers", CmTie::kSparedNewcomers - 1, true},
        {"a full turnover", CmTie::kMaxPendingReceives + CmTie::kSparedNewcomers, false},
    };
    for (const Case &c : cases) {
        auto link = MakeLink(1);
        owner.arrivals.clear();
        owner.logs.clear();
        SilentConnections holders;
        for (int i = 0; i < CmTie::kMaxPendingReceives; ++i)
            ASSERT_TRUE(holders.Open(port, "127.0.0.1", frame.substr(0, 1)));
        ASSERT_TRUE(celltest::RunUntil(
            [&] { return link->PendingReceives() == size_t(CmTie::kMaxPendingReceives); }));
        const int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < c.newcomers; ++i)
            ASSERT_TRUE(holders.Open(port, "127.0.0.1", frame.substr(0, 1)));
        // Every newcomer, the manager's among them, has taken a slot.
        const auto closed = [&] {
            return Accounted(owner.logs,
                             "Closed a slow connection from 127.0.0.1 for one from 127.0.0.1",
                             "Closed", "slow connections from 127.0.0.1 for ones from 127.0.0.1")
                   + Accounted(owner.logs,
                               "Closed an idle connection from 127.0.0.1 for one from 127.0.0.1",
                               "Closed",
                               "idle connections from 127.0.0.1 for ones from 127.0.0.1");
        };
        ASSERT_TRUE(celltest::RunUntil([&] { return closed() == 1 + c.newcomers; }))
            << c.what << ": " << ::testing::PrintToString(owner.logs);
        const bool sent =
            ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == ssize_t(frame.size());
        ::close(fd);
        EXPECT_EQ(sent, c.arrives) << c.what;
        if (sent)
            EXPECT_TRUE(celltest::RunUntil([&] { return !owner.arrivals.empty(); }))
                << c.what << ": a frame whose send succeeded was lost";
        else
            celltest::RunFor(200);
        EXPECT_EQ(owner.arrivals.size(), size_t(sent ? 1 : 0)) << c.what;
    }
}

// Slow senders that keep their connections renewed, paced by the test:
// threads that each hold a few connections carrying the first bytes of a
// frame. A thread renews a connection (closes it and opens a new one) only
// against a credit, and the test grants each thread one per pass of the
// link's event loop: the link meets at most one newcomer per thread for each
// pass it makes, however fast or loaded the machine. Renewed is either the
// connection the link dropped, or, when rotating, also the oldest one held,
// so that none grows old. Loopback only.
class RenewingSenders
{
public:
    enum class Renew { WhenDropped, Rotating };

    RenewingSenders(uint16_t port, int threads, int perThread, std::string bytes, Renew renew)
        : m_credits(size_t(threads))
    {
        for (int t = 0; t < threads; ++t)
            m_threads.emplace_back([=, this] { Hold(port, t, perThread, bytes, renew); });
    }
    ~RenewingSenders()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_granted.notify_all();
        m_renewedChanged.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }
    // One renewal for each thread that has none left; called once per pass.
    void Grant()
    {
        {
            std::lock_guard lock(m_mutex);
            for (int &credit : m_credits)
                credit = 1;
        }
        m_granted.notify_all();
    }
    int Opened() const { return m_opened; }
    int Renewed() const
    {
        std::lock_guard lock(m_mutex);
        return m_renewed;
    }
    // Waits until `count` renewals have been made in all; false after a
    // generous limit or once the senders end.
    bool WaitForRenewals(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_renewedChanged.wait_for(lock, std::chrono::seconds(60), [&] {
            return m_stop || m_renewed >= count;
        }) && !m_stop;
    }

private:
    int Open(uint16_t port, const std::string &bytes)
    {
        ++m_opened;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) == 0)
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return fd;
    }

    // Waits for this thread's credit and takes it; false once the senders end.
    bool TakeCredit(int thread)
    {
        std::unique_lock lock(m_mutex);
        m_granted.wait(lock, [&] { return m_stop || m_credits[size_t(thread)] > 0; });
        if (m_stop)
            return false;
        --m_credits[size_t(thread)];
        return true;
    }

    void Hold(uint16_t port, int thread, int count, const std::string &bytes, Renew renew)
    {
        std::deque<int> held; // oldest first
        for (int i = 0; i < count; ++i)
            held.push_back(Open(port, bytes));
        while (TakeCredit(thread)) {
            // The connection to renew: one the link dropped, else, rotating,
            // the oldest. Renewing waits until there is one.
            int renewed = -1;
            while (renewed < 0) {
                std::vector<pollfd> fds;
                for (const int fd : held)
                    fds.push_back({fd, POLLIN | POLLRDHUP, 0});
                if (renew == Renew::WhenDropped)
                    ::poll(fds.data(), fds.size(), 100);
                else
                    ::poll(fds.data(), fds.size(), 0);
                for (size_t i = 0; i < fds.size() && renewed < 0; ++i)
                    if (fds[i].fd < 0
                        || (fds[i].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)))
                        renewed = int(i);
                if (renewed < 0 && renew == Renew::Rotating)
                    renewed = 0;
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    break;
            }
            if (renewed < 0)
                break;
            if (held[size_t(renewed)] >= 0)
                ::close(held[size_t(renewed)]);
            held.erase(held.begin() + renewed);
            held.push_back(Open(port, bytes));
            {
                std::lock_guard lock(m_mutex);
                ++m_renewed;
            }
            m_renewedChanged.notify_all();
        }
        for (const int fd : held)
            if (fd >= 0)
                ::close(fd);
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_granted, m_renewedChanged;
    bool m_stop = false;
    int m_renewed = 0;
    std::vector<int> m_credits;
    std::atomic<int> m_opened{0};
    std::vector<std::thread> m_threads;
};

// Runs the link's event loop until done() or the deadline, granting the slow
// senders their renewals once per pass; each pass waits for an event of the
// loop (the link's own timer ticks among them), so it never spins idle.
bool RunRenewingUntil(RenewingSenders &slow, const std::function<bool()> &done,
                      int milliseconds = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < milliseconds) {
        slow.Grant();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

// The manager's proper frames get through while slow senders of the same
// address hold more connections than there are slots and renew them,
// whether as soon as they are dropped or before they grow old: every frame
// is taken once, in the order it was sent. A frame is never lost unheard: a
// send that succeeded arrives; one that failed the manager sends again, as
// the link's own queue does, a few times at most. A manager's connection
// that the system has not let write yet can still be pushed out by enough
// renewals, so a failed send is allowed, a frame lost after its send is not.
// Between two frames of the manager the slow senders renew as many
// connections as there are slots, so each frame meets a full turnover; a
// frame sent in pieces meets two more after its first piece, be it half the
// frame or a few bytes of its header.
TEST_F(CellLinkTest, ProperFramesGetThroughWhicheverWaySlowSendersRenew)
{
    const std::string frame = Sim::MakeFrame(kTask, Sim::TaskRecord(1, 0, "A", ""), "DKL3");
    struct Case
    {
        const char *what;
        int threads, perThread;
        size_t bytes;
        RenewingSenders::Renew renew;
        // The frame's first piece, when it comes in pieces (0: whole); a full
        // turnover of the slow senders follows it.
        size_t firstPiece;
    } cases[] = {
        {"one byte each, renewed as they are dropped", 4, 5, 1,
         RenewingSenders::Renew::WhenDropped, 0},
        {"three bytes each, renewed before they grow old", 4, 10, 3,
         RenewingSenders::Renew::Rotating, 0},
        {"one byte each, renewed as they are dropped; frames in two halves", 4, 5, 1,
         RenewingSenders::Renew::WhenDropped, frame.size() / 2},
        {"one byte each, renewed as they are dropped; a first piece of part of a header", 4, 5,
         1, RenewingSenders::Renew::WhenDropped, 10},
        {"three bytes each, renewed before they grow old; a first piece of part of a header", 4,
         10, 3, RenewingSenders::Renew::Rotating, 40},
    };
    for (const Case &c : cases) {
        auto link = MakeLink(1);
        owner.arrivals.clear();
        RenewingSenders slow(port, c.threads, c.perThread, frame.substr(0, c.bytes), c.renew);
        constexpr int kSlots = CmTie::kMaxPendingReceives;
        ASSERT_TRUE(RunRenewingUntil(slow, [&] {
            return link->PendingReceives() == size_t(kSlots) && slow.Renewed() >= kSlots;
        })) << c.what << ": " << slow.Renewed() << " renewed";
        constexpr int kFrames = 20, kTries = 5;
        std::atomic<int> sent{0}, failed{0}, unpaced{0}, retried{0};
        std::thread manager([&] {
            for (int i = 0; i < kFrames; ++i) {
                const std::string frame =
                    Sim::MakeFrame(kTask, Sim::TaskRecord(100 + i, 0, "A", ""), "DKL3");
                bool ok = false;
                for (int attempt = 0; !ok && attempt < kTries; ++attempt) {
                    if (attempt > 0)
                        ++retried;
                    if (!slow.WaitForRenewals(slow.Renewed() + kSlots))
                        ++unpaced;
                    // The rest of the frame in pieces of its first piece's size;
                    // only the first step waits, the frame's slot is at stake there.
                    bool first = true;
                    ok = c.firstPiece
                             ? Sim::Send(port, frame, c.firstPiece,
                                         [&] {
                                             if (first
                                                 && !slow.WaitForRenewals(slow.Renewed()
                                                                          + 2 * kSlots))
                                                 ++unpaced;
                                             first = false;
                                         })
                             : Sim::Send(port, frame);
                }
                (ok ? sent : failed)++;
            }
        });
        RunRenewingUntil(slow, [&] {
            return owner.arrivals.size() >= size_t(kFrames) || sent + failed == kFrames;
        });
        // The last frame sent is taken after its send returned.
        RunRenewingUntil(slow, [&] {
            return owner.arrivals.size() >= size_t(sent.load()) && sent + failed == kFrames;
        });
        manager.join();
        EXPECT_EQ(sent.load(), kFrames) << c.what << ": " << retried << " sends tried again";
        EXPECT_EQ(owner.arrivals.size(), size_t(sent.load()))
            << c.what << "; " << slow.Opened() << " slow connections opened; " << retried
            << " sends tried again; " << ::testing::PrintToString(owner.logs);
        // In the order they were sent, one connection after the other.
        for (size_t i = 0; i < owner.arrivals.size(); ++i) {
            TaskRecord task;
            std::memcpy(task.bytes.data(), owner.arrivals[i].message.data.data(), kTaskRecordSize);
            EXPECT_EQ(task.TaskId(), int32_t(100 + i)) << c.what;
        }
        EXPECT_EQ(unpaced.load(), 0) << c.what << ": the slow senders stopped renewing";
    }
}

// A frame whose first piece is a single byte is, until its second piece,
// what a one-byte sender is: renewed senders may push it out between its
// pieces. It is then never lost unheard: the manager's send of the rest
// fails, and every frame whose send succeeded arrives, in order.
TEST_F(CellLinkTest, AFrameLostBetweenItsPiecesFailsItsSend)
{
    auto link = MakeLink(1);
    const std::string first = Sim::MakeFrame(kTask, Sim::TaskRecord(1, 0, "A", ""), "DKL3");
    RenewingSenders slow(port, 4, 5, first.substr(0, 1), RenewingSenders::Renew::WhenDropped);
    constexpr int kSlots = CmTie::kMaxPendingReceives;
    ASSERT_TRUE(RunRenewingUntil(slow, [&] {
        return link->PendingReceives() == size_t(kSlots) && slow.Renewed() >= kSlots;
    })) << slow.Renewed() << " renewed";
    constexpr int kFrames = 10;
    std::vector<int32_t> sentIds;
    std::atomic<int> done{0}, unpaced{0};
    std::thread manager([&] {
        for (int i = 0; i < kFrames; ++i) {
            const std::string frame =
                Sim::MakeFrame(kTask, Sim::TaskRecord(100 + i, 0, "A", ""), "DKL3");
            // One byte, a full turnover of the renewed senders twice, the rest.
            const int fd = ConnectLoopback(port);
            bool ok = fd >= 0 && ::send(fd, frame.data(), 1, MSG_NOSIGNAL) == 1;
            if (ok && !slow.WaitForRenewals(slow.Renewed() + 2 * kSlots))
                ++unpaced;
            ok = ok && ::send(fd, frame.data() + 1, frame.size() - 1, MSG_NOSIGNAL)
                           == ssize_t(frame.size() - 1);
            if (fd >= 0)
                ::close(fd);
            if (ok)
                sentIds.push_back(100 + i);
            ++done;
        }
    });
    RunRenewingUntil(slow, [&] { return done == kFrames; });
    manager.join();
    RunRenewingUntil(slow, [&] { return owner.arrivals.size() >= sentIds.size(); });
    std::vector<int32_t> arrived;
    for (const auto &arrival : owner.arrivals) {
        TaskRecord task;
        std::memcpy(task.bytes.data(), arrival.message.data.data(), kTaskRecordSize);
        arrived.push_back(task.TaskId());
    }
    EXPECT_EQ(arrived, sentIds) << "a frame whose send succeeded was lost";
    EXPECT_EQ(unpaced.load(), 0) << "the slow senders stopped renewing";
}

} // namespace
