/*
 * Keeps the wiring of a cell in step with its objects and carries it between the project file, the
 * property pages and the saved keys. The controller data holds lists of inputs, outputs, axes and
 * machines, tied to the objects by name alone, so adding, renaming or removing an object has to be
 * followed here. The controller's counts and robot item type must be set before objects are added,
 * because the file lookups and the slide base test use them. The cell data adds one current
 * object, which the property sheets edit and whose gripper values are saved. Writing collects both
 * into one set of keys.
 */
#include "celleditor/CellData.h"

#include "celleditor/CellEditorState.h"
#include "celleditor/Profile.h"
#include "celleditor/PropertyPages.h"

#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/files/IniFile.h"
#include "platform/sim3d/Lx3DSimControl.h"

#include <QApplication>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Removing an entry destroys it, so a pointer to it, such as one from FindMachine, is invalid
// afterwards. The predicate gets the element itself, not its owning pointer.
template <typename T, typename Pred>
void RemoveIf(OwnedList<T> &list, Pred pred)
{
    list.remove_if([&](const std::unique_ptr<T> &e) { return pred(*e); });
}

// The number is the place on the controller, with 0 for none; the index is the signal's place
// within its object, from 1. Both are narrowed to 16 bits.
void Append(OwnedList<CConnData> &list, int number, const std::string &label,
            const std::string &objectName, const std::string &signal, int index)
{
    auto c = std::make_unique<CConnData>();
    c->m_number = int16_t(number);
    c->m_label = label;
    c->m_objectName = objectName;
    c->m_signal = signal;
    c->m_index = int16_t(index);
    list.push_back(std::move(c));
}

// Record bytes 64 to 119: the indexes, sizes and values the model carries.
constexpr size_t kValuesBegin = 64;
// One past the last byte, so 120 - 64 = 56 bytes of values are copied. The colour is carried by
// its own assignment; other fields beyond this point are not carried at all.
constexpr size_t kValuesEnd = 120;

} // namespace

CObjectData::CObjectData() { ResetRecord(); }

void CObjectData::ResetRecord() { m_record = sim3d::EmptyObjectRecord(); }

// --- controller data ---------------------------------------------------------

int CControllerData::FindAssignment(const std::string &path, const std::string &kind,
                                    const std::string &objectName, const std::string &signal) const
{
    if (kind == "INPUT")
        return sim3d::FindCellAssignment(path, kind, objectName, signal, m_numberInputs);
    if (kind == "OUTPUT")
        return sim3d::FindCellAssignment(path, kind, objectName, signal, m_numberOutputs);
    // The last argument is one past the robot's own axes: 7 for a robot with six.
    if (kind == "PERIPH")
        return sim3d::FindCellAssignment(path, kind, objectName, signal, m_peripheralAxes,
                                         m_numberRobotAxis + 1);
    return 0;
}

void CControllerData::ReadMachineSettings(const std::string &path, const std::string &objectName,
                                          int16_t &cycleTime, int32_t &door) const
{
    const sim3d::MachineSettings m = sim3d::ReadMachineSettings(path, objectName);
    cycleTime = m.cycleTime;
    door = m.door;
}

