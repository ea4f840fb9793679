#pragma once
// What the 3D cell window needs of the main frame. The shell implements it by
// forwarding; tests give a fake. Everything is called on the GUI thread.
#include "driver/ZR700.h"
#include "services/AppBoxes.h"

#include <string>

class QWidget;

class CellWindowHost
{
public:
    virtual ~CellWindowHost() = default;

    // The main window exists (start-up and shut-down have none).
    virtual bool hasMainWindow() const = 0;
    virtual QWidget *mainWindow() const = 0;
    // The frame's busy state (a run, a move or an initialisation).
    virtual bool isBusy() const = 0;
    // The frame's last report of the digital inputs.
    virtual DigitalIORecord inputMasks() const = 0;

    // The hardware set-up that a configuration stands for.
    virtual bool hardwareSetupFrom(const ConfigData &config, HardwareSetupData &out) const = 0;
    // The driver starts again with the set-up (the frame's own initialisation).
    virtual void initializeFromHardwareSetup(int16_t mode, const HardwareSetupData &setup) = 0;
    virtual void registerWatchCallbacks() = 0;
    // The cell mirrors the robot's joints (on-line, of a robot other than the
    // Yaskawa arm, only once it is homed).
    virtual bool cellFollowsJoints() const = 0;

    // Both jog windows end their jog.
    virtual void stopJogs() = 0;
    // The data dashboard no longer shows input (0-based) as forced.
    virtual void clearDashboardForced(int input) = 0;
    // The main 3D window was moved by the user.
    virtual void cellWindowMoved() = 0;

    // A message box owned by the main window, with the application caption.
    virtual void messageBox(const std::string &text, BoxIcon icon) = 0;
};
