#pragma once
// The narrow calls that the driver's core makes into the motion object, the
// controller links and the teach pendant. Each is one line of intent; the
// parts behind them are built separately and wired in DriverBridges.cpp.
#include <cstdint>
#include <mutex>
#include <string>

namespace driver {
class DriverConfig;
}

namespace driver::bridge {

// The driver's motion lock: held around every use of the motion object and
// released around every pump and every callback.
std::recursive_mutex &MotionMutex();

// --- Motion object.
bool AnythingMoving();               // a group or an independent axis moves
bool RobotHomed();
void ClearPendingState();            // status word, pending error code, impact axis
// Hands the motion object the configuration: PC period, tick period
// (PCPeriod x VTLKPeriod / 1000 s), axis parameters and kinematics constants.
void ApplyConfiguration(const DriverConfig &config);
void LoadAxisParameters();
void SetAxisType(uint8_t axis, int16_t type);
void SetEncoderScale(uint8_t axis, int32_t noEnc90, int32_t horizPos);
void ControlAll(int on);
void SendSetPositAll();              // current encoders become the set positions
void SetHomedFlags(uint16_t mask);
uint16_t HomedFlags();
void ActualEncoders(int32_t out[8]); // [encoder counts]

// --- USB controller link (every other controller type than 100).
void UsbEmptyQueues();
void UsbEmptyOutputQueue();
int UsbStart(const std::string &deviceLink);
void UsbClose();
void UsbQueueControl(char group, int on);
bool UsbPacketsPending();
void UsbSetParameter(uint8_t axis, uint8_t number, int32_t value);
int UsbFirmwareVersion();
int UsbDeviceNumber();
char UsbCurrentMotionGroup();
int UsbEmergency();
uint8_t UsbPendantKey();
uint8_t UsbLastCommandId();
int UsbWaitQueueAcknowledged();
void UsbCancelAll();

// --- Yaskawa controller link.
// 1 connected; 0 failed, with the link's own error code or 0 when it gave none.
int YaskawaConnect(int comPort, const std::string &ipAddress, int *errorCode);
bool YaskawaConnected();
int YaskawaEmergencyInput();
void YaskawaSetEmergency(int on);
int YaskawaEmergencyFlag();
void YaskawaStopPolling();
void YaskawaHoldAndDisconnect();     // hold on, hold off, disconnect
void YaskawaCloseWindow();

// --- Teach pendant.
bool PendantActive();
void PendantShowError(uint32_t code);
int PendantTeachMode();
void PendantStop();
void PendantHandleKey(uint8_t key);

} // namespace driver::bridge
