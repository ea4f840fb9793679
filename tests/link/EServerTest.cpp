// The Ethernet server's wire protocol.
#include "LinkTestSupport.h"
#include "SplittingRelay.h"

using namespace linktest;

namespace {

class EServer : public LinkFixture
{};

TEST_P(EServer, RequestsOpenTheirOwnConnectionWithHeaderAndData)
{
    short a, b;
    double v[15];
    short io[16];
    sim.setVariable(0, 97, "0");
    struct Case
    {
        std::function<short()> call;
        const char *header;
    };
    const Case cases[] = {
        {[&] { return BscGetStatus(handle, &a, &b); }, "HOSTCTRL_REQUEST RSTATS 0\r\n"},
        {[&] { return BscGetVarData(handle, 0, 97, v); }, "HOSTCTRL_REQUEST SAVEV 5\r\n"},
        {[&] { return BscServoOn(handle); }, "HOSTCTRL_REQUEST SVON 2\r\n"},
        {[&] { return BscReset(handle); }, "HOSTCTRL_REQUEST RESET 0\r\n"},
        {[&] { return BscReadIO2(handle, 20030, 16, io); }, "HOSTCTRL_REQUEST IOREAD 9\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        sim.clearRecords();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(sim.serverLines(),
                  (std::vector<std::string>{"CONNECT Robot_access\r\n", c.header}));
    }
}

TEST_P(EServer, ErrorRepliesCarryTheirNumber)
{
    struct Case
    {
        const char *reply;
        short result;
    };
    const Case cases[] = {
        {"ERROR 2010\r\n", 2010}, {"ERROR X\r\n", -1}, {"ERROR\r\n", -1}, {"OK\r\n", 0}};
    for (const Case &c : cases) {
        sim.setRawReply("SVON", c.reply);
        EXPECT_EQ(BscServoOn(handle), c.result) << c.reply;
    }
}

TEST_P(EServer, IoReadTakesItsDataAfterAnAcknowledgementInTheSameSegment)
{
    struct Case
    {
        const char *reply; // what follows the I/O read's data text, sent at once
        short first, second;
    };
    const Case cases[] = {{"18,128\r", 18, 128}, {"OK: IOREAD\r\n18,128\r", 18, 128}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        sim.setRawReply("IOREAD", c.reply);
        short io[2] = {-1, -1};
        EXPECT_EQ(BscReadIO2(handle, 20030, 2, io), 0);
        EXPECT_EQ(io[0], c.first);
        EXPECT_EQ(io[1], c.second);
    }
}

// TCP may hand an answer over in any pieces: each is read to its line end,
// and a refusal or an error in pieces is still one.
TEST_P(EServer, AnswersInPiecesAreReadToTheirLineEnd)
{
    peers::SplittingRelay relay;
    ASSERT_TRUE(relay.start(sim.serverPort()));
    ::setenv("TANDRIX_PORT", std::to_string(relay.port()).c_str(), 1);
    const short split = BscOpen(folder.c_str(), TANDRIX_OPEN_ESERVER);
    ASSERT_GE(split, 0);
    ASSERT_EQ(BscSetEServer(split, "127.0.0.1"), 1);
    ASSERT_EQ(BscConnect(split), 1);
    writeFile(folder / "A.JBI", "NOP\r\n");
    sim.setVariable(0, 97, "12");
    sim.setStatus(0x80, 0x40);
    sim.setIo(20030, 18);
    sim.setIo(20031, 128);

    short w1 = 0, w2 = 0;
    EXPECT_EQ(BscGetStatus(split, &w1, &w2), 0);
    EXPECT_EQ(w1, 0x80);
    EXPECT_EQ(w2, 0x40);
    double v[15] = {};
    EXPECT_EQ(BscGetVarData(split, 0, 97, v), 0);
    EXPECT_EQ(v[0], 12);
    short io[2] = {-1, -1};
    EXPECT_EQ(BscReadIO2(split, 20030, 2, io), 0);
    EXPECT_EQ(io[0], 18);
    EXPECT_EQ(io[1], 128);
    EXPECT_EQ(BscServoOn(split), 0);
    EXPECT_EQ(BscDownLoad(split, "A.JBI"), 0);
    EXPECT_EQ(sim.files().at("A.JBI"), "NOP\r\n");

    sim.injectFault(peers::SimFault::Refuse, 1);
    EXPECT_EQ(BscServoOn(split), -1) << "a refusal in pieces was taken for a yes";
    sim.setRawReply("SVON", "ERROR 2010\r\n");
    EXPECT_EQ(BscServoOn(split), 2010);
    EXPECT_EQ(BscForeignAnswer(split, nullptr, 0), 0);
    EXPECT_GT(relay.pieces(), 100);
    BscDisConnect(split);
    BscClose(split);
}

TEST_P(EServer, ReplyLongerThanTheBufferIsCutNotWaitedOut)
{
    // Longer than one receive and than the collected reply: the end of the
    // reply must still be seen, and the head of it kept. A reply whose end
    // went unseen would wait out the socket wait, made long here so that the
    // deadline below is generous and still far from it.
    constexpr int kLongSocketWaitMs = 30000; // [ms]
    constexpr int kDeadlineMs = 10000;       // [ms]
    Tandrix32SetTestTimeouts(kByteTimeoutMs, kLongSocketWaitMs, kDrainTimeoutMs);
    std::string text = "1,2,3,4,5,6";
    while (text.size() < 40000)
        text += ",0";
    sim.setRawReply("RPOSJ", text + "\r");
    double pulses[TANDRIX_MAX_VALUES] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BscGetPulsePos(handle, pulses), 0);
    EXPECT_LT(elapsedMs(start), kDeadlineMs) << "the reply's end was waited out";
    EXPECT_EQ(pulses[0], 1);
    EXPECT_EQ(pulses[5], 6);
}

