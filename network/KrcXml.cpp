/*
 * Builds the request texts for the KRC controller and takes its answers apart by plain string
 * search, without an XML parser. SplitMessages turns the stream into messages, keeping the
 * unfinished rest in the caller's pending string between calls. The readers then work on one
 * complete message, mostly through GetOperationElement, and ReadNumber turns the found text into a
 * number. Nothing is stored here, so the caller must pass the same pending string for the whole of
 * a connection's stream.
 */
#include "network/KrcXml.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace krcxml {

namespace {

const std::string kOpen = "<Kestrane>";
const std::string kClose = "</Kestrane>";
const char *const kSpace = " \t\r\n\v\f";

void Trim(std::string &text)
{
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(kSpace) + 1);
    text.erase(0, first);
}

// Moves what can never begin a message from the front of pending to
// discarded: up to the next opening tag, or all but a tail that may be the
// start of one.
void Resynchronise(std::string &pending, std::string &discarded, size_t from)
{
    // A caller whose pending begins with an opening tag passes that tag's length as from, so the
    // search finds the next tag and not the same one again.
    const size_t open = pending.find(kOpen, from);
    size_t keep = open;
    if (open == std::string::npos) {
        keep = pending.size();
        // Looks for the longest tail that equals the start of the tag, at most 9 characters
        // because a whole tag of 10 would have been found above. With "xx<Kes" the match comes at
        // n = 4, so "xx" is discarded and "<Kes" waits for the next chunk.
        for (size_t n = std::min(pending.size(), kOpen.size() - 1); n > 0; --n) {
            if (pending.compare(pending.size() - n, n, kOpen, 0, n) == 0) {
                keep = pending.size() - n;
                break;
            }
        }
    }
    discarded += pending.substr(0, keep);
    pending.erase(0, keep);
}

std::string Field(const char *name, const std::string &value)
{
    return std::string("<") + name + ">" + value + "</" + name + ">";
}

std::string Field(const char *name, int32_t value) { return Field(name, std::to_string(value)); }

} // namespace

// The tabs and line breaks differ between the four formats and belong to each text. The subprogram
// comes last here, while FormatRunSubprogram puts it right after the task.
std::string FormatPickOrPlace(const std::string &type, int32_t taskId, int32_t partId,
                              int32_t deviceId, int32_t position1, int32_t position2,
                              int32_t position3, const std::string &subprogram)
{
    return "<Kestrane>\r\n\t<Operation>\r\n\t\t" + Field("type", type) + "\r\n\t\t"
           + Field("taskID", taskId) + "\r\n\t\t" + Field("partID", partId) + "\r\n\t\t"
           + Field("deviceID", deviceId) + "\r\n\t\t" + Field("position1", position1) + "\r\n\t\t"
           + Field("position2", position2) + "\r\n\t\t" + Field("position3", position3) + "\r\n\t\t"
           + Field("subprogram", subprogram) + "\r\n\t</Operation>\r\n </Kestrane>\r\n";
}

std::string FormatRunSubprogram(const std::string &type, int32_t taskId,
                                const std::string &subprogram, int32_t parameter1,
                                int32_t parameter2, int32_t parameter3)
{
    return "<Kestrane>\r\n\t\t<Operation>\r\n\t\t\t" + Field("type", type) + "\r\n\t\t\t"
           + Field("taskID", taskId) + "\r\n\t\t\t" + Field("subprogram", subprogram) + "\r\n\t\t\t"
           + Field("parameter1", parameter1) + "\r\n\t\t\t" + Field("parameter2", parameter2)
           + "\r\n\t\t\t" + Field("parameter3", parameter3)
           + "\r\n\t\t</Operation>\r\n\t</Kestrane>\r\n";
}

std::string FormatControl(const std::string &type, int32_t state)
{
    return "<Kestrane>\r\n    <Operation>\r\n\t\t" + Field("type", type) + "\r\n\t\t"
           + Field("state", state) + "\r\n\t</Operation>\r\n  </Kestrane>\r\n";
}

