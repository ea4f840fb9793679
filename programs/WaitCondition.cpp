#include "programs/WaitCondition.h"

#include "programs/DialogParts.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace dialog_parts;

CWaitCondition::CWaitCondition(ProgramLine* copy, QWidget* parent)
    : CommandDialog(copy, parent)
{
    m_expression = Edit(this, IdExpression);
    m_expression->setMinimumWidth(260);
    MakeUpperCase(m_expression);
    m_operators = Tagged(new QComboBox(this), IdOperators);
    Fill(m_operators, ComparisonOperators());
    m_operators->setCurrentIndex(-1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_expression, 1);
    row->addWidget(m_operators);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Tagged(buttons->button(QDialogButtonBox::Ok), 1)->setDefault(true);
    Tagged(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label(this, IdExpressionLabel));
    layout->addLayout(row);
    layout->addWidget(buttons);

    static const DialogTextEntry kTexts[] = {{IdExpressionLabel, "LogicExpres"}, {0, nullptr}};
    SetTexts("WaitConditionDialog", kTexts);

    if (Copy()->count == 1)
        m_expression->setText(ToQt(Copy()->Parameter(0)));
    // Choosing the same operator again appends it again.
    connect(m_operators, &QComboBox::activated, this, [this](int index) {
        AppendOperator(m_expression, FromQt(m_operators->itemText(index)));
        m_expression->setFocus();
    });
    m_expression->setFocus();
}

bool CWaitCondition::OnOK()
{
    const std::string expression = EditText(m_expression);
    // Cutting would silently wait on another condition.
    if (expression.size() > size_t(kMaxExpression)) {
        ShowCheckMessage("WaitConditionDialog", "TooLong");
        return false;
    }
    ProgramLine& line = *Copy();
    WriteParameter(line, 0, expression, Short32);
    line.count = 1;
    return true;
}
