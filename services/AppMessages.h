#pragma once
// The main program's private window messages and copy-data codes: one list,
// one number per meaning for each receiving window class. The same number
// means different things to the main frame, a program view and the 3D cell
// windows; only the receiver tells them apart.
#include "platform/core/MessageTarget.h"
#include "services/ProgramLine.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace appmsg {

using platform::WM_APP;

// --- Main frame --------------------------------------------------------------
constexpr uint32_t WM_APP_INIT_END = WM_APP + 1; // posted by the init-end callback
constexpr uint32_t WM_APP_EMERGENCY_ON = WM_APP + 2;
constexpr uint32_t WM_APP_EMERGENCY_OFF = WM_APP + 3;
constexpr uint32_t WM_APP_SET_PANE_TEXT = WM_APP + 4; // wparam pane, payload text
constexpr uint32_t WM_APP_PENDANT_TEACH = WM_APP + 6;
constexpr uint32_t WM_APP_PENDANT_AUTO = WM_APP + 7;
constexpr uint32_t WM_APP_SET_HOMED = WM_APP + 8;         // wparam 0 or 1
constexpr uint32_t WM_APP_HOMING_PROGRESS = WM_APP + 9;   // wparam the status byte
constexpr uint32_t WM_APP_SUBPROGRAM_ENDED = WM_APP + 10; // wparam run mode 3 or 5
constexpr uint32_t WM_APP_STOP_ALL_WAIT = WM_APP + 11;
constexpr uint32_t WM_APP_TOPMOST = WM_APP + 12;          // wparam 1 on, 0 off
constexpr uint32_t WM_APP_RUN_GENERATED = WM_APP + 15;    // wparam run kind, lparam request
constexpr uint32_t WM_APP_IMPACT = WM_APP + 17;           // wparam axis, payload text
constexpr uint32_t WM_APP_WORKSPACE_RESULT = WM_APP + 18; // payload the record
constexpr uint32_t WM_APP_NOT_RESPONDING = WM_APP + 19;   // payload text
constexpr uint32_t WM_APP_KRC_MESSAGE = WM_APP + 20;      // payload text
constexpr uint32_t WM_APP_KRC_STATE = WM_APP + 21;        // wparam 1 connected, lparam error
constexpr uint32_t WM_APP_KRC_TIMEOUT = WM_APP + 22;
constexpr uint32_t WM_APP_FANUC_MESSAGE = WM_APP + 23; // payload text
constexpr uint32_t WM_APP_FANUC_STATE = WM_APP + 24;   // wparam 1 connected, lparam error
constexpr uint32_t WM_APP_FANUC_TIMEOUT = WM_APP + 25;
constexpr uint32_t WM_APP_FANUC_ACK_TIMEOUT = WM_APP + 26; // payload text

// --- Program view ------------------------------------------------------------
constexpr uint32_t WM_APP_CONTINUE = WM_APP + 1;
constexpr uint32_t WM_APP_MNEMONIC = WM_APP + 2;     // wparam the typed character
constexpr uint32_t WM_APP_EDIT_COMMAND = WM_APP + 3; // wparam command code
constexpr uint32_t WM_APP_STOP_VIEW = WM_APP + 4;

// --- 3D cell frame and view --------------------------------------------------
constexpr uint32_t WM_APP_CELL_TEXT_COMMAND = WM_APP + 1;
constexpr uint32_t WM_APP_CELL_OBJECT_CLICKED = WM_APP + 3; // wparam object, -1 weld segment
constexpr int kCellCommandNameSize = 128;                   // [bytes]

// --- Between windows ---------------------------------------------------------
constexpr uint32_t WM_STATION_INIT = 2324; // to the station-driver window
constexpr intptr_t kStationInitMark = 0xDDDD;
constexpr uint32_t WM_CLOSE = 0x0010;
// A checked copy-data record, posted by the frame to itself: wparam the code,
// the payload the record's bytes.
constexpr uint32_t WM_COPYDATA = 0x004A;

