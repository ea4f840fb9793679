// The log engine behind the driver's trace and the program's log: what both
// rely on (appending, truncation, cut lines, counters, levels, closing) under
// each of the two line formats.
#include "platform/log/LogEngine.h"

#include "../common/SmallDisk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::LogEngine;
using platform::LogFormat;
namespace fs = std::filesystem;

// The two formats the system uses: the driver's trace and the program's log.
LogFormat TraceLike()
{
    // Fields not set here keep LogFormat's defaults, so these tests also depend on those defaults.
    LogFormat f;
    // The size includes the line end: at most 1023 bytes of prefixes and text fit before it.
    f.lineSize = 1024;
    return f;
}

LogFormat ProgramLike()
{
    LogFormat f;
    // Day 5 is written as "05"; the other format pads it with a blank, as the patterns of the
    // prefix test show.
    f.twoDigitDay = true;
    // This is a floor, not an addition: with indenting on, level 0 gets one blank, while level 2
    // gets the same 6 blanks as in the trace.
    f.minimumIndent = 1;
    f.dropNegativeLevels = true;
    f.lineSize = 1023;
    // Closing an engine that has only debugger output then leaves it active instead of closed.
    f.closeEndsDebuggerOnly = false;
    return f;
}

struct NamedFormat
{
    const char *name;
    // A function rather than a stored value, so every engine starts from a fresh format and a test
    // may alter its copy.
    LogFormat (*make)();
};

// The order matters: the prefix test picks its patterns by index, 0 for the trace and 1 for the
// program.
const NamedFormat kFormats[] = {{"trace", TraceLike}, {"program", ProgramLike}};

// Gives each test a new folder of its own and removes it afterwards, so no log is left over from
// one test to the next.
class LogEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X in place, so the name has to be a writable string and must
        // end in them.
        std::string tmpl = (fs::temp_directory_path() / "klog.XXXXXX").string();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // empty path.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        path = (dir / "cell.log").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Contents() const { return Read(path); }
    // A file that can't be opened reads as an empty string, so a test that must tell missing from
    // empty asks fs::exists. Binary mode lets line ends and zero bytes through unchanged.
    static std::string Read(const std::string &file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
    // bytes are in the file before the next one runs.
    static void Put(const std::string &file, const std::string &bytes)
    {
        std::ofstream(file, std::ios::binary) << bytes;
    }

    fs::path dir;
    std::string path;
};

} // namespace

TEST_F(LogEngineTest, TruncatesOrAppendsAndASecondWriterLeavesNoGap)
{
    for (const NamedFormat &format : kFormats) {
        SCOPED_TRACE(format.name);
        Put(path, "earlier run\n");
        {
            LogEngine log(format.make());
            ASSERT_EQ(log.Open(path.c_str(), LogEngine::ToFile | LogEngine::Append, 0, 0), 0);
            log.Write("appended", 0);
        }
        EXPECT_EQ(Contents(), "earlier run\nappended\n");

        // A second start truncates the log while the first still writes to it;
        // the first one's next line must follow, not land behind zero bytes.
        LogEngine first(format.make());
        // Without Append, opening drops the two lines checked above.
        ASSERT_EQ(first.Open(path.c_str(), LogEngine::ToFile, 0, 0), 0);
        first.Write("first program starts", 0);
        LogEngine second(format.make());
        // The first line took 21 bytes with its line end. A writer that kept its own offset would
        // put "later" at byte 21, leaving 14 zero bytes after the 7 bytes of "second".
        ASSERT_EQ(second.Open(path.c_str(), LogEngine::ToFile, 0, 0), 0);
        second.Write("second", 0);
        first.Write("later", 0);
        EXPECT_EQ(second.Close(), 0);
        EXPECT_EQ(first.Close(), 0);
        EXPECT_EQ(Contents(), "second\nlater\n");
    }
}

