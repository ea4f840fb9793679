/*
 * Builds the hardware set-up record, either straight from a configuration or from what the user
 * picks in the dialog. The constructor creates the controls and tags them with numeric ids;
 * OnInitDialog must run next, because it fills in texts and choices and selects what the
 * configuration holds. Changing the robot or the gripper enables and shows the controls that
 * depend on it. OK gathers the input faults into one message, then checks for an output conflict
 * and for a known axis layout, and only then stores the record and closes. The host is given the
 * record last; in driver mode 1 another robot needs a Yes first.
 */
#include "operation/DlgHardwareSetup.h"

#include "operation/OperationDriver.h"
#include "operation/OperationHost.h"
#include "operation/OperationTexts.h"

#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"
#include "platform/ui/TypedValidator.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>

using operation::Text;

namespace {

constexpr const char *kSection = "HardwareSetupDialog";

const char *RobotName(int systemType)
{
    return systemType == 92 ? "VALDRIX-LX 5Max" : systemType == 141 ? "LDRXA-LX 16Max" : "???";
}

// Copies at most 15 characters, so the zeroing leaves a terminator in the last byte and nothing of
// an earlier name behind the new one. A name of 20 characters is cut to its first 15; an empty one
// gives 16 zero bytes.
void CopyName(char (&to)[16], const std::string &from)
{
    std::memset(to, 0, sizeof to);
    std::memcpy(to, from.data(), std::min(from.size(), sizeof to - 1));
}

// The id is kept as a dynamic property, which is what Control() searches for.
void SetId(QWidget *widget, int id) { widget->setProperty("controlId", id); }

} // namespace

// Makes a record without the dialog. It is put together locally and assigned to out in one step at
// the end. The result is 1 even for a system type without a layout.
int ConfigData::GetHardwareSetupData(const ConfigData &config, HardwareSetupData &out)
{
    HardwareSetupData record;
    record.SystemType = config.systemType;
    record.GripperType = config.gripperType;
    record.DigOutputNumber = config.gripperOutput;
    record.OutStateClosedGripper = config.outStateClosedGripper;
    record.Duration = config.gripperDuration;
    record.WarningLightDigOutputNumber = config.warningLightOutput;
    int16_t first = 0;
    const bool known =
        GetAxisLayout(config.systemType, config.gripperType, nullptr, nullptr, &first) != 0;
    // A type without a layout has no peripheral axes to mark.
    const int peripherals = known ? config.noOfAxis - first + 1 : 0;
    int named = 0;
    // Counts the non-empty names while copying, for the comparison with the number of peripheral
    // axes below.
    for (int i = 0; i < 8; ++i) {
        CopyName(record.peripheralNames[i], operation::DeviceName(config.peripheralNames[i]));
        if (record.peripheralNames[i][0] != '\0')
            ++named;
    }
    // Marks the slot after the counted names when there are more axes than names. With noOfAxis 8
    // and first 7 there are 8 - 7 + 1 = 2 peripheral axes; with one name in slot 0, named is 1 and
    // slot 1 gets "NOC". A single slot is marked, and without a layout peripherals is 0, so none
    // is.
    if (named < peripherals && named < 8)
        CopyName(record.peripheralNames[named], "NOC");
    std::memcpy(record.outputDrivenDevices, config.outputDrivenDevices,
                sizeof record.outputDrivenDevices);
    out = record;
    return 1;
}

namespace operation {

// Compares slot by slot, so the same names in another order count as different. A count of zero or
// less compares nothing and gives 0, and slots beyond the ninth are not looked at.
int CompareDeviceNames(int count, const char (*names)[16], const char (*others)[16])
{
    for (int i = 0; i < count && i < 9; ++i)
        if (std::strncmp(names[i], others[i], 16) != 0)
            return 1;
    return 0;
}

} // namespace operation

