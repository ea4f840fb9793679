// The XtraDrive link: its message texts, and the link against simulated
// drives on a pseudo-terminal: polling, commands, values read back, the
// axes' state and the faults (silence, garbled and corrupted replies, error
// replies). The tests drive the link's timer themselves.
#include "network/XtraDrive.h"
#include "network/XtraDriveProtocol.h"

#include "XtraDriveSimulator.h"
#include "platform/core/MessageBoxService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace {

QCoreApplication *App()
{
    static int argc = 1;
    static char name[] = "test_device_links";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = qApp ? nullptr : new QCoreApplication(argc, argv);
    return app;
}

using namespace xtradrive;

std::string Answer(std::vector<uint8_t> body) { return EncodeFrame(body); }

TEST(XtraDriveProtocol, TheFixedStatusRequestIsAWholeMessage)
{
    std::vector<uint8_t> body;
    bool checksumOk = false;
    ASSERT_TRUE(DecodeFrame(kFixedStatusRequest, &body, &checksumOk));
    EXPECT_TRUE(checksumOk);
    EXPECT_EQ(body, (std::vector<uint8_t>{kKindStatusPoll, 0xA7, 0}));
    EXPECT_EQ(BuildMessage(Request{0, 0xA7, kKindStatusPoll, {}}), kFixedStatusRequest);
}

