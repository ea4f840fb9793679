/*
 * Reads, checks and writes the text keys of a cell file: digital wiring, axes, gripper,
 * environment surfaces, machine settings and the system type. The checks run from file size
 * through damaged text to the values, and stop at the first problem. Readers fall back to a
 * default where a key is missing, and the environment reader and the checks can share one loaded
 * snapshot. The writer first puts fixed keys and blank slots, then lays the connections over them,
 * so its order of steps decides what the file finally holds. Section names and the environment key
 * table serve readers, writer and the name tests alike, so a change to them reaches all three.
 */
#include "CellFileKeys.h"

#include "TextFormat.h"

#include "platform/core/Cp1252.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <initializer_list>

namespace sim3d {

namespace {

constexpr const char *kAxes = "Axes1";
constexpr const char *kDigital = "DigitalI/O1";
constexpr const char *kGripper = "ROBOT1_Gripper";
constexpr const char *kGeneral = "General";
constexpr const char *kLogFile = "LogFile";

// A value read the way the cell's readers always did: into a buffer of the
// given size, cut to size - 1 bytes.
std::string Read(const std::string &path, const char *section, const std::string &key,
                 const char *defaultValue, uint32_t size)
{
    std::string buffer(size, '\0');
    const uint32_t n =
        ini::ReadString(section, key.c_str(), defaultValue, buffer.data(), size, path);
    // The buffer starts as size zero bytes; cutting it to the count returned leaves only the
    // value, so comparisons with other strings work.
    buffer.resize(n);
    return buffer;
}

// One row per surface, in the order of the surfaces array; the columns are show, picture flag,
// colour and texture. The two default tables below are indexed by the same row, and the numeric
// one by the first three columns, so all must be reordered together.
const char *const kEnvironmentKeys[4][4] = {
    {"ShowBackdrop", "BackdropIsPicture", "BackdropColor", "BackdropTexture"},
    {"ShowFloor", "FloorIsPicture", "FloorColor", "FloorTexture"},
    {"ShowBuilding", "WallIsPicture", "WallColor", "WallTexture"},
    {"ShowGround", "LandIsPicture", "LandColor", "LandTexture"},
};
const int32_t kEnvironmentDefaults[4][3] = {
    {0, 0, 12632256}, {1, 0, 12632256}, {0, 1, 12632256}, {1, 0, 8421504}};
const char *const kTextureDefaults[4] = {"BackDefault.bmp", "FloorDefault.bmp", "WallDefault.bmp",
                                         "LandDefault.bmp"};

} // namespace

std::string CellFileProblem(const std::string &path)
{
    // A cell of thousands of objects stays far below the limit; a larger
    // file is not a cell, and reading it would freeze the program (the
    // reading below refuses it unread).
    return CellFileProblem(path, ini::Snapshot(paths::FindExisting(path)));
}

std::string CellFileProblem(const std::string &path, const ini::Snapshot &cell)
{
    // Size is asked before Loaded(), because an oversized file is refused unread and would
    // otherwise be reported only as one that cannot be read.
    if (std::string tooLarge = ini::SizeProblem(path, "cell", ini::kMaxFileBytes);
        !tooLarge.empty())
        return tooLarge;
    if (!cell.Loaded())
        return "the file cannot be read";
    switch (cell.FirstDamage()) {
    case ini::Snapshot::Damage::NotText:
        return "the file holds bytes that are not text";
    case ini::Snapshot::Damage::SectionNotClosed:
        return "a section name is not closed";
    case ini::Snapshot::Damage::None:
        break;
    }
    // Values are judged last, once the text is known to be whole; an empty result means no problem
    // was found.
    return CellValuesProblem(cell);
}

// Joins findings with "; " and shows at most ten. Twelve findings give the first ten followed by
// "; and 2 more", exactly ten give no tail, and none gives an empty string.
std::string JoinFindings(const std::vector<std::string> &findings)
{
    constexpr size_t kShown = 10;
    std::string text;
    for (size_t i = 0; i < findings.size() && i < kShown; ++i)
        text += (i ? "; " : "") + findings[i];
    if (findings.size() > kShown)
        text += "; and " + FormatInt(int64_t(findings.size() - kShown)) + " more";
    return text;
}

std::string CellTextureName(std::string name)
{
    // The dot is looked for only from the last slash on, so one in a folder name does not pass for
    // an extension: "tex.v2/wood" becomes "tex.v2/wood.bmp", while "wood.jpg" stays as it is.
    const size_t slash = name.find_last_of("/\\");
    if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
        name += ".bmp";
    return name;
}

void ReadCellEnvironment(const std::string &path, EnvironmentSurface surfaces[4])
{
    // One snapshot serves all sixteen keys, so they come from the same state of the file.
    ReadCellEnvironment(ini::Snapshot(path), surfaces);
}

void ReadCellEnvironment(const ini::Snapshot &cell, EnvironmentSurface surfaces[4])
{
    for (int i = 0; i < 4; ++i) {
        EnvironmentSurface &s = surfaces[i];
        s.show = cell.ReadInt(kGeneral, kEnvironmentKeys[i][0], kEnvironmentDefaults[i][0]);
        s.isPicture = cell.ReadInt(kGeneral, kEnvironmentKeys[i][1], kEnvironmentDefaults[i][1]);
        s.color = cell.ReadInt(kGeneral, kEnvironmentKeys[i][2], kEnvironmentDefaults[i][2]);
        char texture[260];
        cell.ReadString(kGeneral, kEnvironmentKeys[i][3], kTextureDefaults[i], texture,
                        sizeof texture);
        s.texture = CellTextureName(texture);
    }
}

// Splits a wiring value at its last run of blanks, so the object may itself hold blanks: "BOX A 3"
// gives "BOX A" and "3". For "GRIPPER 1", end is 8, signalStart 7 and objectEnd 6. On false,
// object and signal are left untouched.
bool SplitWiring(const std::string &value, std::string &object, std::string &signal)
{
    const char *const blanks = " \t\r\n";
    const size_t end = value.find_last_not_of(blanks);
    if (end == std::string::npos)
        return false;
    const size_t signalStart = value.find_last_of(blanks, end);
    if (signalStart == std::string::npos)
        return false;
    // Steps back over the whole run of blanks before the signal. Nothing is found when the value
    // is a single word with blanks in front, such as " 5", which therefore has no object.
    const size_t objectEnd = value.find_last_not_of(blanks, signalStart);
    if (objectEnd == std::string::npos)
        return false;
    const size_t objectStart = value.find_first_not_of(blanks);
    object = value.substr(objectStart, objectEnd + 1 - objectStart);
    signal = value.substr(signalStart + 1, end - signalStart);
    return true;
}

// Returns the reason a name is refused, or an empty string if it is acceptable. The name ends up
// both as a section name and as the front part of a wiring value, so characters that shape the
// file's syntax are kept out.
std::string CellObjectNameProblem(const std::string &name)
{
    if (name.empty())
        return "it is empty";
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters; the cast lets accented letters through.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F)
            return "it holds a blank or a control character";
        if (c == '=' || c == '[' || c == ']')
            return std::string("it holds the character ") + c;
    }
    if (name.front() == '"' || name.front() == '\'')
        return "it begins with a quotation mark";
    return {};
}

