#pragma once
// The input-interrupt attachments shared by every program view: for each of
// the first 16 digital inputs a subroutine for the on edge and one for the
// off edge, and whether the input's interrupts are armed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

struct InputInterruptSlot
{
    std::string name; // empty: no subroutine
    int32_t mode = 1; // 1 call it in the running program, 0 run it as a task
};

struct InputInterruptTables
{
    // Inputs above 16 have no slot: the commands refuse them.
    static constexpr int kInputs = 16;
    static constexpr int32_t kModeCall = 1;
    static constexpr int32_t kModeTask = 0;

    std::array<InputInterruptSlot, kInputs> on;
    std::array<InputInterruptSlot, kInputs> off;
    std::array<int32_t, kInputs> armed{};

    void Clear()
    {
        on = {};
        off = {};
        armed = {};
    }

    // How many inputs of a configuration have slots: the tables are never
    // indexed past their end, whatever the configuration says.
    static int SlotCount(int configuredInputs) { return std::clamp(configuredInputs, 0, kInputs); }
};
