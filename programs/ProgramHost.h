#pragma once
// What the program windows and the command dialogs need from the main frame.
// The frame installs its own implementation; tests use a small fake. Every
// method is pure, so a fake never falls through to the driver library.
#include "driver/ZR700.h"

#include <cstdint>
#include <string>

class QWidget;
class CProgramView;

class ProgramHost
{
public:
    virtual ~ProgramHost() = default;

    // The main window; null while there is none (nothing is registered then).
    virtual QWidget* mainWindow() const = 0;
    // A program runs, a move started from a window or a homing is under way.
    virtual bool isBusy() const = 0;
    virtual int16_t userLevel() const = 0;
    virtual bool isInsertMode() const = 0;
    virtual void toggleInsertMode() = 0;
    // Pane 0 is the message line.
    virtual void setStatusText(int pane, const std::string& text) = 0;
    virtual void setProjectModified() = 0;
    // Started by the cell-management station.
    virtual bool isStationDriverMode() const = 0;
    // The status text and the short hint of a command id.
    virtual std::string commandHint(int id, bool mini) const = 0;

    // Driver services.
    virtual int getConfig(ConfigData& out) const = 0;
    virtual int deletePoints(const char* vector) const = 0;
    virtual int nextPoint(const char* vector, int16_t point, int16_t* next) const = 0;
    virtual void beep() const = 0;

    // A closed task window was emptied: the run state and the task manager
    // forget it.
    virtual void taskWindowClosed(CProgramView* view) = 0;
    // The main program window was moved: the screen layout is no longer one
    // of the stored ones.
    virtual void mainProgramWindowMoved() = 0;
};