// Adds one entry for each signal and axis that the catalogue gives the object, with the number
// found in the file. It does not look for entries already there, so a second call for the same
// object doubles them; remove the old ones first. The entries keep the scene name, while
// nameInFile serves the lookups only.
void CControllerData::AddObjectConnections(CObjectData &object, const std::string &path,
                                           const std::string &nameInFile)
{
    CProfile profile;
    std::vector<std::string> inputs, outputs, axisFiles;
    profile.GetObjectSignals(object, inputs, outputs, axisFiles);
    const std::string name = sim3d::RecordName(object.m_record);
    const std::string type = sim3d::RecordType(object.m_record);
    // The file's wiring and settings of the object, under the name it has there.
    const std::string inFile = nameInFile.empty() ? name : nameInFile;

    for (size_t i = 0; i < inputs.size(); ++i) {
        // Signals count from 1 in the file: inputs[0] is looked up as "1" and stored with index 1.
        const std::string index = std::to_string(i + 1);
        Append(m_inputs, FindAssignment(path, "INPUT", inFile, index), object.m_catalogueLabel,
               name, inputs[i], int(i + 1));
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        const std::string index = std::to_string(i + 1);
        Append(m_outputs, FindAssignment(path, "OUTPUT", inFile, index), object.m_catalogueLabel,
               name, outputs[i], int(i + 1));
    }
    for (size_t i = 0; i < axisFiles.size(); ++i) {
        std::string lookup = inFile;
        std::string label = object.m_catalogueLabel;
        // An XY table has two axes under one object. For an object T1 the file is searched for
        // T1_X and T1_Y, but both entries keep the name T1 with index 1 or 2, from which
        // SystemKeys builds the suffix again.
        if (type == "LXXY" && i < 2) {
            lookup = inFile + (i == 0 ? "_X" : "_Y");
            label = profile.Text("ApplicationStrings", i == 0 ? "XYTableX" : "XYTableY");
        }
        Append(m_axes, FindAssignment(path, "PERIPH", lookup, axisFiles[i]), label, name,
               axisFiles[i], int(i + 1));
    }

    // A robot whose record length is 0.01 or less gets no slide base axis, even when the file
    // names a slide base.
    if (type == m_robotItemType && object.m_record.length > 0.01f) {
        const std::string slideBase = sim3d::ReadRobotSlideBase(path);
        if (slideBase != "None") {
            std::string label;
            profile.GetTreeLabel(slideBase, label);
            const std::string section = profile.FindCatalogueSection(slideBase, true);
            // "None" covers a missing section as well as a missing key, so the one test below
            // handles both.
            const std::string axisFile =
                section.empty()
                    ? std::string("None")
                    : ini::ReadString(CProfile::CataloguePath(), section, "AxFile1", "None")
                          .substr(0, 511);
            if (axisFile != "None")
                AddSlideBaseAxis(path, label, name, axisFile);
        }
    }

    if (CCellData::IsMachineType(type)) {
        auto m = std::make_unique<CCNCData>();
        m->m_machineType = type;
        m->m_objectName = name;
        ReadMachineSettings(path, inFile, m->m_cycleTime, m->m_door);
        m_machines.push_back(std::move(m));
    }

    // The gripper settings are read for the file as a whole, without an object name, and put into
    // the object passed in. With an empty path its values stay as they are.
    if (!path.empty() && UsesCatalogueGrippers(AppState().systemType)) {
        const sim3d::GripperSettings g = sim3d::ReadGripperSettings(path);
        object.m_gripperCatNum = g.catalogueNumber;
        object.m_gripperOutput = g.outputNumber;
        object.m_gripperStateClose = g.outputStateClosed;
        object.m_gripperDelay = g.delay;
    }
}

