/*
 * Builds the list of robot commands on offer from the system type, the feature settings and the
 * caller's context. BuildCommandList walks the codes in a fixed order and passes them to
 * RegisterCommand, which asks the settings whether the user level may use the code. Append then
 * turns the command's text entry and its Brief and Show templates into a descriptor. Partner
 * commands go to Append directly and so share the permission of their leading command. The two
 * lookups scan the finished list from the front.
 */
#include "programs/CommandTable.h"

#include "programs/CommandCodes.h"

#include "services/CommandStrings.h"
#include "services/INIFileService.h"
#include "platform/files/BoundedCopy.h"

#include <cstring>
#include <strings.h>

namespace {

// Gives 0 for a code the table of command codes does not have.
uint32_t StringIdOf(uint16_t code)
{
    const lineexec::CommandCode *c = lineexec::FindCommandCode(code);
    return c ? c->stringId : 0;
}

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

// The first descriptor of a code stays: a second call for the same code changes nothing.
void CommandTable::Append(uint32_t stringId, uint16_t code)
{
    if (Find(code))
        return;
    CommandDescriptor d{};
    d.resourceId = stringId;
    d.code = code;
    // The entry is a comma-separated list: field 2 gives a provisional mnemonic, field 3 the group
    // and field 5 the FillInList mark, compared without regard to case.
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
        // A mnemonic in the Brief template replaces the one from the entry; without a second field
        // there, the entry's own stays.
        if (INIFileService::GetListField(brief, 2, field, sizeof field, ','))
            bounded::Copy(d.mnemonic, sizeof d.mnemonic, field);
    } else {
        // The text service gave the key itself.
        bounded::Copy(d.name, sizeof d.name, brief);
        bounded::Copy(d.mnemonic, sizeof d.mnemonic, "XX");
    }
    char show[162] = {};
    // The buffer starts zeroed and the result is not checked; a '|' in the template is what marks
    // a command as having parameters.
    m_settings.GetCommandTemplate(stringId, "Show", show, sizeof show);
    d.hasParameters = std::strchr(show, '|') ? 1 : 0;
    m_list.push_back(d);
}

// Returns 1 also when the code was already listed, so a partner command still follows it.
int CommandTable::RegisterCommand(uint32_t stringId, uint16_t code)
{
    if (!m_context.hasMainWindow)
        return 0;
    // Level 1 asks with 'A', levels 2 and 3 with 'E'; at another level nothing registers and the
    // list stays empty.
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
    // RegisterCommand reads the context from the member, so it must be stored before the first
    // code is tried.
    m_context = context;
    m_list.clear();
    const int t = m_settings.GetSystemType();
    const MainIniSettings &s = m_settings.Settings();
    // Each code's text comes from the one table of command codes.
    const auto registerCode = [this](uint16_t code) {
        return RegisterCommand(StringIdOf(code), code);
    };
    const auto tryAll = [&registerCode](std::initializer_list<uint16_t> codes) {
        for (uint16_t code : codes)
            registerCode(code);
    };
    // A partner command follows its first without a level check of its own.
    const auto tryPair = [this, &registerCode](uint16_t code, uint16_t alsoCode) {
        if (registerCode(code))
            Append(StringIdOf(alsoCode), alsoCode);
    };

    // The order of the calls is the order of the list, and FindByMnemonic returns the first match.
    // Type 100, for example, skips 1 and tries 2, 3, 5, 4, 6, 98 and 103, while type 36 tries 1,
    // 5, 4 and 6 and then goes on to 18.
    if (t != 100)
        tryAll({1});
    if (t != 36 && t != 236)
        tryAll({2, 3});
    tryAll({5, 4, 6});
    if (t != 36 && t != 236) {
        if (t == 100)
            tryAll({98, 103});
        else
            tryAll({8, 98, 7, 9, 11, 10, 12});
    }
    if (!IsOneOf(t, {21, 36, 236, 100}))
        tryAll({16, 17});
    if (t != 100)
        tryAll({18});
    tryAll({19});
    tryPair(26, 27);
    if (!IsOneOf(t, {21, 36, 236, 100}))
        tryAll({28});
    if (t == 41 || t == 100)
        tryAll({45});
    tryAll({24, 25, 30, 31, 32, 33, 36, 37, 93, 94});
    tryPair(39, 38);
    tryPair(40, 41);
    if (t != 100 && strcasecmp(s.ctrlType.c_str(), "VTLK") == 0)
        tryPair(64, 65);
    tryAll({42, 99, 100, 101, 43, 44});
    tryAll({46, 47, 48, 49, 50});
    // 52 and 53 come along with 51 without a check of their own, as in tryPair but with two
    // partners.
    if (registerCode(51)) {
        Append(StringIdOf(52), 52);
        Append(StringIdOf(53), 53);
    }
    tryAll({63, 62, 66, 67, 68});
    if (t != 100 && s.advComm == 1)
        tryAll({69, 70});
    for (uint16_t code = 71; code <= 77; ++code)
        registerCode(code);
    if (t != 100) {
        for (uint16_t code = 81; code <= 86; ++code)
            registerCode(code);
        tryAll({102});
    }
    if (context.stationDriverMode)
        tryAll({87, 96, 97});
    tryAll({91, 95});
    if (s.yaskawaControllerSupport == 1)
        tryAll({200, 202, 204, 203});
    if (s.krcSupport == 1)
        tryAll({300, 301, 302});
    if (s.fanucSupport == 1)
        tryAll({310, 311, 312});
    if (s.xtraDriveNumberOfAxes > 0)
        for (uint16_t code = 250; code <= 255; ++code)
            registerCode(code);
    return int(m_list.size());
}
