// Block transmission details over the pseudo-terminal.
#include "LinkTestSupport.h"
#include "link/LinkResults.h"
#include "link/LinkTable.h"
#include "link/MotomanComX.h"

#include <termios.h>
#include <thread>

using namespace linktest;

namespace {

constexpr int kTurnLimitMs = 60000; // [ms] generous: a loaded machine

// The link's waits pump the host: there the simulator, however slow a busy
// machine makes it, is given its turn before the link's time runs on, so that
// only a controller that keeps silent on purpose meets the link's limits.
void AwaitSimulator(void *context)
{
    static_cast<peers::YaskawaSimulator *>(context)->awaitLinksTurn(kTurnLimitMs);
}

class SerialLine : public LinkFixture
{
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        Tandrix32SetPumpHook(AwaitSimulator, &sim);
    }

    std::vector<std::string> eventsAfterLinksEot() const
    {
        const auto events = sim.serialEvents();
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i] == "EOT")
                return {events.begin() + long(i) + 1, events.end()};
        }
        return {};
    }
};

std::string withCheck(const std::string &block)
{
    uint16_t sum = 0;
    for (size_t i = 1; i < block.size(); ++i)
        sum = uint16_t(sum + uint8_t(block[i]));
    return block + char(sum & 0xFF) + char(sum >> 8);
}

TEST_P(SerialLine, CommandGoesAsOneHeadingBlockAndTheReplyIsAcknowledged)
{
    short a, b;
    ASSERT_EQ(BscGetStatus(handle, &a, &b), 0);
    const auto blocks = sim.rawBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], withCheck("\x01"
                                   "01,000"
                                   "\x02"
                                   "RSTATS\r"
                                   "\x03"));
    EXPECT_EQ(eventsAfterLinksEot(), (std::vector<std::string>{"ACK0", "ACK1"}));

    sim.clearRecords();
    sim.injectFault(peers::SimFault::SplitReply, 1);
    ASSERT_EQ(BscGetStatus(handle, &a, &b), 0);
    EXPECT_EQ(eventsAfterLinksEot(), (std::vector<std::string>{"ACK0", "ACK1", "ACK0"}));
}

// The host's pump may run long (a busy machine, a slow repaint) while the
// link waits for the reply's first block: a block that came meanwhile came in
// time and is taken, without a NAK; one that never comes is still a time-out.
TEST_P(SerialLine, ABlockThatCameWhileTheHostsPumpRanPastTheLimitIsTaken)
{
    struct Host
    {
        peers::YaskawaSimulator &sim;
        bool stalled = false;
    } host{sim};
    Tandrix32SetPumpHook(
        [](void *context) {
            auto &h = *static_cast<Host *>(context);
            if (h.stalled || h.sim.answersWaiting() == 0) {
                AwaitSimulator(&h.sim);
                return;
            }
            // The link waits for the held block: let it go and return only
            // once it is on the line and the link's byte limit has passed.
            h.stalled = true;
            const auto start = std::chrono::steady_clock::now();
            h.sim.passAnswer();
            while (h.sim.answersPassed() == 0 || elapsedMs(start) <= 2 * kByteTimeoutMs)
                std::this_thread::yield();
        },
        &host);
    sim.setStatus(0x80, 0x40);
    sim.setAnswerGate(true);
    short a = 0, b = 0;
    EXPECT_EQ(BscGetStatus(handle, &a, &b), 0);
    sim.setAnswerGate(false);
    EXPECT_TRUE(host.stalled);
    EXPECT_EQ(b, 0x40);
    EXPECT_EQ(eventsAfterLinksEot(), (std::vector<std::string>{"ACK0", "ACK1"}));

    sim.injectFault(peers::SimFault::Silence, 1);
    EXPECT_EQ(BscGetStatus(handle, &a, &b), -1) << "a reply that never comes";
}

