// The chart history file byte for byte: files written by hand from the
// format are read, and what the writer makes is compared with the bytes.
#include "operation/ChartsHistory.h"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using charts::HistoryData;
using charts::HistoryReadResult;

// 26 comma-separated words: the line's own name, the time, then encoder, error and PWM for each of
// eight axes (2 + 8 * 3). The tests compare whole files with it, so a changed blank or a missing
// CR LF fails them.
const std::string kCaption =
    "Caption,Time,Encoders-1,Errors-1,PWM-1,Encoders-2,Errors-2,PWM-2,Encoders-3,Errors-3,PWM-3,"
    "Encoders-4,Errors-4,PWM-4,Encoders-5,Errors-5,PWM-5,Encoders-6,Errors-6,PWM-6,"
    "Encoders-7,Errors-7,PWM-7,Encoders-8,Errors-8,PWM-8\r\n";

// Written by hand from the format: encoders of axes 1 to 6, axis 2 also its
// error and axis 3 its PWM; two samples.
const std::string kTwoSamples =
    "ShowAxis,1,3,5,1,1,1,0,0\r\n" + kCaption
    + "CurrentInfo,0.200000,100,-2,0,200,5,0,300,0,1234,400,0,0,500,0,0,600,0,0,0,0,0,0,0,0\r\n"
      "CurrentInfo,0.400000,-100,3,0,-200,-5,0,-300,1,-55,-400,0,0,-500,0,0,-600,0,0,7,8,0,9,"
      "10,0\r\n";

// Binary mode keeps CR LF as it stands on disk on every platform. A file that cannot be opened
// gives an empty string, the same as an empty file, so a comparison with a non-empty text also
// proves that the file is there.
std::string Slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The folder carries the process id, so test programs running side by side do not share files. On
// return the folder exists and the named file does not; the check on missing.his relies on that.
std::string TempPath(const char *name)
{
    const auto dir = std::filesystem::temp_directory_path()
                     / ("his-" + std::to_string(::getpid()));
    // An existing folder is no error here, so each test may call this again.
    std::filesystem::create_directories(dir);
    // A repeated run in the same process must not find the last round's file.
    std::filesystem::remove(dir / name);
    return (dir / name).string();
}

TEST(HistoryFile, HandWrittenFileIsReadFieldByField)
{
    HistoryData data;
    // ASSERT, because the lines below index into the samples and must not run after a failed
    // parse.
    ASSERT_EQ(charts::ParseHistory(kTwoSamples, data).result, HistoryReadResult::Ok);
    EXPECT_EQ(data.flags, (std::array<int, 8>{1, 3, 5, 1, 1, 1, 0, 0}));
    // Each sample line gives an entry to all eight axes, also to axes 7 and 8, whose flag is 0.
    for (const auto &axis : data.samples)
        ASSERT_EQ(axis.size(), 2u);
    EXPECT_DOUBLE_EQ(data.samples[0][0].time, 0.2);
    EXPECT_EQ(data.samples[0][0].encoder, 100);
    EXPECT_EQ(data.samples[0][0].error, -2);
    EXPECT_EQ(data.samples[1][0].error, 5);
    // After the time come three values per axis, so the PWM of axis index 2 is value 3 * 2 + 3 = 9
    // of the line: 100, -2, 0, 200, 5, 0, 300, 0, 1234.
    EXPECT_EQ(data.samples[2][0].pwm, 1234);
    EXPECT_EQ(data.samples[2][1].pwm, -55);
    EXPECT_EQ(data.samples[6][1].encoder, 7);
    EXPECT_EQ(data.samples[6][1].error, 8);
    EXPECT_EQ(data.samples[7][1].encoder, 9);
    EXPECT_EQ(data.samples[7][1].error, 10);
    EXPECT_EQ(data.samples[5][1].encoder, -600);
    // The time of the last sample in milliseconds: 0.4 s gives 400.
    EXPECT_EQ(data.stopTick, 400);
}

TEST(HistoryFile, WriterMakesTheSameBytes)
{
    const std::string path = TempPath("two.his");
    charts::HistoryWriter writer;
    ASSERT_TRUE(writer.open(path, {1, 3, 5, 1, 1, 1, 0, 0}));
    charts::TickValues a, b;
    // The arrays are indexed by axis, while the file interleaves them: 100, -2, 0 for the first
    // axis, then 200, 5, 0 for the second. A writer that put out array after array would fail the
    // comparison.
    a.encoders = {100, 200, 300, 400, 500, 600, 0, 0};
    a.errors = {-2, 5, 0, 0, 0, 0, 0, 0};
    a.pwm = {0, 0, 1234, 0, 0, 0, 0, 0};
    b.encoders = {-100, -200, -300, -400, -500, -600, 7, 9};
    b.errors = {3, -5, 1, 0, 0, 0, 8, 10};
    b.pwm = {0, 0, -55, 0, 0, 0, 0, 0};
    bool full = false;
    EXPECT_TRUE(writer.writeLine(0.2, a, full));
    EXPECT_TRUE(writer.writeLine(0.4, b, full));
    // Read while the writer is still open, so a line held back in a buffer would show here. The
    // second comparison, after close, shows that closing adds nothing.
    EXPECT_EQ(Slurp(path), kTwoSamples) << "on disk as written";
    writer.close();
    EXPECT_EQ(Slurp(path), kTwoSamples);
}

