#include "programs/DlgStartConv.h"

#include "programs/DialogParts.h"
#include "services/INIFileService.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

using namespace dialog_parts;

namespace {

// The direction is stored as the language's own word, which the executor
// compares with the same text.
std::string DirectionText(const char* key)
{
    std::string text = g_iniService ? g_iniService->GetText("ApplicationStrings", key) : key;
    return text.substr(0, 63);
}

} // namespace

CDlgStartConv::CDlgStartConv(ProgramLine* copy, QWidget* parent)
    : CommandDialog(copy, parent)
    , m_plusText(DirectionText("Plus"))
    , m_minusText(DirectionText("Minus"))
{
    m_axis = Edit(this, IdAxis);
    m_speed = Edit(this, IdSpeed);
    for (QLineEdit* edit : {m_axis, m_speed}) {
        // The parameter holds 127 characters.
        edit->setMaxLength(127);
        MakeUpperCase(edit);
    }
    auto* fields = new QFormLayout;
    fields->addRow(Label(this, IdAxisLabel), m_axis);
    fields->addRow(Label(this, IdSpeedLabel), m_speed);

    auto* direction = Tagged(new QGroupBox(this), IdDirection);
    auto* directionLayout = new QHBoxLayout(direction);
    m_plus = Radio(direction, IdPlus);
    m_minus = Radio(direction, IdMinus);
    directionLayout->addWidget(m_plus);
    directionLayout->addWidget(m_minus);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Tagged(buttons->button(QDialogButtonBox::Ok), 1)->setDefault(true);
    Tagged(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(direction);
    layout->addWidget(buttons);

    static const DialogTextEntry kTexts[] = {
        {IdAxisLabel, "Axis"}, {IdSpeedLabel, "SpeedTxt"}, {IdPlus, "PlusRBtn"},
        {IdMinus, "MinusRBtn"}, {IdDirection, "DirectTxt"}, {0, nullptr}};
    SetTexts("StartConvDialog", kTexts);

    const ProgramLine& line = *Copy();
    const std::string direction3 = line.Parameter(2);
    std::string axis = line.Parameter(0);
    std::string speed = line.Parameter(1);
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
    m_axis->setText(ToQt(axis));
    m_speed->setText(ToQt(speed));
    m_axis->setFocus();
    setMinimumWidth(280);
}

bool CDlgStartConv::OnOK()
{
    ProgramLine& line = *Copy();
    WriteParameter(line, 0, EditText(m_axis), Long127);
    WriteParameter(line, 1, EditText(m_speed), Long127);
    WriteParameter(line, 2, m_minus->isChecked() ? m_minusText : m_plusText, Long127);
    line.count = 3;
    return true;
}
