/*
 * Checks the binary program file format from both sides, in memory and on disk. FileBuilder puts
 * files together independently of the production code, so the writer is compared with a second
 * description of the layout, and the reader can be fed old versions and damage that the writer
 * would not produce. WriteToBytes and ReadFromBytes run ExportImport over a memory buffer, and
 * SameLine compares the resulting lines bit for bit. The last test goes through real files to see
 * that a failed save leaves the earlier program in place.
 */
#include "ProgramLineBuilder.h"

#include "programs/ExportImport.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A program file built by hand, byte for byte.
struct FileBuilder
{
    QByteArray bytes;

    void U8(int v) { bytes.append(char(v)); }
    // Low byte first: 0xF1E2 is stored as E2 F1. Negative values come out in two's complement, so
    // -7 becomes F9 FF.
    void U16(int v)
    {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    // The header is 101 bytes: signature text from 0, first magic at 76, version at 78, record
    // count at 83 and second magic at 99. The remaining bytes are zero, which also ends the
    // signature. The defaults give a valid header, so a test changes just the value it is about.
    void Header(int count, int version = 3, int magic1 = 0xF1E2, int magic2 = 0xF1E2)
    {
        QByteArray header(101, '\0');
        std::memcpy(header.data(), "ANY SIGNATURE", 13);
        header[76] = char(magic1 & 0xFF);
        header[77] = char(magic1 >> 8);
        header[78] = char(version);
        header[83] = char(count & 0xFF);
        header[84] = char((count >> 8) & 0xFF);
        header[99] = char(magic2 & 0xFF);
        header[100] = char(magic2 >> 8);
        bytes += header;
    }
    void Record(int code, std::vector<std::string> parameters, int active = 1, int reserved = 0)
    {
        // The 11 fixed bytes are length, reserved, code and active at two bytes each, one byte for
        // the parameter count and two for the end marker. A parameter adds its text plus a length
        // byte and a terminator, so "X>3" and "L1" give 11 + 5 + 4 = 20.
        int length = 11;
        for (const auto &p : parameters)
            length += int(p.size()) + 2;
        U16(length);
        U16(reserved);
        U16(code);
        U16(active);
        U8(int(parameters.size()));
        for (const auto &p : parameters) {
            // The stored length counts the terminator, so an empty parameter has length 1, not 0.
            U8(int(p.size()) + 1);
            bytes.append(p.data(), qsizetype(p.size()));
            U8(0);
        }
        U16(0xF1E2);
    }
    // A zero stands where the next record's length would be and ends the list.
    void End() { U16(0); }
};

using testing_programs::Line;

// The result pointer is optional. The bytes are returned even when the write is refused, so a
// caller can see whether anything had been written by then.
QByteArray WriteToBytes(const ProgramLineList &lines, int *result = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ExportImport writer(&buffer, kProgramSignature);
    const int ok = writer.Write(lines);
    if (result)
        *result = ok;
    return bytes;
}

// Takes the bytes by value because QBuffer needs a modifiable array. The empty signature given to
// the reader differs from the one in the files, which the tests expect to be accepted.
int ReadFromBytes(QByteArray bytes, ProgramLineList &lines)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ExportImport reader(&buffer, "");
    return reader.Read(lines);
}