// --- Copy-data codes received by the main window -----------------------------
constexpr uint32_t COPYDATA_CELL_CLOSED = 1001;  // "ONCLOSE " + cell file path
constexpr uint32_t COPYDATA_LOAD_PROJECT = 1002; // project path, no terminator
constexpr uint32_t COPYDATA_RUN_PROJECT = 1003;  // project path or nothing
constexpr uint32_t COPYDATA_FILE = 1004;         // 525-byte file record
constexpr uint32_t COPYDATA_NEW_PROJECT = 1005;  // int32 level, int32 system type
constexpr uint32_t COPYDATA_VISION_REPLY = 999;  // reply text
// Sent by the main program.
constexpr uint32_t COPYDATA_VISION_COMMAND = 555;  // command text to the vision program
constexpr uint32_t COPYDATA_CELL_COMMAND = 0x8064; // text line to the 3D control's window

// The cell-setup program started by a main window listens on the user's
// channel of its desktop named after its cell file: whichever main window
// then edits that cell, also one started since, brings it forward instead of
// starting a second one on it. One started on a new cell is named after its
// caller's number.
inline std::string CellSetupChannelBase(const std::string &cellPath)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::weakly_canonical(cellPath, error);
    if (error)
        path = std::filesystem::absolute(cellPath, error);
    // FNV-1a of the path: a socket's name has room for a hash, not a path.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : path.string()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("Tolvander-") + text;
}
inline std::string NewCellSetupChannelBase(int64_t caller)
{
    return "Tolvander-NEW-" + std::to_string(caller);
}
constexpr uint32_t CELL_SETUP_BRING_FORWARD = 0x54560001; // no data, replies "1"
constexpr uint32_t CELL_SETUP_IS_OPEN = 0x54560002;       // no data, replies "1"

// Bounds of the records: a project path is any path the file system opens
// (PATH_MAX with its terminator), a vision reply fits a 1024-byte buffer.
constexpr int kMaxPathBytes = 4095;        // [bytes]
constexpr int kMaxVisionReplyBytes = 1023; // [bytes]
constexpr int kMaxCellReportBytes = 1023;  // [bytes]
constexpr int kFileRecordBytes = 525;      // [bytes]
constexpr int kNewProjectRecordBytes = 8;  // [bytes]
constexpr char kCellClosedPrefix[] = "ONCLOSE ";

// What a copy-data record asks for, once checked.
struct CopyDataRequest
{
    uint32_t code = 0;
    std::string text;       // path, cell path or vision reply
    int32_t level = 0;      // 1005
    int32_t systemType = 0; // 1005
    std::string file;       // 1004
    std::string robotType;  // 1004
    std::string projectDir; // 1004
};

// Checks a record from another program. False, with nothing filled in, for a
// record that is too short or too long for its code and for codes the main
// window does not know. Texts end at the first zero byte; a vision reply is
// cut to its bound, as it always was.
bool DecodeCopyData(uint32_t code, const QByteArray &data, CopyDataRequest *out);

// Texts travel inside the posted message, never as an address: a second
// report before the first is handled cannot overwrite it.
QByteArray TextPayload(const std::string &text);
std::string PayloadText(const QByteArray &payload);

// Reply bytes of the copy-data channel: int32 1 handled, 0 refused.
QByteArray CopyDataReply(int32_t result);

} // namespace appmsg

// What WM_APP+15 asks the main frame to run: a subroutine of the main
// program by name (no lines), or generated lines under that name. The run
// kind travels in wparam.
struct ProgramRunRequest
{
    std::string name;
    ProgramLineList lines;
};

namespace appmsg {

// Run kinds of WM_APP+15.
enum RunKind : int16_t {
    kRunNothing = 1,
    kRunLoadStopped = 3, // load the lines and stay stopped
    kRunOneCycle = 5,
    kRunContinuously = 7,
    kRunOneCycleInTask = 9, // never at the top of the main program
};

// The request travels in the message's payload, a copy owned by the
// message: never as an address, so a posted request cannot outlive its
// sender's object and a number from outside is never read as one.
QByteArray RunRequestPayload(const ProgramRunRequest &request);
// False, with out untouched, for a payload that is not a whole request.
bool DecodeRunRequest(const QByteArray &payload, ProgramRunRequest *out);

} // namespace appmsg
