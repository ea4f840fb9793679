/*
 * Declares a command dialog that turns an input text and two exclusive radios into one program
 * line.
 */
#pragma once
// The enable/disable-interrupt dialog: one input, or all of them.
#include "programs/DlgKit.h"

class QComboBox;
class QRadioButton;

class CDlgEnableIntr final : public CommandDialog
{
    Q_OBJECT
public:
    // These ids tag the controls and link them to their language texts.
    enum { IdInput = 1051, IdInputLabel = 1058, IdDisable = 1060, IdEnable = 1059 };

    CDlgEnableIntr(ProgramLine *copy, QWidget *parent, const DialogEnvironment &env);

    QComboBox *Inputs() const { return m_input; }
    QRadioButton *Enable() const { return m_enable; }
    QRadioButton *Disable() const { return m_disable; }

protected:
    bool OnOK() override;

private:
    // The dialog owns these controls as their Qt parent.
    QComboBox *m_input = nullptr;
    QRadioButton *m_disable = nullptr;
    QRadioButton *m_enable = nullptr;
};
