// The teach pendant of the USB controller.
#include "driver/TeachPendant.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverLifecycle.h"
#include "driver/DriverState.h"
#include "driver/INIFile.h"
#include "driver/TraceLog.h"
#include "driver/UsbLink.h"
#include "driver/ZR700.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace driver {
namespace {

using usb::USBLINK;

// Turns the bytes sent by the teach pendant into driver calls, and queues characters to the USB
// link to draw its display. HandleKey is the entry: a whole-byte match in kStatusBytes changes the
// teach, home, dead man and emergency state, and other bytes go on as key codes. A command key
// only stores a number in pendingCommand, digits collect in entry, and Execute then carries the
// command out. The selected axis decides the group, which in turn picks the speed, the vector and
// the status line. m_keyMutex lets one key through at a time, while m_stateMutex guards the fields
// that the bridge functions also change.
struct StatusByte
{
    uint8_t byte;
    const char *text;
    // deadMan is 0 in the rows whose text says "Not Dead Man" and 1 in the others. Only the 0x4F
    // row sets emergency, which makes HandleKey ignore ordinary keys until another status byte
    // arrives.
    int teach, home, deadMan, emergency;
};

// These values share the byte format of the keys but use low six bits that no key in KeyName has.
// 0x47, for example, would be code 7 with the release bit set. A new row must keep clear of the
// real key codes, since the whole byte is matched before it is split.
const StatusByte kStatusBytes[] = {
    {0x40, "In Teach mode not in Home", 1, 0, 1, 0},
    {0xC0, "In Teach mode in Home", 1, 1, 1, 0},
    {0x7E, "In Auto mode not in Home", 0, 0, 1, 0},
    {0xFE, "In Auto mode in Home", 0, 1, 1, 0},
    {0x47, "Not Dead Man not in Home Auto Mode", 0, 0, 0, 0},
    {0xF8, "Not Dead Man in Home Auto Mode", 0, 1, 0, 0},
    {0xF9, "Not Dead Man in Home Teach Mode", 1, 1, 0, 0},
    {0x4F, "Not Dead Man not in Home Teach Mode", 1, 0, 0, 1},
};

// Compares the whole byte, including the release and home bits. A null result is the normal answer
// for an ordinary key, so callers test it before use.
const StatusByte *FindStatus(int key)
{
    for (const StatusByte &s : kStatusBytes)
        if (s.byte == key)
            return &s;
    return nullptr;
}

// Expects the low six bits of the key byte, without the release and home bits. The names serve
// DescribeKey only; what a key does is decided in HandleKeyCode.
const char *KeyName(int code)
{
    switch (code) {
    case 9: return "Execute  ";
    case 10: return "Record ";
    case 11: return "0  ";
    case 12: return "Minus  ";
    case 13: return "Plus  ";
    case 17: return "Speed ";
    case 18: return "Insert ";
    case 19: return "9  ";
    case 20: return "6  ";
    case 21: return "3  ";
    case 25: return "Move ";
    case 26: return "Spline ";
    case 27: return "8  ";
    case 28: return "5  ";
    case 29: return "2  ";
    case 33: return "Abort ";
    case 34: return "Single Step ";
    case 35: return "7  ";
    case 36: return "4  ";
    case 37: return "1  ";
    case 41: return "Open  ";
    case 42: return "Control  ";
    case 43: return "RUN  ";
    case 44: return "CLR  ";
    case 45: return "JOINTS  ";
    default: return "Undefined  ";
    }
}

// The keypad codes do not follow the digits' order, so each one is listed. The pairs must agree
// with KeyName: code 37 is "1" in both. A result of -1 means the key is not a digit, which is
// different from the digit 0.
int DigitOf(int code)
{
    switch (code) {
    case 11: return 0;
    case 37: return 1;
    case 29: return 2;
    case 21: return 3;
    case 36: return 4;
    case 28: return 5;
    case 20: return 6;
    case 35: return 7;
    case 27: return 8;
    case 19: return 9;
    default: return -1;
    }
}

// LoadTexts reads these keys once into texts, from where Text serves them. A key newly used with
// Text must be added here and the count below raised. CARTES_BRIEF and error texts such as
// ERR_IMPACT are looked up separately.
const char *const kTextKeys[] = {
    "MOVE_STR", "MOVEC_STR", "MOVEL_STR", "SPEED_STR", "RECORD_STR", "RUN_STR", "CONALL_STR",
    "COFFALL_STR", "STATUS_STR", "JOINTS_STR", "XYZ_STR", "AX_SEL_STR", "ABORT_STR", "EMERG_STR",
    "AUTO_STR", "AUTO_HOME_STR", "OPEN_STR", "CLOSE_STR", "CJOINT_STR", "CXYZ_STR", "CLEAR_STR",
    "MOTION_END", "MOTION_ABORTED", "TP_NORUN", "TP_INV_AX", "TP_INV_GROUP", "TP_NOT_ACTIVE",
    "TP_TEACH_MODE", "CNTRLR_OFF", "HomingAll", "HomingRobot", "HomingAxis", "HomingEnd", "Done",
    "ERR_UNASS_POINT", "SPLINE_STR", "INSERT_STR", "DELETE_STR", "SPEEDL_STR", "CON_STR", "COFF_STR",
    "ENTER_STR", "TOOL_STR", "UNDEF_STR", "AX_STR", "SEL_STR", "SIN_STR", "ROLL_STR", "PITCH_STR",
    "ERR_STR", "SELECTA_STR", "CTOOL_STR", "GROUP_STR", "TP_INIT",
};
static_assert(sizeof(kTextKeys) / sizeof(kTextKeys[0]) == 54);

// Several codes can share one text, as 561, 569 and 937 do. Null means the pendant has no message
// for the code, and ShowError then leaves the display as it is.
const char *ErrorKey(int code)
{
    switch (code) {
    case 5: return "ERR_CIRC_PATH";
    case 11:
    case 912: return "ERR_CONF_CHANGE";
    case 20: return "ERR_NOT_RESPOND";
    case 201: return "ERR_IMPACT";
    case 202: return "ERR_THERMIC";
    case 533: return "TP_ERR";
    case 561:
    case 569:
    case 937: return "ERR_HOME_NOT_DONE";
    case 581:
    case 582: return "ERR_EXCCES_ACCL";
    case 583:
    case 586:
    case 909:
    case 913: return "ERR_EXCCES_SPEED";
    case 903: return "ERR_CON_DISAB";
    case 906:
    case 930: return "ERR_ENC_SPACE";
    case 907: return "ERR_JNT_SPACE";
    case 908:
    case 962:
    case 963: return "ERR_XYZ_SPACE";
    case 910: return "ERR_INV_AX_TYPE";
    case 911: return "ERR_MOV_PROGR";
    case 924: return "TP_INV_GROUP";
    default: return nullptr;
    }
}

bool HasConnectedPeripheral() { return CONFIG().HasConnectedPeripheralAxis() != 0; }

std::string Number(int n) { return std::to_string(n); }

} // namespace

