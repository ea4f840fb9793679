/*
 * Drives STATE().ReportError and checks both of its results: the packed record handed to the error
 * callback and the line written to the trace log. The fixture opens a log in a temporary folder
 * and registers Collect, which copies records into g_records for the tests to compare. The thread
 * test swaps in CheckConsistent, which only counts mismatches. The last test needs no fixture and
 * looks up built-in texts directly.
 */
#include "driver/DriverState.h"

#include "driver/TraceLog.h"
#include "DriverTestSupport.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

using driver::CallbackSlot;
using driver::STATE;

namespace {

std::mutex g_mutex;
std::vector<ErrorRecord> g_records;
// Atomic because the callback can raise it from either of the two reporting threads.
std::atomic<int> g_mismatches{0};

void Collect(void *record)
{
    std::lock_guard lock(g_mutex);
    // Stores a copy, so the tests do not depend on how long the passed record lives.
    g_records.push_back(*static_cast<ErrorRecord *>(record));
}

void CheckConsistent(void *record)
{
    const auto *r = static_cast<ErrorRecord *>(record);
    // Looks the text up by the code in the same record: if one thread's text landed beside the
    // other's code, the two would differ. A code without a built-in text counts as a mismatch too.
    const char *expected = driver::BuiltInErrorText(uint32_t(r->code));
    if (!expected || std::strcmp(expected, r->text) != 0)
        ++g_mismatches;
}

class ErrorReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver::SetHost(&host);
        auto &log = driver::TraceLog::global();
        // The log object is shared by the whole process, so one left open is closed before this
        // test opens its own.
        log.Close();
        logPath = temp.path() + "ZR700.LOG";
        ASSERT_EQ(log.Open(logPath.c_str(), driver::TraceLog::ToFile, 0, 100), 0);
        // The vector outlives the fixture; leftover records would break the size checks and the
        // pairing by index.
        g_records.clear();
        STATE().SetCallback(CallbackSlot::Error, &Collect);
    }
    void TearDown() override
    {
        STATE().SetCallback(CallbackSlot::Error, nullptr);
        driver::TraceLog::global().Close();
        driver::SetHost(nullptr);
    }

    TempFolder temp;
    FakeHost host;
    std::string logPath;
};

} // namespace

TEST_F(ErrorReport, RecordAndTraceLinePerCode)
{
    struct Case
    {
        uint32_t code;
        uint8_t axis;
        const char *text;
        int32_t value;
        uint8_t recordAxis;
        const char *recordText;
        const char *line;
    };
    // The code decides whether the axis is kept: 907 with axis 3 gives record axis 3 and "Axis 3"
    // in the line, while 5 with the same axis gives record axis 0 and no axis in the line. The
    // value, such as 4711 for code 65, goes into the record but not into the line.
    const Case cases[] = {
        {999, 4, "", 0, 4, "", "***  Error Message (999)  Axis 4   "},
        {5, 3, "", 0, 0, "Cannot execute movement along a circular path",
         "***  Error Message (5)  Cannot execute movement along a circular path"},
        {907, 3, "", 0, 3, "Position is not in the Joint workspace",
         "***  Error Message (907)  Axis 3   Position is not in the Joint workspace"},
        {612, 0, "5", 0, 0, "5", "***  Error Message (612)  5"},
        // A code without a text of its own never shows the previous report's text.
        {777, 2, "", 0, 2, "", "***  Error Message (777)  Axis 2   "},
        {302, 2, "", 0, 2, "Collision in the simulated cell",
         "***  Error Message (302)  Axis 2   Collision in the simulated cell"},
        {65, 0, "", 4711, 0, "Alarm from ZR700 controller!",
         "***  Error Message (65)  Alarm from ZR700 controller!"},
        {950, 0, "", 0, 0, "Error in character template library./nContact your product dealer.",
         "***  Error Message (950)  Error in character template library./nContact your "
         "product dealer."},
        {63, 0, "", 0, 0,
         "No response from ZR700 controller. Check Tavmoren configuration, communication "
         "cabel, ZR700 controller settings.",
         "***  Error Message (63)  No response from ZR700 controller. Check Tavmoren "
         "configuration, communication cabel, ZR700 controller settings."},
        // The reporter's own text replaces the built-in one and keeps the axis.
        {300, 6, "Emergency from the cell", 0, 6, "Emergency from the cell",
         "***  Error Message (300)  Axis 6   Emergency from the cell"},
    };
    // Reports everything in order first, so record i and error line i both belong to case i.
    for (const Case &c : cases)
        STATE().ReportError(c.code, c.axis, c.text, c.value, 0);

    ASSERT_EQ(g_records.size(), std::size(cases));
    const auto lines = ReadLines(logPath);
    std::vector<std::string> errorLines;
    for (const auto &line : lines) {
        // Other lines in the log must not shift the index.
        if (line.starts_with("***"))
            errorLines.push_back(line);
    }
    ASSERT_EQ(errorLines.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.code);
        // The record is packed: its fields are read by value, never bound.
        EXPECT_EQ(int32_t(g_records[i].code), int32_t(c.code));
        EXPECT_EQ(g_records[i].axis, c.recordAxis);
        EXPECT_EQ(int32_t(g_records[i].value), c.value);
        EXPECT_EQ(int32_t(g_records[i].value2), 0);
        EXPECT_STREQ(g_records[i].text, c.recordText);
        EXPECT_EQ(errorLines[i], c.line);
    }
}

