/*
 * Edits three kinds of robot link line: pick or place, waiting for a notice and running a
 * subprogram. Each dialog builds its rows with AddRow, loads its texts, and shows the line's
 * parameters or defaults where there are none. Its OnOK checks the required entries before it
 * writes a fixed number of parameters, so a refused entry changes nothing.
 * RegisterRobotLinkDialogs makes the dialogs known to ProgramServices by name and has to run
 * before they can be created that way.
 */
#include "programs/DlgRobotLinks.h"

#include "programs/ProgramServices.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Label and field in one row of the grid.
template <class Field>
Field *AddRow(QWidget *dialog, QGridLayout *grid, int labelId, Field *field)
{
    QLabel *label = dlgkit::Label(dialog, labelId);
    label->setBuddy(field);
    // Read once, before anything is added: placing the label makes the grid grow, and a second
    // rowCount() would put the field one row lower.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    field->setMinimumWidth(180);
    return field;
}

// A missing line and an empty parameter both give the fallback, so a field that was stored empty
// shows its default when the line is opened again.
std::string OrDefault(const ProgramLine *line, int n, const char *fallback)
{
    const std::string value = line ? line->Parameter(n) : std::string();
    return value.empty() ? fallback : value;
}

// Registers a factory that creates the dialog from the line and the parent. The context is
// ignored, so Dialog needs a constructor with just these two arguments. The caller of the factory
// owns the result.
template <class Dialog>
void Register(const char *name)
{
    ProgramServices::RegisterDialog(
        name, [](ProgramLine *copy, QWidget *parent, const CommandDialogContext &) {
            return std::unique_ptr<CommandDialog>(new Dialog(copy, parent));
        });
}

} // namespace

// --- Pick or place ------------------------------------------------------------

DlgPickOrPlace::DlgPickOrPlace(ProgramLine *copy, QWidget *parent)
    : CommandDialog(copy, parent)
{
    // Parameters 0 to 6 are task, part, device, type and the three positions, in the same order as
    // the values in OnOK. A new line opens as GET with the source device, the pair OnTypeChosen
    // would set.
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    m_task = AddRow(this, grid, IdTaskIdLabel, dlgkit::Edit(this, IdTaskId, true));
    m_part = AddRow(this, grid, IdPartIdLabel, dlgkit::Edit(this, IdPartId, true));
    m_device = AddRow(this, grid, IdDeviceIdLabel, dlgkit::Edit(this, IdDeviceId, true));
    m_type = AddRow(this, grid, IdSubprogramTypeLabel,
                    dlgkit::Combo(this, IdSubprogramType, false, false));
    const int positionLabels[3] = {IdPosition1Label, IdPosition2Label, IdPosition3Label};
    const int positionIds[3] = {IdPosition1, IdPosition2, IdPosition3};
    for (int i = 0; i < 3; ++i)
        m_positions[i] =
            AddRow(this, grid, positionLabels[i], dlgkit::Edit(this, positionIds[i], true));
    for (QLineEdit *number :
         {m_task, m_part, m_device, m_positions[0], m_positions[1], m_positions[2]}) {
        TakesNumbers(number);
        LimitTo(number, Long127);
    }
    layout->addLayout(grid);
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {
        {IdTaskIdLabel, "TaskID"},       {IdPartIdLabel, "PartID"},
        {IdDeviceIdLabel, "DeviceID"},   {IdSubprogramTypeLabel, "SubprogramType"},
        {IdPosition1Label, "Position1"}, {IdPosition2Label, "Position2"},
        {IdPosition3Label, "Position3"}, {0, nullptr}};
    SetTexts(kSection, kTexts);
    dlgkit::Fill(m_type, {"GET", "PUT"});

    dlgkit::SetText(m_task, OrDefault(copy, 0, "TASK_ID"));
    dlgkit::SetText(m_part, OrDefault(copy, 1, "PART_ID"));
    dlgkit::SetText(m_device, OrDefault(copy, 2, "SOURCE_DEVICE_ID"));
    dlgkit::SetText(m_type, OrDefault(copy, 3, "GET"));
    for (int i = 0; i < 3; ++i)
        dlgkit::SetText(m_positions[i], OrDefault(copy, 4 + i, "0"));
    // Only the user's choice changes the device: opening shows what is stored.
    connect(m_type, &QComboBox::activated, this, &DlgPickOrPlace::OnTypeChosen);
    m_task->setFocus();
}

