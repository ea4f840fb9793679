// The position commands: record the present position, teach a position by
// joint or Cartesian values (absolute, or relative to a stored or the
// present position), and read one coordinate of a position into a variable.
// Program values are hundredths (of a mm or a degree); the driver's arrays
// hold thousandths.
#include "platform/core/Cp1252.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramDriver.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/VariableStore.h"

#include <cstdint>

namespace {

// These are compared with line.code. A new code also needs a case in ExecutePositions, or it ends
// in the default and returns 0.
constexpr int16_t kRecordPosition = 18;
constexpr int16_t kTeachPositJoints = 81;
constexpr int16_t kTeachPositJointsRel = 82;
constexpr int16_t kTeachPositXyz = 83;
constexpr int16_t kTeachPositXyzRel = 84;
constexpr int16_t kSetVariableToJointPosition = 85;
constexpr int16_t kSetVariableToCartesianPosition = 86;

// The taught points always go into the main program's group-A vector.
constexpr const char *kTeachVector = "LDRXA";
// The driver arrays below have eight elements; the commands use the first five, and the rest stay
// zero when a point is taught.
constexpr int kCoordinates = 5;
constexpr int32_t kDriverScale = 10; // program hundredths to driver thousandths

// Reference codes of SetJoints and Teach.
constexpr int32_t kAbsoluteJoints = 0;
constexpr int32_t kRelativeToPresent = 0x7FFF;
constexpr int32_t kAbsoluteCartesian = -32766;

} // namespace

// Groups the codes by handler; a handler that serves several codes looks at line.code again to
// tell them apart. Each handler posts the continue message just before it returns 1, so a result
// of 0 means that none was posted.
int CProgramView::ExecutePositions(ProgramLine &line)
{
    switch (line.code) {
    case kRecordPosition:
        return RecordPosition(line);
    case kTeachPositJoints:
    case kTeachPositJointsRel:
    case kTeachPositXyz:
    case kTeachPositXyzRel:
        return TeachPosition(line);
    case kSetVariableToJointPosition:
    case kSetVariableToCartesianPosition:
        return SetVariableToPosition(line);
    default:
        break;
    }
    // The dispatch hands this family its own codes only.
    return 0;
}

// Compares byte by byte without regard to case. The casts to unsigned char keep bytes above 0x7F
// from turning negative before they are folded.
bool CProgramView::IsCurrentPositionWord(const std::string &text) const
{
    const std::string &word = InterpreterText("Current");
    if (text.size() != word.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (platform::FoldCase1252(static_cast<unsigned char>(text[i]))
            != platform::FoldCase1252(static_cast<unsigned char>(word[i])))
            return false;
    }
    return true;
}

// Stores the present position under the number in parameter 0, first in vector 0 and then, with a
// peripheral connected, in vector 1 under the same number.
int CProgramView::RecordPosition(const ProgramLine &line)
{
    ConfigData config;
    ProgramDriver &driver = m_services.Driver();
    if (!driver.GetConfig(config))
        return 0;
    ShowCommandInStatus(line);
    int32_t n = 0;
    if (!EvaluateParameter(line.Parameter(0), &n, true))
        return 0;
    // Without this check the cast to int16_t would turn 65537 into 1 and replace the wrong point.
    if (n < 1 || n > config.sizeA) {
        ShowErrorBox(FormatLanguageText(Text("ApplicationStrings", "InvalPosNum1"), {n}), false);
        return 0;
    }
    // Recording replaces a stored point whole; the point is not deleted
    // first, so a refused recording (a motion under way) keeps it.
    if (!driver.Here(VectorName(0).c_str(), int16_t(n), 0)) {
        ShowErrorBox("Cannot record point in the vector A", false);
        return 0;
    }
    // With sizeA at 500 and sizeB at 300, number 400 is recorded in the first vector and then
    // reported. The refresh is needed on this path too, because a point has already changed.
    if (n > config.sizeB) {
        // The group-A point stays recorded.
        RefreshPositionsAfterChange();
        ShowErrorBox(FormatLanguageText(Text("ApplicationStrings", "InvalPosNum1"), {n}), false);
        return 0;
    }
    if (m_services.Host().hasConnectedPeripheral())
        driver.Here(VectorName(1).c_str(), int16_t(n), 0);
    RefreshPositionsAfterChange();
    PostContinue();
    return 1;
}

