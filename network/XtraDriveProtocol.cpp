/*
 * Turns requests into the line's framed hex text and received text back into reply fields. Going
 * out, each request builder packs its arguments big-endian and passes through Command and
 * BuildMessage to EncodeFrame, which adds length, checksum and carriage return. Coming in,
 * ParseReply has DecodeFrame check and unpack the frame, then picks the fields by the reply's kind
 * byte. Nothing is kept between calls, so the caller supplies the sequence number and must match
 * replies to requests itself.
 */
#include "network/XtraDriveProtocol.h"

#include <cstdio>

namespace xtradrive {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads two digits as one byte. On a short text or a non-hex character it returns false and leaves
// *out untouched.
bool HexByte(const std::string &text, size_t at, uint8_t *out)
{
    if (at + 2 > text.size())
        return false;
    const int high = HexDigit(text[at]);
    const int low = HexDigit(text[at + 1]);
    if (high < 0 || low < 0)
        return false;
    *out = uint8_t(high * 16 + low);
    return true;
}

void AppendHex(std::string &text, uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
}

void Put16(std::vector<uint8_t> &bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value >> 8));
    bytes.push_back(uint8_t(value));
}

void Put32(std::vector<uint8_t> &bytes, uint32_t value)
{
    // High byte first, so -2, passed as 0xFFFFFFFE, goes out as FF FF FF FE.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

uint32_t Get32(const std::vector<uint8_t> &bytes, size_t at)
{
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8
           | uint32_t(bytes[at + 3]);
}

void ReadFlags(uint8_t flags, Reply *reply)
{
    // Tells a reply whose flags are all clear from one that carries no flags, such as an array
    // element.
    reply->hasStatus = true;
    reply->noEmergency = (flags & kFlagNoEmergency) ? 1 : 0;
    reply->controlOn = (flags & kFlagControlOn) ? 1 : 0;
    reply->alarm = (flags & kFlagAlarm) ? 1 : 0;
    reply->servoReady = (flags & kFlagServoReady) ? 1 : 0;
    reply->programRunning = (flags & kFlagProgramRunning) ? 1 : 0;
}

std::string Command(uint8_t kind, uint8_t sequence, uint8_t axis, std::vector<uint8_t> arguments)
{
    Request request;
    request.axis = axis;
    request.sequence = sequence;
    request.kind = kind;
    request.arguments = std::move(arguments);
    return BuildMessage(request);
}

} // namespace

// The length byte counts hex digits, two per body byte, so a body must stay within 127 bytes to
// fit it.
std::string EncodeFrame(const std::vector<uint8_t> &body)
{
    const uint8_t length = uint8_t(body.size() * 2);
    uint8_t sum = length;
    std::string text = "N";
    AppendHex(text, length);
    for (uint8_t byte : body) {
        AppendHex(text, byte);
        sum = uint8_t(sum + byte);
    }
    // The cast also covers a sum of 0, where 0x100 wraps to 00. For body 67 A7 00 the sum is
    // 06+67+A7+00 = 0x114, kept as 0x14, and the checksum is EC.
    AppendHex(text, uint8_t(0x100 - sum));
    text += '\r';
    return text;
}

std::string BuildMessage(const Request &request)
{
    std::vector<uint8_t> body;
    body.reserve(3 + request.arguments.size());
    // Requests put the kind first and the axis third, whereas replies start with the axis.
    body.push_back(request.kind);
    body.push_back(request.sequence);
    body.push_back(request.axis);
    for (uint8_t byte : request.arguments)
        body.push_back(byte);
    return EncodeFrame(body);
}

std::string StatusRequest(uint8_t axis, uint8_t sequence)
{
    // The kind must be kKindStatusPoll: kCmdStatus has the same value as kCmdStop and would build
    // a stop command.
    return Command(kKindStatusPoll, sequence, axis, {});
}

std::string ControlRequest(uint8_t axis, uint8_t sequence, int on)
{
    return Command(kCmdControl, sequence, axis, {uint8_t(on == 1 ? 1 : 0)});
}

std::string StopRequest(uint8_t axis, uint8_t sequence)
{
    return Command(kCmdStop, sequence, axis, {0});
}

std::string RunProgramRequest(uint8_t axis, uint8_t sequence, uint8_t label)
{
    return Command(kCmdRunProgram, sequence, axis, {label});
}

std::string ReadVariableRequest(uint8_t axis, uint8_t sequence, int16_t number)
{
    std::vector<uint8_t> arguments;
    // The cast keeps the bit pattern, so a negative variable number travels as two's complement:
    // -1 becomes FF FF.
    Put16(arguments, uint16_t(number));
    return Command(kCmdReadVariable, sequence, axis, arguments);
}

std::string ReadArrayRequest(uint8_t axis, uint8_t sequence, uint16_t index)
{
    std::vector<uint8_t> arguments;
    Put16(arguments, index);
    return Command(kCmdReadArray, sequence, axis, arguments);
}

