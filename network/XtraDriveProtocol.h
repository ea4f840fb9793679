#pragma once
// The messages of the XtraDrive serial line, built and parsed by our own
// code. Every message is printable text:
//   'N' LL body CS CR
// LL is the number of hex digits of the body (two hex digits), the body a
// row of bytes written as two hex digits each, and CS (two hex digits) the
// byte that makes the sum of LL, the body bytes and CS zero modulo 256.
// Request body: kind, sequence number, axis, then the command's arguments
// (numbers big-endian). Reply body: axis, kind, then the reply's fields.
#include <cstdint>
#include <string>
#include <vector>

namespace xtradrive {

// Command codes of the requests.
constexpr uint8_t kCmdControl = 'E';
constexpr uint8_t kCmdStop = 'T';
constexpr uint8_t kCmdRunProgram = 'N';
constexpr uint8_t kCmdReadVariable = 'H';
constexpr uint8_t kCmdReadArray = 0xA0;
constexpr uint8_t kCmdWriteVariable = 'Q';
constexpr uint8_t kCmdWriteArray = 0x9E;
constexpr uint8_t kCmdStatus = 'T'; // the command code a status poll is queued under
// The kind byte of a status poll request.
constexpr uint8_t kKindStatusPoll = 0x67;

// Kind bytes of the replies.
constexpr uint8_t kReplyStatus = 'S';      // flags
constexpr uint8_t kReplyAcknowledge = 'K'; // command, flags
constexpr uint8_t kReplyError = 'X';       // command, error code, flags
constexpr uint8_t kReplyValues = 'V';      // command, flags, count, {status, int32}...
constexpr uint8_t kReplyArray = 0xA0;      // index (16 bits), value (32 bits)

// Bits of the flags byte of a reply.
constexpr uint8_t kFlagNoEmergency = 0x01;
constexpr uint8_t kFlagControlOn = 0x02;
constexpr uint8_t kFlagAlarm = 0x04;      // must be clear for the axis to be ready
constexpr uint8_t kFlagServoReady = 0x08; // must be set for the axis to be ready
constexpr uint8_t kFlagProgramRunning = 0x10;

// Message types of a queued message.
constexpr uint8_t kTypeStatusPoll = 1;
constexpr uint8_t kTypeCommand = 2;

// The status request of the frame's control-on command: axis 0, its own
// sequence number, kept as the drives have always been sent it.
constexpr char kFixedStatusRequest[] = "N0667A700EC\r";

// The length of an array-element reply with its carriage return.
constexpr size_t kArrayReplyLength = 22;
// Bodies longer than this are refused: no reply of ours comes near it.
constexpr size_t kMaxBodyBytes = 100;

// Reply types, as the link tells them apart.
enum ReplyType : int32_t {
    kReplyTypeStatus = 0,
    kReplyTypeError = 1,
    kReplyTypeValues = 2,
    kReplyTypeAcknowledge = 3,
};

struct ReplyValue
{
    int16_t status = 0; // 0 valid
    int32_t value = 0;
};

// A reply as the link reads it.
struct Reply
{
    uint8_t axis = 0;
    int32_t type = kReplyTypeStatus;
    uint8_t command = 0;   // the command the reply answers
    uint8_t errorCode = 0; // error replies
    bool hasStatus = false; // the reply carries the axis's flags
    int16_t noEmergency = 0;
    int16_t controlOn = 0;
    int16_t alarm = 0;      // first further flag: must be 0
    int16_t servoReady = 0; // second further flag: must be non-zero
    int16_t programRunning = 0;
    int16_t checksumError = 0;
    std::string errorText;
    // Array-element replies.
    bool isArrayElement = false;
    uint16_t index = 0;
    std::vector<ReplyValue> values;
};

// A request's arguments.
struct Request
{
    uint8_t axis = 0;
    uint8_t sequence = 0;
    uint8_t kind = kKindStatusPoll; // a command code or the status poll
    std::vector<uint8_t> arguments;
};

// The message text of a request, its carriage return included.
std::string BuildMessage(const Request &request);
// The builders of the link's operations.
std::string StatusRequest(uint8_t axis, uint8_t sequence);
std::string ControlRequest(uint8_t axis, uint8_t sequence, int on); // any on but 1 is off
std::string StopRequest(uint8_t axis, uint8_t sequence);
std::string RunProgramRequest(uint8_t axis, uint8_t sequence, uint8_t label);
std::string ReadVariableRequest(uint8_t axis, uint8_t sequence, int16_t number);
std::string ReadArrayRequest(uint8_t axis, uint8_t sequence, uint16_t index);
std::string WriteVariableRequest(uint8_t axis, uint8_t sequence, int16_t number, int32_t value);
std::string WriteArrayRequest(uint8_t axis, uint8_t sequence, uint16_t index, int32_t value);

// Decodes the bytes of a framed text (requests or replies alike): false when
// it is not a whole message. checksumOk tells whether its checksum holds.
bool DecodeFrame(const std::string &text, std::vector<uint8_t> *body, bool *checksumOk);
// Frames a reply body (for the drives' side and the tests).
std::string EncodeFrame(const std::vector<uint8_t> &body);

// 0 when the reply was understood (a checksum error included: the reply's
// checksumError is then 1), else non-zero.
int ParseReply(const std::string &text, Reply *reply);

// The text of a drive's error code.
std::string ErrorText(uint8_t code);

} // namespace xtradrive
