// The KRC and Fanuc links without a connection: the requests byte for byte,
// the framing of what the controllers send, the element reading, and what
// each link does with every kind of message, faults included.
#include "OutsideLinksSupport.h"

#include "network/FanucLink.h"
#include "network/KrcLink.h"
#include "network/KrcXml.h"
#include "services/AppMessages.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Indentation and line ends differ from one request to the next, and the last one has nothing
// after its closing tag. The comparison is exact, so tidying the spacing in a formatter fails
// here.
TEST(KrcRequests, AreFormattedByteForByte)
{
    struct Case
    {
        std::string made;
        std::string expected;
    };
    const Case cases[] = {
        {krcxml::FormatPickOrPlace("PickOrPlace", 7, 3, 12, 1, -2, 300, "GET"),
         "<Kestrane>\r\n\t<Operation>\r\n\t\t<type>PickOrPlace</type>\r\n\t\t<taskID>7</taskID>"
         "\r\n\t\t<partID>3</partID>\r\n\t\t<deviceID>12</deviceID>\r\n\t\t<position1>1"
         "</position1>\r\n\t\t<position2>-2</position2>\r\n\t\t<position3>300</position3>\r\n\t\t"
         "<subprogram>GET</subprogram>\r\n\t</Operation>\r\n </Kestrane>\r\n"},
        {krcxml::FormatRunSubprogram("DEVICE", 9, "WELD", 4, 5, 6),
         "<Kestrane>\r\n\t\t<Operation>\r\n\t\t\t<type>DEVICE</type>\r\n\t\t\t<taskID>9</taskID>"
         "\r\n\t\t\t<subprogram>WELD</subprogram>\r\n\t\t\t<parameter1>4</parameter1>\r\n\t\t\t"
         "<parameter2>5</parameter2>\r\n\t\t\t<parameter3>6</parameter3>\r\n\t\t</Operation>"
         "\r\n\t</Kestrane>\r\n"},
        {krcxml::FormatControl("Control", 1),
         "<Kestrane>\r\n    <Operation>\r\n\t\t<type>Control</type>\r\n\t\t<state>1</state>"
         "\r\n\t</Operation>\r\n  </Kestrane>\r\n"},
        {krcxml::FormatOperationType("Stop"),
         "<Kestrane>\r\n\t<Operation>\r\n\t  <type>Stop</type>\r\n\t</Operation>\r\n\t</Kestrane>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.made, c.expected);
}

// The command word comes first, then the numbers in argument order, separated by commas and closed
// by one semicolon without a line end. Negative numbers keep their sign.
TEST(FanucCommands, AreFormattedByteForByte)
{
    EXPECT_EQ(FanucLink::FormatPickOrPlace("PUT", 7, 3, 12, 1, -2, 300), "PUT,7,3,12,1,-2,300;");
    EXPECT_EQ(FanucLink::FormatRunSubprogram("WELD", 9, 4, 5, 6), "WELD,9,4,5,6;");
    EXPECT_EQ(FanucLink::FormatStop(), "STOP;");
    EXPECT_EQ(FanucLink::FormatControl(0), "CONTROL,0;");
    EXPECT_EQ(FanucLink::FormatControl(5), "CONTROL,1;") << "any request for on gives 1";
}

TEST(KrcFraming, CutsWholeMessagesAndKeepsTheRestForLater)
{
    const std::string a = "<Kestrane><Operation><taskID>1</taskID></Operation></Kestrane>";
    const std::string b = "<Kestrane><Operation><taskID>2</taskID></Operation></Kestrane>";
    // SplitMessages keeps an unfinished message in this string between calls, so the same variable
    // must be passed for every read of one connection.
    std::string pending;
    auto framing = krcxml::SplitMessages(pending, "\r\n " + a + "\r\n" + b + "\r\n");
    EXPECT_EQ(framing.messages, (std::vector<std::string>{a, b})) << "two in one read, in order";
    // The line ends around and behind the messages are dropped and not kept as the start of a next
    // message.
    EXPECT_TRUE(pending.empty());

    // The first 20 characters are "<Kestrane><Operation", so the cut falls inside a tag and
    // neither half can be understood alone.
    framing = krcxml::SplitMessages(pending, a.substr(0, 20));
    EXPECT_TRUE(framing.messages.empty());
    framing = krcxml::SplitMessages(pending, a.substr(20));
    EXPECT_EQ(framing.messages, std::vector<std::string>{a}) << "split over two reads";

    // The closing tag itself split between reads.
    framing = krcxml::SplitMessages(pending, a.substr(0, a.size() - 4));
    EXPECT_TRUE(framing.messages.empty());
    framing = krcxml::SplitMessages(pending, a.substr(a.size() - 4));
    EXPECT_EQ(framing.messages, std::vector<std::string>{a});
}

TEST(KrcFraming, TextInFrontOfAMessageIsDiscardedSoTheLinkGoesOn)
{
    const std::string a = "<Kestrane><Operation><taskID>1</taskID></Operation></Kestrane>";
    struct Case
    {
        std::vector<std::string> reads;
        std::string discarded;
    };
    // In the third row the first read ends in "<Kest": the "xx" goes, but the beginning of a tag
    // has to stay pending, or the message completed by the second read would be lost. In the last
    // row a second opening tag arrives before any closing one, so the first message is given up
    // and the second delivered.
    const Case cases[] = {
        {{"START,7;" + a}, "START,7;"},              // a stray report of another link
        {{"junk", a}, "junk"},                       // in its own read
        {{"xx<Kest", "rane>" + a.substr(10)}, "xx"}, // the opening tag split after junk
        {{"<Kestrane><type>cut off" + a}, "<Kestrane><type>cut off"}, // never ended
    };
    for (const Case &c : cases) {
        std::string pending;
        krcxml::Framing all;
        for (const std::string &read : c.reads) {
            krcxml::Framing framing = krcxml::SplitMessages(pending, read);
            // Discarded text is added up over the reads, so a row does not depend on which read
            // reports it.
            all.discarded += framing.discarded;
            all.messages.insert(all.messages.end(), framing.messages.begin(),
                                framing.messages.end());
        }
        EXPECT_EQ(all.messages, std::vector<std::string>{a}) << c.reads.front();
        EXPECT_EQ(all.discarded, c.discarded);
        EXPECT_TRUE(pending.empty());
    }
}

TEST(KrcFraming, AnEndlessMessageIsDroppedAtItsLimit)
{
    std::string pending;
    krcxml::Framing framing = krcxml::SplitMessages(pending, "<Kestrane>");
    EXPECT_FALSE(framing.overlong);
    // The 10 characters of the opening tag are already pending, so this read brings the total to
    // kMaxMessage + 10. The text is dropped and not kept, which bounds the memory a message
    // without an end can take.
    framing = krcxml::SplitMessages(pending, std::string(krcxml::kMaxMessage, 'x'));
    EXPECT_TRUE(framing.overlong);
    EXPECT_TRUE(pending.empty());
    const std::string a = "<Kestrane><Operation><taskID>3</taskID></Operation></Kestrane>";
    // The "yyy" plays the tail of the dropped message; it counts as text in front of the next
    // opening tag and does not harm the message behind it.
    framing = krcxml::SplitMessages(pending, "yyy" + a);
    EXPECT_EQ(framing.messages, std::vector<std::string>{a}) << "the next message still arrives";
}

// Reading is lenient. A blank before a number is skipped (" 42" gives 42), digits are read up to
// the first other character ("-7x" gives -7), and a number too large for 32 bits stops at
// INT32_MAX. An element without its closing tag reads as empty, even when another element's
// closing tag follows.
TEST(KrcElements, AreReadInsideTheOperationElement)
{
    const std::string m = "<Kestrane><Operation><type>SendMessageToKestrane</type><taskID> 42"
                          "</taskID><text>Part ready</text><action>3</action></Operation>"
                          "</Kestrane>";
    EXPECT_EQ(krcxml::GetType(m), "SendMessageToKestrane");
    EXPECT_EQ(krcxml::GetTaskID(m), 42);
    EXPECT_EQ(krcxml::GetText(m), "Part ready");
    EXPECT_EQ(krcxml::GetElement("<a><b>1</a>", "b"), "") << "no closing tag";
    EXPECT_EQ(krcxml::GetElement("<a>1", "a"), "");
    EXPECT_EQ(krcxml::GetTaskID("<Kestrane></Kestrane>"), 0) << "missing reads 0";
    EXPECT_EQ(krcxml::ReadNumber("99999999999"), INT32_MAX);
    EXPECT_EQ(krcxml::ReadNumber("-7x"), -7);

    struct Action
    {
        const char *action;
        bool print;
        bool log;
    };
    // 1 prints, 2 logs and 3 does both. The 4 and the empty action do neither, so an unexpected
    // value has no effect in either place.
    for (const Action a :
         {Action{"1", true, false}, Action{"2", false, true}, Action{"3", true, true},
          Action{"4", false, false}, Action{"", false, false}}) {
        const std::string message = std::string("<Kestrane><Operation><action>") + a.action
                                    + "</action></Operation></Kestrane>";
        EXPECT_EQ(krcxml::IsPrintAction(message), a.print) << a.action;
        EXPECT_EQ(krcxml::IsLogAction(message), a.log) << a.action;
    }
}

// The link is one shared object while window, host and boxes belong to each test. The constructor
// body runs once these members exist, and the destructor body releases the link before they are
// destroyed, so the link is not left with a pointer to a dead window.
class KrcLinkTest : public ::testing::Test
{
protected:
    KrcLinkTest()
    {
        eventLoopApp();
        KrcLink::Instance().SetNotifyWindow(&window, appmsg::WM_APP_KRC_MESSAGE);
    }
    ~KrcLinkTest() override { KrcLink::Release(); }

    RecordingWindow window;
    RecordingHost host;
    BoxRecorder boxes;
};

TEST_F(KrcLinkTest, EveryMessageReachesTheWindowAndOnlyTheExpectedTaskRunsASubroutine)
{
    KrcLink &link = KrcLink::Instance();
    link.SetTaskID(5);
    struct Case
    {
        int task;
        bool runs;
    };
    // The link expects task 5. A request for task 6 or 0 runs nothing, but it is still logged and
    // passed on to the window.
    for (const Case c : {Case{5, true}, Case{6, false}, Case{0, false}}) {
        host.subroutines.clear();
        window.messages.clear();
        const std::string m = "<Kestrane><Operation><type>RunKestraneSubroutine</type><taskID>"
                              + std::to_string(c.task)
                              + "</taskID><KestraneSubroutineName>PICKED"
                                "</KestraneSubroutineName></Operation></Kestrane>";
        link.Dispatch(m);
        EXPECT_EQ(host.subroutines.size(), c.runs ? 1u : 0u) << c.task;
        // No events are pumped after Dispatch, so the window must have the message by the time
        // Dispatch returns.
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].id, appmsg::WM_APP_KRC_MESSAGE);
        EXPECT_EQ(window.messages[0].text, m);
        EXPECT_TRUE(host.Logged(2, "Received XML from KRC is: " + m + "\n"));
    }
}

