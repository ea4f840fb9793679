// The vision commands: the line is checked and evaluated here, the vision
// link builds and sends its text, and the line waits without a continue of
// its own. The vision program's answer continues exactly the line that sent
// the command, while the view still stands in it in the same run.
#include "programs/DeviceLinkServices.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramDriver.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/VariableStore.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <QPointer>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr int16_t kSnap = 71;
constexpr int16_t kFindObject = 72;
constexpr int16_t kFindBlobs = 73;
constexpr int16_t kSetPosition = 74;
constexpr int16_t kRunFunction = 75;
constexpr int16_t kGetValue = 76;
constexpr int16_t kChangeTable = 77;
// The vector a SETPOSITION answer teaches into, and how.
constexpr char kVisionVector[] = "LDRXA";
constexpr int32_t kTeachType = -32766;
constexpr int16_t kTeachCount = 5;

// The line that waits for the vision program's answer.
struct VisionBooking
{
    QPointer<CProgramView> view;
    int line = -1;
    uint32_t runToken = 0;
    ProgramLine copy;
};

VisionBooking &Booking()
{
    static VisionBooking booking;
    return booking;
}

// Digits with at most one '.'; the empty text counts.
bool IsPlainNumber(const std::string &text)
{
    int points = 0;
    for (char c : text) {
        if (c == '.') {
            if (++points > 1)
                return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

int32_t ClampToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

void ShowError(ProgramServices &services, const std::string &text)
{
    services.Host().beep();
    services.Host().bringToForeground();
    AppMessageBox(text, services.Settings().GetApplicationName(), BoxIcon::Stop);
}

void StoreAnswer(ProgramServices &services, std::string name, int32_t value)
{
    if (!services.Variables().Set(name, value))
        ShowError(services, services.Settings().GetText("ApplicationStrings", "UndefNameVar"));
}

} // namespace

int CProgramView::ExecuteVision(ProgramLine &line)
{
    ProgramLine copy = line;
    int32_t values[3] = {0, 0, 0};
    const auto requireName = [this](const std::string &name) {
        if (VariableStore::IsValidName(name))
            return true;
        ShowErrorBox(Text("ApplicationStrings", "UndefNameVar"), true);
        return false;
    };
    switch (line.code) {
    case kSnap:
        if (line.count == 1) {
            int32_t camera = 0;
            if (!EvaluateParameter(line.Parameter(0), &camera))
                return 0;
            if (camera != 1 && camera != 2) {
                ShowErrorBox(Text("ApplicationStrings", "InvalidCameraNumber"), true);
                return 0;
            }
            copy.SetParameter(0, std::to_string(camera));
        }
        ShowCommandInStatus(line);
        break;
    case kFindObject:
    case kFindBlobs:
        if (!requireName(line.Parameter(1)))
            return 0;
        if (line.code == kFindObject)
            ShowCommandInStatus(line);
        break;
    case kRunFunction:
        if (!requireName(line.Parameter(3)))
            return 0;
        break;
    case kGetValue:
        if (!requireName(line.Parameter(0)) || !EvaluateParameter(line.Parameter(1), &values[1]))
            return 0;
        break;
    case kSetPosition:
        if (!EvaluateParameter(line.Parameter(0), &values[0])
            || !EvaluateParameter(line.Parameter(1), &values[1]))
            return 0;
        // A Z written as a number goes out as that number [mm].
        if (IsPlainNumber(line.Parameter(2)))
            values[2] = ClampToInt32(std::round(std::atof(line.Parameter(2).c_str())));
        else if (!EvaluateParameter(line.Parameter(2), &values[2]))
            return 0;
        break;
    case kChangeTable:
        if (!EvaluateParameter(line.Parameter(0), &values[0]))
            return 0;
        // A number as written goes out as its text.
        if (!IsPlainNumber(line.Parameter(2)) && !EvaluateParameter(line.Parameter(2), &values[2]))
            return 0;
        break;
    default:
        return 0;
    }

    VisionBooking &booking = Booking();
    booking = VisionBooking{this, m_currentLine, m_runToken, copy};
    const std::string params[3] = {copy.Parameter(0), copy.Parameter(1), copy.Parameter(2)};
    if (!DeviceLinks().sendVisionCommand(line.code, params, values, copy.count)) {
        booking = VisionBooking{};
        // The link told why; the frame's Stop ends the run.
        m_services.Host().sendStopCommand();
        return 1;
    }
    // The answer continues the program.
    return 1;
}

void HandleVisionAnswer(int kind, const int32_t *values, int count)
{
    ProgramServices *services = g_programServices;
    VisionBooking booking = Booking();
    CProgramView *view = booking.view.data();
    if (!services || !view)
        return;
    // An answer for a line the view has left, or for an earlier run, is stale.
    if (!view->IsRunning() || view->RunToken() != booking.runToken
        || view->CurrentLine() != booking.line) {
        Booking() = VisionBooking{};
        return;
    }
    Booking() = VisionBooking{};
    const ProgramLine &line = booking.copy;
    const int32_t first = count > 0 ? values[0] : 0;
    switch (kind) {
    case kFindObject:
    case kFindBlobs:
    case kRunFunction:
        if (line.count > 0)
            StoreAnswer(*services, line.Parameter(line.count - 1), first);
        break;
    case kGetValue:
        if (line.count > 0)
            StoreAnswer(*services, line.Parameter(0), first);
        break;
    case kSetPosition: {
        int32_t point = 0;
        if (!view->EvaluateParameter(line.Parameter(0), &point))
            return;
        int32_t xyz[kTeachCount] = {};
        for (int i = 0; i < kTeachCount && i < count; ++i)
            xyz[i] = values[i];
        // The line's Z [mm] replaces the answer's, in thousandths.
        const std::string z = line.Parameter(2);
        double zMm = 0;
        if (IsPlainNumber(z)) {
            zMm = std::atof(z.c_str());
        } else {
            int32_t evaluated = 0;
            if (!view->EvaluateParameter(z, &evaluated))
                return;
            zMm = evaluated;
        }
        xyz[2] = ClampToInt32(zMm * 1000.0);
        if (point < std::numeric_limits<int16_t>::min() || point > std::numeric_limits<int16_t>::max())
            return;
        if (services->Driver().Teach(kVisionVector, int16_t(point), xyz, kTeachCount, kTeachType)
            != 1)
            return;
        view->SetPositionsCurrent(services->Host().reloadVisiblePositions() ? 1 : 0);
        break;
    }
    default:
        break;
    }
    view->Target().post(CProgramView::kMsgContinue, booking.line, intptr_t(booking.runToken));
}
