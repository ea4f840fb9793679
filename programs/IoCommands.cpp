// The input, output and wait commands: tests of inputs and home switches,
// the input-interrupt set-up, digital and analog outputs, the gripper sensor
// and analog inputs read into variables, the bell, and the waits for a time,
// an input level or a condition. Inputs and outputs are numbered from 1 in
// programs and from 0 at the driver.
#include "platform/core/Cp1252.h"
#include "platform/core/TickClock.h"
#include "programs/InputInterrupts.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramDriver.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/ProgramWaits.h"
#include "programs/TaskManager.h"
#include "services/INIFileService.h"

#include <algorithm>
#include <cstdint>

namespace {

// Runs one program line of the input, output and wait family. The switch picks a handler by
// command code; the handler evaluates the line's parameters, checks numbers against the driver's
// configuration and then acts. A result of 0 fails the line and 1 accepts it. A line that is done
// at once also calls PostContinue, whereas a line that has started a wait returns 1 without it, so
// that the end of the wait carries the run on. Interrupt attachments and armed flags are kept in
// tables that come from the program services, not from the view.
constexpr int16_t kIfLimitSwitch = 17;
constexpr int16_t kSetVariableToSensor = 28;
constexpr int16_t kIfInputOnJump = 30;
constexpr int16_t kIfInputOffJump = 31;
constexpr int16_t kIfInputOnSub = 32;
constexpr int16_t kIfInputOffSub = 33;
constexpr int16_t kOnInputIntOnSub = 36;
constexpr int16_t kOnInputIntOffSub = 37;
constexpr int16_t kDisableInterrupt = 38;
constexpr int16_t kEnableInterrupt = 39;
constexpr int16_t kTurnOnOutput = 40;
constexpr int16_t kTurnOffOutput = 41;
constexpr int16_t kWait = 42;
constexpr int16_t kRingBell = 46;
constexpr int16_t kSetAnalogOutput = 64;
constexpr int16_t kSetVariableToAnalogInput = 65;
constexpr int16_t kOnInputIntOnRunSub = 93;
constexpr int16_t kOnInputIntOffRunSub = 94;
constexpr int16_t kWaitForInputOn = 99;
constexpr int16_t kWaitForInputOff = 100;
constexpr int16_t kWaitForCondition = 101;

constexpr int32_t kHomeSwitches = 8;
// The frame's input image is one 32-bit mask.
constexpr int32_t kImageInputs = 32;
constexpr uint32_t kMaxAnalogValue = 255;
constexpr size_t kWordLength = 64; // [characters] the any-input and all-inputs words

// Converts byte by byte in the Windows-1252 code page, so that accented letters of a translated
// word are raised too. The cast to unsigned char keeps bytes from 128 up from turning negative
// where char is signed.
std::string UpperCased(std::string text)
{
    for (char &c : text)
        c = char(platform::UpperCase1252(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Codes that differ only in level or in jump against subroutine share a handler, which reads
// line.code again to tell them apart. A new code therefore needs its case here and a look at the
// comparisons inside the handler.
int CProgramView::ExecuteInputsOutputs(ProgramLine &line)
{
    switch (line.code) {
    case kIfLimitSwitch:
        return IfLimitSwitch(line);
    case kSetVariableToSensor:
        return SetVariableToSensor(line);
    case kIfInputOnJump:
    case kIfInputOffJump:
    case kIfInputOnSub:
    case kIfInputOffSub:
        return IfInput(line);
    case kOnInputIntOnSub:
    case kOnInputIntOffSub:
    case kOnInputIntOnRunSub:
    case kOnInputIntOffRunSub:
        return OnInputInterrupt(line);
    case kDisableInterrupt:
    case kEnableInterrupt:
        return ArmInputInterrupts(line);
    case kTurnOnOutput:
    case kTurnOffOutput:
        return TurnOutput(line);
    case kWait: {
        ShowCommandInStatus(line);
        int32_t tenths = 0;
        if (!EvaluateParameter(line.Parameter(0), &tenths, true))
            return 0;
        const WaitStart start = m_waits->StartTimeWait(
            tenths, uint64_t(platform::TickClock::global().nowMs()), *m_reporter,
            [this](const char *section, const char *key) { return Text(section, key); });
        // Only a wait that is under way accepts the line. No PostContinue goes with it, because
        // the run must not move on before the time is over.
        return start == WaitStart::Waiting ? 1 : 0;
    }
    case kRingBell: {
        ShowCommandInStatus(line);
        const ProgramHost &host = m_services.Host();
        host.tone(250, 75);
        host.tone(600, 100);
        host.tone(800, 150);
        PostContinue();
        return 1;
    }
    case kSetAnalogOutput:
        return SetAnalogOutputLine(line);
    case kSetVariableToAnalogInput:
        return SetVariableToAnalogInput(line);
    case kWaitForInputOn:
    case kWaitForInputOff:
        return WaitForDigitalInput(line);
    case kWaitForCondition: {
        m_waits->Clear();
        ShowCommandInStatus(line);
        // The condition goes over as text together with a callback that evaluates it in this view.
        // The callback holds this, so the view has to live as long as the wait keeps it.
        const WaitStart start = m_waits->StartConditionWait(
            line.Parameter(0), [this](const std::string &condition, int32_t *truth) {
                return EvaluateCondition(condition, truth);
            });
        // Failed ends the line with 0. ContinueNow leaves nothing to wait for, so the continuation
        // is posted here; otherwise the line is accepted and stays pending.
        if (start == WaitStart::Failed)
            return 0;
        if (start == WaitStart::ContinueNow)
            PostContinue();
        return 1;
    }
    default:
        break;
    }
    // The dispatch hands this family its own codes only.
    return 0;
}

// Shows the language text of the key with the number filled in and returns 0, so that a caller can
// report and fail in one statement. Callers pass the number as the program counts it, from 1, not
// the driver's index.
int CProgramView::RefuseNumber(const char *key, int32_t number)
{
    ShowErrorBox(FormatLanguageText(Text("ApplicationStrings", key), {number}), true);
    return 0;
}

// The handlers ask again for each line instead of keeping a copy, so their limits follow the
// driver's present configuration. On 0 they fail the line without a box of their own.
int CProgramView::ReadConfiguration(ConfigData &config)
{
    return m_services.Driver().GetConfig(config);
}

// The common last step of the two commands that read a value into a variable. It posts the
// continuation itself, so a caller returns its result directly and must not post a second one.
int CProgramView::StoreSensorValue(const std::string &variable, int32_t value)
{
    // Set works on a copy of the name, which leaves the parameter text of the program line as it
    // was.
    std::string name = variable;
    if (!m_services.Variables().Set(name, value)) {
        ShowErrorBox(Text("ApplicationStrings", "UndefNameVar"), true);
        return 0;
    }
    PostContinue();
    return 1;
}

// Jumps to the label in the second parameter when the switch reads anything but 0; at 0 the run
// goes on with the next line.
int CProgramView::IfLimitSwitch(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    int32_t s = 0;
    if (!EvaluateParameter(line.Parameter(0), &s, true))
        return 0;
    if (s < 1 || s > kHomeSwitches)
        return RefuseNumber("IllegSwitchNum", s);
    ProgramHost &host = m_services.Host();
    // When no watch is running, one reading is taken here, so that the test below does not rest on
    // an old state.
    if (!host.isHomeSwitchWatchRunning())
        host.readHomeSwitchesOnce();
    // Switches count from 1 in the program and from 0 at the host: switch 8, the highest accepted,
    // is read at index 7.
    if (host.homeSwitch(s - 1) == 0) {
        PostContinue();
        return 1;
    }
    return JumpToLabel(line.Parameter(1));
}

// GetJaw delivers the opening both in percent and in millimetres; the variable receives the
// millimetres.
int CProgramView::SetVariableToSensor(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    ConfigData config;
    if (!ReadConfiguration(config))
        return 0;
    // Type 1 is the pneumatic gripper. The jaw command refuses it with the same text, and here it
    // is turned away before the driver is asked for an opening.
    if (config.gripperType == 1) {
        ShowErrorBox(Text("ApplicationStrings", "IllegCmd"), true);
        return 0;
    }
    // A failed read must not store a stale or made-up opening.
    int16_t percent = 0;
    int16_t millimetres = 0;
    if (!m_services.Driver().GetJaw(&percent, &millimetres)) {
        ShowErrorBox(Text("ApplicationStrings", "IllegCmd"), true);
        return 0;
    }
    return StoreSensorValue(line.Parameter(0), millimetres);
}

// Accepts a number only within both the configured inputs and the caller's own limit. With 24
// inputs and a limit of 16, input 16 passes and 17 is refused. After a refusal the box has been
// shown and number still holds the refused value, so a caller must test the result before using
// it.
int CProgramView::EvaluateInputNumber(const std::string &text, int inputs, int limit,
                                      int32_t *number)
{
    if (!EvaluateParameter(text, number, true))
        return 0;
    if (*number < 1 || *number > inputs || *number > limit)
        return RefuseNumber("InvalInp", *number);
    return 1;
}

int CProgramView::IfInput(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    int32_t n = 0;
    if (!EvaluateParameter(line.Parameter(0), &n, true))
        return 0;
    ConfigData config;
    if (!ReadConfiguration(config))
        return 0;
    // The image limit counts besides the configured one: with 40 configured inputs, number 33 is
    // still refused, because the mask has no bit for it.
    if (n < 1 || n > config.digitalInputs || n > kImageInputs)
        return RefuseNumber("InvalInp", n);
    const int value = m_services.Host().digitalInput(n - 1);
    const bool onForm = line.code == kIfInputOnJump || line.code == kIfInputOnSub;
    // Of the levels 0 and 1, the on form acts at 1 and the off form at 0. When the form does not
    // act, the line simply continues with the next one.
    const bool act = onForm ? value != 0 : value != 1;
    if (!act) {
        PostContinue();
        return 1;
    }
    if (line.code == kIfInputOnJump || line.code == kIfInputOffJump)
        return JumpToLabel(line.Parameter(1));
    // The subroutine's return comes back to the line after this one.
    return CallSubroutine(line.Parameter(1));
}

// Attaches a subroutine to one edge of a single input or, with the language's word for any, of
// each configured input that has a slot. A later line for the same input and edge replaces name
// and mode. The armed flag is not touched here; the enable and disable commands set it.
int CProgramView::OnInputInterrupt(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    ConfigData config;
    if (!ReadConfiguration(config))
        return 0;
    const std::string subroutine = line.Parameter(1);
    // Checked before the tables are written, so a line that fails here leaves earlier attachments
    // in place.
    if (FindSubroutine(subroutine) < 0)
        return 0;
    // The tables hold the first inputs only; a higher input has no entry.
    const int inputs = std::min<int>(config.digitalInputs, InputInterruptTables::kInputs);
    int first = 0;
    // Without configured inputs last becomes -1, the loop below does nothing and the line still
    // continues.
    int last = inputs - 1;
    const std::string any = UpperCased(Text("ApplicationStrings", "Any").substr(0, kWordLength));
    // The match is exact, against the language's word in capitals. Any other text, the same word
    // in small letters included, is evaluated as an input number.
    if (line.Parameter(0) != any) {
        int32_t n = 0;
        if (!EvaluateInputNumber(line.Parameter(0), config.digitalInputs,
                                 InputInterruptTables::kInputs, &n))
            return 0;
        first = last = n - 1;
    }
    const bool onEdge = line.code == kOnInputIntOnSub || line.code == kOnInputIntOnRunSub;
    const bool callInProgram = line.code == kOnInputIntOnSub || line.code == kOnInputIntOffSub;
    InputInterruptTables &tables = m_services.InputInterrupts();
    for (int i = first; i <= last; ++i) {
        InputInterruptSlot &slot = onEdge ? tables.on[size_t(i)] : tables.off[size_t(i)];
        slot.name = subroutine;
        slot.mode = callInProgram ? 1 : 0;
        // A subroutine called inside the program first stops the motion.
        if (callInProgram)
            m_services.Driver().DigitalInputInterruptMotionStopover(int16_t(i), onEdge ? 1 : 0);
    }
    PostContinue();
    return 1;
}

// Changes only whether interrupts are armed; the attached subroutines stay in their slots, so an
// input can be disabled and enabled again without a new attachment.
int CProgramView::ArmInputInterrupts(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    const int32_t enable = line.code == kEnableInterrupt ? 1 : 0;
    ConfigData config;
    if (!ReadConfiguration(config))
        return 0;
    // With 24 configured inputs the word for all reaches indexes 0 to 15; with 8 it reaches 0 to
    // 7.
    const int inputs = std::min<int>(config.digitalInputs, InputInterruptTables::kInputs);
    int first = 0;
    int last = inputs - 1;
    const std::string all = UpperCased(Text("ApplicationStrings", "All").substr(0, kWordLength));
    if (line.Parameter(0) != all) {
        int32_t n = 0;
        if (!EvaluateInputNumber(line.Parameter(0), config.digitalInputs,
                                 InputInterruptTables::kInputs, &n))
            return 0;
        first = last = n - 1;
    }
    InputInterruptTables &tables = m_services.InputInterrupts();
    for (int i = first; i <= last; ++i) {
        tables.armed[size_t(i)] = enable;
        m_services.Driver().SetDigitalInputInterruptAvailability(int16_t(i), enable);
    }
    PostContinue();
    return 1;
}

// Tells whether the settings name a welding variable that can be evaluated, in the main program's
// view if there is one, otherwise in this view. The success of the evaluation decides, not the
// value: a variable holding 0 counts as configured too.
bool CProgramView::IsWeldingOutputConfigured()
{
    char name[33] = {};
    if (!m_services.Settings().GetWeldingOutputVariable(name, sizeof name))
        return false;
    CProgramFrame *main = m_services.MainProgramFrame();
    CProgramView *view = main && main->View() ? main->View() : this;
    int32_t value = 0;
    return view->EvaluateParameter(name, &value, false) == 1;
}

// Does not post the continuation on success: the line ends when the driver reports the output at
// the wanted level. A refusal after the booking must therefore fail the line.
int CProgramView::TurnOutput(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    int32_t n = 0;
    if (!EvaluateParameter(line.Parameter(0), &n, true))
        return 0;
    ConfigData config;
    if (!ReadConfiguration(config))
        return 0;
    if (n < 1 || n > config.digitalOutputs)
        return RefuseNumber("InvalOutp", n);
    const int32_t state = line.code == kTurnOnOutput ? 1 : 0;
    const INIFileService &settings = m_services.Settings();
    const int32_t mode = line.code == kTurnOnOutput ? settings.GetTurnOnOutputMode()
                                                    : settings.GetTurnOffOutputMode();
    int32_t immediate = 1;
    // The two fixed modes decide by themselves. Any other mode leaves it to the welding setting:
    // immediate is 0 when a welding output is configured and 1 when none is.
    if (mode == kOutputBuffered)
        immediate = 0;
    else if (mode != kOutputImmediate)
        immediate = IsWeldingOutputConfigured() ? 0 : 1;
    // Booked first: the driver reports the new image from inside the call.
    // An output the wait list cannot watch would never end the line.
    if (!m_services.TaskManager().BookOutputWait(this, n - 1, state))
        return RefuseNumber("InvalOutp", n);
    // A refused output never reports the level: the line would wait for ever.
    // The driver has reported why; the stop drops the booked wait.
    if (!m_services.Driver().SetDigitalOutput(int16_t(n - 1), state, immediate))
        return 0;
    return 1;
}

int CProgramView::SetAnalogOutputLine(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    int32_t n = 0;
    if (!EvaluateParameter(line.Parameter(0), &n, true))
        return 0;
    ConfigData config;
    if (!ReadConfiguration(config))
        return 0;
    if (n < 1 || n > config.analogOutputs)
        return RefuseNumber("InvalOutp", n);
    int32_t value = 0;
    if (!EvaluateParameter(line.Parameter(1), &value, true))
        return 0;
    // The test for a negative value has to come before the cast, which would turn -1 into a huge
    // unsigned number. 0 and 255 pass, 256 does not. The message quotes the parameter as written,
    // not the evaluated number.
    if (value < 0 || uint32_t(value) > kMaxAnalogValue) {
        ShowErrorBox(
            FormatLanguageText(Text("ApplicationStrings", "InvalAnalVal"), {line.Parameter(1)}),
            true);
        return 0;
    }
    // An output the driver does not have must not pass for set.
    if (!m_services.Driver().SetAnalogOutput(int16_t(n - 1), uint32_t(value)))
        return RefuseNumber("InvalOutp", n);
    PostContinue();
    return 1;
}

// The parameters stand in the order of an assignment: the variable first, the input number second.
int CProgramView::SetVariableToAnalogInput(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    int32_t n = 0;
    if (!EvaluateParameter(line.Parameter(1), &n, true))
        return 0;
    ConfigData config;
    if (!ReadConfiguration(config))
        return 0;
    if (n < 1 || n > config.analogInputs)
        return RefuseNumber("InvalInp", n);
    // A failed read must not store a stale or made-up value.
    uint32_t value = 0;
    if (!m_services.Driver().GetAnalogInput(int16_t(n - 1), &value))
        return RefuseNumber("InvalInp", n);
    return StoreSensorValue(line.Parameter(0), int32_t(value));
}

// The number is not checked against a range here; it goes to StartInputWait together with the
// configured count, and a Failed result fails the line.
int CProgramView::WaitForDigitalInput(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    int32_t n = 0;
    if (!EvaluateParameter(line.Parameter(0), &n, true))
        return 0;
    ConfigData config;
    if (!ReadConfiguration(config))
        return 0;
    // The wait timer reads the frame's input image; the run goes on with
    // every other window and view while the line waits.
    ProgramHost &host = m_services.Host();
    // Input 1 becomes bit 0: with only inputs 1 and 3 on, the mask is 1 + 4 = 5. The callback is
    // set before the wait starts, since the start may already find the level reached. It refers to
    // the host, which has to outlive it.
    m_waits->SetInputStates([&host] {
        uint32_t mask = 0;
        for (int i = 0; i < kImageInputs; ++i)
            mask |= uint32_t(host.digitalInput(i) != 0) << i;
        return mask;
    });
    const WaitStart start = m_waits->StartInputWait(
        n, line.code == kWaitForInputOn, config.digitalInputs, *m_reporter,
        [this](const char *section, const char *key) { return Text(section, key); });
    if (start == WaitStart::Failed)
        return 0;
    if (start == WaitStart::ContinueNow)
        PostContinue();
    return 1;
}
