/*
 * Edits a line that gives a controller parameter a new value. The choices depend on each other:
 * the axis decides which parameter records are loaded, the chosen name selects one of these
 * records, and the record supplies the value and the description shown. The constructor runs the
 * same handlers, OnAxis and then OnName, to restore a stored line, and puts the stored value in
 * last. OnOK writes name, axis and value to parameters 0, 1 and 2.
 */
#include "programs/DlgSetParamValue.h"

#include "platform/core/Cp1252.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

CDlgSetParamValue::CDlgSetParamValue(ProgramLine *copy, QWidget *parent,
                                     const DialogEnvironment &env, const ParameterSetEditor *editor)
    : CommandDialog(copy, parent)
    , m_editor(editor)
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    QLabel *axisLabel = dlgkit::Label(this, IdAxisLabel);
    m_axis = dlgkit::Combo(this, IdAxis, false, false);
    QLabel *nameLabel = dlgkit::Label(this, IdNameLabel);
    m_name = dlgkit::Combo(this, IdName, false, false);
    m_name->setMinimumWidth(240);
    QLabel *valueLabel = dlgkit::Label(this, IdValueLabel);
    m_value = dlgkit::Edit(this, IdValue, true);
    LimitTo(m_value, Short32);
    axisLabel->setBuddy(m_axis);
    nameLabel->setBuddy(m_name);
    valueLabel->setBuddy(m_value);
    grid->addWidget(axisLabel, 0, 0);
    grid->addWidget(m_axis, 0, 1);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(m_name, 1, 1);
    grid->addWidget(valueLabel, 2, 0);
    grid->addWidget(m_value, 2, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    m_description = new QTextEdit(this);
    m_description->setProperty("controlId", IdDescription);
    m_description->setReadOnly(true);
    m_description->setFocusPolicy(Qt::NoFocus);
    m_description->setFixedHeight(90);
    layout->addWidget(m_description);
    dlgkit::AddOkCancel(this, layout);

    ConfigData config;
    // The widgets are laid out before this return, so the dialog can still be shown; the handlers
    // are not connected in that case.
    if (!dlgkit::ReadConfig(env, config))
        return; // no texts and empty lists
    m_description->setStyleSheet("QTextEdit { background-color: rgb(220, 220, 220); }");
    std::vector<std::string> axes;
    // The order matters, because OnAxis passes the row number to the editor as the axis: row 0 is
    // "RobAx", row 1 "Ax1Ax" and row 8 "Ax8Ax".
    for (const char *key :
         {"RobAx", "Ax1Ax", "Ax2Ax", "Ax3Ax", "Ax4Ax", "Ax5Ax", "Ax6Ax", "Ax7Ax", "Ax8Ax"})
        axes.push_back(dlgkit::LanguageText("ApplicationStrings", key));
    dlgkit::Fill(m_axis, axes);
    static const DialogTextEntry kTexts[] = {
        {IdAxisLabel, "Axis"}, {IdNameLabel, "Name"}, {IdValueLabel, "Value"}, {0, nullptr}};
    SetTexts("SetParamValueDialog", kTexts);
    const char *keys[3] = {"Section", "Key", "Description"};
    for (int i = 0; i < 3; ++i) // 80-byte texts with their terminator
        m_keyTexts[i] = dlgkit::LanguageText("SetParamValueDialog", keys[i]).substr(0, 79);

    const std::string axis = copy ? copy->Parameter(1) : std::string();
    const int axisIndex = m_axis->findText(platform::FromCp1252(axis), Qt::MatchExactly);
    // An axis text that is missing or not in the list falls back to row 0.
    m_axis->setCurrentIndex(axisIndex < 0 ? 0 : axisIndex);
    // Fills the names for the axis, which must happen before the stored name can be looked up.
    OnAxis(m_axis->currentIndex());
    if (copy) {
        const int nameIndex =
            m_name->findText(platform::FromCp1252(copy->Parameter(0)), Qt::MatchExactly);
        // Row 0 needs no step here, since OnAxis has already selected and shown it. A name that is
        // not found gives -1 and leaves row 0 selected as well.
        if (nameIndex > 0) {
            m_name->setCurrentIndex(nameIndex);
            OnName(nameIndex);
        }
        // Comes after OnName, which puts the record's own value in the field. With 10 in the
        // record and 25 in the line, the field ends up showing 25.
        if (!copy->Parameter(2).empty())
            dlgkit::SetText(m_value, copy->Parameter(2));
    }
    // The activated signal reports choices by the user and not setCurrentIndex, which is why the
    // code above calls the handlers itself.
    connect(m_axis, &QComboBox::activated, this, &CDlgSetParamValue::OnAxis);
    connect(m_name, &QComboBox::activated, this, &CDlgSetParamValue::OnName);
    m_axis->setFocus();
}

void CDlgSetParamValue::OnAxis(int index)
{
    m_name->clear();
    m_parameters.clear();
    if (m_editor && index >= 0)
        m_editor->GetParameterList(index, m_parameters);
    // Records with another show value stay in m_parameters but are not offered, so a row number of
    // the combo box is not an index into m_parameters.
    for (const ParameterRecord &parameter : m_parameters)
        if (parameter.show == 2)
            m_name->addItem(platform::FromCp1252(parameter.key));
    m_name->setCurrentIndex(m_name->count() > 0 ? 0 : -1);
    // Brings value and description in line with the newly selected first name.
    OnName(m_name->currentIndex());
}

void CDlgSetParamValue::OnName(int index)
{
    if (index < 0)
        return;
    const std::string key = platform::ToCp1252(m_name->itemText(index));
    // Searches by key because the rows are filtered: with show values 2, 0, 2 the combo row 1 is
    // record 2. The first record with the key is used.
    for (const ParameterRecord &parameter : m_parameters) {
        if (parameter.key != key)
            continue;
        dlgkit::SetText(m_value, parameter.value);
        const std::string text = m_keyTexts[0] + parameter.section + "\n" + m_keyTexts[1]
                                 + parameter.key + "\n" + m_keyTexts[2] + parameter.description;
        m_description->setPlainText(platform::FromCp1252(text));
        return;
    }
}

bool CDlgSetParamValue::OnOK()
{
    if (ProgramLine *line = Copy()) {
        // Name and axis come from the lists: the keys and the axis texts
        // are shorter than the width.
        WriteParameter(*line, 0, dlgkit::Text(m_name), Long127);
        // The axis is stored as its displayed text, the same text the constructor searches for
        // when the line is opened again.
        WriteParameter(*line, 1, dlgkit::Text(m_axis), Long127);
        WriteParameter(*line, 2, dlgkit::Text(m_value), Short32);
        line->count = 3;
    }
    return true;
}
