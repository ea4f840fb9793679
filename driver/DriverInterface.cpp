// Life cycle and status exports: start-up in every mode, the two close
// operations, the configuration record and the message pumps.
#include "driver/ZR700.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverHost.h"
#include "driver/DriverLifecycle.h"
#include "driver/DriverState.h"
#include "driver/INIFile.h"
#include "driver/TraceLog.h"
#include "driver/UsbLink.h"
#include "driver/YaskawaLink.h"
#include "motion/MotionErrors.h"
#include "platform/files/BoundedCopy.h"
#include "platform/files/IniFile.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>

using namespace driver;

namespace {

// Reads the configuration files; 0 when one of them fails. The monitor
// thread skips its passes meanwhile.
int ReadConfigurationFiles()
{
    DriverConfig &config = CONFIG();
    // The caller must not hold readLock here: std::shared_mutex is not recursive, so a second lock
    // on the same thread would block for good. Startup therefore ends its own locked block before
    // calling this.
    std::unique_lock lock(config.readLock);
    return config.ReadConfiguration();
}

// Fills a fresh record for the host and passes it to the callback; a null callback is skipped.
void CallInitEnd(DriverCallback initEnd)
{
    if (!initEnd)
        return;
    ConfigData record;
    {
        // The lock covers only the filling. The callback runs after it is released, because a host
        // that calls GetConfig or EnumPeriph from there takes readLock again on the same thread.
        std::unique_lock lock(CONFIG().readLock);
        CONFIG().FillConfigData(record);
    }
    initEnd(&record);
}

} // namespace

