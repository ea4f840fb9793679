/*
 * Edits a line that sets a program variable from one of six sources. The table kFunctions ties a
 * function's index to the code stored in the line, to the caption of the value field and to the
 * number of parameters. The constructor offers the functions that the user level and system type
 * permit and loads the line, UpdateDisplay shows the fields the chosen function needs, and OnOK
 * turns the choice back into a code with its parameters. Name, value and position are parameters
 * 0, 1 and 2.
 */
#include "programs/DlgSetVar.h"

#include "platform/core/Cp1252.h"
#include "programs/ParameterEvaluation.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kNameLength = 32; // [characters] of a program variable's name

struct FunctionRow
{
    const char *key;
    int16_t code;
    const char *valueKey; // null: no value field
    int count;            // the number of the last parameter written
};

// The rows must stay in the order of CDlgSetVar::Function, since its values are used as indexes
// here. AnalogInput is 3, for example, and row 3 holds code 65.
const FunctionRow kFunctions[] = {
    {"Comput", 48, "ValueOrExpres", 2},  {"Timer", 49, nullptr, 1},
    {"Sensor", 28, nullptr, 1},          {"Analog", 65, "AnalogInpNum", 2},
    {"JointPosit", 85, "AxisNumber", 3}, {"CartesPosit", 86, "CartesCoor", 3},
};

// Below user level 2 just the computation is offered. At level 2 a system of type
// dlgkit::kYaskawaArm adds the timer, while type 36 adds everything but the sensor.
bool Offered(int function, const DialogEnvironment &env)
{
    const int16_t type = env.systemType;
    switch (function) {
    case CDlgSetVar::Computation:
        return true;
    case CDlgSetVar::Timer:
        return env.userLevel >= 2;
    case CDlgSetVar::Sensor:
        return env.userLevel >= 2 && type != 36 && type != 236 && type != dlgkit::kYaskawaArm;
    default:
        return env.userLevel >= 2 && type != dlgkit::kYaskawaArm;
    }
}

// Gives the table index for a line code, such as 4 for code 85, or -1 for a code that is not in
// the table.
int FunctionOf(int16_t code)
{
    for (int i = 0; i < 6; ++i)
        if (kFunctions[i].code == code)
            return i;
    return -1;
}

} // namespace

