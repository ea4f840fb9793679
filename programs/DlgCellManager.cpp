/*
 * One dialog edits the three message commands 87, 96 and 97. The constructor derives a layout from
 * the line's target and code, then fills the fields; choosing another target switches the layout
 * through ApplyLayout. The layout decides which controls show and what the shared task field
 * means: a task ID for the manager, a free text for the drivers. When CommandDialog::accept has
 * checked the visible fields it calls OnOK, which picks the command code and writes the parameters
 * in the order the constructor reads them back.
 */
#include "programs/DlgCellManager.h"

#include "programs/ProgramServices.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cctype>

namespace {

// OnOK chooses among these: 96 for the Command option of the Cnc layout, 97 for a QC result to the
// manager, 87 for the rest.
constexpr int16_t kSendMessage = 87;
constexpr int16_t kSendCommand = 96;
constexpr int16_t kSendQcMessage = 97;

// The texts serve both as list entries and as the values stored in the line, so a target is
// recognized by comparing it with the text of the current language.
std::string Plexorn(const char *key) { return dlgkit::LanguageText("Plexorn", key); }

bool EqualNoCase(const std::string &a, const std::string &b)
{
    return dlgkit::Upper(a) == dlgkit::Upper(b);
}

} // namespace

DlgSendMessage::DlgSendMessage(ProgramLine *copy, QWidget *parent, int16_t code)
    : CommandDialog(copy, parent)
    , m_code(code)
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    QLabel *sendToLabel = dlgkit::Label(this, IdSendToLabel);
    m_sendTo = dlgkit::Combo(this, IdSendTo, false, false);
    m_typeLabel = dlgkit::Label(this, IdMessageTypeLabel);
    m_type = dlgkit::Combo(this, IdMessageType, false, false);
    m_taskLabel = dlgkit::Label(this, IdTaskIdLabel);
    m_task = dlgkit::Edit(this, IdTaskId, true);
    // Carries no id because kTexts has no entry for it; ApplyLayout sets its text.
    m_deviceLabel = new QLabel(this);
    m_device = dlgkit::Edit(this, IdDeviceId, true);
    m_resultLabel = dlgkit::Label(this, IdResultLabel);
    m_result = dlgkit::Edit(this, IdResult, true);
    m_string = dlgkit::Radio(this, IdString);
    m_command = dlgkit::Radio(this, IdCommand);
    for (QLineEdit *e : {m_task, m_device, m_result})
        LimitTo(e, Short32);
    // Only a number in non-ASCII digits is rewritten on OK; a text such as a variable name stays
    // as typed.
    TakesNumbers(m_task);
    TakesNumbers(m_device);
    grid->addWidget(sendToLabel, 0, 0);
    grid->addWidget(m_sendTo, 0, 1);
    grid->addWidget(m_typeLabel, 1, 0);
    grid->addWidget(m_type, 1, 1);
    grid->addWidget(m_taskLabel, 2, 0);
    grid->addWidget(m_task, 2, 1);
    grid->addWidget(m_deviceLabel, 3, 0);
    grid->addWidget(m_device, 3, 1);
    grid->addWidget(m_resultLabel, 4, 0);
    grid->addWidget(m_result, 4, 1);
    grid->addWidget(m_string, 5, 0);
    grid->addWidget(m_command, 5, 1);
    layout->addLayout(grid);
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {{IdSendToLabel, "SendTo"},
                                             {IdTaskIdLabel, "TaskID"},
                                             {IdMessageTypeLabel, "MessageType"},
                                             {IdResultLabel, "QCResult"},
                                             {IdString, "String_2"},
                                             {IdCommand, "Command"},
                                             {0, nullptr}};
    SetTexts("SendMessageDialog", kTexts);
    dlgkit::Fill(m_sendTo, {Plexorn("CIMManager"), Plexorn("RobotDeviceDriver"),
                            Plexorn("CNCDeviceDriver"), Plexorn("DeviceDriver")});
    dlgkit::Fill(m_type, {Plexorn("StartMessage"), Plexorn("FinishMessage"),
                          Plexorn("EndMessage"), Plexorn("QCResult")});

    // An existing line is judged by its target first. DeviceDriver needs more than two parameters
    // to open as Device; with two it opens as CellManager, or as Cnc when the code is 96. A new
    // line starts with the manager, or with the CNC driver for code 96.
    Layout start = CellManager;
    std::string target = Plexorn("CIMManager");
    if (copy && copy->count > 0) {
        target = copy->Parameter(1);
        const int count = copy->count;
        if (EqualNoCase(target, Plexorn("RobotDeviceDriver"))
            || (EqualNoCase(target, Plexorn("DeviceDriver")) && count > 2))
            start = Device;
        else if (EqualNoCase(target, Plexorn("CNCDeviceDriver")) || code == kSendCommand)
            start = Cnc;
    } else if (code == kSendCommand) {
        start = Cnc;
        target = Plexorn("CNCDeviceDriver");
    }
    dlgkit::SetText(m_sendTo, target);
    // False leaves the task field alone; it is filled just below, with parameter 0 or 2 depending
    // on the layout.
    ApplyLayout(start, false);
    if (copy && copy->count > 0) {
        if (start == CellManager) {
            dlgkit::SetText(m_type, copy->Parameter(0));
            dlgkit::SetText(m_task, copy->Parameter(2));
            dlgkit::SetText(m_result, copy->Parameter(3));
        } else {
            dlgkit::SetText(m_task, copy->Parameter(0));
            dlgkit::SetText(m_device, copy->Parameter(2));
        }
    } else if (start == CellManager) {
        dlgkit::SetText(m_task, "TASK_ID");
    }
    // ApplyLayout judged the result row before the message type was read from the line, so it is
    // judged again here.
    ShowResultRow();
    // The signal comes only from a choice by the user, so setting the target above did not reset
    // anything. It also comes when the same entry is picked again, which resets the task field
    // too.
    connect(m_sendTo, &QComboBox::activated, this, [this] {
        const std::string t = dlgkit::Text(m_sendTo);
        if (EqualNoCase(t, Plexorn("CIMManager")))
            ApplyLayout(CellManager, true);
        else if (EqualNoCase(t, Plexorn("CNCDeviceDriver")))
            ApplyLayout(Cnc, true);
        else
            ApplyLayout(Device, true);
    });
    connect(m_type, &QComboBox::activated, this, [this] { ShowResultRow(); });
}

