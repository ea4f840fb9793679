#pragma once
// The cell-setup program's main window as far as the start-up, the document
// and the cell file need it: the File commands, About, and the list of the
// cell's objects. The ribbon, the 3D view and the New Objects pane build on it.
#include <QMainWindow>

class QAction;
class QCloseEvent;
class QTreeWidget;
class CTolVanderDoc;

class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    explicit CMainFrame(CTolVanderDoc *doc);
    ~CMainFrame() override;

    // The object list, for tests.
    QTreeWidget *ObjectList() const { return m_objects; }
    // Refreshes the title, the object list and the command states.
    void UpdateFromDocument();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    CTolVanderDoc *m_doc;
    QTreeWidget *m_objects;
    QAction *m_save = nullptr;
    QAction *m_saveAs = nullptr;
    bool m_closed = false;
};
