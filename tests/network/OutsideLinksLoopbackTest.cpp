// The KRC and Fanuc links over loopback against the controller simulators:
// connecting and its notices, the requests as the controller receives them,
// the answers split over reads, and the transport faults (refusal, silence,
// a dropped connection, malformed text).
#include "OutsideLinksSupport.h"

#include "FanucSimulator.h"
#include "KrcSimulator.h"
#include "network/FanucLink.h"
#include "network/KrcLink.h"
#include "network/KrcXml.h"
#include "services/AppMessages.h"

#include <gtest/gtest.h>

namespace {

using appmsg::WM_APP_FANUC_MESSAGE;
using appmsg::WM_APP_FANUC_STATE;
using appmsg::WM_APP_KRC_MESSAGE;
using appmsg::WM_APP_KRC_STATE;

// Fixture for the KRC tests. The link and its socket are reached through global accessors while
// the simulator and the recorders belong to one test, so the constructor points both at this
// test's window and the destructor releases the link again.
class KrcLoopbackTest : public ::testing::Test
{
protected:
    KrcLoopbackTest()
    {
        eventLoopApp();
        // Two separate channels end in the same window: framed message texts from the link and
        // connection changes from the socket. Tests tell them apart by the message id they pass to
        // window.Of.
        KrcLink::Instance().SetNotifyWindow(&window, WM_APP_KRC_MESSAGE);
        GetKRCSocket().SetNotify(&window, WM_APP_KRC_STATE);
    }
    ~KrcLoopbackTest() override
    {
        // The destructor body runs before the members are destroyed, so the link is released while
        // the window it was given still exists.
        KrcLink::Release();
        controller.stop();
    }

    // True means that a first state message came, not that the connection stands: a refused
    // connect also returns true, with wparam 0 in that message. Tests of a failure read the
    // message themselves.
    bool Connect(peers::PeerFault fault = peers::PeerFault::None)
    {
        if (!controller.start(fault))
            return false;
        // The connect does not wait for its outcome. It returns kWouldBlock, and success or
        // failure follows as a state message once events are pumped.
        EXPECT_EQ(GetKRCSocket().Connect("127.0.0.1", controller.port()), outside::kWouldBlock);
        // Connected at both ends: the controller's accept may come a moment later.
        return PumpUntil([this, fault] {
            // With no fault set, a reported success must also be matched by the simulator's
            // accept, or a test could write to a controller that has no connection yet. A reported
            // failure ends the wait at once, since no accept would follow.
            return !window.Of(WM_APP_KRC_STATE).empty()
                   && (fault != peers::PeerFault::None || controller.hasConnection()
                       || !window.Of(WM_APP_KRC_STATE)[0].wparam);
        });
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto &m : window.Of(WM_APP_KRC_MESSAGE))
            out.push_back(m.text);
        return out;
    }

    peers::KrcSimulator controller;
    RecordingWindow window;
    RecordingHost host;
    BoxRecorder boxes;
};

TEST_F(KrcLoopbackTest, ATaskRequestArrivesWholeAndItsNoticesComeBack)
{
    ASSERT_TRUE(Connect());
    const auto state = window.Of(WM_APP_KRC_STATE);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].wparam, 1);
    EXPECT_EQ(state[0].lparam, 0);
    EXPECT_TRUE(GetKRCSocket().IsConnected());
    EXPECT_TRUE(host.Logged(2, "Robot controller is connected"));

    controller.setNoticeCodes({1, 2, 3});
    const std::string request = krcxml::FormatPickOrPlace("PickOrPlace", 7, 3, 12, 1, 2, 3, "PUT");
    EXPECT_EQ(KrcLink::Instance().SendRequest(request), 0);
    // Once the notices are back, the request has reached the controller, so received() can be
    // compared below without a wait of its own.
    ASSERT_TRUE(PumpUntil([this] { return Messages().size() == 3; }));
    EXPECT_EQ(controller.received(), request) << "byte for byte, nothing added";
    for (int code = 1; code <= 3; ++code) {
        std::string notice = peers::KrcSimulator::Notice("PickOrPlace", 7, code);
        // The link hands on a message up to its closing tag, so the two line end characters are
        // cut from the expected text. Code 1 is compared with Messages()[0], code 3 with
        // Messages()[2].
        notice.erase(notice.size() - 2); // the line end behind the closing tag
        EXPECT_EQ(Messages()[code - 1], notice);
    }
}

