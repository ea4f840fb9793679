/*
 * Edits a command that waits for an input to be on or off. The state is not a parameter: it is
 * held in the line's code, 99 for on and 100 for off, while the input is parameter 0. The
 * constructor turns code and parameter into controls, and OnOK turns them back.
 */
#include "programs/DlgWaitDigitalInput.h"

#include "services/INIFileService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

CDlgWaitDigitalInput::CDlgWaitDigitalInput(ProgramLine *copy, QWidget *parent,
                                           const DialogEnvironment &env)
    : CommandDialog(copy, parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *inputRow = new QHBoxLayout;
    QLabel *label = dlgkit::Label(this, IdInputLabel);
    m_input = dlgkit::Combo(this, IdInput, true, true);
    m_input->setMinimumWidth(120);
    TakesNumbers(m_input);
    LimitTo(m_input, Short32);
    label->setBuddy(m_input);
    inputRow->addWidget(label);
    inputRow->addWidget(m_input, 1);
    layout->addLayout(inputRow);
    auto *radios = new QHBoxLayout;
    m_on = dlgkit::Radio(this, IdOn);
    m_off = dlgkit::Radio(this, IdOff);
    radios->addWidget(m_on);
    radios->addWidget(m_off);
    radios->addStretch(1);
    layout->addLayout(radios);
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {
        {IdInputLabel, "InputNumber"}, {IdOn, "On"}, {IdOff, "Off"}, {0, nullptr}};
    SetTexts("WaitDigitalInputDialog", kTexts);
    ConfigData config;
    // When the configuration cannot be read, the list is simply not filled and the dialog still
    // opens.
    if (dlgkit::ReadConfig(env, config))
        dlgkit::Fill(m_input, NumberList(config.digitalInputs));

    (copy && copy->code == 100 ? m_off : m_on)->setChecked(true);
    // A new line has count 0, so its input field is left as it was built.
    if (copy && copy->count == 1)
        dlgkit::SetText(m_input, copy->Parameter(0));
    m_input->setFocus();
}

bool CDlgWaitDigitalInput::OnOK()
{
    if (ProgramLine *line = Copy()) {
        // Changing the radio button changes the command itself: a line opened as 99 leaves as 100
        // once Off is chosen.
        line->code = m_off->isChecked() ? 100 : 99;
        WriteParameter(*line, 0, dlgkit::Text(m_input), Short32);
        line->count = 1;
    }
    return true;
}
