// Digital and analog I/O exports. The images are shared with the monitor
// thread and the USB link thread; every update happens under the state's
// image lock, so a change bit set here is never lost to a concurrent clear.
#include "driver/DigitalIO.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/TraceLog.h"
#include "motion/MotionErrors.h"

#include <mutex>
#include <string>

using namespace driver;

namespace driver::io {

// The change bit is written both ways: changed false clears it, it does not leave it as it was.
// With states 0x01, n 3 and both flags true, bit is 0x08, states becomes 0x09 and changes gains
// 0x08.
int SetBit(DigitalIORecord &r, int n, bool on, bool changed)
{
    // This has to come before the shift, as shifting a 32-bit word by a negative count or by 32
    // and more is undefined.
    if (n < 0 || n > 31)
        return 0;
    const uint32_t bit = 1u << n;
    r.states = on ? (r.states | bit) : (r.states & ~bit);
    r.changes = changed ? (r.changes | bit) : (r.changes & ~bit);
    return 1;
}

int SetValue(AnalogIORecord &r, int n, int32_t value)
{
    if (n < 0 || n > 3)
        return 0;
    r.values[n] = value;
    r.changed[n] = 1;
    return 1;
}

// The range test runs before the shift, so a bit number outside 0..31 reads as off. Bit(0x05, 2)
// shifts to 1 and is true.
bool Bit(uint32_t word, int n) { return n >= 0 && n < 32 && ((word >> n) & 1); }

bool DrivesDevice(int output)
{
    // The bounds are tested first, so the name table is read at 0..16 only and a higher output
    // counts as driving no device.
    return output >= 0 && output < 17 && CONFIG().outputDrivenDevices[output][0] != '\0';
}

} // namespace driver::io

namespace {

bool YaskawaEnabled() { return STATE().yaskawaControllerSupport == 1; }

// The upper bound is included: callers pass 31 for digital numbers, 3 for analog inputs and 1 for
// analog outputs.
bool InRange(int n, int last) { return n >= 0 && n <= last; }

// Sets the output's image bit with its change bit, calls the output callback
// with the image and clears the change bit again.
void ReportOutputAtOnce(int output, bool on, bool traced)
{
    DriverState &state = STATE();
    DigitalIORecord copy;
    {
        std::lock_guard lock(state.imageMutex);
        io::SetBit(state.outputs, output, on, true);
        // The callback gets this snapshot, so the image lock is free while it runs and other
        // threads can go on updating the image.
        copy = state.outputs;
    }
    if (traced)
        Trace(3, "Notification. Digital Outs: 0x%04x  Changes: 0x%04x", copy.states, copy.changes);
    state.Call(CallbackSlot::DigitalOutputs, &copy);
    std::lock_guard lock(state.imageMutex);
    // Only this output's bit is cleared. Change bits that another thread set during the callback
    // stay for their own report.
    state.outputs.changes &= ~(1u << output);
}

} // namespace

// Inputs set by ForceDigitalInput are in the same image, so the mask contains them as well. A null
// pointer gives 0.
int GetDigitalInputs(uint32_t *mask)
{
    Trace(3, "Get Digital Input");
    if (!mask)
        return 0;
    std::lock_guard lock(STATE().imageMutex);
    *mask = STATE().inputs.states;
    return 1;
}

int GetDigitalOutputs(uint32_t *mask)
{
    Trace(3, "Get Digital Output");
    if (!mask)
        return 0;
    std::lock_guard lock(STATE().imageMutex);
    *mask = STATE().outputs.states;
    return 1;
}

