/*
 * Exchanges semicolon-terminated texts with a Fanuc controller through an outside TCP client. The
 * client's receiver hands each read to Dispatch, which joins it to m_pending and cuts out whole
 * reports. An echo of the expected command is an acknowledgement, a fault goes to ShowWarning, and
 * subroutine calls and messages go to outside::Host(); the other reports queue until
 * TakeNotification asks for them. One shared instance is made on first use and ended by Release;
 * the mutex guards its pointer, not the link's own state.
 */
#include "network/FanucLink.h"

#include "network/CellTexts.h"
#include "network/KrcXml.h"
#include "platform/core/MessageBoxService.h"
#include "services/AppMessages.h"
#include "services/INIFileService.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::mutex g_instanceMutex;
std::unique_ptr<FanucLink> g_instance;

constexpr size_t kMaxNotifications = 1024;
const char *const kSpace = " \t\r\n\v\f";

void Trim(std::string &text)
{
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    // The tail goes first, as erasing the head would shift the positions; a text of nothing but
    // white space has already returned.
    text.erase(text.find_last_not_of(kSpace) + 1);
    text.erase(0, first);
}

// What the controller sent, fit for a box: the link speaks ASCII text, so a
// control byte or one above 0x7F is shown as \xNN, never as a raw byte.
std::string Shown(const std::string &text) { return cell::Printable(text, false); }

// A run of separators counts as one, so "START,,7;" gives the two fields "START" and "7" and no
// field is ever empty.
std::vector<std::string> SplitFields(const std::string &message)
{
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < message.size()) {
        while (i < message.size() && (message[i] == ',' || message[i] == ';'))
            ++i;
        if (i >= message.size())
            break;
        const size_t end = message.find_first_of(",;", i);
        const size_t stop = end == std::string::npos ? message.size() : end;
        fields.push_back(message.substr(i, stop - i));
        i = stop;
    }
    return fields;
}

int KindOf(const std::string &word)
{
    static const std::pair<const char *, int> kKinds[] = {
        {"START", FanucLink::kStart},
        {"FINISH", FanucLink::kFinish},
        {"END", FanucLink::kEnd},
        {"QC_RESULT", FanucLink::kQcResult},
        {"RunKestraneSubroutine", FanucLink::kRunSubroutine},
        {"SendMessageToKestrane", FanucLink::kSendMessage},
    };
    // The match is exact, including case, unlike SameWord: "start" is not a report.
    for (const auto &[text, kind] : kKinds)
        if (word == text)
            return kind;
    return FanucLink::kInvalid;
}

bool SameWord(const std::string &a, const char *b)
{
    return QString::fromLatin1(a.c_str()).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

FanucLink::FanucLink()
    : m_client(std::make_unique<OutsideTcpClient>())
{
    // Without an INI service the text is dispatched as well; only a service that says Fanuc is not
    // supported holds it back.
    m_client->SetReceiver([this](const std::string &text) {
        // Only the Fanuc client feeds this link (KRC XML would corrupt the
        // next report).
        if (!g_iniService || g_iniService->IsFanucSupported())
            Dispatch(text);
    });
}

FanucLink::~FanucLink() = default;

// The reference is good until Release. A call after that makes a new link with none of the earlier
// state.
FanucLink &FanucLink::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance)
        g_instance.reset(new FanucLink);
    return *g_instance;
}

void FanucLink::Release()
{
    // The pointer is moved out under the lock, but the link is closed and destroyed after the lock
    // is gone. Closing under it would deadlock if anything run by Close called Instance, as
    // std::mutex is not recursive.
    std::unique_ptr<FanucLink> link;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        link = std::move(g_instance);
    }
    if (link)
        link->m_client->Close();
}

OutsideTcpClient &GetFanucSocket() { return FanucLink::Instance().Client(); }

// With a null target ShowWarning posts nothing and still reports the fault.
void FanucLink::SetNotifyWindow(platform::MessageTarget *target, uint32_t message)
{
    m_target = target;
    m_message = message;
}

std::string FanucLink::FormatPickOrPlace(const std::string &subprogramType, int32_t taskId,
                                         int32_t partId, int32_t deviceId, int32_t position1,
                                         int32_t position2, int32_t position3)
{
    // "PICK" with task 7, part 3, device 2 and positions 1, 0, 0 gives "PICK,7,3,2,1,0,0;".
    return subprogramType + "," + std::to_string(taskId) + "," + std::to_string(partId) + ","
           + std::to_string(deviceId) + "," + std::to_string(position1) + ","
           + std::to_string(position2) + "," + std::to_string(position3) + ";";
}

