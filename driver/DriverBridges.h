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
// released around every pump and every callback. It comes after
// DriverConfig::readLock: never take readLock while holding it.
std::recursive_mutex &MotionMutex();

// --- Motion object.
bool AnythingMoving(); // a group or an independent axis moves
bool RobotHomed();
void ClearPendingState(); // status word, pending error code, impact axis
// Hands the motion object the configuration: PC period, tick period
// (PCPeriod x VTLKPeriod / 1000 s), axis parameters and kinematics constants.
void ApplyConfiguration(const DriverConfig &config);
void LoadAxisParameters();
void SetAxisType(uint8_t axis, int16_t type);
void SetEncoderScale(uint8_t axis, int32_t noEnc90, int32_t horizPos);
void ControlAll(int on);
void SendSetPositAll(); // current encoders become the set positions
void SetHomedFlags(uint16_t mask);
uint16_t HomedFlags();
void ActualEncoders(int32_t out[8]); // [encoder counts]
// Tells the host of a group-A move that the planners started under the motion
// lock. Call it with the lock released: it may run the host's callback.
void NotifyMotionStart();
// One motion tick with the driver's host and the USB link's set-point queue;
// the caller holds MotionMutex. Returns the tick's result code.
uint16_t ProcessMotionTick();
// The simulated cell's judge of the robot's next set-points (nullptr: none).
void SetCellGuard(int (*guard)(const int32_t (*joints)[8]));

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
void UsbWaitExecuted(); // until the queue has been executed
void UsbClearBuffer(char group);
void UsbSendOutputWord(uint32_t states);
uint32_t UsbInputWord();
bool UsbStopOverLatched(int input); // a motion stop-over latched for the input
void UsbAcknowledgeInput(int input);
uint8_t UsbSwitchByte(); // home switches or index pulses
int32_t UsbPwm(uint8_t axis);
int32_t UsbAnalogInput(int input);
int32_t UsbAnalogOutput(int output);
void UsbSetAnalogOutput(int output, int32_t value);
bool UsbTakeMotionBufferEmpty(); // the "motion buffer empty" report, cleared
bool UsbOutputQueueEmpty();

// --- Yaskawa controller link.
// 1 connected; 0 failed, with the link's own error code or 0 when it gave none.
// The start gives up after limitMs [ms].
int YaskawaConnect(int comPort, const std::string &ipAddress, int *errorCode, int limitMs);
bool YaskawaConnected();
// After a failed start: the peer (address:port) that answered outside the
// controller's protocol, or empty.
std::string YaskawaForeignPeer();
// After a failed start: why the link failed, naming the peer, or empty.
std::string YaskawaLinkFailure();
// Ends the on-line start under way at once (see EndControllerStart).
void YaskawaEndStart();
// After a failed start: true when YaskawaEndStart ended it.
bool YaskawaStartEnded();
int YaskawaEmergencyInput();
void YaskawaSetEmergency(int on);
int YaskawaEmergencyFlag();
void YaskawaStopPolling();
void YaskawaHoldAndDisconnect(); // hold on, hold off, disconnect
void YaskawaCloseWindow();
// Queues a job move of the resident job (entry type of the link's queue, the
// point numbers, the speed in the job's unit); 1 queued, 0 refused.
int YaskawaQueueJobMove(int entryType, int16_t point, int16_t point2, int32_t speed);
// Queues a write of a controller variable (fifteen values), without a
// notification; 1 queued, 0 refused.
int YaskawaQueueVariableWrite(int variableType, int16_t number, const double values[15]);
// Queue operations of the link; GUI thread only.
void YaskawaResetAndCancel(); // at once, not queued
void YaskawaEmptyQueue();
void YaskawaServoAtFront(int on);
void YaskawaStopAtFront(); // none when the controller is held already
void YaskawaStartJob(const std::string &jobFile);
void YaskawaWaitQueueEmpty();
// Waits until no hold is queued: the controller has said that it holds.
void YaskawaWaitHeld();
// Entries still queued for the controller (0 off-line).
int YaskawaQueued();
void YaskawaWriteByte(int variable, int value);
void YaskawaSetOutput(int output, int on, int immediate); // output from 1
void YaskawaSetPolling(char what, int on);                // 'P' positions, 'I' inputs, 'O' outputs
bool YaskawaOutputPolling();
// True while a queued or running move keeps the link from taking a jog (and
// without a link). YaskawaStartJog forgets the settling of an earlier jog and
// reads the controller's position at once; 0 when that read failed.
bool YaskawaJogBusy();
int YaskawaStartJog();
// Queues a jog: its target written into `variable`, then the job move there
// (entry type of the link's queue); 1 queued, 0 refused. YaskawaJogReleased,
// before the release's Stop, has a jog not started by then said to the user.
int YaskawaQueueJog(int variableType, int16_t variable, const double values[15], int entryType,
                    int32_t speed);
void YaskawaJogReleased();
uint32_t YaskawaOutputStates();
// From the monitor thread: hands the link's part of a stop or of a control
// change to the GUI thread, which owns the link. Safe from any thread.
void YaskawaPostStop();
void YaskawaPostControl(int on);

// --- Teach pendant.
bool PendantActive();
void PendantShowError(uint32_t code);
int PendantTeachMode();
void PendantStop();
void PendantHandleKey(uint8_t key);
void PendantShowControl(uint16_t mask);
void PendantMotionEnd(char group);
void PendantEmergencyDisplay(int on);

} // namespace driver::bridge
