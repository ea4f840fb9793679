// The exports that reach the Yaskawa controller's jobs and variables directly.
// Each needs the link enabled and connected; they queue entries on the link
// and, where they wait, pump the GUI thread until their own entry is done.
#include "driver/ZR700.h"

#include "driver/DriverBridges.h"
#include "driver/DriverState.h"
#include "driver/Points.h"
#include "driver/TraceLog.h"
#include "driver/YaskawaLink.h"
#include "motion/Motion.h"

#include <cstdio>
#include <mutex>

using namespace driver;

namespace {

// Both must hold: support switched on and a live connection. The exports below test this before
// they queue, because Enqueue itself takes entries without looking at the connection.
bool LinkUp() { return STATE().yaskawaControllerSupport == 1 && YaskawaLink().connected == 1; }

// The traces run before the null checks, and a null for %s is undefined behaviour.
const char *Text(const char *name) { return name ? name : ""; }

} // namespace

int YaskawaControllerQueued() { return LinkUp() ? bridge::YaskawaQueued() : 0; }

// A result of 1 means queued, not started: the job is selected and started by a later tick, which
// reports a failure itself.
int YaskawaControllerStartJob(const char *job, bool notify)
{
    Trace(3, "YaskawaControllerStartJob. Job: %s", Text(job));
    if (!LinkUp() || !job)
        return 0;
    char file[128];
    // 115 characters plus ".JBI" make 119, the length QueueStartJob cuts to, so a long name loses
    // its own tail and not the extension.
    std::snprintf(file, sizeof file, "%.115s.JBI", job);
    YaskawaLink().QueueStartJob(file, notify);
    return 1;
}

// Returns at once; the wait itself runs when the entry reaches the front of the queue, and its
// success is told through the CommandDone callback.
int YaskawaControllerWaitJob(int16_t time)
{
    Trace(3, "YaskawaControllerWaitJob. Time: %d", time);
    if (!LinkUp())
        return 0;
    YaskawaCommand c;
    c.kind = kEntryWaitJob;
    c.param1 = time;
    YaskawaLink().Enqueue(std::move(c), false);
    return 1;
}

int YaskawaControllerCopyVariable(YASKAWA_VARIABLE_TYPES type, int16_t source, int16_t destination)
{
    Trace(3, "YaskawaControllerCopyVariable. Type: %d  Source: %d  Destination: %d", int(type),
          source, destination);
    if (!LinkUp())
        return 0;
    YaskawaCommand c;
    c.kind = kEntryCopyVariable;
    c.variableType = int16_t(type);
    c.param1 = source;
    c.param2 = destination;
    YaskawaLink().Enqueue(std::move(c), false);
    return 1;
}

int YaskawaControllerSetYaskawaControllerVariable(YASKAWA_VARIABLE_TYPES type, int16_t number,
                                                  const double *values, bool notify)
{
    Trace(3, "YaskawaControllerSetYaskawaControllerVariable. Type: %d  Number: %d", int(type),
          number);
    if (!LinkUp() || !values)
        return 0;
    // Copies 15 doubles whatever the type, so the caller's array must hold that many even for a
    // single byte.
    YaskawaLink().QueueVariableWrite(int16_t(type), number, values, notify);
    return 1;
}

int YaskawaControllerGetYaskawaControllerVariable(YASKAWA_VARIABLE_TYPES type, int16_t number,
                                                  double *values)
{
    Trace(3, "YaskawaControllerGetYaskawaControllerVariable. Type: %d  Number: %d", int(type),
          number);
    if (!LinkUp())
        return 0;
    TandrixWrapper &link = YaskawaLink();
    YaskawaCommand c;
    c.kind = kEntryReadVariable;
    c.variableType = int16_t(type);
    c.param1 = number;
    // The entry keeps its value in its own completion: a caller that gave up
    // is never written to later.
    const auto done = link.Enqueue(std::move(c), false);
    // Up to 100 passes of 100 ms, about 10 s. Without a condition PumpFor uses its whole time, so
    // even a quick answer is seen only at the end of a pass. It returns 0 at once inside another
    // link call, where no tick could serve the entry.
    for (int pass = 0; pass < 100 && !done->done; ++pass)
        if (!link.PumpFor(100))
            return 0;
    if (!done->done || !done->ok)
        return 0;
    if (values)
        values[0] = done->value;
    // Unlike a copy, a read entry sends no notice when performed, so it is sent here, after the
    // value is stored.
    int32_t zero = 0;
    STATE().Call(CallbackSlot::CommandDone, &zero);
    return 1;
}

int YaskawaControllerPutPosition(const char *vector, int16_t point)
{
    Trace(3, "YaskawaControllerPutPosition. Vector Name: %s  Point: %d", Text(vector), point);
    if (!LinkUp() || !vector)
        return 0;
    char letter = 0;
    {
        std::lock_guard lock(bridge::MotionMutex());
        if (!POINTS().FindVectorGroup(vector, point, letter)
            || !POINTS().IsPointDefined(vector, point))
            return 0;
        if (motion.m_sMotionError != 0)
            return 0;
    }
    if (letter != 'A' && letter != 'B')
        return 0;
    int32_t encoders[8] = {}, xyz[8] = {}, info = 0;
    if (!GetPointInfo(vector, point, &encoders, nullptr, &xyz, &info))
        return 0;
    double values[15] = {};
    int16_t type = YASKAWA_ROBOT_POSITION_VARIABLE;
    if (letter == 'B') {
        type = YASKAWA_BASE_POSITION_VARIABLE;
        // Group B has one count to send, in element 1; element 0 stays 0.
        values[1] = encoders[0];
    } else if (info < 0) {
        values[0] = 1;
        values[1] = 1;
        // Thousandths become whole units: 250500 is sent as 250.5.
        for (int i = 0; i < 6; ++i)
            values[2 + i] = xyz[i] / 1000.0; // [mm], [deg]
    } else {
        for (int i = 0; i < 8; ++i)
            values[1 + i] = encoders[i];
    }
    const auto done = YaskawaLink().QueueVariableWrite(type, point, values, false);
    // Waits for the whole queue, but the result comes from this write's own completion: a dropped
    // entry is done without ok, and a timed-out one is not done.
    YaskawaLink().WaitQueueEmpty();
    // The controller holds the point only when the write went through.
    return done->done && done->ok ? 1 : 0;
}
