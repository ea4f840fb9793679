// The KRC and Fanuc controller commands: hand a pick or place or a
// subprogram run to the controller, and wait for its notices.
#include "platform/core/TickClock.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/ProgramWaits.h"
#include "programs/RobotLinkServices.h"
#include "services/INIFileService.h"

namespace {

// The order of the values matters: ExecuteRobotLinks treats each code below 310 as KRC. The 310
// and 312 codes are also passed on as wait kinds, so they must equal their WaitKind values.
constexpr int16_t kKrcPickOrPlace = 300;
constexpr int16_t kKrcWaitNotification = 301;
constexpr int16_t kKrcRunSubprogram = 302;
constexpr int16_t kFanucPickOrPlace = 310;
constexpr int16_t kFanucWaitNotification = 311;
constexpr int16_t kFanucRunSubprogram = 312;

// Stands in while no services are set, so callers of RobotLinks always get a usable reference.
RobotLinkServices g_disconnected;
RobotLinkServices *g_links = nullptr;

uint64_t NowMs() { return uint64_t(platform::TickClock::global().nowMs()); }

} // namespace

RobotLinkServices &RobotLinks() { return g_links ? *g_links : g_disconnected; }

void SetRobotLinkServices(RobotLinkServices *services) { g_links = services; }

// Returns 0 when the line fails and 1 when it is done or waiting. On 1, either PostContinue was
// called here or a wait was started that OnTimer will end; doing both would continue the program
// twice.
int CProgramView::ExecuteRobotLinks(ProgramLine &line)
{
    ShowCommandInStatus(line);
    RobotLinkServices &links = RobotLinks();
    // Set anew for each line, before any wait starts, so the timer asks the same link that
    // receives this command.
    m_waits->SetDeviceLinks(&links);
    const bool pickOrPlace = line.code == kKrcPickOrPlace || line.code == kFanucPickOrPlace;
    const bool krc = line.code < kFanucPickOrPlace;

    switch (line.code) {
    case kKrcPickOrPlace:
    case kKrcRunSubprogram:
    case kFanucPickOrPlace:
    case kFanucRunSubprogram: {
        RobotTask task;
        // Parameters in their order; the subprogram text is taken as it is.
        if (pickOrPlace) {
            int32_t *numbers[6];
            numbers[0] = &task.taskId;
            numbers[1] = &task.partId;
            numbers[2] = &task.deviceId;
            numbers[3] = &task.positions[0];
            numbers[4] = &task.positions[1];
            numbers[5] = &task.positions[2];
            // Index 3 is left out because it holds the subprogram text: numbers[3] is filled from
            // parameter 4, numbers[5] from parameter 6. A parameter that fails ends the line
            // before anything is sent.
            const int index[6] = {0, 1, 2, 4, 5, 6};
            for (int i = 0; i < 6; ++i)
                if (!EvaluateParameter(line.Parameter(index[i]), numbers[i], true))
                    return 0;
            task.subprogram = line.Parameter(3);
        } else {
            // Here the subprogram text sits at index 1, so the three task parameters come from 2,
            // 3 and 4.
            const int index[4] = {0, 2, 3, 4};
            int32_t *targets[4] = {&task.taskId, &task.parameters[0], &task.parameters[1],
                                   &task.parameters[2]};
            for (int i = 0; i < 4; ++i)
                if (!EvaluateParameter(line.Parameter(index[i]), targets[i], true))
                    return 0;
            task.subprogram = line.Parameter(1);
        }
        // Skipping counts as success: the program goes on without sending or waiting.
        if (!krc && !links.FanucConnected()) {
            m_services.Host().logMessage(
                1, "Fanuc controller is not connected: the line is skipped\n");
            PostContinue();
            return 1;
        }
        int error = 0;
        // Unlike Fanuc, a missing KRC connection is only logged; the result of the link call
        // decides whether the line fails.
        if (krc) {
            if (!links.KrcConnected())
                m_services.Host().logMessage(
                    1, "KRC controller is not connected: the task is not sent\n");
            error = pickOrPlace ? links.KrcPickOrPlace(task) : links.KrcRunSubprogram(task);
        } else {
            error = pickOrPlace ? links.FanucPickOrPlace(task) : links.FanucRunSubprogram(task);
        }
        // 10035 is let through like 0, so the line goes on as if the task was sent; other nonzero
        // codes are shown and fail it.
        if (error != 0 && error != 10035) {
            ShowErrorBox(FormatLanguageText(Text("ApplicationErrors", "SocketFailedToSend"),
                                            {int32_t(error)}),
                         false);
            return 0;
        }
        // KRC lines continue as soon as the task is handed over; a program that needs the outcome
        // waits with a separate 301 line. Fanuc lines stay here until the acknowledge or its
        // time-out.
        if (krc) {
            PostContinue();
            return 1;
        }
        m_waits->StartFanucAcknowledgeWait(
            line.code, NowMs(), m_services.Settings().Settings().fanucAcknowledgeMaxTimeoutMs);
        return 1;
    }
    case kKrcWaitNotification:
    case kFanucWaitNotification: {
        int32_t code = 0;
        if (!EvaluateParameter(line.Parameter(0), &code, true))
            return 0;
        // The waiting time may be a variable as well as a number.
        int32_t seconds = 0;
        if (!EvaluateParameter(line.Parameter(1), &seconds, true))
            return 0;
        // Checked after both parameters, so a bad parameter fails the line even with no controller
        // connected.
        if (!krc && !links.FanucConnected()) {
            m_services.Host().logMessage(
                1, "Fanuc controller is not connected: the wait is skipped\n");
            PostContinue();
            return 1;
        }
        // KRC needs no such check here: OnTimer ends its wait on the first tick when the link is
        // down.
        if (krc)
            m_waits->StartKrcNotificationWait(code, NowMs(), seconds);
        else
            m_waits->StartFanucNotificationWait(code, NowMs(), seconds);
        return 1;
    }
    default:
        break;
    }
    // The dispatch hands this family its own codes only.
    return 0;
}
