#pragma once
// What the main-frame tests share: one widget application, hermetic
// folders, a driver that records instead of moving anything (and a quiet
// one for the project), recorded message boxes and a frame that records the
// handlers the later subsystems fill in.
#include "platform/core/MessageBoxService.h"
#include "services/INIFileService.h"
#include "shell/MainFrame.h"
#include "shell/MainFrameDriver.h"
#include "shell/NeighbourServices.h"
#include "shell/ProjectDriver.h"
#include "platform/files/FolderUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <deque>
#include <vector>

inline QApplication *widgetApp()
{
    static int argc = 1;
    static char name[] = "test_mainframe";
    static char *argv[] = {name, nullptr};
    static QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance())
                                   ? qobject_cast<QApplication *>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    return app;
}

// Runs the message loop for a while [ms], so posted messages arrive.
// Runs the event loop for at least `ms` and at least a number of passes, so a
// chain of posted events completes even on a loaded machine.
inline void Pump(int ms = 20)
{
    QElapsedTimer timer;
    timer.start();
    int passes = 0;
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (++passes < 50 || timer.elapsed() < ms);
}

// A main frame closed earlier in this process ended every message loop for
// good, as at the program's end: a dialog's own loop would return at once.
// A short run of the application's loop clears that for the next test.
inline void AllowModalLoops()
{
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// A user who waits for a moment and then acts inside a menu: once when()
// holds, open() opens a menu and returns once it has closed; act() runs
// inside the menu's own loop, once the menu is open, and the menu closes
// after it. The moment is looked for on every turn of the message loop.
class ActInMenu
{
public:
    ActInMenu(std::function<bool()> when, std::function<void()> open, std::function<void()> act)
    {
        QObject::connect(&m_user, &QTimer::timeout, [this, when = std::move(when),
                                                     open = std::move(open), act = std::move(act)] {
            if (m_acted || !when())
                return;
            m_acted = true;
            m_user.stop();
            QTimer::singleShot(0, &m_user, [this, act] {
                m_menuOpened = QApplication::activePopupWidget() != nullptr;
                act();
                if (QWidget *popup = QApplication::activePopupWidget())
                    popup->close();
            });
            open();
        });
        m_user.start(0);
    }
    ActInMenu(const ActInMenu &) = delete;
    ActInMenu &operator=(const ActInMenu &) = delete;

    bool Acted() const { return m_acted; }
    bool MenuOpened() const { return m_menuOpened; }

    // A plain menu over the widget, as any right-click menu of the frame.
    static void OpenAMenuOver(QWidget *owner)
    {
        QMenu menu(owner);
        menu.addAction(QStringLiteral("Copy"));
        menu.exec(owner->mapToGlobal(QPoint(200, 200)));
    }

private:
    QTimer m_user;
    bool m_acted = false;
    bool m_menuOpened = false;
};

// Every folder the program touches lies in a fresh temporary home.
class HermeticHome
{
public:
    HermeticHome() : HermeticHome(std::string()) {}
    // With a path: that folder, which an earlier process of the test made
    // and which outlives this one.
    explicit HermeticHome(const std::string &existing)
    {
        if (existing.empty()) {
            m_owned.emplace();
            EXPECT_TRUE(m_owned->isValid());
        }
        const std::string home = existing.empty() ? m_owned->path().toStdString() : existing;
        m_path = home;
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
        std::filesystem::create_directories(home + "/run");
        std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
    }
    std::string path() const { return m_path; }

private:
    std::optional<QTemporaryDir> m_owned;
    std::string m_path;
};

// Records each driver call as one text, in order.
class RecordingDriver : public FrameDriver
{
public:
    std::vector<std::string> calls;
    int configResult = 1;
    int16_t sizeA = 400;
    int16_t sizeB = 300;
    int defineResult = 1;
    int16_t mode = 2;
    ConfigData config; // what GetConfig gives besides the two vector sizes

    int GetConfig(ConfigData &out) override
    {
        calls.push_back("GetConfig");
        out = config;
        out.sizeA = sizeA;
        out.sizeB = sizeB;
        return configResult;
    }
    int DefineVector(uint8_t group, const char *vector, int16_t dimension) override
    {
        calls.push_back(std::string("DefineVector ") + char(group) + " " + vector + " "
                        + std::to_string(dimension));
        return defineResult;
    }
    int AttachPosit(uint8_t group, const char *vector) override
    {
        calls.push_back(std::string("AttachPosit ") + char(group) + " " + vector);
        return 1;
    }
    int DeletePoint(const char *vector, int16_t point) override
    {
        calls.push_back(std::string("DeletePoint ") + vector + " " + std::to_string(point));
        return 1;
    }
    int GetNextPoint(const char *vector, int16_t point, int16_t *) override
    {
        calls.push_back(std::string("GetNextPoint ") + vector + " " + std::to_string(point));
        return 0; // no points
    }
    // The status panes read the mode on every change: recorded only when a
    // test asks for it.
    bool recordGetMode = false;
    int16_t GetMode() override { return recordGetMode ? record("GetMode", mode) : mode; }
    int WatchControl(DriverCallback) override { return record("WatchControl"); }
    int WatchHoming(DriverCallback) override { return record("WatchHoming"); }
    void EndControllerStart() override { record("EndControllerStart"); }
    void CloseControllerConnection() override { record("CloseControllerConnection"); }
    void CloseVTLK() override { record("CloseVTLK"); }
    int CloseEnco() override { return record("CloseEnco"); }
    int CloseXYZ() override { return record("CloseXYZ"); }
    int CloseJoint() override { return record("CloseJoint"); }
    int ClosePositErr() override { return record("ClosePositErr"); }
    int CloseHomeSwitches() override { return record("CloseHomeSwitches"); }
    int CloseTorque() override { return record("CloseTorque"); }
    DriverCallback WatchMotion(DriverCallback end, DriverCallback start) override
    {
        record(end || start ? "WatchMotion set" : "WatchMotion none");
        return nullptr;
    }
    int CloseWatchControl() override { return record("CloseWatchControl"); }
    int CloseWatchJoint() override { return record("CloseWatchJoint"); }
    int CloseWatchDigitalInp() override { return record("CloseWatchDigitalInp"); }
    int CloseWatchDigitalOut() override { return record("CloseWatchDigitalOut"); }
    int CloseWatchAnalogInp() override { return record("CloseWatchAnalogInp"); }
    int CloseWatchAnalogOut() override { return record("CloseWatchAnalogOut"); }
    int CloseWatchEndlessMotionPeriph() override { return record("CloseWatchEndlessMotionPeriph"); }
    int ShowPositErr(DriverCallback) override { return record("ShowPositErr"); }
    int ShowHomeSwitches(DriverCallback) override { return record("ShowHomeSwitches"); }
    int ShowIndexPulses(DriverCallback) override { return record("ShowIndexPulses"); }
    int ShowTorque(uint8_t axis, DriverCallback) override
    {
        calls.push_back("ShowTorque " + std::to_string(axis));
        return 1;
    }
    // Test Go's moves.
    int JawMetric(int16_t mm) override
    {
        calls.push_back("JawMetric " + std::to_string(mm));
        return 1;
    }
    int MoveTorque(const int32_t *, int16_t count) override
    {
        calls.push_back("MoveTorque " + std::to_string(count));
        return 1;
    }
    int SetEncoders(const char *vector, int16_t point, const int32_t *, int16_t count,
                    int32_t) override
    {
        calls.push_back(std::string("SetEncoders ") + vector + " " + std::to_string(point) + " "
                        + std::to_string(count));
        return 1;
    }
    int Speed(uint8_t group, int32_t percent) override
    {
        calls.push_back(std::string("Speed ") + char(group) + " " + std::to_string(percent));
        return 1;
    }
    int MoveJoint(const char *vector, int16_t point, const char *vectorB, int16_t) override
    {
        calls.push_back(std::string("MoveJoint ") + vector + " " + std::to_string(point) + " "
                        + (vectorB ? vectorB : "-"));
        return 1;
    }
    int controlResult = 1;
    int Control(uint8_t group, int32_t turn) override
    {
        calls.push_back(std::string("Control ") + char(group) + " " + std::to_string(turn));
        return controlResult;
    }
    int CloseIndexPulses() override { return record("CloseIndexPulses"); }
    // Modes and start-up.
    int initResult = 1;
    int onLineOk = 0;
    int emergency = 0;
    int teachMode = 0;
    int homingFlagResult = 0;
    uint8_t homingFlags = 0;
    // Runs inside Initialization, as messages handled while the driver pumps.
    std::function<void()> duringInitialization;
    int Initialization(int16_t m, int16_t type, DriverCallback, DriverCallback) override
    {
        calls.push_back("Initialization " + std::to_string(m) + " " + std::to_string(type));
        if (duringInitialization)
            std::exchange(duringInitialization, {})();
        return initResult;
    }
    int InitializationFromSetup(int16_t m, const HardwareSetupData &, DriverCallback,
                                DriverCallback) override
    {
        calls.push_back("InitializationFromSetup " + std::to_string(m));
        return initResult;
    }
    int IsOnLineOk() override { return onLineOk; }
    int IsEmergency() override { return emergency; }
    int IsTeachMode() override { return teachMode; }
    int SimulClearDigIO(int32_t i, int32_t o) override
    {
        calls.push_back("SimulClearDigIO " + std::to_string(i) + " " + std::to_string(o));
        return 1;
    }
    int SetCommandNotifHandler(DriverCallback) override { return record("SetCommandNotifHandler"); }
    int GetHomingFlag(uint8_t &flags) override
    {
        flags = homingFlags;
        return homingFlagResult;
    }
    int YaskawaControllerPutPosition(const char *vector, int16_t point) override
    {
        calls.push_back(std::string("PutPosition ") + vector + " " + std::to_string(point));
        return 1;
    }
    int YaskawaControllerQueued() override { return 0; }
    int YaskawaControllerStartJob(const char *job, bool) override
    {
        calls.push_back(std::string("StartJob ") + job);
        return 1;
    }
    int Home(uint8_t group, DriverCallback) override
    {
        calls.push_back(std::string("Home ") + char(group));
        return 1;
    }
    int Stop(uint8_t group, bool) override
    {
        calls.push_back(std::string("Stop ") + char(group));
        return 1;
    }
    int OpenGripper() override { return record("OpenGripper"); }
    int CloseGripper() override { return record("CloseGripper"); }
    int WatchJoint(DriverCallback) override { return record("WatchJoint"); }
    int WatchDigitalInp(DriverCallback) override { return record("WatchDigitalInp"); }
    int WatchDigitalOut(DriverCallback) override { return record("WatchDigitalOut"); }
    int WatchAnalogInp(DriverCallback) override { return record("WatchAnalogInp"); }
    int WatchAnalogOut(DriverCallback) override { return record("WatchAnalogOut"); }
    int WatchEndlessMotionPeriph(DriverCallback) override
    {
        return record("WatchEndlessMotionPeriph");
    }
    int determineResult = 1;
    DriverCallback workspaceCallback = nullptr;
    int DetermineWorkspace(uint8_t group, DriverCallback callback) override
    {
        workspaceCallback = callback;
        return record(group == 'A' ? "DetermineWorkspace A" : "DetermineWorkspace ?",
                      determineResult);
    }
    int SaveWorkspaceLimitsParameters(uint8_t which) override
    {
        return record(which ? "SaveWorkspaceLimitsParameters 1" : "SaveWorkspaceLimitsParameters 0");
    }

private:
    int record(const char *call, int result = 1)
    {
        calls.push_back(call);
        return result;
    }
};

// Every message box, answered at once with its default button.
class BoxRecorder
{
public:
    BoxRecorder()
    {
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.push_back(r);
            return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
        });
    }
    ~BoxRecorder() { platform::MessageBoxService::instance().setBackend({}); }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto &b : boxes)
            out.push_back(b.text);
        return out;
    }
    std::vector<platform::BoxRequest> boxes;
};