// Pairs each oversized line with a short one, which shows both where the cut falls and that the
// next line starts cleanly after it.
TEST_F(LogEngineTest, LongLinesAreCutToTheLineSizeWithTheirLineEnd)
{
    struct Case
    {
        const char *name;
        int32_t lineFlags;
        int32_t level;
        size_t textSize;
    };
    // With 3 blanks a level, level 2000 asks for 6000 blanks. INT32_MAX asks for 6442450941, which
    // no longer fits in 32 bits, so the indent has to be limited before such a product is relied
    // on.
    const Case cases[] = {
        {"text alone, far too long", 0, 0, 5000},
        {"text of 1023 bytes", 0, 0, 1023},
        {"prefixes before a long text",
         LogEngine::LineCounter | LogEngine::LocalTime | LogEngine::Elapsed | LogEngine::Level, 0,
         3000},
        {"indent alone longer than the line", LogEngine::Indent, 2000, 10},
        {"indent of the largest level", LogEngine::Indent, INT32_MAX, 10},
    };
    for (const NamedFormat &format : kFormats) {
        const size_t lineSize = format.make().lineSize;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(format.name) + ": " + c.name);
            LogEngine log(format.make());
            // The highest possible limit lets the lines with huge levels through. Opening without
            // Append also empties the file for each case.
            ASSERT_EQ(log.Open(path.c_str(), LogEngine::ToFile, c.lineFlags, INT32_MAX), 0);
            log.Write(std::string(c.textSize, 'x').c_str(), c.level);
            log.Write("short", 0);
            log.Close();
            const std::string text = Contents();
            const size_t firstEnd = text.find('\n');
            ASSERT_NE(firstEnd, std::string::npos);
            // The line end counts: 1023 bytes of text fill the trace's 1024 exactly, while the
            // program's 1023 leave room for only 1022 of them.
            EXPECT_EQ(firstEnd + 1, lineSize);
            // Only the ending is compared, because the short line carries the case's prefixes too.
            EXPECT_TRUE(text.substr(firstEnd + 1).ends_with("short\n"));
        }
        // A formatted message is cut to its buffer before the line is built.
        LogEngine log(format.make());
        ASSERT_EQ(log.Open(path.c_str(), LogEngine::ToFile, 0, 0), 0);
        log.Printf(0, "%s", std::string(4000, 'y').c_str());
        log.Close();
        // The file holds just this line, so its size is that of the message plus its line end.
        EXPECT_LE(Contents().size(), LogEngine::kMessageSize) << format.name;
    }
}

TEST_F(LogEngineTest, CounterCountsKeptLinesOnlyAndRestartsAtOpening)
{
    struct Case
    {
        int32_t limit;
        int32_t level;
        bool keptByTrace;
        bool keptByProgram;
    };
    // A line is kept when its level is not above the limit, so 3 passes at limit 3 but not at 2.
    // The program also drops level -1 at limit 5. A limit below zero drops everything in both
    // formats, even level -2 at limit -1.
    const Case cases[] = {{100, 3, true, true},  {3, 3, true, true},   {2, 3, false, false},
                          {-1, 0, false, false}, {5, -1, true, false}, {-1, -2, false, false}};
    for (const NamedFormat &format : kFormats) {
        const bool program = format.make().dropNegativeLevels;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(format.name) + " limit " + std::to_string(c.limit) + " level "
                         + std::to_string(c.level));
            LogEngine log(format.make());
            ASSERT_EQ(log.Open(path.c_str(), LogEngine::ToFile, LogEngine::LineCounter, c.limit),
                      0);
            const bool kept = program ? c.keptByProgram : c.keptByTrace;
            log.Write("tested", c.level);
            EXPECT_EQ(log.LineCount(), kept ? 1 : 0);
            // Shows which number comes next: 2 after a kept line, 1 after a dropped one, so a
            // dropped line uses up no number.
            log.Write("next", 0);
            log.Close();
            // Level 0 is above a negative limit, so "next" is dropped as well and the file stays
            // empty.
            if (c.limit < 0)
                EXPECT_EQ(Contents(), "");
            else
                EXPECT_EQ(Contents(), kept ? "1 - tested\n2 - next\n" : "1 - next\n");
        }
        // Reopened, the counter starts again at 1.
        LogEngine log(format.make());
        // The same engine is opened twice, and Append keeps the first run's line so that both
        // numbers can be read.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(log.Open(path.c_str(), LogEngine::ToFile | LogEngine::Append,
                               LogEngine::LineCounter, 0),
                      0);
            log.Write("line", 0);
            log.Close();
        }
        EXPECT_TRUE(Contents().ends_with("1 - line\n1 - line\n")) << format.name;
    }
}

