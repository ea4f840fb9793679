/*
 * Provides the 3D cell window's modal dialogs for send options, sensor data, the welding machine,
 * a weld segment and camera positions. A Run function builds each dialog, executes it and returns
 * its result. The constructors tag widgets with numeric ids and, but for the camera dialog, pass a
 * table of ids and text keys to SetTexts. Except for the sensor dialog, which only shows a record,
 * they exchange data with the simulation through Lx3DSimControl. The camera list also lives in the
 * cell file, which is written when that dialog closes.
 */
#include "cell3d/CellObjectDialogs.h"

#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"
#include "platform/ui/TypedValidator.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/files/SaveGuard.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace cellobjects {

namespace {

QString Q(const std::string &text) { return platform::FromCp1252(text); }

// Stores the id as a property and returns the widget with its own type, so that a widget can be
// created, tagged and assigned in one expression. The welding dialog later finds its buttons by
// this property.
template <typename W>
W *Tagged(W *widget, int id)
{
    widget->setProperty("controlId", id);
    return widget;
}

// The table must end with an entry of id 0 and a null key. Without the text service only the title
// is set, to the section name, and the widgets keep the texts their constructors gave them.
void SetTexts(QDialog *dialog, const char *section, const DialogTextEntry *table)
{
    if (g_iniService) {
        g_iniService->SetDialogTexts(dialog, section, table);
        return;
    }
    dialog->setWindowTitle(QString::fromLatin1(section));
}

// OK and Cancel with the ids the language texts know them by.
QDialogButtonBox *OkCancel(QDialog *dialog, bool cancel = true)
{
    auto *box = new QDialogButtonBox(dialog);
    Tagged(box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), 1);
    if (cancel)
        Tagged(box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// A language text used as a format with one field, filled safely: only the
// first conversion is replaced, and only when it is of the kind given.
QString FillOne(const std::string &format, char conversion, const std::string &value)
{
    // This is a plain text search, so a mark with a width such as "%5d" is not found. With
    // conversion 'd' and value "12", "Segment %d" becomes "Segment 12"; a format without the mark
    // comes back unchanged.
    const std::string mark = std::string("%") + conversion;
    std::string out = format;
    const size_t at = out.find(mark);
    if (at != std::string::npos)
        out.replace(at, mark.size(), value);
    return Q(out);
}

} // namespace

// Without the text service the key itself is returned, so callers have something to show, but a
// caption then has no field for FillOne to fill.
std::string Text(const char *section, const char *key)
{
    return g_iniService ? g_iniService->GetText(section, key) : std::string(key);
}

// --- Send Robot options --------------------------------------------------------

sim3d::SendOptionsRecord SendRobotOptions::Record() const
{
    sim3d::SendOptionsRecord r;
    // The selection is used as an index into four values, so it is clamped to 0..3 first: a stored
    // 7 picks the user-defined column. The clamp affects only the lookup and leaves the stored
    // selection as it is.
    const auto chosen = [this](int option) {
        const int choice = std::clamp<int32_t>(selection[option], 0, 3);
        return values[option][choice];
    };
    // The flag tells that the robot's present angle was chosen; pitch and roll are still filled
    // from the table, also when the flag is 1.
    r.pitchCurrent = selection[Pitch] == kCurrent ? 1 : 0;
    r.rollCurrent = selection[Roll] == kCurrent ? 1 : 0;
    r.pitch = chosen(Pitch);
    r.roll = chosen(Roll);
    r.zOffset = chosen(ZOffset);
    r.aboveOffset = chosen(AboveOffset);
    return r;
}

CDlgSendOpt::CDlgSendOpt(const SendRobotOptions &options, QWidget *parent)
    : QDialog(parent)
    , m_options(options)
{
    setObjectName(QStringLiteral("304"));
    struct Option
    {
        int group;
        const char *groupKey;
        int buttons[4];
        const char *keys[4];
        int unitLabel;
        const char *unitKey;
    };
    // The order of the rows is the option number used throughout the dialog, and the order of the
    // buttons in a row is the choice number kept in the selection. Moving either changes what a
    // stored selection means.
    static const Option kOptions[4] = {
        {1299, "Pitch", {1279, 1280, 1281, 1282}, {"90Degrees", "0Degrees", "Current", "UserDefined"},
         1295, "Degrees"},
        {1300, "Roll", {1283, 1284, 1285, 1286}, {"0Degrees", "90Degrees", "Current", "UserDefined"},
         1296, "Degrees"},
        {1301, "ZOffset", {1287, 1288, 1289, 1290}, {"10mm", "20mm", "30mm", "UserDefined"}, 1297,
         "mm"},
        {1302, "ZOffsetAbovePoint", {1291, 1292, 1293, 1294},
         {"50mm", "100mm", "150mm", "UserDefined"}, 1298, "mm"},
    };
    static const int kEdits[4] = {1149, 1150, 1141, 1142};
    // Filled alongside the widgets and passed on only when complete, since a push_back may move
    // the entries and make an earlier data() pointer invalid.
    std::vector<DialogTextEntry> table;
    auto *layout = new QGridLayout(this);
    for (int o = 0; o < 4; ++o) {
        const Option &opt = kOptions[o];
        auto *box = Tagged(new QGroupBox(QString::fromLatin1(opt.groupKey), this), opt.group);
        table.push_back({opt.group, opt.groupKey});
        auto *inner = new QVBoxLayout(box);
        m_groups[o] = new QButtonGroup(this);
        for (int c = 0; c < 4; ++c) {
            auto *button = Tagged(new QRadioButton(QString::fromLatin1(opt.keys[c]), box),
                                  opt.buttons[c]);
            table.push_back({opt.buttons[c], opt.keys[c]});
            // The button's id in the group is the choice itself, so idClicked delivers a value
            // that can go straight into the selection.
            m_groups[o]->addButton(button, c);
            inner->addWidget(button);
        }
        auto *row = new QHBoxLayout;
        m_edits[o] = Tagged(new QLineEdit(box), kEdits[o]);
        m_edits[o]->setValidator(new platform::ui::TypedValidator(
            platform::ui::TypedValidator::Kind::Integer, true, 11, m_edits[o]));
        m_units[o] = Tagged(new QLabel(QString::fromLatin1(opt.unitKey), box), opt.unitLabel);
        table.push_back({opt.unitLabel, opt.unitKey});
        row->addWidget(m_edits[o]);
        row->addWidget(m_units[o]);
        inner->addLayout(row);
        // Lays the four groups out two by two: option 2 goes to row 1, column 0.
        layout->addWidget(box, o / 2, o % 2);
        connect(m_groups[o], &QButtonGroup::idClicked, this,
                [this, o](int choice) { Select(o, choice); });
    }
    auto *defaults = Tagged(new QPushButton(QStringLiteral("Default"), this), 3);
    table.push_back({3, "Default"});
    connect(defaults, &QPushButton::clicked, this, &CDlgSendOpt::OnDefault);
    auto *buttons = OkCancel(this);
    // The reset role puts the button in the same row as OK and Cancel without closing the dialog;
    // its click only runs OnDefault.
    buttons->addButton(defaults, QDialogButtonBox::ResetRole);
    layout->addWidget(buttons, 2, 0, 1, 2);
    table.push_back({0, nullptr});
    SetTexts(this, "SendRobotOptionsDialog", table.data());
    ShowUserValues();
}

void CDlgSendOpt::ShowUserValues()
{
    for (int o = 0; o < 4; ++o) {
        const int choice = std::clamp<int32_t>(m_options.selection[o], 0, 3);
        if (QAbstractButton *button = m_groups[o]->button(choice))
            button->setChecked(true);
        // The field is filled even when it stays hidden, because accept() reads all four fields
        // and an empty one could not be read as a number.
        m_edits[o]->setText(QString::number(m_options.values[o][SendRobotOptions::kUserDefined]));
        // The user's value is asked for only while it is the one chosen.
        const bool shown = choice == SendRobotOptions::kUserDefined;
        m_edits[o]->setVisible(shown);
        m_units[o]->setVisible(shown);
    }
}

// Runs on a user's click and can also be called from code. Checking the button here does not call
// this again, because idClicked reports clicks and not changes made by setChecked.
void CDlgSendOpt::Select(int option, int choice)
{
    if (option < 0 || option > 3 || choice < 0 || choice > 3)
        return;
    m_options.selection[option] = choice;
    const bool shown = choice == SendRobotOptions::kUserDefined;
    if (QAbstractButton *button = m_groups[option]->button(choice))
        button->setChecked(true);
    m_edits[option]->setVisible(shown);
    m_units[option]->setVisible(shown);
}

void CDlgSendOpt::SetUserValue(int option, int32_t value)
{
    if (option >= 0 && option <= 3)
        m_edits[option]->setText(QString::number(value));
}

bool CDlgSendOpt::IsUserValueShown(int option) const
{
    // isHidden looks at the field's own state, so the answer also holds before the dialog is on
    // the screen, when isVisible would be false for every field.
    return option >= 0 && option <= 3 && !m_edits[option]->isHidden();
}

void CDlgSendOpt::OnDefault()
{
    // A freshly built record supplies the default selections. Only the user-defined values are set
    // to 0; the fixed choices keep theirs. The caller's options change only if the dialog is then
    // accepted.
    const SendRobotOptions fresh;
    for (int o = 0; o < 4; ++o) {
        m_options.selection[o] = fresh.selection[o];
        m_options.values[o][SendRobotOptions::kUserDefined] = 0;
    }
    ShowUserValues();
}

void CDlgSendOpt::accept()
{
    // Values outside their range are refused, with a word that names the
    // option and its range: a beep alone left the user guessing.
    int32_t user[4];
    // All four fields are checked, including those whose option uses a fixed choice. The results
    // wait in user[] until the last one has passed, so a refusal at the third option leaves the
    // first two stored values unchanged.
    for (int o = 0; o < 4; ++o) {
        const int32_t low = SendRobotOptions::Minimum(o);
        const int32_t high = SendRobotOptions::Maximum(o);
        const platform::typed::Integer typed =
            platform::typed::ReadInteger(m_edits[o]->text(), low, high);
        const int value = int(typed.value);
        if (!typed.ok()) {
            // The refused field may be hidden because another choice is selected; it is shown so
            // that the user can see and correct what the message is about.
            m_edits[o]->setVisible(true);
            m_units[o]->setVisible(true);
            // The option is named by its group title as shown, in the user's language, without the
            // ampersand that marks the shortcut letter.
            const auto *group = qobject_cast<const QGroupBox *>(m_edits[o]->parentWidget());
            const std::string what =
                group ? platform::ToCp1252(group->title().remove(QLatin1Char('&'))) : "The value";
            AppMessageBox(platform::typed::Why(typed, what.c_str(), low, high,
                                               platform::ToCp1252(m_units[o]->text()).c_str()),
                          platform::ToCp1252(windowTitle()), BoxIcon::Stop, kBoxOk);
            m_edits[o]->setFocus();
            m_edits[o]->selectAll();
            return;
        }
        user[o] = value;
    }
    for (int o = 0; o < 4; ++o)
        m_options.values[o][SendRobotOptions::kUserDefined] = user[o];
    QDialog::accept();
}

int RunSendRobotOptions(QWidget *parent, sim3d::Lx3DSimControl &control,
                        SendRobotOptions &options)
{
    CDlgSendOpt dialog(options, parent);
    const int result = dialog.exec();
    // On Cancel neither the caller's options nor the simulation is touched.
    if (result != QDialog::Accepted)
        return result;
    options = dialog.Options();
    // The record lives on this stack frame and is built from the options just accepted, so the
    // simulation gets the same values that the caller keeps.
    const sim3d::SendOptionsRecord record = options.Record();
    control.SendOptions(1, &record);
    return result;
}

// --- Sensor data ----------------------------------------------------------------

CDlgSensorData::CDlgSensorData(const lxObjectData &record, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("324"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(Tagged(new QLabel(QStringLiteral("ColorDetect"), this), 1334), 0, 0);
    m_allColours = Tagged(new QLabel(QStringLiteral("AllColors"), this), 1336);
    m_swatch = Tagged(new QWidget(this), 1332);
    m_swatch->setMinimumSize(48, 18);
    m_swatch->setAutoFillBackground(true);
    layout->addWidget(m_allColours, 0, 1);
    layout->addWidget(m_swatch, 0, 2);
    layout->addWidget(Tagged(new QLabel(QStringLiteral("MaterialDetect"), this), 1335), 1, 0);
    m_material = Tagged(new QLabel(this), 1333);
    layout->addWidget(m_material, 1, 1, 1, 2);
    layout->addWidget(OkCancel(this, false), 2, 0, 1, 3);
    static const DialogTextEntry kTable[] = {
        {1334, "ColorDetect"}, {1335, "MaterialDetect"}, {1336, "AllColors"}, {0, nullptr}};
    SetTexts(this, "SensorDataDialog", kTable);
    // Set after SetTexts, which without the text service writes the section name into the title
    // and would overwrite the caption.
    setWindowTitle(FillOne(Text("SensorDataDialog", "Caption"), 's', sim3d::RecordName(record)));

    // A colour of -1 stands for all colours and is shown as text; any other value is shown as a
    // swatch.
    if (record.color == -1) {
        m_swatch->hide();
        m_allColours->show();
    } else {
        m_allColours->hide();
        // Red is in the lowest byte, then green, then blue: 0x00FF8040 gives red 64, green 128 and
        // blue 255. The unsigned copy keeps the shifts free of the sign.
        const uint32_t c = uint32_t(record.color);
        QPalette palette = m_swatch->palette();
        palette.setColor(QPalette::Window,
                         QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
        m_swatch->setPalette(palette);
    }
    static const char *const kMaterials[] = {"Glass", "Metal", "Plastic", "Wood"};
    // -1 stands for all materials and 0 to 3 index the table, so 1 shows the text for Metal. Any
    // other value shows a fixed word that is not looked up in the language texts.
    if (record.material == -1)
        m_material->setText(Q(Text("SensorDataDialog", "AllMaterials")));
    else if (record.material >= 0 && record.material <= 3)
        m_material->setText(Q(Text("SensorDataDialog", kMaterials[record.material])));
    else
        m_material->setText(QStringLiteral("ERROR"));
}

QString CDlgSensorData::ColourText() const
{
    // Empty while the swatch stands in for the text.
    return m_allColours->isHidden() ? QString() : m_allColours->text();
}

bool CDlgSensorData::IsSwatchShown() const { return !m_swatch->isHidden(); }
QString CDlgSensorData::MaterialText() const { return m_material->text(); }
QColor CDlgSensorData::SwatchColour() const { return m_swatch->palette().color(QPalette::Window); }

int RunSensorDialog(QWidget *parent, const lxObjectData &record)
{
    CDlgSensorData dialog(record, parent);
    return dialog.exec();
}

// --- Welding machine ------------------------------------------------------------

CDlgWeldSetting::CDlgWeldSetting(sim3d::Lx3DSimControl &control, QWidget *parent)
    : QDialog(parent)
    , m_control(control)
{
    setObjectName(QStringLiteral("326"));
    m_settings.fifth = 0;
    // The closing 1 asks for the machine's present settings, which the controls below then show;
    // accept() passes 0 to hand them back. The fifth value has no control here and goes back as it
    // was received.
    m_control.WeldingMachine(&m_settings.voltageTap, &m_settings.wireDiameter,
                             &m_settings.wireSpeed, &m_settings.shieldingGas, &m_settings.fifth, 1);
    std::vector<DialogTextEntry> table;
    auto *layout = new QGridLayout(this);
    // Builds one group of radio buttons with consecutive control ids and with group ids counted
    // from 0, which are the setting's values. For the gases, first 1349 and count 4 give control
    // ids 1349 to 1352 for the values 0 to 3.
    const auto group = [&](int id, const char *key, int first, int count, const char *prefix,
                           QButtonGroup *&buttons, int row, int column) {
        auto *box = Tagged(new QGroupBox(QString::fromLatin1(key), this), id);
        table.push_back({id, key});
        auto *inner = new QVBoxLayout(box);
        buttons = new QButtonGroup(this);
        for (int i = 0; i < count; ++i) {
            auto *button = Tagged(
                new QRadioButton(Q(std::string(prefix) + std::to_string(i)), box), first + i);
            // The key stays null for now: the name built above is a temporary string, and a
            // pointer into it would be invalid by the time SetTexts reads the table.
            table.push_back({first + i, nullptr});
            buttons->addButton(button, i);
            inner->addWidget(button);
        }
        layout->addWidget(box, row, column);
    };
    group(1342, "VoltageTap", 1337, 5, "Voltage", m_voltage, 0, 0);
    group(1343, "WireDiameter", 1346, 3, "Wire", m_wire, 0, 1);
    group(1345, "ShieldingGas", 1349, 4, "Gas", m_gas, 1, 1);
    auto *speedBox = Tagged(new QGroupBox(QStringLiteral("WireSpeed"), this), 1344);
    table.push_back({1344, "WireSpeed"});
    auto *speedLayout = new QVBoxLayout(speedBox);
    m_speed = Tagged(new QLineEdit(speedBox), 1139);
    m_speed->setMaxLength(3);
    // The validator and the length limit guide typing only; "999" still fits, so the range is
    // checked in accept().
    m_speed->setValidator(new platform::ui::TypedValidator(
        platform::ui::TypedValidator::Kind::Integer, false, 3, m_speed));
    speedLayout->addWidget(m_speed);
    layout->addWidget(speedBox, 1, 0);
    layout->addWidget(OkCancel(this), 2, 0, 1, 2);
    // The radio buttons' keys are their own names.
    static const char *const kRadioKeys[] = {"Voltage0", "Voltage1", "Voltage2", "Voltage3",
                                             "Voltage4", "Wire0",    "Wire1",    "Wire2",
                                             "Gas0",     "Gas1",     "Gas2",     "Gas3"};
    // Hands out the keys in table order, so the list above must follow the order of the group
    // calls: five voltages, three wires, four gases. Entries that already have a key, such as the
    // group titles, are passed over.
    int k = 0;
    for (DialogTextEntry &entry : table)
        if (!entry.key)
            entry.key = kRadioKeys[k++];
    // The end mark has to come after the loop. Its null key would otherwise be taken for a radio
    // button without a name, and the loop would read a thirteenth key from a list of twelve.
    table.push_back({0, nullptr});
    SetTexts(this, "WeldSettingDialog", table.data());
    // Choices the machine does not offer.
    for (QButtonGroup *buttons : {m_wire, m_gas})
        for (int id : {1347, 1348, 1351, 1352})
            for (QAbstractButton *button : buttons->buttons())
                if (button->property("controlId").toInt() == id)
                    button->setEnabled(false);

    // A value that has no button leaves its group without a choice, and accept() then keeps the
    // old value. A disabled button can still be checked from code, so a setting that can no longer
    // be picked is shown if the machine has it.
    if (QAbstractButton *b = m_voltage->button(m_settings.voltageTap))
        b->setChecked(true);
    if (QAbstractButton *b = m_wire->button(m_settings.wireDiameter))
        b->setChecked(true);
    if (QAbstractButton *b = m_gas->button(m_settings.shieldingGas))
        b->setChecked(true);
    m_speed->setText(QString::number(m_settings.wireSpeed));
}

// A tap without a button is ignored and the present choice stays; the two setters below work
// alike.
void CDlgWeldSetting::SetVoltageTap(int tap)
{
    if (QAbstractButton *b = m_voltage->button(tap))
        b->setChecked(true);
}

void CDlgWeldSetting::SetWireDiameter(int diameter)
{
    if (QAbstractButton *b = m_wire->button(diameter))
        b->setChecked(true);
}

void CDlgWeldSetting::SetShieldingGas(int gas)
{
    if (QAbstractButton *b = m_gas->button(gas))
        b->setChecked(true);
}

// Text set from code does not pass through the validator, though it is still cut to three
// characters. The check in accept() therefore has to handle text that is not a number.
void CDlgWeldSetting::SetWireSpeedText(const QString &text) { m_speed->setText(text); }

void CDlgWeldSetting::accept()
{
    // The speed is checked before anything is stored, so a refused value leaves both m_settings
    // and the machine as they were and the dialog open.
    const platform::typed::Integer typed = platform::typed::ReadInteger(m_speed->text(), 0, 100);
    const int speed = int(typed.value);
    if (!typed.ok()) {
        // Refused with a word naming the range, not a beep alone.
        const auto *group = qobject_cast<const QGroupBox *>(m_speed->parentWidget());
        const std::string what =
            group ? platform::ToCp1252(group->title().remove(QLatin1Char('&'))) : "The wire speed";
        AppMessageBox(platform::typed::Why(typed, what.c_str(), 0, 100),
                      platform::ToCp1252(windowTitle()), BoxIcon::Stop, kBoxOk);
        m_speed->setFocus();
        m_speed->selectAll();
        return;
    }
    // checkedId is -1 when no button is checked; the old value is then kept instead of sending -1
    // to the machine.
    const auto chosen = [](QButtonGroup *group, int16_t old) {
        const int id = group->checkedId();
        return id >= 0 ? int16_t(id) : old;
    };
    m_settings.voltageTap = chosen(m_voltage, m_settings.voltageTap);
    m_settings.wireDiameter = chosen(m_wire, m_settings.wireDiameter);
    m_settings.shieldingGas = chosen(m_gas, m_settings.shieldingGas);
    m_settings.wireSpeed = int16_t(speed);
    // All settings go over in one call, with 0 as the last argument for writing, and before the
    // dialog closes.
    m_control.WeldingMachine(&m_settings.voltageTap, &m_settings.wireDiameter,
                             &m_settings.wireSpeed, &m_settings.shieldingGas, &m_settings.fifth, 0);
    QDialog::accept();
}

int RunWeldSetting(QWidget *parent, sim3d::Lx3DSimControl &control)
{
    // accept() has already sent the settings, so the caller has nothing to apply after an OK.
    CDlgWeldSetting dialog(control, parent);
    return dialog.exec();
}

// --- Weld segment ---------------------------------------------------------------

CDlgWeldSegment::CDlgWeldSegment(sim3d::Lx3DSimControl &control, QWidget *parent)
    : QDialog(parent)
    , m_control(control)
{
    setObjectName(QStringLiteral("327"));
    // Fetches the segment's record with 1; done() hands the same record back with 0.
    m_control.WeldSegment(&m_record, 1);
    // Points into m_record, so the correction below changes the record that done() hands back as
    // well as the status shown. With gas 0 a stored status of 1, a good weld, becomes 0 and shows
    // as lack of shielding gas.
    int32_t *v = m_record.values;
    // Without shielding gas there is no good weld.
    if (v[3] == 0)
        v[2] = 0;

    const char *const section = "WeldCaracteristicDialog";
    auto *layout = new QGridLayout(this);
    static const int kLabels[] = {1346, 1349, 1350, 1351, 1352, 1353};
    static const char *const kLabelKeys[] = {"WeldStatus",   "ShieldingGas", "VoltageSwitch",
                                             "WireDiameter", "WireSpeed",    "GunSpeed"};
    static const int kValues[] = {1347, 1354, 1355, 1356, 1357, 1358};
    for (int i = 0; i < 6; ++i) {
        layout->addWidget(Tagged(new QLabel(QString::fromLatin1(kLabelKeys[i]), this), kLabels[i]),
                          i, 0);
        m_values[i] = Tagged(new QLabel(this), kValues[i]);
        layout->addWidget(m_values[i], i, 1);
    }
    layout->addWidget(Tagged(new QLabel(QStringLiteral("Components"), this), 1348), 6, 0);
    auto *close = Tagged(new QPushButton(QStringLiteral("Close"), this), 1258);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 7, 1);
    static const DialogTextEntry kTable[] = {
        {1346, "WeldStatus"}, {1348, "Components"}, {1349, "ShieldingGas"},
        {1350, "VoltageSwitch"}, {1351, "WireDiameter"}, {1352, "WireSpeed"},
        {1353, "GunSpeed"}, {1258, "Close"}, {0, nullptr}};
    SetTexts(this, section, kTable);
    // The caption's number is the record's second value. It is set after SetTexts so that the
    // plain title does not replace it.
    setWindowTitle(FillOne(Text(section, "Caption"), 'd', std::to_string(v[1])));

    // Turns a value into the text of the key at that place, or into the error text when it is
    // negative or past the list. Gas 2 gives ArgonCO2, and gas 4 gives ErrorData.
    const auto pick = [&](int32_t value, std::initializer_list<const char *> keys) {
        if (value >= 0 && value < int32_t(keys.size()))
            return Q(Text(section, keys.begin()[value]));
        return Q(Text(section, "ErrorData"));
    };
    // The fields on screen do not follow the order of the record: rows 0 to 5 show the values 2,
    // 3, 6, 5, 4 and 7.
    m_values[0]->setText(
        pick(v[2], {"LackShieldingGas", "GoodWeld", "SpatterWeld", "DepositeWeld"}));
    m_values[1]->setText(pick(v[3], {"None", "CO2", "ArgonCO2", "FluxCore"}));
    m_values[2]->setText(
        pick(v[6], {"Voltage0", "Voltage1", "Voltage2", "Voltage3", "Voltage4"}));
    static const char *const kDiameters[] = {"0.023", "0.030", "0.035"};
    // The diameters are plain numbers and need no language text; only a value outside 0 to 2 is
    // looked up, as an error.
    m_values[3]->setText(v[5] >= 0 && v[5] <= 2 ? QString::fromLatin1(kDiameters[v[5]])
                                                : Q(Text(section, "ErrorData")));
    m_values[4]->setText(QString::number(v[4]));
    m_values[5]->setText(QString::number(v[7]));
}

QString CDlgWeldSegment::ShownText(int field) const
{
    // The field is the row number in the dialog, not the place in the record; one outside 0 to 5
    // gives an empty text.
    return field >= 0 && field < 6 ? m_values[field]->text() : QString();
}

// The Close button, Escape and the window's own close button all end in done(), so the record is
// handed back however the dialog is left. It goes back before the base class closes the dialog.
void CDlgWeldSegment::done(int result)
{
    m_control.WeldSegment(&m_record, 0);
    QDialog::done(result);
}

int RunWeldSegment(QWidget *parent, sim3d::Lx3DSimControl &control)
{
    CDlgWeldSegment dialog(control, parent);
    return dialog.exec();
}

// --- Camera positions -----------------------------------------------------------

namespace {
const char *const kCameraSection = "CAMERAPOS";
constexpr size_t kEntryLimit = 511; // [characters] read of one entry
// Must match the %255s and the 256-byte word in SplitEntry; a longer name would be split there and
// not come back whole.
constexpr size_t kNameLimit = 255;  // [characters] of a name that reads back
} // namespace

// Takes an entry apart into a name without blanks and six numbers. "FRONT 1 2 3 4 5 6" converts
// seven fields and succeeds; "MY CAM 1 2 3 4 5 6" fails, since CAM is no number. On failure the
// outputs are left as they were, and either pointer may be null when only the check or one part is
// wanted.
bool CDlgCamPos::SplitEntry(const std::string &text, std::string *name, float values[6])
{
    char word[256] = {};
    float v[6] = {};
    if (std::sscanf(text.c_str(), "%255s %f %f %f %f %f %f", word, &v[0], &v[1], &v[2], &v[3],
                    &v[4], &v[5])
        != 7)
        return false;
    if (name)
        *name = word;
    if (values)
        std::copy(std::begin(v), std::end(v), values);
    return true;
}

std::string CDlgCamPos::EntryText(const std::string &name, const float values[6])
{
    // A float has at most 39 digits before the point; with blank, sign, point and two decimals
    // that makes 44 characters. Six of them and the terminator take 265 of the 288 bytes.
    char numbers[6 * 48];
    std::snprintf(numbers, sizeof numbers, " %0.2f %0.2f %0.2f %0.2f %0.2f %0.2f",
                  double(values[0]), double(values[1]), double(values[2]), double(values[3]),
                  double(values[4]), double(values[5]));
    // The numbers text starts with a blank, which is what separates the name from the first value.
    // Two decimals are kept, so a position read back can differ slightly from the camera's.
    return name + numbers;
}

CDlgCamPos::CDlgCamPos(sim3d::Lx3DSimControl &control, const std::string &cellFile,
                       const sim3d::CameraRecord &openCamera, bool writable, TextPrompt prompt,
                       QWidget *parent, std::string journalFolder)
    : QDialog(parent)
    , m_control(control)
    , m_cellFile(cellFile)
    , m_journalFolder(std::move(journalFolder))
    , m_writable(writable)
    , m_prompt(std::move(prompt))
{
    setObjectName(QStringLiteral("305"));
    setWindowTitle(QStringLiteral("Camera positions"));
    auto *layout = new QHBoxLayout(this);
    m_list = Tagged(new QListWidget(this), 1000);
    layout->addWidget(m_list);
    auto *buttons = new QVBoxLayout;
    // Creates a button, ties it to one of this dialog's methods and adds it below the previous
    // one; the order of the calls is the order on screen.
    const auto add = [&](int id, const char *text, void (CDlgCamPos::*slot)()) {
        auto *button = Tagged(new QPushButton(QString::fromLatin1(text), this), id);
        connect(button, &QPushButton::clicked, this, slot);
        buttons->addWidget(button);
        return button;
    };
    add(3, "&Load", &CDlgCamPos::OnLoad);
    add(4, "&Add", &CDlgCamPos::OnAdd);
    add(6, "&Delete", &CDlgCamPos::OnDelete);
    buttons->addStretch();
    auto *close = Tagged(new QPushButton(QStringLiteral("&Close"), this), 2);
    // Close ends in reject(), but that does not discard the edits: done() writes the list whatever
    // the result is.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    const int count = m_cellFile.empty() ? 0 : ini::ReadInt(m_cellFile, kCameraSection, "Count", 0);
    const std::string title = [&] {
        // Takes the file's bare name, with either kind of slash as separator and only the last
        // extension removed: "cells/demo.v2.cel" gives "demo.v2".
        const size_t slash = m_cellFile.find_last_of("/\\");
        std::string base = slash == std::string::npos ? m_cellFile : m_cellFile.substr(slash + 1);
        const size_t dot = base.find_last_of('.');
        return dot == std::string::npos ? base : base.substr(0, dot);
    }();
    // Entries are numbered from 1. Missing or unreadable ones are skipped and the rest close up:
    // with POS2 unreadable, POS1 and POS3 become the first two rows. The upper bound keeps a wrong
    // Count from holding the dialog up.
    for (int n = 1; n <= count && n <= 10000; ++n) {
        std::string text =
            ini::ReadString(m_cellFile, kCameraSection, "POS" + std::to_string(n));
        if (text.size() > kEntryLimit)
            text.resize(kEntryLimit);
        if (!text.empty() && SplitEntry(text, nullptr, nullptr))
            m_stored.push_back(text);
    }
    // m_stored stays as the list that was read, and WriteBack compares against it. Skipped entries
    // are in neither list, so they alone do not cause a write.
    m_entries = m_stored;
    // A cell without positions starts with the opening camera under the file's name. It is not in
    // m_stored, so closing the dialog saves it if the file may be written, even when the user
    // changed nothing.
    if (count <= 0 && !title.empty())
        m_entries.push_back(EntryText(title, openCamera.values));
    Fill();
}

void CDlgCamPos::Fill()
{
    // Clearing the list loses the current row, so it is remembered and set again if it still
    // exists. After the last row is deleted nothing is selected.
    const int current = m_list->currentRow();
    m_list->clear();
    // Each entry gets exactly one row, in order, because the methods below use the row as an index
    // into m_entries. Upper case is for display only; the entry keeps its own spelling.
    for (const std::string &entry : m_entries) {
        std::string name;
        SplitEntry(entry, &name, nullptr);
        m_list->addItem(Q(name).toUpper());
    }
    if (current >= 0 && current < m_list->count())
        m_list->setCurrentRow(current);
}

void CDlgCamPos::OnLoad()
{
    const int row = m_list->currentRow();
    // Row -1 means that nothing is selected; the user hears a beep and the dialog stays open.
    if (row < 0 || row >= int(m_entries.size())) {
        QApplication::beep();
        return;
    }
    sim3d::CameraRecord record;
    record.reserved = 0;
    if (!SplitEntry(m_entries[size_t(row)], nullptr, record.values))
        return;
    // The camera moves before the dialog closes. Closing through accept() also runs WriteBack, so
    // positions added or deleted earlier are saved on this path too.
    m_control.MoveCamera(&record);
    accept();
}

void CDlgCamPos::OnAdd()
{
    QString typed;
    bool ok = false;
    // A prompt given by the caller takes the place of the input box, so a name can be supplied
    // without a window; both paths go through the same checks below.
    if (m_prompt) {
        std::string text;
        ok = m_prompt("AddCamPosDialog", text);
        typed = Q(text);
    } else {
        typed = QInputDialog::getText(this, Q(Text("AddCamPosDialog", "Caption")),
                                      Q(Text("AddCamPosDialog", "Str1")), QLineEdit::Normal,
                                      QString(), &ok);
    }
    if (!ok)
        return;
    // The cell file keeps Windows-1252 and reads a name up to its first
    // blank: blanks around the name are dropped, and a name it could not
    // read back (a blank inside, a letter it lacks, too long, none at all)
    // is refused with a word instead of being left out without one.
    const platform::typed::Name read =
        platform::typed::ReadName(typed.trimmed(), kNameLimit, " ");
    if (!read.ok()) {
        AppMessageBox(platform::typed::Why(read, "The name", kNameLimit),
                      platform::ToCp1252(windowTitle()), BoxIcon::Stop, kBoxOk);
        return;
    }
    const std::string name = read.bytes;
    sim3d::CameraRecord record;
    record.reserved = 0;
    // The position saved is where the camera stands now, and it is read only after the name has
    // been accepted.
    m_control.ReadCamera(&record);
    const std::string text = EntryText(name, record.values);
    std::string parsed;
    // What would not read back is never listed.
    if (!SplitEntry(text, &parsed, nullptr) || parsed != name)
        return;
    // Names are compared without regard to case, since two that differ only in case would look the
    // same in the upper-case list.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        std::string existing;
        SplitEntry(m_entries[i], &existing, nullptr);
        if (strcasecmp(existing.c_str(), name.c_str()) != 0)
            continue;
        const int answer = AppMessageBox(Text("AddCamPosDialog", "Error") + name,
                                         platform::ToCp1252(windowTitle()), BoxIcon::Question,
                                         kBoxOkCancel);
        // OK replaces the entry in its place, new spelling included: adding "Front" over "FRONT"
        // keeps the row but stores "Front". Any other answer changes nothing, and neither path
        // goes on to append a second entry of that name.
        if (answer == kAnswerOk) {
            m_entries[i] = text;
            Fill();
        }
        return;
    }
    m_entries.push_back(text);
    Fill();
}

void CDlgCamPos::OnDelete()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= int(m_entries.size())) {
        QApplication::beep();
        return;
    }
    // Only the list in memory changes here; the file follows when the dialog closes, without a
    // question to the user.
    m_entries.erase(m_entries.begin() + row);
    Fill();
}

