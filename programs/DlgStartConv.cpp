/*
 * Edits the start-conveyor line: axis, speed and direction are parameters 0, 1 and 2. The
 * constructor fetches the two direction words first, because it compares the stored direction with
 * them to set the radio buttons and to recognise a new line. OnOK writes the word of the checked
 * button back. Both methods dereference Copy() directly, so the dialog must be created with a
 * program line.
 */
#include "programs/DlgStartConv.h"

#include "programs/DlgKit.h"
#include "services/INIFileService.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The direction is stored as the language's own word, which the executor
// compares with the same text.
std::string DirectionText(const char *key)
{
    // Without the text service the key itself serves as the word. The cut to 63 characters applies
    // to the words before they are compared or stored, so a long word still matches after it has
    // been saved.
    std::string text = g_iniService ? g_iniService->GetText("ApplicationStrings", key) : key;
    return text.substr(0, 63);
}

} // namespace

CDlgStartConv::CDlgStartConv(ProgramLine *copy, QWidget *parent)
    : CommandDialog(copy, parent)
    , m_plusText(DirectionText("Plus"))
    , m_minusText(DirectionText("Minus"))
{
    m_axis = dlgkit::Edit(this, IdAxis, true);
    m_speed = dlgkit::Edit(this, IdSpeed, true);
    for (QLineEdit *edit : {m_axis, m_speed}) {
        LimitTo(edit, Long127);
        TakesNumbers(edit);
    }
    auto *fields = new QFormLayout;
    fields->addRow(dlgkit::Label(this, IdAxisLabel), m_axis);
    fields->addRow(dlgkit::Label(this, IdSpeedLabel), m_speed);

    auto *direction = dlgkit::Tagged(new QGroupBox(this), IdDirection);
    auto *directionLayout = new QHBoxLayout(direction);
    // Both buttons are children of the group box, and Qt lets just one radio button of the same
    // parent be checked.
    m_plus = dlgkit::Radio(direction, IdPlus);
    m_minus = dlgkit::Radio(direction, IdMinus);
    directionLayout->addWidget(m_plus);
    directionLayout->addWidget(m_minus);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(direction);
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {{IdAxisLabel, "Axis"},      {IdSpeedLabel, "SpeedTxt"},
                                             {IdPlus, "PlusRBtn"},       {IdMinus, "MinusRBtn"},
                                             {IdDirection, "DirectTxt"}, {0, nullptr}};
    SetTexts("StartConvDialog", kTexts);

    const ProgramLine &line = *Copy();
    const std::string direction3 = line.Parameter(2);
    std::string axis = line.Parameter(0);
    std::string speed = line.Parameter(1);
    // Minus needs an exact match; any other text selects plus. A text that matches neither word
    // counts as a new line and gets axis 7 and speed 50, whereas a stored plus or minus keeps its
    // own axis and speed.
    if (direction3 == m_minusText) {
        m_minus->setChecked(true);
    } else {
        m_plus->setChecked(true);
        // A new line: the first peripheral axis at half speed.
        if (direction3 != m_plusText) {
            axis = "7";
            speed = "50";
        }
    }
    dlgkit::SetText(m_axis, axis);
    dlgkit::SetText(m_speed, speed);
    m_axis->setFocus();
    setMinimumWidth(280);
}

bool CDlgStartConv::OnOK()
{
    ProgramLine &line = *Copy();
    WriteParameter(line, 0, dlgkit::Text(m_axis), Long127);
    WriteParameter(line, 1, dlgkit::Text(m_speed), Long127);
    // Testing one button is enough, since the constructor checks one and the pair is exclusive.
    WriteParameter(line, 2, m_minus->isChecked() ? m_minusText : m_plusText, Long127);
    line.count = 3;
    return true;
}