// Parameter 0 is the position to teach. In the relative forms parameter 1 is the reference and the
// values start at 2; in the absolute forms they start at 1. All values are evaluated before the
// driver is called, so a bad one leaves the stored point as it was.
int CProgramView::TeachPosition(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    int32_t n = 0;
    if (!EvaluatePositionNumber(line.Parameter(0), &n))
        return 0;
    const bool relative = line.code == kTeachPositJointsRel || line.code == kTeachPositXyzRel;
    const bool cartesian = line.code == kTeachPositXyz || line.code == kTeachPositXyzRel;
    ProgramDriver &driver = m_services.Driver();
    int32_t reference = cartesian ? kAbsoluteCartesian : kAbsoluteJoints;
    int firstCoordinate = 1;
    if (relative) {
        firstCoordinate = 2;
        // The word is tested first, so that it is not evaluated as a position number.
        if (IsCurrentPositionWord(line.Parameter(1))) {
            reference = kRelativeToPresent;
        } else {
            int32_t r = 0;
            if (!EvaluatePositionNumber(line.Parameter(1), &r))
                return 0;
            if (!driver.IsPointExist(VectorName(0).c_str(), int16_t(r))) {
                ShowErrorBox(FormatLanguageText(Text("ApplicationStrings", "InvalPosNum1"), {r}),
                             false);
                return 0;
            }
            reference = r;
        }
        // Teach takes its reference negated: position 12 goes as -12 and the present position as
        // -32767, next to but distinct from kAbsoluteCartesian. SetJoints gets the positive
        // number.
        if (cartesian)
            reference = -reference;
    }
    int32_t values[8] = {};
    for (int i = 0; i < kCoordinates; ++i) {
        int32_t value = 0;
        if (!EvaluateParameter(line.Parameter(firstCoordinate + i), &value, true))
            return 0;
        // A value whose thousandths do not fit would reach the driver wrapped.
        const int64_t scaled = int64_t(value) * kDriverScale;
        // The product is formed in 64 bits so that this test sees the true value. 214748364 passes
        // as 2147483640, while 214748365 would need 2147483650 and is refused.
        if (scaled < INT32_MIN || scaled > INT32_MAX) {
            ShowErrorBox(Text("ApplicationStrings", "IncalcExpres"), true);
            return 0;
        }
        values[i] = int32_t(scaled);
    }
    // The driver call is the only step here that changes the point. If it fails, the method
    // returns 0 without a message of its own.
    const int done =
        cartesian ? driver.Teach(kTeachVector, int16_t(n), values, kCoordinates, reference)
                  : driver.SetJoints(kTeachVector, int16_t(n), values, kCoordinates, reference);
    if (!done)
        return 0;
    RefreshPositionsAfterChange();
    setFocus();
    PostContinue();
    return 1;
}

// Parameter 0 names the variable, 1 the coordinate and 2 the position, either a number or the word
// for the present one. The whole position is read first, so an undefined position is reported
// before a wrong coordinate number.
int CProgramView::SetVariableToPosition(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    const bool cartesian = line.code == kSetVariableToCartesianPosition;
    ProgramDriver &driver = m_services.Driver();
    int32_t encoders[8] = {};
    int32_t joints[8] = {};
    int32_t pose[8] = {};
    const std::string position = line.Parameter(2);
    if (!IsCurrentPositionWord(position)) {
        int32_t n = 0;
        if (!EvaluatePositionNumber(position, &n))
            return 0;
        int32_t kind = 0;
        if (!driver.GetPointInfo(kTeachVector, int16_t(n), &encoders, &joints, &pose, &kind)) {
            ShowErrorBox(Text("ApplicationStrings", "UndefPosNum"), false);
            return 0;
        }
    } else if (!driver.GetCurrentPosition(&encoders, &joints, &pose)) {
        return 0;
    }
    int32_t k = 0;
    if (!EvaluateParameter(line.Parameter(1), &k, true))
        return 0;
    // k counts from 1 and is used as index k - 1 below, so it must be checked before the arrays
    // are read.
    if (k < 1 || k > kCoordinates) {
        ShowErrorBox(FormatLanguageText(
                         Text("ApplicationStrings", cartesian ? "ImpropCoorNum" : "ImpropJointNum"),
                         {std::to_string(k)}),
                     true);
        return 0;
    }
    // Converts driver thousandths back to program hundredths. Integer division cuts toward zero:
    // 12345 gives 1234 and -12345 gives -1234.
    const int32_t value = (cartesian ? pose : joints)[k - 1] / kDriverScale;
    std::string name = line.Parameter(0);
    if (!m_services.Variables().Set(name, value)) {
        ShowErrorBox(Text("ApplicationStrings", "UndefNameVar"), true);
        return 0;
    }
    m_services.Host().showVariableInStatus(name, value);
    PostContinue();
    return 1;
}
