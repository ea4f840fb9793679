#pragma once
// The program view's modeless find dialog.
#include <QDialog>

class CProgramView;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CDlgFind : public QDialog
{
    Q_OBJECT
public:
    enum ControlId {
        IdText = 1139,
        IdTextLabel = 1217,
        IdMatchCase = 1216,
        IdUp = 1151,
        IdDown = 1152,
        IdDirection = 1218,
        IdFindNext = 1391,
    };

    CDlgFind(CProgramView *view, QWidget *parent);

    void SetSearch(const QString &text, bool matchCase, bool down);
    // The search with the current text and options, also while hidden.
    void OnFindNext();

private:
    CProgramView *m_view;
    QLineEdit *m_text;
    QCheckBox *m_matchCase;
    QRadioButton *m_up;
    QRadioButton *m_down;
    QPushButton *m_findNext;
};
