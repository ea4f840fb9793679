// The Yaskawa controller's job and variable commands. The driver queues the
// work for its controller link and reports the queued command done through
// the command notice; the notice is booked for this view and line before the
// driver is asked, so it continues only the line that caused it.
#include "programs/DeviceLinkServices.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramDriver.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/TaskManager.h"
#include "services/INIFileService.h"

#include <cmath>
#include <limits>

namespace {

constexpr int16_t kStartJob = 200;
constexpr int16_t kCopyPosition = 202;
constexpr int16_t kSetControllerVariable = 203;
constexpr int16_t kGetControllerVariable = 204;
// The driver copies this many values of a variable.
constexpr int kVariableValues = 15;

int32_t Truncated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value); // toward zero
}

} // namespace

int CProgramView::ExecuteYaskawa(ProgramLine &line)
{
    ShowCommandInStatus(line);
    const bool enabled = m_services.Settings().Settings().yaskawaControllerSupport == 1
                         && m_services.Driver().IsOnLineOk() == 1;
    const int16_t code = line.code;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    switch (code) {
    case kStartJob:
        break;
    case kCopyPosition:
        if (!EvaluateParameter(line.Parameter(0), &a) || !EvaluateParameter(line.Parameter(1), &b))
            return 0;
        break;
    case kSetControllerVariable:
        if (!EvaluateParameter(line.Parameter(0), &a) || !EvaluateParameter(line.Parameter(1), &b)
            || !EvaluateParameter(line.Parameter(2), &c))
            return 0;
        break;
    case kGetControllerVariable:
        if (!EvaluateParameter(line.Parameter(1), &a) || !EvaluateParameter(line.Parameter(2), &b))
            return 0;
        break;
    default:
        // The job wait is not built here.
        return Todo(line, "CProgramView::ExecuteYaskawa");
    }
    if (!enabled) {
        PostContinue();
        return 1;
    }
    DeviceLinkServices &links = DeviceLinks();
    CTaskManager &tasks = m_services.TaskManager();
    const auto book = [&] { tasks.BookCommandNotification(this, m_currentLine); };
    const auto unbook = [&] { tasks.BookCommandNotification(nullptr, -1); };
    const auto fail = [&](const std::string &text) {
        unbook();
        ShowErrorBox(text, true);
        return 0;
    };
    const auto errorText = [this](const char *key) { return Text("ApplicationErrors", key); };

    switch (code) {
    case kStartJob: {
        const std::string job = line.Parameter(0);
        book();
        if (links.yaskawaStartJob(job.c_str(), true) != 1)
            return fail(FormatLanguageText(errorText("CannotStartJob"), {job.c_str()}));
        return 1;
    }
    case kCopyPosition:
        if (links.yaskawaCopyVariable(YASKAWA_ROBOT_POSITION_VARIABLE, int16_t(a), int16_t(b))
            != 1)
            return fail(errorText("CannotCopyPosit"));
        // The driver queues the copy without a notice of its own: the
        // program goes on, and the controller's next commands wait behind it.
        PostContinue();
        return 1;
    case kSetControllerVariable: {
        if (b == YASKAWA_BYTE_VARIABLE && (c < 0 || c > 255))
            return fail(FormatLanguageText(errorText("InvByteType"), {c}));
        if (b == YASKAWA_INTEGER_VARIABLE && (c < -32768 || c > 32767))
            return fail(FormatLanguageText(errorText("InvIntegerType"), {c}));
        double values[kVariableValues] = {};
        values[0] = double(c);
        book();
        if (links.yaskawaSetVariable(YASKAWA_VARIABLE_TYPES(b), int16_t(a), values, true) != 1)
            return fail(FormatLanguageText(errorText("CannotSetNXC100Var"), {a, c}));
        return 1;
    }
    case kGetControllerVariable: {
        double values[kVariableValues] = {};
        // The driver sends the notice itself once the value is in.
        book();
        if (links.yaskawaGetVariable(YASKAWA_VARIABLE_TYPES(b), int16_t(a), values) != 1)
            return fail(FormatLanguageText(errorText("CannotGetNXC100Var"), {a}));
        std::string name = line.Parameter(0);
        const int32_t value = Truncated(values[0]);
        if (!m_services.Variables().Set(name, value)) {
            unbook();
            ShowErrorBox(Text("ApplicationStrings", "UndefNameVar"), true);
            return 0;
        }
        m_services.Host().showVariableInStatus(name, value);
        return 1;
    }
    default:
        return 0;
    }
}