// The settings that point the KRC and Fanuc links at simulators on loopback.
inline void UseOutsideControllersOnLoopback(MainIniSettings &s, int krcPort, int fanucPort)
{
    s.krcSupport = 1;
    s.krcIpAddress = "127.0.0.1";
    s.krcIpPort = krcPort;
    s.fanucSupport = 1;
    s.fanucIpAddress = "127.0.0.1";
    s.fanucIpPort = fanucPort;
}

// Records every box's text and answers with the scripted answers first,
// then with each box's default; both lists belong to the caller.
inline void ScriptBoxes(std::vector<std::string> &texts, std::deque<int> &answers)
{
    platform::MessageBoxService::instance().setBackend([&texts, &answers](
                                                           const platform::BoxRequest &r) {
        texts.push_back(r.text);
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });
}

// Settings of a fresh first run, without the application object.
class SettingsFixture
{
public:
    SettingsFixture()
    {
        EXPECT_TRUE(SetUpDataFolders(folders));
        settings = std::make_unique<INIFileService>("", folders.data.c_str());
        EXPECT_TRUE(settings->IsValid()) << settings->FatalMessage();
        g_iniService = settings.get();
    }
    ~SettingsFixture() { g_iniService = nullptr; }

    HermeticHome home;
    DataFolders folders;
    std::unique_ptr<INIFileService> settings;
};