namespace driver {

// Runs one start from callbacks to monitor thread. Failures that end it early return 0 on the
// spot, after a report in most cases; a USB link that does not open only lowers the result and
// lets the start go on. Must be called without readLock held, since several steps take it.
int Startup(int16_t mode, DriverCallback initEnd, DriverCallback error, bool wasInitialised)
{
    DriverConfig &config = CONFIG();
    DriverState &state = STATE();

    int result = 1;
    state.gripperStartTick = 0;
    state.closing = 0;

    // A driver that is not initialised needs both callbacks. Initialization with a system type
    // clears the flag beforehand, so on that path they must have been passed or stored earlier.
    if (config.initialised == 0 && (!initEnd || !error)) {
        state.ReportError(errors::kInitialization, 0);
        return 0;
    }
    state.SetCallback(CallbackSlot::InitEnd, initEnd);
    state.SetCallback(CallbackSlot::Error, error);

    {
        std::unique_lock lock(config.readLock);
        config.SetUpFolders();
        config.OpenTraceLog();
    }
    Trace(3, "Initialization. Mode: %d", mode);

    bridge::UsbEmptyQueues();

    // Leaving on-line is refused while anything moves. This is checked before mode, flags or files
    // are touched, so the running configuration stays in force.
    if (config.mode == 1 && mode != 1) {
        if (bridge::AnythingMoving()) {
            state.ReportError(errors::kMotionInProgress, 0);
            return 0;
        }
        Control('&', 0);
        // The flag as it stood before the public form cleared it, so that
        // leaving on-line keeps the positions that homing restores later.
        if (wasInitialised && bridge::RobotHomed())
            config.SaveAllAxisEncoders();
    }

    if (mode == 1) {
        bridge::ClearPendingState();
        config.mode = 1;
        state.usbReopen = 1;
    }

    // From here until the start succeeds GetMode gives 0, whatever config.mode holds, because it
    // looks at initialised first.
    config.initCommandId = 255;
    config.initialised = 0;
    config.linkUp = 0;

    if (!ReadConfigurationFiles()) {
        // Makes the next GetConfig read the files again instead of handing out what a failed
        // reading left.
        config.configLoaded = 0;
        config.mode = 0;
        // A failed start-up is a failure in every mode: no init-end call.
        state.ReportError(errors::kInvalidParameter, config.GetFailedAxis(),
                          config.parameterFault.c_str());
        return 0;
    }
    int devicesRead = 0;
    {
        std::unique_lock lock(config.readLock);
        // The speeds are read only when the device list was read; either failure ends the start.
        devicesRead = config.ReadPeripheralDevices() && config.ReadEndlessDeviceSpeeds();
    }
    if (!devicesRead) {
        config.mode = 0;
        state.ReportError(errors::kInvalidParameter, config.GetFailedAxis(),
                          config.parameterFault.c_str());
        return 0;
    }
    config.configLoaded = 1;

    // Modes 1 to 3 are taken as given. Mode 0 chooses by the flag: controllerSimulated 1 gives
    // mode 2, any other value gives mode 1. This has to come before the flag is set to 1 below, or
    // mode 0 would give 2 every time.
    if (mode >= 1 && mode <= 3)
        config.mode = mode;
    else if (mode == 0)
        config.mode = config.controllerSimulated == 1 ? 2 : 1;
    config.controllerSimulated = 1;

    {
        // Shared is enough to keep a new reading out while the values are handed over. readLock is
        // taken before the bridge is entered, which keeps the lock order of DriverConfig.
        std::shared_lock lock(config.readLock);
        bridge::ApplyConfiguration(config);
    }

    // Controller type 100 has no USB link to open. For the others a failure is reported and
    // remembered in result, but the start continues, so the init-end callback can still come
    // although 0 is returned.
    if (config.controllerType != 100 && !bridge::UsbStart(config.DriverLink)) {
        state.ReportError(errors::kInitialization, 0);
        result = 0;
    }

    state.mainIniPath = config.dataFolder + "KSTR.INI";
    INIFile yaskawa("KSTR.INI", "YaskawaController", config.dataFolder.c_str(), nullptr);
    int support = 0;
    yaskawa.GetINIFileInt("YaskawaControllerSupport", 0, &support);
    state.yaskawaControllerSupport = support;

    if (mode == 1) {
        if (state.yaskawaControllerSupport != 1) {
            state.ReportError(errors::kInitialization, 0);
            return 0;
        }
        int comPort = 0;
        yaskawa.GetINIFileInt("ComPortNumber", 0, &comPort);
        const std::string address = yaskawa.GetINIFileString("IPAddress", " ", 64);
        // The program waits TimeInit seconds for the start to end; the
        // start ends a moment before, so that its own report comes first.
        INIFile general("KSTR.INI", "GENERAL", config.dataFolder.c_str(), nullptr);
        int timeInit = 15;
        general.GetINIFileInt("TimeInit", 15, &timeInit);
        // In milliseconds, one second less than TimeInit and never under one second: 15 gives
        // 14000, while 1 would give 0 and is raised to 1000.
        const int limitMs = std::max(timeInit * 1000 - 1000, 1000);
        int linkError = 0;
        if (!bridge::YaskawaConnect(comPort, address, &linkError, limitMs)) {
            // Ended for a close: the program goes, no report is wanted.
            if (bridge::YaskawaStartEnded())
                return 0;
            const std::string foreign = bridge::YaskawaForeignPeer();
            // A wrong address, a controller that is off and a slow one are
            // told apart: the report names the peer and what went wrong.
            const std::string failure = bridge::YaskawaLinkFailure();
            // The most specific cause wins: a link error code first, then a foreign peer, then a
            // described link failure, and the plain no-response report only when none of them is
            // known.
            if (linkError)
                state.ReportError(uint32_t(linkError), 0);
            else if (!foreign.empty())
                state.ReportError(errors::kNoControllerResponse, 0, foreign.c_str(),
                                  TandrixWrapper::kForeignAnswer);
            else if (!failure.empty())
                state.ReportError(errors::kNoControllerResponse, 0, failure.c_str(),
                                  TandrixWrapper::kLinkFailure);
            else
                state.ReportError(errors::kNoControllerResponse, 0);
            return 0;
        }
        if (bridge::YaskawaConnected()) {
            // Set before the init-end callback below, so that a host asking GetMode from inside it
            // already sees the on-line mode.
            config.initialised = 1;
            config.linkUp = 1;
            state.pendantAutoMode = 1;
            // Cleared before the input is looked at, so an emergency left from an earlier run is
            // dropped and one that is active now is reported afresh.
            config.emergencyLatched = 0;
            if (bridge::YaskawaEmergencyInput()) {
                bridge::YaskawaSetEmergency(1);
                state.ReportError(errors::kEmergencyOn, 0);
            }
            bridge::SendSetPositAll();
            CallInitEnd(state.GetCallback(CallbackSlot::InitEnd));
            state.homedMask = 255;
            bridge::SetHomedFlags(255);
            // Taken after the callback has returned, so host code never runs with imageMutex held.
            std::lock_guard lock(state.imageMutex);
            state.homingProgress.marker = 64;
            state.homingProgress.value = 0;
        }
    }

    // A start in mode 2 or 3 gives up a Yaskawa connection that is still open. Otherwise
    // IsOnLineOk would find it connected and switch the mode back to 1. Polling stops before the
    // disconnect, as in CloseControllerConnection.
    if ((mode == 2 || mode == 3) && state.yaskawaControllerSupport == 1
        && bridge::YaskawaConnected()) {
        bridge::YaskawaStopPolling();
        bridge::YaskawaHoldAndDisconnect();
    }

    // Comes after the configuration is read and applied, so a newly started thread makes its first
    // pass on complete values.
    if (!config.StartMonitorThread()) {
        config.mode = 0;
        return 0;
    }

    if (mode == 1) {
        config.initCommandId = bridge::UsbLastCommandId();
        state.homedMask = bridge::HomedFlags();
    } else {
        // Off-line there is no controller to wait for, so the driver counts as initialised at
        // once. linkUp stays 0, and CloseVTLK then does not wait for packets.
        config.initialised = 1;
        state.pendantAutoMode = 1;
        config.emergencyLatched = 0;
        bridge::SendSetPositAll();
        bridge::ControlAll(1);
        CallInitEnd(state.GetCallback(CallbackSlot::InitEnd));
    }
    return result;
}

// Pumps the host's events once, and on-line first looks at the pendant. Returns 0 when the host
// has no main window; the pendant key is handled even then.
int PumpMessagesDuringMotion()
{
    if (IsOnLineOk()) {
        DriverState &state = STATE();
        const uint8_t key = bridge::UsbPendantKey();
        // Only a change of key is acted on, so a key held down over many calls is handled once.
        if (key != state.lastPendantKey) {
            state.lastPendantKey = key;
            // Besides 0x47 and 0x4F, this passes codes whose low six bits are 33 with bit 0x40
            // clear: 0x21 and 0xA1 pass, 0x61 and 0xE1 do not. Other keys are remembered but not
            // handled.
            if (key == 0x47 || key == 0x4F || ((key & 0x3F) == 33 && !(key & 0x40)))
                bridge::PendantHandleKey(key);
        }
    }
    if (!Host().HasMainWindow())
        return 0;
    Host().PumpMessages();
    return 1;
}

// Pumps at least once, even for zero or negative ms, and returns the result of the last pump. The
// loop adds no sleep of its own between rounds.
int PumpMessagesFor(int ms)
{
    const int64_t start = Host().TickMs();
    int result = 1;
    do {
        result = MyPumpMessages();
    } while (Host().TickMs() - start < ms);
    return result;
}

} // namespace driver