void DlgSendMessage::ApplyLayout(Layout layout, bool resetTask)
{
    // Set before ShowResultRow runs, which reads it; OnOK later relies on it as well.
    m_layout = layout;
    const bool manager = layout == CellManager;
    m_type->setVisible(manager);
    m_typeLabel->setVisible(manager);
    m_device->setVisible(!manager);
    m_deviceLabel->setVisible(!manager);
    m_string->setVisible(layout == Cnc);
    m_command->setVisible(layout == Cnc);
    // In the Cnc layout the two radio buttons are shown and the task field has no label.
    m_taskLabel->setVisible(layout != Cnc);
    if (manager) {
        m_taskLabel->setText(QString::fromStdString(
            dlgkit::LanguageText("SendMessageDialog", "TaskID")));
        if (resetTask)
            dlgkit::SetText(m_task, "TASK_ID");
    } else {
        m_taskLabel->setText(
            QString::fromStdString(dlgkit::LanguageText("SendMessageDialog", "String")));
        m_deviceLabel->setText(
            QString::fromStdString(dlgkit::LanguageText("SendMessageDialog", "DeviceID")));
        // The old content meant something else under the previous layout. The option is then
        // preset from the code the dialog was opened with: 96 selects Command, others String. This
        // happens in the Device layout too, where both buttons are hidden and OnOK ignores them.
        if (resetTask)
            m_task->clear();
        (m_code == kSendCommand ? m_command : m_string)->setChecked(true);
    }
    ShowResultRow();
}

// The result belongs only to a QCResult message to the manager. Hiding the field also takes it out
// of the checks in accept, which skip invisible fields.
void DlgSendMessage::ShowResultRow()
{
    const bool show =
        m_layout == CellManager && dlgkit::Text(m_type) == Plexorn("QCResult");
    m_result->setVisible(show);
    m_resultLabel->setVisible(show);
}

// Refuses nothing itself: WriteParameter notes a text that is too long, and accept then puts the
// whole line back, its code and count included.
bool DlgSendMessage::OnOK()
{
    ProgramLine *line = Copy();
    if (!line)
        return true;
    const std::string target = dlgkit::Text(m_sendTo);
    line->code = kSendMessage;
    if (m_layout == Cnc && m_command->isChecked())
        line->code = kSendCommand;
    // Both driver layouts store text, target and device. The target sits in parameter 1 in every
    // layout, which lets the constructor read it before it knows the layout.
    if (m_layout != CellManager) {
        WriteParameter(*line, 0, dlgkit::Text(m_task), Short32);
        WriteParameter(*line, 1, target, Short32);
        WriteParameter(*line, 2, dlgkit::Text(m_device), Short32);
        line->count = 3;
        return true;
    }
    const std::string type = dlgkit::Text(m_type);
    WriteParameter(*line, 0, type, Short32);
    WriteParameter(*line, 1, target, Short32);
    // Spaces are dropped from a task ID, so "TASK 12" is stored as "TASK12"; the text for a driver
    // above keeps its spaces.
    WriteParameter(*line, 2, RemoveSpaces(dlgkit::Text(m_task)), Short32);
    line->count = 3;
    // Only this type uses a fourth parameter; for the others the count of 3 leaves the result out.
    if (type == Plexorn("QCResult")) {
        line->code = kSendQcMessage;
        WriteParameter(*line, 3, dlgkit::Text(m_result), Short32);
        line->count = 4;
    }
    return true;
}

// The factory hands on the requested code, since a new line has no target yet and the code alone
// decides the starting layout.
void RegisterCellManagerDialog()
{
    ProgramServices::RegisterDialog(
        "DlgSendMessage", [](ProgramLine *copy, QWidget *parent, const CommandDialogContext &c) {
            return std::unique_ptr<CommandDialog>(new DlgSendMessage(copy, parent, c.code));
        });
}