// Covers the typed fields; the type is a list and gives null, like an unknown id.
QLineEdit *DlgPickOrPlace::Field(int id) const
{
    switch (id) {
    case IdTaskId:
        return m_task;
    case IdPartId:
        return m_part;
    case IdDeviceId:
        return m_device;
    case IdPosition1:
        return m_positions[0];
    case IdPosition2:
        return m_positions[1];
    case IdPosition3:
        return m_positions[2];
    default:
        return nullptr;
    }
}

// Replaces whatever the device field holds, including an entry typed by the user, by the device
// that belongs to the type.
void DlgPickOrPlace::OnTypeChosen(int)
{
    const std::string type = dlgkit::Text(m_type);
    if (type == "GET")
        dlgkit::SetText(m_device, "SOURCE_DEVICE_ID");
    else if (type == "PUT")
        dlgkit::SetText(m_device, "TARGET_DEVICE_ID");
}

bool DlgPickOrPlace::OnOK()
{
    const std::string values[7] = {dlgkit::Text(m_task),         dlgkit::Text(m_part),
                                   dlgkit::Text(m_device),       dlgkit::Text(m_type),
                                   dlgkit::Text(m_positions[0]), dlgkit::Text(m_positions[1]),
                                   dlgkit::Text(m_positions[2])};
    // Positions 2 and 3 (values 5 and 6) are missing here because they may stay empty. The order
    // does not matter, as every gap gives the same message.
    for (int required : {0, 1, 4, 2, 3}) {
        if (values[required].empty()) {
            ShowCheckMessage(kSection, "ParameterError");
            return false;
        }
    }
    if (ProgramLine *line = Copy()) {
        // All seven are written, empty ones too, so each value keeps its parameter number.
        for (int n = 0; n < 7; ++n)
            WriteParameter(*line, n, values[n], Long127);
        line->count = 7;
    }
    return true;
}

// --- Wait for a notice ----------------------------------------------------------

CDlgWaitKRCNotificationCondition::CDlgWaitKRCNotificationCondition(ProgramLine *copy,
                                                                   QWidget *parent)
    : CommandDialog(copy, parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    m_notice = AddRow(this, grid, IdWaitForLabel, dlgkit::Combo(this, IdNotice, false, false));
    m_time = AddRow(this, grid, IdMaxTimeLabel, dlgkit::Edit(this, IdMaxTime, true));
    TakesNumbers(m_time);
    LimitTo(m_time, Long127);
    // rowCount() - 1 is the row AddRow has just made, so the unit stands beside the time field.
    grid->addWidget(dlgkit::Label(this, IdSecondsLabel), grid->rowCount() - 1, 2);
    layout->addLayout(grid);
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {{IdWaitForLabel, "WaitFor"},
                                             {IdMaxTimeLabel, "MaximumWaitingTime"},
                                             {IdSecondsLabel, "Seconds"},
                                             {0, nullptr}};
    SetTexts(kSection, kTexts);
    // Without the settings service neither robot counts as supported, and the list stays empty.
    const bool krc = g_iniService && g_iniService->IsKRCSupported();
    const bool fanuc = g_iniService && g_iniService->IsFanucSupported();
    std::vector<std::string> notices;
    if (krc || fanuc)
        notices = {"START", "FINISH", "END"};
    // Added at the end because the line stores the place in the list: START, FINISH and END stay
    // 1, 2 and 3 with either robot, and QC_RESULT is 4.
    if (fanuc)
        notices.push_back("QC_RESULT");
    dlgkit::Fill(m_notice, notices);

    // The line counts notices from 1, the list from 0, so a stored 2 selects FINISH. Text that is
    // no number reads as 0 and gives -1; like a number beyond the list, it falls back to the first
    // entry.
    int selection = 0;
    if (copy && copy->count > 0 && !copy->Parameter(0).empty())
        selection = std::atoi(copy->Parameter(0).c_str()) - 1;
    if (selection < 0 || selection >= m_notice->count())
        selection = 0;
    // An empty list has no first entry to select, hence -1.
    m_notice->setCurrentIndex(m_notice->count() ? selection : -1);
    dlgkit::SetText(m_time, OrDefault(copy, 1, "60"));
    m_notice->setFocus();
}

