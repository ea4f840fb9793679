#pragma once
// The registered command list: which commands of the robot language this
// installation offers, for its system type, optional features and the user
// level, with each command's localized name and mnemonic.
#include "services/CommandDescriptor.h"

#include <cstdint>
#include <string>

class INIFileService;

class CommandTable
{
public:
    // What registration depends on besides the settings.
    struct Context
    {
        bool hasMainWindow = false;
        int16_t userLevel = 1;          // 1-3
        bool stationDriverMode = false; // started by the cell-management station
    };

    explicit CommandTable(const INIFileService &settings)
        : m_settings(settings)
    {}

    // Clears the list and registers the commands; returns their number.
    int BuildCommandList(const Context &context);
    // Level check, then the descriptor is appended: 1 registered, 0 not.
    int RegisterCommand(uint32_t stringId, uint16_t code);

    int IsCommandRegistered(int code) const { return Find(code) ? 1 : 0; }
    // Copy out: the list is rebuilt whole on a level change.
    const CommandDescriptor *Find(int code) const;
    // The code of the first command whose mnemonic equals text exactly, or -1.
    int FindByMnemonic(const std::string &text) const;

    const CommandList &List() const { return m_list; }

private:
    void Append(uint32_t stringId, uint16_t code);

    const INIFileService &m_settings;
    Context m_context;
    CommandList m_list;
};
