#pragma once
// The workspace sheet's two pages: Commands lists the commands the user may
// insert, by group, and opens a command's dialog for a new line on a double
// click; Project shows the open project as a small tree and brings the
// window of an entry forward on a double click. The pages live in the
// workspace mini frame (CMiniFramePropSheet) as long as the main window.
#include <QTreeWidget>

#include <functional>
#include <string>

class CMainFrame;
class CMiniFramePropSheet;
class QTreeWidgetItem;

// Image indices of both trees (normal; the selected image is the next one).
enum WorkspaceImage {
    kImageGroupClosed = 0,
    kImageCommand = 2,
    kImageGroupOpen = 4,
    kImagePositions = 6,
    kImageCell = 8,
};

class CPropPageCmnd : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CPropPageCmnd(QWidget *parent = nullptr);
    // Rebuilds the tree for a user level.
    void FillCommandTree(int level);
    // What a double click on an item does.
    void OnDoubleClick(QTreeWidgetItem *item);
    // Asks for a new line of a command; the default is the dispatcher.
    void SetEditCommand(std::function<void(int16_t)> edit) { m_edit = std::move(edit); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void(int16_t)> m_edit;
};

class CPropPageProj : public QTreeWidget
{
    Q_OBJECT
public:
    CPropPageProj(CMainFrame &frame, QWidget *parent = nullptr);
    // Rebuilds the tree from a project file (empty: an untitled project) and
    // names the project's windows and the main window after it.
    void ShowProject(const std::string &projectFile);
    void OnDoubleClick(QTreeWidgetItem *item);

    const std::string &ProjectFile() const { return m_projectFile; }
    const std::string &ProjectName() const { return m_project; }
    const std::string &ProgramName() const { return m_program; }
    const std::string &PositionsName() const { return m_positions; }
    const std::string &CellName() const { return m_cell; }

private:
    CMainFrame &m_frame;
    std::string m_projectFile;
    std::string m_project;
    std::string m_program;
    std::string m_positions;
    std::string m_cell;
};

// The pages as the frame holds them.
class CWorkspaceSheet
{
public:
    CWorkspaceSheet(CMainFrame &frame, CMiniFramePropSheet &miniFrame);
    CPropPageCmnd *Commands() const { return m_commands; }
    CPropPageProj *Project() const { return m_project; }
    // Brings the Project page to the front.
    void SelectProjectPage();

private:
    CMiniFramePropSheet &m_miniFrame;
    CPropPageCmnd *m_commands = nullptr;
    CPropPageProj *m_project = nullptr;
};
