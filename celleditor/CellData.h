#pragma once
// The cell model that the cell-setup program keeps beside the 3D scene: what
// the scene does not know. Which robot of the catalogue the cell uses, how
// many inputs, outputs and axes its controller has, which object signal is
// wired to which controller input or output, which peripheral axis drives
// which object, the machines' settings, the gripper and the slide base. It is
// rebuilt from the catalogue and the cell file whenever a cell is created or
// opened, and written into the cell file's system sections on save.
#include "platform/sim3d/CellFileKeys.h"
#include "platform/sim3d/lxObjectData.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace sim3d {
class Lx3DSimControl;
}

// One object as the program keeps it: the current object, reused for every
// object that is added or edited.
class CObjectData
{
public:
    CObjectData();
    // Empty name and type, the values from record offset 64 to 119 all 0 and
    // colour 0; the gripper values stay.
    void ResetRecord();

    lxObjectData m_record;
    std::string m_catalogueLabel;    // [TreeObjects] text of the item's ItemName
    int32_t m_gripperCatNum = 633;   // 613, 614 or 633
    int32_t m_gripperOutput = 1;     // controller output that drives the gripper
    int32_t m_gripperStateClose = 0; // output state for a closed gripper
    int32_t m_gripperDelay = 8;
};

// One connection of an object to the controller: an input, an output or a
// peripheral axis.
struct CConnData
{
    int16_t m_number = 0;     // controller input, output or axis; 0 = not assigned
    std::string m_label;      // owning object's catalogue label (XY table: axis texts)
    std::string m_objectName; // scene name ("ROBOT_LSB" for the slide-base axis)
    std::string m_signal;     // signal name, or axis file for axes
    int16_t m_index = 0;      // 1-based position in the object's catalogue list
};

struct CCNCData
{
    std::string m_machineType;
    std::string m_objectName;
    int16_t m_cycleTime = 10; // [s]
    int32_t m_door = 0;       // RobotControllerDoor, 0 or 1
};

struct CGripperData
{
    int16_t m_type = 0; // 1 to 4 are valid
};

// Owning lists: an element lives as long as it is in its list.
template <typename T>
using OwnedList = std::list<std::unique_ptr<T>>;

class CControllerData
{
public:
    // Controller number that the cell file assigns; 0 when none or no path.
    int FindAssignment(const std::string &path, const std::string &kind,
                       const std::string &objectName, const std::string &signal) const;
    void ReadMachineSettings(const std::string &path, const std::string &objectName,
                             int16_t &cycleTime, int32_t &door) const;
    // nameInFile: the name the cell file wires the object under, when it is
    // not its own (a name too long for the object; empty: its own).
    void AddObjectConnections(CObjectData &object, const std::string &path,
                              const std::string &nameInFile = {});
    // What the cell file at path wires ([DigitalI/O1] IN<k>, OUT<k>) that these
    // connections do not hold, and so a save would not write: past the
    // controller's inputs or outputs, a key written twice, no object of the
    // scene or a signal it lacks. One finding each, naming key and value.
    std::vector<std::string> WiringNotKept(const std::string &path,
                                           const sim3d::Lx3DSimControl &control) const;
    void AddSlideBaseAxis(const std::string &path, const std::string &label,
                          const std::string &objectName, const std::string &axisFile);
    void RemoveSlideBaseAxis();
    void RemoveObjectConnections(const std::string &objectName);
    void RenameObject(const std::string &oldName, const std::string &newName);
    void ClearConnections();

    std::string m_robotItemType;
    int32_t m_numberControllerAxis = 0;
    int32_t m_numberRobotAxis = 0;
    int32_t m_peripheralAxes = 0;
    int32_t m_numberOutputs = 0;
    int32_t m_numberInputs = 0;
    OwnedList<CConnData> m_inputs;
    OwnedList<CConnData> m_outputs;
    OwnedList<CConnData> m_axes;
    OwnedList<CCNCData> m_machines;
    CGripperData m_gripper;
};

class CCellData
{
public:
    static bool IsMachineType(const std::string &type);

    int ResetFromCatalogue();
    void Clear();
    void RemoveObject(const std::string &objectName);
    void RenameObject(const std::string &oldName, const std::string &newName);
    void AddObjectConnections(CObjectData &object, const std::string &path,
                              const std::string &nameInFile = {});
    CCNCData *FindMachine(const std::string &objectName);
    // The object's property sheet; 1 accepted or no sheet, 0 cancelled.
    int16_t EditObjectProperties(const std::string &objectType);
    // The sheets of the object menu: the current object's machine settings
    // (0 without a machine entry) and the robot's (mode 2: edited); and the
    // controller's inputs and outputs opened on a page. 1 on OK.
    int16_t EditMachineProperties();
    int16_t EditRobotProperties(int mode);
    int16_t EditControllerConnections(int page, const std::string &caption);
    void SetObjectRecord(const lxObjectData &record);
    void GetObjectRecord(lxObjectData &record) const;
    std::string GetRobotItemType() const;
    std::string GetSystemTypeText() const;

    // The system's sections of the cell file as this model gives them.
    // control answers the object-type queries (XY tables); may be null.
    sim3d::CellSystemKeys SystemKeys(const sim3d::Lx3DSimControl *control,
                                     const sim3d::EnvironmentSurface environment[4]);
    // Writes them into a cell file; "Error Gripper Type!" for a robot whose
    // gripper type is not 1 to 4 (the rest is written all the same).
    sim3d::CellKeysResult WriteCellFile(const std::string &path,
                                        const sim3d::Lx3DSimControl *control,
                                        const sim3d::EnvironmentSurface environment[4]);

    CObjectData m_current;
    CControllerData m_controller;
    uint8_t m_slideBase = 0;
    std::string m_slideBaseType;
    std::string m_slideBaseFile;
};