TEST_F(ErrorReport, LongTextsAreCutAndReportsWithoutCallbackStillTrace)
{
    const std::string longText(500, 'y');
    STATE().ReportError(64, 0, longText.c_str());
    ASSERT_EQ(g_records.size(), 1u);
    // Of 500 characters 383 remain, which with the terminating zero fill 384 bytes.
    EXPECT_EQ(std::strlen(g_records[0].text), 383u);

    STATE().SetCallback(CallbackSlot::Error, nullptr);
    STATE().ReportError(533, 2, "");
    EXPECT_EQ(g_records.size(), 1u);
    // The log is still open here, so the line must have reached the file by the time ReportError
    // returns.
    EXPECT_EQ(ReadLines(logPath).back(), "***  Error Message (533)  Axis 2   Invalid parameter");
    EXPECT_EQ(STATE().LastError().code, 533);
}

TEST_F(ErrorReport, ReportsOfTwoThreadsNeverMixTheirRecords)
{
    driver::TraceLog::global().SetLevelLimit(0); // keep the file small
    g_mismatches = 0;
    STATE().SetCallback(CallbackSlot::Error, &CheckConsistent);
    // An empty text selects the built-in one, which is what CheckConsistent compares with. Two
    // threads make 2000 reports each, so 4000 records are checked.
    auto report = [](uint32_t code) {
        for (int i = 0; i < 2000; ++i)
            STATE().ReportError(code, 1, "");
    };
    std::thread gui(report, 937);
    std::thread monitor(report, 938);
    gui.join();
    monitor.join();
    EXPECT_EQ(g_mismatches.load(), 0);
}

namespace {

// Every code the driver or the motion code raises reaches the user with a
// text, never as a bare number.
TEST(ErrorTexts, EveryRaisedCodeHasItsText)
{
    const uint32_t codes[] = {
        2,   5,   6,   10,  11,  12,  20,  62,  63,  64,  65,  201, 202, 300, 301, 302, 522,
        533, 561, 563, 569, 580, 581, 582, 583, 586, 587, 588, 589, 602, 605, 609, 610, 612,
        613, 614, 903, 904, 906, 907, 908, 909, 910, 911, 912, 913, 914, 916, 924, 925, 929,
        930, 931, 935, 937, 938, 939, 940, 950, 961, 962, 963, 970, 971, 973, 975, 976,
    };
    for (uint32_t code : codes) {
        const char *text = driver::BuiltInErrorText(code);
        EXPECT_TRUE(text && *text) << code;
    }
}

} // namespace
