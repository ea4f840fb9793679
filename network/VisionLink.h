#pragma once
// The vision link: short text commands to the vision program and its answers,
// over the per-user local channel that carries the programs' copy-data
// records. Commands go out under code 555 to the vision program's channel,
// named after its window; its answers arrive at the main window under 999.
#include <QString>

#include <cstdint>
#include <string>

namespace vision {

// The vision program's window title, which names its channel.
constexpr char kVisionWindowName[] = "Glinmark for Kestrane";
constexpr uint32_t kCommandCode = 555;
// An answer is read up to this many characters and numbers.
constexpr size_t kMaxReplyChars = 255;
constexpr int kMaxReplyNumbers = 10;
// How long the vision program may take to accept a text.
constexpr int kSendTimeoutMs = 5000; // [ms]

// Kinds of an answer: the command codes, 78 to 80 for the vision program's
// own requests, 0 for any other keyword.
enum ReplyKind : int {
    kUnknown = 0,
    kSnap = 71,
    kFindObject = 72,
    kFindBlobs = 73,
    kSetPosition = 74,
    kRunFunction = 75,
    kGetValue = 76,
    kChangeTable = 77,
    kHere = 78,
    kSendXyz = 79,
    kSendEnc = 80,
};

// A text of digits with at most one '.' (the empty text included).
bool IsPlainNumber(const std::string &text);

// The command text of a vision line (without its terminating NUL): params
// are the line's first three parameter texts as typed, values the numbers
// the interpreter evaluated, paramCount the line's parameter count. Empty
// for a code outside 71 to 77.
std::string BuildCommand(int code, const std::string params[3], const int32_t values[3],
                         int paramCount);

// Reads an answer: its kind and up to kMaxReplyNumbers numbers, each
// rounded to the nearest integer (halves away from zero).
int ParseReply(const std::string &text, int32_t values[kMaxReplyNumbers], int *count = nullptr);

// "XYZ v1 ... v8" and "ENC v1 ... v8".
std::string PositionAnswer(const char *keyword, const int32_t values[8]);

// The vision program's channel.
QString ChannelName();

// Sends a text (with its NUL) to the vision program and waits until it took
// it: false when it does not run or did not take the text in time.
bool Send(const std::string &text, const QString &channel = ChannelName(),
          int timeoutMs = kSendTimeoutMs);

} // namespace vision
