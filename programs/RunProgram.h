#pragma once
// Run-subroutine dialog: names a subroutine of the main program.
#include "programs/CommandDialog.h"

class ProgramServices;
class QPushButton;

class CRunProgram final : public CommandDialog
{
    Q_OBJECT
public:
    enum ControlId {
        IdSubroutine = 1316,
        IdSubroutineLabel = 1442,
        IdProgram = 1506,
        IdExecute = 3,
    };

    // services may be null: the list stays empty.
    CRunProgram(ProgramLine *copy, QWidget *parent, ProgramServices *services);

    QComboBox *Subroutines() const { return m_subroutines; }
    QPushButton *ExecuteButton() const { return m_execute; }

protected:
    bool OnOK() override;

private:
    // Closes without a line and has the main frame run the named subroutine
    // at once, in a task window of its own.
    void OnExecute();

    ProgramServices *m_services;
    QComboBox *m_subroutines;
    QPushButton *m_execute;
};
