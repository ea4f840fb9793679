// The USB controller's packets byte for byte, every sender's fields, and the
// reply decoding.
#include "UsbTestSupport.h"

#include "driver/UsbPacket.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace driver::usb;

namespace {

// The fixture gives each test its own link under the test settings; the UsbPacketBytes tests call
// the encoding functions directly.
class UsbPacketTest : public ::testing::Test
{
protected:
    UsbPacketTest() { link.SetControllerType(41); }

    // Copies the queued packet with a peek and then empties the queue, so that the next sender of
    // a table starts from an empty one. A failed peek is reported but does not return, and the
    // caller then gets a default packet.
    Packet Take()
    {
        Packet p;
        EXPECT_EQ(1, link.PeekPacket(p));
        link.ClearOutputQueue();
        return p;
    }

    // Declared before link, so the configuration is in place when the link is constructed and is
    // put back only after the link has been destroyed.
    UsbSettings settings;
    UsbLink link;
};

// The offsets follow from the field widths: id, status, tp, serial, command and ax take bytes 0 to
// 5, arg1 bytes 6 and 7, arg2 bytes 8 to 11, and values[i] starts at 12 + 4 * i. So values[7]
// fills bytes 40 to 43, the last of a short packet.
TEST(UsbPacketBytes, ShortPacketIsLittleEndianWithoutGaps)
{
    Packet p;
    p.id = 7;
    p.status = 1;
    p.tp = 0x41;
    p.serial = 0x42;
    p.command = 'S';
    p.ax = 0x80;
    p.arg1 = 0x1234;
    p.arg2 = -2;
    for (int i = 0; i < 8; ++i)
        p.values[i] = 0x01020304 * (i + 1);
    p.values[7] = -1;
    uint8_t raw[kLongPacketSize] = {};
    ASSERT_EQ(kPacketSize, EncodePacket(p, raw));
    const std::vector<uint8_t> head(raw, raw + 16);
    EXPECT_EQ((std::vector<uint8_t>{7, 1, 0x41, 0x42, 'S', 0x80, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF,
                                    0x04, 0x03, 0x02, 0x01}),
              head);
    EXPECT_EQ(0xFF, raw[40]);
    EXPECT_EQ(0xFF, raw[43]);
    Packet back;
    ASSERT_TRUE(DecodePacket(raw, kPacketSize, back));
    EXPECT_EQ(-1, back.values[7]);
    EXPECT_EQ(0x1234, back.arg1);
    EXPECT_FALSE(DecodePacket(raw, 43, back));
    EXPECT_FALSE(DecodePacket(raw, kLongPacketSize, back)); // the long flag is not set
}

// Status 2 marks a packet as long. Its twelve extra bytes follow the eight values at byte 44, so
// longTail[11], 0xA0 + 11 = 0xAB, lands in byte 55.
TEST(UsbPacketBytes, LongPacketCarriesAllFiftySixBytes)
{
    Packet p;
    p.status = 2;
    p.command = 13;
    for (int i = 0; i < 12; ++i)
        p.longTail[i] = uint8_t(0xA0 + i);
    uint8_t raw[kLongPacketSize] = {};
    ASSERT_EQ(kLongPacketSize, EncodePacket(p, raw));
    EXPECT_EQ(0xAB, raw[55]);
    Packet back;
    ASSERT_TRUE(DecodePacket(raw, kLongPacketSize, back));
    EXPECT_EQ(0xA0, back.longTail[0]);
    const std::string text = FormatPacket(back);
    EXPECT_EQ(0u, text.find("1ID: 0 Status: 0x02"));
    EXPECT_NE(std::string::npos, text.find("\n2ID: "));
}

// After the header come the result in bytes 12 to 15 and the axis bits in 16 to 19, four to an
// axis. From byte 20 each axis takes five bytes, three for the encoder and two for the position
// error, which makes 20 + 8 * 5 = 60 bytes.
TEST(UsbPacketBytes, ReplyFieldsAndTwentyFourBitEncoders)
{
    uint8_t raw[kReplySize] = {};
    raw[0] = 9;
    raw[1] = 'F';
    raw[2] = 8;
    raw[3] = 0x45;
    raw[4] = 0xC0;
    raw[6] = 0xFE; // input 0 active (active low)
    raw[7] = 0xFF;
    raw[12] = 0x78;
    raw[13] = 0x56;
    raw[14] = 0x34;
    raw[15] = 0x12;
    raw[16] = 0x06; // axis 0: impact and home switch
    raw[19] = 0x80; // axis 7: index pulse
    raw[20] = 0xFF;
    raw[21] = 0xFF;
    raw[22] = 0x7F; // 8388607
    raw[23] = 0x9C;
    raw[24] = 0xFF; // -100
    // Axis 1 starts at 20 + 5 = 25, so byte 27 is the high byte of its encoder and 0x80 there must
    // extend the sign.
    raw[27] = 0x80; // axis 1: -8388608
    Reply r;
    ASSERT_TRUE(DecodeReply(raw, kReplySize, r));
    EXPECT_FALSE(DecodeReply(raw, 59, r));
    ASSERT_TRUE(DecodeReply(raw, kReplySize, r));
    EXPECT_EQ(9, r.id);
    EXPECT_EQ(0x12345678, r.result);
    EXPECT_EQ(8388607, r.axes[0].encoder);
    EXPECT_EQ(-100, r.axes[0].posError);
    EXPECT_EQ(-8388608, r.axes[1].encoder);
    // Bits(n) collects bit n of each axis's four into a mask with one bit per axis. Byte 19 holds
    // axes 6 and 7, so its 0x80 is bit 3 of axis 7 and gives 0x80.
    EXPECT_EQ(0x01, r.Bits(1));
    EXPECT_EQ(0x01, r.Bits(2));
    EXPECT_EQ(0x80, r.Bits(3));
    EXPECT_TRUE(r.Emergency());
    EXPECT_TRUE(r.ControlOffByController());
    // The number is the high half of byte 3: 0x45 gives 4, and 0x11 further down gives 1.
    EXPECT_EQ(4, r.StatusNumber()); // thermal overload of axis 1
    uint8_t again[kReplySize];
    EncodeReply(r, again);
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + kReplySize), std::vector<uint8_t>(again, again + kReplySize));

    raw[3] = 0x11;
    ASSERT_TRUE(DecodeReply(raw, kReplySize, r));
    EXPECT_TRUE(r.Emergency());
    EXPECT_EQ(1, r.StatusNumber());
}

