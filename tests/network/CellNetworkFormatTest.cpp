// The byte layouts of the cell network: records, binary and text frames, the
// assembly of a frame across reads, and the dBASE reader.
#include "CellNetworkSupport.h"
#include "network/CellMessage.h"
#include "network/DbfTable.h"

#include <gtest/gtest.h>

using namespace cell;

namespace {

// Takes the length explicitly so that zero bytes stay in the string and are compared like the
// others.
std::string Bytes(const uint8_t *p, size_t n) { return std::string(reinterpret_cast<const char *>(p), n); }

// Checks records at fixed offsets rather than by reading them back through their own getters,
// since a mistake shared by writer and reader would go unseen. Numbers are little-endian: the id
// 0x01020304 has to lie as 04 03 02 01 from byte 4.
TEST(CellRecords, LayoutsAreByteExact)
{
    TaskRecord task;
    task.SetTaskId(0x01020304);
    task.SetParameterCount(2);
    task.SetProgram("PICK");
    task.SetParameters("3,5");
    EXPECT_EQ(Bytes(&task.bytes[4], 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(task.bytes[8], 2);
    EXPECT_EQ(Bytes(&task.bytes[12], 6), std::string("PICK\0\0", 6));
    EXPECT_EQ(Bytes(&task.bytes[18], 4), std::string("3,5\0", 4));
    // The result of the END report overlays bytes 60 to 63 of the text.
    task.SetResult(1.0f);
    // The parameter text starts at byte 18, so its byte 60 is record byte 78. 1.0f is 0x3F800000,
    // stored lowest byte first.
    EXPECT_EQ(Bytes(&task.bytes[78], 4), std::string("\x00\x00\x80\x3f", 4));

    // Four 32-bit numbers make the 16 bytes; the second starts at byte 4 and the fourth at byte
    // 12.
    TaskStepRecord step{7, 8, 9, 10};
    const auto s = step.Encode();
    EXPECT_EQ(s.size(), 16u);
    EXPECT_EQ(s[4], 8);
    EXPECT_EQ(s[12], 10);

    ErrorReportRecord error;
    error.code = 2;
    error.kind = 1;
    error.line = 100;
    // Longer than its field on purpose: the text starts at byte 12, so character 79 lands on byte
    // 90 and the terminator on byte 91.
    error.text = std::string(100, 'E');
    const auto e = error.Encode();
    EXPECT_EQ(e.size(), 124u);
    EXPECT_EQ(e[8], 100);
    EXPECT_EQ(e[12 + 78], 'E');
    EXPECT_EQ(e[12 + 79], 0) << "at most 79 characters arrive";

    const auto notice = StationNotice(0x105);
    EXPECT_EQ(notice.size(), 33u);
    EXPECT_EQ(Bytes(&notice[0], 16), std::string(16, '\0'));
    EXPECT_EQ(Bytes(&notice[16], 8), std::string("dde_dkl\0", 8));
    EXPECT_EQ(notice[32], 0x05) << "the low byte of the station number";

    // The id takes 2 bytes and the data area 512, which puts the length at byte 514. The step's
    // second number, at byte 4 of the data, is therefore at 6 on the wire.
    const CellMessage m = CellMessage::Make(2528, s.data(), s.size());
    const auto wire = m.Encode();
    EXPECT_EQ(wire.size(), 520u);
    EXPECT_EQ(wire[0], 2528 & 0xFF);
    EXPECT_EQ(wire[1], 2528 >> 8);
    EXPECT_EQ(wire[2 + 4], 8);
    EXPECT_EQ(wire[514], 16);
    EXPECT_EQ(wire[516], 1);
}

TEST(CellFrames, BinaryHeaderRoundTrip)
{
    CellFrameHeader h;
    h.on = 3;
    // Ten characters more than the field holds, so that decoding has to give back 29 of them and
    // not run on into the bytes behind.
    h.sname = std::string(40, 'K');
    h.sch = 701;
    h.sip = "192.168.100.200";
    h.idwm = 0xABCD;
    const auto b = h.Encode();
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[8 + 29], 0) << "the name keeps its terminator inside 30 bytes";
    EXPECT_EQ(b[40], 701 & 0xFF);
    // The longest dotted address has 15 characters and fills its 16 bytes exactly with the
    // terminator; the id follows directly at byte 60.
    EXPECT_EQ(Bytes(&b[44], 16), std::string("192.168.100.200\0", 16));
    EXPECT_EQ(b[60], 0xCD);
    EXPECT_EQ(b[61], 0xAB);
    const CellFrameHeader back = CellFrameHeader::Decode(b.data());
    EXPECT_EQ(back.sname, std::string(29, 'K'));
    EXPECT_EQ(back.idwm, 0xABCD);
}

// The number is the first run of digits in the name: "CNC3X4" gives 3, neither 34 nor 4. A name
// without digits gives 0, and a number too large for 32 bits stops at INT32_MAX instead of
// wrapping.
TEST(CellFrames, KnotNumbers)
{
    const std::pair<const char *, int32_t> cases[] = {
        {"DKL12", 12}, {"MANAGER", 0}, {"CNC3X4", 3}, {"", 0}, {"A99999999999", INT32_MAX}};
    for (const auto &[name, number] : cases)
        EXPECT_EQ(KnotNumber(name), number) << name;
}

TEST(CellFrames, TextFramesOut)
{
    const TextFrameFields own{3, 701, "10.0.0.1", "DKL1"};
    const std::string prefix = "/cs 0/on 3/sch 701/sip 10.0.0.1/sname DKL1/idwm ";
    // The texts are named after their offset in the message data. "PROGA,PAR1" at 32 is split at
    // its comma into /prog and /prm, while "FILE" has no comma and leaves /ln empty.
    struct Case
    {
        uint16_t id;
        std::string at0, at4, at32;
        std::string body;
    } cases[] = {
        {2194, "", "RSCAN", "", "2194/mess /prog RSCAN/"},
        {2574, "17", "", "PROGA,PAR1", "2574/mess /tn 17,/prog PROGA/prm PAR1/"},
        {2584, "18", "", "FILE", "2584/mess /tn 18,/fn FILE/ln /"},
        {2528, "HELLO", "", "", "2528/mess HELLO&/"},
    };
    for (const Case &c : cases) {
        CellMessage m;
        m.messageId = c.id;
        // For 2574 and 2584 the first text has just 4 bytes; for the others it may run to byte 31,
        // across the place of at4. That is why at4 is written afterwards, and only when there is
        // one: the O of "HELLO" lies at byte 4.
        PutText(&m.data[0], c.id == 2574 || c.id == 2584 ? 4 : 32, c.at0);
        if (!c.at4.empty())
            PutText(&m.data[4], 28, c.at4);
        PutText(&m.data[32], 64, c.at32);
        EXPECT_EQ(BuildTextFrame(own, c.id, m), prefix + c.body) << c.id;
    }
}

// Each frame goes through ParseFrame() and must fill both the header and a binary message, so that
// later code need not care which form arrived. The 600 characters of the last case do not come
// through cut short: the message then reads "0".
TEST(CellFrames, TextFramesIn)
{
    const std::string base = "VB/cs 0/on 9/sch 705/sip 10.0.0.5/sname DKL5/idwm ";
    struct Case
    {
        std::string frame;
        uint16_t id;
        std::string firstFour;
        int32_t pass; // -1: not a quality-control result
    } cases[] = {
        {base + "2033/mess ABCDEFG      /", 2033, "ABCD", -1},
        {base + "2195/mess pass/", 2195, "", 1},
        {base + "2195/mess FAIL/", 2195, "", 0},
        // Without "/mess" the whole frame is the message text.
        {base + "2040                      /", 2040, "VB/c", -1},
        {base + "2041/mess " + std::string(600, 'x') + "/", 2041, "0", -1},
    };
    for (const Case &c : cases) {
        ReceivedFrame f;
        ASSERT_TRUE(ParseFrame(c.frame, f)) << c.frame;
        EXPECT_TRUE(f.text);
        EXPECT_EQ(f.header.sname, "DKL5");
        EXPECT_EQ(f.header.sch, 705);
        EXPECT_EQ(f.header.on, 9);
        EXPECT_EQ(f.header.idwm, c.id);
        EXPECT_EQ(f.message.messageId, c.id);
        // Other messages arrive as 4 bytes of text, "ABCDEFG" as "ABCD". A 2195 becomes a whole
        // quality-control record, where the word decides Pass() alone, in capitals or not; the
        // other values checked are the same for both words.
        if (c.pass < 0) {
            EXPECT_EQ(GetText(f.message.data.data(), 4), c.firstFour) << c.frame;
            EXPECT_EQ(f.message.dataLength, 4);
        } else {
            QcRecord qc;
            std::memcpy(qc.bytes.data(), f.message.data.data(), kQcRecordSize);
            EXPECT_EQ(qc.Pass(), c.pass);
            EXPECT_EQ(qc.Rescan(), 1);
            EXPECT_EQ(qc.High(), 1.0f);
            EXPECT_EQ(f.message.dataLength, 54);
        }
    }
}

TEST(CellFrames, AssembledAcrossReadsAndBounded)
{
    CellFrameHeader h;
    h.sname = "MANAGER";
    h.idwm = 2032;
    const auto head = h.Encode();
    TaskRecord task;
    task.SetTaskId(77);
    task.SetProgram("PICK");
    const auto msg = CellMessage::Make(2032, task.bytes.data(), task.bytes.size()).Encode();
    std::string frame(reinterpret_cast<const char *>(head.data()), head.size());
    frame.append(reinterpret_cast<const char *>(msg.data()), msg.size());

    // The frame has 64 header and 520 message bytes, 584 in all. The sizes split it inside the
    // header (63), right behind it (64) and before its very last byte (583).
    for (size_t piece : {1u, 7u, 63u, 64u, 100u, 583u}) {
        FrameAssembler a;
        size_t at = 0;
        bool complete = false;
        while (at < frame.size() && !complete) {
            complete = a.Append(frame.data() + at, std::min(piece, frame.size() - at));
            at += piece;
        }
        EXPECT_TRUE(complete) << piece;
        const std::vector<std::string> frames = a.TakeFrames();
        ASSERT_EQ(frames.size(), 1u) << piece;
        ReceivedFrame f;
        ASSERT_TRUE(ParseFrame(frames[0], f));
        TaskRecord back;
        std::memcpy(back.bytes.data(), f.message.data.data(), kTaskRecordSize);
        EXPECT_EQ(back.TaskId(), 77) << piece;
        EXPECT_EQ(back.Program(), "PICK");
    }

    // Frames written together are each taken, whatever pieces they come in;
    // one connection carries a bounded number of them.
    for (size_t piece : {1u, 100u, 584u, 1000u}) {
        const std::string two = frame + frame;
        FrameAssembler a;
        std::vector<std::string> got;
        for (size_t at = 0; at < two.size(); at += piece) {
            a.Append(two.data() + at, std::min(piece, two.size() - at));
            for (std::string &f : a.TakeFrames())
                got.push_back(f);
        }
        // Still true after the frames have been taken out.
        EXPECT_TRUE(a.IsComplete()) << piece;
        EXPECT_EQ(got, (std::vector<std::string>{frame, frame})) << piece;
    }
    std::string flood;
    // The "<=" makes one frame more than the limit, and exactly that one must be counted as
    // dropped.
    for (size_t i = 0; i <= FrameAssembler::kMaxFramesPerConnection; ++i)
        flood += frame;
    FrameAssembler bounded;
    EXPECT_TRUE(bounded.Append(flood.data(), flood.size()));
    EXPECT_EQ(bounded.TakeFrames().size(), FrameAssembler::kMaxFramesPerConnection);
    EXPECT_EQ(bounded.DroppedBytes(), frame.size());

    // A text frame ends only when its sender closes, and never grows
    // beyond the largest frame.
    FrameAssembler text;
    EXPECT_FALSE(text.Append("VB/idwm 2033", 12));
    const std::string big(5000, 'x');
    // Now 5012 bytes have come in. Reaching the size limit completes the frame without a close;
    // the first kMaxFrameSize bytes are kept and the others counted.
    EXPECT_TRUE(text.Append(big.data(), big.size()));
    const std::vector<std::string> cut = text.TakeFrames();
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].size(), kMaxFrameSize);
    EXPECT_EQ(text.DroppedBytes(), 12 + big.size() - kMaxFrameSize);

