/*
 * Declares three dialogs that edit a copy of a program line; each takes that copy and a parent
 * widget in its constructor and overrides OnOK. The controls are numbered by an enum inside the
 * class, and the numbers repeat between classes with different meanings. For example 1139 is the
 * task field in two of the dialogs but the time field in the wait dialog, so an id has to be used
 * with the enum of its own class.
 */
#pragma once
// The dialogs of the KRC and Fanuc controller commands, each shared by the
// KRC and the Fanuc variant: pick or place, wait for a notice, run a
// subprogram on the controller.
#include "programs/DlgKit.h"

class QComboBox;
class QLineEdit;

class DlgPickOrPlace final : public CommandDialog
{
    Q_OBJECT
public:
    enum {
        IdTaskId = 1139,
        IdPartId = 1514,
        IdDeviceId = 1144,
        IdSubprogramType = 1316,
        IdPosition1 = 1140,
        IdPosition2 = 1141,
        IdPosition3 = 1142,
        IdTaskIdLabel = 1427,
        IdPartIdLabel = 1518,
        IdDeviceIdLabel = 1432,
        IdSubprogramTypeLabel = 1520,
        IdPosition1Label = 1428,
        IdPosition2Label = 1429,
        IdPosition3Label = 1430,
    };
    static constexpr const char *kSection = "KRCPickOrPlaceDialog";

    DlgPickOrPlace(ProgramLine *copy, QWidget *parent);

    // Returns line edits, so the combo box of the type has its own accessor, SubprogramType.
    QLineEdit *Field(int id) const;
    QComboBox *SubprogramType() const { return m_type; }

protected:
    bool OnOK() override;

private:
    void OnTypeChosen(int index);

    QLineEdit *m_task = nullptr;
    QLineEdit *m_part = nullptr;
    QLineEdit *m_device = nullptr;
    QComboBox *m_type = nullptr;
    // The empty braces start the three pointers as null, like the single fields above.
    QLineEdit *m_positions[3] = {};
};

class CDlgWaitKRCNotificationCondition final : public CommandDialog
{
    Q_OBJECT
public:
    enum {
        IdNotice = 1316,
        IdMaxTime = 1139,
        IdWaitForLabel = 1499,
        IdMaxTimeLabel = 1528,
        IdSecondsLabel = 1529,
    };
    static constexpr const char *kSection = "KRCNotificationsWaitConditionDialog";

    CDlgWaitKRCNotificationCondition(ProgramLine *copy, QWidget *parent);

    QComboBox *Notices() const { return m_notice; }
    QLineEdit *MaxTime() const { return m_time; }

protected:
    bool OnOK() override;

private:
    QComboBox *m_notice = nullptr;
    QLineEdit *m_time = nullptr;
};

class CDlgKRCRunSubProgram final : public CommandDialog
{
    Q_OBJECT
public:
    enum {
        IdTaskId = 1139,
        IdName = 1521,
        // The label of a parameter has the id of its field minus 3: field 1525 goes with label
        // 1522, and 1527 with 1524.
        IdParameter1 = 1525,
        IdParameter2 = 1526,
        IdParameter3 = 1527,
        IdTaskIdLabel = 1427,
        IdNameLabel = 1520,
        IdParameter1Label = 1522,
        IdParameter2Label = 1523,
        IdParameter3Label = 1524,
    };
    static constexpr const char *kSection = "KRCRunSubprogramDialog";

    CDlgKRCRunSubProgram(ProgramLine *copy, QWidget *parent);

    QLineEdit *Field(int id) const;

protected:
    bool OnOK() override;

private:
    QLineEdit *m_task = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_parameters[3] = {};
};

// Makes the three dialogs known to the command-dialog dispatcher.
void RegisterRobotLinkDialogs();