// Lists the wiring lines of the file that no connection of the cell holds, each with a reason.
// Call it after the objects have been added, since it compares the file with the input and output
// lists. The order of the checks decides which reason is given.
std::vector<std::string> CControllerData::WiringNotKept(const std::string &path,
                                                        const sim3d::Lx3DSimControl &control) const
{
    std::vector<std::string> findings;
    std::set<std::string> seen; // keys as the file reads them, without case
    for (const auto &[key, value] : ini::SectionEntries(path, "DigitalI/O1")) {
        std::string upper;
        for (const char c : key)
            upper += char(platform::UpperCase1252(static_cast<unsigned char>(c)));
        const bool input = upper.compare(0, 2, "IN") == 0;
        // This is the length of the prefix: 2 for IN7, 3 for OUT12, 0 for a key that is neither. A
        // prefix without a number after it is skipped as well.
        const size_t digits = input ? 2 : upper.compare(0, 3, "OUT") == 0 ? 3 : 0;
        if (digits == 0 || upper.size() == digits
            || upper.find_first_not_of("0123456789", digits) != std::string::npos)
            continue; // no wiring key (NumDChannels)
        // The key is noted before the test for a blank value, so a blank IN3 followed by a wired
        // IN3 still makes the second one a duplicate.
        const bool first = seen.insert(upper).second;
        std::string object, signal;
        if (value.find_first_not_of(" \t") == std::string::npos)
            continue; // not wired
        const std::string said = key + "=" + value;
        // Read are the keys IN1 to IN<inputs>, OUT1 to OUT<outputs>, as the
        // save writes them.
        const int count = input ? m_numberInputs : m_numberOutputs;
        // The loop stops once the number passes the count, so a long row of digits cannot
        // overflow. With 16 inputs, IN99999 stops at 99, which is already out of range.
        int number = 0;
        for (size_t i = digits; i < upper.size() && number <= count; ++i)
            number = number * 10 + (upper[i] - '0');
        // A leading zero is refused even when the number fits: IN07 is not the key IN7.
        if (upper[digits] == '0' || number < 1 || number > count) {
            findings.push_back(said + ": the controller has " + std::to_string(count)
                               + (input ? " inputs" : " outputs"));
            continue;
        }
        if (!first) {
            findings.push_back(said + ": " + key + " is written twice, only the first is read");
            continue;
        }
        const OwnedList<CConnData> &list = input ? m_inputs : m_outputs;
        if (std::any_of(list.begin(), list.end(),
                        [number](const auto &c) { return c->m_number == number; }))
            continue; // a connection of the cell holds it
        if (!sim3d::SplitWiring(value, object, signal)) {
            findings.push_back(said + ": not an object and its signal");
            continue;
        }
        if (!input && number == 1 && object == "GRIPPER" && signal == "1")
            continue; // the gripper's, written by every save
        // An object can have another name in the file than in the scene, so either one counts as a
        // match.
        const auto named = [&](const std::string &scene) {
            return object == scene || object == control.NameInFile(scene);
        };
        // Entries at this line's own number were dealt with above, so a match here holds the same
        // signal under a different number.
        const auto same = std::find_if(list.begin(), list.end(), [&](const auto &c) {
            return named(c->m_objectName) && std::to_string(c->m_index) == signal;
        });
        bool known = false;
        // Objects marked dynamic do not count, so a line that names one is reported as naming an
        // object the cell does not have.
        for (const auto &o : control.Objects())
            known = known || (!o->dynamic && named(o->name()));
        if (same != list.end())
            findings.push_back(said + ": the signal is wired at " + (input ? "IN" : "OUT")
                               + std::to_string((*same)->m_number) + " already");
        else if (known)
            findings.push_back(said + ": " + object + " has no signal " + signal);
        else
            findings.push_back(said + ": the cell has no object " + object);
    }
    return findings;
}

void CControllerData::AddSlideBaseAxis(const std::string &path, const std::string &label,
                                       const std::string &objectName, const std::string &axisFile)
{
    (void)objectName; // the slide base's axis belongs to the robot under a fixed name
    // The file knows this axis as ROBOT1_LSB, the list as ROBOT_LSB. RemoveSlideBaseAxis and
    // SystemKeys look for the list's name, so the two spellings must be changed together.
    Append(m_axes, FindAssignment(path, "PERIPH", "ROBOT1_LSB", axisFile), label, "ROBOT_LSB",
           axisFile, 1);
}

void CControllerData::RemoveSlideBaseAxis()
{
    RemoveIf(m_axes, [](const CConnData &c) { return c.m_objectName == "ROBOT_LSB"; });
}

// The slide base's axis is stored under its fixed name and not the robot's, so it is not removed
// here; CCellData::RemoveObject takes care of it.
void CControllerData::RemoveObjectConnections(const std::string &objectName)
{
    RemoveIf(m_machines, [&](const CCNCData &m) { return m.m_objectName == objectName; });
    for (OwnedList<CConnData> *list : {&m_inputs, &m_outputs, &m_axes})
        RemoveIf(*list, [&](const CConnData &c) { return c.m_objectName == objectName; });
}

// The name is the only link between an object and its entries. Whether the new name is already
// taken is not checked: two objects of one name would share their entries from then on.
void CControllerData::RenameObject(const std::string &oldName, const std::string &newName)
{
    for (auto &m : m_machines)
        if (m->m_objectName == oldName)
            m->m_objectName = newName;
    for (OwnedList<CConnData> *list : {&m_inputs, &m_outputs, &m_axes})
        for (auto &c : *list)
            if (c->m_objectName == oldName)
                c->m_objectName = newName;
}

void CControllerData::ClearConnections()
{
    m_inputs.clear();
    m_outputs.clear();
    m_axes.clear();
    m_machines.clear();
}

// --- cell data ---------------------------------------------------------------

