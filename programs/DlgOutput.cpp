/*
 * Edits a line that switches a digital output or sets an analog one. The constructor builds the
 * controls, reads the configuration and checks the radios by the command code, then calls
 * UpdateDisplay. That method fits the output list, the caption and the visible controls to the
 * chosen kind, and runs again on a click on Digital or Analog. OnOK turns the radios back into a
 * code and writes the parameters that go with it.
 */
#include "programs/DlgOutput.h"

#include "platform/core/Cp1252.h"
#include "services/INIFileService.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

CDlgOutput::CDlgOutput(ProgramLine *copy, QWidget *parent, const DialogEnvironment &env)
    : CommandDialog(copy, parent)
    , m_digitalOnly(env.systemType == dlgkit::kYaskawaArm)
{
    auto *layout = new QVBoxLayout(this);
    auto *kinds = new QHBoxLayout;
    m_digital = dlgkit::Radio(this, IdDigital);
    m_analog = dlgkit::Radio(this, IdAnalog);
    // The four radios share one parent, where Qt would let just one of them be checked. The two
    // groups keep the kind and the state apart.
    auto *kindGroup = new QButtonGroup(this);
    kindGroup->addButton(m_digital);
    kindGroup->addButton(m_analog);
    kinds->addWidget(m_digital);
    kinds->addWidget(m_analog);
    kinds->addStretch(1);
    layout->addLayout(kinds);

    auto *grid = new QGridLayout;
    QLabel *outputLabel = dlgkit::Label(this, IdOutputLabel);
    m_output = dlgkit::Combo(this, IdOutput, true, true);
    m_output->setMinimumWidth(160);
    TakesNumbers(m_output);
    LimitTo(m_output, Short32);
    outputLabel->setBuddy(m_output);
    m_valueLabel = dlgkit::Label(this, IdValueLabel);
    m_value = dlgkit::Edit(this, IdValue, true);
    TakesNumbers(m_value);
    LimitTo(m_value, Short32);
    m_valueLabel->setBuddy(m_value);
    grid->addWidget(outputLabel, 0, 0);
    grid->addWidget(m_output, 0, 1);
    grid->addWidget(m_valueLabel, 1, 0);
    grid->addWidget(m_value, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto *states = new QHBoxLayout;
    m_on = dlgkit::Radio(this, IdOn);
    m_off = dlgkit::Radio(this, IdOff);
    auto *stateGroup = new QButtonGroup(this);
    stateGroup->addButton(m_on);
    stateGroup->addButton(m_off);
    states->addWidget(m_on);
    states->addWidget(m_off);
    states->addStretch(1);
    layout->addLayout(states);
    dlgkit::AddOkCancel(this, layout);
    setTabOrder(m_digital, m_analog);
    setTabOrder(m_analog, m_output);
    setTabOrder(m_output, m_value);
    setTabOrder(m_value, m_on);
    setTabOrder(m_on, m_off);

    static const DialogTextEntry kTexts[] = {{IdOutputLabel, "OutputNumber"},
                                             {IdDigital, "Digital"},
                                             {IdAnalog, "Analog"},
                                             {IdOff, "Off"},
                                             {IdOn, "On"},
                                             {IdValueLabel, "Range"},
                                             {0, nullptr}};
    SetTexts("TurnOutDialog", kTexts);
    // Caption texts of 160 bytes with their terminator.
    m_captionDigital = dlgkit::LanguageText("TurnOutDialog", "CaptionDigital").substr(0, 159);
    m_captionAnalog = dlgkit::LanguageText("TurnOutDialog", "CaptionAnalog").substr(0, 159);
    // Has to happen before UpdateDisplay, which takes the output numbers from m_config.
    m_configRead = dlgkit::ReadConfig(env, m_config);
    if (m_digitalOnly) {
        m_digital->hide();
        m_analog->hide();
        m_value->hide();
        m_valueLabel->hide();
    } else {
        m_analog->setEnabled(env.userLevel >= 2);
    }

    // 40 is on, 41 is off and 64 is analog. Without a line the dialog opens as digital and on. An
    // analog line also gets On checked, so that a change to Digital finds a state chosen.
    const int16_t code = copy ? copy->code : 40;
    if (m_digitalOnly) {
        m_digital->setChecked(true);
        (code == 41 ? m_off : m_on)->setChecked(true);
    } else {
        (code == 64 ? m_analog : m_digital)->setChecked(true);
        (code == 41 ? m_off : m_on)->setChecked(true);
        if (copy && code == 64)
            dlgkit::SetText(m_value, copy->Parameter(1));
    }
    if (copy)
        dlgkit::SetText(m_output, copy->Parameter(0));
    // clicked is not sent by setChecked, so opening a line does not reset its analog value to 0.
    connect(m_digital, &QRadioButton::clicked, this, &CDlgOutput::OnDigital);
    connect(m_analog, &QRadioButton::clicked, this, &CDlgOutput::UpdateDisplay);
    UpdateDisplay();
    m_output->setFocus();
}

// With digital outputs only, the hidden Analog radio does not count.
bool CDlgOutput::IsAnalog() const { return !m_digitalOnly && m_analog->isChecked(); }

// Refilling the list would lose the output the user has entered, so its text is saved first and
// put back afterwards. When the configuration could not be read the list stays empty, but a number
// can still be typed.
void CDlgOutput::UpdateDisplay()
{
    const bool analog = IsAnalog();
    const std::string current = dlgkit::Text(m_output);
    std::vector<std::string> outputs;
    if (m_configRead)
        outputs = NumberList(analog ? m_config.analogOutputs : m_config.digitalOutputs);
    dlgkit::Fill(m_output, outputs);
    dlgkit::SetText(m_output, current);
    setWindowTitle(platform::FromCp1252(analog ? m_captionAnalog : m_captionDigital));
    m_on->setVisible(!analog);
    m_off->setVisible(!analog);
    if (!m_digitalOnly) {
        m_valueLabel->setVisible(analog);
        m_value->setVisible(analog);
    }
}

// Drops the analog value, so a later change back to Analog starts from 0.
void CDlgOutput::OnDigital()
{
    m_value->setText("0");
    UpdateDisplay();
}

// An analog line has two parameters, output and value; a digital one has the output alone, as its
// state is in the code. Without a line OK simply succeeds.
bool CDlgOutput::OnOK()
{
    ProgramLine *line = Copy();
    if (!line)
        return true;
    WriteParameter(*line, 0, dlgkit::Text(m_output), Short32);
    if (IsAnalog()) {
        line->code = 64;
        WriteParameter(*line, 1, dlgkit::Text(m_value), Short32);
        line->count = 2;
    } else {
        line->code = m_on->isChecked() ? 40 : 41;
        line->count = 1;
    }
    return true;
}