// Unlike the other three requests, this one has no line break after the closing tag.
std::string FormatOperationType(const std::string &type)
{
    return "<Kestrane>\r\n\t<Operation>\r\n\t  " + Field("type", type)
           + "\r\n\t</Operation>\r\n\t</Kestrane>";
}

Framing SplitMessages(std::string &pending, const std::string &text)
{
    Framing result;
    pending += text;
    for (;;) {
        // White space in front of a message, such as the line break after the previous one, goes
        // here and is not reported as discarded.
        Trim(pending);
        if (pending.compare(0, kOpen.size(), kOpen) != 0) {
            // Afterwards pending either begins with a whole tag, and the loop goes on, or holds at
            // most a partial one, and the loop waits for more text.
            Resynchronise(pending, result.discarded, 0);
            if (pending.compare(0, kOpen.size(), kOpen) != 0)
                break; // at most the start of a tag is left
            continue;
        }
        const size_t close = pending.find(kClose, kOpen.size());
        const size_t reopen = pending.find(kOpen, kOpen.size());
        // Without this the broken message and its successor would come out as one, and the readers
        // would find the fields of the broken one first. In "<Kestrane>a<Kestrane>b</Kestrane>"
        // reopen is 11 and close is 22, so the first 11 characters are discarded and the rest is a
        // message.
        if (reopen != std::string::npos && (close == std::string::npos || reopen < close)) {
            // A message that never ended: the next one starts here.
            Resynchronise(pending, result.discarded, kOpen.size());
            continue;
        }
        if (close == std::string::npos) {
            // Tested only while the closing tag is missing. Exactly kMaxMessage bytes may still
            // wait; one more drops the whole text, and framing starts again with the next chunk.
            if (pending.size() > kMaxMessage) {
                result.overlong = true;
                result.discarded += pending;
                pending.clear();
            }
            break;
        }
        const size_t end = close + kClose.size();
        result.messages.push_back(pending.substr(0, end));
        pending.erase(0, end);
    }
    return result;
}

// The value is returned untrimmed, and an empty element looks the same as a missing one. For
// "<taskID>12</taskID>" gt is 7 and close is 10, so the two characters from index 8 are returned.
std::string GetElement(const std::string &message, const std::string &tag)
{
    const size_t open = message.find("<" + tag);
    if (open == std::string::npos)
        return {};
    const size_t gt = message.find('>', open + 1 + tag.size());
    if (gt == std::string::npos)
        return {};
    const size_t close = message.find("</" + tag, gt + 1);
    if (close == std::string::npos)
        return {};
    return message.substr(gt + 1, close - gt - 1);
}

// Searching the contents of Operation keeps elements outside it from being found. Without an
// Operation element the inner search runs on an empty string and gives an empty result.
std::string GetOperationElement(const std::string &message, const std::string &tag)
{
    return GetElement(GetElement(message, "Operation"), tag);
}

std::string GetType(const std::string &message) { return GetOperationElement(message, "type"); }

int32_t GetTaskID(const std::string &message)
{
    return ReadNumber(GetOperationElement(message, "taskID"));
}

int32_t GetNotification(const std::string &message)
{
    return ReadNumber(GetOperationElement(message, "krcNotification"));
}

std::string GetSubroutineName(const std::string &message)
{
    return GetOperationElement(message, "KestraneSubroutineName");
}

std::string GetText(const std::string &message) { return GetOperationElement(message, "text"); }

// Action 1 prints, 2 logs and 3 does both; a missing action reads as 0 and does neither.
bool IsPrintAction(const std::string &message)
{
    const int32_t action = ReadNumber(GetOperationElement(message, "action"));
    return action == 1 || action == 3;
}

bool IsLogAction(const std::string &message)
{
    const int32_t action = ReadNumber(GetElement(message, "action"));
    return action == 2 || action == 3;
}

int32_t ReadNumber(const std::string &text)
{
    errno = 0;
    // Read wider than the result so that the range can be tested before narrowing: "99999999999"
    // becomes 2147483647. strtoll itself stops at the ends of its range, so even longer numbers
    // end up at the same limits. Text after the digits is ignored, and "12ab" gives 12.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

} // namespace krcxml