bool CCellData::IsMachineType(const std::string &type)
{
    // The comparison is exact, including case. A type needs its place in this list to get a
    // machine entry in AddObjectConnections and the machine pages in EditObjectProperties.
    static const char *const machines[] = {"VKRM",      "VKRL",    "7700QZM",    "8800QZT",
                                           "DWM",       "DWT",     "MORDAVINEX", "KVRD",
                                           "QUARVENTA", "TESSARO", "QUARVENTO",  "TESSARI"};
    for (const char *m : machines)
        if (type == m)
            return true;
    return false;
}

// The connections are emptied before the robot's data is read, so the objects have to be added
// again afterwards. The result is 1 in every case.
int CCellData::ResetFromCatalogue()
{
    Clear();
    CProfile profile;
    profile.ReadRobotData(m_controller, GetRobotItemType());
    return 1;
}

// Only the connections go; the controller's counts and robot type and the current object stay.
void CCellData::Clear() { m_controller.ClearConnections(); }

void CCellData::RemoveObject(const std::string &objectName)
{
    // The first five characters decide, so ROBOT and ROBOT1 both take the slide base's axis with
    // them.
    if (objectName.compare(0, 5, "ROBOT") == 0)
        m_controller.RemoveSlideBaseAxis();
    m_controller.RemoveObjectConnections(objectName);
}

void CCellData::RenameObject(const std::string &oldName, const std::string &newName)
{
    m_controller.RenameObject(oldName, newName);
}

void CCellData::AddObjectConnections(CObjectData &object, const std::string &path,
                                     const std::string &nameInFile)
{
    m_controller.AddObjectConnections(object, path, nameInFile);
}

// The list keeps ownership. The pointer is null when the object has no machine entry, and it is
// good only until that entry is removed.
CCNCData *CCellData::FindMachine(const std::string &objectName)
{
    for (auto &m : m_controller.m_machines)
        if (m->m_objectName == objectName)
            return m.get();
    return nullptr;
}

// The type selects the pages, and they work on the current object, which must be set beforehand.
// The result is 1 when the sheet is accepted or the type has no pages, and 0 on cancel or for a
// machine without an entry.
int16_t CCellData::EditObjectProperties(const std::string &objectType)
{
    const std::string &t = objectType;
    const std::string caption = sim3d::RecordName(m_current.m_record);
    auto title = [](const char *section, const char *key) {
        CProfile profile;
        return profile.Text(section, key);
    };
    auto connPage = [&](CPageConn::Kind kind) {
        auto *page = new CPageConn(*this, kind);
        page->m_title =
            title("ApplicationStrings", kind == CPageConn::Inputs ? "Inputs" : "Outputs");
        return page;
    };
    auto run = [](CPropSheet &sheet) {
        return int16_t(sheet.DoModal() == QDialog::Accepted ? 1 : 0);
    };

    static const char *const shapes[] = {"BOX",    "BALL",    "CYLINDER", "TABLE",
                                         "WTABLE", "SENSOR", "WPLATE1",  "WELDBOX"};
    for (const char *shape : shapes) {
        if (t == shape) {
            CPropSheet sheet(caption, QApplication::activeWindow());
            auto *page = new CPageBox(m_current);
            page->m_title = title("CommonPropertiesDialog", "Caption");
            sheet.AddPage(page);
            return run(sheet);
        }
    }
    if (t == "EXTABLE" || t == "GRVFDR" || t == "FEEDER") {
        CPropSheet sheet(caption, QApplication::activeWindow());
        // EXTABLE has signals only. GRVFDR gets the feeder page and inputs, FEEDER the feeder
        // page, inputs and outputs.
        if (t != "EXTABLE") {
            auto *feeder = new CPageFeeder(t == "GRVFDR" ? 1 : 0, m_current);
            feeder->m_title = title("FeederPropertiesDialog", "Caption");
            sheet.AddPage(feeder);
        }
        sheet.AddPage(connPage(CPageConn::Inputs));
        if (t != "GRVFDR")
            sheet.AddPage(connPage(CPageConn::Outputs));
        return run(sheet);
    }
    if (IsMachineType(t))
        return EditMachineProperties();
    for (const char *conveyor : {"BELTCVO", "BELTCVO12", "BELTCVG", "RTABLE", "RTABLE12"}) {
        if (t == conveyor) {
            CPropSheet sheet(caption, QApplication::activeWindow());
            sheet.AddPage(connPage(CPageConn::Outputs));
            return run(sheet);
        }
    }
    // GetRobotItemType returns an empty text when it finds no robot, so without the first test an
    // empty type could pass for the robot.
    if (!t.empty() && t == m_controller.m_robotItemType)
        return EditRobotProperties(1);
    return 1;
}

