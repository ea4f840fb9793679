/*
 * Edits a line that ties the state of an input to a jump or a subroutine. The family, If-Input for
 * codes 30 to 33 and interrupt otherwise, is fixed at construction and decides the texts, the
 * extra list entry and the code table. The state and choice radios are preset from the code, and
 * on OK they index that table to give the new code. Each choice has its own target field, and
 * UpdateDisplay() shows the one in use.
 */
#include "programs/DlgInput.h"

#include "platform/core/Cp1252.h"
#include "services/INIFileService.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Codes by family, indexed [second choice][state: 0 off, 1 on].
constexpr int16_t kIfInputCodes[2][2] = {{31, 30}, {33, 32}};
// For an interrupt with the second choice and state On, the entry is [1][1], code 93; with Off it
// is [1][0], code 94.
constexpr int16_t kInterruptCodes[2][2] = {{37, 36}, {94, 93}};

bool IsIfInput(int16_t code) { return code >= 30 && code <= 33; }

// The first target holds P2 of these codes, the second target that of the others.
bool UsesFirstTarget(int16_t code)
{
    // Codes 34 and 35 are read but not written: 34 opens as On with the first choice, and OK
    // stores 36.
    return code == 30 || code == 31 || (code >= 34 && code <= 37);
}

} // namespace

// With no line the dialog takes the interrupt form.
CDlgInput::CDlgInput(ProgramLine *copy, QWidget *parent, const DialogEnvironment &env)
    : CommandDialog(copy, parent)
    , m_interrupt(!(copy && IsIfInput(copy->code)))
    , m_userLevel(env.userLevel)
{
    auto *layout = new QVBoxLayout(this);
    auto *inputRow = new QHBoxLayout;
    QLabel *inputLabel = dlgkit::Label(this, IdInputLabel);
    m_input = dlgkit::Combo(this, IdInput, true, true);
    TakesNumbers(m_input);
    LimitTo(m_input, Short32);
    inputLabel->setBuddy(m_input);
    inputRow->addWidget(inputLabel);
    inputRow->addWidget(m_input, 1);
    layout->addLayout(inputRow);

    auto *stateRow = new QHBoxLayout;
    m_off = dlgkit::Radio(this, IdOff);
    m_on = dlgkit::Radio(this, IdOn);
    // All four radios have the same parent, so without these two groups Qt would treat them as one
    // set, and picking a choice would clear the state.
    auto *states = new QButtonGroup(this);
    states->addButton(m_off);
    states->addButton(m_on);
    stateRow->addWidget(m_on);
    stateRow->addWidget(m_off);
    stateRow->addStretch(1);
    layout->addLayout(stateRow);

    auto *grid = new QGridLayout;
    m_choice0 = dlgkit::Radio(this, IdChoice0);
    m_choice1 = dlgkit::Radio(this, IdChoice1);
    auto *choices = new QButtonGroup(this);
    choices->addButton(m_choice0);
    choices->addButton(m_choice1);
    m_first = dlgkit::Edit(this, IdFirstTarget, true);
    m_second = dlgkit::Edit(this, IdSecondTarget, true);
    LimitTo(m_first, Short32);
    LimitTo(m_second, Short32);
    grid->addWidget(m_choice0, 0, 0);
    grid->addWidget(m_choice1, 1, 0);
    // Only one target shows at a time, in the row of its choice.
    grid->addWidget(m_first, 0, 1);
    grid->addWidget(m_second, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(1, 200);
    layout->addLayout(grid);
    dlgkit::AddOkCancel(this, layout);
    setTabOrder(m_input, m_on);
    setTabOrder(m_on, m_off);
    setTabOrder(m_off, m_choice0);
    setTabOrder(m_choice0, m_first);
    setTabOrder(m_first, m_choice1);
    setTabOrder(m_choice1, m_second);

    static const DialogTextEntry kIfTexts[] = {
        {IdInputLabel, "InputNumber"}, {IdOff, "Off"}, {IdOn, "On"}, {IdChoice0, "JumpToLabel"},
        {IdChoice1, "CallSubroutine"}, {0, nullptr}};
    // "CallSubroutine" labels the second choice for If-Input but the first one here, so a choice
    // has a meaning only together with the family.
    static const DialogTextEntry kInterruptTexts[] = {
        {IdInputLabel, "InputNumber"}, {IdOff, "Off"}, {IdOn, "On"}, {IdChoice0, "CallSubroutine"},
        {IdChoice1, "RunSubroutine"},  {0, nullptr}};
    SetTexts("IfInputOnDialog", m_interrupt ? kInterruptTexts : kIfTexts);

    ConfigData config;
    std::vector<std::string> inputs;
    if (dlgkit::ReadConfig(env, config))
        inputs = NumberList(config.digitalInputs);
    // Just the interrupt family offers Any, placed ahead of the configured inputs. If the
    // configuration can't be read, it is the sole entry, and the If-Input list is empty.
    if (m_interrupt) {
        inputs.insert(inputs.begin(),
                      dlgkit::Upper(dlgkit::LanguageText("ApplicationStrings", "Any")));
        setWindowTitle(platform::FromCp1252(dlgkit::LanguageText("ApplicationStrings", "OnInp")));
    }
    dlgkit::Fill(m_input, inputs);

    // Code 0 stands for no line and leads to Off and the first choice.
    const int16_t code = copy ? copy->code : 0;
    const bool on = code == 30 || code == 32 || code == 34 || code == 36 || code == 93;
    const bool second = code == 32 || code == 33 || code == 93 || code == 94;
    (on ? m_on : m_off)->setChecked(true);
    (second ? m_choice1 : m_choice0)->setChecked(true);
    if (copy) {
        dlgkit::SetText(m_input, copy->Parameter(0));
        // The other target stays empty, so changing the choice shows a blank field and not the old
        // target.
        dlgkit::SetText(UsesFirstTarget(code) ? m_first : m_second, copy->Parameter(1));
    }
    // Presetting the radios sends no clicked signal, hence the direct UpdateDisplay() call after
    // connecting.
    connect(m_choice0, &QRadioButton::clicked, this, &CDlgInput::UpdateDisplay);
    connect(m_choice1, &QRadioButton::clicked, this, &CDlgInput::UpdateDisplay);
    UpdateDisplay();
    m_input->setFocus();
}

void CDlgInput::UpdateDisplay()
{
    // Below level 2 the second choice can't be picked. A line opened with it keeps it and shows
    // its target, but can't return to it after a change to the first.
    m_choice1->setEnabled(m_userLevel >= 2);
    m_first->setVisible(m_choice0->isChecked());
    m_second->setVisible(m_choice1->isChecked());
}

bool CDlgInput::OnOK()
{
    // Brings the fields in step with radios that were set by code, which sends no clicked signal.
    UpdateDisplay();
    ProgramLine *line = Copy();
    if (!line)
        return true;
    const int choice = m_choice1->isChecked() ? 1 : 0;
    const int state = m_on->isChecked() ? 1 : 0;
    // Set before the target is read, because UsesFirstTarget below goes by the new code. An
    // interrupt with the second choice and Off becomes 94 and takes its text from the second
    // target.
    line->code = (m_interrupt ? kInterruptCodes : kIfInputCodes)[choice][state];
    WriteParameter(*line, 0, dlgkit::Text(m_input), Short32);
    WriteParameter(*line, 1, dlgkit::Text(UsesFirstTarget(line->code) ? m_first : m_second),
                   Short32);
    line->count = 2;
    return true;
}
