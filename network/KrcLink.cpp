/*
 * Cuts the KRC controller's byte stream into whole XML messages, runs the subroutine a message
 * asks for when its task matches, and hands the messages on to the notify window. The client calls
 * Dispatch through the receiver set in the constructor, and text that is still incomplete waits in
 * m_pending for the next chunk. Requests go straight to the client. Notifications are queued
 * separately, by AddNotification, until TakeNotification removes them.
 */
#include "network/KrcLink.h"

#include "network/KrcXml.h"
#include "platform/core/MessageBoxService.h"
#include "services/INIFileService.h"

#include <algorithm>
#include <mutex>

namespace {

// Guards only the pointer below, not the state of the link it points to.
std::mutex g_instanceMutex;
std::unique_ptr<KrcLink> g_instance;

// Notifications nobody takes (a program without wait lines) must not grow
// without end over a long run.
constexpr size_t kMaxNotifications = 1024;

} // namespace

KrcLink::KrcLink()
    : m_client(std::make_unique<OutsideTcpClient>())
{
    m_client->SetReceiver([this](const std::string &text) {
        // Only the KRC client feeds this link: a Fanuc text would otherwise
        // sit in front of every later KRC message.
        if (!g_iniService || g_iniService->IsKRCSupported())
            Dispatch(text);
    });
}

KrcLink::~KrcLink() = default;

KrcLink &KrcLink::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance)
        g_instance.reset(new KrcLink);
    return *g_instance;
}

void KrcLink::Release()
{
    // The link is moved out under the lock but closed and destroyed after it: Close can send a
    // notice, and a handler that called Instance would block on a mutex still held here.
    std::unique_ptr<KrcLink> link;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        link = std::move(g_instance);
    }
    if (link)
        link->m_client->Close();
}

OutsideTcpClient &GetKRCSocket() { return KrcLink::Instance().Client(); }

void KrcLink::SetNotifyWindow(platform::MessageTarget *target, uint32_t message)
{
    m_target = target;
    m_message = message;
}

void KrcLink::AddNotification(int32_t taskId, int32_t code)
{
    // The oldest pair gives way, so with 1024 queued the next one pushes out the first.
    if (m_notifications.size() >= kMaxNotifications)
        m_notifications.pop_front();
    m_notifications.emplace_back(taskId, code);
}

int KrcLink::TakeNotification(int32_t taskId, int32_t code)
{
    // Only the first equal pair is taken, so a pair that arrived twice satisfies two calls and the
    // third returns 0.
    const auto found =
        std::find(m_notifications.begin(), m_notifications.end(), std::make_pair(taskId, code));
    if (found == m_notifications.end())
        return 0;
    m_notifications.erase(found);
    return 1;
}

int KrcLink::SendControlState(int state, int &code, std::string &error)
{
    code = 0;
    error.clear();
    // Here code stays 0 and error empty, which tells a missing connection from a failed write.
    if (!m_client->IsConnected())
        return 0;
    if (m_client->Send(krcxml::FormatControl("Control", state)) == outside::kSocketError
        && m_client->LastError() != outside::kWouldBlock) {
        code = m_client->LastError();
        error = outside::FormatText(outside::Text("ApplicationErrors", "SocketFailedToSend"),
                                    {std::to_string(code)});
        return 0;
    }
    return 1;
}

int KrcLink::SendRequest(const std::string &request)
{
    if (m_client->Send(request) == outside::kSocketError
        && m_client->LastError() != outside::kWouldBlock)
        return m_client->LastError();
    return 0;
}

void KrcLink::Dispatch(const std::string &text)
{
    // The messages are already cut off m_pending at this point, so a nested Dispatch would not
    // meet them again.
    const krcxml::Framing framing = krcxml::SplitMessages(m_pending, text);
    if (!framing.discarded.empty())
        outside::Host().log(1, "Text discarded in front of a KRC message: " + framing.discarded
                                   + "\n");
    if (framing.overlong)
        platform::PostMessageBox("KRC message too long", outside::Caption(),
                                 outside::Text("ApplicationErrors", "KRCMessageTooLong"),
                                 platform::BoxIcon::Stop);
    for (const std::string &message : framing.messages) {
        if (!message.empty())
            outside::Host().log(2, "Received XML from KRC is: " + message + "\n");
        // The task is checked before anything runs: a message of another
        // task (or none) reaches only the frame, which reports it.
        const int32_t taskId = krcxml::GetTaskID(message);
        // A missing task reads as 0, and m_taskId is also 0 until it is set. Without the test for
        // 0 the two would match and the subroutine would run.
        if (krcxml::GetType(message) == "RunKestraneSubroutine" && taskId != 0
            && taskId == m_taskId) {
            const std::string name = krcxml::GetSubroutineName(message);
            if (!outside::Host().runSubroutine(name)) {
                outside::Host().log(1, "KRC asked for an unknown subroutine: " + name + "\n");
                // The user is told, as for the Fanuc controller; one box of
                // it on screen at a time.
                platform::PostMessageBox(
                    "KRC unknown subroutine", outside::Caption(),
                    outside::FormatText(
                        outside::Text("ApplicationErrors", "KRCCallUnknownSubroutine"), {name}),
                    platform::BoxIcon::Warning);
            }
        }
        // Messages whose subroutine has just run are sent too. The QPointer turns null when the
        // window is deleted.
        if (m_target && m_message)
            m_target->send(m_message, 0, 0, QByteArray::fromStdString(message));
    }
}