int16_t CCellData::EditMachineProperties()
{
    // The entry is found by the current object's name. Without one there is nothing to edit, and
    // the caller gets the same 0 as for Cancel.
    CCNCData *machine = FindMachine(sim3d::RecordName(m_current.m_record));
    if (!machine)
        return 0;
    CProfile profile;
    CPropSheet sheet(sim3d::RecordName(m_current.m_record), QApplication::activeWindow());
    auto *cnc = new CPageCNC(*machine);
    cnc->m_title = profile.Text("CNCPropertiesDialog", "Caption");
    sheet.AddPage(cnc);
    for (CPageConn::Kind kind : {CPageConn::Inputs, CPageConn::Outputs}) {
        auto *page = new CPageConn(*this, kind);
        page->m_title =
            profile.Text("ApplicationStrings", kind == CPageConn::Inputs ? "Inputs" : "Outputs");
        sheet.AddPage(page);
    }
    return sheet.DoModal() == QDialog::Accepted ? 1 : 0;
}

int16_t CCellData::EditRobotProperties(int mode)
{
    CProfile profile;
    CPropSheet sheet(sim3d::RecordName(m_current.m_record), QApplication::activeWindow());
    auto *page = new CPageLSB(*this, mode);
    page->m_title = profile.Text("LSBPropertiesDialog", "Caption");
    sheet.AddPage(page);
    return sheet.DoModal() == QDialog::Accepted ? 1 : 0;
}

int16_t CCellData::EditControllerConnections(int page, const std::string &caption)
{
    CProfile profile;
    CPropSheet sheet(caption, QApplication::activeWindow());
    for (CPageConn::Kind kind : {CPageConn::Inputs, CPageConn::Outputs}) {
        auto *p = new CPageConn(*this, kind);
        p->m_title =
            profile.Text("ApplicationStrings", kind == CPageConn::Inputs ? "Inputs" : "Outputs");
        sheet.AddPage(p);
    }
    return sheet.DoModal(page) == QDialog::Accepted ? 1 : 0;
}

// Takes over bytes 0 to 119 and the colour; the rest of the current record keeps its values. The
// copy depends on the record's layout, so a field moved across byte 120 also needs a change to the
// constants.
void CCellData::SetObjectRecord(const lxObjectData &record)
{
    uint8_t *to = reinterpret_cast<uint8_t *>(&m_current.m_record);
    const uint8_t *from = reinterpret_cast<const uint8_t *>(&record);
    std::memcpy(to, from, kValuesBegin); // name and type
    std::memcpy(to + kValuesBegin, from + kValuesBegin, kValuesEnd - kValuesBegin);
    m_current.m_record.color = record.color;
    CProfile profile;
    std::string label;
    if (profile.GetTreeLabel(sim3d::RecordType(record), label))
        m_current.m_catalogueLabel = label;
}

// The counterpart of SetObjectRecord. It leaves the caller's remaining fields untouched, so the
// record should be initialised before the call.
void CCellData::GetObjectRecord(lxObjectData &record) const
{
    uint8_t *to = reinterpret_cast<uint8_t *>(&record);
    const uint8_t *from = reinterpret_cast<const uint8_t *>(&m_current.m_record);
    std::memcpy(to, from, kValuesEnd);
    record.color = m_current.m_record.color;
}

std::string CCellData::GetRobotItemType() const
{
    CProfile profile;
    std::vector<std::string> systemTypes, itemTypes, labels;
    if (!profile.GetRobotList(systemTypes, itemTypes, labels))
        return {};
    // The lists run in parallel: one index means the same robot in each. The system type is text
    // there and is compared as a number.
    for (size_t i = 0; i < systemTypes.size(); ++i)
        if (std::atoi(systemTypes[i].c_str()) == AppState().catalogueSystemType)
            return itemTypes[i];
    return {};
}

