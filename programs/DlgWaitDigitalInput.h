/*
 * Declares a dialog with one input box and two radio buttons; the buttons decide the code of the
 * program line and the box gives its single parameter.
 */
#pragma once
// The wait-for-input dialog: an input and the state to wait for.
#include "programs/DlgKit.h"

class QComboBox;
class QRadioButton;

class CDlgWaitDigitalInput final : public CommandDialog
{
    Q_OBJECT
public:
    enum { IdInput = 1316, IdInputLabel = 1498, IdOn = 1496, IdOff = 1497 };

    CDlgWaitDigitalInput(ProgramLine *copy, QWidget *parent, const DialogEnvironment &env);

    QComboBox *Inputs() const { return m_input; }
    QRadioButton *On() const { return m_on; }
    QRadioButton *Off() const { return m_off; }

protected:
    bool OnOK() override;

private:
    QComboBox *m_input = nullptr;
    QRadioButton *m_on = nullptr;
    QRadioButton *m_off = nullptr;
};
