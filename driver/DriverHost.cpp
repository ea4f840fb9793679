#include "driver/DriverHost.h"

#include "platform/core/MessageBoxService.h"
#include "platform/core/Pump.h"
#include "platform/core/ShellFolder.h"
#include "platform/core/TickClock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace driver {
namespace {

std::string FolderOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file this code was loaded from, as the loader names it. Asked while
// the library itself loads: later the loader's lock may be held by a
// thread loading a large library (the 3D driver at start), and the GUI
// thread would wait for all of it.
std::string LoadedFrom()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&Host), &info) && info.dli_fname)
        return info.dli_fname;
    return {};
}
const std::string g_moduleFile = LoadedFrom();

const std::string &ModuleFile() { return g_moduleFile; }

// Asked for by every settings file the driver opens; the program's own file
// stays where it is while it runs, so it is looked up once.
const std::string &ExecutablePath()
{
    static const std::string path = [] {
        char buffer[4096];
        const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        return n <= 0 ? std::string() : std::string(buffer, size_t(n));
    }();
    return path;
}

class QtDriverHost final : public DriverHost
{
public:
    bool HasMainWindow() override { return QCoreApplication::instance() != nullptr; }

    void PumpMessages() override { platform::PumpMessages(); }

    int64_t TickMs() override { return platform::TickClock::global().nowMs(); }

    void SleepMs(int ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    int StartTimer(int periodMs, std::function<void()> onTimeout) override
    {
        auto *app = QCoreApplication::instance();
        if (!app)
            return 0;
        auto *timer = new QTimer(app);
        QObject::connect(timer, &QTimer::timeout, timer, std::move(onTimeout));
        timer->start(periodMs);
        std::lock_guard lock(m_mutex);
        const int id = ++m_lastTimerId;
        m_timers[id] = timer;
        return id;
    }

    void StopTimer(int timerId) override
    {
        QTimer *timer = nullptr;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_timers.find(timerId);
            if (it == m_timers.end())
                return;
            timer = it->second;
            m_timers.erase(it);
        }
        timer->stop();
        timer->deleteLater();
    }

    bool AskYesNo(const std::string &title, const std::string &text) override
    {
        return platform::MessageBox(title, text, platform::BoxIcon::Question,
                                    platform::BoxButtons::YesNo)
               == platform::IDYES;
    }

    void PostMessageBox(const std::string &title, const std::string &text) override
    {
        auto *app = QCoreApplication::instance();
        if (!app) {
            platform::MessageBox(title, text, platform::BoxIcon::Stop);
            return;
        }
        // Queued, so a report made on the monitor thread never opens a dialog there.
        QMetaObject::invokeMethod(
            app, [title, text] { platform::MessageBox(title, text, platform::BoxIcon::Stop); },
            Qt::QueuedConnection);
    }

    std::string ModuleFolder() override
    {
        // A relative name is the program's own, as it was started: relative
        // to a working folder that may have changed since.
        const std::string &file = ModuleFile();
        if (file.empty() || file[0] != '/')
            return ProgramFolder();
        const std::string folder = FolderOf(file);
        return folder.empty() ? ProgramFolder() : folder;
    }

    std::string ProgramFolder() override { return FolderOf(ExecutablePath()); }

    std::string ProgramBaseName() override
    {
        std::string name = ExecutablePath();
        name = name.substr(name.find_last_of('/') + 1);
        const auto dot = name.find_last_of('.');
        return dot == std::string::npos ? name : name.substr(0, dot);
    }

    std::string AppDataFolder(bool allUsers) override
    {
        return platform::ShellFolder(allUsers ? platform::ShellFolderKind::CommonAppData
                                              : platform::ShellFolderKind::UserAppData);
    }

private:
    std::mutex m_mutex;
    std::map<int, QTimer *> m_timers;
    int m_lastTimerId = 0;
};

QtDriverHost &DefaultHost()
{
    static QtDriverHost host;
    return host;
}

std::atomic<DriverHost *> g_host{nullptr};

} // namespace

DriverHost &Host()
{
    DriverHost *host = g_host.load();
    return host ? *host : DefaultHost();
}

void SetHost(DriverHost *host) { g_host.store(host); }

} // namespace driver
