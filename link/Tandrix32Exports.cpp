// The exported interface: handle checks and argument plumbing only; the
// commands themselves live in CMotomanBSC.
#include "link/LinkResults.h"
#include "link/LinkSettings.h"
#include "link/LinkTable.h"
#include "link/MotomanComX.h"
#include "link/MotomanEServer.h"
#include "link/Tandrix32.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace tandrix;

namespace {

// Runs one export on a live link; nothing may escape into a C caller.
template <typename F>
short onLink(short handle, short badHandle, F &&body)
{
    CTandrix32App &app = CTandrix32App::instance();
    CMotomanBSC *link = app.Lookup(handle);
    if (!link)
        return badHandle;
    // Bodies return enum or int results; they are narrowed to short in one place here. An
    // exception of any kind becomes kCommFailure, so an export that yields this code may have
    // failed before anything was sent.
    short result = kCommFailure;
    try {
        result = short(body(*link));
    } catch (...) {
        result = kCommFailure;
    }
    // Runs after a normal return and after an exception alike, because the body may have led to a
    // BscClose on this same handle that could only mark the link. The link may be gone after this
    // call, so nothing but the saved result is used from here on.
    app.FinishDeferredClose(handle, link);
    return result;
}

std::string currentFolder()
{
    // getcwd needs room for the terminator too, so a path of 4096 characters or more fails and
    // yields an empty string, which BscOpen has to handle.
    std::string folder(4096, '\0');
    if (!::getcwd(folder.data(), folder.size()))
        return std::string();
    // Cuts the buffer back to the text: for "/tmp" the size drops from 4096 to 4. Without this the
    // zeros would stay in the string, and the slash BscOpen adds would land behind them.
    folder.resize(std::strlen(folder.c_str()));
    return folder;
}

} // namespace

