#pragma once
// What the program windows and the command dialogs need from the main frame.
// The frame installs its own implementation; tests use a small fake. Every
// method is pure, so a fake never falls through to the driver library.
#include "driver/ZR700.h"
#include "services/AppMessages.h"
#include "services/ProgramLine.h"

#include <cstdint>
#include <string>

class QWidget;
class CProgramView;
namespace platform {
class ScriptHost;
}


class ProgramHost
{
public:
    virtual ~ProgramHost() = default;

    // The main window; null while there is none (nothing is registered then).
    virtual QWidget *mainWindow() const = 0;
    // A program runs, a move started from a window or a homing is under way.
    virtual bool isBusy() const = 0;
    virtual int16_t userLevel() const = 0;
    virtual bool isInsertMode() const = 0;
    virtual void toggleInsertMode() = 0;
    // Pane 0 is the message line.
    virtual void setStatusText(int pane, const std::string &text) = 0;
    virtual void setProjectModified() = 0;
    // Started by the cell-management station.
    virtual bool isStationDriverMode() const = 0;
    // The status text and the short hint of a command id.
    virtual std::string commandHint(int id, bool mini) const = 0;

    // Driver services.
    virtual int getConfig(ConfigData &out) const = 0;
    virtual int deletePoints(const char *vector) const = 0;
    virtual int nextPoint(const char *vector, int16_t point, int16_t *next) const = 0;
    virtual void beep() const = 0;

    // A closed task window was emptied: the run state and the task manager
    // forget it.
    virtual void taskWindowClosed(CProgramView *view) = 0;
    // The main program window was moved: the screen layout is no longer one
    // of the stored ones.
    virtual void mainProgramWindowMoved() = 0;
    // The user closes the main program window that is not running: true
    // lets it close; false keeps it (the host asked and kept or hid it).
    virtual bool mainProgramWindowClosing() { return true; }

    // The run cycle's calls.
    // Sets or ends the busy state (the only way the program side changes it).
    virtual void setBusy(bool busy) = 0;
    virtual bool isRobotHomed() const = 0;
    // A line for the application log.
    virtual void logMessage(int level, const std::string &text) = 0;
    // A sub-program window finished in run mode 3 or 5 (sent, not posted).
    virtual void subProgramEnded(int runMode) = 0;
    // A run that changed stored points ended while the positions view could
    // not follow: it reloads them now.
    virtual void refreshPositions() = 0;
    // The main frame's Stop command, carried out before the call returns.
    virtual void sendStopCommand() = 0;
    // A single-cycle run of the main program ended: the run asked for on the
    // command line is done.
    virtual void clearOpenAndRunRequest() = 0;
    // output from 0; immediate effect.
    virtual int setDigitalOutput(int16_t output, bool on) = 0;
    // A notice for the main frame (a wait that timed out), its text as payload.
    virtual void postFrameMessage(uint32_t message, const std::string &text) = 0;
    // The application's script control; null when there is none.
    virtual platform::ScriptHost *scriptHost() const = 0;
    // The command families' calls.
    // The frame's gripper operation: 1 opens, 0 closes; it sets the gripper
    // state word and the busy state. 0 when refused.
    virtual int operateGripper(int open) = 0;
    // The gripper state word: -1 open, 0 closed, else the jaw opening [mm].
    virtual void setGripperState(int16_t state) = 0;
    // 0 all axes, 1 robot, 2 peripherals.
    virtual void setHomingKind(int16_t kind) = 0;
    // The cell's peripherals disagree with the controller's (a download
    // reported error 64).
    virtual bool isVirtualCellMismatch() const = 0;
    // Some peripheral axis has a device other than "NOC".
    virtual bool hasConnectedPeripheral() const = 0;
    // The 3D cell window, when one is open, zeroes axis (from 1) too.
    virtual void cellSetAxisToZero(int axis) = 0;
    // The KRC link and the XtraDrive axes, when configured, switch control;
    // false with the link's text when one refused. Nothing configured: true.
    virtual bool sendOutsideControlState(int on, std::string &error) = 0;
    // The frame's input image, index from 0: 0 or 1.
    virtual int digitalInput(int index) const = 0;
    // The frame's home-switch image, index from 0, and whether the watch
    // that keeps it current runs.
    virtual bool isHomeSwitchWatchRunning() const = 0;
    virtual int32_t homeSwitch(int index) const = 0;
    // Reads the home switches once into the image (no watch running).
    virtual void readHomeSwitchesOnce() = 0;
    // Status line: "name  =  value".
    virtual void showVariableInStatus(const std::string &name, int32_t value) = 0;
    virtual void bringToForeground() = 0;
    // A tone of the system's beep.
    virtual void tone(int hertz, int milliseconds) const = 0; // [Hz], [ms]
    // The positions window, when open and visible, reloads the stored points
    // (marking the project modified) with the Teach Panel: true when it did.
    virtual bool reloadVisiblePositions() = 0;
    // Runs a subroutine of the main program as a separate task.
    virtual void runSubroutineAsTask(const std::string &name) = 0;

    // --- flow2: messages, parameter sets, runs, script files -------------
    // A line of the Messages window: local date, local time, the message.
    virtual void addMessageLine(const std::string &date, const std::string &time,
                                const std::string &text) = 0;
    // The set-parameters object. 1 done; 0 refused (the program reports
    // it); -1 failed after the frame's own message.
    virtual int useParameterSet(const std::string &name) = 0;
    virtual int setParameterValue(const std::string &axisName, const std::string &key,
                                  const std::string &value) = 0;
    // Sends WM_APP+15: wparam the run kind, lparam the request's address.
    virtual void sendRunRequest(int runKind, const ProgramRunRequest &request) = 0;
    // Opens a script file in the text editor.
    virtual void editScriptFile(const std::string &path) = 0;
    // The application's documents folder, ending with a separator.
    virtual std::string documentsFolder() const = 0;
    // --- Motion commands ---
    // The main frame's stop-all: every program task, the sub-program, jogging.
    virtual void stopAllPrograms() = 0;
    // Sent on to the cell manager when the program runs as a station driver
    // and runMode is not 1; otherwise nothing.
    virtual void forwardErrorToCellManager(const std::string &text, int16_t runMode, int code) = 0;
    // --- Write command ---
    // Defines the temporary vectors of a generated run; 0 when refused.
    virtual int defineVectors(const char *vectorA, const char *vectorB) { return 0; }
    // Runs generated lines in a task window whose vectors start with
    // vectorPrefix; 0 when it cannot start.
    virtual int runSubProgram(int runKind, const std::string &name, const std::string &vectorPrefix,
                              const ProgramLineList &lines)
    {
        return 0;
    }
};