    // Shorter than a header: nothing to deliver.
    ReceivedFrame f;
    EXPECT_FALSE(ParseFrame(frame.substr(0, 63), f));
    // A short message is filled with zeros.
    ASSERT_TRUE(ParseFrame(frame.substr(0, 64 + 10), f));
    // The 10 bytes behind the header hold the id and 8 bytes of data. The length field, at message
    // byte 514, never came and reads as zero.
    EXPECT_EQ(f.message.dataLength, 0);
}

TEST(DbfTable, ReadsFieldsAndRecords)
{
    // The first name fills its 20 bytes to the last, so the reader has to end it by the field's
    // width.
    const std::string bytes = celltest::DbfBytes(
        {{"PART", 20}, {"ID", 5}}, {{"GEAR WHEEL LONG NAME", "12"}, {"SHAFT", " -7"}, {"", ""}});
    DbfTable t;
    ASSERT_TRUE(t.Parse(bytes)) << t.Error();
    EXPECT_EQ(t.RecordCount(), 3u);
    // Field names are found whatever their case.
    EXPECT_EQ(t.FieldIndex("id"), 1);
    EXPECT_EQ(t.FieldIndex("NOPE"), -1);
    EXPECT_EQ(t.Text(0, 0), "GEAR WHEEL LONG NAME");
    EXPECT_EQ(t.Integer(0, 1), 12);
    EXPECT_EQ(t.Integer(1, 1), -7);
    // An empty number reads as 0, so a caller cannot tell it from a stored zero.
    EXPECT_EQ(t.Integer(2, 1), 0);
    EXPECT_EQ(t.Text(3, 0), "") << "beyond the last record";
    EXPECT_EQ(t.Text(0, 2), "") << "beyond the last field";
}

