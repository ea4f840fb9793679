/*
 * Edits a transfer between a program variable and a drive, in either direction and for a plain
 * variable or an array element. The four radio buttons stand for codes 252 to 255, and the chosen
 * one decides the line's code, two of the labels and the order of the parameters. The constructor
 * reads the parameters in the order that belongs to the line's code, and OnOK writes them in the
 * order of the chosen one; the two must stay mirror images of each other.
 */
#include "programs/DlgXtraDrive.h"

#include "programs/ProgramServices.h"
#include "platform/core/Cp1252.h"
#include "services/INIFileService.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr char kSection[] = "XTRADRIVEVarInterchangeDialog";

struct Direction
{
    int id;
    int16_t code;
    const char *key;
};

// Row i describes m_radios[i], so the position in this table links button, control id and command
// code. The first row is also the choice for a code that is not listed.
const Direction kDirections[4] = {
    {DlgXtraDriveKSTRVarInterchange::IdVariableFromDriveVariable, 254,
     "RadioBut_SetKSTRVarXtraDriveVar"},
    {DlgXtraDriveKSTRVarInterchange::IdVariableFromArrayElement, 255,
     "RadioBut_SetKSTRVarXtraDriveArrayElem"},
    {DlgXtraDriveKSTRVarInterchange::IdDriveVariable, 252, "RadioBut_SetXtraDriveVar"},
    {DlgXtraDriveKSTRVarInterchange::IdArrayElement, 253, "RadioBut_SetXtraDriveArrayElem"},
};

// These two tests split the four codes both ways: 254 and 255 put the name first among the
// parameters, 253 and 255 ask for an array index instead of a variable number.
bool ReadsFromDrive(int16_t code) { return code == 254 || code == 255; }
bool UsesArray(int16_t code) { return code == 253 || code == 255; }

} // namespace

void DlgXtraDriveKSTRVarInterchange::RegisterDialogs()
{
    ProgramServices::RegisterDialog(
        "DlgXtraDriveKSTRVarInterchange",
        [](ProgramLine *copy, QWidget *parent, const CommandDialogContext &) {
            return std::unique_ptr<CommandDialog>(new DlgXtraDriveKSTRVarInterchange(copy, parent));
        });
}

