/*
 * Lets tests drive the outside links and read back what they did, with plain vectors standing
 * where the main window, the host and the message boxes would be. RecordingHost and BoxRecorder
 * enter themselves in process-wide slots when constructed and empty those slots when destroyed, so
 * two of a kind must not overlap. The application object has to exist before events are pumped,
 * and messages that a link posts, unlike those it sends directly, show up in the records after
 * pumping.
 */
#pragma once
// What the outside-link tests share: an event loop, a window that records
// the numbered messages it gets, a host that records the links' calls and
// recorded message boxes.
#include "network/OutsideTcpClient.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/MessageTarget.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>
#include <vector>

inline QCoreApplication *eventLoopApp()
{
    // QCoreApplication keeps references to argc and argv as long as it lives, so they are static
    // like the pointer. The object is never deleted, and an application made elsewhere is used as
    // it is.
    static int argc = 1;
    static char name[] = "test_outside_links";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return app;
}

// Runs the event loop until done() holds or ms passed; the last answer.
inline bool PumpUntil(const std::function<bool()> &done, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition is tested before the clock, so one that already holds returns true without
        // processing an event.
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline void PumpFor(int ms)
{
    // A condition that never holds makes the loop use up the whole time.
    PumpUntil([] { return false; }, ms);
}

class RecordingWindow : public platform::MessageTarget
{
public:
    struct Received
    {
        uint32_t id;
        intptr_t wparam;
        intptr_t lparam;
        std::string text;
    };
    std::vector<Received> messages;

    std::vector<Received> Of(uint32_t id) const
    {
        std::vector<Received> out;
        for (const Received &m : messages)
            if (m.id == id)
                out.push_back(m);
        return out;
    }

protected:
    intptr_t onMessage(const platform::Message &m) override
    {
        messages.push_back({m.id, m.wparam, m.lparam, m.payload.toStdString()});
        return 0;
    }
};

class RecordingHost : public outside::LinkHost
{
public:
    std::vector<std::pair<int, std::string>> logs;
    std::vector<std::string> subroutines;
    std::vector<std::string> knownSubroutines{"PICKED"};
    std::vector<std::pair<std::string, int32_t>> variables;
    std::vector<std::string> messageLines;
    std::vector<std::pair<std::string, int>> forwarded;

    RecordingHost() { outside::SetLinkHost(this); }
    ~RecordingHost() override { outside::SetLinkHost(nullptr); }

    void log(int level, const std::string &text) override { logs.emplace_back(level, text); }
    // The call is recorded whether or not the name is known. The 0 for an unknown name is what the
    // Fanuc link reports as a fault; "PICKED" is known from the start.
    int runSubroutine(const std::string &name) override
    {
        subroutines.push_back(name);
        for (const std::string &known : knownSubroutines)
            if (known == name)
                return 1;
        return 0;
    }
    void setVariable(const std::string &name, int32_t value) override
    {
        variables.emplace_back(name, value);
    }
    void addMessageLine(const std::string &text) override { messageLines.push_back(text); }
    void forwardError(const std::string &text, int code) override
    {
        forwarded.emplace_back(text, code);
    }
    bool Logged(int level, const std::string &text) const
    {
        for (const auto &[l, t] : logs)
            if (l == level && t == text)
                return true;
        return false;
    }
};

class BoxRecorder
{
public:
    BoxRecorder()
    {
        // The stored callback captures this, so the destructor must take it out again. Answering
        // with the default button at once keeps the caller from waiting for a user.
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.push_back(r);
            return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
        });
    }
    ~BoxRecorder() { platform::MessageBoxService::instance().setBackend({}); }
    std::vector<platform::BoxRequest> boxes;
};
