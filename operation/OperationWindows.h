#pragma once
// The robot-operation windows of the main frame: the project's positions
// document and window, view-only positions windows, the Jog Control and
// Robot Movement windows, the teach panel and the hardware set-up. The shell
// makes one and hands the frame's requests to it.
#include <QPointer>

#include <memory>
#include <string>

class CDlgEditPosition;
class CDlgImage;
class CDlgMMove;
class CPosDoc;
class CPosFrame;
class OperationDriver;
class OperationHost;
class QWidget;

class OperationWindows
{
public:
    OperationWindows(OperationDriver &driver, OperationHost &host);
    ~OperationWindows();

    OperationDriver &Driver() const { return m_driver; }
    OperationHost &Host() const { return m_host; }

    // --- The project's positions -------------------------------------------
    // Opens the project's positions document (an empty path: a new one) in a
    // window of its own; false when the file was refused (the document said
    // why) and no document stays open.
    bool OpenPositions(const std::string &path);
    void ClosePositions();
    // False when the points file was not written.
    bool SavePositions(const std::string &path);
    bool IsPositionsOpen() const { return m_positions != nullptr; }
    std::string PositionsPath() const;
    CPosDoc *Positions() const { return m_positions.get(); }
    CPosFrame *PositionsFrame() const;
    // After a change of the stored points: the document reloads (marking the
    // project modified) when its window exists, and the teach panel reloads.
    void PositionsChanged();
    // The same, only when the positions window is visible: true when it was.
    bool ReloadVisiblePositions();
    // The stored points are the same but their joint and Cartesian values
    // are not (the axes' zero counts changed): the list and the teach panel
    // show them again, the project unchanged.
    void PositionValuesChanged();
    // The points file shown read-only, the robot's own points kept aside.
    CPosFrame *ViewPointsFile(const std::string &path, const std::string &title);

    // --- Tool windows --------------------------------------------------------
    QWidget *CreateJogControl(QWidget *parent);
    QWidget *CreateRobotPicture(QWidget *parent);
    QWidget *CreateTeachPanel(QWidget *parent);
    CDlgMMove *JogControl() const;
    CDlgImage *RobotPicture() const;
    CDlgEditPosition *TeachPanel() const;
    // Stop-all and impacts: both jog windows stop.
    void StopJogs();
    // The level changed or the panel is enabled again.
    void ArrangeTeachPanel();
    void ReloadTeachPanel();

    // The modal Hardware Setup dialog; true when it was accepted.
    bool RunHardwareSetup(QWidget *parent);

private:
    OperationDriver &m_driver;
    OperationHost &m_host;
    std::unique_ptr<CPosDoc> m_positions;
    QPointer<CPosFrame> m_positionsFrame;
    QPointer<CDlgMMove> m_jog;
    QPointer<CDlgImage> m_picture;
    QPointer<CDlgEditPosition> m_teach;
};
