/*
 * Lets the user type a wait expression, with a list that appends comparison operators to it. The
 * constructor loads the expression from the command copy, and OnOK writes it back as the copy's
 * single parameter. The only check made here is on length; the syntax is not examined.
 */
#include "programs/WaitCondition.h"

#include "platform/core/Cp1252.h"
#include "programs/DlgKit.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CWaitCondition::CWaitCondition(ProgramLine *copy, QWidget *parent)
    : CommandDialog(copy, parent)
{
    m_expression = dlgkit::Edit(this, IdExpression, true);
    m_expression->setMinimumWidth(260);
    m_operators = dlgkit::Combo(this, IdOperators, false, false);
    dlgkit::Fill(m_operators, ComparisonOperators());
    // Starts with no operator chosen, so the list does not suggest one that is missing from the
    // expression.
    m_operators->setCurrentIndex(-1);
    auto *row = new QHBoxLayout;
    row->addWidget(m_expression, 1);
    row->addWidget(m_operators);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(dlgkit::Label(this, IdExpressionLabel));
    layout->addLayout(row);
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {{IdExpressionLabel, "LogicExpres"}, {0, nullptr}};
    SetTexts("WaitConditionDialog", kTexts);

    if (Copy()->count == 1)
        dlgkit::SetText(m_expression, Copy()->Parameter(0));
    // Choosing the same operator again appends it again.
    connect(m_operators, &QComboBox::activated, this, [this](int index) {
        AppendOperator(m_expression, platform::ToCp1252(m_operators->itemText(index)));
        m_expression->setFocus();
    });
    m_expression->setFocus();
}

bool CWaitCondition::OnOK()
{
    // Exactly 32 characters still pass. A longer text returns before the copy is touched, so the
    // line keeps its former parameter.
    const std::string expression = dlgkit::Text(m_expression);
    // Cutting would silently wait on another condition.
    if (expression.size() > size_t(kMaxExpression)) {
        ShowCheckMessage("WaitConditionDialog", "TooLong");
        return false;
    }
    ProgramLine &line = *Copy();
    WriteParameter(line, 0, expression, Short32);
    // The constructor loads the text only when count is 1, so this lets the expression reappear on
    // the next edit.
    line.count = 1;
    return true;
}