// A notification is found by task and code together: 7/3 and 8/2 each match a stored entry by half
// and take nothing. Taking 7/2 removes it, so the second attempt gives 0, while 7/1 stays until
// everything is cleared.
TEST_F(KrcLinkTest, NotificationsAreTakenOnceByTaskAndCode)
{
    KrcLink &link = KrcLink::Instance();
    link.AddNotification(7, 1);
    link.AddNotification(7, 2);
    EXPECT_EQ(link.TakeNotification(7, 3), 0);
    EXPECT_EQ(link.TakeNotification(8, 2), 0);
    EXPECT_EQ(link.TakeNotification(7, 2), 1);
    EXPECT_EQ(link.TakeNotification(7, 2), 0);
    link.ClearNotifications();
    EXPECT_EQ(link.TakeNotification(7, 1), 0);
}

TEST_F(KrcLinkTest, ControlStateIsNotSentWithoutAConnection)
{
    // Both outputs start with values that do not belong there, which shows that the call resets
    // them even though it sends nothing and returns 0.
    int code = 1;
    std::string error = "x";
    EXPECT_EQ(KrcLink::Instance().SendControlState(1, code, error), 0);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(error.empty());
}

// Here the limit is passed within a single read. Besides the box, the refused text must not stay
// pending, or it would be joined to the next read.
TEST_F(KrcLinkTest, AnOverlongMessageIsRefusedWithABox)
{
    KrcLink::Instance().Dispatch("<Kestrane>" + std::string(krcxml::kMaxMessage + 1, 'a'));
    QCoreApplication::processEvents(); // the box comes once the read has returned
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "KRCMessageTooLong");
    EXPECT_TRUE(KrcLink::Instance().PendingText().empty());
}

