#pragma once
// The write dialog: a text that the robot writes and the scale of its
// characters.
#include "programs/DlgKit.h"

class QComboBox;
class QLineEdit;

class CDlgWrite final : public CommandDialog
{
    Q_OBJECT
public:
    enum { IdText = 1139, IdScale = 1303, IdTextLabel = 1304, IdScaleLabel = 1305 };

    CDlgWrite(ProgramLine *copy, QWidget *parent);

    QLineEdit *TextField() const { return m_text; }
    QComboBox *Scale() const { return m_scale; }

protected:
    bool OnOK() override;

private:
    QLineEdit *m_text = nullptr;
    QComboBox *m_scale = nullptr;
};
