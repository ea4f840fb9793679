#include "platform/core/MessageTarget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace platform {

namespace {

// One event type for every posted message; registered once per process.
QEvent::Type postedMessageType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class PostedMessageEvent final : public QEvent
{
public:
    explicit PostedMessageEvent(Message message)
        : QEvent(postedMessageType())
        , m_message(std::move(message))
    {}
    const Message &message() const { return m_message; }

private:
    Message m_message;
};

} // namespace

MessageTarget::MessageTarget(QObject *parent)
    : QObject(parent)
{}

MessageTarget::~MessageTarget() = default;

void MessageTarget::post(uint32_t id, intptr_t wparam, intptr_t lparam, const QByteArray &payload)
{
    Message message{id, wparam, lparam, payload};
    // QByteArray is implicitly shared; detach so the copy owns its bytes even
    // when the caller built the array over its own buffer (fromRawData).
    message.payload.detach();
    QCoreApplication::postEvent(this, new PostedMessageEvent(std::move(message)));
}

intptr_t MessageTarget::send(uint32_t id, intptr_t wparam, intptr_t lparam,
                             const QByteArray &payload)
{
    if (QThread::currentThread() != thread()) {
        std::fprintf(stderr, "MessageTarget::send: message 0x%X from a foreign thread dropped\n",
                     id);
        return 0;
    }
    return onMessage(Message{id, wparam, lparam, payload});
}

void MessageTarget::setTimer(uint32_t timerId, int intervalMs)
{
    QTimer *&timer = m_timers[timerId];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timerId] { onTimer(timerId); });
    }
    timer->start(intervalMs < 0 ? 0 : intervalMs);
}

bool MessageTarget::killTimer(uint32_t timerId)
{
    auto it = m_timers.find(timerId);
    if (it == m_timers.end())
        return false;
    it->second->stop();
    it->second->deleteLater();
    m_timers.erase(it);
    return true;
}

bool MessageTarget::isTimerActive(uint32_t timerId) const { return m_timers.count(timerId) != 0; }

int MessageTarget::timerInterval(uint32_t timerId) const
{
    auto it = m_timers.find(timerId);
    return it == m_timers.end() ? -1 : it->second->interval();
}

bool MessageTarget::fireTimer(uint32_t timerId)
{
    if (!isTimerActive(timerId))
        return false;
    onTimer(timerId);
    return true;
}

intptr_t MessageTarget::onMessage(const Message &) { return 0; }

void MessageTarget::onTimer(uint32_t) {}

bool MessageTarget::event(QEvent *e)
{
    if (e->type() == postedMessageType()) {
        onMessage(static_cast<PostedMessageEvent *>(e)->message());
        return true;
    }
    return QObject::event(e);
}

} // namespace platform
