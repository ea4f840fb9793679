/*
 * Answers the station driver's questions from plain public fields and records what the driver asks
 * for, so a test can steer one side and inspect the other. Calls that start a run append to a
 * list, and what they return comes from a flag or a name set that the test fills beforehand. Both
 * ways of starting a task's run set the same flag, which the run queries then read. Settings come
 * from a real file in the test's folder.
 */
#pragma once
// The rest of the program as the station driver sees it, recorded.
#include "network/StationHost.h"
#include "platform/files/IniFile.h"

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class FakeHost : public StationHost
{
public:
    bool HasProgramWindow() const override { return programWindow; }
    bool HasProgramView() const override { return programWindow; }
    bool IsProgramStopped() const override { return stopped; }
    bool HasActiveSubroutine(const std::string &name) const override
    {
        return subroutines.count(name) > 0;
    }
    // Looks the name up among the missing ones, so a name in neither set counts as present here
    // while HasActiveSubroutine() denies it.
    bool HasTaskSubroutine(const std::string &name) const override
    {
        return missingSubroutines.count(name) == 0;
    }
    bool RunBlockAtTop(const ProgramLineList &block) override
    {
        atTop.push_back(block);
        // A refused start has been recorded by now as well, and it clears the flag even if an
        // earlier run was going.
        taskRunGoing = runsStart;
        return runsStart;
    }
    bool SendRunRequest(const std::string &name, const ProgramLineList &block) override
    {
        requests.push_back({name, block});
        taskRunGoing = runsStart;
        return runsStart;
    }
    bool IsTaskRunGoing() const override { return taskRunGoing; }
    bool IsTaskRunHeld() const override { return taskRunHeld; }
    // Taking the run leaves the flag set, so a second call gives the same answer.
    bool TakeContinuedTaskRun() override { return taskRunGoing; }
    bool IsStopRunGoing() const override { return stopRunGoing; }
    bool RunSubroutineAsRequest(const std::string &name) override
    {
        subroutineRuns.push_back(name);
        return subroutines.count(name) > 0;
    }
    // The interpreter's rule, written out: a letter first, then letters,
    // digits, '$' and '_', at most 32 characters.
    bool IsVariableName(const std::string &name) const override
    {
        if (name.empty() || name.size() > 32 || std::isdigit(uint8_t(name[0])))
            return false;
        // An empty name has to be refused before this loop, which would let it pass. The cast
        // keeps a char above 127 from reaching std::isalnum as a negative value, which is
        // undefined.
        for (char c : name)
            if (!std::isalnum(uint8_t(c)) && c != '$' && c != '_')
                return false;
        return true;
    }
    void SetVariable(const std::string &name, int32_t value) override { variables[name] = value; }
    void Beep() override { ++beeps; }
    void StopPrograms() override { ++stops; }
    bool IsShuttingDown() const override { return shuttingDown; }
    int StationMode() const override { return mode; }
    void SetStationMode(int m) override { mode = m; }
    const int32_t *StationTable() const override { return table; }
    std::string StartFolder() const override { return folder; }
    // No separator is added: the folder must end in one, or "/tmp/x" gives "/tmp/xKESTRANE.INI".
    std::string SettingsPath() const override { return folder + "KESTRANE.INI"; }
    std::string MapIniPath() const override { return mapIni; }
    std::string ProfilePath() const override { return folder + "App.Ini"; }
    std::string ReadCimSetting(const char *section, const char *key,
                               const char *defaultValue) const override
    {
        return ini::ReadString(SettingsPath(), section, key, defaultValue);
    }

    bool programWindow = true;
    bool stopped = true;
    bool runsStart = true;
    // The run a task started goes on until the test ends it.
    bool taskRunGoing = false;
    bool taskRunHeld = false;
    bool stopRunGoing = false;
    bool shuttingDown = false;
    int mode = 0;
    int32_t table[10] = {1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::string folder, mapIni;
    std::set<std::string> subroutines;
    // Subroutines that a task names and the program lacks.
    std::set<std::string> missingSubroutines;
    std::vector<ProgramLineList> atTop;
    std::vector<std::pair<std::string, ProgramLineList>> requests;
    std::vector<std::string> subroutineRuns;
    std::map<std::string, int32_t> variables;
    int beeps = 0, stops = 0;
};

