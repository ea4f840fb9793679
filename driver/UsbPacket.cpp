// Byte-exact encoding of the USB controller's packets and replies.
#include "driver/UsbPacket.h"

#include <algorithm>

#include <cstdio>
#include <cstring>

namespace driver::usb {
namespace {

// Packets and replies carry their numbers low byte first. The shifts fix that order whatever the
// host's own byte order: 0x1234 is stored as 34 12.
void Put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint16_t Get16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t Get32(const uint8_t *p)
{
    // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Returns nullptr for an unlisted letter, so a caller has to test the result before building a
// string from it.
const char *LetterName(int letter)
{
    switch (letter) {
    case kNoOperation: return "No operation";
    case kClearBuffer2: return "Clear buffer2";
    case kSetAnalogOutput: return "Set analog output";
    case kControl: return "Control On_Off";
    case kCancelHomingAndStop: return "Cancel homing and stop";
    case kSetDigitalOutput: return "Set dig. output";
    case kMonitorHoming: return "Monitoring for homing";
    case kClearBuffer: return "Clear buffer";
    case kSetPosition: return "Set position";
    case kInputAvailability: return "Digital input availability";
    case kInputMonitoring: return "Digital input monitoring";
    case kMode: return "Mode";
    case kGetPwm: return "Get PWM";
    case kReadLong: return "Read Long";
    case kSetAxisParameter: return "Set axis parameter";
    case kStop: return "Stop";
    case kStopUsbTest: return "Stop USB test";
    case kGetVersion: return "Get Version";
    case kWriteLong: return "Write Long";
    case kReset: return "Reset";
    case kGetAnalogOutput: return "Get analog output";
    case kGetDigitalOutput: return "Get dig. output";
    case kClearIntegral: return "Clear integral";
    case kSetGlobalParameter: return "Set global parameter";
    default: return nullptr;
    }
}

} // namespace

// Returns the number of bytes written. The buffer must hold kLongPacketSize bytes when the packet
// is long, because the tail is then appended straight after the short layout.
size_t EncodePacket(const Packet &p, uint8_t *out)
{
    out[0] = p.id;
    out[1] = p.status;
    out[2] = p.tp;
    out[3] = p.serial;
    out[4] = p.command;
    out[5] = p.ax;
    Put16(out + 6, p.arg1);
    Put32(out + 8, uint32_t(p.arg2));
    for (int i = 0; i < 8; ++i)
        Put32(out + 12 + 4 * i, uint32_t(p.values[i]));
    if (!p.IsLong())
        return kPacketSize;
    std::memcpy(out + kPacketSize, p.longTail, sizeof p.longTail);
    return kLongPacketSize;
}

bool DecodePacket(const uint8_t *data, size_t size, Packet &p)
{
    if (size != kPacketSize && size != kLongPacketSize)
        return false;
    // Bit 1 of the status byte marks the long form and has to agree with the size received. A
    // short packet with status 0x02 is refused, as is a long one with that bit clear.
    if (((data[1] & 2) != 0) != (size == kLongPacketSize))
        return false;
    // Reached only after both checks, so a refused packet leaves the caller's p as it was. The
    // reset also keeps an old tail from surviving in a short packet.
    p = Packet();
    p.id = data[0];
    p.status = data[1];
    p.tp = data[2];
    p.serial = data[3];
    p.command = data[4];
    p.ax = data[5];
    p.arg1 = Get16(data + 6);
    p.arg2 = int32_t(Get32(data + 8));
    for (int i = 0; i < 8; ++i)
        p.values[i] = int32_t(Get32(data + 12 + 4 * i));
    if (size == kLongPacketSize)
        std::memcpy(p.longTail, data + kPacketSize, sizeof p.longTail);
    return true;
}

int32_t Encoder24(const uint8_t bytes[3])
{
    uint32_t v = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16);
    // Bit 23 is the sign of the 24-bit count and is copied into the upper byte. Bytes FF FF FF
    // give 0xFFFFFF, then 0xFFFFFFFF, which is -1; the range is -8388608 to 8388607.
    if (v & 0x800000u)
        v |= 0xFF000000u;
    return int32_t(v);
}

// Gathers one flag of every axis into a mask with bit n for axis n. axisBits holds four flags per
// axis, so which must be 0 to 3. With axisBits 0x404 and which 2, bits 2 and 10 are set, giving
// axes 0 and 2: mask 0x05.
uint8_t Reply::Bits(int which) const
{
    uint8_t mask = 0;
    for (int n = 0; n < 8; ++n)
        if (axisBits & (1u << (4 * n + which)))
            mask = uint8_t(mask | (1u << n));
    return mask;
}

// Accepts exactly kReplySize bytes; on null data or another size it returns false and leaves r
// unchanged.
bool DecodeReply(const uint8_t *data, size_t size, Reply &r)
{
    if (!data || size != kReplySize)
        return false;
    r = Reply();
    r.id = data[0];
    r.command = data[1];
    r.cmdId = data[2];
    r.status = data[3];
    r.tp = data[4];
    r.unused = data[5];
    r.inputs = Get16(data + 6);
    std::memcpy(r.analog, data + 8, 4);
    r.result = int32_t(Get32(data + 12));
    r.axisBits = Get32(data + 16);
    for (int n = 0; n < 8; ++n) {
        // Each axis takes five bytes from offset 20: three of encoder, then two of signed position
        // error. Axis 7 therefore fills bytes 55 to 59.
        const uint8_t *a = data + 20 + 5 * n;
        r.axes[n].encoder = Encoder24(a);
        r.axes[n].posError = int16_t(Get16(a + 3));
    }
    return true;
}

// Mirrors DecodeReply field by field, so a change of layout has to be made in both.
void EncodeReply(const Reply &r, uint8_t out[kReplySize])
{
    out[0] = r.id;
    out[1] = r.command;
    out[2] = r.cmdId;
    out[3] = r.status;
    out[4] = r.tp;
    out[5] = r.unused;
    Put16(out + 6, r.inputs);
    std::memcpy(out + 8, r.analog, 4);
    Put32(out + 12, uint32_t(r.result));
    Put32(out + 16, r.axisBits);
    for (int n = 0; n < 8; ++n) {
        uint8_t *a = out + 20 + 5 * n;
        // Only the low 24 bits are sent. An encoder outside the signed 24-bit range comes back
        // changed: 8388608 decodes as -8388608.
        const uint32_t e = uint32_t(r.axes[n].encoder);
        a[0] = uint8_t(e);
        a[1] = uint8_t(e >> 8);
        a[2] = uint8_t(e >> 16);
        Put16(a + 3, uint16_t(r.axes[n].posError));
    }
}

// The opening quote is in head and the closing one in either branch, so an unknown letter still
// gives a complete quoted text with its code.
std::string CommandName(int letter)
{
    char head[32];
    std::snprintf(head, sizeof head, "'Command: (0x%02x)  ", unsigned(letter & 0xFF));
    const char *name = LetterName(letter);
    return std::string(head) + (name ? std::string(name) + "'" : std::string("Unrecognized command'"));
}

std::string FormatPacket(const Packet &p)
{
    char text[512];
    if (!p.IsLong()) {
        std::snprintf(text, sizeof text,
                      "ID: %d Status: 0x%02x  %s  Ax: 0x%02x  Arg1: %d  Arg2: %ld  TP: 0x%02x   "
                      "Serial: 0x%02x\nEnc: %9ld  %9ld %9ld  %9ld %9ld  %9ld %9ld  %9ld",
                      p.id, p.status, CommandName(p.command).c_str(), p.ax, p.arg1, long(p.arg2),
                      p.tp, p.serial, long(p.values[0]), long(p.values[1]), long(p.values[2]),
                      long(p.values[3]), long(p.values[4]), long(p.values[5]), long(p.values[6]),
                      long(p.values[7]));
        return text;
    }
    // A long packet is printed from its encoded bytes, since its two halves do not follow the
    // fields of Packet.
    uint8_t raw[kLongPacketSize];
    EncodePacket(p, raw);
    std::string out;
    for (int half = 0; half < 2; ++half) {
        // Each half is 28 bytes: a 12-byte header and eight 16-bit values. The second begins at
        // offset 28, where EncodePacket puts values[4]. The status shown for both comes from
        // raw[1], the byte that describes the whole packet.
        const uint8_t *h = raw + 28 * half;
        long delta[8];
        for (int i = 0; i < 8; ++i)
            delta[i] = Get16(h + 12 + 2 * i);
        std::snprintf(text, sizeof text,
                      "%dID: %d Status: 0x%02x  %s  Ax: 0x%02x  Arg1: %d  Arg2: %d  TP: 0x%02x   "
                      "Serial: 0x%02x\nEncDelta: %9ld  %9ld %9ld  %9ld %9ld  %9ld %9ld  %9ld",
                      half + 1, h[0], raw[1], CommandName(h[4]).c_str(), h[5], Get16(h + 6),
                      int(int32_t(Get32(h + 8))), h[2], h[3], delta[0], delta[1], delta[2],
                      delta[3], delta[4], delta[5], delta[6], delta[7]);
        if (half)
            out += "\n";
        out += text;
    }
    return out;
}

// The digital inputs shown are the caller's argument; r.inputs is not printed.
std::string FormatReply(const Reply &r, uint16_t digitalInputs)
{
    char text[768];
    long enc[8], err[8];
    for (int i = 0; i < 8; ++i) {
        enc[i] = r.axes[i].encoder;
        err[i] = r.axes[i].posError;
    }
    std::snprintf(text, sizeof text,
                  "*** ID: %d  %s  CmdID: %d  USBB_Stat 0x%02x  Result: 0x%x(%d) TP: 0x%02x  Mot: "
                  "0x%02x  Home: 0x%02x  CPulse: 0x%02x  DigInp: 0x%02x\n*** Enc: %9ld %9ld %9ld "
                  "%9ld %9ld %9ld %9ld %9ld\n*** Err: %9ld %9ld %9ld %9ld %9ld %9ld %9ld %9ld",
                  r.id, CommandName(r.command).c_str(), r.cmdId, r.status, unsigned(r.result),
                  r.result, r.tp, r.Bits(0), r.Bits(2), r.Bits(3), digitalInputs, enc[0], enc[1],
                  enc[2], enc[3], enc[4], enc[5], enc[6], enc[7], err[0], err[1], err[2], err[3],
                  err[4], err[5], err[6], err[7]);
    return text;
}

// Turns a group into a mask with bit n for slot n. With 8 axes, firstB 6 and firstC -1, 'A' is
// slots 0 to 4 (0x1F), 'B' is slots 5 to 7 (0xE0) and 'C' is empty. With firstC 8, 'B' shrinks to
// 0x60 and 'C' is 0x80.
uint8_t GroupMask(int group, int noOfAxis, int firstB, int firstC)
{
    auto range = [](int from, int to) {
        uint8_t m = 0;
        for (int i = from < 0 ? 0 : from; i < to && i < 8; ++i)
            m = uint8_t(m | (1u << i));
        return m;
    };
    // First_B and First_C are axis numbers from 1: the groups are the same
    // slots as the motion object's (peripherals from slot First_B - 1).
    const int end = std::clamp(noOfAxis, 0, 8);
    const int b = std::clamp(firstB - 1, 0, end);
    // A negative firstC means there is no third group, so 'B' runs to the last axis. The lower
    // bound b keeps the groups from overlapping, and b never exceeds end, as std::clamp requires.
    const int c = firstC < 0 ? end : std::clamp(firstC - 1, b, end);
    // Values 0 to 7 name a single slot and are not checked against noOfAxis.
    if (group >= 0 && group <= 7)
        return uint8_t(1u << group);
    switch (group) {
    // All eight bits are set, whatever the number of axes.
    case '&': return 0xFF;
    case 'A': return range(0, b);
    case 'B': return range(b, c);
    case 'C': return firstC >= 0 ? range(c, end) : 0;
    default: return 0;
    }
}

} // namespace driver::usb
