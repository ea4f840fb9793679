/*
 * Edits the text of a remark line: the constructor shows parameter 0 of the line, and OnOK writes
 * the field back to it.
 */
#include "programs/DlgNoUprEdit1.h"

#include "services/INIFileService.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgNoUprEdit1::CDlgNoUprEdit1(ProgramLine *copy, QWidget *parent)
    : CommandDialog(copy, parent)
{
    auto *layout = new QVBoxLayout(this);
    QLabel *str1 = dlgkit::Label(this, IdStr1);
    m_edit = dlgkit::Edit(this, IdEdit, false);
    LimitTo(m_edit, Long127);
    m_edit->setMinimumWidth(380);
    QLabel *str2 = dlgkit::Label(this, IdStr2);
    str1->setBuddy(m_edit);
    layout->addWidget(str1);
    layout->addWidget(m_edit);
    layout->addWidget(str2);
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {{IdStr1, "Str1"}, {IdStr2, "Str2"}, {0, nullptr}};
    SetTexts("RemarkDialog", kTexts);
    // Must follow SetTexts, which supplies the texts: a label whose language text is blank is
    // hidden.
    for (QLabel *label : {str1, str2})
        label->setVisible(!label->text().trimmed().isEmpty());
    if (copy)
        dlgkit::SetText(m_edit, copy->Parameter(0));
    m_edit->setFocus();
}

// An empty remark is accepted and still counts as one parameter.
bool CDlgNoUprEdit1::OnOK()
{
    if (ProgramLine *line = Copy()) {
        WriteParameter(*line, 0, dlgkit::Text(m_edit), Long127);
        line->count = 1;
    }
    return true;
}