// Selects the robot type, stores it in the settings and then runs Startup; type 0 keeps the
// current one. If the start fails, the former type is put back both in memory and in the settings.
int Initialization(int16_t mode, int16_t systemType, DriverCallback initEnd, DriverCallback error)
{
    DriverConfig &config = CONFIG();
    DriverState &state = STATE();
    state.pendingEndChecks = 0;
    // Kept because the next line clears the flag, and Startup needs the old value to decide
    // whether homed positions are saved.
    const bool wasInitialised = config.initialised == 1;
    config.initialised = 0;

    int16_t oldType = config.SystemType;
    std::string oldFile = config.ConfigFile;
    int accepted = 1;
    std::string damagedFile; // why a settings file refused the type
    {
        std::unique_lock lock(config.readLock);
        config.SetUpFolders();
        if (systemType != 0) {
            // No axes means the settings have not been read yet. The old type and file are taken
            // again after the reading, since it may replace the values captured above.
            if (config.NoOfAxis < 1)
                config.ReadMainSettings();
            oldType = config.SystemType;
            oldFile = config.ConfigFile;
            std::string file;
            // A type without a configuration file name is refused with damagedFile still empty, so
            // the call returns 0 without a report.
            accepted = DriverConfig::GetRobotConfigFileName(systemType, file);
            if (accepted) {
                config.SystemType = systemType;
                config.ConfigFile = file;
                accepted = config.WriteCurrentSystemType();
                if (!accepted) {
                    damagedFile = config.parameterFault;
                    config.SystemType = oldType;
                    config.ConfigFile = oldFile;
                }
            }
        }
        // Opened here already (once the controller type is known), so that
        // the first entry line is kept too.
        config.OpenTraceLog();
    }
    Trace(3, "Initialization. Mode: %d  System type: %d", mode, systemType);
    if (!accepted) {
        // A settings file that refuses the type is a failure the caller hears
        // of, with the file and the reason: without a report it would wait for
        // an end that never comes.
        if (!damagedFile.empty()) {
            // Startup, which normally stores the callbacks, is not reached on this path, so the
            // caller's error callback is stored here for the report to reach it.
            if (error)
                state.SetCallback(CallbackSlot::Error, error);
            state.ReportError(errors::kInvalidParameter, 0, damagedFile.c_str());
        }
        return 0;
    }

    // A null callback means the one stored by an earlier start.
    if (!initEnd)
        initEnd = state.GetCallback(CallbackSlot::InitEnd);
    if (!error)
        error = state.GetCallback(CallbackSlot::Error);

    const int result = Startup(mode, initEnd, error, wasInitialised);
    // Also taken when only the USB link failed to open, since Startup returns 0 then too.
    if (result == 0 && systemType != 0) {
        std::unique_lock lock(config.readLock);
        config.SystemType = oldType;
        config.ConfigFile = oldFile;
        config.WriteCurrentSystemType();
    }
    return result;
}

