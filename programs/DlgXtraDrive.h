#pragma once
// The XtraDrive variable dialog: a program variable to or from a drive
// variable or array element. The direction also chooses the line's command.
#include "programs/DlgKit.h"

class QLabel;
class QLineEdit;
class QRadioButton;

class DlgXtraDriveKSTRVarInterchange final : public CommandDialog
{
    Q_OBJECT
public:
    enum {
        IdVariableFromDriveVariable = 1521, // 254
        IdVariableFromArrayElement = 1522,  // 255
        IdDriveVariable = 1523,             // 252
        IdArrayElement = 1524,              // 253
        IdName = 1525,
        IdNumber = 1518,
        IdAxis = 1519,
        IdNameLabel = 1513,
        IdNumberLabel = 1516,
        IdAxisLabel = 1517,
    };

    DlgXtraDriveKSTRVarInterchange(ProgramLine *copy, QWidget *parent);
    static void RegisterDialogs();

    // The command the chosen direction gives.
    int16_t ChosenCode() const;
    QRadioButton *Radio(int16_t code) const;
    QLineEdit *NameEdit() const { return m_name; }
    QLineEdit *NumberEdit() const { return m_number; }
    QLineEdit *AxisEdit() const { return m_axis; }
    QLabel *NameLabel() const { return m_nameLabel; }
    QLabel *NumberLabel() const { return m_numberLabel; }

protected:
    bool OnOK() override;

private:
    void UpdateLabels();

    QRadioButton *m_radios[4] = {};
    QLineEdit *m_name = nullptr;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_axis = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_numberLabel = nullptr;
};