std::string FanucLink::FormatRunSubprogram(const std::string &subprogram, int32_t taskId,
                                           int32_t parameter1, int32_t parameter2,
                                           int32_t parameter3)
{
    // The name goes out as it is, so it must hold no comma or semicolon: either would shift or end
    // the fields.
    return subprogram + "," + std::to_string(taskId) + "," + std::to_string(parameter1) + ","
           + std::to_string(parameter2) + "," + std::to_string(parameter3) + ";";
}

std::string FanucLink::FormatControl(int state)
{
    // Any state other than 0 is sent as 1.
    return "CONTROL," + std::to_string(state != 0 ? 1 : 0) + ";";
}

bool FanucLink::ParseReply(const std::string &message, Reply &reply)
{
    reply = Reply{};
    const std::vector<std::string> fields = SplitFields(message);
    // A field that did not arrive reads as empty, so the checks below need no count: "START;"
    // fails for its empty field 1.
    const auto field = [&fields](size_t n) {
        return n < fields.size() ? fields[n] : std::string();
    };
    const int kind = KindOf(field(0));
    if (kind == kInvalid || field(1).empty())
        return false;
    reply.taskId = krcxml::ReadNumber(field(1));
    reply.field2 = field(2);
    reply.field3 = field(3);
    // START, FINISH and END need no more than their task id; the other kinds are refused without
    // the fields their handling uses.
    switch (kind) {
    case kQcResult:
        if (reply.field2 != "PASS" && reply.field2 != "FAIL")
            return false;
        break;
    case kRunSubroutine:
        if (reply.field2.empty())
            return false;
        break;
    case kSendMessage:
        if (reply.field2.empty() || reply.field3.empty())
            return false;
        break;
    default:
        break;
    }
    // Set last, so a refused reply keeps its default kind even though its task id and fields may
    // already be filled.
    reply.kind = kind;
    return true;
}

int FanucLink::TakeNotification(int32_t taskId, int32_t kind)
{
    // Takes the oldest entry with this task and kind and removes just that one, so a report that
    // came twice can be taken twice.
    const auto found =
        std::find(m_notifications.begin(), m_notifications.end(), std::make_pair(taskId, kind));
    if (found == m_notifications.end())
        return 0;
    m_notifications.erase(found);
    return 1;
}

int FanucLink::SendCommand(const std::string &command)
{
    // kWouldBlock is not treated as a failure: the caller gets 0, and other socket errors come
    // back as their code.
    if (m_client->Send(command) == outside::kSocketError
        && m_client->LastError() != outside::kWouldBlock)
        return m_client->LastError();
    return 0;
}

int FanucLink::SendCommandLine(const std::string &command)
{
    if (m_client->SendLine(command) == outside::kSocketError
        && m_client->LastError() != outside::kWouldBlock)
        return m_client->LastError();
    return 0;
}

void FanucLink::ShowWarning(const std::string &text, int code)
{
    // Stands ahead of the returns below, so a repeat that shows no new box posts this too.
    if (m_target)
        m_target->post(appmsg::WM_APP_STOP_ALL_WAIT);
    const std::string kind = "Fanuc " + std::to_string(code);
    // An entry means that this code has had its box; its value counts the faults that came after
    // the box was closed.
    const auto boxed = m_faultRepeats.find(code);
    if (boxed == m_faultRepeats.end()) {
        m_faultRepeats.emplace(code, 0);
        outside::Host().forwardError(text, code);
        // Shown once the read has returned.
        platform::PostMessageBox(kind, outside::Caption(), text, platform::BoxIcon::Warning);
        return;
    }
    // While its box is open the box service counts and logs the repeats.
    if (platform::MessageBoxService::instance().isPostedOpen(kind)) {
        platform::PostMessageBox(kind, outside::Caption(), text, platform::BoxIcon::Warning);
        return;
    }
    // A controller that keeps sending the fault would put a new box up as
    // soon as the user closes one, and the user could never reach Stop or
    // Simulation: once closed, its box stays down for this connection and
    // the faults are counted instead, every one in the log, the count now
    // and then in the Messages window.
    const int repeats = ++boxed->second;
    outside::Host().log(1, "(" + std::to_string(repeats) + ") " + text);
    int scale = 1;
    // Raises scale to the first power of ten not below repeats, so a message line appears at
    // repeats 1, 10, 100 and so on; at 11 scale is 100 and nothing is shown. The bound stops it at
    // 1000000000, since another step would overflow an int.
    while (scale < repeats && scale <= 100000000)
        scale *= 10;
    if (repeats == scale)
        outside::Host().addMessageLine(outside::FormatText(
            outside::Text("ApplicationErrors", "FanucFaultRepeated"),
            {text.substr(0, text.find_first_of("\r\n")), std::to_string(repeats)}));
}