std::string CCellData::GetSystemTypeText() const
{
    CProfile profile;
    std::vector<std::string> systemTypes, itemTypes, labels;
    if (!profile.GetRobotList(systemTypes, itemTypes, labels))
        return {};
    // The reverse of GetRobotItemType: from the item type to the system type's text, taking the
    // first match.
    for (size_t i = 0; i < itemTypes.size(); ++i)
        if (itemTypes[i] == m_controller.m_robotItemType)
            return systemTypes[i];
    return {};
}

sim3d::CellSystemKeys CCellData::SystemKeys(const sim3d::Lx3DSimControl *control,
                                            const sim3d::EnvironmentSurface environment[4])
{
    sim3d::CellSystemKeys keys;
    const CControllerData &c = m_controller;
    keys.numberInputs = c.m_numberInputs;
    keys.numberOutputs = c.m_numberOutputs;
    // Inputs and outputs are passed on even with number 0, while axes with number 0 are left out
    // below.
    for (const auto &in : c.m_inputs)
        keys.inputs.push_back({in->m_number, in->m_objectName, in->m_index});
    for (const auto &out : c.m_outputs)
        keys.outputs.push_back({out->m_number, out->m_objectName, out->m_index});

    keys.slideBase = m_slideBase != 0;
    keys.slideBaseFile = m_slideBaseFile;
    keys.slideBaseType = m_slideBaseType;
    CProfile profile;
    for (const auto &a : c.m_axes) {
        if (a->m_number != 0) {
            std::string object = a->m_objectName;
            lxObjectData record = sim3d::EmptyObjectRecord();
            if (object == "ROBOT_LSB") {
                // Turns the list's names back into those of the file, undoing
                // AddObjectConnections: T1 with index 2 becomes T1_Y. Without a control the type
                // cannot be looked up, and the plain name is written.
                object = "ROBOT1_LSB";
            } else if (control && control->FindObject(object, &record)
                       && sim3d::RecordType(record) == "LXXY") {
                if (a->m_index == 1)
                    object += "_X";
                else if (a->m_index == 2)
                    object += "_Y";
            }
            keys.axes.push_back({a->m_number, object, a->m_signal});
        }
    }
    // This pass ignores the number, so a slide base axis that is not assigned still reports its
    // type. The entry holds only the label, hence the search by label.
    for (const auto &a : c.m_axes) {
        if (a->m_objectName != "ROBOT_LSB")
            continue;
        const std::string section = profile.FindCatalogueSection(a->m_label, false);
        keys.slideBaseAxes.push_back(section.empty() ? std::string("None")
                                                     : ini::ReadString(CProfile::CataloguePath(),
                                                                       section, "ItemType", "None")
                                                           .substr(0, 63));
    }

    keys.gripperType = c.m_gripper.m_type;
    if (UsesCatalogueGrippers(AppState().systemType)) {
        const int32_t n = m_current.m_gripperCatNum;
        // Numbers other than 633 and 614 become 613, so 0 is written as 613. Systems without
        // catalogue grippers get 614 whatever the number.
        keys.gripperCatalogueNumber = n == 633 ? "633" : n == 614 ? "614" : "613";
    } else {
        keys.gripperCatalogueNumber = "614";
    }
    // Output, state and delay come from the current object, but the gripper type above comes from
    // the controller.
    keys.gripperOutput = m_current.m_gripperOutput;
    keys.gripperOutputState = m_current.m_gripperStateClose;
    keys.gripperDelay = m_current.m_gripperDelay;

    for (const auto &m : c.m_machines)
        keys.machines.push_back({m->m_objectName, m->m_cycleTime, m->m_door});
    keys.systemType = GetSystemTypeText();
    // An array parameter is only a pointer, so the caller must really supply four surfaces.
    for (int i = 0; i < 4; ++i)
        keys.environment[i] = environment[i];
    return keys;
}

sim3d::CellKeysResult CCellData::WriteCellFile(const std::string &path,
                                               const sim3d::Lx3DSimControl *control,
                                               const sim3d::EnvironmentSurface environment[4])
{
    // Only a bad gripper type is shown to the user; the caller has to check the result for other
    // failures.
    const sim3d::CellKeysResult result =
        sim3d::WriteCellSystemKeys(path, SystemKeys(control, environment));
    if (result == sim3d::CellKeysResult::BadGripperType)
        platform::MessageBox("Tolvander V10", "Error Gripper Type!", platform::BoxIcon::None);
    return result;
}
