/*
 * Lets the user pick a stored parameter set and writes its name to the program line. The
 * constructor reads the set names from the editor's user folder, fills the combo box and selects
 * the name held in parameter 0. OnOK puts the chosen text back in parameter 0.
 */
#include "programs/DlgSetParam.h"

#include "platform/core/Cp1252.h"
#include "programs/ParameterSetEditor.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

CDlgSetParam::CDlgSetParam(ProgramLine *copy, QWidget *parent, const ParameterSetEditor *editor)
    : CommandDialog(copy, parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    QLabel *label = dlgkit::Label(this, IdSetLabel);
    m_set = dlgkit::Combo(this, IdSet, false, true);
    m_set->setMinimumWidth(220);
    label->setBuddy(m_set);
    row->addWidget(label);
    row->addWidget(m_set, 1);
    layout->addLayout(row);
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {{IdSetLabel, "ParamSet"}, {0, nullptr}};
    SetTexts("UseParamSetDialog", kTexts);
    // An upper-case sorted list: the folders are found without case.
    std::vector<std::string> sets;
    // Without an editor the list stays empty.
    if (editor)
        sets = ParameterSets(editor->GetUserParameterFolder());
    for (std::string &set : sets)
        set = dlgkit::Upper(set);
    // Sorting has to follow the upper-casing, because case changes the order: "Zeta" sorts before
    // "alpha", but "ALPHA" before "ZETA".
    std::sort(sets.begin(), sets.end());
    dlgkit::Fill(m_set, sets);

    const std::string name = copy ? copy->Parameter(0) : std::string();
    if (name.empty()) {
        m_set->setCurrentIndex(sets.empty() ? -1 : 0);
    } else {
        const int index = m_set->findText(platform::FromCp1252(name), Qt::MatchExactly);
        m_set->setCurrentIndex(index);
        // A stored name that is no longer listed leaves nothing selected and is reported, instead
        // of being replaced silently by the first set.
        if (index < 0)
            dlgkit::ShowMessage("Error Name of the Parameter Set");
    }
    m_set->setFocus();
}

bool CDlgSetParam::OnOK()
{
    if (ProgramLine *line = Copy()) {
        WriteParameter(*line, 0, dlgkit::Text(m_set), Short32);
        line->count = 1;
    }
    return true;
}
