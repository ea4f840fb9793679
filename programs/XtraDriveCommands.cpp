// The XtraDrive commands: run a program stored in a drive and wait for its
// end, write and read the drives' variables and array elements. The pauses
// and the program wait are timers of the view, never a pumped loop: a stop,
// or an interrupt that moves the line, leaves their continue stale. A value
// read continues only the line that asked for it.
#include "programs/DeviceLinkServices.h"
#include "platform/core/MessageTarget.h"
#include "platform/core/TickClock.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/VariableStore.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <limits>
#include <utility>

namespace {

constexpr int16_t kRunProgram = 250;
constexpr int16_t kProgramWait = 251;
constexpr int16_t kSetVariable = 252;
constexpr int16_t kSetArrayElement = 253;
constexpr int16_t kGetVariable = 254;
constexpr int16_t kGetArrayElement = 255;
// The drives number the programs' variables from here.
constexpr int32_t kVariableOffset = 66;
// The pause after a run is queued, besides two polling periods.
constexpr int kRunPauseMs = 500; // [ms]
constexpr int kWaitPollMs = 20;  // [ms]

struct ReadBooking
{
    QPointer<CProgramView> view;
    int line = -1;
    uint32_t runToken = 0;
};

ReadBooking &Booking()
{
    static ReadBooking booking;
    return booking;
}

DeviceLinkServices *g_deviceLinks = nullptr;

// A pause of a run counts the program's clock, as the window timers do: on a
// manual clock it ends when the clock is advanced past it, not on wall time.
class ClockedPause final : public platform::MessageTarget
{
public:
    ClockedPause(QObject *owner, int pauseMs, std::function<void()> done)
        : platform::MessageTarget(owner)
        , m_done(std::move(done))
    {
        setTimer(kTimerId, pauseMs);
    }

protected:
    void onTimer(uint32_t) override
    {
        killTimer(kTimerId);
        deleteLater();
        if (m_done)
            std::exchange(m_done, nullptr)();
    }

private:
    static constexpr uint32_t kTimerId = 1;
    std::function<void()> m_done;
};

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

} // namespace

DeviceLinkServices &DeviceLinks()
{
    static DeviceLinkServices none;
    return g_deviceLinks ? *g_deviceLinks : none;
}

void SetDeviceLinkServices(DeviceLinkServices *services) { g_deviceLinks = services; }

