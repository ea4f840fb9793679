#pragma once
// The remark dialog: one text kept as typed, without capitals.
#include "programs/DlgKit.h"

class QLineEdit;

class CDlgNoUprEdit1 final : public CommandDialog
{
    Q_OBJECT
public:
    enum { IdEdit = 1017, IdStr1 = 1018, IdStr2 = 1019 };

    CDlgNoUprEdit1(ProgramLine *copy, QWidget *parent);

    QLineEdit *EditField() const { return m_edit; }

protected:
    bool OnOK() override;

private:
    QLineEdit *m_edit = nullptr;
};
