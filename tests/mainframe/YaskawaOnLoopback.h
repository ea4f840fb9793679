#pragma once
// The controller simulator on loopback as the shipped program's Yaskawa
// controller: the simulator on the Ethernet server, and the installation's
// settings pointed at it as a user sets them up.
#include "YaskawaSimulator.h"

#include "link/Tandrix32.h"
#include "platform/files/FolderUtils.h"
#include "platform/files/IniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

// Made before the program and gone after it, so that the program's last
// words to the controller find it. The link's time limits [ms] are those of
// a test: short, or far above a delay the simulator is given.
struct ControllerOnLoopback
{
    explicit ControllerOnLoopback(int byteMs = 300, int socketMs = 300, int lineMs = 1000)
    {
        sim.setAnswerAllVariables(true);
        sim.setIo(50066, 1);    // the home position is aligned
        sim.setIo(80020, 0x40); // no emergency stop
        started = sim.startServer();
        ::setenv("TANDRIX_PORT", std::to_string(sim.serverPort()).c_str(), 1);
        Tandrix32SetTestTimeouts(byteMs, socketMs, lineMs);
    }
    ~ControllerOnLoopback()
    {
        sim.stop();
        ::unsetenv("TANDRIX_PORT");
        Tandrix32SetTestTimeouts(0, 0, 0);
    }
    peers::YaskawaSimulator sim;
    bool started = false;
};

// The user's settings: the controller on the Ethernet server, and a start-up
// time-out that a loaded machine never meets, so that only an initialisation
// whose end is lost can reach it.
inline ::testing::AssertionResult UseControllerOnLoopback(const DataFolders &folders)
{
    const std::string settings = folders.data + "KSTR.INI";
    for (const auto &[key, value] :
         {std::pair{"YaskawaControllerSupport", "1"}, std::pair{"ComPortNumber", "0"},
          std::pair{"IPAddress", "127.0.0.1"}})
        if (!ini::WriteString(settings, "YaskawaController", key, value))
            return ::testing::AssertionFailure() << "cannot write " << settings;
    if (!ini::WriteString(settings, "GENERAL", "TimeInit", "90"))
        return ::testing::AssertionFailure() << "cannot write " << settings;
    return ::testing::AssertionSuccess();
}
