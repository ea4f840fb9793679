// Reading the cell manager's setup file and saying why one cannot be used.
#include "network/StationSetup.h"

#include "network/CellTexts.h"
#include "platform/core/Cp1252.h"
#include "platform/files/FileKind.h"
#include "platform/files/PathHelper.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <sstream>

namespace {
constexpr size_t kMaxLines = 100000; // a setup file is small; more is not one
constexpr size_t kMaxWord = 31;      // [characters]
} // namespace

int SetupCIMService::Load(const std::string &path)
{
    m_records.clear();
    // Read through the check every program file has: a pipe or a device in
    // the file's place would hold the start for good or fill the memory.
    const std::string file = paths::FindExisting(path);
    std::string text, why;
    const bool read = files::ReadWhole(file, &text, &why);
    std::istringstream in(text);
    std::string line;
    while (read && m_records.size() < kMaxLines && std::getline(in, line)) {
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
    // Which file, and why: the set-up path may name a folder, nothing, or
    // something that is no file.
    const std::string notAFile = files::NotAFile(file);
    const std::string reason =
        paths::IsDirectory(path) ? cell::LanguageText("ApplicationStrings", "SetupIsFolder")
        : !notAFile.empty()      ? notAFile
        : !paths::FileExists(path)
            ? cell::LanguageText("ApplicationStrings", "SetupMissing")
        : !read ? cell::LanguageText("ApplicationStrings", "SetupUnreadable")
                      + (why.empty() ? std::string() : " (" + why + ")")
                : cell::LanguageText("ApplicationStrings", "SetupNoEntries");
    Failed(cell::Format(cell::LanguageText("ApplicationStrings", "SetupFileUnusable"),
                        {paths::ForMessage(path), reason}));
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
