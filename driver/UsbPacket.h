#pragma once
// The records exchanged with the maker's USB robot controller: the 44-byte
// command packet (a 56-byte long form exists), the 60-byte reply, the
// command letters with their trace names, and the axis-group rule. All
// multi-byte fields are little-endian; nothing here depends on the host's
// byte order or structure packing.
#include <cstddef>
#include <cstdint>
#include <string>

namespace driver::usb {

constexpr size_t kPacketSize = 44;
constexpr size_t kLongPacketSize = 56;
constexpr size_t kReplySize = 60;

// Command letters.
enum : uint8_t {
    kNoOperation = 13,
    kClearBuffer2 = 2,
    kSetAnalogOutput = 'A',
    kControl = 'B',
    kCancelHomingAndStop = 'C',
    kSetDigitalOutput = 'D',
    kMonitorHoming = 'F',
    kClearBuffer = 'G',
    kSetPosition = 'H',
    kInputAvailability = 'I',
    kInputMonitoring = 'L',
    kMode = 'O',
    kGetPwm = 'P',
    kReadLong = 'R',
    kSetAxisParameter = 'S',
    kStop = 'T',
    kStopUsbTest = 'U',
    kGetVersion = 'V',
    kWriteLong = 'W',
    kReset = 'Z',
    kGetAnalogOutput = 'a',
    kGetDigitalOutput = 'd',
    kClearIntegral = 'i',
    kSetGlobalParameter = 's',
};

// Reply results with a fixed meaning.
constexpr int32_t kEndOfMovement = 0x7FFFFFFE;
constexpr int32_t kNotFound = 0x7FFFFFFF;
constexpr int32_t kNotFoundAtEnd = 0x7FFFFFFD;

struct Packet
{
    uint8_t id = 0;
    uint8_t status = 0; // bit 0 "Clear buffer", bit 1 long form
    uint8_t tp = 0;     // one display byte for the teach pendant
    uint8_t serial = 0; // one byte for the serial channel
    uint8_t command = 0;
    uint8_t ax = 0; // axis mask
    uint16_t arg1 = 0;
    int32_t arg2 = 0;
    int32_t values[8] = {}; // set-points, or the PWM of an axis in torque mode
    // Bytes 44..55 of a long packet, carried through the queue unchanged.
    uint8_t longTail[kLongPacketSize - kPacketSize] = {};

    bool IsLong() const { return (status & 2) != 0; }
    size_t Size() const { return IsLong() ? kLongPacketSize : kPacketSize; }
};

// Writes the packet's Size() bytes into out (room for kLongPacketSize).
size_t EncodePacket(const Packet &p, uint8_t *out);
// Reads a packet of 44 or 56 bytes; false for any other size or a size that
// does not match the long-form flag.
bool DecodePacket(const uint8_t *data, size_t size, Packet &p);

struct AxisRecord
{
    int32_t encoder = 0;  // 24-bit two's complement, sign-extended
    int16_t posError = 0; // [encoder counts]
};

struct Reply
{
    uint8_t id = 0;
    uint8_t command = 0;
    uint8_t cmdId = 0;
    uint8_t status = 0; // bit 0 emergency, bit 2 control off, bits 4..7 a number
    uint8_t tp = 0;     // the teach pendant's key byte
    uint8_t unused = 0;
    uint16_t inputs = 0; // active low
    uint8_t analog[4] = {};
    int32_t result = 0;
    uint32_t axisBits = 0; // per axis n: 4n motion, 4n+1 impact, 4n+2 home switch, 4n+3 index pulse
    AxisRecord axes[8];

    bool Emergency() const { return (status & 1) != 0; }
    bool ControlOffByController() const { return (status & 4) != 0; }
    int StatusNumber() const { return status >> 4; }
    uint8_t Bits(int which) const; // which 0 motion, 1 impact, 2 home switch, 3 index pulse
};

// false unless size is exactly kReplySize.
bool DecodeReply(const uint8_t *data, size_t size, Reply &r);
void EncodeReply(const Reply &r, uint8_t out[kReplySize]);
int32_t Encoder24(const uint8_t bytes[3]);

// "'Command: (0x%02x)  <name>'"; unknown letters give "Unrecognized command'".
std::string CommandName(int letter);
// The trace text of a packet (short or long form).
std::string FormatPacket(const Packet &p);
// The trace text of a reply with the link's decoded switch and input words.
std::string FormatReply(const Reply &r, uint16_t digitalInputs);

// The axis mask of a group: '&' all eight; 'A', 'B', 'C' by the layout
// (firstB, firstC as axis numbers, firstC < 0 when there is no group C);
// 0..7 one axis; 0 for anything else or an empty group.
uint8_t GroupMask(int group, int noOfAxis, int firstB, int firstC);

} // namespace driver::usb
