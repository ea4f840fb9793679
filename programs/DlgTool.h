/*
 * Declares a dialog whose three edit fields are held by index, so that field n and parameter n of
 * the program line belong together.
 */
#pragma once
// Tool-offset dialog: three offsets in hundredths of a millimetre.
#include "programs/CommandDialog.h"

class CDlgTool final : public CommandDialog
{
    Q_OBJECT
public:
    enum ControlId {
        IdX = 1139,
        IdY = 1503,
        IdZ = 1505,
        IdXLabel = 1500,
        IdYLabel = 1501,
        IdZLabel = 1502,
        IdClear = 3,
    };

    CDlgTool(ProgramLine *copy, QWidget *parent);

    QLineEdit *Offset(int n) const { return m_offsets[n]; }
    void OnClear();

protected:
    bool OnOK() override;

private:
    QLineEdit *m_offsets[3];
};
