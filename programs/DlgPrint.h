#pragma once
// The print dialog: a text for the screen, the log or both. The text keeps its
// case except inside single quotes, where it is turned into capitals on OK.
#include "programs/DlgKit.h"

class QLineEdit;
class QRadioButton;

class CDlgPrint final : public CommandDialog
{
    Q_OBJECT
public:
    enum {
        IdText = 1074,
        IdTextLabel = 1075,
        IdScreen = 1077,
        IdLog = 1078,
        IdScreenLog = 1079,
        IdPrintTo = 1080,
    };

    CDlgPrint(ProgramLine *copy, QWidget *parent);

    QLineEdit *TextField() const { return m_text; }
    QRadioButton *Radio(int16_t code) const;

    // Capitals inside single quotes; false when a quote is left open.
    static bool ConvertQuoted(const std::string &text, std::string &converted);

protected:
    bool OnOK() override;

private:
    QLineEdit *m_text = nullptr;
    QRadioButton *m_radios[3] = {};
};