extern "C" {

// Claims a slot first and then equips the link in it. Success returns from inside the try block; a
// failed transport or an exception falls through to Free, so a failed open does not keep its slot.
short BscOpen(const char *folder, short openType)
{
    CTandrix32App &app = CTandrix32App::instance();
    const int handle = app.Allocate();
    if (handle == kNoFreeSlot)
        return kSetUpFailure;
    try {
        CMotomanBSC *link = app.Lookup(short(handle));
        const int made = link->CreateTransport(openType);
        link->Reset();
        // Only remembered: the host's current folder is its own business.
        std::string working = folder ? folder : "";
        // A null folder and an empty one are treated alike and replaced by the current folder. The
        // result ends in a separator: "/jobs" becomes "/jobs/", a path already ending in a slash
        // or backslash stays as it is, and if getcwd fails as well the folder is "/".
        if (working.empty())
            working = currentFolder();
        if (working.empty() || (working.back() != '/' && working.back() != '\\'))
            working += '/';
        link->workingFolder = working;
        // The transport result is tested only now, after the link has been reset and given its
        // folder; any value but kSetUpDone goes on to Free.
        if (made == kSetUpDone)
            return short(handle);
    } catch (...) {}
    app.Free(short(handle));
    return kSetUpFailure;
}

// Does not go through onLink, since it ends the link's life itself. It disconnects in every case,
// then either frees the slot at once or leaves that to the call still in progress.
short BscClose(short handle)
{
    CTandrix32App &app = CTandrix32App::instance();
    CMotomanBSC *link = app.Lookup(handle);
    if (!link)
        return kBadHandle;
    try {
        link->Disconnect();
        // The running call still uses this object further up the stack, so releasing the transport
        // or the slot here would pull both away from under it. The host gets kDone although the
        // handle is freed only later, through FinishDeferredClose.
        if (link->busy) {
            // Closed from inside its own transaction: freed when that returns.
            link->closePending = true;
            return kDone;
        }
        link->ReleaseTransport();
        app.Free(handle);
        return kDone;
    } catch (...) {
        return kSetUpFailure;
    }
}

// Only stores the line settings; the port is not opened here. A bad handle gives kSetUpFailure,
// while a link of another kind gives kSetUpNotDone.
short BscSetCom(short handle, short port, int32_t baudRate, short parity, short dataBits,
                short stopBits)
{
    return onLink(handle, kSetUpFailure, [&](CMotomanBSC &link) {
        // The cast yields null for a missing transport as well as for one that is not serial, so
        // one test covers both.
        auto *serial = dynamic_cast<CMotomanComX *>(link.transport.get());
        if (!serial)
            return kSetUpNotDone;
        serial->portNumber = port;
        serial->baudRate = baudRate;
        serial->parity = uint8_t(parity);
        serial->byteSize = uint8_t(dataBits);
        serial->stopBits = uint8_t(stopBits);
        return kSetUpDone;
    });
}

// Takes effect only on a link whose transport is a CMotomanEServer. All checks come before the
// first assignment, so a refused call leaves the earlier address and options in place.
short BscSetEServer(short handle, const char *address)
{
    return onLink(handle, kSetUpNotDone, [&](CMotomanBSC &link) {
        auto *server = dynamic_cast<CMotomanEServer *>(link.transport.get());
        if (!server || !address)
            return kSetUpNotDone;
        const size_t length = std::strlen(address);
        // Accepts 1 to 31 characters, that is, text that fits 32 bytes with its terminator.
        if (length == 0 || length >= 32)
            return kSetUpNotDone;
        server->address = address;
        // The port comes from the link settings, not from the caller.
        server->port = serverPort();
        server->persistent = 0;
        server->keepAlive = 1;
        return kSetUpDone;
    });
}

// Refuses whatever the arguments are; a bad handle and a live one give the same kSetUpNotDone.
short BscSetEther(short handle, const char *, short, void *)
{
    return onLink(handle, kSetUpNotDone, [](CMotomanBSC &) { return kSetUpNotDone; });
}

// Passes the transport's own Open result through unchanged, so the host sees transport codes here
// beside kSetUpNotDone for a bad handle. requestStarted has to come before Open, as the opening
// counts as a request of its own.
short BscConnect(short handle)
{
    return onLink(handle, kSetUpNotDone, [](CMotomanBSC &link) {
        if (!link.transport)
            return kTransportFailed;
        link.transport->requestStarted();
        return link.transport->Open();
    });
}

// Unlike BscClose it does not free the slot itself; the handle still has to be closed.
short BscDisConnect(short handle)
{
    return onLink(handle, kSetUpFailure, [](CMotomanBSC &link) { return link.Disconnect(); });
}

short BscGetStatus(short handle, short *status1, short *status2)
{
    return onLink(handle, kBadHandle,
                  [&](CMotomanBSC &link) { return link.GetStatus(status1, status2); });
}

short BscIsRemoteMode(short handle)
{
    return onLink(handle, kBadHandle, [](CMotomanBSC &link) { return link.IsRemoteMode(); });
}

short BscIsServo(short handle)
{
    return onLink(handle, kBadHandle, [](CMotomanBSC &link) { return link.IsServo(); });
}

short BscSelectJob(short handle, const char *jobName)
{
    return onLink(handle, kBadHandle, [&](CMotomanBSC &link) { return link.SelectJob(jobName); });
}

short BscStartJob(short handle)
{
    return onLink(handle, kBadHandle, [](CMotomanBSC &link) { return link.StartJob(); });
}

short BscDeleteJob(short handle)
{
    return onLink(handle, kBadHandle, [](CMotomanBSC &link) { return link.DeleteJob(); });
}

short BscJobWait(short handle, short time)
{
    return onLink(handle, kBadHandle, [&](CMotomanBSC &link) { return link.JobWait(time); });
}

short BscIsJobName(short handle, char *name, short size)
{
    return onLink(handle, kBadHandle,
                  [&](CMotomanBSC &link) { return link.IsJobName(name, size); });
}

short BscHoldOn(short handle)
{
    return onLink(handle, kBadHandle, [](CMotomanBSC &link) { return link.Command("HOLD 1\r"); });
}

short BscHoldOff(short handle)
{
    return onLink(handle, kBadHandle, [](CMotomanBSC &link) { return link.Command("HOLD 0\r"); });
}

short BscCancel(short handle)
{
    return onLink(handle, kBadHandle, [](CMotomanBSC &link) { return link.Command("CANCEL\r"); });
}

// Sends a RESET line over the link. This is not the link->Reset() that BscOpen calls on a new link
// object.
short BscReset(short handle)
{
    return onLink(handle, kBadHandle, [](CMotomanBSC &link) { return link.Command("RESET\r"); });
}

short BscServoOn(short handle)
{
    return onLink(handle, kBadHandle, [](CMotomanBSC &link) { return link.Command("SVON 1\r"); });
}

short BscServoOff(short handle)
{
    return onLink(handle, kBadHandle, [](CMotomanBSC &link) { return link.Command("SVON 0\r"); });
}

// The C signature carries no array size, so the limit passed on is the fixed TANDRIX_MAX_VALUES,
// and the caller's array must have room for that many doubles. The same holds for BscGetVarData.
short BscGetPulsePos(short handle, double *pulses)
{
    return onLink(handle, kBadHandle,
                  [&](CMotomanBSC &link) { return link.GetPulsePos(pulses, TANDRIX_MAX_VALUES); });
}

short BscGetVarData(short handle, short type, short number, double *values)
{
    return onLink(handle, kBadHandle, [&](CMotomanBSC &link) {
        return link.GetVarData(type, number, values, TANDRIX_MAX_VALUES);
    });
}

short BscPutVarData(short handle, short type, short number, double *values)
{
    return onLink(handle, kBadHandle,
                  [&](CMotomanBSC &link) { return link.PutVarData(type, number, values); });
}

short BscPMovj(short handle, double speed, short tool, double *pulses)
{
    return onLink(handle, kBadHandle,
                  [&](CMotomanBSC &link) { return link.PMovj(speed, tool, pulses); });
}

short BscReadIO2(short handle, int32_t address, short count, short *values)
{
    return onLink(handle, kBadHandle,
                  [&](CMotomanBSC &link) { return link.ReadIO2(address, count, values); });
}

short BscGetError2(short handle)
{
    return onLink(handle, kBadHandle, [](CMotomanBSC &link) { return link.GetError2(); });
}

// The text buffer must hold TANDRIX_ALARM_TEXT_SIZE bytes, since that size is assumed here and not
// asked for. BscGetFirstAlarmS has the same rule.
short BscReadAlarmS(short handle, short *subCode, char *text)
{
    return onLink(handle, kBadHandle, [&](CMotomanBSC &link) {
        return link.ReadAlarmS(subCode, text, TANDRIX_ALARM_TEXT_SIZE);
    });
}

short BscGetFirstAlarmS(short handle, short *subCode, char *text)
{
    return onLink(handle, kBadHandle, [&](CMotomanBSC &link) {
        return link.GetFirstAlarmS(subCode, text, TANDRIX_ALARM_TEXT_SIZE);
    });
}

// Returns kDone even when the transport is of another kind or absent, so the result does not tell
// whether the flag was set.
short BscGiveWay(short handle)
{
    return onLink(handle, kBadHandle, [](CMotomanBSC &link) {
        if (auto *server = dynamic_cast<CMotomanEServer *>(link.transport.get()))
            server->giveWay = 1;
        return kDone;
    });
}

// Answers 1 or 0 and leaves the flag as it was, so it can be asked again. The peer buffer is
// written only on 1; a null pointer or a size of 0 or less just asks the question. Longer names
// are cut: size 8 leaves 7 characters and the terminator.
short BscForeignAnswer(short handle, char *peer, short size)
{
    return onLink(handle, kBadHandle, [&](CMotomanBSC &link) {
        if (!link.transport || !link.transport->foreignAnswer)
            return 0;
        if (peer && size > 0)
            std::snprintf(peer, size_t(size), "%s", link.transport->peerName().c_str());
        return 1;
    });
}

// Same pattern as BscForeignAnswer, with an empty failure text meaning that there is nothing to
// report.
short BscLinkFailure(short handle, char *text, short size)
{
    return onLink(handle, kBadHandle, [&](CMotomanBSC &link) {
        if (!link.transport || link.transport->failure.empty())
            return 0;
        if (text && size > 0)
            std::snprintf(text, size_t(size), "%s", link.transport->failure.c_str());
        return 1;
    });
}

short BscDownLoad(short handle, const char *fileName)
{
    return onLink(handle, kBadHandle, [&](CMotomanBSC &link) { return link.DownLoad(fileName); });
}

} // extern "C"
