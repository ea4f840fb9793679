/*
 * Builds the hardware record for the driver in three steps: gripper, peripheral axes, then output
 * devices or a comparison with the controller's configuration. The gripper comes first because the
 * axis layout depends on its type. The axis files are read before the later exits, so they are
 * filled in even when the result is Stopped for want of a main window.
 */
#include "cell3d/CellHardware.h"

#include "platform/files/IniFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// Names in the record hold 15 characters and a terminator.
void CopyName(char (&to)[16], const std::string &from)
{
    std::memset(to, 0, sizeof to);
    // At most 15 characters are copied; the cleared last byte stays the terminator.
    std::memcpy(to, from.data(), std::min(from.size(), sizeof to - 1));
}

std::string Upper(std::string text)
{
    // toupper is undefined for negative values, which a plain char above 0x7F can be, so the
    // character goes through unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

std::string Name(const char (&name)[16]) { return std::string(name, strnlen(name, sizeof name)); }

} // namespace

CellHardwareResult ReadCellHardware(const std::string &cellPath, const ConfigData &config,
                                    const HardwareSetupData &setupFromConfig, int16_t mode,
                                    bool hasMainWindow, CellHardware &hardware)
{
    hardware = CellHardware{};
    HardwareSetupData &setup = hardware.setup;
    setup = setupFromConfig;
    // Names taken over from the configuration are cleared, so slots past the cell's own axes stay
    // blank.
    for (int i = 0; i < CellHardware::kMaxAxes; ++i)
        std::memset(setup.peripheralNames[i], 0, sizeof setup.peripheralNames[i]);

    const int16_t type = config.systemType;
    if (type == 100) {
        // The MHJF arm always carries its pneumatic gripper on output 1.
        setup.GripperType = 1;
        setup.DigOutputNumber = 1;
        setup.OutStateClosedGripper = 0;
        setup.Duration = 8;
    } else {
        const int32_t catalogue = ini::ReadInt(cellPath, "ROBOT1_Gripper", "GripperCatNum", 0);
        if (catalogue == 614 || catalogue == 633) {
            setup.GripperType = 1;
            setup.DigOutputNumber =
                int16_t(ini::ReadInt(cellPath, "ROBOT1_Gripper", "OutputNumber", 0));
        } else {
            setup.GripperType = 2;
            setup.DigOutputNumber = 0;
        }
        setup.OutStateClosedGripper =
            int16_t(ini::ReadInt(cellPath, "ROBOT1_Gripper", "OutStateCloseGrip", 0));
        setup.Duration = int16_t(ini::ReadInt(cellPath, "ROBOT1_Gripper", "Delay", 0));
    }

    int16_t first = 0;
    if (!ConfigData::GetAxisLayout(type, setup.GripperType, nullptr, nullptr, &first))
        return CellHardwareResult::Stopped;
    // The record and the document have room for four axes; a configuration
    // with more keeps its first four rather than writing past the end.
    const int axes = std::clamp(config.noOfAxis - first + 1, 0, CellHardware::kMaxAxes);
    // With noOfAxis 8 and first 7 this gives 8 - 7 + 1 = 2 axes, read from AxFile7 and AxFile8. A
    // configuration without peripheral axes gives zero or less, which the clamp turns into 0.
    hardware.axisCount = axes;
    for (int i = 0; i < axes; ++i) {
        const std::string key = "AxFile" + std::to_string(first + i);
        hardware.axisFiles[i] =
            Upper(ini::ReadString(cellPath, "Axes1", key, "NOC").substr(0, 255));
    }

    if (!hasMainWindow)
        return CellHardwareResult::Stopped;
    if (type == 100) {
        // Output k (from 1) drives the device in slot k-1: the driver counts
        // its outputs from 0, and the record has seventeen slots.
        const int outputs = std::clamp<int>(config.digitalOutputs, 0, 17);
        for (int k = 1; k <= outputs; ++k)
            CopyName(setup.outputDrivenDevices[k - 1],
                     ini::ReadString(cellPath, "DigitalI/O1", "OUT" + std::to_string(k), ""));
    } else if (mode == 1) {
        // The first two names are compared whatever the axis count; a slot without an axis is an
        // empty string here and matches only an empty name.
        const bool same =
            config.gripperType == setup.GripperType
            && strcasecmp(Name(config.peripheralNames[0]).c_str(), hardware.axisFiles[0].c_str())
                   == 0
            && strcasecmp(Name(config.peripheralNames[1]).c_str(), hardware.axisFiles[1].c_str())
                   == 0;
        return same ? CellHardwareResult::Matching : CellHardwareResult::Warned;
    }
    // Reached by type 100 in every mode, and by the other types only when not on-line.
    for (int i = 0; i < axes; ++i)
        CopyName(setup.peripheralNames[i], hardware.axisFiles[i]);
    return CellHardwareResult::Handed;
}