// Compares without regard to case, byte by byte under code page 1252. Each byte is folded on its
// own, so names of different length can be turned down at once.
bool SameCellName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (platform::FoldCase1252(static_cast<unsigned char>(a[i]))
            != platform::FoldCase1252(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsCellSystemSection(std::string_view name)
{
    // Asked of every section of a cell that is opened: sizes known at build.
    static constexpr std::string_view kOwn[] = {kAxes, kDigital, kLogFile, kGripper, kGeneral};
    for (const std::string_view own : kOwn)
        if (SameCellName(name, own))
            return true;
    return false;
}

bool IsCellFileKey(std::string_view section, std::string_view key)
{
    const auto oneOf = [key](std::initializer_list<const char *> names) {
        for (const char *name : names)
            if (SameCellName(key, name))
                return true;
        return false;
    };
    // A wiring or axis key with its number, as the readers take them.
    const auto numbered = [key](std::string_view prefix) {
        // At least one digit must follow the prefix and nothing but digits: "Axis7" passes, "Axis"
        // and "Axis7b" do not. The size test comes first, so the prefix alone is never accepted.
        return key.size() > prefix.size() && SameCellName(key.substr(0, prefix.size()), prefix)
               && key.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos;
    };
    if (SameCellName(section, kAxes))
        return oneOf({"Robot", "RobotLSB"}) || numbered("Axis") || numbered("AxFile");
    if (SameCellName(section, kDigital))
        return oneOf({"NumDChannels"}) || numbered("IN") || numbered("OUT");
    if (SameCellName(section, kLogFile))
        return oneOf({"ErrorFile", "MessageToErrorFile"});
    if (SameCellName(section, kGripper))
        return oneOf({"Type", "Check", "Dim", "GripperCatNum", "OutputNumber", "OutStateCloseGrip",
                      "Delay", "Dim613", "Dim614", "Dim633"});
    if (SameCellName(section, kGeneral)) {
        for (const auto &surface : kEnvironmentKeys)
            for (const char *name : surface)
                if (SameCellName(key, name))
                    return true;
        return oneOf({"SystemType"});
    }
    // Reached only for sections other than the five system ones, since each of those has returned
    // its own answer above.
    for (const char *name : kCellSettingsKeys)
        if (SameCellName(key, name))
            return true;
    return false;
}

bool IsCellFileSection(std::string_view name)
{
    if (IsCellSystemSection(name))
        return true;
    for (const std::string_view own : {"Scene", "CAMERAPOS"})
        if (SameCellName(name, own))
            return true;
    // Object sections carry a number: "SceneObject12" is accepted, "SceneObject" alone is not.
    const std::string_view object = "SceneObject";
    return name.size() > object.size() && SameCellName(name.substr(0, object.size()), object)
           && name.find_first_not_of("0123456789", object.size()) == std::string_view::npos;
}

int32_t ReadCellSystemType(const std::string &path)
{
    return ini::ReadInt(kGeneral, "SystemType", 41, path);
}

// Returns the number of the channel or axis to which the object's signal is assigned, the lowest
// if several match. 0 stands for no assignment, and also for an empty path or an unknown kind.
// Names are compared exactly here, case included, unlike in SameCellName.
int FindCellAssignment(const std::string &path, const std::string &kind,
                       const std::string &objectName, const std::string &signal, int count,
                       int firstAxis)
{
    if (path.empty())
        return 0;
    if (kind == "INPUT" || kind == "OUTPUT") {
        const std::string prefix = kind == "INPUT" ? "IN" : "OUT";
        for (int k = 1; k <= count; ++k) {
            const std::string value = Read(path, kDigital, prefix + FormatInt(k), "", 128);
            if (value.empty())
                continue;
            std::string object, index;
            if (SplitWiring(value, object, index) && object == objectName && index == signal)
                return k;
        }
        return 0;
    }
    if (kind == "PERIPH") {
        // An axis assignment is spread over two keys: AxisN holds the object and AxFileN the text
        // compared with signal. Numbers run from firstAxis, so 7 with a count of 2 looks at axes 7
        // and 8.
        for (int k = firstAxis; k < firstAxis + count; ++k) {
            const std::string value = Read(path, kAxes, "Axis" + FormatInt(k), "", 128);
            if (value.empty() || value != objectName)
                continue;
            if (Read(path, kAxes, "AxFile" + FormatInt(k), "None", 128) == signal)
                return k;
        }
    }
    return 0;
}

MachineSettings ReadMachineSettings(const std::string &path, const std::string &objectName)
{
    MachineSettings m;
    if (path.empty())
        return m;
    m.cycleTime = int16_t(ini::ReadInt(objectName.c_str(), "CycleTime", 10, path));
    // Any value other than 0 is taken as 1.
    m.door = ini::ReadInt(objectName.c_str(), "RobotControllerDoor", 0, path) != 0 ? 1 : 0;
    return m;
}

std::string ReadRobotSlideBase(const std::string &path)
{
    // "None" stands for no slide base; the writer likewise leaves out axis types of that name.
    return Read(path, kAxes, "RobotLSB", "None", 64);
}

GripperSettings ReadGripperSettings(const std::string &path)
{
    GripperSettings g;
    const int32_t number = ini::ReadInt(kGripper, "GripperCatNum", 613, path);
    if (number == 614) {
        g.catalogueNumber = 614;
        g.outputNumber = ini::ReadInt(kGripper, "OutputNumber", 1, path);
        // For 614, output number 0 discards the stored state and delay too: OutputNumber 0 with
        // Delay 20 yields output 1, state 0, delay 8. The other catalogue numbers keep a 0 as
        // read.
        if (g.outputNumber != 0) {
            g.outputStateClosed = ini::ReadInt(kGripper, "OutStateCloseGrip", 0, path);
            g.delay = ini::ReadInt(kGripper, "Delay", 8, path);
        } else {
            g.outputNumber = 1;
            g.outputStateClosed = 0;
            g.delay = 8;
        }
        return g;
    }
    // Numbers other than 614 and 633 are treated as 613, so 700 gives 613.
    g.catalogueNumber = number == 633 ? 633 : 613;
    g.outputNumber = ini::ReadInt(kGripper, "OutputNumber", 1, path);
    g.outputStateClosed = ini::ReadInt(kGripper, "OutStateCloseGrip", 0, path);
    g.delay = ini::ReadInt(kGripper, "Delay", 8, path);
    return g;
}

// Writes the system keys as one batch. A key put twice keeps the later value, and several steps
// rely on this: defaults and blank slots come first, connections after them.
CellKeysResult WriteCellSystemKeys(const std::string &path, const CellSystemKeys &keys)
{
    bool ok = true;
    ini::Batch batch(path);
    auto put = [&](const std::string &section, const std::string &key, const std::string &value) {
        // After a failed write the file is thrown away: no point going on.
        if (ok)
            ok = ini::WriteString(path, section, key, value);
    };
    // Builds the "object index" form that SplitWiring takes apart again, for example "GRIPPER 1".
    auto wire = [](const CellSystemKeys::Wire &w) { return w.object + " " + FormatInt(w.index); };

    // Fixed keys.
    put(kAxes, "Robot", "ROBOT1");
    // Placeholders for axis 7; the slide base or an entry in axes with number 7 replaces them
    // further down.
    put(kAxes, "Axis7", "");
    put(kAxes, "AxFile7", "NOC");
    put(kDigital, "NumDChannels", FormatInt(keys.numberInputs));
    // Blanks the slots so that channels without a wire read as free; FindCellAssignment skips
    // empty values. Done after the connections, this would wipe them.
    for (int k = 1; k <= keys.numberInputs; ++k)
        put(kDigital, "IN" + FormatInt(k), "");
    for (int k = 1; k <= keys.numberOutputs; ++k)
        put(kDigital, "OUT" + FormatInt(k), "");
    put(kLogFile, "ErrorFile", "CellSim.Log");
    put(kLogFile, "MessageToErrorFile", "0");
    put(kGripper, "Type", FormatInt(keys.gripperType));
    put(kGripper, "Check", "00100");
    // An unknown gripper type does not stop the writing: the remaining keys still follow, and the
    // type is reported only at the end.
    bool badGripper = false;
    switch (keys.gripperType) {
    case 1:
    case 3:
        put(kGripper, "Dim", "20 60 10 80 20");
        break;
    case 2:
        // Replaces the "00100" put before the switch, which types 1 and 3 keep.
        put(kGripper, "Check", "11111");
        put(kGripper, "GripperCatNum", keys.gripperCatalogueNumber);
        put(kGripper, "OutputNumber", FormatInt(keys.gripperOutput));
        put(kGripper, "OutStateCloseGrip", FormatInt(keys.gripperOutputState));
        put(kGripper, "Delay", FormatInt(keys.gripperDelay));
        put(kGripper, "Dim613", "88 52 102 44 30 12 -360");
        put(kGripper, "Dim614", "55 26 190 42 15 8 -200");
        put(kGripper, "Dim633", "55 26 190 74 15 8 40");
        break;
    case 4:
        put(kGripper, "Check", "11111");
        break;
    default:
        badGripper = true;
        break;
    }

    // Connections.
    for (const auto &w : keys.inputs)
        if (w.number != 0)
            put(kDigital, "IN" + FormatInt(w.number), wire(w));
    // Put before the output wires, so a wire with number 1 takes the channel over from the
    // gripper.
    put(kDigital, "OUT1", "GRIPPER 1");
    for (const auto &w : keys.outputs)
        if (w.number != 0)
            put(kDigital, "OUT" + FormatInt(w.number), wire(w));

    if (keys.slideBase) {
        put(kAxes, "Axis7", "ROBOT1_LSB");
        put(kAxes, "AxFile7", keys.slideBaseFile);
        put(kAxes, "RobotLSB", keys.slideBaseType);
    }
    // Number 0 marks an axis that is not assigned. These entries come after the slide base, so one
    // numbered 7 replaces its keys.
    for (const auto &a : keys.axes) {
        if (a.number == 0)
            continue;
        put(kAxes, "Axis" + FormatInt(a.number), a.object);
        put(kAxes, "AxFile" + FormatInt(a.number), a.file);
    }
    // Each type other than "None" overwrites RobotLSB, including the one put with the slide base,
    // so the last in the list stands.
    for (const std::string &type : keys.slideBaseAxes)
        if (type != "None")
            put(kAxes, "RobotLSB", type);

    for (const auto &m : keys.machines) {
        put(m.object, "CycleTime", FormatInt(m.cycleTime));
        put(m.object, "RobotControllerDoor", FormatInt(m.door));
    }
    put(kGeneral, "SystemType", keys.systemType);
    for (int i = 0; i < 4; ++i) {
        const EnvironmentSurface &s = keys.environment[i];
        put(kGeneral, kEnvironmentKeys[i][0], FormatInt(s.show));
        put(kGeneral, kEnvironmentKeys[i][1], FormatInt(s.isPicture));
        put(kGeneral, kEnvironmentKeys[i][2], FormatInt(s.color));
        put(kGeneral, kEnvironmentKeys[i][3], s.texture);
    }
    // Commit is not reached once a put has failed, and its own failure counts as a failed write as
    // well.
    ok = ok && batch.Commit();
    if (!ok)
        return CellKeysResult::WriteFailed;
    // BadGripperType is returned only after a successful commit, so the file has been written in
    // that case too; a write failure takes precedence over it.
    return badGripper ? CellKeysResult::BadGripperType : CellKeysResult::Written;
}

} // namespace sim3d
