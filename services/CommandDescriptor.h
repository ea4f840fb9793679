#pragma once
// One entry of the registered command list. Header-only: the settings
// service reads the list without linking the programs library.
#include <cstdint>
#include <vector>

#pragma pack(push, 1)
struct CommandDescriptor
{
    uint32_t resourceId; // the command's string id
    uint16_t code;
    char name[51];         // localized name
    char mnemonic[5];      // localized two-letter mnemonic
    char group[8];         // group code of the string table
    int32_t fillInList;    // 1: listed on the workspace's Commands page
    int32_t hasParameters; // 1: the display template holds a '|'
};
#pragma pack(pop)
static_assert(sizeof(CommandDescriptor) == 78);

using CommandList = std::vector<CommandDescriptor>;