// Replaces only the first "%d", so a text from the language file is never used as a printf format.
// "Axis %d" with 3 gives "Axis 3"; a text without the mark comes back unchanged and the number is
// dropped.
std::string FormatWithNumber(const std::string &text, int value)
{
    const size_t at = text.find("%d");
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + std::to_string(value) + text.substr(at + 2);
}

// --- Display bytes -------------------------------------------------------------

void TPDisplay::Beep(int n)
{
    // The counter counts calls, not single beeps: Beep(3) raises it by one and queues three
    // characters.
    Trace(5, "TP Beep. Counter: %d", beepCounter + 1);
    ++beepCounter;
    for (int i = 0; i < n; ++i)
        USBLINK().QueuePendantChar(0x07);
}

// The calling thread sleeps 10 ms after queuing the character. Callers that hold m_stateMutex keep
// it during that time.
void TPDisplay::ClearScreen()
{
    USBLINK().QueuePendantChar(0x0C);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Each control byte is followed by its raw value, not by digits: 0x19 takes the row and 0x18 the
// column. StatusLine writes the same sequence by hand at the start of its string.
void TPDisplay::GotoRowCol(uint8_t row, uint8_t col)
{
    USBLINK().QueuePendantChar(0x19);
    USBLINK().QueuePendantChar(row);
    USBLINK().QueuePendantChar(0x18);
    USBLINK().QueuePendantChar(col);
}

void TPDisplay::ClearToLineEnd() { USBLINK().QueuePendantChar(0x16); }

void TPDisplay::ClearLine(uint8_t row)
{
    GotoRowCol(row, 1);
    ClearToLineEnd();
}

// Stops at 80 characters or at an embedded zero, whichever comes first. An empty text queues
// nothing.
void TPDisplay::WriteText(const std::string &text)
{
    for (size_t i = 0; i < text.size() && i < 80 && text[i]; ++i)
        USBLINK().QueuePendantChar(uint8_t(text[i]));
}

void TPDisplay::WriteLine(uint8_t row, const std::string &text)
{
    ClearLine(row);
    GotoRowCol(row, 1);
    WriteText(text);
}

void TPDisplay::WriteChar(int c) { USBLINK().QueuePendantChar(c); }
void TPDisplay::SendDC2() { USBLINK().QueuePendantChar(0x12); }
void TPDisplay::SendDC3() { USBLINK().QueuePendantChar(0x13); }

// --- State -----------------------------------------------------------------------

TPMain &TP()
{
    static TPMain pendant;
    return pendant;
}

TPMain::TPMain() = default;
TPMain::~TPMain() = default;

const std::string &TPMain::Text(const char *key)
{
    return texts[key];
}

// Sets the speeds and the axis layout to defaults as well as loading the texts. The layout holds
// until a teach mode status byte makes HandleStatusByte call SetAxisLayout.
void TPMain::LoadTexts()
{
    jointSpeed[0] = jointSpeed[1] = jointSpeed[2] = 50;
    linearSpeed = 50;
    controlMaskShown = 0;
    robotAxisCount = 6;
    lastPeriphAxis = 8;
    maxAxis = 8;
    gripperValue = 1;
    std::strcpy(cartesianLetters, "XYZPRG");
    char buffer[256];
    for (const char *key : kTextKeys) {
        // Emptied before each lookup, so that a call which writes nothing leaves an empty text and
        // not the previous key's.
        buffer[0] = '\0';
        GetLanguageText("TPMessages", key, buffer, sizeof buffer);
        texts[key] = buffer;
    }
    buffer[0] = '\0';
    GetLanguageText("TPMessages", "CARTES_BRIEF", buffer, sizeof buffer);
    // Seven letters at most, and the terminator.
    std::memset(cartesianLetters, 0, sizeof cartesianLetters);
    std::memcpy(cartesianLetters, buffer, strnlen(buffer, sizeof cartesianLetters - 1));
    ResetEntry();
}

// Drops the half-entered command together with the axis selection and returns to joint mode. The
// speeds, the layout and the teach, home and emergency state stay. programNumber uses -1 for none,
// because 0 is a number that can be entered.
void TPMain::ResetEntry()
{
    splineTarget = splineVia = 0;
    programNumber = -1;
    coordMode = 0;
    moveRunning = 0;
    pendingCommand = 0;
    selectedGroup = 0;
    selectedAxis = 0;
    displayChanged = 1;
    entry.clear();
}

void TPMain::SelectAxis(uint8_t axis)
{
    selectedAxis = axis;
    UpdateGroup();
}

// Tests the limits from the highest down, so each branch can rely on the ones before it. With the
// LoadTexts defaults (6 robot axes, last peripheral axis 8, gripper present), axes 1 to 5 give
// group 0, axis 6 gives the gripper's group 6, and axes 7 and 8 give group 1. Axis 0, meaning
// none, falls through to group 0.
void TPMain::UpdateGroup()
{
    if (selectedAxis > maxAxis) {
        selectedAxis = 0;
    } else if (selectedAxis > lastPeriphAxis) {
        selectedGroup = 2;
    } else if (selectedAxis > robotAxisCount) {
        selectedGroup = 1;
    } else if (gripperValue != 0 && selectedAxis == robotAxisCount) {
        selectedGroup = 6;
    } else {
        selectedGroup = 0;
    }
    displayChanged = 1;
}

void TPMain::SetCoordMode(uint8_t mode)
{
    coordMode = mode;
    displayChanged = 1;
}

// maxAxis is not touched and keeps the value from LoadTexts. For system type 141 the letters have
// no P, so R moves up to fourth place; the jog code in HandleKeyCode makes up for that shift.
void TPMain::SetAxisLayout(uint8_t robot, uint8_t last, uint8_t gripperAxis)
{
    robotAxisCount = robot;
    lastPeriphAxis = last;
    gripperValue = gripperAxis;
    std::strcpy(cartesianLetters, CONFIG().SystemType == 141 ? "XYZRG" : "XYZPRG");
}

int TPMain::CurrentSpeed() const
{
    if (selectedGroup == 0 && coordMode != 0)
        return linearSpeed;
    // jointSpeed has slots for groups 0 to 2 only. The gripper's group 6 would index past its end,
    // so it uses the first slot.
    if (selectedGroup > 2)
        return jointSpeed[0];
    return jointSpeed[selectedGroup];
}

// Reading the flag also clears it, so a second call in a row reports unchanged. Some callers use
// it only for that effect, after they have drawn the screen themselves.
int TPMain::IsUnchanged()
{
    const int unchanged = displayChanged == 0;
    displayChanged = 0;
    return unchanged;
}

// Bit 0 stands for axis 1. With 6 robot axes including a gripper and last peripheral axis 8, axis
// 3 gives 0x1F (the five arm axes), axis 6 gives 0x20, and axis 7 gives 0xC0 (both peripheral
// axes). No selection counts as the arm; axes above the peripheral ones get a single bit.
int TPMain::AxesMask() const
{
    if (selectedAxis > maxAxis)
        return 0;
    if (selectedAxis <= robotAxisCount) {
        if (gripperValue != 0 && selectedAxis == robotAxisCount)
            return robotAxisCount ? 1 << (robotAxisCount - 1) : 0;
        // The robot's axes without the gripper.
        const int count = robotAxisCount - (gripperValue != 0 ? 1 : 0);
        return count > 0 ? (1 << count) - 1 : 0;
    }
    if (selectedAxis <= lastPeriphAxis)
        return ((1 << (lastPeriphAxis - robotAxisCount)) - 1) << robotAxisCount;
    return 1 << (selectedAxis - 1);
}

std::string TPMain::StatusLine()
{
    std::string s = "\x19\x04\x18\x01\x16";
    int o = 0;
    // None of the selected axes is under control, so the text is enclosed in two attribute
    // sequences. The opening one is two bytes long, and o shifts every fixed position below by
    // that amount.
    if ((AxesMask() & controlMaskShown) == 0) {
        s += "\x17\x13";
        o = 2;
    }
    s += Text("STATUS_STR");
    // Must run before the positions are filled in, as it can deselect an axis that is out of range
    // and sets the group letter's source. It also marks the display as changed, which is why the
    // flag is cleared at the end.
    UpdateGroup();
    // A short text is padded, so the fixed positions always lie inside it.
    if (s.size() < size_t(18 + o))
        s.resize(size_t(18 + o), ' ');
    // Position 11 is the seventh character of the status text, after the five bytes of cursor
    // control. Group 0 shows as A, 1 as B, 2 as C and the gripper's group 6 as G.
    s[size_t(11 + o)] = char('A' + selectedGroup);
    if (selectedAxis != 0) {
        s[size_t(16 + o)] = ' ';
        // Axis numbers start at 1 and the letters at index 0: axis 4 shows P with "XYZPRG". The
        // mask keeps the index inside the eight bytes of the array.
        s[size_t(17 + o)] = coordMode ? cartesianLetters[(selectedAxis - 1) & 7]
                                      : char('0' + selectedAxis % 10);
    }
    s += coordMode ? Text("XYZ_STR") : Text("JOINTS_STR");
    if (o == 2)
        s += "\x17\x03";
    displayChanged = 0;
    return s;
}

void TPMain::ShowStatus(int force)
{
    // IsUnchanged stands first so that the flag is cleared even when force is set.
    if (IsUnchanged() && !force)
        return;
    SendDC3();
    const std::string line = StatusLine();
    for (char c : line) // the attribute bytes may be anything but 0
        USBLINK().QueuePendantChar(uint8_t(c));
    SendDC2();
}

void TPMain::ClearEntry()
{
    ResetEntry();
    ClearLine(1);
    WriteLine(3, Text("CLEAR_STR"));
}

void TPMain::ClosingRefresh()
{
    // The flag is used up even when another condition prevents drawing. ShowStatus must therefore
    // be forced, because it would find the flag already cleared and return.
    if (!IsUnchanged() && emergency == 0 && emergencyShown == 0 && teachMode == 1)
        ShowStatus(1);
}

// --- Operations used by the driver ----------------------------------------------

void TPMain::Init()
{
    // HandleKey takes the two mutexes in this same order; the reverse order could deadlock with
    // it.
    std::lock_guard key(m_keyMutex);
    std::lock_guard g(m_stateMutex);
    inHome = deadMan = 0;
    teachMode = 0;
    emergency = emergencyShown = 0;
    LoadTexts();
    ClearScreen();
}

void TPMain::SetEmergencyDisplay(int on)
{
    std::lock_guard g(m_stateMutex);
    if (on) {
        // Set before the connection test, so HandleKey refuses ordinary keys even when nothing
        // could be drawn.
        emergencyShown = 1;
        if (!IsConnected())
            return;
        ClearScreen();
        Beep(3);
        SendDC2();
        // Cut or padded to exactly 18 characters, so that with one border character on each side
        // every row of the frame is 20 wide.
        std::string emerg = Text("EMERG_STR").substr(0, 18);
        emerg.resize(18, ' ');
        WriteLine(1, "\xDA" + std::string(18, '\xC4') + "\xBF");
        WriteLine(2, "\xB3" + std::string(18, ' ') + "\xB3");
        WriteLine(3, "\xB3" + emerg + "\xB3");
        WriteLine(4, "\xC0" + std::string(18, '\xC4') + "\xD9");
        return;
    }
    // Throws away characters of the emergency screen that are still queued, so they are not sent
    // ahead of the new picture.
    if (emergencyShown == 1)
        USBLINK().ClearPendantQueue();
    emergencyShown = 0;
    controlMaskShown = 0;
    // In teach mode the flag must be set, because ShowStatus(0) below draws only when something
    // has changed.
    displayChanged = teachMode == 0 ? 0 : 1;
    moveRunning = 0;
    if (!IsConnected())
        return;
    ClearScreen();
    if (teachMode == 1)
        ShowStatus(0);
    else
        WriteLine(1, Text("AUTO_STR"));
}

void TPMain::ShowError(int code)
{
    std::lock_guard g(m_stateMutex);
    const char *key = ErrorKey(code);
    if (!key)
        return;
    char buffer[128] = {};
    GetLanguageText("TPMessages", key, buffer, sizeof buffer);
    if (!buffer[0])
        return;
    Beep(3);
    WriteLine(1, buffer);
    SendDC3();
    WriteChar(0);
}

// Markers 1 to 8 are the number of the axis being homed, 64 reports the end and 255 announces the
// whole run. Other values change nothing. The end marker also drops the pending command and the
// typed number.
void TPMain::ShowHomingState(uint8_t marker)
{
    std::lock_guard g(m_stateMutex);
    if (!IsConnected())
        return;
    if (marker >= 1 && marker <= 8) {
        WriteLine(1, FormatWithNumber(Text("HomingAxis"), marker));
    } else if (marker == 64) {
        entry.clear();
        programNumber = -1;
        ClearLine(3);
        WriteLine(1, Text("HomingEnd"));
        pendingCommand = 0;
    } else if (marker == 255) {
        WriteLine(3, HasConnectedPeripheral() ? Text("HomingAll") : Text("HomingRobot"));
        SendDC3();
    }
}

void TPMain::ShowMotionEnd(uint8_t)
{
    std::lock_guard g(m_stateMutex);
    // With this cleared, letting go of Execute later no longer sends a stop.
    moveRunning = 0;
    WriteLine(1, Text("MOTION_END"));
    SendDC3();
}

void TPMain::Stop()
{
    std::lock_guard g(m_stateMutex);
    if (!IsConnected())
        return;
    Beep(3);
    ClearScreen();
    WriteLine(2, Text("CNTRLR_OFF"));
}

void TPMain::AttachVector(char group, const char *name)
{
    std::lock_guard g(m_stateMutex);
    if (group == 'A')
        vectorA = name ? name : "";
    else if (group == 'B')
        vectorB = name ? name : "";
}

// Draws nothing itself. In teach mode the flag stays set and the next refresh shows the new state;
// in auto mode it is cleared again, so the status line does not appear there.
void TPMain::SetControlMaskShown(int mask)
{
    std::lock_guard g(m_stateMutex);
    controlMaskShown = mask;
    displayChanged = 1;
    moveRunning = 0;
    if (teachMode == 0)
        displayChanged = 0;
}

int TPMain::GetControlMaskShown()
{
    std::lock_guard g(m_stateMutex);
    return controlMaskShown;
}

std::string TPMain::StatusLineForTest()
{
    std::lock_guard g(m_stateMutex);
    return StatusLine();
}

void TPMain::SetTextForTest(const std::string &key, const std::string &text)
{
    std::lock_guard g(m_stateMutex);
    texts[key] = text;
}

int TPMain::PendingCommand()
{
    std::lock_guard g(m_stateMutex);
    return pendingCommand;
}

int TPMain::SelectedAxis()
{
    std::lock_guard g(m_stateMutex);
    return selectedAxis;
}

// Splits an ordinary byte into three parts: 0x49 has code 9, the release bit set and the home bit
// clear, giving "Execute", "Released" and "Not in Home". It is static and reads no pendant state.
std::string TPMain::DescribeKey(uint8_t code)
{
    char head[32];
    std::snprintf(head, sizeof head, "Code: 0x%02x  Button: ", code);
    std::string text = head;
    if (const StatusByte *s = FindStatus(code))
        text += s->text;
    else
        text += KeyName(code & 0x3F);
    text += (code & 0x40) ? "Released  " : "Pressed  ";
    text += (code & 0x80) ? "In Home  " : "Not in Home  ";
    return text;
}

// --- Keys ------------------------------------------------------------------------

void TPMain::HandleKey(int key)
{
    // Held until the key is fully handled, so a second key waits even while Outside has been given
    // the state guard.
    std::lock_guard serial(m_keyMutex);
    Guard g(m_stateMutex);
    // Recorded before the test for zero, so a zero byte between two equal bytes makes the second
    // one count as new.
    previousKey = currentKey;
    currentKey = key;
    if (key == 0)
        return;
    if (FindStatus(key)) {
        HandleStatusByte(g, key);
        ClosingRefresh();
        return;
    }
    if (emergency == 1 || emergencyShown == 1) {
        ClosingRefresh();
        return;
    }
    // Reached only by ordinary keys, which are taken as proof of teach mode even if no status byte
    // has said so.
    teachMode = 1;
    const int code = key & 0x3F;
    const bool pressed = (key & 0x40) == 0;
    const bool isNew = currentKey != previousKey;
    HandleKeyCode(g, code, pressed, isNew);
}

void TPMain::HandleStatusByte(Guard &g, int key)
{
    const StatusByte &s = *FindStatus(key);
    bool redraw = false;
    if (emergencyShown == 0) {
        if (key == 0x7E || key == 0xFE) {
            // Compares with the state before this byte, which is why the fields are assigned only
            // after drawing. In these two auto modes a changed dead man alone does not redraw, but
            // a set displayChanged flag does. While the emergency screen is shown nothing is
            // redrawn, though the state is still stored.
            redraw = teachMode != s.teach || inHome != s.home;
            if (!redraw)
                redraw = IsUnchanged() == 0;
        } else {
            redraw = teachMode != s.teach || inHome != s.home || deadMan != s.deadMan;
        }
    }
    if (redraw) {
        switch (key) {
        case 0x40:
        case 0xC0:
        case 0xF9:
            Beep(2);
            ClearScreen();
            ResetEntry();
            ShowStatus(1);
            WriteLine(1, Text("TP_TEACH_MODE"));
            break;
        case 0x4F:
            Beep(2);
            ClearScreen();
            ResetEntry();
            IsUnchanged();
            WriteLine(1, Text("TP_TEACH_MODE"));
            WriteLine(2, Text("EMERG_STR"));
            break;
        case 0x7E:
            // teachMode still holds the old value here, so the beeps mark only the change from
            // teach to auto.
            if (teachMode == 1)
                Beep(2);
            ClearScreen();
            ResetEntry();
            IsUnchanged();
            WriteLine(1, Text("AUTO_STR"));
            break;
        case 0xFE:
            if (teachMode == 1)
                Beep(2);
            ClearScreen();
            WriteLine(1, Text("AUTO_HOME_STR"));
            break;
        default: // 0x47, 0xF8
            Beep(2);
            ClearScreen();
            WriteLine(1, Text(key == 0x47 ? "AUTO_STR" : "AUTO_HOME_STR"));
            break;
        }
    }
    if (s.teach) {
        const KinematicsLayout &l = Layout();
        SetAxisLayout(l.firstPeriphAxis, l.firstIndependentAxis, l.gripperAxis);
    }
    teachMode = s.teach;
    inHome = s.home;
    deadMan = s.deadMan;
    emergency = s.emergency;
    (void)g;
}

void TPMain::NumberEntry(Guard &g, int d)
{
    // These commands wait for a number, so the digit is appended: 1 then 2 leaves "12" for
    // Execute. With any other pending command, or none, the digit selects an axis.
    switch (pendingCommand) {
    case 1001:
    case 1003:
    case 1004:
    case 1005:
    case 1008:
    case 1011:
        entry += Number(d);
        WriteText(Number(d));
        return;
    default:
        break;
    }
    ClearLine(1);
    auto axisLine = [&] { WriteLine(3, FormatWithNumber(Text("AX_SEL_STR"), selectedAxis)); };
    if (d >= 1 && d <= 4) {
        SelectAxis(uint8_t(d));
        if (coordMode == 0)
            axisLine();
    } else if (d == 5) {
        SelectAxis(5);
        if (coordMode == 0) {
            // In Cartesian mode axis 5 switches to joint mode only where the first peripheral axis
            // is 4. Digits 6 to 8 below always switch.
            axisLine();
        } else if (Layout().firstPeriphAxis == 4) {
            SetCoordMode(0);
            axisLine();
        }
    } else if (d >= 6 && d <= 8) {
        SelectAxis(uint8_t(d));
        if (coordMode != 0)
            SetCoordMode(0);
        // Digits 0 and 9 fall to the branches below, as neither selects an axis.
        axisLine();
    } else if (coordMode == 0) {
        SelectAxis(0);
        ClearLine(3);
        WriteLine(1, Text("TP_INV_AX"));
    } else {
        WriteLine(1, Text("TP_NORUN"));
    }
    (void)g;
}

void TPMain::HandleKeyCode(Guard &g, int code, bool pressed, bool isNew)
{
    const int digit = DigitOf(code);
    // Minus and Plus jog while held.
    if (code == 12 || code == 13) {
        const int s = code == 12 ? -1 : 1;
        if (!pressed) {
            if (!isNew)
                return;
            // placeholder
            Outside(g, [] { return CloseManual() + PumpMessagesFor(300); });
            ClosingRefresh();
            return;
        }
        if (selectedAxis == 0 || coordMode > 1) {
            ClosingRefresh();
            return;
        }
        const int systemType = CONFIG().SystemType;
        if (systemType == 21) {
            std::lock_guard lock(bridge::MotionMutex());
            // Axes count from 1 on the pendant and from 0 in the motion object; the test above has
            // already ruled out 0. The motion mutex is held because the exports use the same
            // object.
            if (motion.GetAxisType(uint8_t(selectedAxis - 1)) & 2) {
                motion.m_iManualMode0 = motion.m_iManualMode1 = 0;
                return;
            }
        }
        // A held key repeats its byte. Manual mode is entered on the first one only, while
        // MoveManual below runs for each repeat.
        if (isNew) {
            const int16_t mode = coordMode;
            Outside(g, [mode] { return EnterManual(mode); });
            Beep(2);
        }
        int axis = -1;
        // The fourth letter of "XYZRG" is R, which has index 4 in "XYZPRG". Passing 3 here would
        // address P, which this system type does not show.
        if (systemType == 141 && coordMode == 1 && selectedAxis == 4)
            axis = selectedAxis;
        else if (selectedAxis > lastPeriphAxis || selectedAxis <= robotAxisCount || HasConnectedPeripheral())
            axis = selectedAxis - 1;
        if (axis < 0) {
            if (isNew) {
                WriteLine(1, Text("TP_NORUN"));
                SendDC3();
                pendingCommand = 0;
            }
        } else {
            // A signed percentage: Minus at speed 50 gives -50.
            const int32_t velocity = s * CurrentSpeed();
            if (!Outside(g, [axis, velocity] { return MoveManual(uint8_t(axis), velocity); }))
                Outside(g, [] { return PumpMessagesFor(300); });
        }
        ClosingRefresh();
        return;
    }
    if (code == 9) { // Execute
        if (pressed) {
            if (!isNew)
                return;
            Beep(2);
            // A move runs only while Execute is held. Execute sets moveRunning when a move starts,
            // and the release branch stops the motion if it is still set.
            Execute(g);
        } else if (moveRunning == 1) {
            moveRunning = 0;
            Outside(g, [] { return ::Stop('&', false); });
            WriteLine(1, Text("MOTION_ABORTED"));
            SendDC3();
        }
        ClosingRefresh();
        return;
    }
    // From here on a key acts once per press; repeats and releases do no more than refresh the
    // status line.
    if (pressed && !isNew)
        return;
    if (!pressed) {
        ClosingRefresh();
        return;
    }
    // These keys begin a new number, so digits left from an earlier command must not become part
    // of it. RUN clears entry in its own case.
    if (code == 25 || code == 26 || code == 10 || code == 17)
        entry.clear();
    if (code != 45)
        Beep(2);
    if (digit >= 0) {
        NumberEntry(g, digit);
        ClosingRefresh();
        return;
    }
    const std::string &vector = GroupVector();
    switch (code) {
    case 17:
        ClearLine(1);
        ClearLine(2);
        WriteLine(3, Text("SPEED_STR") + "[" + Number(CurrentSpeed()) + "%] ");
        SendDC2();
        pendingCommand = 1008;
        break;
    case 25:
        ClearLine(1);
        ClearLine(2);
        // Repeated presses alternate: the first asks for a joint move (1004), the second for a
        // linear one (1005), the third for a joint move again. Outside group 0 it stays a joint
        // move.
        if (pendingCommand == 1004 && selectedGroup == 0) {
            WriteLine(3, Text("MOVEL_STR") + vectorA + " ");
            SendDC2();
            pendingCommand = 1005;
        } else {
            WriteLine(3, Text("MOVE_STR") + vector + " ");
            SendDC2();
            pendingCommand = 1004;
        }
        break;
    case 26:
        ClearLine(1);
        ClearLine(2);
        if (selectedGroup == 0) {
            WriteLine(3, Text("MOVEC_STR") + vectorA + " ");
            SendDC2();
            splineTarget = splineVia = 0;
            pendingCommand = 1003;
        } else {
            WriteLine(1, Text("TP_INV_GROUP"));
            SendDC3();
        }
        break;
    case 10:
        ClearLine(1);
        ClearLine(2);
        pendingCommand = 1011;
        WriteLine(3, Text("RECORD_STR") + vector + " ");
        if (selectedGroup == 0 || HasConnectedPeripheral()) {
            SendDC2();
        } else {
            WriteLine(1, Text("TP_NORUN"));
            SendDC3();
            pendingCommand = 0;
        }
        break;
    case 43:
        entry.clear();
        programNumber = -1;
        pendingCommand = 1001;
        ClearLine(1);
        WriteLine(3, Text("RUN_STR"));
        SendDC2();
        break;
    case 42:
        ClearLine(1);
        // Only prepares switching control on, or off on the second press; nothing is sent until
        // Execute.
        if (pendingCommand == 1012) {
            WriteLine(3, Text("COFFALL_STR"));
            pendingCommand = 1014;
        } else {
            WriteLine(3, Text("CONALL_STR"));
            pendingCommand = 1012;
        }
        break;
    case 41:
        ClearLine(1);
        ClearLine(2);
        // Unlike the other toggles this acts at once. Three presses in a row open, close and open
        // the gripper, and any other pending command in between makes the next press open it.
        if (pendingCommand == 1030) {
            WriteLine(3, Text("CLOSE_STR"));
            pendingCommand = 1031;
            Outside(g, [] { return CloseGripper(); });
        } else {
            WriteLine(3, Text("OPEN_STR"));
            pendingCommand = 1030;
            Outside(g, [] { return OpenGripper(); });
        }
        break;
    case 44:
        ClearEntry();
        break;
    case 45:
        pendingCommand = 0;
        Beep(2);
        // The selection is dropped because the same number means a joint in one mode and a
        // Cartesian direction in the other.
        SelectAxis(0);
        coordMode = coordMode == 0 ? 1 : 0;
        displayChanged = 1;
        ShowStatus(0);
        ClearLine(1);
        WriteLine(3, coordMode == 0 ? Text("CJOINT_STR") : Text("CXYZ_STR"));
        break;
    case 18:
    case 34:
        WriteLine(1, Text("TP_NOT_ACTIVE"));
        ClearLine(3);
        ClearLine(2);
        // Keeps the message visible for 2.5 seconds. ClearEntry afterwards also resets the axis
        // and returns to joint mode.
        Outside(g, [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            return 0;
        });
        ClearEntry();
        ShowStatus(0);
        ClearLine(1);
        break;
    case 33:
        ClearLine(1);
        ClearLine(2);
        Outside(g, [] { return USBLINK().WaitReplies(10); });
        Outside(g, [] { return ::Stop('&', false); });
        ClearLine(3);
        Outside(g, [] { return USBLINK().WaitReplies(5); });
        WriteLine(3, Text("ABORT_STR"));
        WriteLine(1, Text("Done"));
        SendDC3();
        pendingCommand = 0;
        return;
    default:
        break;
    }
    ClosingRefresh();
}

void TPMain::Execute(Guard &g)
{
    auto refuse = [&] {
        WriteLine(1, Text("TP_NORUN"));
        SendDC3();
        pendingCommand = 0;
    };
    // Kept apart from n, because an empty entry also gives 0, and 0 is accepted as a program
    // number.
    const bool empty = entry.empty();
    const int n = empty ? 0 : std::atoi(entry.c_str());
    // A copy, so the name passed to the driver does not depend on members that AttachVector can
    // replace.
    const std::string vector = GroupVector();
    switch (pendingCommand) {
    case 1001: {
        if (empty || n < 0) {
            refuse();
            break;
        }
        programNumber = n;
        if (!Outside(g, [n] { return STATE().HomeFromPendant(n); })) {
            WriteLine(1, Text("TP_NOT_ACTIVE"));
            SendDC3();
        }
        pendingCommand = 0;
        break;
    }
    case 1003: {
        if (selectedGroup != 0) {
            WriteLine(1, Text("TP_INV_GROUP"));
            SendDC3();
            pendingCommand = 0;
            break;
        }
        if (empty) { // no number to use
            refuse();
            break;
        }
        const std::string a = vectorA;
        // The command takes two numbers, each ended by Execute. Entering 5 and then 7 makes 5 the
        // target and 7 the via point. Between them pendingCommand stays 1003 and entry is emptied,
        // so the second number starts fresh.
        if (splineTarget == 0) {
            splineTarget = n;
            if (!Outside(g, [&a, n] { return IsPointExist(a.c_str(), int16_t(n)); })) {
                WriteLine(1, Text("ERR_UNASS_POINT"));
                SendDC3();
                pendingCommand = 0;
                break;
            }
            WriteText(" ");
            entry.clear();
            break;
        }
        splineVia = n;
        if (!Outside(g, [&a, n] { return IsPointExist(a.c_str(), int16_t(n)); })) {
            WriteLine(1, Text("ERR_UNASS_POINT"));
            SendDC3();
            pendingCommand = 0;
            break;
        }
        if (splineTarget > 0 && splineVia > 0) {
            const int16_t via = int16_t(splineVia), target = int16_t(splineTarget);
            if (!Outside(g, [&a, via, target] { return MoveCircularVect(a.c_str(), via, target, nullptr, 0); }))
                SendDC3();
            else
                moveRunning = 1;
        }
        pendingCommand = 0;
        splineTarget = splineVia = 0;
        entry.clear();
        break;
    }
    case 1004:
    case 1005: {
        if (empty) {
            refuse();
            break;
        }
        if (n <= 0) {
            refuse();
            entry.clear();
            break;
        }
        if (!Outside(g, [&vector, n] { return IsPointExist(vector.c_str(), int16_t(n)); })) {
            WriteLine(1, Text("ERR_UNASS_POINT"));
            SendDC3();
            pendingCommand = 0;
        } else {
            // Read before pendingCommand is cleared below, since it is the only record of which
            // kind of move was asked for.
            const bool linear = pendingCommand == 1005;
            const int ok = Outside(g, [&vector, n, linear] {
                return linear ? MoveLinear(vector.c_str(), int16_t(n), nullptr, 0)
                              : MoveJoint(vector.c_str(), int16_t(n), nullptr, 0);
            });
            if (!ok) {
                WriteLine(1, Text("TP_NORUN"));
                SendDC3();
            } else {
                moveRunning = 1;
            }
        }
        pendingCommand = 0;
        entry.clear();
        break;
    }
    case 1008: {
        if (empty) {
            refuse();
            break;
        }
        // Percentages from 1 to 100 are accepted; 0 or 101 is refused and the old speeds stay.
        // Group 6 has no slot in jointSpeed, hence the test before the array is written.
        if (n >= 1 && n <= 100) {
            if (selectedGroup < 3)
                jointSpeed[selectedGroup] = n;
            linearSpeed = n;
            const uint8_t letter = selectedGroup == 0 ? 'A' : 'B';
            Outside(g, [letter, n] { return Speed(letter, n); });
            WriteLine(1, Text("Done") + Text("SPEED_STR") + Number(CurrentSpeed()) + "%");
            SendDC3();
        } else {
            WriteLine(1, Text("TP_NORUN"));
            SendDC3();
        }
        pendingCommand = 0;
        entry.clear();
        break;
    }
    case 1011: {
        if (empty) {
            refuse();
            break;
        }
        // Point numbers start at 1, so a typed 0 is refused like a missing number.
        if (n <= 0) {
            refuse();
            entry.clear();
            break;
        }
        if (!Outside(g, [&vector, n] { return Here(vector.c_str(), int16_t(n), 0); }))
            WriteLine(1, Text("TP_NORUN"));
        else
            WriteLine(1, Text("Done"));
        SendDC3();
        pendingCommand = 0;
        entry.clear();
        break;
    }
    case 1012:
    case 1014: {
        // 1012 was stored by the first press of Control and means on; 1014 by the second and means
        // off.
        const int on = pendingCommand == 1012 ? 1 : 0;
        Outside(g, [on] { return Control('&', on); });
        pendingCommand = 0;
        WriteLine(1, Text("Done"));
        SendDC3();
        break;
    }
    default:
        break;
    }
}

// --- Bridges -----------------------------------------------------------------------

namespace bridge {

// The pendant hangs on the maker's controller: once the driver is no longer
// on-line with it (simulation, the Yaskawa controller, a closed link), the
// pendant's last state must not swallow the host's error reports.
bool PendantActive()
{
    const DriverConfig &config = CONFIG();
    return config.mode == 1 && config.controllerType != 100 && TP().IsActive() != 0;
}
void PendantShowError(uint32_t code) { TP().ShowError(int(code)); }
int PendantTeachMode() { return TP().IsTeachMode(); }
void PendantStop() { TP().Stop(); }
void PendantHandleKey(uint8_t key) { TP().HandleKey(key); }
void PendantShowControl(uint16_t mask) { TP().SetControlMaskShown(mask); }
// The group is passed on, but ShowMotionEnd ignores it and shows the same text for every group.
void PendantMotionEnd(char group) { TP().ShowMotionEnd(uint8_t(group)); }
void PendantEmergencyDisplay(int on) { TP().SetEmergencyDisplay(on); }

} // namespace bridge

} // namespace driver

// Returns 0 and leaves both outputs untouched while the link is off-line. The text is optional and
// is cut to fit with its terminator: a size of 10 holds nine characters. The key is only described
// here, not handled, so the pendant's state does not change.
int GetTPInfo(uint8_t &code, char *text, uint32_t size)
{
    if (!driver::usb::LinkOnLine())
        return 0;
    code = driver::usb::USBLINK().GetPendantKey();
    if (text && size > 0) {
        const std::string info = driver::TPMain::DescribeKey(code);
        const size_t n = std::min<size_t>(info.size(), size - 1);
        std::memcpy(text, info.data(), n);
        text[n] = '\0';
    }
    return 1;
}
