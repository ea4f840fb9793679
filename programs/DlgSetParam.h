#pragma once
// The use-parameter-set dialog: one of the stored parameter sets.
#include "programs/DlgKit.h"

class QComboBox;
class ParameterSetEditor;

class CDlgSetParam final : public CommandDialog
{
    Q_OBJECT
public:
    enum { IdSet = 1306, IdSetLabel = 1307 };

    CDlgSetParam(ProgramLine *copy, QWidget *parent, const ParameterSetEditor *editor);

    QComboBox *Sets() const { return m_set; }

protected:
    bool OnOK() override;

private:
    QComboBox *m_set = nullptr;
};
