#include "network/StationSetup.h"

#include "network/CellTexts.h"
#include "platform/core/Cp1252.h"
#include "platform/files/PathHelper.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <fstream>
#include <sstream>

namespace {
constexpr size_t kMaxLines = 100000; // a setup file is small; more is not one
constexpr size_t kMaxWord = 31;      // [characters]
} // namespace

int SetupCIMService::Load(const std::string &path)
{
    m_records.clear();
    std::ifstream in(paths::FindExisting(path));
    std::string line;
    while (in && m_records.size() < kMaxLines && std::getline(in, line)) {
        std::istringstream fields(line);
        Record r;
        std::string a, b;
        if (!(fields >> a))
            continue;
        fields >> b;
        r.number = int32_t(std::strtol(a.c_str(), nullptr, 10));
        r.second = int32_t(std::strtol(b.c_str(), nullptr, 10));
        for (std::string &w : r.words) {
            if (!(fields >> w))
                w.assign(1, '0');
            w = w.substr(0, kMaxWord);
        }
        m_records.push_back(r);
    }
    if (!m_records.empty()) {
        m_failures = 0;
        return 1;
    }
    // Which file, and why: the set-up path may name a folder or nothing.
    const char *reason = paths::IsDirectory(path)   ? "SetupIsFolder"
                         : !paths::FileExists(path) ? "SetupMissing"
                         : !in.eof()                ? "SetupUnreadable"
                                                    : "SetupNoEntries";
    Failed(cell::Format(cell::LanguageText("ApplicationStrings", "SetupFileUnusable"),
                        {paths::ToStored(path), cell::LanguageText("ApplicationStrings", reason)}));
    return 0;
}

int SetupCIMService::Unnamed(const std::string &settingsPath)
{
    m_records.clear();
    Failed(cell::Format(cell::LanguageText("ApplicationStrings", "SetupPathUnset"),
                        {paths::Native(settingsPath)}));
    return 0;
}

void SetupCIMService::Failed(const std::string &text)
{
    if (++m_failures < 2)
        return;
    m_failures = 1;
    AppMessageBox(text, g_iniService ? g_iniService->GetApplicationName() : std::string(),
                  BoxIcon::Stop);
}

char SetupCIMService::Lookup(int32_t number) const
{
    for (const Record &r : m_records)
        if (r.number == number)
            return r.words[2].empty() ? char(0) : r.words[2][0];
    return 0;
}

std::string SetupCIMService::ServiceName(char type)
{
    switch (type) {
    case 'C': case 'c': return "dde_plc";
    case 'J': case 'R': case 'j': case 'r': return "dde_dkl";
    case 'M': case 'm': return "dde_cnc";
    case 'V': case 'v': return "dde_rvp";
    default: return {};
    }
}

std::string SetupCIMService::KnotPrefix(char type)
{
    switch (type) {
    case 'C': case 'c': return "PLC";
    case 'J': case 'R': case 'j': case 'r': return "DKL";
    case 'M': case 'm': return "CNC";
    case 'V': case 'v': return "RVP";
    default: return {};
    }
}