TEST(DbfTable, DamagedTablesAreRefused)
{
    // Each case below damages its own copy of this table in one place, so a refusal can come from
    // that damage alone. A refused table must also give a reason and hold no records.
    const std::string good = celltest::DbfBytes({{"A", 4}, {"B", 4}}, {{"1", "2"}, {"3", "4"}});
    struct Case
    {
        const char *what;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", ""});
    cases.push_back({"header only", good.substr(0, 20)});
    std::string moreRecords = good;
    moreRecords[4] = 50;
    cases.push_back({"more records than bytes", moreRecords});
    std::string hugeCount = good;
    // Sets the highest byte of the little-endian count, making it 0x7F000002. Multiplied by the
    // record length, that no longer fits 32 bits, and a wrapped product could look small enough
    // for the file.
    hugeCount[7] = char(0x7f);
    cases.push_back({"record count overflowing", hugeCount});
    std::string badLength = good;
    // A record is one deletion mark and the two 4-byte fields, 9 bytes in all.
    badLength[10] = 3;
    cases.push_back({"record length not the sum of fields", badLength});
    std::string noEnd = good;
    // The field list ends behind the 32-byte header and two 32-byte descriptors, at byte 96.
    noEnd[32 + 64] = 'X';
    cases.push_back({"no end of the field list", noEnd});
    std::string headerBeyond = good;
    // Both bytes together claim a header of 32767 bytes.
    headerBeyond[8] = char(0xff);
    headerBeyond[9] = char(0x7f);
    cases.push_back({"header longer than the file", headerBeyond});
    for (const Case &c : cases) {
        DbfTable t;
        EXPECT_FALSE(t.Parse(c.bytes)) << c.what;
        EXPECT_FALSE(t.Error().empty()) << c.what;
        EXPECT_EQ(t.RecordCount(), 0u) << c.what;
    }
    DbfTable missing;
    EXPECT_FALSE(missing.Open("/nonexistent/vc2_wm.dbf"));
}

} // namespace
