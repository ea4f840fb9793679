/*
 * Declares the link between the program callbacks and the main frame. Set calls update what the
 * frame keeps, Show calls go to the display, and the rest ask questions or report events. The two
 * sides do not match for every value: encoder counts are shown but not kept, home switches are
 * kept but not shown, and position errors, index pulses and torque are dropped on both.
 */
#pragma once
// The main frame as the program callbacks see it: the driver's notices,
// already on the GUI thread, change the frame's images, panes and busy state
// and reach the program views.
#include "programs/ProgramCallbacks.h"

#include <memory>

class CMainFrame;
class ControllerErrorReporter;
class ErrorReporterHost;
class FrameDriver;

// Borrows the frame and the driver, which must both outlive it, and owns the error reporter
// together with its host.
class FrameCallbackSink final : public ProgramCallbackSink
{
public:
    FrameCallbackSink(CMainFrame &frame, FrameDriver &driver);
    ~FrameCallbackSink() override;

    // Every driver error goes through it.
    ControllerErrorReporter &ErrorReporter() const { return *m_reporter; }

    // Constant, because a sink cannot be made without a frame.
    bool HasMainWindow() const override { return true; }
    int16_t SystemType() const override;
    int XtraDriveAxes() const override;
    bool YaskawaControllerSupport() const override;
    int16_t DriverMode() const override;
    bool RobotHomedOnline() const override;
    int GetConfig(ConfigData &out) const override;
    int GetJaw(int16_t *millimetres) const override;
    int32_t LastGripperOpening() const override;

    void SetInputMasks(const DigitalIORecord &masks) override;
    void SetOutputMasks(const DigitalIORecord &masks) override;
    DigitalIORecord OutputMasks() const override;
    // Left empty on purpose of the interface: the counts reach the user through ShowEncoders()
    // alone.
    void SetEncoders(const AxisValues &) override {}
    void SetPositionErrors(const AxisValues &) override {}
    void SetHomeSwitches(const AxisValues &states) override;
    void SetIndexPulses(const AxisValues &) override {}
    void SetTorque(int32_t) override {}

    // The Data Dashboard, while there is one.
    void ShowEncoders(const AxisValues &counts) override;
    void ShowCartesianPosition(const AxisValues &position) override;
    void ShowJoints(const AxisValues &joints) override;
    void ShowDigitalInputs(const DigitalIORecord &masks) override;
    void ShowDigitalOutputs(const DigitalIORecord &masks) override;
    // The MHJF arm's display form (RobotType.cpp).
    AxisValues MapJointsForDisplay(const AxisValues &joints) const override;
    // Agrees with the four empty Show calls below; answering true would need bodies for them
    // first.
    bool MotionInfoVisible() const override { return false; }
    void ShowPositionErrors(const AxisValues &) override {}
    void ShowHomeSwitches(const AxisValues &) override {}
    void ShowIndexPulses(const AxisValues &) override {}
    void ShowTorque(int32_t) override {}

    // The project's 3D cell window (shell/CellServices.h).
    bool HasVirtualCell() const override;
    void SendCellNotice(const char *name, intptr_t data) override;

    bool ProgramRunning() const override;
    void DispatchInputInterrupts(const DigitalIORecord &masks) override;
    BusyOwner BusyHolder() const override;
    bool WindowMotionEnded(char group) override;
    void EndBusy() override;

    void SetStatusPane(int pane, const std::string &text) override;
    void InitializationEnded() override;
    void ShowControllerError(const ErrorRecord &error) override;
    void ControllerErrorRepeated(const ErrorRecord &error, int repeats) override;
    void HomingProgress(const HomingProgressRecord &progress) override;
    void WorkspaceDetermined(const WorkspaceRecord &result) override;
    void WorkspaceSearchEnded() override;

private:
    CMainFrame &m_frame;
    FrameDriver &m_driver;
    // Must stay declared before m_reporter. Members are built in this order and destroyed in
    // reverse, so the reporter, which is constructed on *m_errorHost, never outlives it.
    std::unique_ptr<ErrorReporterHost> m_errorHost;
    std::unique_ptr<ControllerErrorReporter> m_reporter;
};
