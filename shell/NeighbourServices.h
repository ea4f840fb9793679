#pragma once
// What the main frame and the start-up need from the robot-operation, the
// virtual-cell and the cell-network subsystems. The frame owns their windows
// but does not know them: each subsystem installs its own services object
// and fills in the windows it builds. Until then every call has a harmless
// default and a window that is not built yet is an empty placeholder.
#include <QWidget>

#include <cstdint>
#include <string>

// The frame's tool windows of those subsystems, by their dialog templates.
enum class NeighbourWindow : int {
    DataDashboard = 376,
    JogControl = 171,
    TeachPanel = 542,
    Messages = 227,
    RobotPicture = 265,
    TeachOnePosition = 0,
    SetParameters = 313,
    HomingProgress = 229,
    HomingDiagnostic = 347,
    CartesianCalibration = 351,
    RobotWorkspace = 360,
};

enum class OutsideLink { Krc, Fanuc };

// The Messages window's grid as the frame's commands use it; row 0 is the
// header row.
class MessagesGrid
{
public:
    virtual ~MessagesGrid() = default;
    virtual int rowCount() const = 0;
    virtual void setRowCount(int rows) = 0;
    // Selected rows, first and last, or -1 when nothing is selected.
    virtual int firstSelectedRow() const = 0;
    virtual int lastSelectedRow() const = 0;
    virtual void removeRow(int row) = 0;
    virtual void clearSelection() = 0;
};

class NeighbourServices
{
public:
    virtual ~NeighbourServices() = default;

    // A tool window made hidden as a child of parent; null when the
    // subsystem has none yet (the frame then uses a placeholder).
    virtual QWidget *createWindow(NeighbourWindow which, QWidget *parent) { return nullptr; }
    // The Messages window's grid, when the window is built.
    virtual MessagesGrid *messagesGrid(QWidget *messagesWindow) { return nullptr; }
    // After the Jog Control is shown: its speed buttons follow level and speed.
    virtual void updateJogButtons(QWidget *jogControl) {}
    // Every jog of the Jog Control and the Robot Movement picture stops.
    virtual void stopJogging() {}

    // Virtual cell and monitoring.
    virtual bool isVirtualCellEnabled() const;
    // Opens the Charts document at start-up; its window, when one is made.
    virtual QWidget *openChartsDocument(QWidget *frame) { return nullptr; }
    // The system type changed: the charts, the robot picture, Jog Control and
    // the parameter-set editor follow the new robot.
    virtual void robotTypeChanged() {}
    // The frame is made: the parameter sets take their start state (the
    // delivered set is the current and the selected one); the editor's window
    // is made later.
    virtual void prepareParameterSets() {}
    // The driver is about to start: the parameter-set editor's selected set
    // becomes the current one, which the driver's start-up reads.
    virtual void applySelectedParameterSet() {}
    // The driver's start-up was asked for and has read its configuration, or
    // has refused it with a report of its own (refused: off-line, where a
    // refusal is always the driver's report on a file it could not take).
    virtual void driverStartUpAsked(bool refused) {}
    // A homing progress byte (255 start, 1-8 axis, 64 end) for the homing window.
    virtual void homingProgress(uint8_t status) {}
    // The Teach Panel and an open positions window read the driver's points
    // again (the teach pendant may have changed them); the window's project
    // is then marked modified.
    virtual void reloadPositions() {}

    // Cell network and outside devices.
    // The vision program's reply (copy-data 999).
    virtual void handleVisionReply(const std::string &reply) {}
    // Closing: the KRC and Fanuc sockets when connected, the XtraDrive window.
    virtual void closeKrcSocket() {}
    virtual void closeFanucSocket() {}
    virtual void closeXtraDrive() {}
    // Start-up: false when the XtraDrive link cannot be initialised.
    virtual bool createXtraDrive() { return true; }
    virtual void releaseXtraDrive() {}
    virtual void releaseKrcLink() {}
    // The 3D cell window is open. Programs run only with one; until the
    // virtual cell installs its services there is no such window to ask,
    // and runs are not held back.
    virtual bool isCellWindowOpen() const { return true; }
    // The cell window's model starts again from the cell file.
    virtual void resetCellModel() {}

    // The KRC and Fanuc controllers: an asynchronous connect gives 0 when
    // connected at once, 10035 while under way, else the socket error.
    virtual int connectOutsideController(OutsideLink, QWidget *frame) { return 0; }
    virtual bool isOutsideControllerConnected(OutsideLink) const { return false; }
    virtual void disconnectOutsideController(OutsideLink) {}
    // Control state and stop: 0 sent, else the socket error (the KRC link's
    // own text in error when it refuses).
    virtual int sendOutsideControlState(OutsideLink, int on, std::string &error) { return 0; }
    virtual int sendOutsideStop(OutsideLink) { return 0; }
    // The XtraDrive drives ([XtraDrive] NumberOfAxes above 0): false when
    // the drive refused.
    virtual void xtraDriveGoOnline() {}
    virtual void xtraDriveQueryStatus() {}
    virtual bool xtraDriveSetControl(int axis, int on) { return true; }
    virtual bool xtraDriveStopProgram(int axis) { return true; }
    virtual bool xtraDriveRunHomingProgram(int axis) { return true; }
    virtual bool xtraDriveConnected() const { return false; }
    virtual bool xtraDriveReady() const { return false; }

    // Station-driver mode: its document, window and the setup file.
    virtual QWidget *openStationDocument(QWidget *frame) { return nullptr; }
    virtual void loadStationSetup() {}
    // The station driver's mode as it runs now; -1 without a station driver.
    virtual int stationMode() const { return -1; }
    // The station driver's new session; false without a station driver.
    virtual bool startStationSession() { return false; }
    // An error report for the cell manager through the station driver (text,
    // error code, program line); false without a station driver.
    virtual bool forwardErrorToStation(const std::string &text, int code, int line)
    {
        return false;
    }
    // Every run stops for the reason given (an emergency): the station
    // driver starts none of its waiting tasks after it.
    virtual void stopStationRuns(const std::string &reason) {}
};

// The services installed by the subsystems; a default object until then.
NeighbourServices &Neighbours();
// Not owned; null restores the default.
void SetNeighbourServices(NeighbourServices *services);