// The output number is 0-based here, while the configuration and the Yaskawa calls count from 1.
// After the checks for reserved outputs, one of three ways is taken: Yaskawa connected, Yaskawa
// enabled without a connection, or the USB controller.
int SetDigitalOutput(int16_t output, int32_t on, int32_t immediate)
{
    Trace(3, "SetDigitalOutput. IONumber: %d  IsOn: %d  IsImmediate: %d", output, on, immediate);
    if (!InRange(output, 31))
        return 0;
    DriverConfig &config = CONFIG();
    DriverState &state = STATE();
    const std::string number = std::to_string(output + 1);
    // The gripper operations drive the pneumatic gripper's output.
    const int online = IsOnLineOk();
    // A configured number of 0 reserves nothing. With DigOutputNumber 5 and Gripper 0, output 4 is
    // refused, on-line or in mode 2.
    if ((online == 1 || config.mode == 2) && config.Gripper == 0 && config.DigOutputNumber > 0
        && config.DigOutputNumber == output + 1) {
        state.ReportError(errors::kGripperOutputAssigned, 0, number.c_str());
        return 0;
    }
    if (IsOnLineOk() == 1 && config.SystemType == 141 && config.WarningLightDigOutputNumber > 0
        && config.WarningLightDigOutputNumber == output + 1) {
        state.ReportError(errors::kWarningLightOutputAssigned, 0, number.c_str());
        return 0;
    }

    if (YaskawaEnabled() && bridge::YaskawaConnected()) {
        if (io::DrivesDevice(output)) {
            int input = -1;
            bool stopState = false;
            {
                std::lock_guard lock(state.imageMutex);
                // The lowest input enabled as interrupt wins. Its stop state is read under the
                // same lock, so the two belong together.
                for (int i = 0; i < config.NoOfDigInp && i < 32; ++i) {
                    if (io::Bit(state.interruptInputs.states, i)) {
                        input = i;
                        stopState = io::Bit(state.stopOverInputs.states, i);
                        break;
                    }
                }
            }
            // The link is used after the image lock is released, because the wait for its queue
            // would otherwise hold up every thread that needs the image. The queue is waited for
            // before the output itself is set.
            if (input >= 0) {
                bridge::YaskawaWriteByte(89, input + 1);
                bridge::YaskawaWriteByte(88, stopState ? 1 : 0);
                bridge::YaskawaWriteByte(87, output + 1);
                bridge::YaskawaWaitQueueEmpty();
            }
        }
        bridge::YaskawaSetPolling('O', 0);
        bridge::YaskawaSetOutput(output + 1, on, immediate);
        ReportOutputAtOnce(output, on != 0, true);
        return 1;
    }
    // Without a connection nothing is sent; only the image and the callback follow the request.
    if (YaskawaEnabled()) {
        ReportOutputAtOnce(output, on != 0, false);
        return 1;
    }
    // The USB call takes the whole word, so it is copied under the lock with the other outputs in
    // it: with 0x0001 set, switching output 2 on sends 0x0005. The change bit stays set here and
    // no callback is made.
    uint32_t word = 0;
    {
        std::lock_guard lock(state.imageMutex);
        io::SetBit(state.outputs, output, on != 0, true);
        word = state.outputs.states;
    }
    bridge::UsbSendOutputWord(word);
    Trace(3, "SetDigitalOutput done");
    return 1;
}

// Marks an input as forced, which ForceDigitalInput requires. Removing the mark does not touch the
// input's state in the image, so the last forced value stays until something else writes it.
int ForceStatusDigitalInput(int16_t input, int32_t forced)
{
    Trace(3, "Force Status Digital Input. IONumber: %d  IsOn: %d", input, forced);
    if (!InRange(input, 31))
        return 0;
    std::lock_guard lock(STATE().imageMutex);
    io::SetBit(STATE().forcedInputs, input, forced != 0, false);
    return 1;
}

int GetForceStatusDigitalInput(uint32_t *mask)
{
    if (!mask)
        return 0;
    std::lock_guard lock(STATE().imageMutex);
    *mask = STATE().forcedInputs.states;
    return 1;
}

int ForceDigitalInput(int16_t input, int32_t on)
{
    Trace(3, "Force Digital Input. IONumber: %d  IsOn: %d", input, on);
    if (!InRange(input, 31))
        return 0;
    DriverState &state = STATE();
    std::lock_guard lock(state.imageMutex);
    // Test and write share one lock, so the forced mark cannot be removed between them.
    if (!io::Bit(state.forcedInputs.states, input))
        return 0;
    io::SetBit(state.inputs, input, on != 0, true);
    return 1;
}

// Only the exact value 1 selects a side; other values leave that image and its callback alone.
int SimulClearDigIO(int32_t inputs, int32_t outputs)
{
    DriverState &state = STATE();
    if (inputs == 1) {
        DigitalIORecord copy;
        {
            std::lock_guard lock(state.imageMutex);
            // All change bits are set, so the callback sees every input as changed, even those
            // that were off already. The outputs below are reported with no change bits.
            state.inputs = {0, 0xFFFFFFFFu};
            copy = state.inputs;
        }
        state.Call(CallbackSlot::DigitalInputs, &copy);
    }
    if (outputs == 1) {
        DigitalIORecord copy;
        {
            std::lock_guard lock(state.imageMutex);
            state.outputs = {0, 0};
            copy = state.outputs;
        }
        state.Call(CallbackSlot::DigitalOutputs, &copy);
    }
    return 1;
}

