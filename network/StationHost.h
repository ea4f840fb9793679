#pragma once
// What the station driver needs from the rest of the program: the main
// program window and its runs, program variables, the settings of the
// station's own files. The shell implements it; tests use a fake.
#include "services/ProgramLine.h"

#include <cstdint>
#include <string>

class StationHost
{
public:
    virtual ~StationHost() = default;

    // The main frame has a program window / a program view.
    virtual bool HasProgramWindow() const = 0;
    virtual bool HasProgramView() const = 0;
    // The main program view stands stopped (run mode 1).
    virtual bool IsProgramStopped() const = 0;
    // The program holds an active SetSubroutine line of that name.
    virtual bool HasActiveSubroutine(const std::string &name) const = 0;
    // A task's run may call the subroutine: the program defines it.
    virtual bool HasTaskSubroutine(const std::string &name) const
    {
        return HasActiveSubroutine(name);
    }
    // Replaces the previous generated block at the top of the stopped main
    // program with block, activates the window and runs one cycle from line 0.
    // False when the run cannot start (the program's structure refuses it);
    // the program is then left as it was.
    virtual bool RunBlockAtTop(const ProgramLineList &block) = 0;
    // The running program: the block followed by the program without its
    // generated block, run as a task named name. False when it cannot start.
    virtual bool SendRunRequest(const std::string &name, const ProgramLineList &block) = 0;
    // The run that the last successful RunBlockAtTop or SendRunRequest
    // started still goes on, in the main program or in its task window.
    virtual bool IsTaskRunGoing() const = 0;
    // The watched run stands stopped where it can go on: a Pause held it
    // after a line, its view stopped with its current line inside its lines.
    virtual bool IsTaskRunHeld() const = 0;
    // The watched run stopped on a line that failed (its box said why): it
    // did not reach its end, whether its task's END went before or not.
    virtual bool HasTaskRunFailed() const { return false; }
    // The run token of the main program's last run that a failed line
    // stopped (its box said why), 0 for none: it changes when another fails.
    virtual uint32_t ProgramFailedRunToken() const { return 0; }
    // The view of a held run runs again (the operator's start): that run is
    // watched from now on, true.
    virtual bool TakeContinuedTaskRun() = 0;
    // The line the view of the watched run stands on (its current line),
    // -1 without such a view.
    virtual int TaskRunLine() const { return -1; }
    // The operator's start reaches a held run in a task window too (the
    // frame's own start goes on with the main program only): that run goes
    // on from where it stands, one line (singleLine) or to its end. False
    // when no held task window was continued.
    virtual bool ContinueHeldTaskWindow(bool singleLine)
    {
        (void)singleLine;
        return false;
    }
    // A script call is under way on this thread: a line's whose run may have
    // stopped already (F9 inside a menu opened during the call), that
    // returns only once the loops above it have ended. A run started now
    // would have its own script calls refused, and that line's end would
    // stop it.
    virtual bool ScriptCallUnderWay() const { return false; }
    // A run that the operator's Stop started (its ON_STOP subroutine) goes on.
    virtual bool IsStopRunGoing() const = 0;
    // That run stands stopped inside its lines, not ended: a Pause held it
    // (or a Stop stopped it; the driver tells the two apart by what came).
    virtual bool IsStopRunHeld() const { return false; }
    // The running program: one of its subroutines as a task, watched as the
    // task runs are; false when the program has no such subroutine.
    virtual bool RunSubroutineAsRequest(const std::string &name) = 0;
    // The interpreter takes name as a variable's name.
    virtual bool IsVariableName(const std::string &name) const = 0;
    virtual void SetVariable(const std::string &name, int32_t value) = 0;
    virtual void Beep() = 0;
    // The main frame's Stop command.
    virtual void StopPrograms() = 0;
    // The main program is shutting down (a close then really closes).
    virtual bool IsShuttingDown() const = 0;

    virtual int StationMode() const = 0;
    virtual void SetStationMode(int mode) = 0;
    // Ten entries; entry 0 is this station, -1 empty.
    virtual const int32_t *StationTable() const = 0;
    // Folder the program started in, ending with a separator.
    virtual std::string StartFolder() const = 0;
    // The station driver's settings file.
    virtual std::string SettingsPath() const = 0;
    virtual std::string MapIniPath() const = 0;
    // The program's own settings file, where windows keep their placement;
    // empty: none is kept.
    virtual std::string ProfilePath() const { return {}; }
    // A value of the settings file, read with the cell manager's fallbacks.
    virtual std::string ReadCimSetting(const char *section, const char *key,
                                       const char *defaultValue) const = 0;
};
