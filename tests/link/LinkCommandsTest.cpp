// Every command export over both transports against the controller simulator.
#include "LinkTestSupport.h"

#include <functional>

using namespace linktest;

namespace {

// Adds nothing to the fixture; the separate type gives these tests a suite name of their own,
// which the instantiation at the end binds to both transports.
class LinkCommands : public LinkFixture
{};

// The handle is passed in as an argument, so the calls need no captures and the table can be
// written without knowing the link.
struct CommandCase
{
    const char *name;
    std::function<short(short)> call;
    const char *sent; // the command text the controller must see
};

// The cases run in order on one link and build on each other: the joint move needs the servo on,
// the delete uses the job selected by the start case before it, and servo off comes last.
TEST_P(LinkCommands, CommandsSendTheirTextsAndReturnTheControllersNumber)
{
    sim.addJob("MOVE_JOINT");
    sim.setStatus(0x80, 0x40); // servo on, so PMOVJ is taken
    const CommandCase cases[] = {
        {"servo on", [](short h) { return BscServoOn(h); }, "SVON 1\r"},
        {"hold on", [](short h) { return BscHoldOn(h); }, "HOLD 1\r"},
        {"hold off", [](short h) { return BscHoldOff(h); }, "HOLD 0\r"},
        {"cancel", [](short h) { return BscCancel(h); }, "CANCEL\r"},
        {"reset", [](short h) { return BscReset(h); }, "RESET\r"},
        {"byte variable keeps its low 8 bits",
         [](short h) {
             // 300 is 256 + 44, so 44 is what remains in the low byte.
             double v[15] = {300};
             return BscPutVarData(h, 0, 5, v);
         },
         "LOADV 0,5,44\r"},
        {"integer variable",
         [](short h) {
             // The fraction is cut, not rounded: -1234.9 goes out as -1234.
             double v[15] = {-1234.9};
             return BscPutVarData(h, 1, 99, v);
         },
         "LOADV 1,99,-1234\r"},
        {"real variable",
         [](short h) {
             double v[15] = {1.5};
             return BscPutVarData(h, 3, 2, v);
         },
         "LOADV 3,2,1.500\r"},
        {"position in pulse form",
         [](short h) {
             // The leading 0 selects the pulse form, which sends eight values in all; the 99 in
             // the ninth place must not appear in the text.
             double v[15] = {0, 1, 2, 3, 4, 5, 6, 7, 99};
             return BscPutVarData(h, 4, 1001, v);
         },
         "LOADV 4,1001,0,1,2,3,4,5,6,7\r"},
        {"position in Cartesian form",
         [](short h) {
             // The leading 1 selects the Cartesian form of ten values. The first two and the last
             // two go out as integers, the six between them as real number texts, so 12345678.9
             // takes the exponent form here too.
             double v[15] = {1, 1, 250, -0.5, 12345678.9, 0, 90, 180, 4, 5};
             return BscPutVarData(h, 4, 1002, v);
         },
         "LOADV 4,1002,1,1,250.000,-0.500,1.234567890E7,0.000,90.000,180.000,4,5\r"},
        {"joint move in pulses",
         [](short h) {
             // Unlike the integer variable, pulses are rounded: 6.6 becomes 7. The third argument,
             // 3, is placed after the first six pulses, and the other six follow it. The speed has
             // two decimals.
             double p[12] = {1, 2, 3, 4, 5, 6.6, 7, 8, 9, 10, 11, -12};
             return BscPMovj(h, 12.5, 3, p);
         },
         "PMOVJ 12.50,1,2,3,4,5,7,3,7,8,9,10,11,-12\r"},
        {"start the selected job",
         [](short h) {
             // Folder and extension are stripped from the name. Selecting sends nothing itself, or
             // the check for exactly one command below would fail.
             BscSelectJob(h, "jobs/MOVE_JOINT.JBI");
             return BscStartJob(h);
         },
         "START MOVE_JOINT\r"},
        {"delete the selected job", [](short h) { return BscDeleteJob(h); }, "DELETE MOVE_JOINT\r"},
        {"servo off", [](short h) { return BscServoOff(h); }, "SVON 0\r"},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty record, so whatever is seen belongs to its own call.
        sim.clearRecords();
        EXPECT_EQ(c.call(handle), 0);
        const auto seen = sim.commands();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], c.sent);
    }
    // The simulator's own state shows that it also understood the texts, beyond having received
    // them.
    EXPECT_EQ(sim.startedJob(), "MOVE_JOINT");
    EXPECT_EQ(sim.variable(0, 5), "44");
}

