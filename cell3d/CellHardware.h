#pragma once
// The cell's hardware as the driver must know it: the gripper, the devices of
// the peripheral axes and the devices driven by digital outputs, read from the
// cell file and merged into a set-up record built from the configuration.
#include "driver/ZR700.h"

#include <array>
#include <string>

// How a read ends.
enum class CellHardwareResult {
    Stopped,  // nothing to hand on (no configuration, unknown layout, no main window)
    Warned,   // on-line with a cell that does not match the controller's set-up
    Matching, // on-line with a cell that matches: nothing to change
    Handed,   // the record is to be handed to the driver
};

struct CellHardware
{
    // At most this many peripheral axes are kept from a cell.
    static constexpr int kMaxAxes = 4;

    HardwareSetupData setup;
    // Device of each peripheral axis, upper case; empty past the cell's axes.
    std::array<std::string, kMaxAxes> axisFiles;
    int axisCount = 0;
};

// Reads cellPath against the configuration. setupFromConfig is the record that
// the configuration stands for; mode is the driver's (1 on-line). The caller
// hands `hardware.setup` on when the result is Handed.
CellHardwareResult ReadCellHardware(const std::string &cellPath, const ConfigData &config,
                                    const HardwareSetupData &setupFromConfig, int16_t mode,
                                    bool hasMainWindow, CellHardware &hardware);