TEST_P(SerialLine, BadBlockCheckIsRefusedThenAcceptedWhenRepeated)
{
    sim.setStatus(0x80, 0x40);
    sim.injectFault(peers::SimFault::BadBlockCheck, 1);
    short a = 0, b = 0;
    EXPECT_EQ(BscGetStatus(handle, &a, &b), 0);
    EXPECT_EQ(b, 0x40);
    EXPECT_EQ(eventsAfterLinksEot(), (std::vector<std::string>{"ACK0", "NAK", "ACK1"}));

    sim.injectFault(peers::SimFault::BadBlockCheck, 3);
    EXPECT_EQ(BscGetStatus(handle, &a, &b), -1);
    EXPECT_EQ(BscServoOn(handle), 0) << "the line recovers";
}

TEST_P(SerialLine, BlockLongerThanTheBufferIsRefusedNotStored)
{
    sim.setRawReply("RPOSJ", std::string(400, '1') + "\r");
    double pulses[15] = {};
    EXPECT_EQ(BscGetPulsePos(handle, pulses), -1);
    EXPECT_EQ(pulses[0], 0);
    short a, b;
    EXPECT_EQ(BscGetStatus(handle, &a, &b), 0);

    // Two blocks that each fit but together overflow: the reply is cut at
    // the buffer and the line still ends at the controller's EOT.
    sim.setRawReply("RPOSJ", "5," + std::string(400, '1') + "\r");
    sim.injectFault(peers::SimFault::SplitReply, 1);
    EXPECT_EQ(BscGetPulsePos(handle, pulses), 0);
    EXPECT_EQ(pulses[0], 5);
    EXPECT_EQ(BscGetStatus(handle, &a, &b), 0);
}

TEST_P(SerialLine, RefusedBidGivesTheBidFailure)
{
    auto *link = tandrix::CTandrix32App::instance().Lookup(handle);
    sim.injectFault(peers::SimFault::Refuse, 3);
    EXPECT_EQ(link->SendCommandMessage("01,000", "RSTATS\r"), tandrix::kBidRefused);
    sim.clearFaults();
    short a, b;
    EXPECT_EQ(BscGetStatus(handle, &a, &b), 0);
}

TEST_P(SerialLine, JobWaitOutlastsTheNormalReplyWait)
{
    sim.setJobWait(0, 4 * kByteTimeoutMs);
    EXPECT_EQ(BscJobWait(handle, 100), 0);
    sim.setJobWait(0, 0);
    sim.injectFault(peers::SimFault::Silence, 1);
    short a, b;
    EXPECT_EQ(BscGetStatus(handle, &a, &b), -1) << "the normal wait gives up";
}

TEST_P(SerialLine, AJobThatCannotBeReadIsRefusedWithoutTraffic)
{
    std::filesystem::create_directory(folder / "D.JBI");
    sim.clearRecords();
    EXPECT_EQ(BscDownLoad(handle, "D.JBI"), 2);
    EXPECT_TRUE(sim.serialEvents().empty());
}

TEST_P(SerialLine, FilesTravelInBlocks)
{
    const std::string binary("\x00\x01\x03\x17\x00", 5);
    writeFile(folder / "B.JBB", binary);
    writeFile(folder / "Z.JBI", std::string("A\0B", 3));
    writeFile(folder / "E.JBI", "");
    EXPECT_EQ(BscDownLoad(handle, "B.JBB"), 0);
    EXPECT_EQ(BscDownLoad(handle, "Z.JBI"), 0);
    EXPECT_EQ(BscDownLoad(handle, "E.JBI"), 0);
    const auto files = sim.files();
    EXPECT_EQ(files.at("B@02,003"), binary) << "binary jobs keep every byte";
    EXPECT_EQ(files.at("Z@02,001"), "AB ") << "zero bytes left out, closed by a blank block";
    EXPECT_EQ(files.at("E@02,001"), " ");
}

TEST_P(SerialLine, PortRunsRawWithRtsCtsFlowControlByDefault)
{
    auto *link = tandrix::CTandrix32App::instance().Lookup(handle);
    auto *port = dynamic_cast<tandrix::CMotomanComX *>(link->transport.get());
    ASSERT_NE(port, nullptr);
    termios tio{};
    ASSERT_EQ(::tcgetattr(port->fd, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB));
    EXPECT_TRUE(tio.c_cflag & CRTSCTS);
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF));
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
}

INSTANTIATE_TEST_SUITE_P(Line, SerialLine, testing::Values(Transport::Serial), transportName);

} // namespace