int Initialization(int16_t mode, DriverCallback initEnd, DriverCallback error)
{
    return Startup(mode, initEnd, error, CONFIG().initialised == 1);
}

// Ends a controller start that is waiting in Startup, which then returns 0 without a report.
void EndControllerStart() { bridge::YaskawaEndStart(); }

void CloseControllerConnection()
{
    DriverConfig &config = CONFIG();
    DriverState &state = STATE();
    // Joined before anything is torn down: no pass may run into a host that
    // unregisters its callbacks right after this call.
    config.StopMonitorThread();
    state.SetCallback(CallbackSlot::Homing, nullptr);
    if (state.yaskawaControllerSupport == 1) {
        bridge::YaskawaStopPolling();
        if (bridge::YaskawaConnected()) {
            bridge::YaskawaHoldAndDisconnect();
            Host().SleepMs(500);
        }
        bridge::YaskawaCloseWindow();
    }
}

void CloseVTLK()
{
    DriverConfig &config = CONFIG();
    DriverState &state = STATE();
    // Stays 1 until the next Startup clears it.
    state.closing = 1;
    if (config.mode == 1 && config.initialised == 1 && bridge::RobotHomed())
        config.SaveAllAxisEncoders();
    // Emptied before '&' is queued below; in the other order that command would be thrown away
    // with the rest.
    bridge::UsbEmptyOutputQueue();
    bridge::PendantStop();
    Trace(3, "Close VTLK...");
    bridge::UsbQueueControl('&', 0);
    config.StopMonitorThread();
    // Waits at most 100 times 100 ms, ten seconds, for pending packets to leave, and not at all
    // when the link is down.
    for (int i = 0; i < 100 && config.linkUp == 1 && bridge::UsbPacketsPending(); ++i)
        Host().SleepMs(100);
    Host().SleepMs(200);
    bridge::UsbClose();
}

int GetConfig(ConfigData &out)
{
    Trace(3, "Get Config");
    DriverConfig &config = CONFIG();
    std::unique_lock lock(config.readLock);
    // The files are read only on the first call or after a failed start. An initialised driver has
    // read them already, so its values are used as they are.
    if (config.configLoaded == 0) {
        config.SetUpFolders();
        if (config.initialised == 1
            || (config.ReadConfiguration() && config.ReadPeripheralDevices()))
            config.configLoaded = 1;
        else
            return 0; // the caller's record stays as it was
    }
    config.FillConfigData(out);
    return 1;
}

int SetConfig(ConfigData, DriverCallback)
{
    Trace(3, "Set Config");
    return 1;
}

int16_t GetMode()
{
    const DriverConfig &config = CONFIG();
    return config.initialised == 1 ? config.mode.load() : int16_t(0);
}

