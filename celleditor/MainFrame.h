#pragma once
// The cell-setup program's main window: the ribbon, the status bar, the New
// Objects pane and dialog around the 3D view, and the command table that
// binds the ribbon's commands to the application, the document and the view.
#include <QMainWindow>

#include <functional>
#include <string>
#include <vector>

class QMenu;
class QAction;
class QCloseEvent;
class QLabel;
class QTreeWidget;
class CDlgNewObj;
class CTolVanderBar;
class CTolVanderDoc;
class CTolVanderView;

namespace platform::ui {
class CommandRouter;
class Ribbon;
} // namespace platform::ui

// {command id, language key}: the hint table (sections HintText and, for the
// menu, MainMenu). Ends with id 0.
struct CellCommandKey
{
    int id;
    const char *key; // at most 43 characters
};
const CellCommandKey *CellCommandKeys();

// The hint of a command from [HintText] <key> ("Mini" + key for a tooltip):
// the first entry of the id whose text exists; empty for id 0, an id without
// an entry, or no text.
std::string GetHintText(int id, bool mini);
// The status-bar prompt: empty for the idle prompt.
std::string GetMessageString(int id);
// The tooltip: the mini hint, at most 79 characters.
std::string GetToolTipText(int id);

class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    explicit CMainFrame(CTolVanderDoc *doc);
    ~CMainFrame() override;

    // False when the 3D control could not be made: the program must end.
    bool Created() const { return m_created; }

    // The list of the cell's objects, for tests.
    QTreeWidget *ObjectList() const { return m_objects; }
    platform::ui::CommandRouter &Router() const { return *m_router; }
    platform::ui::Ribbon *RibbonBar() const { return m_ribbon; }
    CTolVanderView *View() const { return m_view; }
    CTolVanderBar *Pane() const { return m_pane; }
    CDlgNewObj *NewObjectDialog() const { return m_newObject; }
    QLabel *MessagePane() const { return m_message; }

    // Refreshes the title, the object list and the command states.
    void UpdateFromDocument();
    // Shows the pane's tab area and fills its tree for the robot item.
    int ShowCatalogue(const std::string &robotItemType);
    // Shows the New Objects dialog at the view's corner, or hides it.
    void OnNewObject();
    // Opens the help file of the program folder.
    void OnHelp();
    // Texts of the Menu button's popups and items from [MainMenu].
    void LocaliseMenu(QMenu *menu);
    // Always on top: the flag and the window follow each other.
    bool AlwaysOnTop() const { return m_alwaysOnTop != 0; }
    void ToggleAlwaysOnTop();
    void ApplyAlwaysOnTop();

    // The File button's recent documents follow the application's list.
    void UpdateRecentFiles();
    // The message pane: a command's prompt, or with none (empty) the idle
    // prompt, which tells how to drop an object while one is being placed.
    void ShowPrompt(const QString &hint);
    QString IdlePrompt() const;

    // Opens a file with the desktop's program for it; tests replace it.
    std::function<bool(const std::string &path)> openFile;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildRibbon();
    void wireCommands();
    void onCellStarted(bool newCell);

    CTolVanderDoc *m_doc;
    platform::ui::CommandRouter *m_router;
    platform::ui::Ribbon *m_ribbon = nullptr;
    CTolVanderView *m_view = nullptr;
    CTolVanderBar *m_pane = nullptr;
    CDlgNewObj *m_newObject = nullptr;
    QTreeWidget *m_objects = nullptr;
    QLabel *m_message = nullptr;
    int32_t m_alwaysOnTop = 0;
    bool m_created = false;
    bool m_closed = false;
    std::vector<QAction *> m_recentItems;
    QAction *m_noRecentFile = nullptr;
    QString m_hint; // the prompt of the command under the pointer
    int m_paneWidth = 0; // [px] the pane's width as last dragged, else as made
    int m_paneWidthAtPress = 0; // [px]
};
