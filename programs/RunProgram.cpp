#include "programs/RunProgram.h"

#include "programs/DialogParts.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace dialog_parts;

CRunProgram::CRunProgram(ProgramLine* copy, QWidget* parent, ProgramServices* services)
    : CommandDialog(copy, parent)
{
    m_subroutines = EditableList(this, IdSubroutine);
    m_subroutines->lineEdit()->setMaxLength(32);
    m_subroutines->setMinimumWidth(180);
    MakeUpperCase(m_subroutines);
    auto* row = new QHBoxLayout;
    row->addWidget(Label(this, IdSubroutineLabel));
    row->addWidget(m_subroutines, 1);

    auto* buttons = new QDialogButtonBox(this);
    auto* program = Button(this, IdProgram);
    program->setDefault(true);
    m_execute = Button(this, IdExecute);
    // Running at once needs the program interpreter, which is not there yet.
    m_execute->setEnabled(false);
    buttons->addButton(program, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_execute, QDialogButtonBox::ActionRole);
    Tagged(buttons->addButton(QDialogButtonBox::Cancel), 2);
    connect(program, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);

    static const DialogTextEntry kTexts[] = {
        {IdSubroutineLabel, "SubrName"}, {IdProgram, "Program"}, {IdExecute, "Execute"},
        {0, nullptr}};
    SetTexts("RunSubrDialog", kTexts);

    std::vector<std::string> names;
    CProgramFrame* main = services ? services->MainProgramFrame() : nullptr;
    if (main && main->View()) {
        ProgramLineList active;
        for (const ProgramLine& line : main->View()->Lines())
            if (line.active)
                active.push_back(line);
        names = SubroutineNames(active);
        std::sort(names.begin(), names.end());
    }
    Fill(m_subroutines, names);
    ShowInList(m_subroutines, Copy()->Parameter(0));
    m_subroutines->setFocus();
    setMinimumWidth(280);
}

bool CRunProgram::OnOK()
{
    ProgramLine& line = *Copy();
    WriteParameter(line, 0, ListText(m_subroutines), Short32);
    line.count = 1;
    return true;
}
