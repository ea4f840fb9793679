#pragma once
// The main frame as the program windows and command dialogs see it. It is
// made before the frame exists and asks the application for the frame on
// every call, so it answers safely before creation and after closing.
#include "programs/ProgramHost.h"

class CKestraneApp;
class FrameDriver;

class FrameProgramHost final : public ProgramHost
{
public:
    // The driver calls go through the application's driver, as start-up's do.
    FrameProgramHost(CKestraneApp &app, FrameDriver &driver)
        : m_app(app)
        , m_driver(driver)
    {}

    QWidget *mainWindow() const override;
    bool isBusy() const override;
    int16_t userLevel() const override;
    bool isInsertMode() const override;
    void toggleInsertMode() override;
    void setStatusText(int pane, const std::string &text) override;
    void setProjectModified() override;
    bool isStationDriverMode() const override;
    std::string commandHint(int id, bool mini) const override;
    int getConfig(ConfigData &out) const override;
    int deletePoints(const char *vector) const override;
    int nextPoint(const char *vector, int16_t point, int16_t *next) const override;
    void beep() const override;
    // The task is idle again (GeneratedRuns.cpp).
    void taskWindowClosed(CProgramView *view) override;
    // The screen layouts do not track the window yet.
    void mainProgramWindowMoved() override {}
    bool mainProgramWindowClosing() override;
    void setBusy(bool busy) override;
    bool isRobotHomed() const override;
    void logMessage(int level, const std::string &text) override;
    void subProgramEnded(int runMode) override;
    // The positions window arrives later; until then nothing to reload.
    void refreshPositions() override {}
    void sendStopCommand() override;
    void clearOpenAndRunRequest() override;
    int setDigitalOutput(int16_t output, bool on) override;
    void postFrameMessage(uint32_t message, const std::string &text) override;
    platform::ScriptHost *scriptHost() const override;
    int operateGripper(int open) override;
    void setGripperState(int16_t state) override;
    void setHomingKind(int16_t kind) override;
    bool isVirtualCellMismatch() const override;
    bool hasConnectedPeripheral() const override;
    void cellSetAxisToZero(int axis) override;
    bool sendOutsideControlState(int on, std::string &error) override;
    int digitalInput(int index) const override;
    bool isHomeSwitchWatchRunning() const override;
    int32_t homeSwitch(int index) const override;
    void readHomeSwitchesOnce() override;
    void showVariableInStatus(const std::string &name, int32_t value) override;
    void bringToForeground() override;
    void tone(int hertz, int milliseconds) const override;
    void runSubroutineAsTask(const std::string &name) override;
    // Motion commands.
    void stopAllPrograms() override;
    void forwardErrorToCellManager(const std::string &text, int16_t runMode, int code) override;
    int defineVectors(const char *vectorA, const char *vectorB) override;
    int runSubProgram(int runKind, const std::string &name, const std::string &vectorPrefix,
                      const ProgramLineList &lines) override;
    // flow2
    void addMessageLine(const std::string &date, const std::string &time,
                        const std::string &text) override;
    int useParameterSet(const std::string &name) override;
    int setParameterValue(const std::string &axisName, const std::string &key,
                          const std::string &value) override;
    void sendRunRequest(int runKind, const ProgramRunRequest &request) override;
    void editScriptFile(const std::string &path) override;
    std::string documentsFolder() const override;
    // The positions window, when visible, and the teach panel reload.
    bool reloadVisiblePositions() override;

private:
    CKestraneApp &m_app;
    FrameDriver &m_driver;
};