// Labels and radio buttons stay without text here. OnInitDialog sets their texts by id, so the ids
// given here must agree with its table.
CDlgHardwareSetup::CDlgHardwareSetup(OperationDriver &driver, OperationHost &host,
                                     QWidget *parent)
    : QDialog(parent)
    , m_driver(driver)
    , m_host(host)
{
    setWindowTitle(QStringLiteral("Hardware Setup"));
    auto *grid = new QGridLayout(this);
    const auto label = [&](int id, int row, int column) {
        auto *l = new QLabel(this);
        SetId(l, id);
        grid->addWidget(l, row, column);
        return l;
    };
    const auto combo = [&](int id, int row, int column) {
        auto *c = new QComboBox(this);
        SetId(c, id);
        grid->addWidget(c, row, column);
        return c;
    };
    label(1444, 0, 0);
    m_robot = combo(1225, 0, 1);
    label(1445, 1, 0);
    m_gripperType = combo(1319, 1, 1);
    label(1447, 2, 0);
    m_gripperOutput = combo(1363, 2, 1);
    label(1366, 3, 0);
    auto *states = new QWidget(this);
    auto *statesLayout = new QHBoxLayout(states);
    statesLayout->setContentsMargins(0, 0, 0, 0);
    m_on = new QRadioButton(states);
    SetId(m_on, 1052);
    m_off = new QRadioButton(states);
    SetId(m_off, 1053);
    statesLayout->addWidget(m_on);
    statesLayout->addWidget(m_off);
    // The group makes the two states exclude each other. Neither is checked at first, and a
    // configured servo gripper leaves it so, which is why OnOK tests for both being off.
    m_closedState = new QButtonGroup(this);
    m_closedState->addButton(m_on);
    m_closedState->addButton(m_off);
    grid->addWidget(states, 3, 1);
    label(1367, 4, 0);
    m_duration = new QLineEdit(this);
    SetId(m_duration, 1015);
    m_duration->setValidator(new platform::ui::TypedValidator(
        platform::ui::TypedValidator::Kind::Integer, false, 5, m_duration));
    grid->addWidget(m_duration, 4, 1);
    label(1480, 5, 0);
    label(1448, 6, 0);
    m_warningLight = combo(1364, 6, 1);
    label(1446, 7, 0);
    // The position in both arrays is the axis number minus 5: entry 0 is axis 5 and entry 3 is
    // axis 8. GetAxisCombo and ShowAxisCombos index by the same rule, so the order must stay
    // although the ids do not ascend.
    const int labelIds[4] = {1224, 1226, 1222, 1223};
    const int comboIds[4] = {1318, 1320, 1316, 1317};
    for (int i = 0; i < 4; ++i) {
        m_axisLabel[i] = label(labelIds[i], 8 + i, 0);
        m_axis[i] = combo(comboIds[i], 8 + i, 1);
        m_axis[i]->setEditable(false);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setProperty("controlId", 1);
    buttons->button(QDialogButtonBox::Cancel)->setProperty("controlId", 2);
    buttons->button(QDialogButtonBox::Ok)->setText(
        platform::FromCp1252(Text("ApplicationStrings", "OK")));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(platform::FromCp1252(Text("ApplicationStrings", "Cancel")));
    grid->addWidget(buttons, 12, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The activated signal comes only from a choice by the user, so the setCurrentIndex calls in
    // OnInitDialog do not run these handlers.
    connect(m_robot, &QComboBox::activated, this, [this] { OnRobotChange(); });
    connect(m_gripperType, &QComboBox::activated, this, [this] { OnGripperTypeChange(); });
}

// Searches all descendants, which also reaches the radio buttons inside their own container. A
// widget without the property reads as 0, so 0 cannot serve as an id. An unknown id gives nullptr.
QWidget *CDlgHardwareSetup::Control(int id) const
{
    for (QWidget *child : findChildren<QWidget *>())
        if (child->property("controlId").toInt() == id)
            return child;
    return nullptr;
}

QComboBox *CDlgHardwareSetup::Combo(int id) const { return qobject_cast<QComboBox *>(Control(id)); }

// Here -1 means that nothing is selected. Callers must keep it apart from 0, the data of the
// "None" entries.
int CDlgHardwareSetup::SelectedData(QComboBox *box) const
{
    return box && box->currentIndex() >= 0 ? box->currentData().toInt() : -1;
}

// Fills the lists before selecting anything, since the selections go by entry index. When the
// configuration cannot be read it returns before the device lists are filled or anything of the
// configuration is shown.
bool CDlgHardwareSetup::OnInitDialog()
{
    setWindowTitle(platform::FromCp1252(Text(kSection, "Caption")));
    const std::pair<int, const char *> texts[] = {
        {1444, "Robot"},       {1445, "GripperType"},          {1446, "Peripherals"},
        {1447, "ConnectToOutput"}, {1448, "ConnectToOutput"},  {1366, "OutputStateClosedGrip"},
        {1053, "Off"},         {1052, "On"},                   {1367, "Duration"},
        {1480, "WarLight"},    {1224, "Axis5Txt"},             {1226, "Axis6Txt"},
        {1222, "Axis7Txt"},    {1223, "Axis8Txt"}};
    for (const auto &[id, key] : texts) {
        const QString text = platform::FromCp1252(Text(kSection, key));
        if (auto *l = qobject_cast<QLabel *>(Control(id)))
            l->setText(text);
        else if (auto *r = qobject_cast<QRadioButton *>(Control(id)))
            r->setText(text);
    }
    // Emptied so that a second call does not double the entries. m_keys is cleared together with
    // the axis boxes because entry i of each of them stands for m_keys[i].
    for (QComboBox *box : {m_robot, m_gripperType, m_gripperOutput, m_warningLight, m_axis[0],
                           m_axis[1], m_axis[2], m_axis[3]})
        box->clear();
    m_duration->clear();
    m_keys.clear();
    m_robot->addItem(QStringLiteral("VALDRIX-LX 5Max"), 92);
    m_robot->addItem(QStringLiteral("LDRXA-LX 16Max"), 141);
    // The order of these entries matters, as the code below selects by index: 0 is type 1, 1 is
    // type 2 and 2 is type 0.
    m_gripperType->addItem(platform::FromCp1252(Text("Gripper", "Pneumatic")), 1);
    m_gripperType->addItem(platform::FromCp1252(Text("Gripper", "Servo")), 2);
    m_gripperType->addItem(platform::FromCp1252(Text("Gripper", "None")), 0);
    for (int i = 1; i <= 4; ++i) {
        m_gripperOutput->addItem(QString::number(i), i);
        m_warningLight->addItem(QString::number(i), i);
    }
    // Added last, at index 4, so that outputs 1 to 4 sit at index output - 1.
    m_gripperOutput->addItem(platform::FromCp1252(Text("Gripper", "None")), 0);

    ConfigData config;
    if (!m_driver.GetConfig(config))
        return false;
    const int16_t settingsType = operation::SystemType();
    char key[64];
    // Device indexes start at 1 and the first one refused ends the list, so it has at most 255
    // entries. Clearing the buffer each round keeps the tail of a longer key from staying behind a
    // shorter one.
    for (int16_t index = 1; index < 256; ++index) {
        std::memset(key, 0, sizeof key);
        if (!m_driver.EnumPeriph(index, settingsType, key, sizeof key))
            break;
        // The raw key is kept beside the translated text, because OnOK writes the key into the
        // record and not the text shown.
        m_keys.emplace_back(key);
        const QString text = platform::FromCp1252(Text("PERIPHERALS", key));
        for (QComboBox *box : m_axis)
            box->addItem(text);
    }
    m_robotName = RobotName(config.systemType);
    // A robot that is not in the list gives index -1; the warning light controls are then left as
    // they are.
    m_robot->setCurrentIndex(m_robot->findText(QString::fromLatin1(m_robotName.c_str()),
                                               Qt::MatchExactly));
    if (m_robot->currentIndex() >= 0) {
        const bool light = config.systemType == 141;
        for (int id : {1480, 1448, 1364})
            Control(id)->setVisible(light);
        if (light && config.warningLightOutput >= 1 && config.warningLightOutput <= 4)
            m_warningLight->setCurrentIndex(config.warningLightOutput - 1);
    }
    // Shared by the pneumatic gripper and "None", which differ only in the entry selected. An
    // output outside 1 to 4 selects "None": output 3 gives index 2, output 0 gives index 4.
    const auto pneumaticLike = [&](int entry) {
        m_gripperType->setCurrentIndex(entry);
        EnablePneumaticControls(true);
        (config.outStateClosedGripper == 1 ? m_on : m_off)->setChecked(true);
        const int output = config.gripperOutput;
        m_gripperOutput->setCurrentIndex(output >= 1 && output <= 4 ? output - 1 : 4);
        m_duration->setText(QString::number(config.gripperDuration));
    };
    if (config.gripperType == 1) {
        pneumaticLike(0);
    } else if (config.gripperType == 2) {
        m_gripperType->setCurrentIndex(1);
        EnablePneumaticControls(false);
    } else {
        // Type 0 and any type not known here are shown as "None", with the output controls still
        // enabled.
        pneumaticLike(2);
    }
    ShowAxisCombos(config.systemType, config.gripperType);
    int16_t first = 0;
    ConfigData::GetAxisLayout(config.systemType, config.gripperType, nullptr, nullptr, &first);
    // Name slot i belongs to axis first + i. With first 7 the loop runs for i = 0 and 1, which are
    // axes 7 and 8; with first still 0 it does not run. A device that the driver did not list
    // leaves the box's selection alone.
    for (int i = 0; first > 0 && i < 9 - first; ++i) {
        const int found = FindDeviceKey(operation::DeviceName(config.peripheralNames[i]));
        if (QComboBox *box = GetAxisCombo(first + i); box && found >= 0)
            box->setCurrentIndex(found);
    }
    m_host.setRobotChangeConfirmed(false);
    return true;
}

// The labels are switched with their inputs. Nothing is cleared, so a disabled control keeps its
// value, but OnOK reads none of them for a servo gripper.
void CDlgHardwareSetup::EnablePneumaticControls(bool enable)
{
    for (QWidget *w : {static_cast<QWidget *>(m_gripperOutput), static_cast<QWidget *>(m_on),
                       static_cast<QWidget *>(m_off), static_cast<QWidget *>(m_duration),
                       Control(1447), Control(1366), Control(1367)})
        if (w)
            w->setEnabled(enable);
}

// Only the rows of axes 5 and 6 depend on the choice. A servo gripper (2) takes away axis 6 on
// type 92 and axis 5 on type 141. Another robot value, such as -1 for no selection, changes
// nothing.
void CDlgHardwareSetup::ShowAxisCombos(int robot, int gripper)
{
    const auto show = [this](int axis, bool visible) {
        m_axis[axis - 5]->setVisible(visible);
        m_axisLabel[axis - 5]->setVisible(visible);
    };
    const bool servo = gripper == 2;
    if (robot == 92) {
        show(5, false);
        show(6, !servo);
    } else if (robot == 141) {
        show(5, !servo);
        show(6, true);
    }
}

// Runs the gripper handler too, because the axis rows to show depend on robot and gripper
// together.
void CDlgHardwareSetup::OnRobotChange()
{
    const bool light = SelectedData(m_robot) == 141;
    for (int id : {1480, 1448, 1364})
        Control(id)->setVisible(light);
    OnGripperTypeChange();
}

// The configuration is read for its duration, which replaces one typed before the change. If it
// cannot be read, the axis rows are not updated either. The rows must be shown before
// FillEmptyAxisCombos, which skips hidden boxes.
void CDlgHardwareSetup::OnGripperTypeChange()
{
    ConfigData config;
    if (!m_driver.GetConfig(config))
        return;
    const int gripper = SelectedData(m_gripperType);
    if (gripper == 2) {
        EnablePneumaticControls(false);
    } else {
        EnablePneumaticControls(true);
        m_duration->setText(QString::number(config.gripperDuration));
    }
    ShowAxisCombos(SelectedData(m_robot), gripper);
    FillEmptyAxisCombos();
}

// A child of a dialog that is not yet shown is not visible either, but counts as hidden only when
// it was hidden on purpose, so isHidden works before and after showing.
void CDlgHardwareSetup::FillEmptyAxisCombos()
{
    for (QComboBox *box : m_axis)
        if (!box->isHidden() && box->currentText().isEmpty() && box->count() > 0)
            box->setCurrentIndex(0);
}

// The position found is also the entry index in each axis box. The match is exact; -1 means the
// key is not listed.
int CDlgHardwareSetup::FindDeviceKey(const std::string &key) const
{
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key)
            return int(i);
    return -1;
}

QComboBox *CDlgHardwareSetup::GetAxisCombo(int axis) const
{
    return axis >= 5 && axis <= 8 ? m_axis[axis - 5] : nullptr;
}

// Runs in stages that can each stop with the dialog still open: typed values, output conflict,
// axis layout. The host and the driver are not changed before all of them pass.
void CDlgHardwareSetup::OnOK()
{
    ConfigData config;
    if (!m_host.mainWindow() || !m_driver.GetConfig(config))
        return;
    // Every field starts zero; the devices driven by outputs have no
    // controls here and keep what the configuration has.
    HardwareSetupData record;
    std::memcpy(record.outputDrivenDevices, config.outputDrivenDevices,
                sizeof record.outputDrivenDevices);
    const int robot = SelectedData(m_robot);
    record.SystemType = int16_t(robot);
    std::string message;
    // Collects the faults, one per line, so that the user sees them together.
    const auto fail = [&](const char *key) {
        if (!message.empty())
            message += "\n";
        message += Text(kSection, key);
    };
    if (robot == 141) {
        const int light = SelectedData(m_warningLight);
        if (light <= 0)
            fail("InvalDigOutNumberWarnLight");
        else
            record.WarningLightDigOutputNumber = int16_t(light);
    }
    const int gripper = SelectedData(m_gripperType);
    record.GripperType = int16_t(gripper < 0 ? 0 : gripper);
    // Only type 1 insists on an output, a state and a duration; type 0 stores what is there. A
    // servo gripper skips the block and keeps output 0.
    if (gripper == 1 || gripper == 0) {
        const bool pneumatic = gripper == 1;
        const int output = SelectedData(m_gripperOutput);
        if ((output == -1 || output == 0) && pneumatic)
            fail("InvalDigOutNumberPneuGrip");
        record.DigOutputNumber = int16_t(output < 0 ? 0 : output);
        record.OutStateClosedGripper = m_on->isChecked() ? 1 : 0;
        if (!m_on->isChecked() && !m_off->isChecked() && pneumatic)
            fail("InvalDigOutState");
        // [0.1 s] as typed; one past the record's 16 bits is refused, not
        // wrapped, and the box gives the range rather than the least value.
        const platform::typed::Integer duration =
            platform::typed::ReadInteger(m_duration->text(), 0, INT16_MAX);
        record.Duration = int16_t(duration.ok() ? duration.value : 0);
        const bool typed = duration.fault != platform::typed::Fault::Empty;
        // Unusable typed text is refused for both types: 40000 is above 32767 and gets the range
        // message. An empty field or a typed 0 is a fault only for type 1, through InvalidDurat;
        // type 0 stores 0.
        if (typed && !duration.ok()) {
            if (!message.empty())
                message += "\n";
            message += platform::typed::Why(duration, "The gripper duration", pneumatic ? 1 : 0,
                                            INT16_MAX);
        } else if ((!duration.ok() || duration.value < 1) && pneumatic) {
            fail("InvalidDurat");
        }
    }
    if (!message.empty()) {
        operation::Box(message, operation::Icon::Warning);
        return;
    }
    // The light and the gripper choose from the same outputs 1 to 4 and must not share one. The
    // test for 0 keeps an unset output from counting as shared.
    if (robot == 141 && record.WarningLightDigOutputNumber != 0
        && record.WarningLightDigOutputNumber == record.DigOutputNumber) {
        operation::Box(operation::FormatInts("ApplicationErrors", "PneuGripWarnLightConflict",
                                             record.DigOutputNumber),
                       operation::Icon::Warning);
        return;
    }
    int16_t arm = 0, gripperAxis = 0, first = 0;
    ConfigData::GetAxisLayout(int16_t(robot), record.GripperType, &arm, &gripperAxis, &first);
    if (arm == 0) {
        // Without a robot of the list OK cannot go on: said, not silent.
        operation::Box(Text(kSection, "InvalRobot"), operation::Icon::Warning);
        return;
    }
    FillEmptyAxisCombos();
    const int firstAxis = std::min<int>(first, 7);
    // Slots count from the first peripheral axis: with first 6, axis 6 goes to slot 0, axis 7 to
    // slot 1 and axis 8 to slot 2. An axis without a box or a selection leaves its slot empty.
    for (int axis = firstAxis, name = 0; axis <= 8; ++axis, ++name) {
        QComboBox *box = GetAxisCombo(axis);
        const int index = box ? box->currentIndex() : -1;
        if (index >= 0 && index < int(m_keys.size()))
            CopyName(record.peripheralNames[name], m_keys[index]);
    }
    int16_t configuredFirst = 0;
    ConfigData::GetAxisLayout(config.systemType, config.gripperType, nullptr, nullptr,
                              &configuredFirst);
    bool devicesChanged = false;
    // Old names count from the configured first axis and new ones from the chosen first axis, so
    // devices are compared by axis and not by slot. If the configured first is 6 and the chosen
    // one 7, axis 7 is old slot 1 and new slot 0. An axis without an old slot counts as having an
    // empty name.
    for (int axis = first; axis <= config.noOfAxis && axis - first < 9; ++axis) {
        const int oldIndex = axis - configuredFirst;
        const std::string old = oldIndex >= 0 && oldIndex < 9
                                    ? operation::DeviceName(config.peripheralNames[oldIndex])
                                    : std::string();
        if (old != operation::DeviceName(record.peripheralNames[axis - first]))
            devicesChanged = true;
    }
    if (devicesChanged)
        m_host.closeChartsWindow();

    // Stored before accept(), so that Record() is already right for code that reacts to the dialog
    // closing.
    m_record = record;
    accept();
    const int16_t mode = m_driver.GetMode();
    m_host.setRobotChangeConfirmed(true);
    if (mode == 1) {
        const int16_t settingsType = operation::SystemType();
        // With the same robot and gripper only a difference in the devices is reported. Another
        // gripper clears the homing state without asking; another robot does so after a Yes, and
        // any other answer ends the method before the host initialises anything.
        if (robot == settingsType && record.GripperType == config.gripperType) {
            m_host.setPeripheralsChanged(operation::CompareDeviceNames(
                                             config.groupBAxes, config.peripheralNames,
                                             record.peripheralNames)
                                         != 0);
        } else if (robot == settingsType) {
            m_driver.SetHomingFlag(0);
            m_host.setHomedState(0);
        } else {
            if (operation::Box(Text("ApplicationStrings", "RobotChange"), operation::Icon::Question,
                               operation::kYesNo)
                != operation::kAnswerYes)
                return;
            m_driver.SetHomingFlag(0);
            m_host.setHomedState(0);
        }
    }
    m_host.initializeFromHardwareSetup(mode, record);
}