TEST_P(LinkCommands, ControllerRefusalIsReturnedAsItsNumber)
{
    double pulses[12] = {};
    EXPECT_EQ(BscPMovj(handle, 10, 0, pulses), 2070); // servo is off in the simulator
    EXPECT_EQ(BscStartJob(handle), 1) << "no job selected: no traffic";
    // Selecting does not ask the controller whether the job exists; that only comes out at the
    // start, as 2060.
    EXPECT_EQ(BscSelectJob(handle, "NOPE.JBI"), 0);
    EXPECT_EQ(BscStartJob(handle), 2060);
    // The fault is good for one request: the first call returns 2010 unchanged and the next one
    // succeeds.
    sim.injectFault(peers::SimFault::ErrorNumber, 1, 2010);
    EXPECT_EQ(BscServoOn(handle), 2010);
    EXPECT_EQ(BscServoOn(handle), 0);
}

// The extensions JBI, dat and jbr are taken in the case written here; a name without one, CND and
// JBB give 2. The start then names MANAGER, from the last accepted call.
TEST_P(LinkCommands, SelectJobRefusesOtherExtensionsAndKeepsTheSelection)
{
    sim.addJob("MANAGER");
    EXPECT_EQ(BscSelectJob(handle, "MANAGER.JBI"), 0);
    EXPECT_EQ(BscSelectJob(handle, "MANAGER"), 2);
    EXPECT_EQ(BscSelectJob(handle, "TOOL.CND"), 2);
    EXPECT_EQ(BscSelectJob(handle, "/tmp/a.b/TOOL.dat"), 0)
        << "a point in a folder is not the extension";
    EXPECT_EQ(BscSelectJob(handle, "X.JBB"), 2);
    EXPECT_EQ(BscSelectJob(handle, "MANAGER.jbr"), 0);
    sim.clearRecords();
    EXPECT_EQ(BscStartJob(handle), 0);
    EXPECT_EQ(sim.commands().at(0), "START MANAGER\r");
}

TEST_P(LinkCommands, StatusWordsAndTheQuestionsBuiltOnThem)
{
    sim.setStatus(0x81, 0x40);
    short w1 = 0, w2 = 0;
    EXPECT_EQ(BscGetStatus(handle, &w1, &w2), 0);
    EXPECT_EQ(w1, 0x81);
    EXPECT_EQ(w2, 0x40);
    EXPECT_EQ(BscIsRemoteMode(handle), 1);
    EXPECT_EQ(BscIsServo(handle), 1);
    // 0x01 stays set in the first word while 0x80 leaves it and 0x40 leaves the second, so neither
    // answer can rest on 0x01 alone.
    sim.setStatus(0x01, 0x08);
    EXPECT_EQ(BscIsRemoteMode(handle), 0);
    EXPECT_EQ(BscIsServo(handle), 0);
    EXPECT_EQ(sim.commands().at(0), "RSTATS\r");
    // A raw reply stands in for the simulator's own, line end included. The blanks before the
    // numbers must be skipped.
    sim.setRawReply("RSTATS", " 129, 64\r");
    EXPECT_EQ(BscGetStatus(handle, &w1, &w2), 0);
    EXPECT_EQ(w1, 129);
    EXPECT_EQ(w2, 64);
}

