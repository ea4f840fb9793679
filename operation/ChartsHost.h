#pragma once
// What the axis charts need of the main frame, the settings and the driver.
// The program's one is DriverChartsHost; tests give a small fake.
#include "operation/ChartsFeed.h"

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

enum class ChartsIcon { None, Error, Information, Question };
enum ChartsButtons { kChartsOk = 0, kChartsYesNo = 4 };
enum ChartsAnswer { kChartsAnswerOk = 1, kChartsAnswerYes = 6, kChartsAnswerNo = 7 };

class ChartsHost
{
public:
    virtual ~ChartsHost() = default;

    // Language texts; a missing text gives its key.
    virtual std::string text(const char *section, const char *key) const = 0;
    virtual std::string applicationCaption() const = 0;

    virtual int chartsDrawPeriod() const = 0; // [ms]
    virtual int historyFileLines() const = 0;
    // Where a recording named without a folder goes: the open project's
    // folder, else the documents folder.
    virtual std::string recordingFolder() const = 0;
    // The $CURRENT parameter file of axis 1..8; empty when the axis has none.
    virtual std::string axisParameterFile(int axis) const = 0;

    virtual bool isSimulationMode() const = 0;
    virtual bool isOnLineMode() const = 0;
    virtual bool isRobotHomed() const = 0;
    virtual void setPrinting(bool printing) = 0;

    // The driver's watches, with the charts' feed as their callbacks.
    virtual void watchEncoders() = 0;
    virtual void watchPositionErrors() = 0;
    virtual void watchTorque(int axisIndex) = 0; // 0..7
    // End the watches unless another window still needs them.
    virtual void releasePositionErrorWatch() = 0;
    virtual void releaseTorqueWatch() = 0;
    virtual void lockTorqueAxis(int lock, int axisIndex) = 0;
    // The newest values the driver reported (GUI thread).
    virtual charts::LiveValues liveValues() = 0;

    virtual uint32_t tickCount() const = 0; // [ms]
    virtual int messageBox(QWidget *parent, const std::string &text, ChartsIcon icon,
                           int buttons) = 0;
    virtual void beep() = 0;
    // An "open" file dialog; empty when cancelled.
    virtual std::string chooseFile(QWidget *parent, const std::string &title,
                                   const std::string &filter, const std::string &folder) = 0;
};

// The program's host: the settings service, the driver library and the main
// frame's parts given as functions by the shell.
struct ChartsFrameHooks
{
    std::function<bool()> robotHomed;
    std::function<void(bool)> setPrinting;
    std::function<void(int, int)> lockTorqueAxis;
    // Whether Movement Information still needs the error or torque watch.
    std::function<bool()> motionInfoWatches;
    // The callbacks the frame gives the driver for the three watches.
    DriverCallback frameEncoders = nullptr;
    DriverCallback framePositionErrors = nullptr;
    DriverCallback frameTorque = nullptr;
    std::function<std::string()> recordingFolder;
    // The user's parameter folder, holding the sets; empty: the settings'.
    std::string parameterFolder;
};

class DriverChartsHost final : public ChartsHost
{
public:
    explicit DriverChartsHost(ChartsFrameHooks hooks);

    std::string text(const char *section, const char *key) const override;
    std::string applicationCaption() const override;
    int chartsDrawPeriod() const override;
    int historyFileLines() const override;
    std::string recordingFolder() const override
    {
        return m_hooks.recordingFolder ? m_hooks.recordingFolder() : std::string();
    }
    std::string axisParameterFile(int axis) const override;
    bool isSimulationMode() const override;
    bool isOnLineMode() const override;
    bool isRobotHomed() const override;
    void setPrinting(bool printing) override;
    void watchEncoders() override;
    void watchPositionErrors() override;
    void watchTorque(int axisIndex) override;
    void releasePositionErrorWatch() override;
    void releaseTorqueWatch() override;
    void lockTorqueAxis(int lock, int axisIndex) override;
    charts::LiveValues liveValues() override { return charts::TakeLiveValues(); }
    uint32_t tickCount() const override;
    int messageBox(QWidget *parent, const std::string &text, ChartsIcon icon,
                   int buttons) override;
    void beep() override;
    std::string chooseFile(QWidget *parent, const std::string &title, const std::string &filter,
                           const std::string &folder) override;

private:
    ChartsFrameHooks m_hooks;
};