TEST(UsbPacketBytes, CommandNamesAndTraceLine)
{
    EXPECT_EQ("'Command: (0x0d)  No operation'", CommandName(13));
    EXPECT_EQ("'Command: (0x53)  Set axis parameter'", CommandName('S'));
    EXPECT_EQ("'Command: (0x02)  Clear buffer2'", CommandName(2));
    EXPECT_EQ("'Command: (0x55)  Stop USB test'", CommandName('U'));
    EXPECT_EQ("'Command: (0x71)  Unrecognized command'", CommandName('q'));
    Packet p;
    p.id = 3;
    p.command = 'T';
    p.ax = 0xFF;
    p.values[0] = 12;
    EXPECT_EQ("ID: 3 Status: 0x00  'Command: (0x54)  Stop'  Ax: 0xff  Arg1: 0  Arg2: 0  TP: 0x00   "
              "Serial: 0x00\nEnc:        12          0         0          0         0          0 "
              "        0          0",
              FormatPacket(p));
}

// Bit n of a mask is slot n, so slots 6 and 7 give 0xC0. A group may also be a slot number: 3
// gives 1 << 3 = 0x08, while 8, past the last slot, and the unknown letter X give an empty mask.
TEST(UsbPacketBytes, GroupMasks)
{
    struct Case
    {
        int group, noOfAxis, firstB, firstC;
        uint8_t mask;
    };
    // By hand from the configurations: axis numbers count from 1, so
    // First_B=7 makes axes 1-6 (slots 0-5) the robot and axes 7 up to
    // First_C - 1 (or NoOfAxis) the peripherals.
    const Case cases[] = {
        // The shipped six-axis robot: NoOfAxis=8, First_B=7, First_C=-1.
        {'&', 8, 7, -1, 0xFF},
        {'A', 8, 7, -1, 0x3F},
        {'B', 8, 7, -1, 0xC0},
        {'C', 8, 7, -1, 0x00},
        // A five-axis arm with its servo gripper as axis 6: NoOfAxis=8,
        // First_B=7, First_C=8: one peripheral, one independent axis.
        {'A', 8, 7, 8, 0x3F},
        {'B', 8, 7, 8, 0x40},
        {'C', 8, 7, 8, 0x80},
        // Four robot axes, axes 5 and 6 peripheral, 7 and 8 independent.
        {'A', 8, 5, 7, 0x0F},
        {'B', 8, 5, 7, 0x30},
        {'C', 8, 5, 7, 0xC0},
        // Six axes and no peripheral: group B has no axis.
        {'B', 6, 7, -1, 0x00},
        {3, 6, 7, -1, 0x08},
        {8, 8, 7, -1, 0x00},
        {'X', 8, 7, -1, 0x00},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.mask, GroupMask(c.group, c.noOfAxis, c.firstB, c.firstC)) << c.group;
}