TEST(HistoryFile, WrittenAndReadBackGivesTheSameSamples)
{
    const std::string path = TempPath("round.his");
    charts::HistoryWriter writer;
    ASSERT_TRUE(writer.open(path, {7, 0, 2, 4, 1, 0, 6, 3}));
    bool full = false;
    for (int k = 0; k < 50; ++k) {
        charts::TickValues v;
        for (int axis = 0; axis < 8; ++axis) {
            // Each axis and each line gets its own value, so a swapped column or row shows up. For
            // k = 49 and axis index 3 it is 49000 - 233331 = -184331.
            v.encoders[axis] = k * 1000 - axis * 77777;
            v.errors[axis] = (k % 7) - axis;
        }
        v.pwm[0] = -3400 + k;
        writer.writeLine(k * 0.123456789, v, full);
    }
    writer.close();
    HistoryData data;
    ASSERT_EQ(charts::ReadHistoryFile(path, data).result, HistoryReadResult::Ok);
    EXPECT_EQ(data.flags, (std::array<int, 8>{7, 0, 2, 4, 1, 0, 6, 3}));
    ASSERT_EQ(data.samples[3].size(), 50u);
    EXPECT_EQ(data.samples[3][49].encoder, 49000 - 3 * 77777);
    EXPECT_EQ(data.samples[0][10].pwm, -3390);
    // The file holds six decimals, so the time comes back as 6.049383 instead of 6.049382661. The
    // tolerance has to cover that rounding.
    EXPECT_NEAR(data.samples[0][49].time, 49 * 0.123456789, 1e-6);
    EXPECT_EQ(data.stopTick, 6049); // 6.049383 s, whole milliseconds
}

