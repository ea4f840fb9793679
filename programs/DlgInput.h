#pragma once
// The If-Input and input-interrupt dialog: an input, its state, and whether a
// label is jumped to or a subroutine called (If-Input), or a subroutine is
// called or run (interrupts).
#include "programs/DlgKit.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

class CDlgInput final : public CommandDialog
{
    Q_OBJECT
public:
    enum {
        IdInput = 1051,
        IdInputLabel = 1058,
        IdOff = 1053,
        IdOn = 1052,
        IdChoice0 = 1054,
        IdChoice1 = 1055,
        IdFirstTarget = 1056,
        IdSecondTarget = 1057,
    };

    CDlgInput(ProgramLine *copy, QWidget *parent, const DialogEnvironment &env);

    QComboBox *Inputs() const { return m_input; }
    QRadioButton *On() const { return m_on; }
    QRadioButton *Off() const { return m_off; }
    QRadioButton *Choice(int n) const { return n == 0 ? m_choice0 : m_choice1; }
    QLineEdit *FirstTarget() const { return m_first; }
    QLineEdit *SecondTarget() const { return m_second; }

protected:
    bool OnOK() override;

private:
    void UpdateDisplay();

    bool m_interrupt;
    int16_t m_userLevel;
    QComboBox *m_input = nullptr;
    QRadioButton *m_off = nullptr;
    QRadioButton *m_on = nullptr;
    QRadioButton *m_choice0 = nullptr;
    QRadioButton *m_choice1 = nullptr;
    QLineEdit *m_first = nullptr;
    QLineEdit *m_second = nullptr;
};