DlgXtraDriveKSTRVarInterchange::DlgXtraDriveKSTRVarInterchange(ProgramLine *copy, QWidget *parent)
    : CommandDialog(copy, parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(this);
    auto *radios = new QVBoxLayout(group);
    for (int i = 0; i < 4; ++i) {
        m_radios[i] = dlgkit::Radio(group, kDirections[i].id);
        radios->addWidget(m_radios[i]);
        // A change of direction toggles two buttons, one off and one on. Reacting only to the one
        // switched on refreshes the labels once, when the new choice is already in place.
        connect(m_radios[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                UpdateLabels();
        });
    }
    layout->addWidget(group);
    auto *grid = new QGridLayout;
    m_nameLabel = dlgkit::Label(this, IdNameLabel);
    m_name = dlgkit::Edit(this, IdName, true);
    m_numberLabel = dlgkit::Label(this, IdNumberLabel);
    m_number = dlgkit::Edit(this, IdNumber, true);
    QLabel *axisLabel = dlgkit::Label(this, IdAxisLabel);
    m_axis = dlgkit::Edit(this, IdAxis, true);
    for (QLineEdit *edit : {m_name, m_number, m_axis})
        LimitTo(edit, Short32);
    TakesNumbers(m_number);
    TakesNumbers(m_axis);
    m_name->setMinimumWidth(220);
    m_nameLabel->setBuddy(m_name);
    m_numberLabel->setBuddy(m_number);
    axisLabel->setBuddy(m_axis);
    grid->addWidget(m_nameLabel, 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(m_numberLabel, 1, 0);
    grid->addWidget(m_number, 1, 1);
    grid->addWidget(axisLabel, 2, 0);
    grid->addWidget(m_axis, 2, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {
        {IdVariableFromDriveVariable, "RadioBut_SetKSTRVarXtraDriveVar"},
        {IdVariableFromArrayElement, "RadioBut_SetKSTRVarXtraDriveArrayElem"},
        {IdDriveVariable, "RadioBut_SetXtraDriveVar"},
        {IdArrayElement, "RadioBut_SetXtraDriveArrayElem"},
        {IdAxisLabel, "Axis"},
        {0, nullptr}};
    SetTexts(kSection, kTexts);

    const int16_t code = copy ? copy->code : 254;
    int chosen = 0;
    for (int i = 0; i < 4; ++i)
        if (kDirections[i].code == code)
            chosen = i;
    m_radios[chosen]->setChecked(true);
    // A line without parameters has nothing to load, so its fields stay empty apart from the axis
    // set below.
    if (copy && copy->count > 0) {
        // When reading from the drive the order is name, number, axis; otherwise it is number,
        // axis, name. For code 253 the name is therefore parameter 2, for 255 it is parameter 0.
        if (ReadsFromDrive(code)) {
            dlgkit::SetText(m_name, copy->Parameter(0));
            dlgkit::SetText(m_number, copy->Parameter(1));
            dlgkit::SetText(m_axis, copy->Parameter(2));
        } else {
            dlgkit::SetText(m_number, copy->Parameter(0));
            dlgkit::SetText(m_axis, copy->Parameter(1));
            dlgkit::SetText(m_name, copy->Parameter(2));
        }
    }
    // The axis is shown as 0 when the line gives none, and OnOK puts in the same value if the
    // field is emptied.
    if (dlgkit::Text(m_axis).empty())
        dlgkit::SetText(m_axis, "0");
    UpdateLabels();
    m_name->setFocus();
}

int16_t DlgXtraDriveKSTRVarInterchange::ChosenCode() const
{
    for (int i = 0; i < 4; ++i)
        if (m_radios[i]->isChecked())
            return kDirections[i].code;
    return 254;
}

QRadioButton *DlgXtraDriveKSTRVarInterchange::Radio(int16_t code) const
{
    for (int i = 0; i < 4; ++i)
        if (kDirections[i].code == code)
            return m_radios[i];
    return nullptr;
}

// These two labels are missing from the constructor's text table because their wording depends on
// the direction. They are looked up again from the chosen code each time.
void DlgXtraDriveKSTRVarInterchange::UpdateLabels()
{
    const int16_t code = ChosenCode();
    m_nameLabel->setText(platform::FromCp1252(dlgkit::LanguageText(
        kSection, ReadsFromDrive(code) ? "KSTRVarName" : "KSTRVarNameOrConst")));
    m_numberLabel->setText(platform::FromCp1252(dlgkit::LanguageText(
        kSection, UsesArray(code) ? "XtraDriveArrayIndex" : "XtraDriveVarNumber")));
}

bool DlgXtraDriveKSTRVarInterchange::OnOK()
{
    ProgramLine *line = Copy();
    if (!line)
        return true;
    const int16_t code = ChosenCode();
    const std::string typed = dlgkit::Text(m_axis);
    const std::string axis = typed.empty() ? std::string("0") : typed;
    // The code is set together with the parameters, since the code tells how their order is to be
    // read. Changing 254 to 252 moves the name from parameter 0 to parameter 2.
    line->code = code;
    if (ReadsFromDrive(code)) {
        WriteParameter(*line, 0, dlgkit::Text(m_name), Short32);
        WriteParameter(*line, 1, dlgkit::Text(m_number), Short32);
        WriteParameter(*line, 2, axis, Short32);
    } else {
        WriteParameter(*line, 0, dlgkit::Text(m_number), Short32);
        WriteParameter(*line, 1, axis, Short32);
        WriteParameter(*line, 2, dlgkit::Text(m_name), Short32);
    }
    line->count = 3;
    return true;
}
