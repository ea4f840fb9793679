/*
 * Finds and reads the settings files of the driver and fills the one DriverConfig object that
 * CONFIG() hands out. SetUpFolders fixes the data folder, which the trace log and the settings
 * files depend on, so it has to come first. ReadMainSettings then goes from file to file, since
 * each names or selects the next, and ends with the parameter folder; ReadConfiguration calls it,
 * checks the parameter files against their ranges and only then takes their values. Readers return
 * 1 or 0, and a refusal by a settings file leaves its reason in parameterFault. The methods at the
 * end derive group sizes, names and connection states from the stored axis numbers.
 */
#include "driver/DriverConfig.h"

#include "driver/ParameterRanges.h"

#include "driver/DriverHost.h"
#include "driver/DriverState.h"
#include "driver/INIFile.h"
#include "driver/TraceLog.h"
#include "platform/files/FileKind.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <strings.h>
#include <unistd.h>

namespace driver {
namespace {

// Columns: system type, controller type, robot name, configuration file. The controller type also
// selects the controller's settings file, see ControllerIniName. A nullptr file makes
// GetRobotConfigFileName return 0 although FindRobot knows the type. Two types may share a file,
// as 90 and 91 do.
const RobotTableEntry kRobotTable[] = {
    {21, 10, "LX-1a", "LX1CONF.INI"},
    {36, 10, "ASRS-48", "ASRS48CONF.INI"},
    {41, 10, "LX-2a", "LX2CONF.INI"},
    {55, 20, "LX-Qplus", nullptr},
    {70, 20, "LX-3", "LX3CONF.INI"},
    {71, 11, "LX-3kd", "LX3kdCONF.INI"},
    {90, 30, "LX-5", "LX5CONF.INI"},
    {91, 10, "LX-5a", "LX5CONF.INI"},
    {92, 11, "LX-5kd", "LX5kdCONF.INI"},
    {100, 100, "MHJF", "MHJF_CONF.INI"},
    {140, 30, "LX-16", "LX16CONF.INI"},
    {141, 11, "LX-16kd", "LX16kdCONF.INI"},
    {236, 10, "ASRS-2*48", "ASRS2_48CONF.INI"},
};

// Part of the data folder's path: another text here makes the driver look for its settings in
// another folder.
const char kProductName[] = "TAVMOREN V10";

// The sections without which a parameter file cannot be read.
const std::initializer_list<const char *> kRobotSections = {
    "Servo", "Limits", "HomingSeq", "Gearing", "ManualSpeedXYZ", "Motion"};
// As with the robot's list, the order matters only for the message: SectionFault names the first
// section of the list that it doesn't find.
const std::initializer_list<const char *> kAxisSections = {"General", "Speed", "Cartesian",
                                                           "Thermic", "Servo", "Homing"};

// Names the file and what it lacks, so that a damaged parameter set can be
// mended: the start refused with the code alone says neither.
std::string SectionFault(const std::string &path, const INIFile &file,
                         std::initializer_list<const char *> sections)
{
    // A file that cannot be read, or is no text, lacks every section: say why.
    std::string why;
    // The file is opened anew only to learn the reason; the sections are judged further down from
    // the content already held in the INIFile.
    const int fd = files::OpenToRead(paths::FindExisting(path), &why);
    // "Missing" is said only when the open failed, nothing is found under the path and NotAFile
    // has no objection of its own. Otherwise the reason from the failed open is passed on.
    if (fd < 0 && !paths::FileExists(path) && files::NotAFile(paths::FindExisting(path)).empty())
        return "The parameter file " + path + " is missing.";
    if (fd < 0)
        return "The parameter file " + path + " cannot be read: " + why + ".";
    char head[65536];
    // One read of at most 65536 bytes is enough for the text test; the descriptor is closed before
    // the result is judged, so no return below leaks it.
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n < 0)
        return "The parameter file " + path + " cannot be read.";
    // The string is built with its length, so a zero byte inside the data is kept and found. An
    // empty file passes this test and is reported by its first missing section.
    if (std::string(head, size_t(n)).find('\0') != std::string::npos)
        return "The parameter file " + path + " is not a text file.";
    for (const char *section : sections)
        if (!file.Section(section).IsValid())
            return "The parameter file " + path + " has no [" + section + "] section.";
    // Reached when the file opens, looks like text and has the listed sections, yet the caller
    // could not use it.
    return "The parameter file " + path + " cannot be read.";
}

// A settings file that is there but cannot be taken: too large, unreadable,
// no text or without the section; empty when it is missing or sound.
std::string DamagedFileFault(const std::string &path, const INIFile &file,
                             std::initializer_list<const char *> sections)
{
    // Passing an error code keeps exists() from throwing; a failed query counts as "does not
    // exist".
    std::error_code error;
    const std::string notAFile = files::NotAFile(path);
    // A missing file gives an empty text just like a valid one. Callers that can't do without the
    // file must therefore ask SectionFault next, which does report a missing file.
    if ((!std::filesystem::exists(path, error) && notAFile.empty()) || file.IsValid())
        return {};
    // The size comes before the sections: a file over the limit reads as one without keys, and
    // SectionFault would blame a missing section instead.
    std::string tooLarge = ini::SizeProblem(path, "parameter", ini::kMaxFileBytes);
    if (!tooLarge.empty())
        return tooLarge;
    if (!notAFile.empty())
        return "The parameter file " + path + " cannot be read: " + notAFile + ".";
    return SectionFault(path, file, sections);
}

int ReadInt(INIFile &ini, const char *key, int def)
{
    // Preset, because the call's result is ignored: if it stores nothing, the default is what gets
    // returned.
    int value = def;
    ini.GetINIFileInt(key, def, &value);
    return value;
}

int ReadBool(INIFile &ini, const char *key, int def)
{
    int value = def;
    ini.GetINIFileBool(key, def, &value);
    return value;
}

double ReadDouble(INIFile &ini, const char *key, double def)
{
    double value = def;
    ini.GetINIFileDouble(key, def, &value);
    return value;
}

// Texts of the configuration are read with at most 259 characters; an empty
// value counts as missing, as for the numbers.
std::string ReadText(INIFile &ini, const char *key, const char *def)
{
    const std::string text = ini.GetINIFileString(key, "", 260);
    return text.empty() ? std::string(def) : text;
}

// Builds the numbered keys: "AxFile_" and 3 give "AxFile_3".
std::string Numbered(const char *prefix, int n) { return prefix + std::to_string(n); }

// The base name of a stored file name: no folder, no extension.
std::string BaseName(const std::string &file)
{
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept. Both kinds of slash count, and only the last extension goes: "sub\belt.v2.ini" becomes
    // "belt.v2".
    std::string name = file.substr(file.find_last_of("/\\") + 1);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Fills a fixed field completely: text cut to size - 1 characters, the rest zeros, so it is
// terminated and carries no old bytes. A field of 16 holds 15 characters. The size must be at
// least 1, or size - 1 wraps round.
void CopyField(char *field, size_t size, const std::string &text)
{
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

// "Halvornex/<product>/" under the per-user or common data root; the folder
// is taken in the spelling it already has on disk.
std::string ProductDataFolder(int allUsers)
{
    const std::string root = Host().AppDataFolder(allUsers != 0);
    // Without a root the user is told and a relative folder is returned, so the driver goes on
    // with paths that start at the working directory.
    if (root.empty()) {
        Host().PostMessageBox("ZR700", "Cannot get Halvornex Data Folder!");
        return std::string(kProductName) + "/";
    }
    const std::string folder = paths::AddSlash(root) + "Halvornex/" + kProductName;
    return paths::AddSlash(paths::FindExisting(folder));
}

} // namespace

// Returns a pointer into the static table, valid for the whole run and not to be freed, or nullptr
// for an unknown type.
const RobotTableEntry *FindRobot(int16_t systemType)
{
    for (const auto &entry : kRobotTable) {
        if (entry.systemType == systemType)
            return &entry;
    }
    return nullptr;
}

// Built at the first call, not at program start, so its constructor can bring up the state and the
// log before it.
DriverConfig &CONFIG()
{
    static DriverConfig config;
    return config;
}

DriverConfig::DriverConfig()
{
    // Built first, destroyed last: the monitor thread, stopped by this
    // object's destructor at the latest, uses both.
    STATE();
    TraceLog::global();
}

// The thread has to end before the members it works with are destroyed.
DriverConfig::~DriverConfig() { StopMonitorThread(); }

// Depends on controllerType, so the answer can change when ReadMainSettings takes a new system
// type; ask again after that and don't keep the name.
std::string DriverConfig::ControllerIniName() const
{
    return controllerType == 100 ? "ZR700.INI" : "VTLK.INI";
}

std::string DriverConfig::ConfigFilePath() const { return dataFolder + paths::Native(ConfigFile); }

// The order counts: the module folder holds Tavmoren.ini, its AllUsers entry selects the per-user
// or common root, and the data folder follows from that. The result is 1 even when no root was
// found.
int DriverConfig::SetUpFolders()
{
    moduleFolder = Host().ModuleFolder();
    allUsers = ini::ReadInt("General", "AllUsers", 0, moduleFolder + "Tavmoren.ini");
    dataFolder = ProductDataFolder(allUsers);
    // Missing language texts are logged where the driver may write.
    INIFile::SetErrorTextFolder(dataFolder);
    return 1;
}

int DriverConfig::OpenTraceLog()
{
    TraceLog &log = TraceLog::global();
    // A log whose state is not 0 is left alone, so changed log settings have no effect on it.
    if (log.GetState() != 0)
        return 1;
    INIFile ini(ControllerIniName().c_str(), "Log", dataFolder.c_str(), nullptr);
    File = ReadText(ini, "File", "ZR700.LOG");
    Level = int16_t(ReadInt(ini, "Level", 100));
    Counter = ReadBool(ini, "Counter", 1);
    TimeStamp = ReadBool(ini, "TimeStamp", 1);
    Show = ReadBool(ini, "Show", 0);
    // The file is always a target; Show only adds the debugger to it.
    int openFlags = TraceLog::ToFile;
    if (Show == 1)
        openFlags |= TraceLog::ToDebugger;
    int lineFlags = 0;
    if (Counter == 1)
        lineFlags |= TraceLog::LineCounter;
    if (TimeStamp == 1)
        lineFlags |= TraceLog::LocalTime;
    log.Close();
    log.Open((dataFolder + paths::Native(File)).c_str(), openFlags, lineFlags, Level);
    // The driver goes on without its log; the user hears once why it stays
    // empty, not again at every start of a mode.
    std::string path;
    static std::string refusedBefore;
    // GetRefusal runs in the initialiser, so path is filled before the condition compares it. Only
    // the last refused path is remembered: refusals of A, A, B, A give three messages, the second
    // A being silent.
    if (const std::string why = log.GetRefusal(&path); !why.empty() && path != refusedBefore) {
        refusedBefore = path;
        Host().PostMessageBox("ZR700", "The log cannot be written to " + paths::ForMessage(path)
                                           + ": " + why + ".");
    }
    return 1;
}

// The order can't be changed: KSTR.INI gives the system type and with it the controller type, that
// selects the controller's file, and its ConfigFile entry names the robot file. Type 92, for
// example, has controller type 11 and leads to VTLK.INI. Sets incomplete and leaves it set even on
// success; ReadConfiguration clears it.
int DriverConfig::ReadMainSettings()
{
    incomplete = 1;
    const char *folder = dataFolder.c_str();

    // Each file is loaded once for all of its sections.
    INIFile general = INIFile::Loaded("KSTR.INI", "General", folder, nullptr);
    // Without the file the defaults serve; a damaged one is said, not guessed.
    parameterFault = DamagedFileFault(dataFolder + "KSTR.INI", general, {"General"});
    if (!parameterFault.empty())
        return 0;
    // Not valid here means that KSTR.INI is missing, as a damaged one has returned above. Type and
    // name then keep the values they had.
    if (general.IsValid()) {
        const int type = ReadInt(general, "SystemType", 92);
        const RobotTableEntry *robot = FindRobot(int16_t(type));
        // The second test catches numbers that only match after the cast to 16 bits: 65628 becomes
        // 92 and finds a robot, but is not 92 and is treated as unknown.
        if (robot && robot->systemType == type) {
            SystemType = robot->systemType;
            controllerType = robot->controllerType;
            robotName = robot->robotName;
        } else {
            // An unknown number falls back to type 41, whereas a file without the SystemType key
            // is read as 92.
            SystemType = 41;
            controllerType = 10;
            robotName = "LX-2a";
        }
    }

    INIFile write = general.Section("WRITE_COMMAND");
    ScaleOfSources = ReadInt(write, "ScaleOfSources", 5);
    CharBlank = ReadInt(write, "CharBlank", 10);
    WordBlank = ReadInt(write, "WordBlank", 25);
    const std::string along = ReadText(write, "WriteAlongCartCoor", "X");
    // Only the first character counts: "Yaxis" is kept as "Y".
    WriteAlongCartCoor[0] = along.empty() ? '\0' : along[0];
    WriteAlongCartCoor[1] = '\0';

    INIFile controller = INIFile::Loaded(ControllerIniName().c_str(), "General", folder, nullptr);
    if (!controller.IsValid()) {
        const std::string path = dataFolder + ControllerIniName();
        // Unlike KSTR.INI this file is required. DamagedFileFault says nothing about a missing
        // file, so SectionFault has to supply the message.
        parameterFault = DamagedFileFault(path, controller, {"General"});
        if (parameterFault.empty())
            parameterFault = SectionFault(path, controller, {"General"});
        return 0;
    }
    ConfigFile = ReadText(controller, "ConfigFile", "");
    const int monitoring = ReadInt(controller, "Monitoring", 100);
    DriverLink = ReadText(controller, "DriverLink", "");
    applyHomingOffset = 1;
    // The period divides the pass into ticks and paces the monitor thread.
    if (monitoring < 1 || monitoring > 32767) {
        parameterFault = "The parameter file " + dataFolder + ControllerIniName()
                         + " has [General] Monitoring=" + std::to_string(monitoring)
                         + ", out of the range 1 to 32767.";
        return 0;
    }
    // Narrowed only after the range check on the int: 40000 would otherwise be stored as -25536.
    Monitoring = int16_t(monitoring);

    const std::string configPath = ConfigFilePath();
    INIFile robot = INIFile::Loaded(configPath.c_str(), "General", "", nullptr);
    Version = ReadText(robot, "Version", "");
    ParFolder = ReadText(robot, "ParFolder", "");
    DefaultParFolder = ReadText(robot, "DefaultParFolder", "");
    // Only the first reading takes the default folder. Once initialised, a folder chosen since
    // then survives a new reading.
    if (initialised == 0)
        CurrentParFolder = DefaultParFolder;
    RobFile = ReadText(robot, "RobFile", "");
    const int pcPeriod = ReadInt(robot, "PCPeriod", 16);
    const double vtlkPeriod = ReadDouble(robot, "VTLKPeriod", 1.024);
    Buffers = ReadInt(robot, "Buffers", 45);
    ManualBuffers = ReadInt(robot, "ManualBuffers", 5);
    HomingBuffers = ReadInt(robot, "HomingBuffers", 45);
    TPBuffers = ReadInt(robot, "TPBuffers", 5);
    WarningLightDigOutputNumber = ReadInt(robot, "WarningLightDigOutputNumber", 0);

    INIFile axisConfig = robot.Section("AxisConfig");
    const int noOfAxis = ReadInt(axisConfig, "NoOfAxis", 8);
    const int gripper = ReadInt(axisConfig, "Gripper", 5);
    const int firstB = ReadInt(axisConfig, "First_B", 6);
    const int firstC = ReadInt(axisConfig, "First_C", 8);
    const int noDoF = ReadInt(axisConfig, "NoDoF", 5);
    // The keys count from 1, the slots from 0. Eight names are read whatever NoOfAxis says,
    // because ReadConfiguration goes through all eight files.
    for (int n = 1; n <= 8; ++n)
        AxFile[n - 1] = ReadText(axisConfig, Numbered("AxFile_", n).c_str(), "");

    INIFile positBase = robot.Section("PositBase");
    Size_A = ReadInt(positBase, "Size_A", 1000);
    Size_B = ReadInt(positBase, "Size_B", 1000);
    Size_C = ReadInt(positBase, "Size_C", 10);

    INIFile io = robot.Section("IO_Param");
    AdditIOBox = ReadBool(io, "AdditIOBox", 0);
    NoOfDigInp = int16_t(ReadInt(io, "NoOfDigInp", 8));
    NoOfDigOut = int16_t(ReadInt(io, "NoOfDigOut", 8));
    NoOfAnInp = int16_t(ReadInt(io, "NoOfAnInp", 4));
    NoOfAnOut = int16_t(ReadInt(io, "NoOfAnOut", 2));

    // Judged after the reading, since a missing section merely yields defaults. On this refusal
    // buffers, sizes and file names have already been replaced.
    if (!robot.IsValid() || !axisConfig.IsValid() || !positBase.IsValid() || !io.IsValid()) {
        parameterFault =
            SectionFault(configPath, robot, {"General", "AxisConfig", "PositBase", "IO_Param"});
        return 0;
    }

    // The axis counts bound eight-slot arrays everywhere and the periods are
    // divisors: values out of range are refused and never stored.
    const bool axesValid = noOfAxis >= 1 && noOfAxis <= 8 && noDoF >= 1 && noDoF <= noOfAxis
                           && gripper >= 0 && gripper <= noOfAxis && firstB >= 1
                           && firstB <= noOfAxis
                           && (firstC < 0 || (firstC >= firstB && firstC <= noOfAxis));
    // The monitor divides its period by the tick length: a tick that truncates
    // to 0 ms would divide by zero.
    const bool tickValid = vtlkPeriod > 0 && int(pcPeriod * vtlkPeriod) >= 1;
    // A negative First_C stands for no group C. The defaults 16 and 1.024 give 16.384, cut to a
    // tick of 16 ms; 1 and 0.9 give 0 and are refused. If counts and periods are both wrong, the
    // message names the counts.
    if (!axesValid || pcPeriod < 1 || pcPeriod > 32767 || !tickValid) {
        parameterFault = "The parameter file " + configPath
                         + (axesValid ? " has a tick period out of range ([General] PCPeriod, "
                                        "VTLKPeriod)."
                                      : " has axis counts out of range ([AxisConfig]).");
        return 0;
    }
    // Stored together after the last check, so a refused file leaves the previous axis numbers and
    // periods in place.
    NoOfAxis = int16_t(noOfAxis);
    Gripper = int16_t(gripper);
    First_B = int16_t(firstB);
    First_C = int16_t(firstC);
    NoDoF = int16_t(noDoF);
    PCPeriod = int16_t(pcPeriod);
    VTLKPeriod = vtlkPeriod;

    // Ends in a slash, as the readers append file names directly. It is set on success only and
    // depends on CurrentParFolder, so a change of that folder needs another pass through here.
    parameterFolder = dataFolder + paths::AddSlash(paths::Native(ParFolder))
                      + paths::AddSlash(paths::Native(CurrentParFolder));
    return 1;
}

// Works in two passes: first the robot file and the eight axis files are loaded and checked, then
// the values are taken from those same objects. A range fault in the last axis file thus stops the
// reading before a value of the first is stored.
int DriverConfig::ReadConfiguration()
{
    toolOffset[0] = toolOffset[1] = toolOffset[2] = 0;
    incomplete = 1;
    // 0 means that no axis file failed its checks; otherwise the number counts from 1, so a fault
    // in slot 2 gives 3.
    failedAxis = 0;

    INIFile language("LANGUAGE.INI", "General", dataFolder.c_str(), nullptr);
    ApplicationLanguage = ReadText(language, "ApplicationLanguage", "ENG");

    parameterFault.clear();
    if (!ReadMainSettings())
        return 0;
    // Each parameter file is loaded once: its ranges are checked and its
    // values taken from the same content, so a value is never taken unchecked.
    INIFile robotFile;
    INIFile axisFiles[8];
    // Values outside their ranges are refused before any of them is taken.
    // Parameter files are small by nature: one over the settings engine's
    // limit would read as a file without keys, and is refused by name.
    const auto fault = [](const std::string &path, INIFile &file,
                          std::string (*rangeFault)(const std::string &, const INIFile &)) {
        std::string tooLarge = ini::SizeProblem(path, "parameter", ini::kMaxFileBytes);
        if (!tooLarge.empty())
            return tooLarge;
        // Loaded into the caller's object, which keeps the content for the second pass.
        file = INIFile::Loaded(path.c_str(), "", "", nullptr);
        return rangeFault(path, file);
    };
    // The robot file goes first because BiasSumFault needs it beside each axis file.
    parameterFault = fault(RobotParameterFilePath(), robotFile, RobotParameterRangeFault);
    // Stops at the first fault, so parameterFault and failedAxis describe the same file and the
    // later ones aren't loaded. All eight slots need a file that passes, also those above
    // NoOfAxis.
    for (uint8_t axis = 0; axis < 8 && parameterFault.empty(); ++axis) {
        parameterFault = fault(parameterFolder + paths::Native(AxFile[axis]), axisFiles[axis],
                               AxisParameterRangeFault);
        if (parameterFault.empty())
            parameterFault = BiasSumFault(parameterFolder + paths::Native(AxFile[axis]),
                                          axisFiles[axis], RobotParameterFilePath(), robotFile,
                                          axis);
        if (!parameterFault.empty())
            failedAxis = uint8_t(axis + 1);
    }
    if (!parameterFault.empty()) {
        Trace(0, "%s", parameterFault.c_str());
        return 0;
    }
    // The ranges are fine by now, so a refusal is put down to a missing section and SectionFault
    // looks for it.
    if (!ReadRobotParameterFile(robotFile)) {
        incomplete = 1;
        parameterFault = SectionFault(RobotParameterFilePath(), robotFile, kRobotSections);
        Trace(0, "%s", parameterFault.c_str());
        return 0;
    }
    for (uint8_t axis = 0; axis < 8; ++axis) {
        if (!ReadAxisFile(axis, axisFiles[axis])) {
            parameterFault = SectionFault(parameterFolder + paths::Native(AxFile[axis]),
                                          axisFiles[axis], kAxisSections);
            Trace(0, "%s", parameterFault.c_str());
            return 0;
        }
    }
    // The folder is recorded only after its whole set was accepted; a refused set is not written
    // into the robot file.
    INIFile robot(ConfigFilePath().c_str(), "General", "", nullptr);
    robot.WriteINIFileString("CurrentParFolder", CurrentParFolder.c_str());
    incomplete = 0;
    return 1;
}

// Needs parameterFolder and SystemType, hence a successful ReadMainSettings before it. The list is
// emptied first and is empty after every refusal.
int DriverConfig::ReadPeripheralDevices()
{
    peripheralDevices.clear();
    parameterFault.clear();
    const std::string path = parameterFolder + "PERIPH.INI";
    INIFile general(path.c_str(), "General", "", nullptr);
    INIFile devices(path.c_str(), "Devices", "", nullptr);
    if (!general.IsValid() || !devices.IsValid()) {
        parameterFault = SectionFault(path, general, {"General", "Devices"});
        return 0;
    }
    // A missing key reads as 0, which no robot in the table has, so it is refused too. The message
    // quotes the entry as text, so that an unreadable number shows as it was written.
    if (ReadInt(general, "SystemType", 0) != SystemType) {
        parameterFault =
            "The parameter file " + path + " is not for system type " + std::to_string(SystemType)
            + ": [General] SystemType=" + general.GetINIFileString("SystemType", "", 256) + ".";
        return 0;
    }
    // The numbering must have no gap: with Device_1, Device_2 and Device_4 the list ends after two
    // names.
    for (int n = 1; n <= 1000; ++n) {
        const std::string name = devices.GetINIFileString(Numbered("Device_", n).c_str(), "", 256);
        if (name.empty())
            break;
        peripheralDevices.push_back(name);
    }
    if (peripheralDevices.empty()) {
        parameterFault = "The parameter file " + path + " names no device.";
        return 0;
    }
    return 1;
}

// Relies on parameterFolder like ReadPeripheralDevices. Both speeds keep their old values when the
// section isn't there; a single missing key gives -5000.
int DriverConfig::ReadEndlessDeviceSpeeds()
{
    parameterFault.clear();
    const std::string path = parameterFolder + "DigitalOutputDrivenDevices.ini";
    INIFile speeds(path.c_str(), "SpeedEndlessMotionDevices", "", nullptr);
    if (!speeds.IsValid()) {
        parameterFault = SectionFault(path, speeds, {"SpeedEndlessMotionDevices"});
        return 0;
    }
    SpeedBeltConveyor = ReadInt(speeds, "SpeedBeltConveyor", -5000);
    SpeedRotaryTable = ReadInt(speeds, "SpeedRotaryTable", -5000);
    return 1;
}

// Leaves out untouched when it returns 0, which covers unknown types and those without a file in
// the table.
int DriverConfig::GetRobotConfigFileName(int16_t systemType, std::string &out)
{
    const RobotTableEntry *robot = FindRobot(systemType);
    if (!robot || !robot->configFile)
        return 0;
    out = robot->configFile;
    return 1;
}

// Stores the two entries from which ReadMainSettings starts the next time. Both files must exist
// already: here a missing KSTR.INI is a refusal, while reading accepts it.
int DriverConfig::WriteCurrentSystemType()
{
    // A refusal says which file and why: the start-up that ends here has
    // nothing else to report.
    INIFile general("KSTR.INI", "General", dataFolder.c_str(), nullptr);
    if (!general.IsValid()) {
        parameterFault = DamagedFileFault(dataFolder + "KSTR.INI", general, {"General"});
        if (parameterFault.empty())
            parameterFault = SectionFault(dataFolder + "KSTR.INI", general, {"General"});
        return 0;
    }
    general.WriteINIFileInt("SystemType", SystemType);
    INIFile controller(ControllerIniName().c_str(), "General", dataFolder.c_str(), nullptr);
    if (!controller.IsValid()) {
        const std::string path = dataFolder + ControllerIniName();
        parameterFault = DamagedFileFault(path, controller, {"General"});
        if (parameterFault.empty())
            parameterFault = SectionFault(path, controller, {"General"});
        return 0;
    }
    controller.WriteINIFileString("ConfigFile", ConfigFile.c_str());
    return 1;
}

// With First_B 6 and First_C 8 the count is 8 - 6 + 1 = 3, axes 6, 7 and 8. Without group C the
// group runs to NoOfAxis.
int16_t DriverConfig::GetGroupBAxisCount() const
{
    // Axis First_C counts in group B as well; points files rely on the count.
    if (First_C < 0)
        return int16_t(NoOfAxis - First_B + 1);
    return int16_t(First_C - First_B + 1);
}

// Writes one row per axis of group B and an empty row that ends the list. With First_B 6 that is
// at most four rows, with First_B 1 up to nine, and the caller's array must have them. On 0
// nothing is written.
int DriverConfig::FillPeripheralNames(char names[][16])
{
    if (First_B <= 0 || First_B > NoOfAxis)
        return 0;
    if (initialised == 0 && NoOfAxis <= 0)
        ReadMainSettings();
    // The count is bounded by the eight axis slots, whatever the files say.
    const int count = std::clamp<int>(GetGroupBAxisCount(), 0, 9 - First_B);
    // First_B counts from 1, so axis 6 takes its name from slot 5; the name is the axis file's
    // without folder and extension, cut to 15 characters.
    for (int i = 0; i < count; ++i)
        CopyField(names[i], 16, BaseName(AxFile[First_B - 1 + i]));
    if (count < 9)
        std::memset(names[count], 0, 16);
    return 1;
}

int DriverConfig::FillConfigData(ConfigData &out)
{
    out.mode = mode;
    for (int i = 0; i < 8; ++i)
        out.axisType[i] = axes[i].AxisType;
    CopyField(out.version, sizeof(out.version), Version);
    out.systemType = SystemType;
    // The gripper counts as one more robot axis: 5 degrees of freedom with a gripper on axis 5
    // give 6.
    out.robotAxes = int16_t(NoDoF + (Gripper > 0 ? 1 : 0));
    out.groupBAxes = GetGroupBAxisCount();
    // First_C is counted here as well as in group B, so the two group counts together can exceed
    // the number of axes.
    out.groupCAxes = First_C < 0 ? int16_t(0) : int16_t(NoOfAxis - First_C + 1);
    out.sizeA = int16_t(Size_A);
    out.sizeB = int16_t(Size_B);
    out.sizeC = int16_t(Size_C);
    out.noOfAxis = NoOfAxis;
    out.gripperAxis = Gripper;
    out.digitalInputs = NoOfDigInp;
    out.digitalOutputs = NoOfDigOut;
    out.analogInputs = NoOfAnInp;
    out.analogOutputs = NoOfAnOut;
    out.rangeMM = RangeMM;
    out.gripperType = GripperType;
    out.gripperOutput = DigOutputNumber;
    out.outStateClosedGripper = OutStateClosedGripper;
    out.gripperDuration = Duration;
    out.warningLightOutput = int16_t(WarningLightDigOutputNumber);
    for (int i = 0; i < 8; ++i)
        out.homingAxis[i] = HomingAxis[i];
    FillPeripheralNames(out.peripheralNames);
    // The length is that of the target, so the member must be at least as large; keep the two
    // declarations alike.
    std::memcpy(out.outputDrivenDevices, outputDrivenDevices, sizeof(out.outputDrivenDevices));
    return 1;
}

// Takes the slot from 0 to 7, not the axis number from 1. The file name NOC.INI, in upper or lower
// case, marks a slot without an axis.
int DriverConfig::IsAxisConnected(uint8_t axis) const
{
    if (axis > 7)
        return 0;
    return strcasecmp(AxFile[axis].c_str(), "NOC.INI") != 0 ? 1 : 0;
}

// Runs from First_B to the last axis, so group C is covered too. First_B counts from 1, hence the
// - 1 for the slot; a First_B below 1 ends the loop at once and gives 0.
int DriverConfig::HasConnectedPeripheralAxis() const
{
    for (int axis = First_B; axis >= 1 && axis <= NoOfAxis && axis <= 8; ++axis) {
        if (IsAxisConnected(uint8_t(axis - 1)))
            return 1;
    }
    return 0;
}

} // namespace driver