int EnumPeriph(int16_t index, int16_t systemType, char *name, uint32_t size)
{
    DriverConfig &config = CONFIG();
    std::unique_lock lock(config.readLock);
    const auto &devices = config.peripheralDevices;
    // The index counts from 1: with three devices 1 to 3 are valid, and 4 returns 0, which lets a
    // caller enumerate until the first 0. A type other than the current one gives 0 as well.
    if (systemType != config.SystemType || devices.empty() || index < 1
        || size_t(index) > devices.size() || !name || size == 0)
        return 0;
    bounded::Copy(name, size, devices[size_t(index) - 1]);
    return 1;
}

// More than a query: it also brings config.mode into line with the link. A connected Yaskawa
// controller sets mode 1, and a lost link turns 1 into 2.
int IsOnLineOk()
{
    DriverConfig &config = CONFIG();
    // Tests run the USB controller's path on its simulator: on-line as set.
    if (usb::OnLineOverride() && config.mode == 1)
        return 1;
    if (STATE().yaskawaControllerSupport == 1 && bridge::YaskawaConnected()) {
        config.mode = 1;
        return 1;
    }
    // Only on-line drops to simulation: off-line stays off-line.
    int16_t online = 1;
    // Compare and exchange in one atomic step: 1 becomes 2, while 0, 2 and 3 stay, and a mode
    // stored by another thread in between is not overwritten.
    config.mode.compare_exchange_strong(online, 2);
    return 0;
}

int IsEmergency()
{
    if (STATE().yaskawaControllerSupport == 1 && bridge::YaskawaConnected())
        return bridge::YaskawaEmergencyFlag();
    return bridge::UsbEmergency();
}

int IsTeachMode() { return bridge::PendantTeachMode(); }

int GetVersion(uint32_t *out)
{
    Trace(3, "Get Version");
    if (!IsOnLineOk())
        return 0;
    // On-line the number is handed out even when it is 0, and the return value tells whether it is
    // usable. Off-line the caller's variable is left alone.
    const int version = bridge::UsbFirmwareVersion();
    if (out)
        *out = uint32_t(version);
    return version != 0 ? 1 : 0;
}

int GetUSBDeviceNumber(int32_t *out)
{
    if (!IsOnLineOk())
        return 0;
    if (out)
        *out = bridge::UsbDeviceNumber();
    return 1;
}

int GetDeviceLinkName(char *out, uint32_t size)
{
    if (!out || size == 0)
        return 0;
    out[0] = '\0';
    std::string folder;
    {
        // Only the folder is copied under the lock; the settings file is opened after its release.
        // The folders are set up here so the call also works before any start.
        std::unique_lock lock(CONFIG().readLock);
        if (CONFIG().dataFolder.empty())
            CONFIG().SetUpFolders();
        folder = CONFIG().dataFolder;
    }
    INIFile ini("VTLK.INI", "General", folder.c_str(), nullptr);
    bounded::Copy(out, size, ini.GetINIFileString("DriverLink", "", 260));
    return 1;
}

int WaitVTLKCommunication()
{
    Trace(3, "WaitVTLKCommunication call");
    if (!IsOnLineOk())
        return 0;
    const int result = bridge::UsbWaitQueueAcknowledged();
    Trace(3, "WaitVTLKCommunication done");
    return result;
}

int GetMotionStatus(uint8_t, int32_t *)
{
    // Off-line the answer is 1 without asking the USB link.
    if (!IsOnLineOk())
        return 1;
    const char group = bridge::UsbCurrentMotionGroup();
    return group == '&' || group == 'A' || group == 'B' ? 1 : 0;
}

void USBDeviceArrival()
{
    Trace(3, "USB Device Arrival");
    // Only raises the flag that an on-line start raises too; nothing is opened in this call.
    STATE().usbReopen = 1;
}

void USBDeviceRemoved() { Trace(3, "USB Device Removed"); }

void USBDeviceQueryRemove() { Trace(3, "USB Device Query Remove"); }

// The plain pump, without the pendant handling of PumpMessagesDuringMotion; PumpMessagesFor
// repeats it.
int MyPumpMessages()
{
    if (!Host().HasMainWindow())
        return 0;
    Host().PumpMessages();
    return 1;
}

int SetCommandNotifHandler(DriverCallback callback)
{
    Trace(3, "SetCommandNotifHandler");
    STATE().SetCallback(CallbackSlot::CommandDone, callback);
    return 1;
}

int CloseCommandNotifHandler()
{
    Trace(3, "CloseCommandNotifHandler");
    STATE().SetCallback(CallbackSlot::CommandDone, nullptr);
    return 1;
}