TEST_F(KrcLoopbackTest, NoticesSplitIntoSmallPiecesAreFramedWhole)
{
    ASSERT_TRUE(Connect());
    // A tag such as <Kestrane> is ten characters long and cannot fit in a piece of seven, so the
    // link has to join several reads before it can find a message.
    controller.setSplit(7);
    controller.setNoticeCodes({2});
    KrcLink::Instance().SendRequest(krcxml::FormatRunSubprogram("DEVICE", 4, "WELD", 0, 0, 0));
    ASSERT_TRUE(PumpUntil([this] { return Messages().size() == 1; }));
    EXPECT_EQ(krcxml::GetNotification(Messages()[0]), 2);
    EXPECT_EQ(krcxml::GetTaskID(Messages()[0]), 4);
}

TEST_F(KrcLoopbackTest, MalformedTextIsSkippedAndTheNextMessageStillArrives)
{
    ASSERT_TRUE(Connect());
    // Two kinds of bad input at once: text that is no XML at all, and an element that is opened
    // but never closed. The second could swallow the good message behind it if the link waited for
    // its end.
    controller.write("FINISH,7;\r\n<Kestrane><type>never closed ");
    // Gives the link time to read the bad text by itself. Without the pause both writes could
    // arrive in one read, and text left over from an earlier read would go untested.
    PumpFor(100);
    controller.write(peers::KrcSimulator::Message(7, "Hello", 2));
    ASSERT_TRUE(PumpUntil([this] { return Messages().size() == 1; }));
    EXPECT_EQ(krcxml::GetText(Messages()[0]), "Hello");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(KrcLoopbackTest, ControlAndStopGoOutAsTheControllerReadsThem)
{
    ASSERT_TRUE(Connect());
    int code = 0;
    std::string error;
    // The two senders report success differently: SendControlState returns 1 when sent and 0 when
    // not connected, while SendRequest returns 0 when sent.
    EXPECT_EQ(KrcLink::Instance().SendControlState(1, code, error), 1);
    EXPECT_EQ(KrcLink::Instance().SendRequest(krcxml::FormatOperationType("Stop")), 0);
    ASSERT_TRUE(PumpUntil([this] { return controller.requests().size() == 2; }));
    // requests() gives each request without the two characters at its end, while received() keeps
    // the raw stream. That is why the text is trimmed here but used whole in the comparison of
    // received().
    std::string control = krcxml::FormatControl("Control", 1);
    control.erase(control.size() - 2);
    EXPECT_EQ(controller.requests()[0], control);
    EXPECT_EQ(controller.received(),
              krcxml::FormatControl("Control", 1) + krcxml::FormatOperationType("Stop"));
}

TEST_F(KrcLoopbackTest, ARefusedConnectReportsItsError)
{
    ASSERT_TRUE(Connect(peers::PeerFault::Refuse));
    const auto state = window.Of(WM_APP_KRC_STATE);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].wparam, 0);
    EXPECT_EQ(state[0].lparam, outside::kConnectionRefused);
    EXPECT_FALSE(GetKRCSocket().IsConnected());
}

TEST_F(KrcLoopbackTest, AnAddressThatNamesNoPeerFailsAtOnce)
{
    // Both calls return the error directly, unlike a refusal, which comes later as a state
    // message. The short pump lets a stray message show itself before its absence is checked.
    EXPECT_EQ(GetKRCSocket().Connect("", 0), outside::kAddressNotAvailable);
    EXPECT_EQ(GetKRCSocket().Connect("127.0.0.1", 0), outside::kAddressNotAvailable);
    PumpFor(20);
    EXPECT_TRUE(window.Of(WM_APP_KRC_STATE).empty());
}

