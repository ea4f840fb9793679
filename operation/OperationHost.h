#pragma once
// What the positions, jog, teach and hardware-setup windows need of the main
// frame. The shell implements it over CMainFrame; tests give a small fake.
#include "driver/ZR700.h"

#include <cstdint>
#include <string>

class QWidget;

class OperationHost
{
public:
    virtual ~OperationHost() = default;

    virtual QWidget *mainWindow() const = 0;
    // The frame has finished its creation.
    virtual bool isCreated() const = 0;
    virtual bool isBusy() const = 0;
    // A move started from a window: busy until the driver reports its end.
    virtual void setBusyForMotion() = 0;
    // The same for a move of the given groups ("A", "B", "AB"): busy until
    // each of them has reported its end.
    virtual void setBusyForGroups(const char *groups) { setBusyForMotion(); }
    virtual bool isRobotHomed() const = 0;
    virtual int userLevel() const = 0; // 1 simple, 2 and 3 full
    virtual void setProjectModified() = 0;
    virtual bool isVirtualCellMismatch() const = 0;
    // 1 when the gripper command was given.
    virtual int operateGripper(int open) = 0;
    // The status bar's message line.
    virtual void setStatusText(const std::string &text) = 0;
    virtual void focusMainWindow() = 0;
    virtual uint32_t tickCount() const = 0; // [ms]

    // Screen layouts: a child window joins the frame's client area; moving
    // the positions window leaves the layout; a tool window that changed its
    // size has the default layout applied again when one is in force.
    virtual void addChildWindow(QWidget *window) = 0;
    virtual void childWindowMoved() = 0;
    virtual void toolWindowResized() = 0;

    // Hardware set-up.
    virtual void initializeFromHardwareSetup(int16_t mode, const HardwareSetupData &setup) = 0;
    virtual void setHomedState(int homed) = 0;
    virtual void setRobotChangeConfirmed(bool confirmed) = 0;
    virtual void setPeripheralsChanged(bool changed) = 0;
    // Closes the charts window when it is open.
    virtual void closeChartsWindow() = 0;
};
