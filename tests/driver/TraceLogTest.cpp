/*
 * Runs TraceLog against files in a temporary folder and compares what it wrote with the expected
 * text. Open takes a path, flags for the destination, flags for the line prefix and a level limit,
 * and the tests vary these one group at a time. Several tests read the file while the log is still
 * open, so a written line has to reach the file without waiting for Close. Others let the log go
 * out of scope first, because the result depends on what closing does.
 */
#include "driver/TraceLog.h"

#include "DriverTestSupport.h"

#include <regex>

using driver::TraceLog;

TEST(TraceLog, DefaultLineIsCounterTimeAndText)
{
    TempFolder temp;
    TraceLog log;
    const std::string path = temp.path() + "ZR700.LOG";
    ASSERT_EQ(
        log.Open(path.c_str(), TraceLog::ToFile, TraceLog::LineCounter | TraceLog::LocalTime, 100),
        0);
    log.Write("Get Config", 3);
    log.Printf(3, "Initialization. Mode: %d  System type: %d", 2, 100);
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 2u);
    // "1 - Dec 13 08:24:49.  7 - Get Config": month, day padded to two, ms padded to three.
    const std::regex first(
        R"(1 - [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d\.[ 0-9]{2}\d - Get Config)");
    // The match covers the whole line, so an extra prefix or trailing text fails too.
    EXPECT_TRUE(std::regex_match(lines[0], first)) << lines[0];
    EXPECT_NE(lines[1].find("2 - "), std::string::npos);
    EXPECT_TRUE(lines[1].ends_with(" - Initialization. Mode: 2  System type: 100")) << lines[1];
}

TEST(TraceLog, LevelLimitDropsLinesWithoutCountingThem)
{
    struct Case
    {
        int limit;
        int level;
        bool written;
    };
    // A line is written when its level does not exceed the limit: level 3 passes limit 3 but not
    // limit 2, and limit -1 drops even level 0.
    const Case cases[] = {{100, 3, true}, {3, 3, true}, {2, 3, false}, {-1, 0, false}};
    for (const Case &c : cases) {
        TempFolder temp;
        TraceLog log;
        const std::string path = temp.path() + "t.log";
        ASSERT_EQ(log.Open(path.c_str(), TraceLog::ToFile, TraceLog::LineCounter, c.limit), 0);
        log.Write("dropped or kept", c.level);
        log.Write("next", 0);
        const auto lines = ReadLines(path);
        SCOPED_TRACE(c.limit);
        if (c.written) {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0], "1 - dropped or kept");
            EXPECT_EQ(lines[1], "2 - next");
        } else if (c.limit < 0) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], "1 - next"); // the dropped line was not counted
        }
    }
}

TEST(TraceLog, OpenResults)
{
    TempFolder temp;
    const std::string path = temp.path() + "a.log";
    TraceLog log;
    // An opening without any destination gives 6, and Append alone gives 5, so it does not count
    // as a destination.
    EXPECT_EQ(log.Open(path.c_str(), 0, 0, 100), 6);
    EXPECT_EQ(log.Open(path.c_str(), TraceLog::Append, 0, 100), 5);
    const std::string unwritable = temp.path() + "missing/folder/a.log";
    // The file's failure decides the result even though the debugger was requested as well, and
    // the log stays closed, which lets the same object open successfully below.
    EXPECT_EQ(log.Open(unwritable.c_str(), TraceLog::ToFile | TraceLog::ToDebugger, 0, 100), 1);
    EXPECT_EQ(log.GetState(), 0);
    EXPECT_EQ(log.Open(path.c_str(), TraceLog::ToFile, 0, 100), 0);
    EXPECT_EQ(log.Open(path.c_str(), TraceLog::ToFile, 0, 100), 4);
    EXPECT_EQ(log.Close(), 0);
    EXPECT_EQ(log.Close(), 2);
}

TEST(TraceLog, PrefixesAndCuttingOfLongLines)
{
    TempFolder temp;
    const std::string path = temp.path() + "p.log";
    TraceLog log;
    ASSERT_EQ(log.Open(path.c_str(), TraceLog::ToFile,
                       TraceLog::Elapsed | TraceLog::Level | TraceLog::Indent, 100),
              0);
    log.Write("deep", 2);
    // The prefix counts toward the limit, so fewer characters of the text survive than in a line
    // without one.
    log.Write(std::string(3000, 'x').c_str(), 0);
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\(\d+\.\d{3}\) - <2> -       deep)")))
        << lines[0];
    // The whole line with its line end fits 1024 bytes.
    EXPECT_EQ(lines[1].size() + 1, size_t(TraceLog::kLineSize));
}

TEST(TraceLog, ReplacesTheFileAtOpeningAndDeletesAnUnusedOne)
{
    TempFolder temp;
    const std::string path = temp.path() + "r.log";
    WriteFile(path, "old run\n");
    {
        // The block ends the log's life before the file is read.
        TraceLog log;
        ASSERT_EQ(log.Open(path.c_str(), TraceLog::ToFile, 0, 100), 0);
        log.Write("new run", 1);
    }
    EXPECT_EQ(ReadFile(path), "new run\n");
    {
        TraceLog log;
        // The file still holds "new run" here; opening empties it, and as nothing is written
        // afterwards it is removed when the log is destroyed.
        ASSERT_EQ(log.Open(path.c_str(), TraceLog::ToFile | TraceLog::DeleteIfEmpty, 0, 100), 0);
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(TraceLog, TimeStampedFileIsNamedAfterTheOpeningTime)
{
    TempFolder temp;
    TraceLog log;
    const std::string folder = temp.path() + "logs";
    fs::create_directories(folder);
    // With this flag the path names an existing folder, and GetPath returns the file chosen inside
    // it.
    ASSERT_EQ(log.Open(folder.c_str(), TraceLog::TimeStampedFile, 0, 100), 0);
    const std::string name = fs::path(log.GetPath()).filename().string();
    EXPECT_EQ(fs::path(log.GetPath()).parent_path().string(), folder);
    // Day, month, year, hour, minute and second, each of two digits but the month.
    const std::regex stamp(R"(\d\d-[A-Z][a-z]{2}-\d\d-\d\d-\d\d-\d\d\.log)");
    EXPECT_TRUE(std::regex_match(name, stamp)) << name;
}

TEST(TraceLog, TruncationByASecondWriterLeavesNoGap)
{
    // A second host opens the same trace and truncates it while the first
    // still writes to it: the first one's next line follows, without a run of
    // zero bytes in front of it.
    TempFolder temp;
    const std::string path = temp.path() + "ZR700.LOG";
    TraceLog first;
    ASSERT_EQ(first.Open(path.c_str(), TraceLog::ToFile, 0, 100), 0);
    first.Write("first host starts", 3);
    TraceLog second;
    // Result 4 for an open log applies to the object, not the file, so a second object may open
    // the same path.
    ASSERT_EQ(second.Open(path.c_str(), TraceLog::ToFile, 0, 100), 0);
    second.Write("second", 3);
    // The first log had written 18 bytes and the file now holds 7. Writing on at its old offset
    // would leave 11 zero bytes between the lines, so each write has to go to the file's current
    // end.
    first.Write("later", 3);
    second.Close();
    first.Close();
    EXPECT_EQ(ReadFile(path), "second\nlater\n");
}