// The state messages count up through the test: 0 connected, 1 dropped by the peer, 2 connected
// again, 3 closed here. Both losses carry wparam 0; lparam tells them apart, -1 for the peer's
// close and 0 for the local one.
TEST_F(KrcLoopbackTest, ThePeersCloseAndALocalCloseAreToldApart)
{
    ASSERT_TRUE(Connect(peers::PeerFault::DropAfterFirst));
    KrcLink::Instance().SendRequest(krcxml::FormatOperationType("Stop"));
    ASSERT_TRUE(PumpUntil([this] { return window.Of(WM_APP_KRC_STATE).size() == 2; }));
    EXPECT_EQ(window.Of(WM_APP_KRC_STATE)[1].wparam, 0);
    EXPECT_EQ(window.Of(WM_APP_KRC_STATE)[1].lparam, -1);
    EXPECT_FALSE(GetKRCSocket().IsConnected());
    EXPECT_TRUE(host.Logged(2, "Connection is closed"));
    int code = 0;
    std::string error;
    EXPECT_EQ(KrcLink::Instance().SendControlState(0, code, error), 0) << "not connected";

    // Connected again, then closed here.
    controller.setFault(peers::PeerFault::None);
    // The fixture's Connect would not do here: it starts the simulator again, and its wait looks
    // at state message 0, which is already there from the first connection.
    EXPECT_EQ(GetKRCSocket().Connect("127.0.0.1", controller.port()), outside::kWouldBlock);
    ASSERT_TRUE(PumpUntil([this] { return window.Of(WM_APP_KRC_STATE).size() == 3; }));
    GetKRCSocket().Close();
    // Checked without pumping, because Close delivers its state message before it returns.
    ASSERT_EQ(window.Of(WM_APP_KRC_STATE).size(), 4u);
    EXPECT_EQ(window.Of(WM_APP_KRC_STATE)[3].wparam, 0);
    EXPECT_EQ(window.Of(WM_APP_KRC_STATE)[3].lparam, 0);
}

TEST_F(KrcLoopbackTest, ASilentControllerLeavesTheNoticesOut)
{
    ASSERT_TRUE(Connect(peers::PeerFault::Silence));
    controller.setNoticeCodes({1});
    KrcLink::Instance().SendRequest(
        krcxml::FormatPickOrPlace("PickOrPlace", 1, 1, 1, 0, 0, 0, "GET"));
    // The request must have arrived first, so that the missing notice is due to the silent
    // controller and not to a request still on its way.
    ASSERT_TRUE(PumpUntil([this] { return !controller.received().empty(); }));
    PumpFor(100);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(GetKRCSocket().IsConnected());
}

TEST_F(KrcLoopbackTest, ABurstLargerThanOneReadArrivesInPieces)
{
    ASSERT_TRUE(Connect());
    std::string burst;
    size_t count = 0;
    for (; burst.size() < 3 * outside::kReadChunk; ++count)
        burst += peers::KrcSimulator::Message(7, "line " + std::to_string(count), 2);
    controller.write(burst);
    ASSERT_TRUE(PumpUntil([&] { return Messages().size() == count; }))
        << Messages().size() << " of " << count;
    size_t reads = 0;
    // The link logs each read with this prefix, which makes the log a record of the read sizes.
    // The prefix is 46 characters long, and one more character follows the received text.
    for (const auto &[level, text] : host.logs)
        if (text.rfind("Received TCP buffer from robot controller is: ", 0) == 0) {
            ++reads;
            EXPECT_LE(text.size(), 46 + outside::kReadChunk + 1);
        }
    // The burst holds at least three chunks and no read may exceed one chunk, so fewer than three
    // reads would mean lost text.
    EXPECT_GE(reads, 3u);
}

// The Fanuc counterpart of the fixture above. These tests mostly ask the link itself for its echo
// flag, report counts and pending text instead of reading forwarded message texts from the window.
class FanucLoopbackTest : public ::testing::Test
{
protected:
    FanucLoopbackTest()
    {
        eventLoopApp();
        FanucLink::Instance().SetNotifyWindow(&window, WM_APP_FANUC_MESSAGE);
        GetFanucSocket().SetNotify(&window, WM_APP_FANUC_STATE);
    }
    ~FanucLoopbackTest() override
    {
        FanucLink::Release();
        controller.stop();
    }
    // Works as in the KRC fixture. A test that connects twice must clear window.messages first, or
    // the wait is met by the state message of the earlier connection.
    bool Connect(peers::PeerFault fault = peers::PeerFault::None)
    {
        if (!controller.start(fault))
            return false;
        EXPECT_EQ(GetFanucSocket().Connect("127.0.0.1", controller.port()), outside::kWouldBlock);
        // Connected at both ends: the controller's accept may come a moment later.
        return PumpUntil([this, fault] {
            return !window.Of(WM_APP_FANUC_STATE).empty()
                   && (fault != peers::PeerFault::None || controller.hasConnection()
                       || !window.Of(WM_APP_FANUC_STATE)[0].wparam);
        });
    }
    FanucLink &Link() { return FanucLink::Instance(); }

    peers::FanucSimulator controller;
    RecordingWindow window;
    RecordingHost host;
    BoxRecorder boxes;
};

