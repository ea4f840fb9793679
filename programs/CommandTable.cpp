#include "programs/CommandTable.h"

#include "services/CommandStrings.h"
#include "services/INIFileService.h"
#include "platform/files/BoundedCopy.h"

#include <cstring>
#include <strings.h>

namespace {

bool IsOneOf(int value, std::initializer_list<int> set)
{
    for (int v : set)
        if (v == value)
            return true;
    return false;
}

} // namespace

const CommandDescriptor *CommandTable::Find(int code) const
{
    for (const CommandDescriptor &d : m_list)
        if (int(d.code) == code)
            return &d;
    return nullptr;
}

int CommandTable::FindByMnemonic(const std::string &text) const
{
    for (const CommandDescriptor &d : m_list)
        if (text == d.mnemonic)
            return d.code;
    return -1;
}

void CommandTable::Append(uint32_t stringId, uint16_t code)
{
    if (Find(code))
        return;
    CommandDescriptor d{};
    d.resourceId = stringId;
    d.code = code;
    const char *entry = LoadCommandString(stringId);
    char field[512];
    INIFileService::GetListField(entry, 2, field, sizeof field, ',');
    bounded::Copy(d.mnemonic, sizeof d.mnemonic, field);
    INIFileService::GetListField(entry, 3, field, sizeof field, ',');
    bounded::Copy(d.group, sizeof d.group, field);
    INIFileService::GetListField(entry, 5, field, sizeof field, ',');
    d.fillInList = strcasecmp(field, "FillInList") == 0 ? 1 : 0;

    char brief[56] = {};
    if (m_settings.GetCommandTemplate(stringId, "Brief", brief, sizeof brief)) {
        INIFileService::GetListField(brief, 1, field, sizeof field, ',');
        bounded::Copy(d.name, sizeof d.name, field);
        if (INIFileService::GetListField(brief, 2, field, sizeof field, ','))
            bounded::Copy(d.mnemonic, sizeof d.mnemonic, field);
    } else {
        // The text service gave the key itself.
        bounded::Copy(d.name, sizeof d.name, brief);
        bounded::Copy(d.mnemonic, sizeof d.mnemonic, "XX");
    }
    char show[162] = {};
    m_settings.GetCommandTemplate(stringId, "Show", show, sizeof show);
    d.hasParameters = std::strchr(show, '|') ? 1 : 0;
    m_list.push_back(d);
}

int CommandTable::RegisterCommand(uint32_t stringId, uint16_t code)
{
    if (!m_context.hasMainWindow)
        return 0;
    char letter;
    if (m_context.userLevel == 1)
        letter = 'A';
    else if (m_context.userLevel == 2 || m_context.userLevel == 3)
        letter = 'E';
    else
        return 0;
    int32_t allowed = 0;
    if (!m_settings.IsCommandAllowed(letter, code, &allowed) || !allowed)
        return 0;
    Append(stringId, code);
    return 1;
}

int CommandTable::BuildCommandList(const Context &context)
{
    m_context = context;
    m_list.clear();
    const int t = m_settings.GetSystemType();
    const MainIniSettings &s = m_settings.Settings();
    const auto tryAll = [this](std::initializer_list<std::pair<uint32_t, uint16_t>> entries) {
        for (const auto &[id, code] : entries)
            RegisterCommand(id, code);
    };
    // A partner command follows its first without a level check of its own.
    const auto tryPair = [this](uint32_t id, uint16_t code, uint32_t alsoId, uint16_t alsoCode) {
        if (RegisterCommand(id, code))
            Append(alsoId, alsoCode);
    };

    if (t != 100)
        tryAll({{148, 1}});
    if (t != 36 && t != 236)
        tryAll({{131, 2}, {132, 3}});
    tryAll({{134, 5}, {133, 4}, {135, 6}});
    if (t != 36 && t != 236) {
        if (t == 100)
            tryAll({{214, 98}, {236, 103}});
        else
            tryAll({{137, 8}, {214, 98}, {136, 7}, {138, 9}, {140, 11}, {139, 10}, {141, 12}});
    }
    if (!IsOneOf(t, {21, 36, 236, 100}))
        tryAll({{145, 16}, {146, 17}});
    if (t != 100)
        tryAll({{147, 18}});
    tryAll({{149, 19}});
    tryPair(153, 26, 154, 27);
    if (!IsOneOf(t, {21, 36, 236, 100}))
        tryAll({{155, 28}});
    if (t == 41 || t == 100)
        tryAll({{156, 45}});
    tryAll({{151, 24},
            {152, 25},
            {157, 30},
            {158, 31},
            {159, 32},
            {160, 33},
            {163, 36},
            {164, 37},
            {209, 93},
            {210, 94}});
    tryPair(166, 39, 165, 38);
    tryPair(167, 40, 168, 41);
    if (t != 100 && strcasecmp(s.ctrlType.c_str(), "VTLK") == 0)
        tryPair(169, 64, 170, 65);
    tryAll({{171, 42}, {215, 99}, {216, 100}, {217, 101}, {172, 43}, {173, 44}});
    tryAll({{177, 46}, {178, 47}, {179, 48}, {180, 49}, {181, 50}});
    if (RegisterCommand(182, 51)) {
        Append(183, 52);
        Append(184, 53);
    }
    tryAll({{187, 63}, {186, 62}, {174, 66}, {175, 67}, {176, 68}});
    if (t != 100 && s.advComm == 1)
        tryAll({{188, 69}, {189, 70}});
    for (uint16_t code = 71; code <= 77; ++code)
        RegisterCommand(190 + (code - 71), code);
    if (t != 100) {
        for (uint16_t code = 81; code <= 86; ++code)
            RegisterCommand(197 + (code - 81), code);
        tryAll({{218, 102}});
    }
    if (context.stationDriverMode)
        tryAll({{203, 87}, {212, 96}, {213, 97}});
    tryAll({{207, 91}, {211, 95}});
    if (s.yaskawaControllerSupport == 1)
        tryAll({{219, 200}, {221, 202}, {223, 204}, {222, 203}});
    if (s.krcSupport == 1)
        tryAll({{224, 300}, {225, 301}, {226, 302}});
    if (s.fanucSupport == 1)
        tryAll({{227, 310}, {228, 311}, {229, 312}});
    if (s.xtraDriveNumberOfAxes > 0)
        for (uint16_t code = 250; code <= 255; ++code)
            RegisterCommand(230 + (code - 250), code);
    return int(m_list.size());
}