TEST(FanucParse, AcceptsOnlyTheShapesTheControllerSends)
{
    struct Case
    {
        const char *message;
        int kind;
        int32_t task;
    };
    // An accepted report needs a known word, a task number and the fields of its kind: PASS or
    // FAIL for a quality result, a name for a subroutine, a text and an action for a message. The
    // echo of a command such as GET is no report and is rejected here; Dispatch matches echoes
    // against the expected replies.
    const Case cases[] = {
        {"START,7;", FanucLink::kStart, 7},
        {"FINISH,,7;", FanucLink::kFinish, 7}, // a run of separators is one
        {",;END,7;", FanucLink::kEnd, 7},      // separators in front are skipped
        {"QC_RESULT,7,PASS;", FanucLink::kQcResult, 7},
        {"QC_RESULT,7,MAYBE;", FanucLink::kInvalid, 0},
        {"QC_RESULT,7;", FanucLink::kInvalid, 0},
        {"RunKestraneSubroutine,7,PICKED;", FanucLink::kRunSubroutine, 7},
        {"RunKestraneSubroutine,7;", FanucLink::kInvalid, 0},
        {"SendMessageToKestrane,7,Hello,Log;", FanucLink::kSendMessage, 7},
        {"SendMessageToKestrane,7,Hello;", FanucLink::kInvalid, 0},
        {"START;", FanucLink::kInvalid, 0},
        {"start,7;", FanucLink::kInvalid, 0}, // the word is compared exactly
        {"GET,7,1,2,3,4,5;", FanucLink::kInvalid, 0},
        {";", FanucLink::kInvalid, 0},
    };
    for (const Case &c : cases) {
        FanucLink::Reply reply;
        // The return value and reply.kind must tell the same story. The task is compared for
        // accepted messages alone, so the 0 in the rejected rows is a filler.
        EXPECT_EQ(FanucLink::ParseReply(c.message, reply), c.kind != FanucLink::kInvalid)
            << c.message;
        EXPECT_EQ(reply.kind, c.kind) << c.message;
        if (c.kind != FanucLink::kInvalid) {
            EXPECT_EQ(reply.taskId, c.task) << c.message;
        }
    }
}