TEST_F(FanucLoopbackTest, ATaskCommandIsEchoedAndItsReportsAreRecorded)
{
    for (bool together : {false, true}) {
        SCOPED_TRACE(together ? "echo and reports in one write" : "one write each");
        controller.stop();
        window.messages.clear();
        controller.setTogether(together);
        controller.setReports({"START", "FINISH", "QC_RESULT,%d,PASS;"});
        ASSERT_TRUE(Connect());
        const std::string command = FanucLink::FormatPickOrPlace("GET", 7, 1, 2, 3, 4, 5);
        // The link is prepared before the command goes out: old reports dropped, the task number
        // set and the echo announced, so that the answers find what they are matched against.
        Link().ClearNotifications();
        Link().SetTaskID(7);
        Link().ExpectReply(command);
        ASSERT_EQ(Link().SendCommandLine(command), 0);
        ASSERT_TRUE(PumpUntil([this] { return Link().NotificationCount() == 3; }));
        EXPECT_TRUE(Link().TakeAcknowledged());
        EXPECT_EQ(Link().TakeNotification(7, FanucLink::kStart), 1);
        EXPECT_EQ(Link().TakeNotification(7, FanucLink::kFinish), 1);
        EXPECT_EQ(Link().TakeNotification(7, FanucLink::kQcResult), 1);
        EXPECT_TRUE(boxes.boxes.empty());
        // SendCommandLine adds the line end itself; SendCommand, used for stop and control, adds
        // nothing.
        EXPECT_EQ(controller.received(), command + "\r\n");
        GetFanucSocket().Close();
        // The simulator is used again in the second pass, and received() is compared whole, so the
        // first command must not remain in it.
        controller.clearReceived();
    }
}

TEST_F(FanucLoopbackTest, StopAndControlGoOutWithoutLineEnd)
{
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Link().SendCommand(FanucLink::FormatControl(1)), 0);
    EXPECT_EQ(Link().SendCommand(FanucLink::FormatStop()), 0);
    // The simulator still counts two commands although no line end parts them; each ends at its
    // semicolon.
    ASSERT_TRUE(PumpUntil([this] { return controller.commands().size() == 2; }));
    EXPECT_EQ(controller.received(), "CONTROL,1;STOP;");
}

TEST_F(FanucLoopbackTest, AMissingEchoLeavesTheFlagDownAndASplitReportStillCounts)
{
    controller.setEcho(false);
    // FINISH has six characters, so in pieces of three it needs at least two and must be put
    // together by the link.
    controller.setSplit(3);
    controller.setReports({"FINISH"});
    ASSERT_TRUE(Connect());
    Link().SetTaskID(9);
    Link().ExpectReply("WELD,9,0,0,0;");
    Link().SendCommandLine("WELD,9,0,0,0;");
    ASSERT_TRUE(PumpUntil([this] { return Link().NotificationCount() == 1; }));
    EXPECT_FALSE(Link().TakeAcknowledged());
    // The report does not stand in for the echo: it is counted, while the one announced reply
    // stays outstanding.
    EXPECT_EQ(Link().ExpectedReplies(), 1u);
}

TEST_F(FanucLoopbackTest, AFloodOfImproperReportsLeavesNoGrowingBacklog)
{
    // Each read stops at its first improper report and keeps the rest for
    // the next: a controller that sends nothing else must not pile it up.
    ASSERT_TRUE(Connect());
    std::string flood;
    // Two characters a time up to 2 MiB gives 1,048,576 improper reports.
    while (flood.size() < 2 * 1024 * 1024)
        flood += "X;";
    controller.write(flood);
    const std::string prefix = "Received TCP buffer from robot controller is: ";
    size_t read = 0, largest = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            // The sum is rebuilt from the whole log at each poll, so it starts from zero each
            // time. Prefix and closing character are taken off, leaving the received characters to
            // compare with the flood's size.
            read = 0;
            for (const auto &[level, text] : host.logs)
                if (text.rfind(prefix, 0) == 0)
                    read += text.size() - prefix.size() - 1;
            largest = std::max(largest, Link().PendingText().size());
            return read >= flood.size();
        },
        60000))
        << read << " of " << flood.size();
    // While the flood runs, the backlog may exceed its limit by one read that has just been added.
    // Once everything is read, it must be back within the limit.
    EXPECT_LE(largest, FanucLink::kMaxPending + outside::kReadChunk);
    EXPECT_LE(Link().PendingText().size(), FanucLink::kMaxPending);
}

