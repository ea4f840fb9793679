// The exports that drive the USB controller's axes open-loop.
#include "driver/TraceLog.h"
#include "driver/UsbLink.h"
#include "driver/ZR700.h"

using driver::Trace;
using driver::usb::USBLINK;

int MoveTorque(const int32_t *pwm, int16_t count)
{
    if (count != 8 || !pwm) {
        Trace(3, "Move Torque fail");
        return 0;
    }
    Trace(3, "Move Torque: %5ld %5ld %5ld %5ld %5ld %5ld %5ld %5ld", long(pwm[0]), long(pwm[1]),
          long(pwm[2]), long(pwm[3]), long(pwm[4]), long(pwm[5]), long(pwm[6]), long(pwm[7]));
    long values[8];
    for (int i = 0; i < 8; ++i)
        values[i] = pwm[i];
    USBLINK().SetTorquePwmAll(values, 8);
    // The caller learns whether the mode change was queued at all.
    return USBLINK().SendMode(1, '&');
}

int MoveTorque(uint8_t axis, int32_t pwm)
{
    Trace(3, "MoveTorque. Axis: %ld   PWM: %ld", long(axis), long(pwm));
    if (axis > 7)
        return 0;
    USBLINK().SetTorquePwm(axis, pwm);
    USBLINK().SendMode(1, axis);
    return 1;
}