std::string WriteVariableRequest(uint8_t axis, uint8_t sequence, int16_t number, int32_t value)
{
    std::vector<uint8_t> arguments;
    Put16(arguments, uint16_t(number));
    Put32(arguments, uint32_t(value));
    return Command(kCmdWriteVariable, sequence, axis, arguments);
}

std::string WriteArrayRequest(uint8_t axis, uint8_t sequence, uint16_t index, int32_t value)
{
    std::vector<uint8_t> arguments;
    Put16(arguments, index);
    Put32(arguments, uint32_t(value));
    return Command(kCmdWriteArray, sequence, axis, arguments);
}

// A bad checksum still returns true, with checksumOk false. After a false return the body may hold
// the bytes decoded before the bad digit, so it must not be used.
bool DecodeFrame(const std::string &text, std::vector<uint8_t> *body, bool *checksumOk)
{
    body->clear();
    *checksumOk = false;
    // 'N', LL, CS and the carriage return at least.
    if (text.size() < 6 || text[0] != 'N' || text.back() != '\r')
        return false;
    uint8_t length = 0;
    if (!HexByte(text, 1, &length) || length % 2 != 0 || length / 2 > kMaxBodyBytes)
        return false;
    // The size must match exactly, so lost characters or two messages run together are refused. A
    // length of 16 digits needs 22 characters.
    if (text.size() != size_t(1 + 2 + length + 2 + 1))
        return false;
    uint8_t sum = length;
    for (size_t at = 3; at < size_t(3 + length); at += 2) {
        uint8_t byte = 0;
        if (!HexByte(text, at, &byte))
            return false;
        body->push_back(byte);
        sum = uint8_t(sum + byte);
    }
    uint8_t check = 0;
    if (!HexByte(text, size_t(3 + length), &check))
        return false;
    *checksumOk = uint8_t(sum + check) == 0;
    return true;
}

// Non-zero results are 1 for a broken frame, 2 for a body too short to hold axis and kind, 3 for a
// wrong size for its kind and 4 for an unknown kind.
int ParseReply(const std::string &text, Reply *reply)
{
    *reply = Reply{};
    std::vector<uint8_t> body;
    bool checksumOk = false;
    if (!DecodeFrame(text, &body, &checksumOk))
        return 1;
    // No field is filled from a corrupted body, so the axis stays at its default 0 and says
    // nothing about the sender.
    if (!checksumOk) {
        reply->checksumError = 1;
        return 0;
    }
    if (body.size() < 2)
        return 2;
    reply->axis = body[0];
    const uint8_t kind = body[1];
    const size_t n = body.size();
    switch (kind) {
    case kReplyStatus:
        if (n != 3)
            return 3;
        reply->type = kReplyTypeStatus;
        ReadFlags(body[2], reply);
        return 0;
    case kReplyAcknowledge:
        if (n != 4)
            return 3;
        reply->type = kReplyTypeAcknowledge;
        reply->command = body[2];
        ReadFlags(body[3], reply);
        return 0;
    case kReplyError:
        if (n != 5)
            return 3;
        reply->type = kReplyTypeError;
        reply->command = body[2];
        reply->errorCode = body[3];
        reply->errorText = ErrorText(body[3]);
        ReadFlags(body[4], reply);
        return 0;
    case kReplyValues: {
        // The count byte has to exist before it is read. Each value then takes five bytes, a
        // status and a 32-bit number, so two values need a body of 15; a count of zero is accepted
        // and gives no values.
        if (n < 5)
            return 3;
        const size_t count = body[4];
        if (n != 5 + count * 5)
            return 3;
        reply->type = kReplyTypeValues;
        reply->command = body[2];
        ReadFlags(body[3], reply);
        for (size_t i = 0; i < count; ++i) {
            const size_t at = 5 + i * 5;
            reply->values.push_back(ReplyValue{int16_t(body[at]), int32_t(Get32(body, at + 1))});
        }
        return 0;
    }
    case kReplyArray:
        if (n != 8)
            return 3;
        // Reported under the same type as variable values, with isArrayElement to tell them apart.
        // This reply has no command, flags or status byte, so the command and a valid status of 0
        // are filled in here and hasStatus stays false.
        reply->type = kReplyTypeValues;
        reply->command = kCmdReadArray;
        reply->isArrayElement = true;
        reply->index = uint16_t(body[2] << 8 | body[3]);
        reply->values.push_back(ReplyValue{0, int32_t(Get32(body, 4))});
        return 0;
    default:
        return 4;
    }
}

std::string ErrorText(uint8_t code)
{
    switch (code) {
    case 1:
        return "Unknown command";
    case 2:
        return "Argument out of range";
    case 3:
        return "No such program";
    case 4:
        return "Axis not ready";
    case 5:
        return "Busy";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "Drive error %u", unsigned(code));
        return text;
    }
    }
}

} // namespace xtradrive