TEST(XtraDriveProtocol, RequestsCarryKindSequenceAxisAndBigEndianArguments)
{
    struct Case
    {
        std::string text;
        std::vector<uint8_t> body;
    };
    const Case cases[] = {
        {StatusRequest(1, 2), {0x67, 2, 1}},
        {ControlRequest(0, 3, 1), {'E', 3, 0, 1}},
        {ControlRequest(0, 3, 2), {'E', 3, 0, 0}}, // anything but 1 is off
        {StopRequest(4, 5), {'T', 5, 4, 0}},
        {RunProgramRequest(1, 6, 200), {'N', 6, 1, 200}},
        {ReadVariableRequest(1, 7, -2), {'H', 7, 1, 0xFF, 0xFE}},
        {ReadArrayRequest(1, 8, 0x1234), {0xA0, 8, 1, 0x12, 0x34}},
        {WriteVariableRequest(0, 9, 66, -1), {'Q', 9, 0, 0, 66, 0xFF, 0xFF, 0xFF, 0xFF}},
        {WriteArrayRequest(0, 10, 3, 0x01020304), {0x9E, 10, 0, 0, 3, 1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> body;
        bool checksumOk = false;
        ASSERT_TRUE(DecodeFrame(c.text, &body, &checksumOk));
        EXPECT_TRUE(checksumOk);
        EXPECT_EQ(body, c.body);
    }
}

TEST(XtraDriveProtocol, RepliesAreReadIntoTheReplyRecord)
{
    Reply status;
    ASSERT_EQ(ParseReply(Answer({3, 'S', 0x01 | 0x02 | 0x08 | 0x10}), &status), 0);
    EXPECT_EQ(status.axis, 3);
    EXPECT_EQ(status.type, kReplyTypeStatus);
    EXPECT_EQ(status.noEmergency, 1);
    EXPECT_EQ(status.controlOn, 1);
    EXPECT_EQ(status.alarm, 0);
    EXPECT_EQ(status.servoReady, 1);
    EXPECT_EQ(status.programRunning, 1);

    Reply error;
    ASSERT_EQ(ParseReply(Answer({1, 'X', 'N', 3, 0x09}), &error), 0);
    EXPECT_EQ(error.type, kReplyTypeError);
    EXPECT_EQ(error.errorCode, 3);
    EXPECT_EQ(error.errorText, "No such program");

    Reply values;
    ASSERT_EQ(ParseReply(Answer({0, 'V', 'H', 0x09, 1, 0, 0xFF, 0xFF, 0xFF, 0xFE}), &values), 0);
    EXPECT_EQ(values.type, kReplyTypeValues);
    EXPECT_EQ(values.command, 'H');
    ASSERT_EQ(values.values.size(), 1u);
    EXPECT_EQ(values.values[0].value, -2);

    // The array-element reply: 22 characters, "A0" at 5.
    const std::string array = Answer({2, 0xA0, 0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(array.size(), kArrayReplyLength);
    EXPECT_EQ(array.substr(5, 2), "A0");
    Reply element;
    ASSERT_EQ(ParseReply(array, &element), 0);
    EXPECT_TRUE(element.isArrayElement);
    EXPECT_EQ(element.index, 7);
    EXPECT_EQ(element.values[0].value, -1);
    EXPECT_FALSE(element.hasStatus);

    // A wrong checksum is understood, and flagged.
    std::string corrupted = Answer({3, 'S', 0x09});
    corrupted[corrupted.size() - 2] = corrupted[corrupted.size() - 2] == '0' ? '1' : '0';
    Reply flagged;
    EXPECT_EQ(ParseReply(corrupted, &flagged), 0);
    EXPECT_EQ(flagged.checksumError, 1);

    for (const std::string &bad :
         {std::string(""), std::string("\r"), std::string("N?#garbled#\r"),
          std::string("N0667A700EC"), std::string("X0667A700EC\r"), std::string("N0767A700EC\r"),
          std::string("N02FFFF\r"), Answer({3, 'Z', 0}), Answer({3, 'S'}), Answer({3, 'S', 1, 2}),
          Answer({0, 'V', 'H', 0x09, 2, 0, 0, 0, 0, 1}), std::string("NFE") + std::string(254, '0')
                                                            + "00\r"}) {
        SCOPED_TRACE(bad);
        Reply reply;
        EXPECT_NE(ParseReply(bad, &reply), 0);
    }
}

// What the link told the frame and the programs.
class RecordingHost : public XtraDriveHost
{
public:
    bool isOnLineWithController() const override { return onLine; }
    void setStatusPane(int pane, const std::string &text) override
    {
        panes[pane] = text;
        paneChanges.push_back(std::to_string(pane) + ":" + text);
    }
    void stopAllPrograms() override { ++stops; }
    void emergency(bool on) override { emergencies.push_back(on); }
    bool storeValue(const std::string &name, int32_t value) override
    {
        stored.push_back(name + "=" + std::to_string(value));
        return acceptNames;
    }
    void log(int level, const std::string &text) override
    {
        logs.push_back(std::to_string(level) + " " + text);
    }

    bool onLine = false;
    bool acceptNames = true;
    std::map<int, std::string> panes;
    std::vector<std::string> paneChanges;
    int stops = 0;
    std::vector<bool> emergencies;
    std::vector<std::string> stored;
    std::vector<std::string> logs;
};

class XtraDriveLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(drives.start());
        ::setenv("KESTRANE_COM7", drives.device().c_str(), 1);
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.push_back(r.title + "|" + r.text);
            return int(platform::IDOK);
        });
    }
    void TearDown() override
    {
        link.reset();
        drives.stop();
        ::unsetenv("KESTRANE_COM7");
        platform::MessageBoxService::instance().setBackend({});
    }
    // A link whose own timer never fires: the test ticks it.
    void Open(int axes = 2, int noConnect = 3)
    {
        XtraDriveSettings settings;
        settings.numberOfAxes = axes;
        settings.comPortNumber = 7;
        settings.pollingPeriodMs = 1000000;
        settings.noConnectTimeoutCounter = noConnect;
        link = std::make_unique<CXtraDrive>(settings, &host);
        ASSERT_TRUE(link->GoOnline());
    }
    // One tick, then the reply to what it sent, when one comes.
    bool Exchange()
    {
        link->OnTimer();
        QElapsedTimer clock;
        clock.start();
        while (link->PendingReplies() == 0 && clock.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return link->PendingReplies() > 0;
    }
    // Ticks until the link counts as connected.
    void Connect()
    {
        for (int i = 0; i < 3 && !link->IsConnected(); ++i) {
            Exchange();
            link->OnTimer();
        }
        ASSERT_TRUE(link->IsConnected());
    }
    // Ticks until every queued command went out and its reply was handled:
    // a status poll then follows it.
    void Drain()
    {
        for (int i = 0; i < 20; ++i) {
            Exchange();
            if (link->SendQueue().empty()
                && link->CurrentMessage().type == xtradrive::kTypeStatusPoll)
                break;
        }
    }
    static int AxisOf(const std::string &request)
    {
        std::vector<uint8_t> body;
        bool ok = false;
        DecodeFrame(request + "\r", &body, &ok);
        return body.size() >= 3 ? body[2] : -1;
    }

    peers::XtraDriveSimulator drives;
    RecordingHost host;
    std::unique_ptr<CXtraDrive> link;
    std::vector<std::string> boxes;
};

TEST_F(XtraDriveLink, CommandsAreRefusedUntilTheFirstReplyAndForAxesNotConfigured)
{
    Open(2);
    EXPECT_FALSE(link->IsConnected());
    EXPECT_FALSE(link->SetVariable(0, 66, 1));
    EXPECT_TRUE(link->SendQueue().empty());
    Connect();
    EXPECT_EQ(host.panes[2], "XtraDrive Online");
    for (int axis : {-1, 2, 300}) {
        SCOPED_TRACE(axis);
        const size_t queued = link->SendQueue().size();
        EXPECT_FALSE(link->SetControl(axis, 1));
        EXPECT_FALSE(link->GetVariable(axis, 66));
        EXPECT_EQ(link->SendQueue().size(), queued);
    }
    EXPECT_TRUE(link->SetControl(1, 1));
    Drain();
    EXPECT_TRUE(drives.controlOn(1));
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(XtraDriveLink, IdlePollsGoToTheAxesInTurnAndSequenceNumbersWrap)
{
    Open(2);
    for (int i = 0; i < 6; ++i)
        Exchange();
    std::vector<int> axes;
    for (const std::string &request : drives.requests())
        axes.push_back(AxisOf(request));
    EXPECT_EQ(axes, (std::vector<int>{0, 1, 0, 1, 0, 1}));
    // The 257th message takes sequence number 0 again.
    const int sent = 6;
    for (int i = sent; i < 256; ++i)
        link->QueryStatus();
    EXPECT_EQ(link->NextSequence(), 0);
    link->QueryStatus();
    EXPECT_EQ(link->SendQueue().back().sequence, 0);
}

TEST_F(XtraDriveLink, VariablesAndArrayElementsAreWrittenAndReadBack)
{
    Open(2);
    Connect();
    ASSERT_TRUE(link->SetVariable(1, 70, -12345));
    ASSERT_TRUE(link->SetArrayElement(0, 9, 77));
    Drain();
    EXPECT_EQ(drives.variable(1, 70), -12345);
    EXPECT_EQ(drives.arrayElement(0, 9), 77);

    drives.setArrayElement(1, 4, -1);
    link->SetResultVariable("ELEMENT");
    ASSERT_TRUE(link->GetArrayElement(1, 4));
    Drain();
    link->SetResultVariable("VALUE");
    ASSERT_TRUE(link->GetVariable(1, 70));
    Drain();
    EXPECT_EQ(host.stored, (std::vector<std::string>{"ELEMENT=-1", "VALUE=-12345"}));
    EXPECT_EQ(link->ResultVariable(), "");

    // A refused name keeps it and lets the link go on.
    host.acceptNames = false;
    link->SetResultVariable("1BAD");
    ASSERT_TRUE(link->GetVariable(1, 70));
    Drain();
    EXPECT_EQ(host.stored.back(), "1BAD=-12345");
    EXPECT_EQ(link->ResultVariable(), "1BAD");
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(XtraDriveLink, ProgramsRunAndTheirEndIsSeenByThePolls)
{
    drives.addProgram(1, 5, 300);
    Open(2);
    Connect();
    Exchange();
    Exchange(); // both axes polled
    EXPECT_TRUE(link->IsAxisReady(1));
    ASSERT_TRUE(link->QueueRunProgram(1, 5));
    Drain();
    EXPECT_EQ(drives.startedPrograms(1), std::vector<int>{5});
    EXPECT_TRUE(link->IsProgramRunning(1));
    EXPECT_FALSE(link->IsAxisReady(1));
    QElapsedTimer clock;
    clock.start();
    while (link->IsProgramRunning(1) && clock.elapsed() < 3000)
        Exchange();
    EXPECT_FALSE(link->IsProgramRunning(1));
    // A value reply between polls keeps the program state.
    drives.addProgram(0, 6, 100000);
    ASSERT_TRUE(link->QueueRunProgram(0, 6));
    Drain();
    ASSERT_TRUE(link->IsProgramRunning(0));
    drives.setArrayElement(0, 1, 5);
    link->SetResultVariable("E");
    ASSERT_TRUE(link->GetArrayElement(0, 1));
    Drain();
    EXPECT_TRUE(link->IsProgramRunning(0));
    ASSERT_TRUE(link->StopProgram(0));
    Drain();
    EXPECT_FALSE(link->IsProgramRunning(0));
}

TEST_F(XtraDriveLink, AnEmergencyIsReportedOnceOnEnteringAndOnceOnLeaving)
{
    Open(1);
    Connect();
    // The first reply after the refresh mark only shows the control state.
    Drain();
    host.emergencies.clear();
    host.stops = 0;
    drives.setEmergency(0, true);
    for (int i = 0; i < 4; ++i)
        Exchange();
    EXPECT_EQ(host.emergencies, std::vector<bool>{true});
    EXPECT_EQ(host.stops, 1);
    EXPECT_TRUE(link->IsEmergency(0));
    drives.setEmergency(0, false);
    for (int i = 0; i < 4; ++i)
        Exchange();
    EXPECT_EQ(host.emergencies, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.stops, 1);
}

TEST_F(XtraDriveLink, ASilentDriveDisconnectsAndTheLinkRecoversInEveryMode)
{
    for (bool onLine : {false, true}) {
        SCOPED_TRACE(onLine);
        host.onLine = onLine;
        Open(1, 3);
        Connect();
        drives.setSilent(true);
        ASSERT_TRUE(link->SetVariable(0, 66, 1));
        for (int i = 0; i < 4; ++i)
            Exchange();
        EXPECT_FALSE(link->IsConnected());
        // The reply that never came no longer holds the line: polls go out.
        const size_t asked = drives.requests().size();
        Exchange();
        EXPECT_GT(drives.requests().size(), asked);
        EXPECT_FALSE(link->SetVariable(0, 66, 2));
        drives.setSilent(false);
        for (int i = 0; i < 3 && !link->IsConnected(); ++i)
            Exchange(), link->OnTimer();
        EXPECT_TRUE(link->IsConnected());
        ASSERT_TRUE(link->SetVariable(0, 67, 3));
        Drain();
        EXPECT_EQ(drives.variable(0, 67), 3);
        // Only off-line does the link show its state in the panes.
        const bool shownOffline = std::count(host.paneChanges.begin(), host.paneChanges.end(),
                                             "2:XtraDrive Offline")
                                  > 0;
        EXPECT_EQ(shownOffline, !onLine);
        link.reset();
        host.paneChanges.clear();
    }
}

TEST_F(XtraDriveLink, GarbledCorruptedAndRefusedRepliesAreReported)
{
    drives.addProgram(0, 1, 100);
    Open(1);
    Connect();
    Drain();
    host.stops = 0;
    drives.injectFault(peers::DriveFault::Garbled);
    Exchange();
    Exchange();
    EXPECT_EQ(boxes, std::vector<std::string>{"XtraDrive Message|Cannot translate message respond"});
    EXPECT_EQ(host.stops, 0);

    boxes.clear();
    drives.injectFault(peers::DriveFault::BadChecksum);
    Exchange();
    Exchange();
    EXPECT_EQ(boxes, std::vector<std::string>{"XtraDrive Message|Communication checksum error"});
    EXPECT_EQ(host.stops, 1);
    ASSERT_FALSE(host.logs.empty());
    EXPECT_EQ(host.logs.back().rfind("1 Checksum error for input string: N", 0), 0u);

    boxes.clear();
    ASSERT_TRUE(link->QueueRunProgram(0, 9)); // no such program
    Drain();
    EXPECT_EQ(boxes, std::vector<std::string>{"XtraDrive Message|Error: (3) No such program"});
    EXPECT_EQ(host.stops, 2);
    EXPECT_TRUE(link->IsConnected());
}

// A line that keeps answering unreadable replies (a wrong baud rate, a
// noisy cable) made a box of every reply: each OK brought the next box a poll
// later, and the program could not be used until the drives were switched
// off. One box now tells of it; the rest are logged until a reply is read.
TEST_F(XtraDriveLink, ALineThatKeepsAnsweringUnreadableRepliesGivesOneBoxUntilReadAgain)
{
    Open(1);
    Connect();
    Drain();
    const struct
    {
        peers::DriveFault fault;
        const char *box;
    } cases[] = {
        {peers::DriveFault::Garbled, "XtraDrive Message|Cannot translate message respond"},
        {peers::DriveFault::BadChecksum, "XtraDrive Message|Communication checksum error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        boxes.clear();
        host.logs.clear();
        drives.injectFault(c.fault, 10);
        for (int i = 0; i < 11; ++i)
            Exchange();
        EXPECT_EQ(boxes, std::vector<std::string>{c.box});
        EXPECT_GE(host.logs.size(), 9u) << "the others are logged";
        // Read again: the next fault is told again.
        Exchange();
        drives.injectFault(c.fault, 1);
        Exchange();
        Exchange();
        EXPECT_EQ(boxes, (std::vector<std::string>{c.box, c.box}));
    }
}

// The line's far end goes away (an adapter pulled, the drives' side of the
// line closed): the port kept retrying its write in a busy loop on the GUI
// thread, and the requests piled up behind it. It is closed with one box
// naming the device; going on-line again opens it anew.
TEST_F(XtraDriveLink, ALineWhoseFarEndGoesAwayIsClosedWithOneBox)
{
    Open(1);
    Connect();
    Drain();
    const std::string device = drives.device();
    drives.stop();
    // The polls go on until the port reports its far end gone, however
    // long a busy machine takes to say so.
    QElapsedTimer clock;
    clock.start();
    while (link->IsOnline() && clock.elapsed() < 60000) {
        link->OnTimer();
        // A polling period between the polls, as the link's own timer has.
        QElapsedTimer period;
        period.start();
        while (link->IsOnline() && period.elapsed() < 20)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_FALSE(link->IsOnline());
    EXPECT_FALSE(link->IsConnected());
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find(device), std::string::npos) << boxes[0] << " / " << device;
    EXPECT_EQ(host.panes[2], "XtraDrive Offline");
    for (int i = 0; i < 5; ++i)
        link->OnTimer();
    EXPECT_EQ(boxes.size(), 1u);

    ASSERT_TRUE(drives.start());
    ::setenv("KESTRANE_COM7", drives.device().c_str(), 1);
    ASSERT_TRUE(link->GoOnline());
    Connect();
}

TEST_F(XtraDriveLink, RepliesOfAxesBeyondTheTablesLeaveNoState)
{
    Open(20);
    Connect();
    // Polls reach the axes beyond the sixteen table slots.
    for (int i = 0; i < 22; ++i)
        Exchange();
    std::set<int> polled;
    for (const std::string &request : drives.requests())
        polled.insert(AxisOf(request));
    EXPECT_TRUE(polled.count(19));
    // A reply for such an axis, even unasked, is read without a trace.
    host.emergencies.clear();
    link->OnReceived(QByteArray::fromStdString(Answer({200, 'S', 0x00})));
    link->OnTimer();
    link->OnTimer();
    EXPECT_FALSE(link->IsEmergency(200));
    EXPECT_TRUE(host.emergencies.empty());
    EXPECT_FALSE(link->IsAxisReady(19));
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(XtraDriveLink, APortThatCannotBeOpenedIsReportedAndEveryCommandRefused)
{
    ::setenv("KESTRANE_COM7", "/nonexistent/tty", 1);
    XtraDriveSettings settings;
    settings.numberOfAxes = 1;
    settings.comPortNumber = 7;
    link = std::make_unique<CXtraDrive>(settings, &host);
    EXPECT_FALSE(link->GoOnline());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("/nonexistent/tty"), std::string::npos);
    EXPECT_FALSE(link->IsOnline());
    EXPECT_FALSE(link->SetControl(0, 1));
    EXPECT_EQ(CXtraDrive::PortDevice(0), "");
    ::unsetenv("KESTRANE_COM3");
    EXPECT_EQ(CXtraDrive::PortDevice(3), "/dev/ttyS2");
}

TEST_F(XtraDriveLink, TheFrameWaitsForAProgramWithTheMessagesFlowing)
{
    drives.addProgram(0, 10, 200);
    XtraDriveSettings settings;
    settings.numberOfAxes = 1;
    settings.comPortNumber = 7;
    settings.pollingPeriodMs = 20;
    settings.homingMaxDurationSec = 5;
    link = std::make_unique<CXtraDrive>(settings, &host);
    ASSERT_TRUE(link->GoOnline());
    QElapsedTimer clock;
    clock.start();
    while (!link->IsConnected() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(link->IsConnected());
    EXPECT_TRUE(link->RunHomingProgram(0));
    clock.restart();
    while (drives.startedPrograms(0).empty() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(drives.startedPrograms(0), std::vector<int>{10});
    EXPECT_FALSE(link->RunHomingProgram(1)); // no such axis
}

} // namespace
