#pragma once
// What a project needs of the positions window, the virtual-cell window, the
// charts and the data dashboard, whose subsystems build them. Until they
// install their own, the stand-in below opens no window: it keeps the file
// named by the project as it is, so that saving the project neither loses
// the entry nor invents a file.
#include <string>

class QWidget;

// One document of a project that lives in another subsystem's window.
class ProjectDocument
{
public:
    virtual ~ProjectDocument() = default;
    // Opens a file (empty: a new document); false when it failed (the
    // document says why).
    virtual bool Open(const std::string &path);
    virtual void Close();
    // A document is open (a file or a new one).
    virtual bool IsOpen() const { return m_open; }
    // The document's own file, empty for a new document.
    virtual std::string Path() const { return m_path; }
    // Saves to path; false when nothing was written (the old file then
    // stays). The stand-in copies its file when the path differs.
    virtual bool Save(const std::string &path);
    // The document's own file becomes path again, nothing written: a
    // save-as that failed gives each document back the file it came from.
    virtual void SetPathName(const std::string &path) { m_path = path; }
    // Its window, or null.
    virtual QWidget *Window() const { return nullptr; }

private:
    bool m_open = false;
    std::string m_path;
};

// The project's positions as the robot-operation subsystem keeps them: the
// points file's document with its window, and the teach panel.
class PositionsSide
{
public:
    virtual ~PositionsSide() = default;
    virtual ProjectDocument &Document() = 0;
    // The teach panel reloads its lists from the driver's points.
    virtual void ReloadPanel() = 0;
    // The teach panel follows a new user level.
    virtual void ArrangePanel() = 0;
};

class ProjectNeighbours
{
public:
    virtual ~ProjectNeighbours() = default;

    // The installed positions side's document, else the stand-in.
    virtual ProjectDocument &Positions();
    virtual ProjectDocument &Cell() { return m_cell; }
    // The cell was replaced by an imported one since it was opened.
    virtual bool IsCellReplaced() const { return false; }
    virtual void ClearCellReplaced() {}
    // After the cell document opened: it reads its hardware.
    virtual void ReadCellHardware() {}

    // Data dashboard: the I/O display names of a project file (empty: none).
    virtual void LoadIONames(const std::string &) {}
    virtual void SaveIONames(const std::string &) {}
    // Charts: whether the chart of axis 1..8 exists, and its option bits
    // (1 encoders, 2 position errors, 4 PWM).
    virtual bool ChartExists(int) const { return false; }
    virtual int ChartSelection(int) const { return 0; }
    virtual void SetChartSelection(int, int) {}
    virtual void SetUpCharts() {}
    virtual void StopCharts() {}
    // The position panel reloads the points, or re-arranges for the level.
    virtual void ReloadPositions();
    virtual void ArrangePositionPanel();

private:
    ProjectDocument m_positions;
    ProjectDocument m_cell;
};

// The installed services; a stand-in until a subsystem installs its own.
ProjectNeighbours &ProjectSide();
// Not owned; null restores the stand-in.
void SetProjectNeighbours(ProjectNeighbours *neighbours);
// The robot-operation subsystem's positions; not owned, null removes them.
void SetPositionsSide(PositionsSide *side);