// Task 7 is the expected one throughout, so the reports below carry 7 unless a wrong task is the
// point. As with the KRC fixture, the link is released while the window it notifies still exists.
class FanucLinkTest : public ::testing::Test
{
protected:
    FanucLinkTest()
    {
        eventLoopApp();
        FanucLink::Instance().SetNotifyWindow(&window, appmsg::WM_APP_FANUC_MESSAGE);
        FanucLink::Instance().SetTaskID(7);
    }
    ~FanucLinkTest() override { FanucLink::Release(); }

    FanucLink &Link() { return FanucLink::Instance(); }
    // The stop requests the link posted to the window.
    size_t Stops()
    {
        // Stop requests are posted, so the event loop has to run before they can be counted. The
        // count covers all since window.messages was last cleared.
        PumpFor(5);
        return window.Of(appmsg::WM_APP_STOP_ALL_WAIT).size();
    }

    RecordingWindow window;
    RecordingHost host;
    BoxRecorder boxes;
};

// "FINI" has no semicolon yet, so it waits and counts as a report once "SH,7;" completes it. Equal
// reports are not merged: two FINISH for task 7 are two entries, and each TakeNotification removes
// one.
TEST_F(FanucLinkTest, ReportsBackToBackInOneReadOrSplitAreRecordedInOrder)
{
    Link().Dispatch("START,7;FINISH,7;\r\nEND,7;\r\n");
    EXPECT_EQ(Link().NotificationCount(), 3u);
    Link().Dispatch("FINI");
    EXPECT_EQ(Link().NotificationCount(), 3u);
    Link().Dispatch("SH,7;");
    EXPECT_EQ(Link().NotificationCount(), 4u);
    EXPECT_EQ(Link().TakeNotification(7, FanucLink::kStart), 1);
    EXPECT_EQ(Link().TakeNotification(7, FanucLink::kFinish), 1);
    EXPECT_EQ(Link().TakeNotification(7, FanucLink::kFinish), 1);
    EXPECT_EQ(Link().TakeNotification(7, FanucLink::kEnd), 1);
    EXPECT_TRUE(boxes.boxes.empty());
}