// Compares the whole struct, including the bytes behind the string terminators. A reader that left
// rubbish there would fail although the visible texts match.
bool SameLine(const ProgramLine &a, const ProgramLine &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(ExportImport, WritesTheLayoutByteForByte)
{
    EXPECT_EQ(std::strlen(kProgramSignature), 29u);
    // An empty program is the 101-byte header and the two-byte end.
    EXPECT_EQ(WriteToBytes({}).size(), 103);

    ProgramLine remarked = Line(50, {"X>3", "L1"}, 0);
    remarked.reserved = 0x1234;
    const QByteArray bytes = WriteToBytes({Line(46, {}), Line(42, {"5"}), remarked});
    FileBuilder expected;
    expected.Header(3);
    // The builder's placeholder signature is 13 characters, so copying the real 29 characters with
    // their terminator covers it fully.
    std::memcpy(expected.bytes.data(), kProgramSignature, sizeof kProgramSignature);
    expected.Record(46, {});
    expected.Record(42, {"5"});
    expected.Record(50, {"X>3", "L1"}, 0, 0x1234);
    expected.End();
    EXPECT_EQ(bytes.toHex(), expected.bytes.toHex());
    // The three records take 11, 14 and 20 bytes; with header and end the file has 148.
    EXPECT_EQ(bytes.size(), 101 + 11 + 14 + 11 + 5 + 4 + 2);
}

// Picks values at the edges of the format: 8-bit text, nine parameters of 127 characters, a code
// above one byte, a negative code, a reserved word with its top bit set and an empty parameter.
TEST(ExportImport, RoundTripKeepsEveryField)
{
    ProgramLineList lines;
    lines.push_back(Line(44, {"free text ‰ with 8-bit bytes"}, 0));
    std::vector<std::string> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back(std::string(127, char('A' + i)));
    lines.push_back(Line(300, nine));
    lines.push_back(Line(5, {"12", "3"}));
    lines.back().reserved = 0xBEEF;
    lines.push_back(Line(-7, {""}));
    ProgramLineList read;
    // A line already in the list shows that Read appends and does not clear, hence the offset of
    // one in the comparison below.
    read.push_back(Line(1, {}));
    ASSERT_EQ(ReadFromBytes(WriteToBytes(lines), read), 1);
    ASSERT_EQ(read.size(), lines.size() + 1); // appended to what was there
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(SameLine(read[i + 1], lines[i])) << i;
}

// The rows expect the last parameter of codes 5, 8 and 11 to be multiplied by ten in version 2
// files: "3" becomes "30" and "010" becomes "100". The values 0, 12 and 99999999999, and texts
// starting with a sign or a space, stay as they are, as do code 4 and versions 3 and 4.
TEST(ExportImport, ReadsHandWrittenFilesAndOldSpeeds)
{
    struct Case
    {
        int version;
        int code;
        std::vector<std::string> in, out;
    };
    const Case cases[] = {
        {2, 5, {"7", "10"}, {"7", "100"}},
        {2, 8, {"7", "3"}, {"7", "30"}},
        {2, 11, {"1", "2", "1"}, {"1", "2", "10"}},
        {2, 5, {"7", "12"}, {"7", "12"}},
        {2, 5, {"7", "010"}, {"7", "100"}},
        {2, 5, {"7", "0000000000002"}, {"7", "20"}},
        {2, 5, {"7", "99999999999"}, {"7", "99999999999"}},
        {2, 5, {"7", "0"}, {"7", "0"}},
        {2, 5, {"7", "+5"}, {"7", "+5"}},
        {2, 5, {"7", " 5"}, {"7", " 5"}},
        {2, 4, {"7", "5"}, {"7", "5"}},
        {3, 5, {"7", "10"}, {"7", "10"}},
        {4, 5, {"7", "10"}, {"7", "10"}},
    };
    for (const Case &c : cases) {
        FileBuilder file;
        file.Header(1, c.version);
        file.Record(c.code, c.in);
        file.End();
        ProgramLineList lines;
        ASSERT_EQ(ReadFromBytes(file.bytes, lines), 1);
        ASSERT_EQ(lines.size(), 1u);
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_EQ(lines[0].Parameter(int(i)), c.out[i]) << c.version << " " << c.in[i];
    }
}

// The header promises five records but the zero length follows the first. That counts as a normal
// end, so the read succeeds with one line.
TEST(ExportImport, CountLargerThanTheRecordsStopsAtTheEnd)
{
    FileBuilder file;
    file.Header(5);
    file.Record(42, {"1"});
    file.End();
    ProgramLineList lines;
    EXPECT_EQ(ReadFromBytes(file.bytes, lines), 1);
    EXPECT_EQ(lines.size(), 1u);
}

TEST(ExportImport, DamagedFilesAreRefused)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        // Lines read before the damage stay in the list although Read returns 0, so callers can't
        // take a failed read to mean an empty list.
        size_t linesKept;
    };
    std::vector<Case> cases;
    // Runs the given steps on a fresh builder and returns its bytes, so no case inherits anything
    // from another.
    const auto make = [](auto &&build) {
        FileBuilder f;
        build(f);
        return f.bytes;
    };
    cases.push_back({"short header", make([](FileBuilder &f) { f.Header(0); }).left(60), 0});
    cases.push_back({"first magic", make([](FileBuilder &f) {
                         f.Header(0, 3, 0x1234);
                         f.End();
                     }),
                     0});
    cases.push_back({"second magic", make([](FileBuilder &f) {
                         f.Header(0, 3, 0xF1E2, 0xF1E3);
                         f.End();
                     }),
                     0});
    // A good record comes first, then one whose length is one below the 11 fixed bytes. The good
    // one is kept.
    cases.push_back({"record length 10", make([](FileBuilder &f) {
                         f.Header(2);
                         f.Record(42, {"1"});
                         f.U16(10);
                         f.U16(0);
                         f.U16(46);
                         f.U16(1);
                         f.U8(0);
                         f.U16(0xF1E2);
                         f.End();
                     }),
                     1});
    // Read as a signed 16-bit number, 0x8000 is -32768.
    cases.push_back({"negative record length", make([](FileBuilder &f) {
                         f.Header(1);
                         f.U16(0x8000);
                     }),
                     0});
    // One more than the nine parameters that the round trip test shows to be accepted.
    cases.push_back({"ten parameters", make([](FileBuilder &f) {
                         f.Header(1);
                         f.U16(11);
                         f.U16(0);
                         f.U16(46);
                         f.U16(1);
                         f.U8(10);
                     }),
                     0});
    cases.push_back({"L = 0", make([](FileBuilder &f) {
                         f.Header(1);
                         f.U16(13);
                         f.U16(0);
                         f.U16(42);
                         f.U16(1);
                         f.U8(1);
                         f.U8(0);
                     }),
                     0});
    // One above the longest valid length of 128, which is 127 characters and the terminator. The
    // rest of the record is consistent, with 130 extra bytes in its length, so the parameter
    // length is the sole reason to refuse it.
    cases.push_back({"L = 129", make([](FileBuilder &f) {
                         f.Header(1);
                         f.U16(11 + 130);
                         f.U16(0);
                         f.U16(44);
                         f.U16(1);
                         f.U8(1);
                         f.U8(129);
                         f.bytes.append(QByteArray(128, 'A'));
                         f.U8(0);
                         f.U16(0xF1E2);
                         f.End();
                     }),
                     0});
    // Length 2 stands for one character and a zero, but both bytes are text. The record length of
    // 14 is right, so the missing terminator has to be noticed by itself.
    cases.push_back({"text without terminator", make([](FileBuilder &f) {
                         f.Header(1);
                         f.U16(14);
                         f.U16(0);
                         f.U16(42);
                         f.U16(1);
                         f.U8(1);
                         f.U8(2);
                         f.bytes.append("12");
                         f.U16(0xF1E2);
                         f.End();
                     }),
                     0});
    cases.push_back({"end marker", make([](FileBuilder &f) {
                         f.Header(1);
                         f.U16(11);
                         f.U16(0);
                         f.U16(46);
                         f.U16(1);
                         f.U8(0);
                         f.U16(0xF1E3);
                     }),
                     0});
    // Cutting three bytes removes the two-byte end and the last byte of the second record's
    // marker, so the first record is still complete.
    cases.push_back({"end of file in a record", make([](FileBuilder &f) {
                                                    f.Header(2);
                                                    f.Record(46, {});
                                                    f.Record(42, {"1"});
                                                }).chopped(3),
                     1});
    for (const Case &c : cases) {
        ProgramLineList lines;
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        ExportImport reader(&buffer, "");
        EXPECT_EQ(reader.Read(lines), 0) << c.what;
        EXPECT_FALSE(reader.Error().empty()) << c.what;
        EXPECT_EQ(lines.size(), c.linesKept) << c.what;
    }
}