TEST(HistoryFile, AFullFileHasExactlyTheConfiguredSampleLines)
{
    const std::string path = TempPath("full.his");
    charts::HistoryWriter writer;
    // The limit counts sample lines only; the flag line and the caption come on top of it.
    writer.setMaxLines(3);
    ASSERT_TRUE(writer.open(path, {1, 1, 1, 1, 1, 1, 0, 0}));
    int fullCount = 0;
    for (int k = 0; k < 6; ++k) {
        // Cleared before each call, so the sum counts the calls that reported a full file. It must
        // be one of the six: the calls after the limit stay silent.
        bool full = false;
        writer.writeLine(k, {}, full);
        fullCount += full;
    }
    EXPECT_EQ(fullCount, 1);
    // Nobody called close: the writer ends the file itself when the limit is reached.
    EXPECT_FALSE(writer.isOpen());
    const std::string text = Slurp(path);
    // 2 header lines + 3 samples = 5 line ends, although six lines were offered.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(HistoryFile, AFileThatCannotBeCreatedStillCountsItsLines)
{
    charts::HistoryWriter writer;
    writer.setMaxLines(2);
    // The folder does not exist, so no file can be made. The calls below go on regardless, and the
    // full report still has to come exactly once with a limit of 2.
    EXPECT_FALSE(writer.open("/nonexistent-folder/x/y.his", {}));
    int fullCount = 0;
    for (int k = 0; k < 4; ++k) {
        bool full = false;
        writer.writeLine(k, {}, full);
        fullCount += full;
    }
    EXPECT_EQ(fullCount, 1);
}

// Each line is on disk under the file's name as soon as it is written: a
// program that ends before the stop leaves what was recorded so far.
TEST(HistoryFile, EveryLineIsOnDiskUnderItsNameAsItIsWritten)
{
    const std::string path = TempPath("keep.his");
    // The temporary stream is destroyed at the end of this statement, so the old content is on
    // disk before the writer opens the same path.
    std::ofstream(path, std::ios::binary) << kTwoSamples;
    charts::HistoryWriter writer;
    ASSERT_TRUE(writer.open(path, {}));
    const std::string header = "ShowAxis,0,0,0,0,0,0,0,0\r\n" + kCaption;
    EXPECT_EQ(Slurp(path), header) << "a new recording starts the file again";
    bool full = false;
    charts::TickValues values;
    values.encoders[0] = 7;
    writer.writeLine(0.1, values, full);
    // The expected line comes from the formatting function itself, whose exact text the last test
    // of this file checks. Here only the moment of writing matters.
    EXPECT_EQ(Slurp(path), header + charts::HistorySampleLine(0.1, values));
    writer.close();
    EXPECT_EQ(Slurp(path), header + charts::HistorySampleLine(0.1, values));
}

// What the reader makes of the format's looser corners.
TEST(HistoryFile, ReaderCases)
{
    const std::string zeros24 = std::string(",0").append(std::string(23 * 2, ' ')).substr(0, 0);
    (void)zeros24;
    std::string rest; // the 23 fields after the first encoder
    for (int k = 0; k < 23; ++k)
        rest += ",0";
    // Each text here must be accepted; the refused ones are in the next test.
    struct Case
    {
        const char *name;
        std::string text;
        std::array<int, 8> flags;
        // Axis 1 of the first sample, compared only where samples is not 0.
        int firstEncoder;
        int64_t stopTick;
        size_t samples;
    };
    // A last line without its line end counts if it holds all 24 values, and is dropped if it was
    // cut: the piece at 0.7 s leaves one sample and a stop tick of 500. Numbers lose their
    // fraction, so 10.9 reads 10 and -10.9 reads -10.
    const Case cases[] = {
        {"single flag: the missing ones read 998", "ShowAxis,7\r\n", {7, 998, 998, 998, 998, 998, 998, 998}, 0, 0, 0},
        {"truncated toward zero", "ShowAxis,1,0,0,0,0,0,0,0\r\nCurrentInfo,12.345,10.9" + rest + "\r\n", {1, 0, 0, 0, 0, 0, 0, 0}, 10, 12345, 1},
        {"negative truncated toward zero", "ShowAxis,1\r\nCurrentInfo,1.0,-10.9" + rest + "\r\n", {1, 998, 998, 998, 998, 998, 998, 998}, -10, 1000, 1},
        {"blanks and tabs separate too", "ShowAxis 1\t2,3 4 5 6 7 0\nCurrentInfo 2.5\t42" + rest + "\n", {1, 2, 3, 4, 5, 6, 7, 0}, 42, 2500, 1},
        {"other lines are skipped", "ShowAxis,1,1,1,1,1,1,0,0\r\nCaption,x\r\n\r\nNote,1,2\r\nCurrentInfo,3.0,5" + rest + "\r\n", {1, 1, 1, 1, 1, 1, 0, 0}, 5, 3000, 1},
        {"no line end after the last line", "ShowAxis,1,1,1,1,1,1,0,0\r\nCurrentInfo,0.5,6" + rest, {1, 1, 1, 1, 1, 1, 0, 0}, 6, 500, 1},
        {"cut in the middle of the last line: loaded up to the line before",
         "ShowAxis,1,1,1,1,1,1,0,0\r\nCurrentInfo,0.5,6" + rest + "\r\nCurrentInfo,0.7,8,1,",
         {1, 1, 1, 1, 1, 1, 0, 0}, 6, 500, 1},
        {"cut in the first word of the last line",
         "ShowAxis,1,1,1,1,1,1,0,0\r\nCurrentInfo,0.5,6" + rest + "\r\nCurrentInf",
         {1, 1, 1, 1, 1, 1, 0, 0}, 6, 500, 1},
        {"all flags 0", "ShowAxis,0,0,0,0,0,0,0,0\r\n", {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HistoryData data;
        ASSERT_EQ(charts::ParseHistory(c.text, data).result, HistoryReadResult::Ok);
        EXPECT_EQ(data.flags, c.flags);
        // The size is asserted before the first sample is touched, since some cases have none.
        ASSERT_EQ(data.samples[0].size(), c.samples);
        if (c.samples) {
            EXPECT_EQ(data.samples[0][0].encoder, c.firstEncoder);
        }
        EXPECT_EQ(data.stopTick, c.stopTick);
    }
}

// A damaged sample line refuses the whole file: its missing fields would
// otherwise load as plausible samples. Only the last line, without its line
// end, may be cut short (the recording ended there).
TEST(HistoryFile, DamagedFilesAreRefused)
{
    std::string full;
    for (int k = 0; k < 24; ++k)
        full += ",1";
    const std::string header = "ShowAxis,1,1,1,1,1,1,0,0\r\n" + kCaption;
    struct Case
    {
        const char *name;
        std::string text;
        HistoryReadResult result;
        // Counted from 1, the line at which the reader gave up.
        int line;
    };
    const Case cases[] = {
        {"empty file", "", HistoryReadResult::Empty, 1},
        {"blank lines only", " \r\n\r\n", HistoryReadResult::Empty, 1},
        {"not a history file", "Hello,1,2\r\n", HistoryReadResult::NotHistory, 1},
        {"a line cut short before others",
         header + "CurrentInfo,0.4,1,2,3\r\nCurrentInfo,0.2" + full + "\r\n",
         HistoryReadResult::Damaged, 3},
        {"a sample line without its time", header + "CurrentInfo\r\n", HistoryReadResult::Damaged,
         3},
        {"a field that is no number", header + "CurrentInfo,0.2,1,x" + full.substr(4) + "\r\n",
         HistoryReadResult::Damaged, 3},
        {"a time that is no number", header + "CurrentInfo,abc" + full + "\r\n",
         HistoryReadResult::Damaged, 3},
        {"a time that is not finite", header + "CurrentInfo,inf" + full + "\r\n",
         HistoryReadResult::Damaged, 3},
        {"a time below 0", header + "CurrentInfo,-0.2" + full + "\r\n",
         HistoryReadResult::Damaged, 3},
        {"a time before the one above it",
         header + "CurrentInfo,0.4" + full + "\r\nCurrentInfo,0.2" + full + "\r\n",
         HistoryReadResult::Damaged, 4},
        {"two recordings joined",
         header + "CurrentInfo,0.2" + full + "\r\nCurrentInfo,0.4" + full + "\r\n" + header
             + "CurrentInfo,0.2" + full + "\r\n",
         HistoryReadResult::Damaged, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HistoryData data;
        data.flags[0] = 42; // untouched on refusal
        const charts::HistoryReadReport report = charts::ParseHistory(c.text, data);
        EXPECT_EQ(report.result, c.result);
        EXPECT_EQ(report.line, c.line);
        EXPECT_EQ(data.flags[0], 42);
    }
    HistoryData data;
    // TempPath has removed any such file, so this is a file that cannot be opened, which has a
    // result of its own apart from an empty one.
    EXPECT_EQ(charts::ReadHistoryFile(TempPath("missing.his"), data).result,
              HistoryReadResult::NotOpen);
}

TEST(HistoryFile, NumbersOutsideThirtyTwoBitsAreHeldAtTheLimits)
{
    // 22 zeros, which with the encoder and the error written out below make the 24 values of a
    // complete line.
    std::string rest;
    for (int k = 0; k < 22; ++k)
        rest += ",0";
    HistoryData data;
    ASSERT_EQ(charts::ParseHistory("ShowAxis,1\r\nCurrentInfo,1e300,1e20,-1e20" + rest + "\r\n",
                                   data)
                  .result,
              HistoryReadResult::Ok);
    EXPECT_EQ(data.samples[0][0].encoder, INT32_MAX);
    EXPECT_EQ(data.samples[0][0].error, INT32_MIN);
    // 1e300 s is finite and therefore accepted, but its milliseconds fit no 64-bit integer. The
    // check asks only that the tick has not turned negative or zero.
    EXPECT_GT(data.stopTick, 0);
}

TEST(HistoryFile, ALineLongerThanTheBufferIsTakenInPieces)
{
    // 1100 characters: the second piece starts mid-line and is skipped,
    // the first holds every field.
    std::string line = "CurrentInfo,1.000000";
    for (int k = 0; k < 24; ++k)
        line += ",7";
    // The fields take 20 + 24 * 2 = 68 characters, so 1032 blanks push the tail past column 1100.
    // A tail that looks like a sample line without its values refuses the file; the plain x
    // further down does not.
    line += std::string(1100 - line.size(), ' ') + "CurrentInfo,9.0";
    HistoryData data;
    ASSERT_EQ(charts::ParseHistory("ShowAxis,1\r\n" + line + "\r\n", data).result,
              HistoryReadResult::Damaged);
    line = "CurrentInfo,1.000000";
    for (int k = 0; k < 24; ++k)
        line += ",7";
    line += std::string(1100 - line.size(), ' ') + "x";
    ASSERT_EQ(charts::ParseHistory("ShowAxis,1\r\n" + line + "\r\n", data).result,
              HistoryReadResult::Ok);
    // One sample, from the second text: the refused parse before it added nothing to the same
    // data.
    EXPECT_EQ(data.samples[0].size(), 1u);
}

TEST(HistoryFile, SampleLineFormatsTimeWithSixDecimalsWhateverTheLocale)
{
    charts::TickValues v;
    // Written as a difference because 2147483648 alone does not fit an int. It is the longest
    // value a column can hold.
    v.encoders[0] = -2147483647 - 1;
    // The last value of the line, so a column lost or added anywhere before it shows.
    v.pwm[7] = 3400;
    EXPECT_EQ(charts::HistorySampleLine(12.3456789, v),
              "CurrentInfo,12.345679,-2147483648,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,3400"
              "\r\n");
}

} // namespace
