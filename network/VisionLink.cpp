#include "network/VisionLink.h"

#include "platform/core/LocalChannel.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vision {

namespace {

struct CommandRow
{
    int code;
    const char *keyword;
};

const CommandRow kCommands[] = {
    {71, "SNAP"},        {72, "FINDOBJECT"}, {73, "FINDBLOBS"},   {74, "SETPOSITION"},
    {75, "RUNFUNCTION"}, {76, "GETVALUE"},   {77, "CHANGETABLE"},
};

struct KindRow
{
    const char *keyword;
    int kind;
};

const KindRow kKinds[] = {
    {"SNAP", kSnap},         {"FINDOBJECT", kFindObject}, {"FINDBLOBS", kFindBlobs},
    {"SETPOSITION", kSetPosition}, {"RUNFUNCTION", kRunFunction}, {"GETVALUE", kGetValue},
    {"CHANGETABLE", kChangeTable}, {"HERE", kHere},    {"SENDXYZ", kSendXyz},
    {"SENDENC", kSendEnc},
};

int32_t RoundNumber(const std::string &field)
{
    if (field.empty())
        return 0;
    // The "C" locale's decimal point, whatever the desktop's.
    const double value = std::strtod(field.c_str(), nullptr);
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value); // halves away from zero
    if (rounded >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (rounded <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(rounded);
}

} // namespace

bool IsPlainNumber(const std::string &text)
{
    int points = 0;
    for (char c : text) {
        if (c == '.') {
            if (++points > 1)
                return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string BuildCommand(int code, const std::string params[3], const int32_t values[3],
                         int paramCount)
{
    const char *keyword = nullptr;
    for (const CommandRow &row : kCommands)
        if (row.code == code)
            keyword = row.keyword;
    if (!keyword)
        return {};
    const auto number = [](int32_t v) { return std::to_string(v); };
    std::string a, b, c;
    switch (code) {
    case 71:
        if (paramCount > 0)
            a = params[0];
        break;
    case 72:
    case 73:
    case 75:
        a = params[0];
        b = params[1];
        c = params[2];
        break;
    case 74:
        a = number(values[0]);
        b = number(values[1]);
        c = number(values[2]);
        break;
    case 76:
        a = params[0];
        b = number(values[1]);
        c = params[2];
        break;
    case 77:
        a = number(values[0]);
        b = params[1];
        c = IsPlainNumber(params[2]) ? params[2] : number(values[2]);
        break;
    default:
        break;
    }
    return std::string(keyword) + "(" + a + "," + b + "," + c + ")";
}

int ParseReply(const std::string &whole, int32_t values[kMaxReplyNumbers], int *count)
{
    for (int i = 0; i < kMaxReplyNumbers; ++i)
        values[i] = 0;
    const std::string text = whole.substr(0, kMaxReplyChars);
    const size_t space = text.find(' ');
    const std::string keyword = text.substr(0, space);
    int kind = kUnknown;
    for (const KindRow &row : kKinds)
        if (keyword == row.keyword)
            kind = row.kind;
    int n = 0;
    if (space != std::string::npos) {
        size_t at = space + 1;
        while (n < kMaxReplyNumbers) {
            const size_t end = text.find(' ', at);
            values[n++] = RoundNumber(text.substr(at, end == std::string::npos ? end : end - at));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    }
    if (count)
        *count = n;
    return kind;
}

std::string PositionAnswer(const char *keyword, const int32_t values[8])
{
    std::string text = keyword;
    for (int i = 0; i < 8; ++i)
        text += " " + std::to_string(values[i]);
    return text;
}

QString ChannelName() { return platform::UserChannelName(QString::fromLatin1(kVisionWindowName)); }

bool Send(const std::string &text, const QString &channel, int timeoutMs)
{
    // The terminating NUL travels with the text.
    QByteArray data(text.c_str(), qsizetype(text.size() + 1));
    return platform::ChannelSend(channel, kCommandCode, data, timeoutMs, nullptr);
}

} // namespace vision