// The echo is compared with the command noted by ExpectReply and raises the acknowledged flag
// without being recorded as a report. The START behind it in the same read is still handled.
TEST_F(FanucLinkTest, TheEchoOfTheOldestCommandAcknowledgesIt)
{
    Link().ExpectReply("GET,7,1,2,3,4,5;");
    Link().Dispatch("GET,7,1,2,3,4,5;\r\nSTART,7;");
    EXPECT_TRUE(Link().TakeAcknowledged());
    EXPECT_FALSE(Link().TakeAcknowledged()) << "taking clears the flag";
    EXPECT_EQ(Link().ExpectedReplies(), 0u);
    EXPECT_EQ(Link().TakeNotification(7, FanucLink::kStart), 1);
}

// Echoes are compared with the oldest expected command. Were GET still noted, the echo of WELD
// would be held against it and not be accepted.
TEST_F(FanucLinkTest, AnEchoThatNeverCameNoLongerSpoilsTheNextOne)
{
    Link().ExpectReply("GET,7,1,2,3,4,5;");
    // Its wait timed out: the link drops it.
    Link().DropExpectedReplies();
    Link().ExpectReply("WELD,7,0,0,0;");
    Link().Dispatch("WELD,7,0,0,0;");
    EXPECT_TRUE(Link().TakeAcknowledged());
    EXPECT_TRUE(boxes.boxes.empty());
}

// PASS sets the variable to 1 and FAIL to 0, in the order received, and each result also becomes a
// notification.
TEST_F(FanucLinkTest, QualityResultsSetTheVariableAndAreRecorded)
{
    Link().Dispatch("QC_RESULT,7,PASS;QC_RESULT,7,FAIL;");
    EXPECT_EQ(host.variables,
              (std::vector<std::pair<std::string, int32_t>>{{"QC_RESULT", 1}, {"QC_RESULT", 0}}));
    EXPECT_EQ(Link().NotificationCount(), 2u);
}