bool CDlgWaitKRCNotificationCondition::OnOK()
{
    // The list holds no entries, three or four, so this refuses OK when no robot with notices is
    // supported.
    if (m_notice->currentIndex() < 0 || m_notice->count() < 2) {
        ShowCheckMessage(kSection, "NotificationError");
        return false;
    }
    if (ProgramLine *line = Copy()) {
        // Adds back the 1 that the constructor took off.
        WriteParameter(*line, 0, std::to_string(m_notice->currentIndex() + 1), Long127);
        WriteParameter(*line, 1, dlgkit::Text(m_time), Long127);
        line->count = 2;
    }
    return true;
}

// --- Run a subprogram -------------------------------------------------------------

CDlgKRCRunSubProgram::CDlgKRCRunSubProgram(ProgramLine *copy, QWidget *parent)
    : CommandDialog(copy, parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // Parameter 0 is the task, 1 the subprogram name and 2 to 4 its parameters; OnOK writes them
    // in the same order.
    m_task = AddRow(this, grid, IdTaskIdLabel, dlgkit::Edit(this, IdTaskId, true));
    // The controller's program names are its own: taken as typed.
    m_name = AddRow(this, grid, IdNameLabel, dlgkit::Edit(this, IdName, false));
    const int labels[3] = {IdParameter1Label, IdParameter2Label, IdParameter3Label};
    const int ids[3] = {IdParameter1, IdParameter2, IdParameter3};
    for (int i = 0; i < 3; ++i)
        m_parameters[i] = AddRow(this, grid, labels[i], dlgkit::Edit(this, ids[i], true));
    TakesNumbers(m_task);
    LimitTo(m_task, Long127);
    LimitTo(m_name, Long127);
    for (QLineEdit *parameter : m_parameters) {
        TakesNumbers(parameter);
        LimitTo(parameter, Long127);
    }
    layout->addLayout(grid);
    dlgkit::AddOkCancel(this, layout);

    // The language file writes this key with a trailing space, which the
    // settings reader drops.
    static const DialogTextEntry kTexts[] = {
        {IdTaskIdLabel, "TaskID"},         {IdNameLabel, "SubprogramName"},
        {IdParameter1Label, "Parameter1"}, {IdParameter2Label, "Parameter2"},
        {IdParameter3Label, "Parameter3"}, {0, nullptr}};
    SetTexts(kSection, kTexts);

    dlgkit::SetText(m_task, OrDefault(copy, 0, "TASK_ID"));
    // The name and the three parameters have no default and start empty on a new line; the task
    // starts as TASK_ID.
    dlgkit::SetText(m_name, copy ? copy->Parameter(1) : std::string());
    for (int i = 0; i < 3; ++i)
        dlgkit::SetText(m_parameters[i], copy ? copy->Parameter(2 + i) : std::string());
    m_task->setFocus();
}

QLineEdit *CDlgKRCRunSubProgram::Field(int id) const
{
    switch (id) {
    case IdTaskId:
        return m_task;
    case IdName:
        return m_name;
    case IdParameter1:
        return m_parameters[0];
    case IdParameter2:
        return m_parameters[1];
    case IdParameter3:
        return m_parameters[2];
    default:
        return nullptr;
    }
}

// Task and name are required. The three parameters may be empty but are written all the same, so
// the count is 5 whatever was filled in.
bool CDlgKRCRunSubProgram::OnOK()
{
    const std::string task = dlgkit::Text(m_task);
    const std::string name = dlgkit::Text(m_name);
    if (task.empty() || name.empty()) {
        ShowCheckMessage(kSection, "ParameterError");
        return false;
    }
    if (ProgramLine *line = Copy()) {
        WriteParameter(*line, 0, task, Long127);
        WriteParameter(*line, 1, name, Long127);
        for (int i = 0; i < 3; ++i)
            WriteParameter(*line, 2 + i, dlgkit::Text(m_parameters[i]), Long127);
        line->count = 5;
    }
    return true;
}

// The names are plain strings, not derived from the types, so renaming a class leaves the name it
// is registered under as it is.
void RegisterRobotLinkDialogs()
{
    Register<DlgPickOrPlace>("DlgPickOrPlace");
    Register<CDlgWaitKRCNotificationCondition>("CDlgWaitKRCNotificationCondition");
    Register<CDlgKRCRunSubProgram>("CDlgKRCRunSubProgram");
}
