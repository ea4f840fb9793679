#pragma once
// The system's own sections of the cell file (".3DC"), beside the scene that
// the control writes: the controller's input, output and axis assignments,
// the gripper, the slide base, the machine settings, the system type and the
// environment. One reader and one writer for every program that uses cells;
// keys are read and written with the private-profile rules of the INI engine.
#include "Lx3DSimControl.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ini {
class Snapshot;
}

namespace sim3d {

// --- reading ---------------------------------------------------------------

// Empty when the file can be used as a cell file, else what is wrong with it.
// A cell file is text: one that cannot be read, holds control bytes (a binary
// file, a file cut off inside a block of zeros) or an unclosed section name is
// damaged, and loading it would lose the cell that is open.
std::string CellFileProblem(const std::string &path);
// The same for a file already read as cell (path names it), so that a load
// reads it once.
std::string CellFileProblem(const std::string &path, const ini::Snapshot &cell);

// The largest size of a real number of the cell (a place, a size, an angle,
// the camera): far past any work cell; every value up to it is written in
// full and read back as itself.
constexpr double kLargestCellNumber = 1e18;
// Empty when every number the scene reads of the cell is one it can hold
// and write back; else the section, key and word of the first that is not
// (not finite, or out of range). Part of CellFileProblem.
std::string CellValuesProblem(const ini::Snapshot &cell);

// Findings of an opening (LoadFindings and the host's own) as one text for
// a box: joined by "; ", the first ten and the count of the rest.
std::string JoinFindings(const std::vector<std::string> &findings);

// [General] environment keys of backdrop, floor, building and ground, with the
// file's defaults (an empty path gives the defaults alone). A texture name
// without an extension is a bitmap.
void ReadCellEnvironment(const std::string &path, EnvironmentSurface surfaces[4]);
void ReadCellEnvironment(const ini::Snapshot &cell, EnvironmentSurface surfaces[4]);
std::string CellTextureName(std::string name);

// A wiring value "<object> <signal>" of IN<k> or OUT<k>: the signal is the
// last word, the object everything before it. Names written by older
// programs may hold blanks; they read back whole. False when the value has
// fewer than two words.
bool SplitWiring(const std::string &value, std::string &object, std::string &signal);

// Empty when name can stand as an object's name in the cell file; else why
// not. Wiring values are split at blanks, keys at '=', section names end at
// ']', and a value in quotes loses them: a name holding any of these would
// not read back as itself.
std::string CellObjectNameProblem(const std::string &name);

// True when two object names would name one section of the cell file: its
// sections compare names without regard to case, so two machines so named
// would share their settings.
bool SameCellName(std::string_view a, std::string_view b);

// True for the names of the sections the cell file keeps for itself: a
// machine so named would write its settings among them (and into the camera
// places, which a save carries over from the old file, lose them).
bool IsCellFileSection(std::string_view name);
// True for those of them that the system's writer below fills: [Axes1],
// [DigitalI/O1], [LogFile], [ROBOT1_Gripper] and [General].
bool IsCellSystemSection(std::string_view name);
// True for a key that the writer below puts into that section: a key of a
// system section, or in a section of another name (an object's settings)
// CycleTime and RobotControllerDoor. Any other key of these sections (a
// newer program's, or added by hand) is not the system's to write: an
// opening keeps it for the save.
bool IsCellFileKey(std::string_view section, std::string_view key);
// The keys it puts into a section of another name (a machine's settings).
inline constexpr const char *kCellSettingsKeys[] = {"CycleTime", "RobotControllerDoor"};

// [General] SystemType, 41 when missing.
int32_t ReadCellSystemType(const std::string &path);

// Where the cell file wires a signal. kind "INPUT" looks through IN1..INn,
// "OUTPUT" through OUT1..OUTn (n = count); a value "<object> <signal>" matches
// when both parts (SplitWiring) are equal as text. kind "PERIPH" looks through Axis<k> of
// [Axes1], k = firstAxis .. firstAxis + count - 1, for the object name, and
// then needs AxFile<k> (default "None") to equal the signal. The first match's
// number; 0 when none, for an empty path or another kind.
int FindCellAssignment(const std::string &path, const std::string &kind,
                       const std::string &objectName, const std::string &signal, int count,
                       int firstAxis = 1);

struct MachineSettings
{
    int16_t cycleTime = 10; // [s]
    int32_t door = 0;       // RobotControllerDoor, 0 or 1
};
// [<object name>] CycleTime and RobotControllerDoor; the defaults for an empty path.
MachineSettings ReadMachineSettings(const std::string &path, const std::string &objectName);

// [Axes1] RobotLSB, "None" when missing.
std::string ReadRobotSlideBase(const std::string &path);

struct GripperSettings
{
    int32_t catalogueNumber = 633;
    int32_t outputNumber = 1;
    int32_t outputStateClosed = 0;
    int32_t delay = 8;
};
// [ROBOT1_Gripper] of a cell whose robot takes the catalogue grippers.
GripperSettings ReadGripperSettings(const std::string &path);

// --- writing ---------------------------------------------------------------

// Everything the system writes after the scene, already resolved to the
// values that go into the file.
struct CellSystemKeys
{
    struct Wire
    {
        int number = 0;     // controller input or output, 1-based
        std::string object; // scene name
        int index = 0;      // 1-based signal of the object
    };
    struct Axis
    {
        int number = 0;     // controller axis
        std::string object; // value of Axis<k>, already with _X, _Y or ROBOT1_LSB
        std::string file;   // axis file
    };
    struct Machine
    {
        std::string object;
        int cycleTime = 10; // [s]
        int door = 0;
    };

    int numberInputs = 0;
    int numberOutputs = 0;
    std::vector<Wire> inputs;  // in list order; number 0 entries are skipped
    std::vector<Wire> outputs; // likewise
    bool slideBase = false;
    std::string slideBaseFile;
    std::string slideBaseType;
    std::vector<Axis> axes;                 // in list order; number 0 skipped
    std::vector<std::string> slideBaseAxes; // RobotLSB values of slide-base axis connections
    int gripperType = 0;                    // 1 to 4
    std::string gripperCatalogueNumber;     // "613", "614" or "633" (type 2)
    int32_t gripperOutput = 1;
    int32_t gripperOutputState = 0;
    int32_t gripperDelay = 8;
    std::vector<Machine> machines;
    std::string systemType;
    EnvironmentSurface environment[4]; // backdrop, floor, building, ground
};

enum class CellKeysResult {
    Written,
    BadGripperType, // written, without the gripper details
    WriteFailed,
};

// Writes the system's sections in the order the cell file keeps them.
CellKeysResult WriteCellSystemKeys(const std::string &path, const CellSystemKeys &keys);

} // namespace sim3d