CDlgSetVar::CDlgSetVar(ProgramLine *copy, QWidget *parent, const DialogEnvironment &env)
    : CommandDialog(copy, parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    QLabel *functionLabel = dlgkit::Label(this, IdFunctionLabel);
    m_function = dlgkit::Combo(this, IdFunction, false, false);
    QLabel *nameLabel = dlgkit::Label(this, IdNameLabel);
    m_name = dlgkit::Edit(this, IdName, true);
    // Variables have names of 32 characters at most.
    m_name->setMaxLength(kNameLength);
    m_valueLabel = dlgkit::Label(this, IdValueLabel);
    m_value = dlgkit::Edit(this, IdValue, true);
    m_value->setMinimumWidth(320);
    TakesNumbers(m_value);
    LimitTo(m_value, Long127);
    m_operators = dlgkit::Combo(this, IdOperators, false, false);
    m_positionLabel = dlgkit::Label(this, IdPositionLabel);
    m_position = dlgkit::Combo(this, IdPosition, true, true);
    TakesNumbers(m_position);
    LimitTo(m_position, Long127);
    m_note = dlgkit::Label(this, IdNote);
    m_example = dlgkit::Label(this, IdExample);
    functionLabel->setBuddy(m_function);
    nameLabel->setBuddy(m_name);
    m_valueLabel->setBuddy(m_value);
    m_positionLabel->setBuddy(m_position);
    grid->addWidget(functionLabel, 0, 0);
    grid->addWidget(m_function, 0, 1);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(m_name, 1, 1);
    grid->addWidget(m_valueLabel, 2, 0);
    grid->addWidget(m_value, 2, 1);
    grid->addWidget(m_operators, 2, 2);
    grid->addWidget(m_positionLabel, 3, 0);
    grid->addWidget(m_position, 3, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addWidget(m_note);
    layout->addWidget(m_example);
    dlgkit::AddOkCancel(this, layout);
    setTabOrder(m_function, m_name);
    setTabOrder(m_name, m_value);
    setTabOrder(m_value, m_operators);
    setTabOrder(m_operators, m_position);

    static const DialogTextEntry kTexts[] = {{IdFunctionLabel, "Function"},
                                             {IdNameLabel, "Name"},
                                             {IdNote, "Note"},
                                             {IdPositionLabel, "PositionNumber"},
                                             {0, nullptr}};
    SetTexts("SetVarDialog", kTexts);
    m_example->setText("SCRIPT.MY_FUNCTION( 1, 3, 2, 4 ) + SCRIPT.MY_VARIABLE");
    // Timer and sensor have no caption, so their entries stay empty and UpdateDisplay does not
    // read them.
    for (int i = 0; i < 6; ++i)
        if (kFunctions[i].valueKey)
            m_valueTexts[i] = dlgkit::LanguageText("SetVarDialog", kFunctions[i].valueKey);

    dlgkit::Fill(m_operators,
                 {"+", "-", "*", "/", "\\", "^", "MOD", "NOT", "AND", "OR", "XOR", "EQV", "IMP"});
    m_operators->setCurrentIndex(0);
    // The function index travels as item data because rows shift when a function is left out:
    // without the sensor, AnalogInput sits in row 2 but carries 3.
    for (int i = 0; i < 6; ++i)
        if (Offered(i, env))
            m_function->addItem(
                platform::FromCp1252(dlgkit::LanguageText("SetVarDialog", kFunctions[i].key)), i);
    std::vector<std::string> positions;
    if (env.host)
        positions = PositionNumbers(*env.host, "LDRXA");
    // The entry for the current position goes in front of the numbers, and is the sole entry when
    // there is no host.
    positions.insert(positions.begin(),
                     dlgkit::Upper(dlgkit::LanguageText("ApplicationStrings", "Current")));
    dlgkit::Fill(m_position, positions);

    const int16_t code = copy ? copy->code : 48;
    // If the line's function is not offered or its code is unknown, findData returns -1 and
    // nothing is selected; OnOK then keeps the code of the line.
    m_function->setCurrentIndex(m_function->findData(FunctionOf(code)));
    if (copy) {
        dlgkit::SetText(m_name, copy->Parameter(0));
        // Goes by the code and not by the selection, so that a line whose function is not offered
        // still gets its fields loaded and OnOK can write them back.
        if (code == 48 || code == 65 || code == 85 || code == 86)
            dlgkit::SetText(m_value, copy->Parameter(1));
        if (code == 85 || code == 86)
            dlgkit::SetText(m_position, copy->Parameter(2));
    }
    connect(m_function, &QComboBox::activated, this, &CDlgSetVar::UpdateDisplay);
    connect(m_operators, &QComboBox::activated, this, &CDlgSetVar::OnOperator);
    // Selecting a row in code does not send activated, so the first display is set up by hand.
    UpdateDisplay();
    m_name->setFocus();
}

int CDlgSetVar::ChosenFunction() const
{
    const QVariant data = m_function->currentData();
    // An invalid variant would convert to 0, which is Computation, hence the test for no
    // selection.
    return data.isValid() ? data.toInt() : -1;
}

bool CDlgSetVar::ChooseFunction(Function function)
{
    const int index = m_function->findData(int(function));
    if (index < 0)
        return false;
    m_function->setCurrentIndex(index);
    // setCurrentIndex alone does not send activated; sending it here runs UpdateDisplay as a click
    // would.
    emit m_function->activated(index);
    return true;
}

// Shows the operators and hints for a computation, the position for the two position functions,
// and the value field where the table has a caption for it.
void CDlgSetVar::UpdateDisplay()
{
    const int function = ChosenFunction();
    const bool computation = function == Computation;
    const bool position = function == JointPosition || function == CartesianPosition;
    m_operators->setVisible(computation);
    m_note->setVisible(computation);
    m_example->setVisible(computation);
    m_positionLabel->setVisible(position);
    m_position->setVisible(position);
    // Without a selection there is no table row to read; the value field keeps its present state.
    if (function < 0)
        return;
    const bool hasValue = kFunctions[function].valueKey != nullptr;
    m_value->setVisible(hasValue);
    m_valueLabel->setVisible(hasValue);
    if (hasValue)
        m_valueLabel->setText(platform::FromCp1252(m_valueTexts[function]));
}

void CDlgSetVar::OnOperator(int index)
{
    if (ChosenFunction() == Computation && index >= 0)
        AppendOperator(m_value, platform::ToCp1252(m_operators->itemText(index)));
}

bool CDlgSetVar::OnOK()
{
    UpdateDisplay();
    // Spaces are removed before the length is tested, so they do not count towards the 32
    // characters.
    const std::string name = RemoveSpaces(dlgkit::Text(m_name));
    if (name.size() > size_t(kNameLength)) {
        dlgkit::ShowMessage(FormatLanguageText(dlgkit::LanguageText("SetVarDialog", "NameTooLong"),
                                               {int64_t(kNameLength)}));
        return false;
    }
    ProgramLine *line = Copy();
    if (!line)
        return true;
    const int chosen = ChosenFunction();
    // With nothing chosen the line keeps its code: a timer line opened at user level 1 remains
    // code 49.
    if (chosen >= 0)
        line->code = kFunctions[chosen].code;
    // Looked up again from the line, so that an unselected but known code still decides which
    // parameters are written.
    const int function = FunctionOf(line->code);
    WriteParameter(*line, 0, name, Long127);
    // Holds for a code outside the table, where the name is the one parameter written; known codes
    // replace the count below.
    line->count = 1;
    if (function < 0)
        return true;
    if (kFunctions[function].count >= 2)
        WriteParameter(*line, 1, dlgkit::Text(m_value), Long127);
    if (kFunctions[function].count >= 3)
        WriteParameter(*line, 2, dlgkit::Text(m_position), Long127);
    line->count = uint8_t(kFunctions[function].count);
    return true;
}
