#pragma once
// The KRC controller's link: its TCP client, the framing and dispatch of the
// controller's XML messages, the notifications the waiting program lines
// take and the task the link expects. One per process, on the GUI thread.
#include "network/OutsideTcpClient.h"

#include <QPointer>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

class KrcLink
{
public:
    static KrcLink &Instance();
    // At exit: closes the client and deletes the link.
    static void Release();

    OutsideTcpClient &Client() { return *m_client; }

    // Receiver of every received message (the text as payload, wparam 0).
    void SetNotifyWindow(platform::MessageTarget *target, uint32_t message);

    void ClearNotifications() { m_notifications.clear(); }
    void AddNotification(int32_t taskId, int32_t code);
    // 1 when the pair had arrived (it is taken), else 0.
    int TakeNotification(int32_t taskId, int32_t code);
    size_t NotificationCount() const { return m_notifications.size(); }

    void SetTaskID(int32_t taskId) { m_taskId = taskId; }
    int32_t GetTaskID() const { return m_taskId; }

    // 1 sent; 0 when not connected or the write failed (code and the
    // language text formatted with it then set).
    int SendControlState(int state, int &code, std::string &error);
    // The request bytes as they are; 0 written, else the socket error.
    int SendRequest(const std::string &request);

    // A received chunk: framed, logged and dispatched message by message.
    void Dispatch(const std::string &text);
    const std::string &PendingText() const { return m_pending; }

private:
    KrcLink();
    ~KrcLink();
    friend struct std::default_delete<KrcLink>;

    std::unique_ptr<OutsideTcpClient> m_client;
    std::string m_pending;
    QPointer<platform::MessageTarget> m_target;
    uint32_t m_message = 0;
    std::deque<std::pair<int32_t, int32_t>> m_notifications;
    int32_t m_taskId = 0;
};

// The KRC link's client.
OutsideTcpClient &GetKRCSocket();
