/*
 * Connects the program lines and the main frame with three outside devices: the vision program,
 * the XtraDrive and the Yaskawa controller. The object registers itself when constructed, and
 * callers reach it through TheDeviceServices. XtraDrive calls go to a CXtraDrive that exists only
 * between createXtraDrive and releaseXtraDrive; outside that span they do nothing or report
 * failure. That driver gets this object as its host, and the host methods at the end pass status
 * texts, stops, emergencies and log lines on to the frame or the application.
 */
#include "shell/DeviceServices.h"

#include "network/VisionLink.h"
#include "platform/core/MessageBoxService.h"
#include "programs/ProgramServices.h"
#include "services/AppMessages.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrame.h"

#include <algorithm>

namespace {

// The instance constructed last; this pointer does not own it.
DeviceServices *g_devices = nullptr;

// Null while there is no application object, so callers test the result before using it.
CMainFrame *Frame() { return theApp ? theApp->MainFrame() : nullptr; }

XtraDriveSettings ReadXtraDriveSettings()
{
    XtraDriveSettings settings;
    // Without the INI service the driver gets the default values of XtraDriveSettings.
    if (!g_iniService)
        return settings;
    const MainIniSettings &s = g_iniService->Settings();
    settings.numberOfAxes = s.xtraDriveNumberOfAxes;
    settings.comPortNumber = s.xtraDriveComPortNumber;
    settings.pollingPeriodMs = s.xtraDrivePollingPeriodMs;
    settings.homingProgramLabel = s.xtraDriveHomingProgramLabelNumber;
    settings.homingMaxDurationSec = s.xtraDriveHomingMaxDurationSec;
    settings.noConnectTimeoutCounter = s.xtraDriveNoConnectTimeoutCounter;
    return settings;
}

std::string ApplicationName()
{
    return g_iniService ? g_iniService->GetApplicationName() : std::string("Kestrane");
}

} // namespace

DeviceServices *TheDeviceServices() { return g_devices; }

DeviceServices::DeviceServices()
{
    g_devices = this;
    SetDeviceLinkServices(this);
}

DeviceServices::~DeviceServices()
{
    SetDeviceLinkServices(nullptr);
    // Cleared only while it still points here, so that destroying an older instance does not hide
    // a newer one from TheDeviceServices.
    if (g_devices == this)
        g_devices = nullptr;
}

// --- Vision ------------------------------------------------------------------

bool DeviceServices::sendVisionCommand(int code, const std::string *params,
                                       const int32_t *values, int count)
{
    const std::string text = vision::BuildCommand(code, params, values, count);
    // An empty text means that no command could be built. It is not sent, and the user sees the
    // same message as after a failed send.
    if (!text.empty() && vision::Send(text))
        return true;
    platform::MessageBox(ApplicationName(), "Can't execute command line when Glinmark is closed.",
                         platform::BoxIcon::Stop);
    return false;
}

// A reply can itself be a question. The kinds kSendXyz and kSendEnc ask for the robot's position
// and are answered at once from the driver; the other kinds go to HandleVisionAnswer with their
// numbers.
void DeviceServices::handleVisionReply(const std::string &reply)
{
    int32_t values[vision::kMaxReplyNumbers];
    int count = 0;
    const int kind = vision::ParseReply(reply, values, &count);
    if (kind == vision::kSendXyz || kind == vision::kSendEnc) {
        if (!g_programServices)
            return;
        int32_t encoders[8] = {};
        int32_t joints[8] = {};
        int32_t pose[8] = {};
        // One call fills all three arrays, though the joints are not used here. Any result but 1
        // means there is no position to report, and the question then stays unanswered.
        if (g_programServices->Driver().GetCurrentPosition(&encoders, &joints, &pose) != 1)
            return;
        vision::Send(kind == vision::kSendXyz ? vision::PositionAnswer("XYZ", pose)
                                              : vision::PositionAnswer("ENC", encoders));
        return;
    }
    HandleVisionAnswer(kind, values, count);
}

// --- XtraDrive: the frame's calls ---------------------------------------------

bool DeviceServices::createXtraDrive()
{
    // An existing driver is kept, and the call still reports success. The settings are read only
    // on creation, so changed INI values take effect after releaseXtraDrive and a new create.
    if (!m_xtraDrive)
        m_xtraDrive = std::make_unique<CXtraDrive>(ReadXtraDriveSettings(), this);
    return true;
}

// Destroys the driver, after which the calls below find none. closeXtraDrive, in contrast, closes
// it but keeps the object for further calls.
void DeviceServices::releaseXtraDrive() { m_xtraDrive.reset(); }

void DeviceServices::closeXtraDrive()
{
    if (m_xtraDrive)
        m_xtraDrive->Close();
}

void DeviceServices::xtraDriveGoOnline()
{
    if (m_xtraDrive)
        m_xtraDrive->GoOnline();
}

void DeviceServices::xtraDriveQueryStatus()
{
    if (m_xtraDrive)
        m_xtraDrive->QueryStatus();
}

bool DeviceServices::xtraDriveSetControl(int axis, int on)
{
    // False covers both a missing driver and a driver that refused; the caller cannot tell them
    // apart. The other calls of this form behave alike.
    return m_xtraDrive && m_xtraDrive->SetControl(axis, on);
}

bool DeviceServices::xtraDriveStopProgram(int axis)
{
    return m_xtraDrive && m_xtraDrive->StopProgram(axis);
}

