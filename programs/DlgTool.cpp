/*
 * Lets the operator edit three numbers that become parameters 0 to 2 of a program line. The
 * constructor builds the fields and fills them from the line behind Copy(), OnClear changes only
 * the fields, and OnOK writes them back. Until OK is pressed the line therefore keeps its old
 * values.
 */
#include "programs/DlgTool.h"

#include "programs/DlgKit.h"
#include "services/INIFileService.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgTool::CDlgTool(ProgramLine *copy, QWidget *parent)
    : CommandDialog(copy, parent)
{
    const int ids[3] = {IdX, IdY, IdZ};
    const int labels[3] = {IdXLabel, IdYLabel, IdZLabel};
    auto *fields = new QFormLayout;
    for (int n = 0; n < 3; ++n) {
        // Offsets are typed as they are: no capitals here.
        m_offsets[n] = dlgkit::Edit(this, ids[n], false);
        LimitTo(m_offsets[n], Short32);
        TakesNumbers(m_offsets[n]);
        fields->addRow(dlgkit::Label(this, labels[n]), m_offsets[n]);
    }

    QPushButton *clear = dlgkit::Button(this, IdClear);
    connect(clear, &QPushButton::clicked, this, &CDlgTool::OnClear);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    // Clear stands apart, at the left of OK and Cancel.
    dlgkit::AddOkCancel(this, layout)->insertWidget(0, clear);

    static const DialogTextEntry kTexts[] = {
        {IdXLabel, "X"}, {IdYLabel, "Y"}, {IdZLabel, "Z"}, {IdClear, "Clear"}, {0, nullptr}};
    SetTexts("ToolDialog", kTexts);

    // The line is used without a null check here and in OnOK, so the caller must pass a real copy.
    const ProgramLine &line = *Copy();
    // Only a line with exactly three parameters is read; a new one with count 0 starts with 0 in
    // each field.
    for (int n = 0; n < 3; ++n)
        dlgkit::SetText(m_offsets[n], line.count == 3 ? line.Parameter(n) : std::string("0"));
    m_offsets[0]->setFocus();
    setMinimumWidth(280);
}

void CDlgTool::OnClear()
{
    for (QLineEdit *offset : m_offsets)
        offset->setText("0");
}

bool CDlgTool::OnOK()
{
    ProgramLine &line = *Copy();
    for (int n = 0; n < 3; ++n)
        WriteParameter(line, n, dlgkit::Text(m_offsets[n]), Short32);
    line.count = 3;
    return true;
}