// Each row queues one packet through one sender. The group masks depend on the fixture's settings:
// A is 0x3F and B 0xC0 because First_B is 7.
TEST_F(UsbPacketTest, EverySenderFillsItsFields)
{
    struct Case
    {
        const char *name;
        std::function<int(UsbLink &)> send;
        uint8_t command, status, ax;
        uint16_t arg1;
        int32_t arg2;
    };
    // Analog values grow from 12 to 16 bits: 0 stays 0, 1 becomes 1 * 16 + 15 = 31 and 4095
    // becomes 65535. An input is a bit of arg2, so input 31 gives the sign bit, INT_MIN. A
    // stop-over with second argument 0 sets the input's bit in both halves, 15 giving 0x80008000,
    // and with 1 only in the lower half. Axis 9 has no mask bit, yet its parameter is sent with ax
    // 0.
    const Case cases[] = {
        {"no operation", [](UsbLink &l) { return l.SendNoOperation(0); }, 13, 0, 0, 0, 0},
        {"analog 1", [](UsbLink &l) { return l.SetAnalogOutput(1, 1); }, 'A', 0, 0, 1, 31},
        {"analog 0", [](UsbLink &l) { return l.SetAnalogOutput(0, 0); }, 'A', 0, 0, 0, 0},
        {"analog max", [](UsbLink &l) { return l.SetAnalogOutput(0, 4095); }, 'A', 0, 0, 0, 65535},
        {"control B", [](UsbLink &l) { return l.SendControl('B', 1); }, 'B', 0, 0xC0, 1, 0},
        {"outputs", [](UsbLink &l) { return l.SetDigitalOutputs(0x8001); }, 'D', 0, 0, 0, 0x8001},
        {"monitor switch", [](UsbLink &l) { return l.MonitorHomeSwitch(2, 1); }, 'F', 0, 0x04, 'H', 1},
        {"monitor pulse", [](UsbLink &l) { return l.MonitorIndexPulse(2, 0); }, 'F', 0, 0x04, 'P', 0},
        {"monitor both", [](UsbLink &l) { return l.MonitorHomeSwitchAndIndexPulse(0, 1); }, 'F', 0, 1, 'G', 1},
        {"clear buffer", [](UsbLink &l) { return l.SendClearBuffer('A'); }, 'G', 1, 0, 'A', 0},
        {"set position", [](UsbLink &l) { return l.SendSetPosition(1, -500); }, 'H', 0, 2, 0, -500},
        {"availability 31", [](UsbLink &l) { return l.SetInputAvailability(31, 1); }, 'I', 0, 0, 0, INT_MIN},
        {"availability off", [](UsbLink &l) { return l.SetInputAvailability(3, 0); }, 'I', 0, 0, 0, 0},
        {"stop-over 15", [](UsbLink &l) { return l.StartInputStopover(15, 0); }, 'L', 0, 0xFF, 0, int32_t(0x80008000u)},
        {"stop-over on change", [](UsbLink &l) { return l.StartInputStopover(2, 1); }, 'L', 0, 0xFF, 0, 4},
        {"cease stop-over", [](UsbLink &l) { return l.CeaseInputStopover(2, 1); }, 'L', 0, 0, 0, 4},
        {"mode torque", [](UsbLink &l) { return l.SendMode(1, 3); }, 'O', 0, 0x08, 'T', 0},
        {"mode servo", [](UsbLink &l) { return l.SendMode(2, '&'); }, 'O', 0, 0xFF, 'S', 0},
        {"pwm", [](UsbLink &l) { return l.RequestPwm('A'); }, 'P', 0, 0x3F, 0, 0},
        {"read long 3", [](UsbLink &l) { return l.ReadLong(3); }, 'R', 0, 0, 3, 0},
        {"write long", [](UsbLink &l) { return l.WriteLong(0, 77); }, 'W', 0, 0, 0, 77},
        {"impact detect", [](UsbLink &l) { return l.SetImpactDetect(900, 4); }, 'S', 0, 0x10, 7, 900},
        {"axis 9 parameter", [](UsbLink &l) { return l.SetCPRAxis(5, 9); }, 'S', 0, 0, 12, 5},
        {"stop", [](UsbLink &l) { return l.SendStop('A'); }, 'T', 0, 0x3F, 0, 0},
        {"version", [](UsbLink &l) { return l.RequestVersion(); }, 'V', 0, 0, 0, 0},
        {"reset", [](UsbLink &l) { return l.SendReset(); }, 'Z', 0, 0, 0, 0},
        {"analog outputs", [](UsbLink &l) { return l.RequestAnalogOutputs(); }, 'a', 0, 0, 0, 0},
        {"digital outputs", [](UsbLink &l) { return l.RequestDigitalOutputs(); }, 'd', 0, 0, 0, 0},
        {"clear integral", [](UsbLink &l) { return l.SendClearIntegral(7); }, 'i', 0, 0x80, 0, 0},
        {"global", [](UsbLink &l) { return l.SetGlobalParameter(16); }, 's', 0, 0, 0, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A refused sender ends the whole test, since there would be no packet to take.
        ASSERT_EQ(1, c.send(link));
        const Packet p = Take();
        EXPECT_EQ(c.command, p.command);
        EXPECT_EQ(c.status, p.status);
        EXPECT_EQ(c.ax, p.ax);
        EXPECT_EQ(c.arg1, p.arg1);
        EXPECT_EQ(c.arg2, p.arg2);
        EXPECT_EQ(c.command, uint8_t(link.GetLastQueuedCommand()));
    }
}

TEST_F(UsbPacketTest, SendersRefuseWhatTheyCannotSend)
{
    struct Case
    {
        const char *name;
        std::function<int(UsbLink &)> send;
    };
    // With six axes and First_B still 7, axis 7 is past the count. Group C has no axis because
    // First_C is -1.
    driver::CONFIG().NoOfAxis = 6;
    const Case cases[] = {
        {"analog channel 2", [](UsbLink &l) { return l.SetAnalogOutput(2, 1); }},
        {"cancel on old firmware", [](UsbLink &l) { return l.SendCancelHomingAndStop('&'); }},
        {"monitor past the axes", [](UsbLink &l) { return l.MonitorHomeSwitch(7, 1); }},
        {"availability 32", [](UsbLink &l) { return l.SetInputAvailability(32, 1); }},
        {"stop-over 16", [](UsbLink &l) { return l.StartInputStopover(16, 0); }},
        {"mode 3", [](UsbLink &l) { return l.SendMode(3, '&'); }},
        {"control of no group", [](UsbLink &l) { return l.SendControl('C', 1); }},
        {"read long 4", [](UsbLink &l) { return l.ReadLong(4); }},
        {"write long -1", [](UsbLink &l) { return l.WriteLong(-1, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0, c.send(link));
        EXPECT_EQ(1, link.IsOutputQueueEmpty());
    }
    // The refused mode 3 must not have been noted for an axis either.
    for (uint8_t a = 0; a < 8; ++a)
        EXPECT_EQ(0, link.GetAxisMode(a));
    // An axis equal to the axis count is still accepted.
    EXPECT_EQ(1, link.MonitorHomeSwitch(6, 1));
}

// The link learns the firmware number from the result of a 'V' reply. 56 is still refused and 57
// is the first one accepted.
TEST_F(UsbPacketTest, CancelNeedsFirmwareAbove56AndGoesWithoutAxisForAllGroups)
{
    Reply r;
    r.command = 'V';
    r.result = 56;
    link.StoreReplyForTest(r, 0);
    EXPECT_EQ(0, link.SendCancelHomingAndStop('&'));
    r.result = 57;
    link.StoreReplyForTest(r, 0);
    ASSERT_EQ(1, link.SendCancelHomingAndStop('&'));
    const Packet p = Take();
    EXPECT_EQ('C', p.command);
    // The group & would give the mask 0xFF, but this command goes out with ax 0.
    EXPECT_EQ(0, p.ax);
}

TEST_F(UsbPacketTest, IdentifiersRunFrom1To255AndWrap)
{
    for (int i = 1; i <= 255; ++i) {
        ASSERT_EQ(1, link.SendNoOperation(0));
        ASSERT_EQ(i, link.GetCurID());
    }
    link.SendNoOperation(0);
    EXPECT_EQ(1, link.GetCurID());
    Packet p;
    ASSERT_EQ(1, link.TakePacket(p));
    EXPECT_EQ(1, p.id);
}

TEST_F(UsbPacketTest, QueueingNeedsOnLineAndAnOpenQueueExceptForTheYaskawaController)
{
    driver::CONFIG().mode = 2;
    EXPECT_EQ(0, link.SendStop('&'));
    link.SetControllerType(100);
    // For type 100 a send reports success without being on-line and queues nothing, so waiting for
    // the queue succeeds too.
    EXPECT_EQ(1, link.SendStop('&'));
    EXPECT_EQ(1, link.WaitQueueExecuted());
    EXPECT_EQ(1, link.IsOutputQueueEmpty());
    link.SetControllerType(41);
    // Back to mode 1, so that the refusal below comes from the closed link alone.
    driver::CONFIG().mode = 1;
    link.Close();
    EXPECT_EQ(0, link.SendStop('&'));
}

// Packets leave in the order they were queued: read, search, mode, position. The set points are
// given last, and yet the first packet already carries them.
TEST_F(UsbPacketTest, TakingAPacketAdjustsSlotsSearchesTorqueAndPositions)
{
    ASSERT_EQ(1, link.ReadLong(3));
    // GetCurID gives the identifier of the packet queued last, so it has to be read before the
    // next send; the replies below name their command by it.
    const uint8_t readId = link.GetCurID();
    ASSERT_EQ(1, link.MonitorIndexPulse(4, 1));
    const uint8_t searchId = link.GetCurID();
    link.SetTorquePwm(1, 1500);
    ASSERT_EQ(1, link.SendMode(1, 1));
    ASSERT_EQ(1, link.SendSetPosition(2, 4321));
    const int32_t sp[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(1, link.SetQueuedSetPoints(sp));

    Packet p;
    ASSERT_EQ(1, link.TakePacket(p));
    EXPECT_EQ(1, p.values[0]);
    EXPECT_EQ(1500, p.values[1]); // axis 1 is in torque mode from its queueing on
    // The reply to variable 3 lands in a slot of its own.
    Reply r;
    r.command = 'R';
    r.cmdId = readId;
    r.result = 99;
    link.StoreReplyForTest(r, readId);
    EXPECT_EQ(99, link.GetReadLongValue(3));
    EXPECT_EQ(-1, link.GetReadLongValue(4));

    ASSERT_EQ(1, link.TakePacket(p)); // the search
    // The reply has the command 'F' whether a pulse or a switch was searched for, so the link has
    // to tell the two apart by the search it sent. The home switch position still reads INT_MAX
    // because no switch was found.
    r.command = 'F';
    r.cmdId = searchId;
    r.result = 1234;
    link.StoreReplyForTest(r, searchId);
    EXPECT_EQ(1234, link.GetIndexPulseFoundPos());
    EXPECT_EQ(INT_MAX, link.GetHomeSwitchFoundPos());

    ASSERT_EQ(1, link.TakePacket(p)); // the mode packet carries the torque
    EXPECT_EQ(1500, p.values[1]);
    ASSERT_EQ(1, link.TakePacket(p)); // the position
    EXPECT_EQ(4321, p.values[2]);
    EXPECT_EQ(1500, p.values[1]);
}

// One waiting character of each kind goes with a packet, so the text AB needs two packets. Of
// 0x1FF only the low byte 0xFF is kept, and 0 is sent when no serial character is left.
TEST_F(UsbPacketTest, PendantAndSerialCharactersRideOnSetPointPackets)
{
    EXPECT_EQ(1, link.QueuePendantText("AB"));
    EXPECT_EQ(1, link.QueueSerialChar(0x1FF));
    const int32_t sp[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    ASSERT_EQ(1, link.SendSetPoints(sp, 0));
    ASSERT_EQ(1, link.SendSetPoints(sp, 0));
    Packet p;
    ASSERT_EQ(1, link.TakePacket(p));
    EXPECT_EQ('A', p.tp);
    EXPECT_EQ(0xFF, p.serial);
    EXPECT_EQ(80, p.values[7]);
    ASSERT_EQ(1, link.TakePacket(p));
    EXPECT_EQ('B', p.tp);
    EXPECT_EQ(0, p.serial);
    driver::CONFIG().linkUp = 0;
    EXPECT_EQ(0, link.QueuePendantChar('x'));
    EXPECT_EQ(1, link.IsPendantQueueEmpty());
}

TEST_F(UsbPacketTest, RepliesFeedTheLinkFields)
{
    Reply r;
    r.id = 5;
    r.command = 'a';
    r.cmdId = 4;
    // Both analog outputs come in one result, channel 0 in the low half, and the low four bits are
    // dropped: 0x0100 >> 4 = 0x10 and 0x0FF0 >> 4 = 0xFF.
    r.result = int32_t((0x0FF0u << 16) | 0x0100u);
    r.inputs = uint16_t(~0x0005u);
    r.analog[0] = 7;
    r.analog[1] = 8;
    r.analog[2] = 207;
    r.analog[3] = 255;
    r.axisBits = 0x00000060; // axis 1: impact and home switch
    link.StoreReplyForTest(r, 5);
    EXPECT_EQ(0x10, link.GetAnalogOutput(0));
    EXPECT_EQ(0xFF, link.GetAnalogOutput(1));
    EXPECT_EQ(0x0005, link.GetDigitalInputs());
    EXPECT_EQ(0x0005, link.GetInputChange(1));
    // Raw readings from 7 to 207 are stretched to 0 to 255: 8 gives 1 * 255 / 200, cut to 1, and a
    // raw 255 stays at the top.
    EXPECT_EQ(0, link.GetAnalogInput(0));
    EXPECT_EQ(1, link.GetAnalogInput(1));
    EXPECT_EQ(255, link.GetAnalogInput(2));
    EXPECT_EQ(255, link.GetAnalogInput(3));
    EXPECT_EQ(0x02, link.GetImpactMask());
    EXPECT_EQ(1, link.IsHomeSwitchOn(1));
    EXPECT_EQ(4, link.GetLastExecutedID());
    EXPECT_EQ(5, link.GetCameID());
}

} // namespace
