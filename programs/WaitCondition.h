#pragma once
// Wait-condition dialog: the logical expression the program waits on.
#include "programs/CommandDialog.h"

class CWaitCondition final : public CommandDialog
{
    Q_OBJECT
public:
    enum ControlId { IdExpression = 1494, IdExpressionLabel = 1499, IdOperators = 1495 };
    // The parameter keeps this much of an expression.
    static constexpr int kMaxExpression = 32; // [characters]

    CWaitCondition(ProgramLine *copy, QWidget *parent);

    QLineEdit *Expression() const { return m_expression; }
    QComboBox *Operators() const { return m_operators; }

protected:
    bool OnOK() override;

private:
    QLineEdit *m_expression;
    QComboBox *m_operators;
};