int CProgramView::ExecuteXtraDrive(ProgramLine &line)
{
    ShowCommandInStatus(line);
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    const int16_t code = line.code;
    // The numeric parameters, in order; the names stay text.
    switch (code) {
    case kRunProgram:
    case kProgramWait:
        if (!EvaluateParameter(line.Parameter(0), &a) || !EvaluateParameter(line.Parameter(1), &b))
            return 0;
        break;
    case kSetVariable:
    case kSetArrayElement:
        if (!EvaluateParameter(line.Parameter(0), &a) || !EvaluateParameter(line.Parameter(1), &b)
            || !EvaluateParameter(line.Parameter(2), &c))
            return 0;
        break;
    case kGetVariable:
    case kGetArrayElement:
        if (!EvaluateParameter(line.Parameter(1), &a) || !EvaluateParameter(line.Parameter(2), &b))
            return 0;
        break;
    default:
        return 0;
    }
    DeviceLinkServices &links = DeviceLinks();
    if (!links.xtraDriveExists()) {
        PostContinue();
        return 1;
    }
    const auto fail = [this](const char *text) {
        ShowErrorBox(text, true);
        return 0;
    };
    // Axes travel as 8 bits: a number beyond them is no axis, never another one.
    const auto axisOk = [](int32_t axis) { return InRange(axis, 0, 255); };
    // A drive variable number travels as 16 bits after the offset.
    const auto variableOk = [](int32_t number) {
        return InRange(number, std::numeric_limits<int16_t>::min() - kVariableOffset,
                       std::numeric_limits<int16_t>::max() - kVariableOffset);
    };
    const auto indexOk = [](int32_t index) { return InRange(index, 0, 65535); };
    const int line0 = m_currentLine;
    const uint32_t token = m_runToken;
    QPointer<CProgramView> self(this);
    const auto standsWhereBooked = [self, line0, token] {
        return self && self->IsRunning() && self->RunToken() == token
               && self->CurrentLine() == line0;
    };

    switch (code) {
    case kRunProgram: {
        if (!axisOk(b) || !InRange(a, 0, 255) || !links.xtraDriveRunProgram(b, uint8_t(a)))
            return fail("Cannot run program into XtraDrive controller");
        // The run goes out, a status reply reports it, and the drive gets its
        // half second; a stop meanwhile leaves the program stopped.
        const int pause = 2 * links.xtraDrivePollingPeriodMs() + kRunPauseMs;
        new ClockedPause(this, pause, [this, standsWhereBooked, line0, token] {
            if (standsWhereBooked())
                m_target->post(kMsgContinue, line0, intptr_t(token));
        });
        return 1;
    }
    case kProgramWait: {
        const int32_t axis = b;
        if (!axisOk(axis) || !InRange(a, 0, 65535) || !links.xtraDriveCanWait(axis))
            return fail("Program wait command is expired");
        if (!links.xtraDriveProgramRunning(axis)) {
            PostContinue();
            return 1;
        }
        const uint64_t deadline = uint64_t(platform::TickClock::global().nowMs())
                                  + uint64_t(a) * 1000u;
        auto *timer = new QTimer(this);
        timer->setInterval(kWaitPollMs);
        connect(timer, &QTimer::timeout, this, [this, timer, axis, deadline, standsWhereBooked,
                                                line0, token] {
            if (!standsWhereBooked()) {
                timer->deleteLater();
                return;
            }
            if (!DeviceLinks().xtraDriveProgramRunning(axis)) {
                timer->deleteLater();
                m_target->post(kMsgContinue, line0, intptr_t(token));
                return;
            }
            if (uint64_t(platform::TickClock::global().nowMs()) < deadline)
                return;
            timer->deleteLater();
            timer->stop();
            ShowErrorBox("Program wait command is expired", true);
            // The line fails as a failing line does.
            if (standsWhereBooked()) {
                Stop(1);
                m_services.Host().setBusy(false);
            }
        });
        timer->start();
        return 1;
    }
    case kSetVariable:
        if (!axisOk(b) || !variableOk(a)
            || !links.xtraDriveSetVariable(b, int16_t(a + kVariableOffset), c))
            return fail("SetVariable command is failed");
        PostContinue();
        return 1;
    case kSetArrayElement:
        if (!axisOk(b) || !indexOk(a) || !links.xtraDriveSetArrayElement(b, uint16_t(a), c))
            return fail("WriteToArray command is failed");
        PostContinue();
        return 1;
    case kGetVariable:
    case kGetArrayElement: {
        const std::string name = line.Parameter(0);
        ReadBooking &booking = Booking();
        booking = ReadBooking{this, m_currentLine, m_runToken};
        const bool queued =
            code == kGetVariable
                ? axisOk(b) && variableOk(a)
                      && links.xtraDriveGetVariable(b, int16_t(a + kVariableOffset), name)
                : axisOk(b) && indexOk(a) && links.xtraDriveGetArrayElement(b, uint16_t(a), name);
        if (!queued) {
            booking = ReadBooking{};
            return fail(code == kGetVariable ? "XtraDrive GetVariable command fail"
                                             : "XtraDrive GetFromArray command fail");
        }
        // The reply stores the value and continues.
        return 1;
    }
    default:
        return 0;
    }
}

bool StoreXtraDriveValue(const std::string &variable, int32_t value)
{
    ProgramServices *services = g_programServices;
    if (!services)
        return false;
    std::string name = variable;
    if (!services->Variables().Set(name, value)) {
        services->Host().beep();
        services->Host().bringToForeground();
        AppMessageBox(services->Settings().GetText("ApplicationStrings", "UndefNameVar"),
                      services->Settings().GetApplicationName(), BoxIcon::Stop);
        return false;
    }
    services->Host().showVariableInStatus(name, value);
    const ReadBooking booking = Booking();
    Booking() = ReadBooking{};
    CProgramView *view = booking.view.data();
    if (view && view->IsRunning() && view->RunToken() == booking.runToken
        && view->CurrentLine() == booking.line)
        view->Target().post(CProgramView::kMsgContinue, booking.line, intptr_t(booking.runToken));
    return true;
}