TEST_F(LogEngineTest, PrefixesInTheirOrderInEachFormat)
{
    const int32_t all = LogEngine::LineCounter | LogEngine::LocalTime | LogEngine::Elapsed
                        | LogEngine::Level | LogEngine::Indent;
    struct Case
    {
        const NamedFormat &format;
        // Has to match the whole file, both lines. Milliseconds may be padded with blanks, so 7
        // may appear as two blanks and a 7. The 7 blanks before "two" are one from the separator
        // and 6 from the indent.
        const char *pattern;
    };
    // Counter, time with milliseconds, elapsed seconds, level, 3 blanks a level.
    const Case cases[] = {
        {kFormats[0], R"(1 - [A-Z][a-z]{2} [ 1-3]\d \d\d:\d\d:\d\d\.[ \d]{2}\d - )"
                      R"(\(\d+\.\d{3}\) - <0> - zero\n)"
                      R"(2 - [A-Z][a-z]{2} [ 1-3]\d \d\d:\d\d:\d\d\.[ \d]{2}\d - )"
                      R"(\(\d+\.\d{3}\) - <2> -       two\n)"},
        {kFormats[1], R"(1 - [A-Z][a-z]{2} [0-3]\d \d\d:\d\d:\d\d\.[ \d]{2}\d - )"
                      R"(\(\d+\.\d{3}\) - <0> -  zero\n)"
                      R"(2 - [A-Z][a-z]{2} [0-3]\d \d\d:\d\d:\d\d\.[ \d]{2}\d - )"
                      R"(\(\d+\.\d{3}\) - <2> -       two\n)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format.name);
        LogEngine log(c.format.make());
        ASSERT_EQ(log.Open(path.c_str(), LogEngine::ToFile, all, 5), 0);
        log.Write("zero", 0);
        log.Write("two", 2);
        log.Close();
        EXPECT_TRUE(std::regex_match(Contents(), std::regex(c.pattern))) << Contents();
    }
}

// Walks one engine through its states and pins the result code of each call, including calls made
// in the wrong state.
TEST_F(LogEngineTest, OpeningResultsAndClosing)
{
    for (const NamedFormat &format : kFormats) {
        SCOPED_TRACE(format.name);
        LogEngine log(format.make());
        // Flags that name no output give 6; Append without a file to append to gives 5.
        EXPECT_EQ(log.Open(path.c_str(), 0, 0, 0), 6);
        EXPECT_EQ(log.Open(path.c_str(), LogEngine::Append, 0, 0), 5);
        const std::string missing = (dir / "no" / "such.log").string();
        // A file that can't be opened fails the whole call, even though debugger output was asked
        // for too.
        EXPECT_EQ(log.Open(missing.c_str(), LogEngine::ToFile | LogEngine::ToDebugger, 0, 0), 1);
        EXPECT_EQ(log.Open((dir.string() + "/").c_str(), LogEngine::ToFile, 0, 0), 1);
        EXPECT_EQ(log.Open("", LogEngine::ToFile, 0, 0), 1);
        EXPECT_EQ(log.State(), LogEngine::kClosed);
        // After the failed openings the engine is still closed, so this line is neither written
        // nor counted.
        log.Write("nowhere", 0);
        EXPECT_EQ(log.LineCount(), 0);
        ASSERT_EQ(log.Open(path.c_str(), LogEngine::ToFile, 0, 0), 0);
        EXPECT_EQ(log.Path(), path);
        // A second opening is refused with 4 and leaves the open log usable, as the lines written
        // below show.
        EXPECT_EQ(log.Open(path.c_str(), LogEngine::ToFile, 0, 0), 4);
        EXPECT_EQ(log.Pause(), 0);
        // A line written during a pause is lost, not kept for later: only "resumed" is in the file
        // at the end.
        log.Write("while paused", 0);
        EXPECT_EQ(log.Pause(), 2);
        EXPECT_EQ(log.Resume(), 0);
        EXPECT_EQ(log.Resume(), 3);
        log.Write("resumed", 0);
        EXPECT_EQ(log.Close(), 0);
        EXPECT_EQ(log.Close(), 2);
        EXPECT_EQ(Contents(), "resumed\n");

        // Debugger output alone: the trace ends it at closing, the program's
        // log keeps it open.
        std::vector<std::string> seen;
        LogFormat withSink = format.make();
        // The sink holds a reference to the vector, which is declared before the engine and so
        // outlives it. Each line is copied into a string, since a view owns no bytes.
        withSink.debuggerOutput = [&seen](std::string_view line) { seen.emplace_back(line); };
        LogEngine debuggerOnly(withSink);
        // No path is needed when no file is asked for.
        ASSERT_EQ(debuggerOnly.Open(nullptr, LogEngine::ToDebugger, LogEngine::Level, 0), 0);
        debuggerOnly.Write("to the debugger", 0);
        // With no file to close the result is 2 in both formats, whether or not the engine stays
        // active.
        EXPECT_EQ(debuggerOnly.Close(), 2);
        EXPECT_EQ(debuggerOnly.State(),
                  withSink.closeEndsDebuggerOnly ? LogEngine::kClosed : LogEngine::kActive);
        // The sink gets the prefixes and the line end too. Indent was not asked for, so the
        // program's minimum indent does not show.
        EXPECT_EQ(seen, std::vector<std::string>{"<0> - to the debugger\n"});
    }
}

TEST_F(LogEngineTest, UnusedFileIsDeletedOnlyWhenItWasCreatedEmpty)
{
    struct Case
    {
        const char *name;
        const char *before; // nullptr: no file
        int32_t flags;
        bool write;
        bool exists;
    };
    // "Created empty" covers an old file that was truncated at opening; one opened with Append
    // keeps its earlier content and must survive.
    const int32_t del = LogEngine::ToFile | LogEngine::DeleteIfEmpty;
    const Case cases[] = {
        {"new and unused", nullptr, del, false, false},
        {"new and written", nullptr, del, true, true},
        {"truncated and unused", "old\n", del, false, false},
        {"appended to and unused", "old\n", del | LogEngine::Append, false, true},
        {"new and unused, not asked to delete", nullptr, LogEngine::ToFile, false, true},
    };
    for (const NamedFormat &format : kFormats) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(format.name) + ": " + c.name);
            // Some cases leave their file behind, and it would otherwise count as present for the
            // next one.
            fs::remove(path);
            if (c.before)
                Put(path, c.before);
            {
                LogEngine log(format.make());
                ASSERT_EQ(log.Open(path.c_str(), c.flags, 0, 0), 0);
                if (c.write)
                    log.Write("used", 0);
            } // the destructor closes
            EXPECT_EQ(fs::exists(path), c.exists);
        }
    }
}