// A frame whose later-subsystem handlers record what reached them.
class RecordingFrame : public CMainFrame
{
public:
    using CMainFrame::CMainFrame;
    std::vector<std::string> handled;
    bool saveAnswer = true;

    void OnInitEnd() override { handled.push_back("InitEnd"); }
    void OnEmergency(bool on) override { handled.push_back(on ? "EmergencyOn" : "EmergencyOff"); }
    void OnPendantMode(bool teach) override
    {
        handled.push_back(teach ? "PendantTeach" : "PendantAuto");
    }
    void SetHomedState(int homed) override { handled.push_back("Homed " + std::to_string(homed)); }
    void OnHomingProgress(uint8_t s) override { handled.push_back("Homing " + std::to_string(s)); }
    void OnSubProgramEnded(int mode) override
    {
        handled.push_back("SubEnded " + std::to_string(mode));
    }
    void OnStopAllWait() override { handled.push_back("StopAllWait"); }
    void OnTopMost(int on) override { handled.push_back("TopMost " + std::to_string(on)); }
    void OnRunGenerated(int kind, const QByteArray &) override
    {
        handled.push_back("RunGenerated " + std::to_string(kind));
    }
    void OnImpact(int axis, const std::string &text) override
    {
        handled.push_back("Impact " + std::to_string(axis) + " " + text);
    }
    void OnWorkspaceResult(const QByteArray &r) override
    {
        handled.push_back("Workspace " + std::to_string(r.size()));
    }
    void OnNotResponding(const std::string &text) override
    {
        handled.push_back("NotResponding " + text);
    }
    void OnKrcMessage(const std::string &text) override { handled.push_back("KrcMessage " + text); }
    void OnKrcState(int c, int e) override
    {
        handled.push_back("KrcState " + std::to_string(c) + " " + std::to_string(e));
    }
    void OnKrcTimeout() override { handled.push_back("KrcTimeout"); }
    void OnFanucMessage(const std::string &text) override
    {
        handled.push_back("FanucMessage " + text);
    }
    void OnFanucState(int c, int e) override
    {
        handled.push_back("FanucState " + std::to_string(c) + " " + std::to_string(e));
    }
    void OnFanucTimeout() override { handled.push_back("FanucTimeout"); }
    void OnFanucAckTimeout(const std::string &text) override
    {
        handled.push_back("FanucAck " + text);
    }
    void StopAll() override { handled.push_back("StopAll"); }
    void OnRun(int16_t mode) override { handled.push_back("Run " + std::to_string(mode)); }
    // The commands that reached the frame's message loop, enabled or not.
    std::vector<int> commands;
    intptr_t OnMessage(const platform::Message &m) override
    {
        if (m.id == platform::WM_COMMAND)
            commands.push_back(static_cast<int>(m.wparam));
        return CMainFrame::OnMessage(m);
    }
    void OnStop() override { handled.push_back("Stop"); }
    void ImportCellReport(const std::string &text) override { handled.push_back("Cell " + text); }
    int ChangeRobotType(int16_t type) override
    {
        handled.push_back("RobotType " + std::to_string(type));
        return 1;
    }
    void SetLevel(int level, int save) override
    {
        handled.push_back("Level " + std::to_string(level) + " " + std::to_string(save));
    }
    bool AskSaveProject() override
    {
        handled.push_back("AskSave");
        return saveAnswer;
    }
};

// The project's calls to the driver answered at once: a configuration of
// zeros, the simulation mode, nothing on line.
class QuietProjectDriver : public ProjectDriver
{
public:
    int GetConfig(ConfigData &out) override
    {
        out = ConfigData{};
        return 1;
    }
    int16_t GetMode() override { return 2; }
    int Stop(uint8_t, bool) override { return 1; }
    void ClearPointsAttributes() override {}
    int DeletePoint(const char *, int16_t) override { return 1; }
    int SimulClearDigIO(int32_t, int32_t) override { return 1; }
    int SetHome(uint8_t) override { return 1; }
    int IsOnLineOk() override { return 0; }
};
