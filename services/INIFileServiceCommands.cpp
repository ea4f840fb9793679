// Command texts of the settings service: availability by user level, the
// localized command texts and the display text of a program line.
#include "services/INIFileService.h"

#include "services/CommandDescriptor.h"
#include "services/CommandStrings.h"
#include "services/ProgramLine.h"
#include "platform/files/BoundedCopy.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Replaces every |n of the text by value. A '|' followed by any other
// character is copied together with it, so "||1" holds no placeholder, and
// the inserted value is not scanned again in this pass.
std::string Substitute(const std::string &text, int n, const std::string &value)
{
    std::string result;
    result.reserve(text.size() + value.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '|' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next >= '0' && next <= '9' && next - '0' == n)
                result += value;
            else
                result.append(text, i, 2);
            ++i;
            continue;
        }
        result += text[i];
    }
    return result;
}

bool IsDigitsOnly(const char *text)
{
    for (const char *p = text; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

bool IsScriptExpression(const char *text)
{
    static const char kPrefix[] = "SCRIPT.";
    for (size_t i = 0; i < sizeof kPrefix - 1; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != kPrefix[i])
            return false;
    return true;
}

} // namespace

int INIFileService::IsCommandAllowed(char level, int32_t code, int32_t *allowed) const
{
    const auto &rows = kCommandLevels.rows;
    for (int i = 0; i < command_levels::kTableRows && i < 1000; ++i) {
        if (rows[i].code == 0)
            break;
        if (rows[i].level != level || rows[i].code != code)
            continue;
        if ((code == 69 || code == 70) && m_settings.advComm == 0)
            return 0;
        if (code >= 71 && code <= 80 && m_settings.glinmark == 0)
            return 0;
        if (allowed)
            *allowed = rows[i].allowed;
        return 1;
    }
    return 0;
}

int INIFileService::GetCommandTemplate(uint32_t stringId, const char *suffix, char *out,
                                       size_t size) const
{
    const std::string memo = std::to_string(stringId) + "|" + (suffix ? suffix : "");
    auto known = m_templates.find(memo);
    if (known == m_templates.end()) {
        char name[512] = {};
        GetListField(LoadCommandString(stringId), 1, name, sizeof name, ',');
        const std::string key = std::string(name) + (suffix ? suffix : "");
        const char *section = LoadCommandString(kCommandsSectionStringId);
        char text[1024] = {};
        const int found = GetText(section, key.c_str(), text, sizeof text);
        known = m_templates.emplace(memo, std::make_pair(found, std::string(text))).first;
    }
    // At most size - 1 characters, so the terminator stays inside the buffer.
    bounded::Copy(out, size, known->second.second);
    return known->second.first;
}

namespace {

// The display text with parameters substituted; values[] replaces the
// parameter texts when given. Null when the code is not registered.
bool MakeLineText(const INIFileService &service, const std::vector<CommandDescriptor> *list,
                  const ProgramLine &line, const std::string *values, std::string &text)
{
    if (!list)
        return false;
    const CommandDescriptor *descriptor = nullptr;
    for (const CommandDescriptor &d : *list) {
        if (int(d.code) == int(line.code)) {
            descriptor = &d;
            break;
        }
    }
    if (!descriptor)
        return false;
    const uint32_t id = descriptor->resourceId;
    char shown[256] = {};
    service.GetCommandTemplate(id, "Show", shown, sizeof shown);
    text = shown;
    const int count = std::min<int>(line.count, ProgramLine::kMaxParameters);
    for (int n = 1; n <= count; ++n)
        text = Substitute(text, n, values ? values[n - 1] : line.Parameter(n - 1));
    if (line.active == 0)
        text = "* " + text;
    return true;
}

} // namespace

int INIFileService::GetCommandLineText(const ProgramLine &line, char *out, size_t size) const
{
    std::string text;
    if (!MakeLineText(*this, m_commandList, line, nullptr, text)) {
        bounded::Copy(out, size, "");
        return 0;
    }
    bounded::Copy(out, size, text);
    return 1;
}

int INIFileService::GetCommandLineTextEvaluated(const ProgramLine &line, char *out, size_t size,
                                                const ParameterEvaluator &evaluate) const
{
    bounded::Copy(out, size, "");
    if (!evaluate)
        return 0;
    std::string values[ProgramLine::kMaxParameters];
    const int count = std::min<int>(line.count, ProgramLine::kMaxParameters);
    for (int i = 0; i < count; ++i) {
        values[i] = line.Parameter(i);
        // A script expression runs again when the line runs; evaluating it
        // here as well would repeat its side effects, so it is shown as text.
        if (IsDigitsOnly(values[i].c_str()) || IsScriptExpression(values[i].c_str()))
            continue;
        int32_t value = 0;
        if (!evaluate(values[i].c_str(), &value))
            return 0;
        values[i] = std::to_string(value);
    }
    std::string text;
    if (!MakeLineText(*this, m_commandList, line, values, text))
        return 0;
    bounded::Copy(out, size, text);
    return 1;
}