void FanucLink::Dispatch(const std::string &received)
{
    std::string text = received;
    Trim(text);
    // A report may be spread over several reads: "STA" waits here until "RT,7;" completes it.
    m_pending += text;
    // A read that stops at a fault keeps its rest for the next one: a peer
    // that sends nothing but faults must not pile that rest up without end.
    const auto endRead = [this] {
        if (m_pending.size() <= kMaxPending)
            return;
        outside::Host().log(1, "Fanuc: " + std::to_string(m_pending.size())
                                   + " bytes waiting behind a stopped read dropped");
        m_pending.clear();
    };
    size_t end;
    while ((end = m_pending.find(';')) != std::string::npos) {
        m_current = m_pending.substr(0, end + 1);
        // Removed before it is handled, so the returns below cannot leave it to be handled a
        // second time.
        m_pending.erase(0, end + 1);
        // White space between two reports belongs to neither.
        Trim(m_current);
        outside::Host().log(2, "***" + m_current);
        // Has to come before ParseReply: an echoed "CONTROL,1;" is no known report and would raise
        // a warning. Only the front is compared, so echoes are accepted in queue order.
        if (!m_expected.empty() && m_current == m_expected.front()) {
            m_acknowledged = true;
            m_expected.pop_front();
            continue;
        }
        Reply reply;
        if (!ParseReply(m_current, reply)) {
            ShowWarning(
                outside::FormatText(outside::Text("ApplicationErrors", "FanucImproperMessage"),
                                    {Shown(m_current)}),
                kImproperMessageCode);
            // A fault ends this read. Whole reports behind it stay in m_pending and are handled
            // when the next text arrives.
            endRead();
            return;
        }
        // Holds for each kind of report, so a message or a subroutine call for another task is
        // refused too and has no effect.
        if (reply.taskId != m_taskId) {
            ShowWarning(
                outside::FormatText(outside::Text("ApplicationErrors", "FanucInvalidTaskID"),
                                    {std::to_string(reply.taskId), std::to_string(m_taskId)}),
                kInvalidTaskCode);
            endRead();
            return;
        }
        // Set before the report is queued below, so whoever takes the notification finds the
        // variable already updated.
        if (reply.kind == kQcResult)
            outside::Host().setVariable("QC_RESULT", reply.field2 == "PASS" ? 1 : 0);
        if (reply.kind == kRunSubroutine) {
            // The read ends here whether or not the subroutine was found; reports behind the call
            // wait for the next one.
            if (!outside::Host().runSubroutine(reply.field2))
                ShowWarning(outside::FormatText(
                                outside::Text("ApplicationErrors", "FanucCallUnknownSubroutine"),
                                {Shown(reply.field2)}),
                            kUnknownSubroutineCode);
            endRead();
            return;
        }
        if (reply.kind == kSendMessage) {
            // The third field chooses the log, the Messages window or both, without regard to
            // case. Another word does neither and raises no warning.
            const bool both = SameWord(reply.field3, "PrintAndLog");
            if (both || SameWord(reply.field3, "Log"))
                outside::Host().log(1, "Fanuc Controller Message: " + reply.field2);
            if (both || SameWord(reply.field3, "Print"))
                outside::Host().addMessageLine(reply.field2);
            endRead();
            return;
        }
        // When nobody takes the notifications, the oldest makes room for the newest, and the queue
        // stays at 1024.
        if (m_notifications.size() >= kMaxNotifications)
            m_notifications.pop_front();
        m_notifications.emplace_back(reply.taskId, reply.kind);
    }
    // No semicolon is left at this point, so what waits is one unfinished report. Past the limit
    // it is dropped as improper, and its first 64 bytes are copied for the box before the clear.
    if (m_pending.size() > kMaxPending) {
        const std::string head = m_pending.substr(0, 64);
        m_pending.clear();
        ShowWarning(outside::FormatText(outside::Text("ApplicationErrors", "FanucImproperMessage"),
                                        {Shown(head)}),
                    kImproperMessageCode);
    }
}
