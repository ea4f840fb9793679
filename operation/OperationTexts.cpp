/*
 * Small helpers shared by the operation windows: language texts, message boxes, wording for
 * position kinds, joint values for display, peripheral checks and the set-up of the two position
 * vectors. Texts and the system type come from g_iniService, and each has a fallback while that
 * pointer is null. The helpers keep no state of their own.
 */
#include "operation/OperationTexts.h"

#include "operation/OperationDriver.h"
#include "operation/TextFormat.h"

#include "platform/core/MessageBoxService.h"
#include "services/INIFileService.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace operation {

std::string Text(const char *section, const char *key)
{
    // Without the service the key itself is returned, so a window still shows something
    // recognisable.
    return g_iniService ? g_iniService->GetText(section, key) : std::string(key);
}

std::string FormatInts(const char *section, const char *key, long first, long second)
{
    return charts::FormatText(Text(section, key), {first, second});
}

std::string ApplicationCaption()
{
    return g_iniService ? g_iniService->GetApplicationName() : std::string("Tavmoren V10");
}

// The fallback of 100 is also the type for which MapJointsForDisplay converts the joints.
int16_t SystemType() { return g_iniService ? g_iniService->GetSystemType() : int16_t(100); }

int Box(const std::string &text, Icon icon, int buttons)
{
    platform::BoxIcon shown = platform::BoxIcon::None;
    switch (icon) {
    case Icon::None:
        break;
    case Icon::Error:
        shown = platform::BoxIcon::Stop;
        break;
    case Icon::Warning:
        shown = platform::BoxIcon::Warning;
        break;
    case Icon::Question:
        shown = platform::BoxIcon::Question;
        break;
    }
    // A value of buttons other than kOkCancel or kYesNo gives a box with only OK.
    platform::BoxButtons set = platform::BoxButtons::Ok;
    if (buttons == kOkCancel)
        set = platform::BoxButtons::OkCancel;
    else if (buttons == kYesNo)
        set = platform::BoxButtons::YesNo;
    return platform::MessageBox(ApplicationCaption(), text, shown, set);
}

bool IsJointKind(int32_t kind) { return kind >= 0; }

std::string KindText(int32_t kind)
{
    if (kind == 0)
        return Text("ListPosit", "AbsJoint");
    // The special values must be tested before the general signs: 32767 is also greater than 0 and
    // would otherwise read as relative to point 32767. A kind of 12 gives RelJoint with 12, and -5
    // gives RelXYZ with 5.
    if (kind == 32767)
        return Text("ListPosit", "RelCurJoint");
    if (kind > 0)
        return FormatInts("ListPosit", "RelJoint", kind);
    if (kind == -32767)
        return Text("ListPosit", "RelCurXYZ");
    if (kind == -32766 || kind == -32765)
        return Text("ListPosit", "AbsXYZ");
    return FormatInts("ListPosit", "RelXYZ", -long(kind));
}

void MapJointsForDisplay(int16_t systemType, const int32_t (&joints)[8], int32_t (&out)[6])
{
    for (int i = 0; i < 6; ++i)
        out[i] = joints[i];
    if (systemType != 100)
        return;
    // This arm's zero pose and turning senses differ from the ones printed
    // on the robot: the operator reads the printed ones.
    out[1] = -joints[1] - 90000;
    out[2] = 90000 - joints[2];
    for (int i = 3; i < 6; ++i)
        out[i] = -joints[i];
}

// A name that fills all 16 bytes has no terminator, so the length is bounded by strnlen.
std::string DeviceName(const char (&name)[16]) { return std::string(name, strnlen(name, 16)); }

bool IsPeripheralAxisConnected(OperationDriver &driver, int axis)
{
    ConfigData config;
    if (!driver.GetConfig(config))
        return false;
    int16_t first = 0;
    if (!ConfigData::GetAxisLayout(config.systemType, config.gripperType, nullptr, nullptr,
                                   &first))
        return false;
    // The names are indexed from the first peripheral: with first at 7, axis 8 reads entry 1. The
    // last test keeps the index below 9.
    if (axis < first || axis > config.noOfAxis || axis - first >= 9)
        return false;
    std::string device = DeviceName(config.peripheralNames[axis - first]);
    for (char &c : device)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return device != "NOC";
}

void DefineVectors(OperationDriver &driver)
{
    // The old points go first, then both vectors are defined anew. The sizes stay at 1000 if the
    // configuration cannot be read. A vector is attached only once it is defined, and a failure
    // with A does not stop B.
    driver.DeletePoint("LDRXA", -1);
    driver.DeletePoint("LDRXB", -1);
    int16_t sizeA = 1000;
    int16_t sizeB = 1000;
    ConfigData config;
    if (driver.GetConfig(config)) {
        sizeA = config.sizeA;
        sizeB = config.sizeB;
    }
    if (driver.DefineVector('A', "LDRXA", sizeA))
        driver.AttachPosit('A', "LDRXA");
    else
        Box("Cannot define vector A", Icon::Error);
    if (driver.DefineVector('B', "LDRXB", sizeB))
        driver.AttachPosit('B', "LDRXB");
    else
        Box("Cannot define vector B", Icon::Error);
}

long ReadNumber(const std::string &text)
{
    // strtol stops at the first non-digit, as the system's readers do; a
    // number beyond the range of a position number reads as out of range.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > 99999999L)
        return 99999999L;
    if (value < -99999999L)
        return -99999999L;
    return value;
}

} // namespace operation
