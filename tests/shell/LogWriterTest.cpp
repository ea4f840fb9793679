/*
 * Exercises LogWriter by its return codes and by the text it leaves on disk. The fixture gives
 * every test an empty folder and a log path in it; a typical test opens a log, writes lines,
 * closes it and compares the whole file with an exact text or a full-match pattern, so a stray or
 * missing line fails too. The target flags, the line prefix flags and the level limit are separate
 * arguments of Open.
 */
#include "shell/LogWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

class LogWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at once apart; tests within one process share
        // the name, so TearDown must empty it.
        dir =
            std::filesystem::temp_directory_path() / ("kestrane-log-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "app.log").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Contents() const
    {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::filesystem::path dir;
    std::string path;
};

} // namespace

TEST_F(LogWriterTest, OpenResults)
{
    LogWriter log;
    // The refused calls come before the successful one because an open log answers 4. No target
    // flag gives 6, and kAppend without kFilePath gives 5.
    EXPECT_EQ(log.Open(path.c_str(), 0, 0, 0), 6);
    EXPECT_EQ(log.Open(path.c_str(), LogWriter::kAppend, 0, 0), 5);
    EXPECT_EQ(log.Open((dir / "no" / "such.log").c_str(), LogWriter::kFilePath, 0, 0), 1);
    EXPECT_EQ(log.State(), 0);
    // An empty file name leaves only the folder, which is no file.
    EXPECT_EQ(log.Open((dir.string() + "/").c_str(), LogWriter::kFilePath, 0, 0), 1);
    ASSERT_EQ(log.Open(path.c_str(), LogWriter::kFilePath, 0, 0), 0);
    EXPECT_EQ(log.Open(path.c_str(), LogWriter::kFilePath, 0, 0), 4);
    EXPECT_EQ(log.Close(), 0);
    EXPECT_EQ(log.Close(), 2);
    LogWriter debuggerOnly;
    EXPECT_EQ(debuggerOnly.Open(nullptr, LogWriter::kDebuggerOutput, 0, 0), 0);
    EXPECT_EQ(debuggerOnly.State(), 1);
}

TEST_F(LogWriterTest, LevelFilterAndLineFormat)
{
    {
        std::ofstream(path) << "old content\n";
    }
    LogWriter log;
    ASSERT_EQ(log.Open(path.c_str(), LogWriter::kFilePath,
                       LogWriter::kCounter | LogWriter::kWallClock, 0),
              0);
    log.Write("hidden", 1);
    // A line above the limit of 0 is dropped before it is counted, so "first" still gets number 1.
    EXPECT_EQ(log.LineCounter(), 0);
    log.Write("first", 0);
    // The writer adds its own line end after the one in the format, hence the two at the end of
    // the pattern.
    log.Printf(0, "%s\n", "second");
    log.Close();
    const std::string text = Contents();
    // Truncated at opening; counter, then time, then the text.
    const std::regex line(R"(1 - [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d\.[ \d]{2}\d - first\n)"
                          R"(2 - [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d\.[ \d]{2}\d - second\n\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(LogWriterTest, ElapsedLevelAndIndentPrefixes)
{
    LogWriter log;
    ASSERT_EQ(log.Open(path.c_str(), LogWriter::kFilePath | LogWriter::kAppend,
                       LogWriter::kElapsed | LogWriter::kLevel | LogWriter::kIndent, 5),
              0);
    log.Write("zero", 0);
    log.Write("two", 2);
    log.Write("negative", -1);
    log.Close();
    // The limit of 5 lets levels 0 and 2 through, while -1 leaves no line. Indentation grows with
    // the level: two spaces follow the dash at level 0, seven at level 2.
    const std::regex lines(R"(\(\d+\.\d{3}\) - <0> -  zero\n\(\d+\.\d{3}\) - <2> - {7}two\n)");
    EXPECT_TRUE(std::regex_match(Contents(), lines)) << Contents();
}

TEST_F(LogWriterTest, LongLinesAreCutAndEmptyFilesDeleted)
{
    LogWriter log;
    ASSERT_EQ(log.Open(path.c_str(), LogWriter::kFilePath, 0, 0), 0);
    log.Write(std::string(5000, 'x').c_str(), 0);
    log.Close();
    const std::string text = Contents();
    // The limit counts the line end, so the cut shortens the text and keeps the newline.
    EXPECT_LE(text.size(), LogWriter::kLineSize);
    EXPECT_EQ(text.back(), '\n');

    const std::string empty = (dir / "empty.log").string();
    LogWriter unused;
    ASSERT_EQ(unused.Open(empty.c_str(), LogWriter::kFilePath | LogWriter::kDeleteIfEmpty, 0, 0),
              0);
    unused.Close();
    EXPECT_FALSE(std::filesystem::exists(empty));
}

TEST_F(LogWriterTest, TimeStampedAndTempNames)
{
    std::tm when{};
    // Years count from 1900 and months from 0: 126 and 2 give March 2026.
    when.tm_year = 126;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 3;
    when.tm_isdst = -1;
    EXPECT_EQ(LogWriter::TimeStampedName(std::mktime(&when)), "07-Mar-26-09-05-03.log");

    LogWriter stamped;
    ASSERT_EQ(stamped.Open(dir.c_str(), LogWriter::kFileTimeStamped, 0, 0), 0);
    EXPECT_TRUE(std::regex_match(stamped.Path(),
                                 std::regex(R"(.*/\d\d-[A-Z][a-z]{2}-\d\d-\d\d-\d\d-\d\d\.log)")));
    stamped.Close();

    ::setenv("TMP", dir.c_str(), 1);
    LogWriter temp;
    ASSERT_EQ(temp.Open("t.log", LogWriter::kFileInTemp, 0, 0), 0);
    EXPECT_EQ(temp.Path(), (dir / "t.log").string());
    temp.Close();
    ::unsetenv("TMP");
}

TEST_F(LogWriterTest, TruncationByASecondWriterLeavesNoGap)
{
    // A second start opens the same log and truncates it while the first
    // program still writes to it.
    LogWriter first;
    ASSERT_EQ(first.Open(path.c_str(), LogWriter::kFilePath, 0, 0), 0);
    first.Write("first program starts", 0);
    LogWriter second;
    ASSERT_EQ(second.Open(path.c_str(), LogWriter::kFilePath, 0, 0), 0);
    second.Write("second", 0);
    // The first writer had written 21 bytes. Writing on at that offset would leave 14 zero bytes
    // after the 7 of "second\n", so the line must go to the file's current end.
    first.Write("later", 0);
    second.Close();
    first.Close();
    EXPECT_EQ(Contents(), "second\nlater\n");
}
