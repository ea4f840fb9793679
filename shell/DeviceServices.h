#pragma once
// The outside devices of the cell network as the frame and the program lines
// reach them: the vision program and the XtraDrive drives, and the driver's
// Yaskawa controller functions for the program lines. main() makes one and
// keeps it installed for the program's life.
#include "network/XtraDrive.h"
#include "programs/DeviceLinkServices.h"

#include <memory>
#include <string>

class DeviceServices final : public DeviceLinkServices, public XtraDriveHost
{
public:
    DeviceServices();
    ~DeviceServices() override;

    // --- The frame's calls -------------------------------------------------
    void handleVisionReply(const std::string &reply);
    bool createXtraDrive();
    void releaseXtraDrive();
    void closeXtraDrive();
    void xtraDriveGoOnline();
    void xtraDriveQueryStatus();
    bool xtraDriveSetControl(int axis, int on);
    bool xtraDriveStopProgram(int axis);
    bool xtraDriveRunHomingProgram(int axis);
    bool xtraDriveConnected() const;
    // Every axis with state is ready (homing may start).
    bool xtraDriveReady() const;
    CXtraDrive *XtraDrive() const { return m_xtraDrive.get(); }

    // --- DeviceLinkServices -------------------------------------------------
    bool sendVisionCommand(int code, const std::string *params, const int32_t *values,
                           int count) override;
    bool xtraDriveExists() const override { return m_xtraDrive != nullptr; }
    bool xtraDriveRunProgram(int axis, uint8_t label) override;
    bool xtraDriveSetVariable(int axis, int16_t number, int32_t value) override;
    bool xtraDriveSetArrayElement(int axis, uint16_t index, int32_t value) override;
    bool xtraDriveGetVariable(int axis, int16_t number, const std::string &variable) override;
    bool xtraDriveGetArrayElement(int axis, uint16_t index, const std::string &variable) override;
    bool xtraDriveCanWait(int axis) const override;
    bool xtraDriveProgramRunning(int axis) const override;
    int xtraDrivePollingPeriodMs() const override;
    int yaskawaStartJob(const char *job, bool notify) override;
    int yaskawaCopyVariable(YASKAWA_VARIABLE_TYPES type, int16_t source,
                            int16_t target) override;
    int yaskawaSetVariable(YASKAWA_VARIABLE_TYPES type, int16_t number, const double *values,
                           bool notify) override;
    int yaskawaGetVariable(YASKAWA_VARIABLE_TYPES type, int16_t number, double *values) override;

    // --- XtraDriveHost ------------------------------------------------------
    bool isOnLineWithController() const override;
    void setStatusPane(int pane, const std::string &text) override;
    void stopAllPrograms() override;
    void emergency(bool on) override;
    bool storeValue(const std::string &name, int32_t value) override;
    void log(int level, const std::string &text) override;

private:
    std::unique_ptr<CXtraDrive> m_xtraDrive;
};

// The installed services, or null.
DeviceServices *TheDeviceServices();
