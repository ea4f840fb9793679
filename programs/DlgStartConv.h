/*
 * Declares a dialog that holds the direction words next to its controls, so that loading and
 * saving a line use the same two texts.
 */
#pragma once
// Start-conveyor dialog: the peripheral axis, its speed and the direction.
#include "programs/CommandDialog.h"

class QRadioButton;

class CDlgStartConv final : public CommandDialog
{
    Q_OBJECT
public:
    enum ControlId {
        IdAxis = 1139,
        IdAxisLabel = 1230,
        IdSpeed = 1140,
        IdSpeedLabel = 1231,
        IdPlus = 1151,
        IdMinus = 1152,
        IdDirection = 1229,
    };

    CDlgStartConv(ProgramLine *copy, QWidget *parent);

    QLineEdit *AxisEdit() const { return m_axis; }
    QLineEdit *SpeedEdit() const { return m_speed; }
    QRadioButton *PlusRadio() const { return m_plus; }
    QRadioButton *MinusRadio() const { return m_minus; }

protected:
    bool OnOK() override;

private:
    // Set once in the constructor's initialiser list, before the stored direction is compared with
    // them.
    std::string m_plusText;
    std::string m_minusText;
    // These four pointers have no default value; the constructor sets them before it fills the
    // fields.
    QLineEdit *m_axis;
    QLineEdit *m_speed;
    QRadioButton *m_plus;
    QRadioButton *m_minus;
};