TEST_P(EServer, EndlessReplyFailsInsteadOfBeingReadForever)
{
    // A reply that never ends: past a bound it counts as a failed receive.
    // Read forever, it would wait out the socket wait, made long here so that
    // the deadline stays generous on a loaded machine and still far from it.
    constexpr int kLongSocketWaitMs = 30000; // [ms]
    constexpr int kDeadlineMs = 10000;       // [ms]
    Tandrix32SetTestTimeouts(kByteTimeoutMs, kLongSocketWaitMs, kDrainTimeoutMs);
    sim.setRawReply("RPOSJ", std::string(2 * 1024 * 1024, '7'));
    double pulses[TANDRIX_MAX_VALUES] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_LT(BscGetPulsePos(handle, pulses), 0);
    EXPECT_LT(elapsedMs(start), kDeadlineMs) << "the endless reply was waited out";

    // A command's answer line that runs on is no answer of the protocol,
    // however much of it comes.
    sim.setRawReply("SVON", std::string(40000, '7'));
    EXPECT_LT(BscServoOn(handle), 0);
    EXPECT_EQ(BscForeignAnswer(handle, nullptr, 0), 1);
}

TEST_P(EServer, AbsentControllerFailsEachRequest)
{
    sim.stop();
    short a, b;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BscGetStatus(handle, &a, &b), -1);
    EXPECT_EQ(BscServoOn(handle), -1);
    EXPECT_EQ(BscDownLoad(handle, "X.JBI"), 1) << "missing file is found out first";
    EXPECT_LT(elapsedMs(start), 2000);
}

TEST_P(EServer, FilePutAnnouncesWhatItSendsAndReadsTheVerdict)
{
    writeFile(folder / "E.JBI", "");
    writeFile(folder / "Z.JBI", std::string("A\0B", 3));
    writeFile(folder / "B.JBB", "x");
    EXPECT_EQ(BscDownLoad(handle, "E.JBI"), 0);
    EXPECT_EQ(BscDownLoad(handle, "Z.JBI"), 0);
    sim.clearRecords();
    EXPECT_EQ(BscDownLoad(handle, "B.JBB"), 2);
    EXPECT_TRUE(sim.serverLines().empty()) << "binary jobs are refused without traffic";
    const auto files = sim.files();
    EXPECT_EQ(files.at("E.JBI"), "");
    EXPECT_EQ(files.at("Z.JBI"), "AB");
}

// A folder in place of the job opens as a file does and reads as an error:
// it is refused before anything reaches the controller.
TEST_P(EServer, AJobThatCannotBeReadIsRefusedWithoutTraffic)
{
    std::filesystem::create_directory(folder / "D.JBI");
    sim.clearRecords();
    EXPECT_EQ(BscDownLoad(handle, "D.JBI"), 2);
    EXPECT_TRUE(sim.serverLines().empty());
    EXPECT_EQ(sim.files().count("D.JBI"), 0u);
}

TEST_P(EServer, FolderWithBackslashSeparatorsStillFindsTheFile)
{
    writeFile(folder / "A.JBI", "NOP\r\n");
    const short other = BscOpen((folder.string() + "\\").c_str(), TANDRIX_OPEN_ESERVER);
    ASSERT_EQ(BscSetEServer(other, "127.0.0.1"), 1);
    ASSERT_EQ(BscConnect(other), 1);
    EXPECT_EQ(BscDownLoad(other, "A.JBI"), 0);
    EXPECT_EQ(sim.files().at("A.JBI"), "NOP\r\n");
    BscClose(other);
}

INSTANTIATE_TEST_SUITE_P(Server, EServer, testing::Values(Transport::Tcp), transportName);

} // namespace
