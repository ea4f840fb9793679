#pragma once
// What the program windows and the command dialogs need from the main frame.
// The frame installs its own implementation; tests use a small fake.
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
    virtual bool isStationDriverMode() const { return false; }
    // The status text and the short hint of a command id.
    virtual std::string commandHint(int id, bool mini) const { return {}; }

    // Driver services, replaceable in tests.
    virtual int getConfig(ConfigData& out) const { return ::GetConfig(out); }
    virtual int deletePoints(const char* vector) const { return ::DeletePoint(vector, -1); }
    virtual int nextPoint(const char* vector, int16_t point, int16_t* next) const
    {
        return ::GetNextPoint(vector, point, next);
    }
    virtual void beep() const;

    // A closed task window was emptied: the run state and the task manager
    // forget it.
    virtual void taskWindowClosed(CProgramView* view) {}
    // The main program window was moved: the screen layout is no longer one
    // of the stored ones.
    virtual void mainProgramWindowMoved() {}
};