// A reply without both status words is no status: read as zeros it said
// "not in remote mode" and "servo off" of a peer that said neither. It fails
// as an answer outside the protocol, which names the peer.
TEST_P(LinkCommands, AStatusReplyWithoutTwoNumbersIsNoStatus)
{
    // The name expected from BscForeignAnswer depends on the transport: address and port over TCP,
    // the device over serial.
    const std::string peer = GetParam() == Transport::Tcp
                                 ? "127.0.0.1:" + std::to_string(sim.serverPort())
                                 : sim.serialDevice();
    // In turn: one number only, an acknowledgement, an empty line, no digits, a missing second
    // number, and a second number with text after it.
    for (const char *reply : {"7\r", "OK: Robot_access\r", "\r", "x,y\r", "1,\r", "1,2x\r"}) {
        SCOPED_TRACE(reply);
        sim.setRawReply("RSTATS", reply);
        short w1 = 5, w2 = 5;
        EXPECT_EQ(BscGetStatus(handle, &w1, &w2), -1);
        // -1 keeps "not known" apart from 0, which would be a real "no".
        EXPECT_EQ(BscIsRemoteMode(handle), -1);
        EXPECT_EQ(BscIsServo(handle), -1);
        char named[64] = {};
        EXPECT_EQ(BscForeignAnswer(handle, named, short(sizeof named)), 1);
        EXPECT_EQ(named, peer);
    }
    // A whole status afterwards is an answer again.
    sim.setRawReply("RSTATS", "128,64\r");
    EXPECT_EQ(BscIsRemoteMode(handle), 1);
    EXPECT_EQ(BscForeignAnswer(handle, nullptr, 0), 0);
}

TEST_P(LinkCommands, VariablesReadByType)
{
    sim.setVariable(0, 97, "1");
    sim.setVariable(1, 99, "-250");
    sim.setVariable(3, 4, "2.75");
    sim.setVariable(4, 1001, "0,100,-200,300,400,500,600,0");
    double v[16];
    // A value that no reply here contains, so slots the call did not write can be told apart.
    std::fill(std::begin(v), std::end(v), -7.0);
    EXPECT_EQ(BscGetVarData(handle, 0, 97, v), 0);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(BscGetVarData(handle, 1, 99, v), 0);
    EXPECT_EQ(v[0], -250);
    EXPECT_EQ(BscGetVarData(handle, 3, 4, v), 0);
    EXPECT_EQ(v[0], 2.75);
    EXPECT_EQ(BscGetVarData(handle, 4, 1001, v), 0);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[2], -200);
    EXPECT_EQ(v[7], 0);
    EXPECT_EQ(v[8], -7.0) << "only the fields of the reply are written";
    // Integer variable 5 was never set in the simulator, so the read comes back with the
    // controller's number instead of a value.
    EXPECT_EQ(BscGetVarData(handle, 1, 5, v), 4010) << "the controller's refusal";
    EXPECT_EQ(sim.commands().at(0), "SAVEV 0,97\r");
}

TEST_P(LinkCommands, RepliesLongerThanTheCallersArraysStopAtTheirEnd)
{
    std::string many;
    // Builds 1,2,...,20 with a carriage return at the end, more fields than the calls below may
    // store.
    for (int i = 1; i <= 20; ++i)
        many += std::to_string(i) + (i < 20 ? "," : "\r");
    sim.setRawReply("RPOSJ", many);
    // One slot more than the 15 values the call may write; the last one is the guard.
    double pulses[16];
    std::fill(std::begin(pulses), std::end(pulses), -1.0);
    EXPECT_EQ(BscGetPulsePos(handle, pulses), 0);
    EXPECT_EQ(pulses[0], 1);
    EXPECT_EQ(pulses[14], 15);
    EXPECT_EQ(pulses[15], -1.0);

    // The stored variable is the bare field list, so the carriage return needed by the raw reply
    // is taken off.
    sim.setVariable(4, 7, many.substr(0, many.size() - 1));
    double values[16];
    std::fill(std::begin(values), std::end(values), -1.0);
    EXPECT_EQ(BscGetVarData(handle, 4, 7, values), 0);
    EXPECT_EQ(values[14], 15);
    EXPECT_EQ(values[15], -1.0);

    sim.setRawReply("IOREAD", many);
    // Here the limit is the caller's count, 4, and the fifth slot is the guard.
    short io[5] = {-1, -1, -1, -1, -1};
    EXPECT_EQ(BscReadIO2(handle, 20030, 4, io), 0);
    EXPECT_EQ(io[3], 4);
    EXPECT_EQ(io[4], -1) << "no more than count values";
}

