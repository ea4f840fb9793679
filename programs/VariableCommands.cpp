// The message commands (to the Messages window, to the log, or both) and the
// parameter-set commands of the variables family.
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr int16_t kPrintToScreen = 66;
constexpr int16_t kPrintToLog = 67;
constexpr int16_t kPrintToScreenLog = 68;
// [bytes] a printed message, its terminator included.
constexpr size_t kMaxMessageBytes = 512;

// The local date as MM/DD/YY and time as HH:MM:SS.
void LocalDateAndTime(std::string &date, std::string &time)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", local.tm_mon + 1, local.tm_mday,
                  local.tm_year % 100);
    date = buffer;
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min,
                  local.tm_sec);
    time = buffer;
}

// A plain decimal number, after one optional '-': digits and at most one
// '.', with at least one digit.
bool IsDecimalNumber(std::string text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    size_t i = text[0] == '-' ? 1 : 0;
    int digits = 0;
    int points = 0;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else if (text[i] == '.' && ++points == 1)
            continue;
        else
            return false;
    }
    return digits > 0;
}

} // namespace

int CProgramView::ReplaceQuotedNames(const std::string &text, std::string &out)
{
    std::string result;
    size_t cursor = 0; // just behind the last closing quote
    for (int n = 1; n <= ParameterEvaluator::kMaxQuotedParts; ++n) {
        std::string name;
        size_t open = 0;
        size_t close = 0;
        const int found = ParameterEvaluator::ExtractQuotedPart(text, n, name, &open, &close);
        if (found == n) {
            result.append(text, cursor, open - cursor);
            int32_t value = 0;
            if (!EvaluateParameter(name, &value, true))
                return 0;
            result += std::to_string(value);
            cursor = close + 1;
            continue;
        }
        // No pair at all, or an empty or open one first: the text as it is.
        // No further pair: the rest follows. An empty or open pair later
        // ends the message with the last replaced name.
        if (n == 1)
            result = text;
        else if (found == 0)
            result.append(text, cursor, std::string::npos);
        break;
    }
    if (result.size() > kMaxMessageBytes - 1)
        result.resize(kMaxMessageBytes - 1);
    out = result;
    return 1;
}

void CProgramView::SayInMessages(const std::string &text)
{
    std::string date;
    std::string time;
    LocalDateAndTime(date, time);
    ProgramHost &host = m_services.Host();
    host.addMessageLine(date, time, text);
    host.logMessage(1, text);
}

int CProgramView::PrintMessage(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    std::string date;
    std::string time;
    LocalDateAndTime(date, time);
    std::string message;
    if (!ReplaceQuotedNames(line.Parameter(0), message))
        return 0;
    ProgramHost &host = m_services.Host();
    if (line.code == kPrintToScreen || line.code == kPrintToScreenLog)
        host.addMessageLine(date, time, message);
    if (line.code == kPrintToLog || line.code == kPrintToScreenLog)
        host.logMessage(1, "DATE: " + date + "   TIME: " + time + "    MESSAGE: " + message);
    PostContinue();
    return 1;
}

int CProgramView::UseParameterSet(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    const std::string name = line.Parameter(0);
    const int done = m_services.Host().useParameterSet(name);
    if (done < 0)
        return 0;
    if (done == 0) {
        ShowErrorBox(FormatLanguageText(Text("ApplicationErrors", "InvalParSet"), {name}), true);
        return 0;
    }
    PostContinue();
    return 1;
}

int CProgramView::SetParameterValue(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    const std::string key = line.Parameter(0);
    std::string value = line.Parameter(2);
    if (!IsDecimalNumber(value)) {
        int32_t number = 0;
        if (!EvaluateParameter(value, &number, true))
            return 0;
        value = std::to_string(number);
    }
    const int done = m_services.Host().setParameterValue(line.Parameter(1), key, value);
    if (done < 0)
        return 0;
    if (done == 0) {
        ShowErrorBox(FormatLanguageText(Text("ApplicationErrors", "InvalPar2"), {key}), true);
        return 0;
    }
    PostContinue();
    return 1;
}
