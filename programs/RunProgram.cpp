/*
 * Lets the user pick a subroutine name and either stores it in the program line being edited or
 * has it run at once. The list is filled once, in the constructor, from the active lines of the
 * main program. Program is wired to accept, and OnOK is what writes the name to the line; Execute
 * leaves through reject and only sends a run request to the host.
 */
#include "programs/RunProgram.h"

#include "programs/DlgKit.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/AppMessages.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

CRunProgram::CRunProgram(ProgramLine *copy, QWidget *parent, ProgramServices *services)
    : CommandDialog(copy, parent)
    , m_services(services)
{
    m_subroutines = dlgkit::Combo(this, IdSubroutine, true, true);
    LimitTo(m_subroutines, Short32);
    m_subroutines->setMinimumWidth(180);
    auto *row = new QHBoxLayout;
    row->addWidget(dlgkit::Label(this, IdSubroutineLabel));
    row->addWidget(m_subroutines, 1);

    // Program, not OK, writes the line and is the default button.
    auto *program = dlgkit::Button(this, IdProgram);
    program->setDefault(true);
    m_execute = dlgkit::Button(this, IdExecute);
    connect(m_execute, &QPushButton::clicked, this, &CRunProgram::OnExecute);
    auto *cancel = dlgkit::Tagged(new QPushButton("Cancel", this), 2);
    connect(program, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(program);
    buttons->addWidget(m_execute);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    static const DialogTextEntry kTexts[] = {{IdSubroutineLabel, "SubrName"},
                                             {IdProgram, "Program"},
                                             {IdExecute, "Execute"},
                                             {0, nullptr}};
    SetTexts("RunSubrDialog", kTexts);

    std::vector<std::string> names;
    // Without services, a main frame or a view the list stays empty, but the dialog still opens
    // and shows the name the line holds.
    CProgramFrame *main = services ? services->MainProgramFrame() : nullptr;
    if (main && main->View()) {
        ProgramLineList active;
        // Inactive lines are left out before the names are gathered, so a name found only on such
        // lines is not offered.
        for (const ProgramLine &line : main->View()->Lines())
            if (line.active)
                active.push_back(line);
        names = SubroutineNames(active);
        std::sort(names.begin(), names.end());
    }
    dlgkit::Fill(m_subroutines, names);
    dlgkit::SetText(m_subroutines, Copy()->Parameter(0));
    m_subroutines->setFocus();
    setMinimumWidth(280);
}

void CRunProgram::OnExecute()
{
    // The cut counts bytes; a shorter or empty text passes unchanged, so an empty name is sent as
    // it is.
    const std::string name = dlgkit::Text(m_subroutines).substr(0, 32);
    // Closing comes before the run request, and m_services is read afterwards, so the dialog
    // object must outlive its own closing.
    reject();
    if (!m_services || !m_services->Host().mainWindow())
        return;
    ProgramRunRequest request;
    request.name = name;
    m_services->Host().sendRunRequest(appmsg::kRunOneCycleInTask, request);
}

bool CRunProgram::OnOK()
{
    ProgramLine &line = *Copy();
    WriteParameter(line, 0, dlgkit::Text(m_subroutines), Short32);
    // Only parameter 0 is written here, and count becomes 1 whatever it was before.
    line.count = 1;
    return true;
}