TEST_F(LogEngineTest, FileNamesInTempFolderAndTimeStamped)
{
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 give "26" and "Dec".
    when.tm_year = 126;
    when.tm_mon = 11;
    when.tm_mday = 5;
    when.tm_hour = 23;
    when.tm_min = 0;
    when.tm_sec = 59;
    // Lets mktime work out whether daylight saving time applies, so the hour is taken as local
    // time.
    when.tm_isdst = -1;
    EXPECT_EQ(LogEngine::TimeStampedName(std::mktime(&when)), "05-Dec-26-23-00-59.log");

    const std::regex stamped(R"(\d\d-[A-Z][a-z]{2}-\d\d-\d\d-\d\d-\d\d\.log)");
    const char *saved[] = {std::getenv("TMP"), std::getenv("TEMP"), std::getenv("TMPDIR")};
    // Copied because later setenv calls may invalidate what getenv returned. After that the
    // pointers only tell whether a variable was set.
    const std::string kept[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "",
                                saved[2] ? saved[2] : ""};
    const std::string folder = dir.string();
    const std::string folderWithSlash = folder + "/";
    struct Case
    {
        const char *name;
        const char *tmp;
        const char *temp;
        int32_t flags;
        // A file name or a folder, depending on the flags; with both flags set it is ignored.
        const char *given;
        std::string expectedFolder;
        bool stampedName;
    };
    const Case cases[] = {
        {"TMP", folder.c_str(), nullptr, LogEngine::InTempFolder, "t.log", folder, false},
        {"TEMP when TMP is empty", "", folder.c_str(), LogEngine::InTempFolder, "t.log", folder,
         false},
        // TMPDIR points the system's temporary folder at ours.
        {"system folder without either", nullptr, nullptr, LogEngine::InTempFolder, "t.log", folder,
         false},
        {"time-stamped in the given folder", nullptr, nullptr, LogEngine::TimeStampedFile,
         folder.c_str(), folder, true},
        {"time-stamped in the given folder with its slash", nullptr, nullptr,
         LogEngine::TimeStampedFile, folderWithSlash.c_str(), folder, true},
        {"time-stamped in the temporary folder", folder.c_str(), nullptr,
         LogEngine::InTempFolder | LogEngine::TimeStampedFile, "ignored", folder, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A null entry unsets the variable, while "" sets it to an empty value, which must count
        // as not given.
        c.tmp ? ::setenv("TMP", c.tmp, 1) : ::unsetenv("TMP");
        c.temp ? ::setenv("TEMP", c.temp, 1) : ::unsetenv("TEMP");
        ::setenv("TMPDIR", folder.c_str(), 1);
        LogEngine log(TraceLike());
        // None of the cases passes ToFile: either of the two naming flags is enough to open a
        // file.
        ASSERT_EQ(log.Open(c.given, c.flags, 0, 0), 0);
        const fs::path opened = log.Path();
        EXPECT_EQ(opened.parent_path(), fs::path(c.expectedFolder));
        if (c.stampedName)
            EXPECT_TRUE(std::regex_match(opened.filename().string(), stamped)) << opened;
        else
            EXPECT_EQ(opened.filename(), "t.log");
        log.Close();
    }
    const char *names[] = {"TMP", "TEMP", "TMPDIR"};
    // Goes by the pointer, not the text, so a variable that was set but empty becomes empty again
    // rather than unset.
    for (int i = 0; i < 3; ++i)
        saved[i] ? ::setenv(names[i], kept[i].c_str(), 1) : ::unsetenv(names[i]);
}

TEST_F(LogEngineTest, ResolvePathMapsTheComposedName)
{
    LogFormat f = TraceLike();
    std::string asked;
    // The hook receives the finished path, and the file is opened under the name it returns.
    f.resolvePath = [&asked](const std::string &p) {
        asked = p;
        return p + ".resolved";
    };
    LogEngine log(f);
    ASSERT_EQ(log.Open(path.c_str(), LogEngine::ToFile, 0, 0), 0);
    log.Write("x", 0);
    log.Close();
    EXPECT_EQ(asked, path);
    EXPECT_EQ(Read(path + ".resolved"), "x\n");
}

TEST_F(LogEngineTest, LinesOfSeveralThreadsStayWholeAndAreCountedOnce)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    LogEngine log(TraceLike());
    ASSERT_EQ(log.Open(path.c_str(), LogEngine::ToFile, LogEngine::LineCounter, 10), 0);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it; the
        // references stay valid since all threads are joined before the test ends.
        threads.emplace_back([&log, &ready, t] {
            ++ready;
            // Waits until all threads are running, so that their writes really overlap.
            while (ready.load() < kThreads) {}
            for (int i = 0; i < kLines; ++i) {
                log.Printf(1, "thread %d line %d", t, i);
                // Readers of the settings run beside the writers.
                (void)log.LevelLimit();
                (void)log.State();
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    log.Close();
    std::istringstream lines(Contents());
    std::string line;
    std::set<int> counters;
    const std::regex whole(R"((\d+) - thread \d line \d+)");
    int count = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        // The whole line has to match, so one that is torn or glued to another fails here.
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        counters.insert(std::stoi(m[1]));
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
    EXPECT_EQ(counters.size(), size_t(kThreads * kLines));
    // 1200 lines with 1200 different numbers, the largest being 1200, means that counting from 1
    // neither skipped nor repeated a number.
    EXPECT_EQ(*counters.rbegin(), kThreads * kLines);
}

// A disk that fills while the log is written (the links' and the program's
// log on a full disk): each line is kept whole or left out whole, never cut
// and glued to the next, and once there is room again the next line follows
// whole on a line of its own.
TEST_F(LogEngineTest, AFullDiskLeavesWholeLinesAndTheNextOneFollowsWhole)
{
    SmallDisk disk(64);
    ASSERT_EQ(disk.Problem(), "");
    const std::string file = (disk.Path() / "cell.log").string();
    // Well below the trace's line size of 1024, so a shorter line in the file could only come from
    // the full disk.
    const std::string longLine(700, 'x');
    {
        LogEngine log(TraceLike());
        ASSERT_EQ(log.Open(file.c_str(), LogEngine::ToFile, 0, 0), 0);
        log.Write("before", 0);
        ASSERT_TRUE(disk.LeaveFree(0));
        // Twelve lines of 701 bytes each come to 8412 bytes.
        for (int i = 0; i < 12; ++i) // more than the block begun before holds
            log.Write(longLine.c_str(), 0);
        disk.Free();
        log.Write("after", 0);
        EXPECT_EQ(log.Close(), 0);
    }
    const std::string all = Read(file);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), '\n');
    std::vector<std::string> lines;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "before");
    EXPECT_EQ(lines.back(), "after");
    // "before", twelve long lines and "after" would make 14, so fewer proves that the disk really
    // was full.
    EXPECT_LT(lines.size(), 14u) << "the full disk refused no line";
    // Skips the first and last line, which were checked above; every long line in between must be
    // complete.
    for (size_t i = 1; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i], longLine) << "line " << i << " was cut";
}