// SetDigitalOutput searches this mask for the input it sends along with a device output.
int SetDigitalInputInterruptAvailability(int16_t input, int32_t enable)
{
    Trace(3, "SetDigitalInputInterruptAvailability. InputNumber: %d  IsEnable: %d", input + 1,
          enable);
    if (!InRange(input, 31))
        return 0;
    {
        // The lock ends with this block, before the wait for the link's queue.
        std::lock_guard lock(STATE().imageMutex);
        io::SetBit(STATE().interruptInputs, input, enable != 0, false);
    }
    if (YaskawaEnabled() && bridge::YaskawaConnected()) {
        bridge::YaskawaWriteByte(93, enable == 1 ? 1 : 0);
        bridge::YaskawaWaitQueueEmpty();
    }
    return 1;
}

int DigitalInputInterruptMotionStopover(int16_t input, int32_t changeStatus)
{
    Trace(3, "DigitalInputInterruptMotionStopover. IONumber: %d  IsInputChangeStatus: %d", input,
          changeStatus);
    if (!InRange(input, 31))
        return 0;
    std::lock_guard lock(STATE().imageMutex);
    // The state bit holds the given input state, and the set change bit tells this call from its
    // Cease counterpart, which writes the state too but clears the change bit.
    io::SetBit(STATE().stopOverInputs, input, changeStatus != 0, true);
    return 1;
}

int CeaseDigitalInputInterruptMotionStopover(int16_t input, int32_t changeStatus)
{
    Trace(3, "CeaseDigitalInputInterruptMotionStopover. IONumber: %d  IsInputChangeStatus: %d",
          input, changeStatus);
    if (!InRange(input, 31))
        return 0;
    std::lock_guard lock(STATE().imageMutex);
    io::SetBit(STATE().stopOverInputs, input, changeStatus != 0, false);
    return 1;
}

int GetAnalogInput(int16_t input, uint32_t *value)
{
    Trace(3, "Get Analog Input. IONumber: %d", input);
    if (!InRange(input, 3) || !value)
        return 0;
    // The cast keeps the bit pattern, so a stored -1 is read as 0xFFFFFFFF.
    std::lock_guard lock(STATE().imageMutex);
    *value = uint32_t(STATE().analogInputs.values[input]);
    return 1;
}

int SetAnalogOutput(int16_t output, uint32_t value)
{
    Trace(3, "Set Analog Output. IONumber: %d  Value: %d", output, int32_t(value));
    if (!InRange(output, 1))
        return 0;
    // In mode 1 the value goes to the USB controller and the image is not written here; in the
    // other modes only the image takes it.
    if (CONFIG().mode == 1) {
        bridge::UsbSetAnalogOutput(output, int32_t(value));
        return 1;
    }
    std::lock_guard lock(STATE().imageMutex);
    io::SetValue(STATE().analogOutputs, output, int32_t(value));
    return 1;
}

int ForceStatusAnalogInput(int16_t input, int32_t forced)
{
    Trace(3, "Force Status Analog Input. IONumber: %d  IsOn: %d", input, forced);
    if (!InRange(input, 3))
        return 0;
    std::lock_guard lock(STATE().imageMutex);
    // The marks are bits 0..3 of a digital record, one for each analog input, and their change
    // bits stay clear.
    io::SetBit(STATE().forcedAnalogInputs, input, forced != 0, false);
    return 1;
}

int GetForceStatusAnalogInput(uint32_t *mask)
{
    if (!mask)
        return 0;
    std::lock_guard lock(STATE().imageMutex);
    *mask = STATE().forcedAnalogInputs.states;
    return 1;
}

int ForceAnalogInput(int16_t input, uint32_t value)
{
    Trace(3, "Force Analog Input. IONumber: %d  Value: %d", input, int32_t(value));
    if (!InRange(input, 3))
        return 0;
    DriverState &state = STATE();
    std::lock_guard lock(state.imageMutex);
    // An input not marked by ForceStatusAnalogInput is refused, so a measured value is not
    // overwritten by mistake.
    if (!io::Bit(state.forcedAnalogInputs.states, input))
        return 0;
    io::SetValue(state.analogInputs, input, int32_t(value));
    return 1;
}
