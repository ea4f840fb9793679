#pragma once
// The procedures that home one axis on the USB controller: searches of the
// home switch and of the motor's index pulse, of a hard stop by impact, the
// final offset move and the small steps that find the switch's edge. They
// run in the caller's thread and block it; the USB link's thread fills the
// found positions they poll and runs the tick that plays their moves. None
// holds the motion lock while it waits.
#include "motion/EncoderVector.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace driver::homing {

// Enables the final edge search of the velocity-search types; set whenever
// the controller settings are read.
extern std::atomic<int> fineSearch;

int16_t HomeAxisProcedure(uint8_t axis);
// One axis homed on the controller as the homing sequences do it: impact
// watch off while the procedure runs, the search cancelled afterwards, and on
// success the axis's count 0 at the home and its homed flag set.
int16_t HomeAxisOnController(uint8_t axis);
int16_t HomeAxisFixedStep(uint8_t axis, int keepOffset);

// switchPar, pulsePar: -1 do not watch, else the state that ends the search.
int16_t MoveAndSearch(uint8_t axis, int32_t encDelta, double speed, double accel, double jerk,
                      int32_t *found, int switchPar, int pulsePar, int checkAbort);
int16_t SearchHardHome(uint8_t axis, int32_t encDelta, double speed, double accel, double jerk,
                       int32_t impactThreshold, int32_t *found, int checkAbort);
int16_t OffsetAx(uint8_t axis, int32_t offset);
int16_t LittleMove(uint8_t axis, int32_t offset);
int16_t StepToHomeSwitchEdge(uint8_t axis, int wantedState, int positive);
int16_t WaitHomeSwitchState(uint8_t axis, int wanted);
// The engine of the SearchHomeSwitchAndIndexPulse export.
int16_t SearchHomeSwitchAndIndexPulse(uint8_t axis, int32_t velocity, int32_t *found, int switchPar,
                                      int pulsePar);

// The open (1) or close (0) search of the servo gripper on the controller:
// the jaws run until they stall, which counts as success. 0 or the code.
int16_t OpenCloseServoGripper(int open, int searchArgument);

bool IsHomingStepTimedOut(uint8_t axis);
bool IsBeyondMaxDistance(uint8_t axis, int32_t start);
bool IsAxisStalled(uint8_t axis, int32_t previous);
int WaitReplyValueChange(int32_t value);
void RestartStepTimer();

// Coupled axes of a differential wrist: the extra target changes when axis a
// moves by b counts (target[a] itself included), and the axes that mode,
// position and velocity commands of axis a also address.
void ApplyCoupledOffsets(uint8_t axis, int32_t offset, EncoderVector &target);
std::vector<uint8_t> CoupledSet(uint8_t axis);

} // namespace driver::homing
