#pragma once
// The view of every program window: it owns the program's lines, shows them
// one per grid row and offers the line editing. The same view runs the
// program; the run state lives here too.
#include "services/AppMessages.h"
#include "services/CommandIds.h"
#include "services/ProgramLine.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CDlgFind;
class CProgramFrame;
class ProgramServices;
class QMenu;
class QTableWidget;
namespace platform { class MessageTarget; }
namespace platform::ui { class GridAdapter; }

class CProgramView : public QWidget
{
    Q_OBJECT
public:
    // Messages of a program view.
    static constexpr uint32_t kMsgTypedChar = appmsg::WM_APP_MNEMONIC; // wparam the character
    // wparam the code, payload the line
    static constexpr uint32_t kMsgEditCommand = appmsg::WM_APP_EDIT_COMMAND;
    // Run modes; the run cycle adds the others.
    static constexpr int16_t kStopped = 1;
    // Command ids of the editing commands.
    enum Command {
        IdCopy = cmd::ID_EDIT_COPY,
        IdCut = cmd::ID_EDIT_CUT,
        IdPaste = cmd::ID_EDIT_PASTE,
        IdFind = cmd::ID_EDIT_FIND,
        IdCommandRemark = cmd::ID_EDIT_COMMENT,
        IdFindNext = cmd::ID_EDIT_FIND_NEXT,
        IdGoToLine = cmd::ID_EDIT_GOTO_LINE,
        IdEditLine = cmd::ID_EDIT_LINE,
    };

    CProgramView(ProgramServices& services, CProgramFrame& frame, QWidget* parent = nullptr);
    ~CProgramView() override;

    ProgramLineList& Lines() { return m_lines; }
    const ProgramLineList& Lines() const { return m_lines; }
    std::vector<int>& ReturnStack() { return m_returnStack; }
    CProgramFrame& Frame() const { return m_frame; }
    // Where the view's numbered messages are posted and sent.
    platform::MessageTarget& Target() const { return *m_target; }
    QTableWidget* Grid() const { return m_table; }
    const std::string& VectorName(int group) const { return m_vectors[group & 1]; }

    int16_t RunMode() const { return m_runMode; }
    void SetRunMode(int16_t mode) { m_runMode = mode; }
    bool IsRunning() const { return m_runMode != kStopped; }

    // Redraw after every change of the line list.
    void OnUpdate();
    void ShowLineNumbers(bool show);

    int GetCurrentLine() const { return m_currentLine; }
    // Not-running form: the grid's cursor follows.
    void SetCurrentLine(int line);
    // Grid rows r1 (the cursor) through r2 selected, as the user would.
    void SelectRows(int r1, int r2);
    // The selection clipped to the program; beeps when there is none.
    void GetSelectedLines(int* count, int* first) const;

    // Editing commands and their enabled states.
    void OnDelete();
    void OnCopy();
    void OnCut();
    void OnPaste();
    void OnCommandRemark();
    void OnEditLine();
    void OnFind();
    void OnFindNext();
    void OnGoToLine();
    bool IsCommandEnabled(int id) const;
    bool Execute(int id);
    // A typed character for the two-letter mnemonics.
    void OnMnemonicChar(char c, bool ctrlOrAlt);
    // Goes to line n (from 1); false when out of range.
    bool GoToLine(int n);
    // Search in the display texts; true when a line was found.
    bool Search(const std::string& text, bool matchCase, bool down);
    CDlgFind* FindDialog() const { return m_find; }
    // The context menu at the current line; the caller owns it.
    QMenu* CreateContextMenu();

    // Removes the automatically generated block from lines (null: this
    // view's own): 1 when one was removed.
    int RemoveMarkedBlock(ProgramLineList* lines = nullptr);
    static int IsLineEditable(int code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsReadOnly() const;
    bool Busy() const;
    std::pair<int, int> SelectionEnds() const; // cursor row, other end
    void Beep() const;
    void PutOnClipboard(int first, int count);
    void AfterListChange();

    ProgramServices& m_services;
    CProgramFrame& m_frame;
    ProgramLineList m_lines;
    std::vector<int> m_returnStack;
    QTableWidget* m_table = nullptr;
    platform::ui::GridAdapter* m_grid = nullptr;
    CDlgFind* m_find = nullptr;
    platform::MessageTarget* m_target = nullptr;
    int m_currentLine = 0;
    int16_t m_runMode = kStopped;
    std::string m_vectors[2];
};
