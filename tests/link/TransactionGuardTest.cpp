// The one-transaction-at-a-time guard and the table of transport operations,
// on links without a controller.
#include "link/LinkResults.h"
#include "link/LinkTransport.h"
#include "link/MotomanBSC.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace tandrix;

// Eight threads spin on one flag and then race for the same link; each counts its own result, so a
// round must end with 1 entered and 7 busy.
TEST(TransactionGuard, ConcurrentCallersNeverBothEnter)
{
    // Every round releases all callers at once on a free link: exactly one
    // may enter, every other one must be told the link is busy.
    constexpr int kCallers = 8;
    constexpr int kRounds = 100;
    // One link serves all rounds, so a round that did not leave its transaction would make the
    // next one find the link busy.
    CMotomanComLink link;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::atomic<int> entered{0};
        std::atomic<int> busy{0};
        std::vector<std::thread> callers;
        for (int i = 0; i < kCallers; ++i) {
            callers.emplace_back([&] {
                ++ready;
                while (!go)
                    std::this_thread::yield();
                const int state = link.EnterTransaction();
                if (state == kEntered)
                    ++entered;
                else if (state == kBusy)
                    ++busy;
            });
        }
        // Waits until every caller has reached the spin loop, so that thread start-up time does
        // not spread the attempts out.
        while (ready < kCallers)
            std::this_thread::yield();
        go = true;
        for (std::thread &caller : callers)
            caller.join();
        ASSERT_EQ(entered, 1) << "round " << round;
        ASSERT_EQ(busy, kCallers - 1) << "round " << round;
        // The winner keeps the transaction until all callers are joined, so a late caller still
        // finds the link busy. It is left from the main thread, not the one that entered, so the
        // guard must not be tied to a thread.
        link.LeaveTransaction();
    }
    EXPECT_EQ(link.EnterTransaction(), kEntered) << "a left link is free again";
    link.LeaveTransaction();
}

// A transport that only records what the command layer asks of it.
struct Recorder
{
    std::vector<std::string> calls;
};
// Global because the table's functions capture nothing; the test clears it before each set of
// calls it checks.
Recorder g_recorder;

const char *requestName(Request request)
{
    switch (request) {
    case Request::IoRead:
        return "io-read";
    case Request::IoWrite:
        return "io-write";
    case Request::Command:
        break;
    }
    return "command";
}

const TransportOps kRecordingTransport = {
    /*openType=*/0,
    [] { return std::make_unique<CMotomanPacket>(); },
    [](CMotomanBSC &, Request request, const std::string &text) {
        g_recorder.calls.push_back(std::string(requestName(request)) + " " + text);
        return 2070;
    },
    [](CMotomanBSC &, Request request, const std::string &text, std::string &reply, int,
       bool longWait) {
        // The suffix records the long-wait flag, which the test expects for JobWait but not for
        // GetStatus or ReadIO2.
        g_recorder.calls.push_back(std::string(requestName(request)) + " " + text
                                   + (longWait ? " long" : ""));
        // The literals are split because a hex escape takes every hex digit that follows: "\x0190"
        // would be read as one escape. The reply is a heading between 0x01 and 0x02, then the
        // data, from which GetStatus yields 129 and 64.
        reply = std::string("\x01"
                            "90,001"
                            "\x02")
                + "129,64\r";
        return kDone;
    },
    [](CMotomanBSC &, const std::string &folder, const std::string &fileName) {
        g_recorder.calls.push_back("download " + folder + fileName);
        return kDone;
    },
};

TEST(LinkTransport, CommandLayerRunsEveryTransactionThroughItsLinksTable)
{
    g_recorder.calls.clear();
    CMotomanBSC link;
    link.transport = kRecordingTransport.create();
    link.ops = &kRecordingTransport;
    // Nothing connects here, so the open flag is set by hand; without it Command and GetStatus
    // would fail before reaching the table.
    link.transport->isOpen = 1;
    // The trailing backslash checks the folder's conversion: the transport is handed "jobs/", so
    // the record reads "jobs/A.JBI".
    link.workingFolder = "jobs\\";

    EXPECT_EQ(link.Command("SVON 1\r"), 2070) << "the transport's result comes back";
    short w1 = 0, w2 = 0;
    EXPECT_EQ(link.GetStatus(&w1, &w2), kDone);
    EXPECT_EQ(w1, 129);
    EXPECT_EQ(w2, 64);
    short io[2] = {};
    EXPECT_EQ(link.ReadIO2(20030, 2, io), kDone);
    // JobWait returns the first number of the reply, here 129 from "129,64", instead of kDone.
    EXPECT_EQ(link.JobWait(5), 129);
    EXPECT_EQ(link.DownLoad("A.JBI"), kDone);
    EXPECT_EQ(g_recorder.calls, (std::vector<std::string>{
                                    "command SVON 1\r",
                                    "command RSTATS\r",
                                    "io-read 20030,2\r",
                                    "command JWAIT 5\r long",
                                    "download jobs/A.JBI",
                                }));

    // A closed link reaches its transport only for a download, which each
    // transport answers in its own way.
    g_recorder.calls.clear();
    link.transport->isOpen = 0;
    // Both calls give kCommFailure and leave no record, so the list below holds the download
    // alone.
    EXPECT_EQ(link.Command("SVON 1\r"), kCommFailure);
    EXPECT_EQ(link.GetStatus(&w1, &w2), kCommFailure);
    EXPECT_EQ(link.DownLoad("A.JBI"), kDone);
    EXPECT_EQ(g_recorder.calls, (std::vector<std::string>{"download jobs/A.JBI"}));
}

} // namespace