TEST_P(LinkCommands, PulsePositionsAndIoReads)
{
    sim.setPulses({10, -20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0});
    double pulses[15] = {};
    EXPECT_EQ(BscGetPulsePos(handle, pulses), 0);
    EXPECT_EQ(pulses[1], -20);
    EXPECT_EQ(pulses[5], 60);

    // Consecutive numbers land in consecutive slots: 20030 in io[0], 20031 in io[1].
    sim.setIo(20030, 0x12);
    sim.setIo(20031, 0x80);
    short io[16] = {};
    sim.clearRecords();
    EXPECT_EQ(BscReadIO2(handle, 20030, 16, io), 0);
    EXPECT_EQ(io[0], 0x12);
    EXPECT_EQ(io[1], 0x80);
    EXPECT_EQ(sim.commands().at(0), "20030,16\r");

    sim.clearRecords();
    short untouched[2] = {5, 5};
    EXPECT_EQ(BscReadIO2(handle, 123, 0, untouched), 0);
    EXPECT_EQ(untouched[0], 5) << "count 0 reads no fields";
    // The number is padded with blanks to five places, which 20030 fills by itself.
    EXPECT_EQ(sim.commands().at(0), "  123,0\r");
}

TEST_P(LinkCommands, JobNameCopiedWithinTheCallersBuffer)
{
    sim.setJobLine("MANAGER", 12, 3);
    char name[64] = "old";
    EXPECT_EQ(BscIsJobName(handle, name, sizeof name), 0);
    EXPECT_STREQ(name, "MANAGER");
    // The size includes the terminating null, so four bytes hold three letters of the name.
    char small[4] = "xyz";
    EXPECT_EQ(BscIsJobName(handle, small, sizeof small), 0);
    EXPECT_STREQ(small, "MAN");
    sim.setJobLine("", 0, 0);
    EXPECT_EQ(BscIsJobName(handle, name, sizeof name), 0);
    EXPECT_STREQ(name, "MANAGER") << "an empty name leaves the buffer as it was";
}

TEST_P(LinkCommands, JobWaitReturnsTheNumberOfTheReply)
{
    sim.setJobWait(0, 0);
    EXPECT_EQ(BscJobWait(handle, 50), 0);
    sim.setJobWait(-1, 0);
    EXPECT_EQ(BscJobWait(handle, 50), -1);
    EXPECT_EQ(sim.commands().at(0), "JWAIT 50\r");
    // A reply without a number gives -2, which keeps it apart from the -1 the controller itself
    // can send.
    sim.setRawReply("JWAIT", "\r");
    EXPECT_EQ(BscJobWait(handle, 50), -2);
}

