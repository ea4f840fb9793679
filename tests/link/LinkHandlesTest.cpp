// The handle table and the set-up exports, without a controller.
#include "LinkTestSupport.h"
#include "link/LinkSettings.h"
#include "link/LinkTable.h"

#include <unistd.h>
#include <vector>

using namespace linktest;

namespace {

// Slots are numbered from 0 and an open takes the lowest free one, so the i-th of 256 opens
// returns i and the next returns -1. The table is shared by the whole process: the exact numbers
// hold only if earlier tests closed their handles.
TEST(LinkHandles, TableFillsAllSlotsAndReusesTheFirstFreedOne)
{
    std::vector<short> handles;
    for (int i = 0; i < 256; ++i) {
        const short h = BscOpen("/tmp", TANDRIX_OPEN_ESERVER);
        ASSERT_EQ(h, i);
        handles.push_back(h);
    }
    EXPECT_EQ(BscOpen("/tmp", TANDRIX_OPEN_ESERVER), -1);
    EXPECT_EQ(BscClose(7), 0);
    EXPECT_EQ(BscOpen("/tmp", TANDRIX_OPEN_SERIAL), 7);
    // The list still holds 7, which now names the serial link that took over the slot, so this
    // loop closes 256 open handles once each.
    for (short h : handles)
        EXPECT_EQ(BscClose(h), 0);
}

TEST(LinkHandles, RefusedOpenTypeLeavesNoSlotTaken)
{
    EXPECT_EQ(BscOpen("/tmp", 2), -1);
    EXPECT_EQ(BscOpen("/tmp", 0), -1);
    const short h = BscOpen("/tmp", TANDRIX_OPEN_SERIAL);
    // Getting 0 here proves that neither refused open kept a slot; a leaked one would push this
    // handle to 1 or 2.
    EXPECT_EQ(h, 0);
    BscClose(h);
}

TEST(LinkHandles, BadHandlesGetEachExportsOwnCode)
{
    const short freed = BscOpen("/tmp", TANDRIX_OPEN_ESERVER);
    ASSERT_EQ(BscClose(freed), 0);
    double values[15] = {};
    short shorts[16] = {};
    char text[TANDRIX_ALARM_TEXT_SIZE] = {};
    short sub = 0;
    // Three ways to be invalid: 300 lies beyond the 256 slots, freed is in range but closed again,
    // and -1 is what a failed open returns, as when a caller passes it on unchecked.
    for (const short h : {short(300), freed, short(-1)}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(BscClose(h), -1000);
        EXPECT_EQ(BscSetCom(h, 1, 9600, 0, 8, 0), -1);
        EXPECT_EQ(BscDisConnect(h), -1);
        // For the address setters and BscConnect 0 means failure and 1 success, whereas BscClose
        // reports success with 0.
        EXPECT_EQ(BscSetEServer(h, "127.0.0.1"), 0);
        EXPECT_EQ(BscSetEther(h, "127.0.0.1", 0, nullptr), 0);
        EXPECT_EQ(BscConnect(h), 0);
        // These exports share the code -1000, which keeps a bad handle apart from the -1 that
        // BscGetStatus gives for a valid handle whose port is closed.
        const short rest[] = {BscGetStatus(h, &sub, &sub),
                              BscIsRemoteMode(h),
                              BscIsServo(h),
                              BscSelectJob(h, "A.JBI"),
                              BscStartJob(h),
                              BscDeleteJob(h),
                              BscJobWait(h, 1),
                              BscIsJobName(h, text, sizeof text),
                              BscHoldOn(h),
                              BscHoldOff(h),
                              BscCancel(h),
                              BscReset(h),
                              BscServoOn(h),
                              BscServoOff(h),
                              BscGetPulsePos(h, values),
                              BscGetVarData(h, 0, 1, values),
                              BscPutVarData(h, 0, 1, values),
                              BscPMovj(h, 1, 0, values),
                              BscReadIO2(h, 1, 1, shorts),
                              BscGetError2(h),
                              BscReadAlarmS(h, &sub, text),
                              BscGetFirstAlarmS(h, &sub, text),
                              BscDownLoad(h, "A.JBI")};
        for (short r : rest)
            EXPECT_EQ(r, -1000);
    }
}

TEST(LinkHandles, SetUpCallsCheckTheTransport)
{
    const short server = BscOpen("/tmp", TANDRIX_OPEN_ESERVER);
    const short line = BscOpen("/tmp", TANDRIX_OPEN_SERIAL);
    // Each set-up call is refused with 0 on the wrong kind of link: BscSetCom takes only the
    // serial one here, BscSetEServer only the server one.
    EXPECT_EQ(BscSetCom(server, 1, 9600, 0, 8, 0), 0);
    EXPECT_EQ(BscSetEServer(line, "127.0.0.1"), 0);
    EXPECT_EQ(BscSetCom(line, 1, 9600, 0, 8, 0), 1);
    EXPECT_EQ(BscSetEther(server, "127.0.0.1", 0, nullptr), 0);
    EXPECT_EQ(BscSetEther(line, "127.0.0.1", 0, nullptr), 0);

    struct AddressCase
    {
        std::string address;
        short result;
    };
    // The length limit is 31 characters: 31 are taken, 32 are refused, and so is an empty address.
    // The form is not checked at this point, since a row of 31 ones passes.
    const AddressCase cases[] = {
        {std::string(31, '1'), 1}, {std::string(32, '1'), 0}, {"", 0}, {"10.0.0.2", 1}};
    for (const AddressCase &c : cases)
        EXPECT_EQ(BscSetEServer(server, c.address.c_str()), c.result) << c.address;
    EXPECT_EQ(BscSetEServer(server, nullptr), 0);

    // A valid handle that was never connected gives 0, unlike the -1 for a bad handle.
    EXPECT_EQ(BscDisConnect(server), 0) << "never connected";
    EXPECT_EQ(BscDisConnect(line), 0);
    BscClose(server);
    BscClose(line);
}

TEST(LinkHandles, EmptyAddressAndMissingPortDoNotConnect)
{
    const short server = BscOpen("/tmp", TANDRIX_OPEN_ESERVER);
    EXPECT_EQ(BscConnect(server), 0) << "no address";
    ::setenv("TANDRIX_COM9", "/nonexistent/tty", 1);
    const short line = BscOpen("/tmp", TANDRIX_OPEN_SERIAL);
    // Port number 9 goes with the variable TANDRIX_COM9, which holds the device path. That path
    // does not exist, so the failure shows up in BscConnect.
    BscSetCom(line, 9, 9600, 0, 8, 0);
    EXPECT_EQ(BscConnect(line), 0);
    EXPECT_EQ(BscDisConnect(line), 0) << "the port stayed closed";
    short a, b;
    EXPECT_EQ(BscGetStatus(line, &a, &b), -1) << "no transaction on a closed port";
    ::unsetenv("TANDRIX_COM9");
    BscClose(server);
    BscClose(line);
}

TEST(LinkHandles, WorkingFolderIsKeptWithoutChangingTheCurrentFolder)
{
    char before[4096];
    ASSERT_TRUE(::getcwd(before, sizeof before));
    const auto folder = makeTempFolder();

    const short given = BscOpen(folder.c_str(), TANDRIX_OPEN_ESERVER);
    const short empty = BscOpen("", TANDRIX_OPEN_ESERVER);
    const short null = BscOpen(nullptr, TANDRIX_OPEN_ESERVER);
    auto &table = tandrix::CTandrix32App::instance();
    // A separator is added only where it is missing: the temporary folder gains one, while
    // "/does/not/exist/" below keeps its single one. Empty and null both fall back to the current
    // folder.
    EXPECT_EQ(table.Lookup(given)->workingFolder, folder.string() + "/");
    EXPECT_EQ(table.Lookup(empty)->workingFolder, std::string(before) + "/");
    EXPECT_EQ(table.Lookup(null)->workingFolder, std::string(before) + "/");
    char after[4096];
    ASSERT_TRUE(::getcwd(after, sizeof after));
    EXPECT_STREQ(before, after);

    const short missing = BscOpen("/does/not/exist/", TANDRIX_OPEN_SERIAL);
    EXPECT_GE(missing, 0) << "a missing folder is still stored";
    EXPECT_EQ(table.Lookup(missing)->workingFolder, "/does/not/exist/");
    for (short h : {given, empty, null, missing})
        BscClose(h);
    std::filesystem::remove_all(folder);
}

TEST(LinkHandles, TestSeamLeavesTheDefaultTimeoutsAlone)
{
    Tandrix32SetTestTimeouts(5, 6, 7);
    EXPECT_EQ(tandrix::byteTimeoutMs(), 5);
    // Zeros bring the defaults back, which LinkFixture's TearDown relies on to keep its short
    // limits from reaching later tests.
    Tandrix32SetTestTimeouts(0, 0, 0);
    EXPECT_EQ(tandrix::byteTimeoutMs(), 10000);
    EXPECT_EQ(tandrix::socketWaitMs(), 10000);
    EXPECT_EQ(tandrix::drainTimeoutMs(), 30000);
    // Expects TANDRIX_PORT to be unset; LinkFixture sets it for TCP tests and removes it
    // afterwards.
    EXPECT_EQ(tandrix::serverPort(), 80);
}

TEST(LinkHandles, CommandsWithoutTrafficNeedNoConnection)
{
    const short h = BscOpen("/tmp", TANDRIX_OPEN_ESERVER);
    // Both outputs start with values that differ from the expected ones, so the checks below prove
    // that the call wrote them.
    short sub = -1;
    char text[TANDRIX_ALARM_TEXT_SIZE] = "x";
    EXPECT_EQ(BscGetFirstAlarmS(h, &sub, text), 0);
    EXPECT_EQ(sub, 0);
    EXPECT_STREQ(text, "");
    // No job has been selected on this link, and start and delete answer 1 without a connection; a
    // null job name gives 2.
    EXPECT_EQ(BscStartJob(h), 1);
    EXPECT_EQ(BscDeleteJob(h), 1);
    EXPECT_EQ(BscSelectJob(h, nullptr), 2);
    BscClose(h);
}

} // namespace
