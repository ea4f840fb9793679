#pragma once
// The If/Jump dialog: a jump, a conditional jump, the limit-switch test, the
// controller's position copy and the XtraDrive program commands; two fields,
// and for the jumps the If and Jump choice with an operator list.
#include "programs/DlgKit.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CDlgIf final : public CommandDialog
{
    Q_OBJECT
public:
    enum {
        IdIf = 1067,
        IdJump = 1054,
        IdFrame = 1073,
        IdFirst = 1071,
        IdSecond = 1072,
        IdFirstLabel = 1069,
        IdSecondLabel = 1070,
        IdOperators = 1228,
    };

    CDlgIf(ProgramLine *copy, QWidget *parent, const DialogEnvironment &env);

    QLineEdit *FirstField() const { return m_first; }
    QLineEdit *SecondField() const { return m_second; }
    QRadioButton *IfRadio() const { return m_if; }
    QRadioButton *JumpRadio() const { return m_jump; }
    QComboBox *Operators() const { return m_operators; }
    QLabel *FirstLabel() const { return m_firstLabel; }

protected:
    bool OnOK() override;

private:
    bool IsJumpFamily() const { return m_code == 43 || m_code == 50; }
    void UpdateDisplay();
    void OnOperator(int index);

    int16_t m_code;
    int16_t m_userLevel;
    std::string m_captionIf;
    std::string m_captionJump;
    QLineEdit *m_first = nullptr;
    QLineEdit *m_second = nullptr;
    QLabel *m_firstLabel = nullptr;
    QRadioButton *m_if = nullptr;
    QRadioButton *m_jump = nullptr;
    QGroupBox *m_frame = nullptr;
    QComboBox *m_operators = nullptr;
};