// The count must fit a signed 16-bit number: 32767 empty lines are written, while 32768 are
// refused before a single byte goes out.
TEST(ExportImport, WriterRefusesWhatTheFormatCannotHold)
{
    int ok = -1;
    EXPECT_EQ(WriteToBytes(ProgramLineList(32767), &ok).size(), 101 + 32767 * 11 + 2);
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(WriteToBytes(ProgramLineList(32768), &ok).isEmpty());
    EXPECT_EQ(ok, 0);
    ProgramLine tooMany = Line(42, {"1"});
    tooMany.count = 10;
    WriteToBytes({tooMany}, &ok);
    EXPECT_EQ(ok, 0);
    ProgramLine unterminated = Line(42, {"1"});
    // Fills the slot to its last byte, leaving no terminator for the writer to find.
    std::memset(unterminated.parameters[0], 'A', ProgramLine::kParameterSize);
    WriteToBytes({unterminated}, &ok);
    EXPECT_EQ(ok, 0);

    // Even an empty program needs its header written, so a device that can't be written to makes
    // Write fail.
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_EQ(ExportImport(&readOnly, "").Write({}), 0);
}

// The signature field holds 63 characters and a zero, 64 bytes in all. The temporary string lives
// to the end of the full expression, so the pointer is still good while Write runs.
TEST(ExportImport, SignatureIsCutAt63)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ExportImport(&buffer, std::string(80, 'S').c_str()).Write({});
    EXPECT_EQ(bytes.left(64), QByteArray(63, 'S') + '\0');
}

TEST(ProgramFile, FailedSaveKeepsTheOldFile)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path folder =
        fs::temp_directory_path() / ("kestrane-krp-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "MAIN.KRP").string();
    ASSERT_EQ(SaveProgramFile(path, {Line(42, {"5"}), Line(46, {})}), 1);
    const auto before = fs::file_size(path);

    ProgramLine bad = Line(42, {"1"});
    bad.count = 12;
    std::string error;
    // The bad line comes second, after one that could be written, so the failure may strike with
    // part of the program already out. The old file must survive that as well.
    EXPECT_EQ(SaveProgramFile(path, {Line(43, {"L"}), bad}, kProgramSignature, &error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(SaveProgramFile((folder / "missing/X.KRP").string(), {}), 0);

    ProgramLineList lines;
    ASSERT_EQ(LoadProgramFile(path, lines), 1);
    ASSERT_EQ(lines.size(), 2u);
    // The refused program also had two lines, so the count alone would prove nothing; code 42
    // instead of 43 shows that this is the old program.
    EXPECT_EQ(int(lines[0].code), 42);
    EXPECT_EQ(fs::file_size(path), before);
    // Nothing but the program is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_EQ(LoadProgramFile((folder / "none.KRP").string(), lines), 0);
    fs::remove_all(folder);
}
