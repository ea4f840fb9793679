/*
 * Edits the commands of kRows through two text fields, whose labels come from the command's row.
 * For the jump family, codes 43 and 50, the radios choose the code to store and UpdateDisplay()
 * shows or hides the condition; the other commands keep their code and hide radios and operators.
 * A conditional jump keeps its condition in parameter 0 and its target in parameter 1, but a plain
 * jump has its target in parameter 0, so loading and OnOK treat 43 apart.
 */
#include "programs/DlgIf.h"

#include "platform/core/Cp1252.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

struct IfRow
{
    int16_t code;
    const char *section;
    const char *firstKey;
    const char *secondKey;
};

// Codes 43 and 50 share section and keys, so changing between them by radio needs no new label
// texts.
const IfRow kRows[] = {
    {17, "IfSwitchDialog", "Switch", "Jump"},
    {43, "IfJumpDialog", "IfStr", "JumpStr"},
    {50, "IfJumpDialog", "IfStr", "JumpStr"},
    {202, "NXC100CopyPositionDialog", "SourcePos", "TargetPos"},
    {250, "XTRADRIVERunProgramDialog", "Label", "Axis"},
    {251, "XTRADRIVEProgramWaitDialog", "Duration", "Axis"},
};

// Returns null for an unknown code, and also for the 0 that m_code holds when there is no line.
const IfRow *RowOf(int16_t code)
{
    for (const IfRow &row : kRows)
        if (row.code == code)
            return &row;
    return nullptr;
}

} // namespace

CDlgIf::CDlgIf(ProgramLine *copy, QWidget *parent, const DialogEnvironment &env)
    : CommandDialog(copy, parent)
    , m_code(copy ? copy->code : 0)
    , m_userLevel(env.userLevel)
{
    auto *layout = new QVBoxLayout(this);
    m_frame = new QGroupBox(this);
    m_frame->setProperty("controlId", IdFrame);
    // The radios are children of the frame, so hiding the frame for the other commands hides them
    // too.
    auto *radios = new QHBoxLayout(m_frame);
    m_if = dlgkit::Radio(m_frame, IdIf);
    m_jump = dlgkit::Radio(m_frame, IdJump);
    radios->addWidget(m_if);
    radios->addWidget(m_jump);
    radios->addStretch(1);
    layout->addWidget(m_frame);

    auto *grid = new QGridLayout;
    m_firstLabel = dlgkit::Label(this, IdFirstLabel);
    m_first = dlgkit::Edit(this, IdFirst, true);
    m_operators = dlgkit::Combo(this, IdOperators, false, false);
    dlgkit::Fill(m_operators, ComparisonOperators());
    m_operators->setCurrentIndex(0);
    QLabel *secondLabel = dlgkit::Label(this, IdSecondLabel);
    m_second = dlgkit::Edit(this, IdSecond, true);
    TakesNumbers(m_first);
    TakesNumbers(m_second);
    LimitTo(m_first, Short32);
    LimitTo(m_second, Short32);
    m_firstLabel->setBuddy(m_first);
    secondLabel->setBuddy(m_second);
    grid->addWidget(m_firstLabel, 0, 0);
    grid->addWidget(m_first, 0, 1);
    grid->addWidget(m_operators, 0, 2);
    grid->addWidget(secondLabel, 1, 0);
    // Without the operator list the first field takes the second's width.
    grid->addWidget(m_second, 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    dlgkit::AddOkCancel(this, layout);
    m_first->setMinimumWidth(260);
    setTabOrder(m_if, m_jump);
    setTabOrder(m_jump, m_first);
    setTabOrder(m_first, m_operators);
    setTabOrder(m_operators, m_second);

    // Without a row the controls stay unconnected and without texts, and OnOK leaves the line
    // alone.
    const IfRow *row = RowOf(m_code);
    if (!row)
        return;
    // The list ends at the first zero id, so clearing entry 2 drops both radio texts, not just the
    // first.
    DialogTextEntry texts[] = {{IdFirstLabel, row->firstKey},
                               {IdSecondLabel, row->secondKey},
                               {IdIf, "IfRadio"},
                               {IdJump, "JumpRadio"},
                               {0, nullptr}};
    // The other commands show no radios: their texts are not looked up.
    if (!IsJumpFamily())
        texts[2] = {0, nullptr};
    SetTexts(row->section, texts);
    if (IsJumpFamily()) {
        // Caption texts of 160 bytes with their terminator.
        m_captionIf = dlgkit::LanguageText(row->section, "CaptionIf").substr(0, 159);
        m_captionJump = dlgkit::LanguageText(row->section, "CaptionJump").substr(0, 159);
    } else {
        m_frame->hide();
        m_operators->hide();
    }

    // copy can't be null from here on, since no row has code 0.
    if (m_code == 43) {
        m_jump->setChecked(true);
        // The target goes in the second field, the one that stays visible when the condition is
        // hidden.
        dlgkit::SetText(m_second, copy->Parameter(0));
    } else {
        if (m_code == 50)
            m_if->setChecked(true);
        dlgkit::SetText(m_first, copy->Parameter(0));
        std::string second = copy->Parameter(1);
        // An empty axis shows as "0", and OK then stores that "0" in the line.
        if ((m_code == 250 || m_code == 251) && second.empty())
            second.assign(1, '0');
        dlgkit::SetText(m_second, second);
    }
    // setChecked() sends no clicked signal, so the presets above did not update the display; the
    // direct call below does that.
    connect(m_if, &QRadioButton::clicked, this, &CDlgIf::UpdateDisplay);
    connect(m_jump, &QRadioButton::clicked, this, &CDlgIf::UpdateDisplay);
    // activated also fires when the current entry is picked again, so the same operator can be
    // appended twice in a row.
    connect(m_operators, &QComboBox::activated, this, &CDlgIf::OnOperator);
    // Must precede the focus choice, which tests whether the first field is hidden: for code 43 it
    // is, and the second field gets the focus.
    UpdateDisplay();
    (m_first->isHidden() ? m_second : m_first)->setFocus();
}

void CDlgIf::UpdateDisplay()
{
    if (!IsJumpFamily())
        return;
    // Below level 2 a plain jump can't be made conditional. A line opened as 50 still shows its
    // condition, but once Jump is clicked there is no way back to If.
    m_if->setEnabled(m_userLevel >= 2);
    const bool conditional = m_if->isChecked();
    setWindowTitle(platform::FromCp1252(conditional ? m_captionIf : m_captionJump));
    m_first->setVisible(conditional);
    m_firstLabel->setVisible(conditional);
    m_operators->setVisible(conditional);
}

void CDlgIf::OnOperator(int index)
{
    if (IsJumpFamily() && m_if->isChecked() && index >= 0)
        AppendOperator(m_first, platform::ToCp1252(m_operators->itemText(index)));
}

bool CDlgIf::OnOK()
{
    ProgramLine *line = Copy();
    if (!line || !RowOf(m_code))
        return true;
    // m_code stays the code the dialog was opened with. A line opened as 43 with If now chosen is
    // stored as 50 with two parameters.
    int16_t code = m_code;
    if (IsJumpFamily())
        code = m_if->isChecked() ? 50 : 43;
    line->code = code;
    // Text left in the hidden condition field is dropped here.
    if (code == 43) {
        WriteParameter(*line, 0, dlgkit::Text(m_second), Short32);
        line->count = 1;
    } else {
        WriteParameter(*line, 0, dlgkit::Text(m_first), Short32);
        WriteParameter(*line, 1, dlgkit::Text(m_second), Short32);
        line->count = 2;
    }
    return true;
}
