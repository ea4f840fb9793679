#pragma once
// The Set Parameters window: the nine files of a parameter set in nine tabs,
// the editable values editable in place, and the set commands on its tool bar.
#include "operation/ParameterSet.h"

#include <QWidget>

class QAction;
class QTabBar;
class QTableWidget;
class QTableWidgetItem;

class CDlgSetParamEx : public QWidget
{
    Q_OBJECT
public:
    CDlgSetParamEx(ParameterSets &sets, QWidget *parent = nullptr);
    ~CDlgSetParamEx() override;

    ParameterSets &Sets() { return m_sets; }
    QTableWidget *Grid() const { return m_grid; }
    QTabBar *Tabs() const { return m_tabs; }
    QAction *Action(int id) const;

    // Shows the selected set: the lists as they are, read first when no set
    // has been read yet.
    void Initialise();
    void ShowTab(int tab, bool fill);
    void SetSetName(const std::string &name);

    void OnOpen();
    void OnSave();
    void OnSaveAs();
    void OnDefault();
    void OnApply();
    void OnView();

    // Save As with a typed name (the dialog's answer); empty ends.
    void SaveAs(const std::string &typed);
    // Whether a run or a move keeps the main frame busy (Apply is refused then).
    void SetBusyTest(std::function<bool()> busy) { m_busy = std::move(busy); }
    // Whether the program is ending: a value still being typed then that is
    // refused goes with the window without a box, as its unapplied edits do.
    void SetClosingTest(std::function<bool()> closing) { m_closing = std::move(closing); }

private:
    void ArrangeColumns();
    void UpdateActions();
    // A number stays a number: the driver would read any other text as 0.
    void OnValueEdited(QTableWidgetItem *item);

    ParameterSets &m_sets;
    QTabBar *m_tabs = nullptr;
    QTableWidget *m_grid = nullptr;
    QAction *m_actions[6] = {};
    int m_shown = 0;
    bool m_structureView = false;
    bool m_filling = false;
    std::function<bool()> m_busy;
    std::function<bool()> m_closing;
};
