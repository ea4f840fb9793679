/*
 * Edits a line that enables (code 39) or disables (code 38) the interrupt of an input. The
 * constructor offers the configured digital inputs and presets the controls from the line; OnOK
 * turns the radio into the code and the field into the single parameter.
 */
#include "programs/DlgEnableIntr.h"

#include "services/INIFileService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

CDlgEnableIntr::CDlgEnableIntr(ProgramLine *copy, QWidget *parent, const DialogEnvironment &env)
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
    // Both radios have the dialog as parent, so Qt makes them exclusive without a button group.
    m_enable = dlgkit::Radio(this, IdEnable);
    m_disable = dlgkit::Radio(this, IdDisable);
    radios->addWidget(m_enable);
    radios->addWidget(m_disable);
    radios->addStretch(1);
    layout->addLayout(radios);
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {
        {IdInputLabel, "InputNumber"}, {IdDisable, "Disable"}, {IdEnable, "Enable"}, {0, nullptr}};
    SetTexts("DisEnabIntDialog", kTexts);

    // The list is sorted as text ("10" before "2"); the All entry stays first.
    ConfigData config;
    // If the configuration can't be read, the list holds just the All entry, and a number can
    // still be typed.
    std::vector<std::string> inputs;
    if (dlgkit::ReadConfig(env, config))
        inputs = NumberList(config.digitalInputs);
    std::sort(inputs.begin(), inputs.end());
    inputs.insert(inputs.begin(), dlgkit::Upper(dlgkit::LanguageText("ApplicationStrings", "All")));
    dlgkit::Fill(m_input, inputs);

    (copy && copy->code == 38 ? m_disable : m_enable)->setChecked(true);
    // Comes after Fill, which clears the field. An input no longer configured still shows as typed
    // text.
    if (copy)
        dlgkit::SetText(m_input, copy->Parameter(0));
    m_input->setFocus();
}

bool CDlgEnableIntr::OnOK()
{
    if (ProgramLine *line = Copy()) {
        // The code follows the radios, so a line opened as 38 can be stored as 39.
        line->code = m_disable->isChecked() ? 38 : 39;
        WriteParameter(*line, 0, dlgkit::Text(m_input), Short32);
        line->count = 1;
    }
    return true;
}