TEST_P(LinkCommands, AlarmsAreReadAndListed)
{
    EXPECT_EQ(BscGetError2(handle), 0);
    sim.setAlarms({{4107, 1, "Overrun, axis S"}, {4406, 2, "Second"}});
    EXPECT_EQ(BscGetError2(handle), 4107);

    // Both start with values the call must replace. The head entry is separate from the alarm
    // list: it reads 0 with an empty text although two alarms are set.
    short sub = -1;
    char text[TANDRIX_ALARM_TEXT_SIZE] = "x";
    EXPECT_EQ(BscReadAlarmS(handle, &sub, text), 0);
    EXPECT_EQ(sub, 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(BscGetFirstAlarmS(handle, &sub, text), 4107);
    EXPECT_EQ(sub, 1);
    EXPECT_STREQ(text, "Overrun, axis S");
    EXPECT_EQ(BscGetFirstAlarmS(handle, &sub, text), 4107) << "always the first entry";

    // The head text is cut to its 128-byte buffer; the whole reply stays
    // within the 260-byte reply buffer.
    const std::string head(180, 'h');
    const std::string entry(20, 'e');
    // The reply is 5 + 180 + 7 + 20 + 2 = 214 bytes long. Cutting the head text must not disturb
    // the entry behind it, which is read back in full below.
    sim.setRawReply("RALARMS", "0,0,\"" + head + "\",9,8,\"" + entry + "\"\r");
    // The eight extra bytes stay filled with '#', so a write past the text size shows at the first
    // of them.
    char bounded[TANDRIX_ALARM_TEXT_SIZE + 8];
    std::fill(std::begin(bounded), std::end(bounded), '#');
    EXPECT_EQ(BscReadAlarmS(handle, &sub, bounded), 0);
    EXPECT_EQ(std::string(bounded), std::string(127, 'h'));
    EXPECT_EQ(BscGetFirstAlarmS(handle, &sub, bounded), 9);
    EXPECT_EQ(sub, 8);
    EXPECT_EQ(std::string(bounded), entry);
    EXPECT_EQ(bounded[TANDRIX_ALARM_TEXT_SIZE], '#');
}

TEST_P(LinkCommands, JobFileDownload)
{
    const std::string job = "/JOB\r\n//NAME MOVE_JOINT\r\nNOP\r\nEND\r\n";
    writeFile(folder / "MOVE_JOINT.JBI", job);
    std::string big;
    // 890 bytes in 100 numbered lines, so a lost, repeated or swapped part would show in the
    // comparison.
    for (int i = 0; i < 100; ++i)
        big += "LINE " + std::to_string(i) + "\r\n";
    writeFile(folder / "BIG.JBI", big);
    writeFile(folder / "VISION.CND", "x");

    EXPECT_EQ(BscDownLoad(handle, "MOVE_JOINT.JBI"), 0);
    EXPECT_EQ(BscDownLoad(handle, "BIG.JBI"), 0);
    EXPECT_EQ(BscDownLoad(handle, "MISSING.JBI"), 1);
    EXPECT_EQ(BscDownLoad(handle, "VISION.CND"), 1) << "upload-only file";
    const auto files = sim.files();
    // Over serial the simulator files a job under its bare name and the header of its file type,
    // over TCP under the full file name.
    const std::string key = serial() ? "MOVE_JOINT@02,001" : "MOVE_JOINT.JBI";
    // Checked first, because at() throws on a missing key.
    ASSERT_TRUE(files.count(key));
    EXPECT_EQ(files.at(key), job);
    EXPECT_EQ(files.at(serial() ? "BIG@02,001" : "BIG.JBI"), big);
    EXPECT_TRUE(sim.hasJob("MOVE_JOINT"));

    sim.injectFault(peers::SimFault::ErrorNumber, 1, 3450);
    // Any non-zero result will do; the controller's 3450 itself is not required.
    EXPECT_NE(BscDownLoad(handle, "MOVE_JOINT.JBI"), 0) << "a refused file is not reported sent";
}

TEST_P(LinkCommands, FaultsGiveTheirErrorCodesWithoutHanging)
{
    struct FaultCase
    {
        peers::SimFault fault;
        short status;  // BscGetStatus
        short command; // BscServoOn
    };
    const FaultCase cases[] = {
        {peers::SimFault::Refuse, -1, -1},
        {peers::SimFault::Silence, -1, -1},
        {peers::SimFault::DropLine, -1, -1},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(int(c.fault));
        short w1 = 0, w2 = 0;
        sim.injectFault(c.fault, 1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(BscGetStatus(handle, &w1, &w2), c.status);
        // The first call used up the single fault, so the command needs one of its own.
        sim.injectFault(c.fault, 1);
        EXPECT_EQ(BscServoOn(handle), c.command);
        // One bound for both calls together: eight byte timeouts plus two seconds of slack.
        EXPECT_LT(elapsedMs(start), 8 * kByteTimeoutMs + 2000);
        sim.clearFaults();
        EXPECT_EQ(BscGetStatus(handle, &w1, &w2), 0) << "the link recovers";
    }
    sim.injectFault(peers::SimFault::Silence, 1);
    // The same silence is reported as 1 over serial and -1 over TCP. Without a reply there are no
    // values to store, so the test can pass a null array.
    EXPECT_EQ(BscGetVarData(handle, 0, 1, nullptr), serial() ? 1 : -1);
}

// Connecting and disconnecting return 1 when they change the state and 0 when there is nothing to
// do. The handle outlives the disconnect: requests on it fail with -1, and it can be connected
// again.
TEST_P(LinkCommands, DisconnectedLinkSendsNothingUntilConnectedAgain)
{
    short a, b;
    EXPECT_EQ(BscDisConnect(handle), 1);
    EXPECT_EQ(BscDisConnect(handle), 0);
    sim.clearRecords();
    EXPECT_EQ(BscGetStatus(handle, &a, &b), -1);
    EXPECT_EQ(BscServoOn(handle), -1);
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_EQ(BscConnect(handle), 1);
    EXPECT_EQ(BscConnect(handle), 0) << "already open";
    EXPECT_EQ(BscGetStatus(handle, &a, &b), 0);
}

TEST_P(LinkCommands, SplitRepliesAreJoined)
{
    sim.setStatus(0x80, 0x44);
    sim.injectFault(peers::SimFault::SplitReply, 1);
    short w1 = 0, w2 = 0;
    EXPECT_EQ(BscGetStatus(handle, &w1, &w2), 0);
    // Both words are checked, since a read that stopped at the first piece could lose the end of
    // the reply.
    EXPECT_EQ(w1, 0x80);
    EXPECT_EQ(w2, 0x44);
}

TEST_P(LinkCommands, ReenteredTransactionIsBusyAndCloseIsDeferred)
{
    struct Hook
    {
        short handle;
        // Starts at a value that is neither success nor the busy result, so a hook that never ran
        // is noticed.
        short nested = 1;
        bool closeIt = false;
        bool done = false;
    } hook{handle};
    Tandrix32SetPumpHook(
        [](void *context) {
            auto *h = static_cast<Hook *>(context);
            if (h->done)
                return;
            // Set before the nested request: should that pump as well, the hook returns at once
            // instead of recursing.
            h->done = true;
            short a, b;
            h->nested = BscGetStatus(h->handle, &a, &b);
            if (h->closeIt)
                BscClose(h->handle);
        },
        &hook);
    if (!serial()) {
        // The Ethernet server's waits do not pump.
        short a, b;
        EXPECT_EQ(BscGetStatus(handle, &a, &b), 0);
        EXPECT_FALSE(hook.done);
        return;
    }
    // A reply that is already there when the wait begins needs no pumping:
    // the request is made again until one wait has pumped.
    short a, b;
    for (int i = 0; i < 200 && !hook.done; ++i)
        EXPECT_EQ(BscGetStatus(handle, &a, &b), 0);
    EXPECT_TRUE(hook.done);
    // The request made from inside the wait is turned away as busy with -16, while the outer one
    // still ends with 0.
    EXPECT_EQ(hook.nested, -16);

    hook.done = false;
    hook.closeIt = true;
    // The result is left unchecked, because the hook closes the handle in the middle of one of
    // these requests.
    for (int i = 0; i < 200 && !hook.done; ++i)
        BscGetStatus(handle, &a, &b); // closed under its own feet: must not crash
    EXPECT_TRUE(hook.done);
    // The deferred close has taken effect by now: a closed handle gives -1000, not the -1 of a
    // disconnected one.
    EXPECT_EQ(BscGetStatus(handle, &a, &b), -1000);
    // The hook has already closed this link, so the fixture must not keep its number.
    handle = -1;
}

// Each test above runs once per transport, which is why some of them branch on serial().
INSTANTIATE_TEST_SUITE_P(Transports, LinkCommands,
                         testing::Values(Transport::Tcp, Transport::Serial), transportName);

} // namespace
