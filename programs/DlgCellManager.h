#pragma once
// The dialog of the cell-manager commands (SendMessage, SendCommand and
// SendQCMessage): a target, and either a message kind with its task id (and
// a result for the quality-control result) or a text for a device driver.
#include "programs/DlgKit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class DlgSendMessage final : public CommandDialog
{
    Q_OBJECT
public:
    enum {
        IdSendTo = 1316, IdMessageType = 1317, IdTaskId = 1139, IdDeviceId = 1441,
        IdResult = 1440, IdString = 1437, IdCommand = 1438, IdSendToLabel = 1426,
        IdTaskIdLabel = 1427, IdMessageTypeLabel = 1428, IdResultLabel = 1439
    };
    enum Layout { CellManager, Device, Cnc };

    DlgSendMessage(ProgramLine *copy, QWidget *parent, int16_t code);

    Layout CurrentLayout() const { return m_layout; }
    QComboBox *SendTo() const { return m_sendTo; }
    QComboBox *MessageType() const { return m_type; }
    QLineEdit *TaskId() const { return m_task; }
    QLineEdit *DeviceId() const { return m_device; }
    QLineEdit *Result() const { return m_result; }
    QRadioButton *StringRadio() const { return m_string; }
    QRadioButton *CommandRadio() const { return m_command; }
    QLabel *TaskLabel() const { return m_taskLabel; }

protected:
    bool OnOK() override;

private:
    void ApplyLayout(Layout layout, bool resetTask);
    void ShowResultRow();

    int16_t m_code;
    Layout m_layout = CellManager;
    QComboBox *m_sendTo, *m_type;
    QLineEdit *m_task, *m_device, *m_result;
    QLabel *m_taskLabel, *m_typeLabel, *m_deviceLabel, *m_resultLabel;
    QRadioButton *m_string, *m_command;
};

// Makes the dialog known to the command-dialog dispatcher.
void RegisterCellManagerDialog();
