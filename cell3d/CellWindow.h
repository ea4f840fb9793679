#pragma once
// The 3D cell window: the project's work cell shown in the 3D control, with
// the "3D Image" commands. Two kinds: the main one belongs to the project (it
// relays the driver's state to the control and hands the cell's hardware to
// the driver; closing only hides it), a view-only one shows a cell file and
// takes no commands.
//
// CCellSimDoc keeps the cell file, the control and the state its views share;
// CCellSimFrame is the MDI child with the commands and the relay of text
// commands; CCellSimView hosts the control and takes its lines and notices;
// CCellSimSubView is a drawing pane of the control.
#include "cell3d/CellHardware.h"
#include "cell3d/CellRelay.h"

#include "platform/sim3d/view/CDLx3DSim.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CellDriver;
class CellWindowHost;
class CCellSimFrame;
class CCellSimView;
class QPainter;
class QPrinter;
class QSplitter;
class QStatusBar;

class CCellSimDoc
{
public:
    CCellSimDoc(CellDriver &driver, CellWindowHost &host, bool viewOnly);
    ~CCellSimDoc();

    CDLx3DSim &Control() { return m_control; }
    CellRelay &Relay() { return m_relay; }
    bool IsViewOnly() const { return m_viewOnly; }

    // Records the path and opens the cell in the control; false when the
    // control cannot open it (after a message box).
    bool OnOpenDocument(const std::string &path);
    void ClearCellPath();
    void SetCellPath(const std::string &path);
    std::string CellPath() const { return m_folder + m_file; }
    bool OpenCell();
    // Gripper, peripheral axes and output devices of the cell to the driver.
    CellHardwareResult ReadCellHardware();

    void AddPane(sim3d::PaneHandle pane) { m_panes.push_back(pane); }
    const std::vector<sim3d::PaneHandle> &Panes() const { return m_panes; }
    uint32_t TextLineWindow() const { return m_textLineWindow; }
    sim3d::CameraRecord &Camera() { return m_camera; }
    const std::array<std::string, CellHardware::kMaxAxes> &AxisFiles() const { return m_axisFiles; }

    // "INIT" mode of the driver's: 1 on-line, 2 simulation, 0 otherwise.
    int16_t InitMode() const;
    // Puts the model's robot where the driver has it (after an opening or a
    // reset, which put it at home).
    void ShowDriverJoints();
    // One box naming the objects the last loading of the cell left out.
    void ReportLeftOutObjects();

private:
    CellDriver &m_driver;
    CellWindowHost &m_host;
    CDLx3DSim m_control;
    CellRelay m_relay;
    std::string m_folder; // ends in a separator
    std::string m_file;
    bool m_viewOnly;
    std::vector<sim3d::PaneHandle> m_panes;
    uint32_t m_textLineWindow = 0;
    sim3d::CameraRecord m_camera;
    std::array<std::string, CellHardware::kMaxAxes> m_axisFiles;
};

// A drawing pane: the control draws into it and takes its mouse.
class CCellSimSubView final : public QWidget
{
public:
    CCellSimSubView(CCellSimDoc &doc, QWidget *parent);
};

// Hosts the control and receives its lines and notices.
class CCellSimView final : public QWidget, public sim3d::Lx3DSimHost
{
public:
    CCellSimView(CCellSimDoc &doc, CCellSimFrame &frame, QWidget *parent);
    ~CCellSimView() override;

    // Creates the control with the next control number; false when it
    // cannot be made.
    bool CreateControl();
    CCellSimDoc &Document() { return m_doc; }

    // Lx3DSimHost
    void ControlTextLine(const std::string &line) override;
    int32_t ControlNotice(uint32_t message, int32_t lParam, const std::string &text) override;

    // Draws the scene for a printer's painter.
    bool PrintScene(QPainter &painter);
    // The same onto a page of the printer; false when nothing was printed,
    // with the reason when a file could not be written.
    bool PrintScene(QPrinter &printer, std::string &problem);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CCellSimDoc &m_doc;
    CCellSimFrame &m_frame;
};

class CCellSimFrame final : public QWidget
{
public:
    // The send-robot options: a selection 0 to 3 and four values each, in the
    // order pitch, roll, Z offset, offset above point.
    struct SendOptions
    {
        std::array<int, 4> selection{0, 0, 1, 1};
        std::array<std::array<int32_t, 4>, 4> values{
            {{-90, 0, 0, 0}, {0, -90, 0, 0}, {10, 20, 30, 0}, {50, 100, 150, 0}}};
    };

    // The frame opens nothing: OnOpenDocument follows.
    CCellSimFrame(CellDriver &driver, CellWindowHost &host, bool viewOnly,
                  QWidget *parent = nullptr);
    ~CCellSimFrame() override;

    // Opens the cell file; false when it failed (the window is then unusable).
    bool OnOpenDocument(const std::string &path);
    CCellSimDoc &Document() { return *m_doc; }
    CCellSimView *View() const { return m_view; }
    bool IsViewOnly() const { return m_viewOnly; }
    // The control exists (its creation may fail).
    bool HasControl() const { return m_controlReady; }
    SendOptions &SendRobotOptions() { return m_sendOptions; }

    void ResetModel();
    void LoadCellFile();
    // The picture to the printer the user chooses (to that PDF file when
    // pdfPath is set, without the dialog); a failure is said in a box.
    void PrintView(const QString &pdfPath = {});
    // The preview's Print fails as PrintView does, with one box.
    void PrintPreviewView();
    // A text command for the control (the relay's rules apply); always 0.
    int OnSendCellCommand(const char *word, intptr_t data);

    // The "3D Image" commands: false for a command the frame does not take.
    bool OnCommand(int id);
    // Enabled and check state of a command; false when the frame has none.
    bool UpdateCommand(int id, bool &enabled, bool &checked);

    // The status bar pane's text (LINEMSG).
    QString StatusText() const;
    QStatusBar *StatusBar() const { return m_statusBar; }

    // An object of the scene was picked (index; -1 a weld segment). The
    // object dialogs install it.
    void SetObjectNotice(std::function<void(int index)> handler)
    {
        m_objectNotice = std::move(handler);
    }
    void ObjectNotice(int index);

    // Opens a file with a fresh control count: the second control made since
    // the start gets window id 2.
    static int NextControlId();
    static void ResetControlCount();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void SayNotPrinted(const QString &where, std::string problem);
    void ToggleMouseMode(int16_t mode);
    void ToggleLabelMode(int16_t mode);
    sim3d::PaneHandle ActivePane();
    bool HasObject(const char *name);

    CellDriver &m_driver;
    CellWindowHost &m_host;
    bool m_viewOnly;
    std::unique_ptr<CCellSimDoc> m_doc;
    CCellSimView *m_view = nullptr;
    QSplitter *m_split = nullptr;
    QStatusBar *m_statusBar = nullptr;
    bool m_controlReady = false;
    bool m_watchingHost = false;
    SendOptions m_sendOptions;
    std::function<void(int)> m_objectNotice;
};