bool DeviceServices::xtraDriveRunHomingProgram(int axis)
{
    return m_xtraDrive && m_xtraDrive->RunHomingProgram(axis);
}

bool DeviceServices::xtraDriveConnected() const
{
    return m_xtraDrive && m_xtraDrive->IsConnected();
}

// Ready means connected and with every configured axis ready; a single axis that is not ready
// makes the whole drive not ready.
bool DeviceServices::xtraDriveReady() const
{
    if (!m_xtraDrive || !m_xtraDrive->IsConnected())
        return false;
    // The configured number comes from the INI settings, so it is capped at the number of axes the
    // driver's table holds.
    const int axes = std::min(m_xtraDrive->Settings().numberOfAxes, CXtraDrive::kTableAxes);
    for (int axis = 0; axis < axes; ++axis)
        if (!m_xtraDrive->IsAxisReady(axis))
            return false;
    // With no axis configured the loop checks nothing, and without this test the drive would count
    // as ready.
    return axes > 0;
}

// --- XtraDrive: the program lines -----------------------------------------------

bool DeviceServices::xtraDriveRunProgram(int axis, uint8_t label)
{
    return m_xtraDrive && m_xtraDrive->QueueRunProgram(axis, label);
}

bool DeviceServices::xtraDriveSetVariable(int axis, int16_t number, int32_t value)
{
    return m_xtraDrive && m_xtraDrive->SetVariable(axis, number, value);
}

bool DeviceServices::xtraDriveSetArrayElement(int axis, uint16_t index, int32_t value)
{
    return m_xtraDrive && m_xtraDrive->SetArrayElement(axis, index, value);
}

bool DeviceServices::xtraDriveGetVariable(int axis, int16_t number, const std::string &variable)
{
    if (!m_xtraDrive)
        return false;
    // The name of the receiving variable goes to the driver before the request, so that it is
    // already known there when the read yields a value.
    m_xtraDrive->SetResultVariable(variable);
    return m_xtraDrive->GetVariable(axis, number);
}

bool DeviceServices::xtraDriveGetArrayElement(int axis, uint16_t index,
                                              const std::string &variable)
{
    if (!m_xtraDrive)
        return false;
    // The same order as in xtraDriveGetVariable: first the name, then the request.
    m_xtraDrive->SetResultVariable(variable);
    return m_xtraDrive->GetArrayElement(axis, index);
}

bool DeviceServices::xtraDriveCanWait(int axis) const
{
    // Axes count from 0, so with two configured axes 0 and 1 pass and 2 does not. Unlike
    // xtraDriveReady, this does not ask whether the axis is ready, only whether the drive is
    // connected.
    return m_xtraDrive && axis >= 0 && axis < m_xtraDrive->Settings().numberOfAxes
           && m_xtraDrive->IsConnected();
}

bool DeviceServices::xtraDriveProgramRunning(int axis) const
{
    return m_xtraDrive && m_xtraDrive->IsProgramRunning(axis);
}

int DeviceServices::xtraDrivePollingPeriodMs() const
{
    // The fixed 200 ms gives callers a usable period even when no driver exists.
    return m_xtraDrive ? m_xtraDrive->Settings().pollingPeriodMs : 200;
}

// --- Yaskawa controller -------------------------------------------------------

int DeviceServices::yaskawaStartJob(const char *job, bool notify)
{
    // The controller function's result code goes back unchanged, here and in the three calls
    // below, so the caller has to interpret it.
    return ::YaskawaControllerStartJob(job, notify);
}

int DeviceServices::yaskawaCopyVariable(YASKAWA_VARIABLE_TYPES type, int16_t source,
                                        int16_t target)
{
    return ::YaskawaControllerCopyVariable(type, source, target);
}

int DeviceServices::yaskawaSetVariable(YASKAWA_VARIABLE_TYPES type, int16_t number,
                                       const double *values, bool notify)
{
    return ::YaskawaControllerSetYaskawaControllerVariable(type, number, values, notify);
}

int DeviceServices::yaskawaGetVariable(YASKAWA_VARIABLE_TYPES type, int16_t number,
                                       double *values)
{
    return ::YaskawaControllerGetYaskawaControllerVariable(type, number, values);
}

// --- XtraDriveHost ----------------------------------------------------------------

bool DeviceServices::isOnLineWithController() const { return ::GetMode() == 1; }

void DeviceServices::setStatusPane(int pane, const std::string &text)
{
    // Without a main frame the text is dropped.
    if (CMainFrame *frame = Frame())
        frame->SetStatusText(pane, text);
}

void DeviceServices::stopAllPrograms()
{
    if (CMainFrame *frame = Frame())
        frame->StopAll();
}

void DeviceServices::emergency(bool on)
{
    // Both changes reach the frame as messages through its target, not as a direct method call
    // like StopAll above.
    if (CMainFrame *frame = Frame())
        frame->Target().send(on ? appmsg::WM_APP_EMERGENCY_ON : appmsg::WM_APP_EMERGENCY_OFF);
}

bool DeviceServices::storeValue(const std::string &name, int32_t value)
{
    return StoreXtraDriveValue(name, value);
}

void DeviceServices::log(int level, const std::string &text)
{
    if (theApp)
        theApp->Log().Printf(level, "%s\n", text.c_str());
}
