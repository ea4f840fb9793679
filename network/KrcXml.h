#pragma once
// The KRC controller's XML texts: the four requests exactly as the
// controller's program reads them, the framing of the received byte stream
// into messages and the reading of one element out of a message.
#include <cstdint>
#include <string>
#include <vector>

namespace krcxml {

std::string FormatPickOrPlace(const std::string &type, int32_t taskId, int32_t partId,
                              int32_t deviceId, int32_t position1, int32_t position2,
                              int32_t position3, const std::string &subprogram);
std::string FormatRunSubprogram(const std::string &type, int32_t taskId,
                                const std::string &subprogram, int32_t parameter1,
                                int32_t parameter2, int32_t parameter3);
std::string FormatControl(const std::string &type, int32_t state);
std::string FormatOperationType(const std::string &type);

// Longest message the link accepts; a peer that sends more without the
// closing tag is out of step and its text is dropped.
constexpr size_t kMaxMessage = 64 * 1024; // [bytes]

struct Framing
{
    std::vector<std::string> messages; // complete messages, in order
    std::string discarded;             // text that could never start a message
    bool overlong = false;             // an unterminated message grew too long
};

// Appends text to pending and cuts every complete message off it. Text in
// front of the opening tag is discarded up to the next one, so one stray
// byte does not block the link for the rest of the run.
Framing SplitMessages(std::string &pending, const std::string &text);

// The value between the element's opening and closing tag; empty when either
// is missing.
std::string GetElement(const std::string &message, const std::string &tag);
// An element of the Operation element.
std::string GetOperationElement(const std::string &message, const std::string &tag);
std::string GetType(const std::string &message);
int32_t GetTaskID(const std::string &message); // 0 when missing
int32_t GetNotification(const std::string &message);
std::string GetSubroutineName(const std::string &message);
std::string GetText(const std::string &message);
bool IsPrintAction(const std::string &message);
bool IsLogAction(const std::string &message);
// The usual decimal reading: white space, a sign, digits; 0 when there are
// none. Out-of-range values are held at the ends of the range.
int32_t ReadNumber(const std::string &text);

} // namespace krcxml