TEST_F(FanucLinkTest, FaultyReportsWarnStopTheProgramAndReachTheCellManager)
{
    struct Case
    {
        const char *read;
        std::string box;
        int code;
    };
    // In the first row a good START follows the fault, to show that it is not handled in the same
    // call. The second names task 8 where the fixture expects 7, and the third a name missing from
    // the host's known subroutines, so the host answers 0.
    const Case cases[] = {
        {"QC_RESULT,7,MAYBE;START,7;", "FanucImproperMessage", 1000},
        {"START,8;", "FanucInvalidTaskID", 1001},
        {"RunKestraneSubroutine,7,NOSUCH;", "FanucCallUnknownSubroutine", 1002},
    };
    for (const Case &c : cases) {
        // Each record is emptied before the next row, so the counts of one box, one forwarded
        // error and one stop belong to that row alone.
        boxes.boxes.clear();
        host.forwarded.clear();
        window.messages.clear();
        Link().ClearNotifications();
        Link().Dispatch(c.read);
        QCoreApplication::processEvents(); // the box comes once the read has returned
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.read;
        EXPECT_EQ(boxes.boxes[0].text, c.box);
        EXPECT_EQ(boxes.boxes[0].icon, platform::BoxIcon::Warning);
        ASSERT_EQ(host.forwarded.size(), 1u);
        EXPECT_EQ(host.forwarded[0].second, c.code);
        EXPECT_EQ(Stops(), 1u) << c.read;
        EXPECT_EQ(Link().NotificationCount(), 0u) << "dispatching ended at the fault";
        // In the first row the START left pending is handled by this call and its notification
        // cleared, so no text is carried into the next row.
        Link().Dispatch(""); // the rest was kept
        Link().ClearNotifications();
    }
}

TEST_F(FanucLinkTest, MessagesAreLoggedAndShownAsTheirActionSays)
{
    struct Case
    {
        const char *action;
        bool logged;
        bool shown;
    };
    // Logging and showing are independent: "printandlog" does both and "Other" neither. A logged
    // text goes out at level 1 with a prefix in front of it.
    for (const Case c : {Case{"Log", true, false}, Case{"print", false, true},
                         Case{"printandlog", true, true}, Case{"Other", false, false}}) {
        host.logs.clear();
        host.messageLines.clear();
        Link().Dispatch(std::string("SendMessageToKestrane,7,Hello,") + c.action + ";");
        EXPECT_EQ(host.Logged(1, "Fanuc Controller Message: Hello"), c.logged) << c.action;
        EXPECT_EQ(host.messageLines.size(), c.shown ? 1u : 0u) << c.action;
    }
}

// After a subroutine call the link leaves the remaining text pending instead of reading on, so
// START,7 is not yet recorded. The next Dispatch takes it up, even one that brings no new
// characters.
TEST_F(FanucLinkTest, ASubroutineRunEndsTheReadAndTheRestWaits)
{
    Link().Dispatch("RunKestraneSubroutine,7,PICKED;START,7;");
    EXPECT_EQ(host.subroutines, std::vector<std::string>{"PICKED"});
    EXPECT_EQ(Link().NotificationCount(), 0u);
    Link().Dispatch("");
    EXPECT_EQ(Link().NotificationCount(), 1u);
}

TEST_F(FanucLinkTest, AnEndlessReportIsDroppedWithAWarning)
{
    // There is no semicolon in this text, so it can never become a report, and one character
    // beyond kMaxPending is enough to have it dropped.
    Link().Dispatch(std::string(FanucLink::kMaxPending + 1, 'A'));
    QCoreApplication::processEvents(); // the box comes once the read has returned
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "FanucImproperMessage");
    EXPECT_TRUE(Link().PendingText().empty());
    // Had some of the A's been kept, they would stand in front of START and spoil the word; the
    // recorded notification shows that the link starts afresh.
    Link().Dispatch("START,7;");
    EXPECT_EQ(Link().NotificationCount(), 1u);
}

} // namespace
