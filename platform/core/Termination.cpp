#include "platform/core/Termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// The handler may only write: the byte wakes the event loop, which reads it.
int g_wake[2] = {-1, -1};
std::function<void()> g_onRequest;

void OnSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(g_wake[0], &byte, 1);
    (void)written; // a full pipe already holds a request
}

} // namespace

void OnTerminationRequest(std::function<void()> onRequest)
{
    g_onRequest = std::move(onRequest);
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (!g_onRequest) {
        action.sa_handler = SIG_DFL;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
        return;
    }
    if (g_wake[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_wake) != 0)
            return; // the signals keep ending the program at once
        auto *notifier = new QSocketNotifier(g_wake[1], QSocketNotifier::Read,
                                             QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char byte = 0;
            if (::read(g_wake[1], &byte, 1) == 1 && g_onRequest)
                g_onRequest();
        });
    }
    action.sa_handler = &OnSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

} // namespace platform
