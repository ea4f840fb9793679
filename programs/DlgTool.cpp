#include "programs/DlgTool.h"

#include "programs/DialogParts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

using namespace dialog_parts;

CDlgTool::CDlgTool(ProgramLine* copy, QWidget* parent)
    : CommandDialog(copy, parent)
{
    const int ids[3] = {IdX, IdY, IdZ};
    const int labels[3] = {IdXLabel, IdYLabel, IdZLabel};
    auto* fields = new QFormLayout;
    for (int n = 0; n < 3; ++n) {
        // Offsets are typed as they are: no capitals here.
        m_offsets[n] = Edit(this, ids[n]);
        m_offsets[n]->setMaxLength(32);
        fields->addRow(Label(this, labels[n]), m_offsets[n]);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Tagged(buttons->button(QDialogButtonBox::Ok), 1)->setDefault(true);
    Tagged(buttons->button(QDialogButtonBox::Cancel), 2);
    QPushButton* clear = Button(this, IdClear);
    buttons->addButton(clear, QDialogButtonBox::ResetRole);
    connect(clear, &QPushButton::clicked, this, &CDlgTool::OnClear);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);

    static const DialogTextEntry kTexts[] = {
        {IdXLabel, "X"}, {IdYLabel, "Y"}, {IdZLabel, "Z"}, {IdClear, "Clear"}, {0, nullptr}};
    SetTexts("ToolDialog", kTexts);

    const ProgramLine& line = *Copy();
    for (int n = 0; n < 3; ++n)
        m_offsets[n]->setText(line.count == 3 ? ToQt(line.Parameter(n)) : QString("0"));
    m_offsets[0]->setFocus();
    setMinimumWidth(280);
}

void CDlgTool::OnClear()
{
    for (QLineEdit* offset : m_offsets)
        offset->setText("0");
}

bool CDlgTool::OnOK()
{
    ProgramLine& line = *Copy();
    for (int n = 0; n < 3; ++n)
        WriteParameter(line, n, EditText(m_offsets[n]), Short32);
    line.count = 3;
    return true;
}