TEST_F(FanucLoopbackTest, ImproperTextAfterItsWarningIsCountedNotForwardedAgain)
{
    // A controller that keeps sending improper text, one report a write (a
    // read stops at its first fault), while the user leaves the warning open.
    ASSERT_TRUE(Connect());
    constexpr int kReports = 12;
    int sent = 0;
    int repeats = 0;
    int stopsBeforeClose = 0;
    auto &service = platform::MessageBoxService::instance();
    // The call that reports the box as closed is ignored, so repeats keeps the last count reached
    // while the box was open.
    service.setRepeatListener([&](const platform::BoxRequest &, int count, bool closed) {
        if (!closed)
            repeats = count;
    });
    // Each text carries its own number, BOGUS,1; then BOGUS,2; and so on, so repeats are
    // recognised although their texts differ.
    const auto sendImproper = [&] {
        return controller.write("BOGUS," + std::to_string(++sent) + ";");
    };
    std::vector<std::string> shown;
    // The backend stands in for the user: the box counts as open until it returns. The rest of the
    // flood is sent from inside the first call, and a further box would merely be added to shown
    // and fail the size check.
    service.setBackend([&](const platform::BoxRequest &r) {
        shown.push_back(r.text);
        if (shown.size() == 1) {
            // The box is up: the rest arrive, each read once the last was.
            while (sent < kReports) {
                // Waiting for the count to rise keeps one report to a read. If two shared a read,
                // the link would stop at the first and the count would fall behind.
                const int before = repeats;
                EXPECT_TRUE(sendImproper());
                EXPECT_TRUE(PumpUntil([&] { return repeats > before; }, 30000)) << sent;
            }
            // Taken before the box closes, which shows that the stop requests do not wait for the
            // user's answer.
            stopsBeforeClose = int(window.Of(appmsg::WM_APP_STOP_ALL_WAIT).size());
        }
        return int(platform::IDOK);
    });
    ASSERT_TRUE(sendImproper());
    // The first report opens the box and the other eleven are counted as repeats, so the count
    // ends at kReports - 1.
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty() && repeats == kReports - 1; }, 60000))
        << repeats;
    PumpFor(50);
    EXPECT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_EQ(host.forwarded.size(), 1u) << "the cell manager got an error for every repeat";
    // Every one still stops the run.
    EXPECT_EQ(stopsBeforeClose, kReports);
    // Closed: on this connection the next improper text is counted in the
    // log and the Messages window, with no new box (a controller that keeps
    // sending would bring one up as soon as the user closed the last) and no
    // new error for the cell manager.
    // (Without the program's texts a text is its key.)
    const std::string improper = outside::Text("ApplicationErrors", "FanucImproperMessage");
    ASSERT_TRUE(sendImproper());
    ASSERT_TRUE(PumpUntil([&] { return !host.messageLines.empty(); }, 30000));
    EXPECT_EQ(host.messageLines,
              std::vector<std::string>{outside::Text("ApplicationErrors", "FanucFaultRepeated")});
    const auto counted = std::find_if(host.logs.begin(), host.logs.end(), [&](const auto &log) {
        // The number in brackets is the repeat count. It is 1 here, so the eleven repeats counted
        // under the open box are not carried over.
        return log.second.rfind("(1) " + improper, 0) == 0;
    });
    EXPECT_NE(counted, host.logs.end());
    PumpFor(50);
    EXPECT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_EQ(host.forwarded.size(), 1u);
    // Both callbacks refer to local variables of this test, while the service is shared and lives
    // on, so they are taken out before the test ends.
    service.setRepeatListener({});
    service.setBackend({});
}

TEST_F(FanucLoopbackTest, ARefusalAndADroppedConnectionAreReported)
{
    ASSERT_TRUE(Connect(peers::PeerFault::Refuse));
    EXPECT_EQ(window.Of(WM_APP_FANUC_STATE)[0].lparam, outside::kConnectionRefused);
    controller.stop();
    // Drops the refusal's state message, so that index 0 is the new connection and index 1 its
    // loss.
    window.messages.clear();
    ASSERT_TRUE(Connect(peers::PeerFault::DropAfterFirst));
    Link().SendCommand(FanucLink::FormatStop());
    ASSERT_TRUE(PumpUntil([this] { return window.Of(WM_APP_FANUC_STATE).size() == 2; }));
    EXPECT_EQ(window.Of(WM_APP_FANUC_STATE)[1].lparam, -1);
}

} // namespace
