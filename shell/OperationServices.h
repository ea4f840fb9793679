#pragma once
// The robot-operation windows as the frame finds them: the Jog Control, the
// Robot Movement picture and the teach panel as tool windows, the project's
// positions document and window, the Hardware Setup and the positions
// commands. main() makes one before the application and keeps it installed
// for the program's life.
#include "shell/NeighbourServices.h"
#include "shell/ProjectNeighbours.h"

#include <memory>

class FrameOperationHost;
class OperationDriver;
class OperationWindows;
class PositionsDocument;
class ParameterSets;
class CDlgSetParamEx;

class OperationServices final : public NeighbourServices, public PositionsSide
{
public:
    // driver: null for the driver library.
    explicit OperationServices(OperationDriver *driver = nullptr);
    ~OperationServices() override;

    OperationWindows &Windows() const { return *m_windows; }
    // The parameter sets, once the Set Parameters window is made; else null.
    ParameterSets *Parameters() const;

    // NeighbourServices
    QWidget *createWindow(NeighbourWindow which, QWidget *parent) override;
    MessagesGrid *messagesGrid(QWidget *messagesWindow) override;
    void updateJogButtons(QWidget *jogControl) override;
    void stopJogging() override;
    bool isCellWindowOpen() const override;
    void resetCellModel() override;
    QWidget *openStationDocument(QWidget *frame) override;
    void loadStationSetup() override;
    int stationMode() const override;
    bool startStationSession() override;
    bool forwardErrorToStation(const std::string &text, int code, int line) override;
    void stopStationRuns(const std::string &reason) override;
    // The KRC and Fanuc controllers: forwarded to the outside services.
    int connectOutsideController(OutsideLink link, QWidget *frame) override;
    bool isOutsideControllerConnected(OutsideLink link) const override;
    void disconnectOutsideController(OutsideLink link) override;
    int sendOutsideControlState(OutsideLink link, int on, std::string &error) override;
    int sendOutsideStop(OutsideLink link) override;
    void closeKrcSocket() override;
    void closeFanucSocket() override;
    void releaseKrcLink() override;
    // The vision program and the XtraDrive drives, forwarded to the device
    // services (shell/DeviceServices).
    void handleVisionReply(const std::string &reply) override;
    void closeXtraDrive() override;
    bool createXtraDrive() override;
    void releaseXtraDrive() override;
    void xtraDriveGoOnline() override;
    void xtraDriveQueryStatus() override;
    bool xtraDriveSetControl(int axis, int on) override;
    bool xtraDriveStopProgram(int axis) override;
    bool xtraDriveRunHomingProgram(int axis) override;
    bool xtraDriveConnected() const override;
    bool xtraDriveReady() const override;
    // The parameter editor restores the default set of the new robot.
    void robotTypeChanged() override;
    void prepareParameterSets() override;
    void applySelectedParameterSet() override;
    void driverStartUpAsked(bool refused) override;
    // A homing progress byte for the homing window.
    void homingProgress(uint8_t status) override;
    void reloadPositions() override;

    // PositionsSide
    ProjectDocument &Document() override;
    void ReloadPanel() override;
    void ArrangePanel() override;

private:
    void WireCommands();

    std::unique_ptr<FrameOperationHost> m_host;
    std::unique_ptr<OperationWindows> m_windows;
    std::unique_ptr<PositionsDocument> m_document;
    bool m_wired = false;
    std::unique_ptr<ParameterSets> m_parameterSets;
    CDlgSetParamEx *m_parameterEditor = nullptr;
    ParameterSets &EnsureParameterSets();
    void WireSetupCommands();
};

// The installed services, or null.
OperationServices *TheOperationServices();