void CDlgCamPos::WriteBack()
{
    // A file opened only for viewing is never written, and an unchanged list
    // leaves the file as it is.
    if (m_written || !m_writable || m_cellFile.empty() || m_entries == m_stored)
        return;
    // Set before the attempt, so that a failed write is reported once and not tried again if
    // done() runs a second time.
    m_written = true;
    // The list goes to the file in one write: a disk that refuses it leaves
    // the file as it was, and the user hears that the positions are not kept.
    // The write is a guarded save of the cell, as the setup program's save
    // is: the two never run at once, and the file read here is the one the
    // other's save left, whose change stays.
    errno = 0;
    files::SaveGuard guard(m_journalFolder, files::SaveGuard::Turn::Taken);
    // The guard must have begun before the batch below is opened; only then is the file that the
    // batch works on protected from another save.
    bool ok = guard.Begin({files::FileToReplace(paths::FindForWrite(m_cellFile))});
    if (ok) {
        ini::Batch batch(m_cellFile);
        // The write stands before "&& ok" so that it runs for every entry, while one failure still
        // keeps ok false to the end. Old POS keys above the new Count are not removed here; the
        // constructor reads only up to Count and ignores them.
        for (size_t i = 0; i < m_entries.size(); ++i)
            ok = batch.WriteString(kCameraSection, "POS" + std::to_string(i + 1), m_entries[i])
                 && ok;
        ok = batch.WriteString(kCameraSection, "Count", std::to_string(m_entries.size())) && ok;
        // The batch must reach the file before the guard completes the save. After a failed write
        // neither commit is run.
        ok = ok && batch.Commit();
        ok = ok && guard.Commit();
    }
    if (ok)
        return;
    // Kept at once, because the calls that follow may change errno. It was set to 0 before the
    // save, so 0 here means that no system call gave a reason.
    const int error = errno;
    // The guard explains its own failures and a busy file; otherwise the system's text is used,
    // and a general sentence when there is no error number.
    const std::string reason = guard.JournalFailed() || error == EBUSY
                                   ? guard.FailureText(error)
                               : error != 0 ? std::string(std::strerror(error))
                                            : std::string("the file could not be written");
    char text[2048];
    std::snprintf(text, sizeof text, Text("AddCamPosDialog", "WriteFailed").c_str(),
                  paths::ForMessage(m_cellFile).c_str(), reason.c_str());
    AppMessageBox(text, platform::ToCp1252(windowTitle()), BoxIcon::Stop, kBoxOk);
}

void CDlgCamPos::done(int result)
{
    // Must come before the base call, so that a failure message appears while the dialog is still
    // open.
    WriteBack();
    QDialog::done(result);
}

int RunCameraPositions(QWidget *parent, sim3d::Lx3DSimControl &control,
                       const std::string &cellFile, const sim3d::CameraRecord &openCamera,
                       bool projectWindow, const std::string &journalFolder, TextPrompt prompt)
{
    // projectWindow becomes the dialog's writable flag. From any other window positions can still
    // be loaded, added and deleted in the list, but the changes are dropped on closing.
    CDlgCamPos dialog(control, cellFile, openCamera, projectWindow, std::move(prompt), parent,
                      journalFolder);
    return dialog.exec();
}

} // namespace cellobjects
