// The station's saves of the shipped program, standing alone in its run
// folder (Save P/P commands, the message list's colours, and the start's
// backups and address), under a file system that fails its 1st, 2nd, 3rd ...
// write step until the save goes through: each failure gives one box naming
// the file and the system's reason, no file is cut or lost, and the save
// that goes through writes what the next use reads.
#include "RealDriverPacing.h"
#include "FrameTestSupport.h"

#include "../common/FailingDisk.h"
#include "../common/SmallDisk.h"
#include "CellStationSimulator.h"
#include "network/CellMessage.h"
#include "network/StationDriver.h"
#include "network/StationWindow.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"
#include "platform/files/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using real_driver::PumpUntil;
using failing_disk::ExpectOneBoxSaying;
using failing_disk::FailAt;
using failing_disk::kFailures;
using failing_disk::PlanInForce;
using failing_disk::Snapshot;
using failing_disk::Take;
using Sim = CellStationSimulator;

// A station number from 8000 whose port (number + 700) is free, 0 if none;
// tests run side by side, so each process starts its search elsewhere (and
// `shift` further on).
int FreeStation(int shift)
{
    const int first = 8000 + int((getpid() + shift) % 800);
    for (int i = 0; i < 800; ++i) {
        const int n = 8000 + (first - 8000 + i) % 800;
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, quint16(n + 700)))
            return n;
    }
    return 0;
}

std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class PickAndPlaceSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        station = FreeStation(0);
        ASSERT_NE(station, 0);
        fs::path cell = fs::path(home.path()) / "CELL";
        if (OnSmallDisk()) {
            disk.emplace(256);
            ASSERT_EQ(disk->Problem(), "");
            cell = disk->Path() / "CELL";
        }
        run = cell / "RUN";
        fs::create_directories(run);
        fs::create_directories(cell / "SETUP");
        std::ofstream(run / "STATION.INI")
            << "[General]\nCimSetupPath=SETUP/CELL.SET\n[Debug]\nProtocol="
            << (OnSmallDisk() ? "YES" : "NO") << "\n";
        std::ofstream(cell / "SETUP" / "CELL.SET") << "3 0 LATHE X M\n4 0 ROBOT2 X r\n";
        previousFolder = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(run.string()));
        ScriptBoxes(texts, answers);
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S", "/CIMDD_STANDALONE_ONLY", "/I:STATION.INI",
                                      "/N:" + std::to_string(station)}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        // The station starts with the end of the controller's first start.
        ASSERT_TRUE(PumpUntil([this] {
            return StationDriver::Instance() && !frame->IsInitInProgress() && ::GetMode() == 2;
        })) << "the controller's first start did not end in simulation: station "
            << (StationDriver::Instance() != nullptr) << " init " << frame->IsInitInProgress()
            << " mode " << ::GetMode() << " boxes " << ::testing::PrintToString(texts);
        driver = StationDriver::Instance();
        Pump(50);
        window = frame->findChild<StationWindow *>();
        ASSERT_NE(window, nullptr);
        for (QAction *action : window->findChildren<QAction *>())
            if (action->text() == QStringLiteral("Save P/P commands"))
                save = action;
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(texts, std::vector<std::string>{}) << "the start";
    }
    void TearDown() override { QDir::setCurrent(previousFolder); }
    // The cell's folders on a real small file system, the protocol on.
    virtual bool OnSmallDisk() const { return false; }

    // A pick-and-place task from the station's listening port.
    void SendTask(int32_t id, const std::string &parameters)
    {
        ASSERT_TRUE(
            Sim::Send(uint16_t(station + StationDriver::kStationNumberBase),
                      Sim::MakeFrame(cell::kTask, Sim::TaskRecord(id, 6, "PCPLC", parameters))));
        const std::string mark = "ID=" + std::to_string(id) + " ";
        ASSERT_TRUE(PumpUntil([&] {
            return !driver->History().empty()
                   && driver->History().back().find(mark) != std::string::npos;
        }));
    }

    HermeticHome home;
    std::optional<SmallDisk> disk; // outlives the station's open files
    std::vector<std::string> texts;
    std::deque<int> answers;
    int station = 0;
    fs::path run;
    QString previousFolder;
    OperationServices operations; // made before the frame, as main() does
    CKestraneApp app;
    CMainFrame *frame = nullptr;
    StationDriver *driver = nullptr;
    StationWindow *window = nullptr;
    QAction *save = nullptr;
};

TEST_F(PickAndPlaceSaveTest, SaveUnderEveryFailingStep)
{
    SendTask(11, "1,2,1,3,1,0");
    SendTask(12, "1,2,1,3,2,0");
    Pump(50);
    const std::string commands = "PCPLC 11 1,2,1,3,1,0\nPCPLC 12 1,2,1,3,2,0\n";
    const fs::path commandFile = driver->CommandFilePath();
    // Saves before, which leave the protocol and the backups of both files.
    for (int i = 0; i < 2; ++i) {
        texts.clear();
        save->trigger();
        Pump(20);
        ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    }
    for (const failing_disk::Failure &failure : kFailures) {
        SCOPED_TRACE(failure.name);
        // The file as a replay finds it before the save.
        std::ofstream(commandFile, std::ios::binary | std::ios::trunc) << "PCPLC 9 1,1,1,1,1,0\n";
        const Snapshot before = Take(run);
        std::vector<Snapshot> afterFailures;
        bool through = false;
        for (int nth = 1; nth <= failing_disk::kMostSteps && !through; ++nth) {
            SCOPED_TRACE("failing step " + std::to_string(nth));
            texts.clear();
            FailAt plan(run.string(), nth, failure.error, failure.lasting);
            {
                PlanInForce inForce(plan);
                ASSERT_TRUE(save->isEnabled());
                save->trigger();
                Pump(20);
            }
            ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
            if (!plan.Hit()) {
                // The box of the saved files.
                EXPECT_NE(texts[0].find(commandFile.filename().string()), std::string::npos)
                    << texts[0];
                EXPECT_EQ(ReadAll(commandFile), commands);
                EXPECT_EQ(failing_disk::LeftBroken(before, afterFailures, Take(run)),
                          std::vector<std::string>{});
                through = true;
                continue;
            }
            SCOPED_TRACE(plan.First());
            ExpectOneBoxSaying(texts, failure, plan);
            EXPECT_EQ(ReadAll(commandFile), "PCPLC 9 1,1,1,1,1,0\n");
            EXPECT_TRUE(driver->IsCommandFileOpen()) << "later tasks would be lost";
            afterFailures.push_back(Take(run));
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_TRUE(through) << "the save never went through";
    }
}

// The message list's Text Color and Background, a new colour chosen each
// time: the station's settings file takes it whole or keeps its old bytes,
// and a failure is said once with the file and the reason.
TEST_F(PickAndPlaceSaveTest, TheMessageColours)
{
    QAction *colours[2] = {};
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->text() == QStringLiteral("Message Box &Text Color"))
            colours[0] = action;
        if (action->text() == QStringLiteral("Message Box &Background"))
            colours[1] = action;
    }
    ASSERT_NE(colours[0], nullptr);
    ASSERT_NE(colours[1], nullptr);
    const fs::path settings = run / "STATION.INI"; // the settings file the station reads
    ASSERT_TRUE(fs::exists(settings)) << settings;
    int shade = 0;
    for (const failing_disk::Failure &failure : kFailures) {
        SCOPED_TRACE(failure.name);
        for (QAction *action : colours) {
            bool through = false;
            for (int nth = 1; nth <= failing_disk::kMostSteps && !through; ++nth) {
                SCOPED_TRACE("failing step " + std::to_string(nth));
                const Snapshot before = Take(run);
                const QColor chosen(40 + 5 * (++shade % 40), 90, 200);
                texts.clear();
                FailAt plan(run.string(), nth, failure.error, failure.lasting);
                {
                    PlanInForce inForce(plan);
                    QTimer::singleShot(0, [chosen] {
                        QWidget *shown = QApplication::activeModalWidget();
                        auto *dialog = qobject_cast<QColorDialog *>(shown);
                        ASSERT_NE(dialog, nullptr);
                        dialog->setCurrentColor(chosen);
                        dialog->accept();
                    });
                    action->trigger();
                    Pump(20);
                }
                const std::string key = action == colours[0] ? "TEXTCOLOR" : "BACKGROUND";
                const std::string stored = ini::ReadString(settings.string(), "WINCOLOR", key, "");
                const std::string wanted =
                    std::to_string(chosen.red() | chosen.green() << 8 | chosen.blue() << 16);
                if (!plan.Hit()) {
                    EXPECT_EQ(texts, std::vector<std::string>{});
                    EXPECT_EQ(stored, wanted);
                    through = true;
                    continue;
                }
                SCOPED_TRACE(plan.First());
                ASSERT_NO_FATAL_FAILURE(ExpectOneBoxSaying(texts, failure, plan));
                EXPECT_EQ(Take(run), before) << "the settings file changed";
                if (::testing::Test::HasFailure())
                    return;
            }
            EXPECT_TRUE(through) << "the colour was never saved";
        }
    }
}

// A disk that fills while the station works: the protocol and the
// pick-and-place commands it writes line by line. A file that cannot take a
// line is said once, naming it and the reason; what it held stays whole,
// no cut line is left for the next to follow, and once there is room again
// the lines go on.
class StationLinesOnAFullDisk : public PickAndPlaceSaveTest
{
protected:
    bool OnSmallDisk() const override { return true; }
};

TEST_F(StationLinesOnAFullDisk, AreSaidOnceAndLeaveWholeLines)
{
    const fs::path commandFile = driver->CommandFilePath();
    const fs::path protocol = run / fs::path(commandFile).replace_extension(".PRT").filename();
    SendTask(11, "1,2,1,3,1,0");
    Pump(20);
    const std::string earlierCommands = ReadAll(commandFile);
    ASSERT_EQ(earlierCommands, "PCPLC 11 1,2,1,3,1,0\n");
    ASSERT_TRUE(disk->LeaveFree(0));
    const std::string earlierProtocol = ReadAll(protocol);
    ASSERT_FALSE(earlierProtocol.empty());
    const auto said = [&](const fs::path &file) {
        return std::count_if(texts.begin(), texts.end(), [&](const std::string &text) {
            return text.find(file.filename().string()) != std::string::npos
                   && text.find(std::strerror(ENOSPC)) != std::string::npos;
        });
    };
    // Until both files have met the full disk (the command file's page is
    // full at once; the protocol's fills line by line).
    int id = 12;
    for (; id < 400 && (said(commandFile) == 0 || said(protocol) == 0); ++id) {
        SendTask(id, "1,2,1,3,1,0");
        Pump(5);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    ASSERT_EQ(said(commandFile), 1) << ::testing::PrintToString(texts);
    ASSERT_EQ(said(protocol), 1) << ::testing::PrintToString(texts);
    for (int more = 0; more < 5; ++more)
        SendTask(id++, "1,2,1,3,1,0");
    Pump(20);
    EXPECT_EQ(texts.size(), 2u) << "said more than once: " << ::testing::PrintToString(texts);
    const std::string fullCommands = ReadAll(commandFile);
    const std::string fullProtocol = ReadAll(protocol);
    EXPECT_EQ(fullCommands.rfind(earlierCommands, 0), 0u) << "an earlier line was lost";
    EXPECT_EQ(fullProtocol.rfind(earlierProtocol, 0), 0u) << "an earlier line was lost";
    EXPECT_TRUE(fullProtocol.empty() || fullProtocol.back() == '\n') << "a cut line";
    EXPECT_TRUE(fullCommands.empty() || fullCommands.back() == '\n') << "a cut line";

    // Room again: the next task's lines follow whole, with nothing more said.
    disk->Free();
    texts.clear();
    SendTask(id, "1,2,1,3,7,0");
    Pump(20);
    EXPECT_EQ(texts, std::vector<std::string>{});
    const std::string after = ReadAll(commandFile);
    EXPECT_EQ(after, fullCommands + "PCPLC " + std::to_string(id) + " 1,2,1,3,7,0\n");
    const std::string protocolAfter = ReadAll(protocol);
    ASSERT_GT(protocolAfter.size(), fullProtocol.size());
    EXPECT_EQ(protocolAfter.compare(0, fullProtocol.size(), fullProtocol), 0);
    EXPECT_NE(protocolAfter.find("TaskID: " + std::to_string(id), fullProtocol.size()),
              std::string::npos)
        << protocolAfter.substr(fullProtocol.size());
}

// The station window's place, saved in the program's settings at the close:
// a disk that refuses it leaves a line in the station's protocol.
TEST_F(StationLinesOnAFullDisk, AWindowPlaceTheSettingsRefuseIsLogged)
{
    const fs::path profile = driver->ProfilePath();
    ASSERT_FALSE(profile.empty());
    const fs::path protocol =
        run / fs::path(driver->CommandFilePath()).replace_extension(".PRT").filename();
    FailAt plan(profile.parent_path().string(), 1, ENOSPC, true);
    {
        PlanInForce inForce(plan);
        frame->close();
        Pump(50);
    }
    ASSERT_TRUE(plan.Hit());
    const std::string lines = ReadAll(protocol);
    const size_t at = lines.find(profile.filename().string());
    ASSERT_NE(at, std::string::npos) << lines.substr(lines.size() > 400 ? lines.size() - 400 : 0);
    EXPECT_NE(lines.find(std::strerror(ENOSPC), at), std::string::npos);
}

// The station's start under a disk that fails its 1st, 2nd, 3rd ... write
// step below the cell's folder: the backups of the protocol and of the
// pick-and-place commands of the session before, and this station's address
// in the cell's MAP.INI. A failure is said in one box naming the file and the
// reason; no line of the session before is lost, and MAP.INI keeps the old
// address of the station whole or takes the new one whole.
TEST(StationStartUnderFaults, TheBackupsAndTheAddress)
{
    widgetApp();
    HermeticHome home;
    std::vector<std::string> texts;
    std::deque<int> answers;
    ScriptBoxes(texts, answers);
    const int station = FreeStation(400);
    ASSERT_NE(station, 0);
    const fs::path cellFolder = fs::path(home.path()) / "CELL";
    const fs::path run = cellFolder / "RUN";
    const fs::path map = cellFolder / "SETUP" / "MAP.INI";
    fs::create_directories(run);
    fs::create_directories(map.parent_path());
    std::ofstream(run / "STATION.INI")
        << "[General]\nCimSetupPath=SETUP/CELL.SET\n[Debug]\nProtocol=YES\n";
    std::ofstream(cellFolder / "SETUP" / "CELL.SET") << "3 0 LATHE X M\n4 0 ROBOT2 X r\n";
    char name[32];
    std::snprintf(name, sizeof name, "VTLK_%03d", station);
    const fs::path commands = run / (std::string(name) + ".PNP");
    const fs::path protocol = run / (std::string(name) + ".PRT");
    const fs::path commandsBackup = run / ("$" + std::string(name) + ".PNP");
    const fs::path protocolBackup = run / ("$" + std::string(name) + ".PRT");
    const std::string section = "COMMDKL" + std::to_string(station);
    const std::string oldCommands = "PCPLC 9 1,1,1,1,1,0\n";
    const std::string oldProtocol = "10:00:00 a line of the session before\n";
    const std::string oldMap = "[" + section + "]\r\nRemoteIP=10.0.0.9\r\nRemotePort=1\r\n";
    const QString previousFolder = QDir::currentPath();
    for (const failing_disk::Failure &failure : kFailures) {
        SCOPED_TRACE(failure.name);
        bool through = false;
        for (int nth = 1; nth <= failing_disk::kMostSteps && !through; ++nth) {
            SCOPED_TRACE("failing step " + std::to_string(nth));
            std::ofstream(commands, std::ios::binary | std::ios::trunc) << oldCommands;
            std::ofstream(protocol, std::ios::binary | std::ios::trunc) << oldProtocol;
            std::ofstream(commandsBackup, std::ios::binary | std::ios::trunc) << "older\n";
            std::ofstream(protocolBackup, std::ios::binary | std::ios::trunc) << "older\n";
            std::ofstream(map, std::ios::binary | std::ios::trunc) << oldMap;
            texts.clear();
            QDir::setCurrent(QString::fromStdString(run.string()));
            FailAt plan(cellFolder.string(), nth, failure.error, failure.lasting);
            {
                OperationServices operations; // made before the frame, as main() does
                CKestraneApp app;
                {
                    PlanInForce inForce(plan);
                    ASSERT_TRUE(
                        app.InitInstance({"kestrane", "/S", "/CIMDD_STANDALONE_ONLY",
                                          "/I:STATION.INI", "/N:" + std::to_string(station)}));
                    ASSERT_TRUE(PumpUntil([&app] {
                        return StationDriver::Instance() && !app.MainFrame()->IsInitInProgress()
                               && ::GetMode() == 2;
                    })) << ::testing::PrintToString(texts);
                    Pump(50);
                }
                app.MainFrame()->close();
                Pump(20);
            }
            QDir::setCurrent(previousFolder);
            const std::string nowMap = ReadAll(map);
            const bool newAddress =
                ini::ReadString(map.string(), section, "RemotePort", "")
                    == std::to_string(station + StationDriver::kStationNumberBase)
                && ini::ReadString(map.string(), section, "RemoteIP", "") != "10.0.0.9";
            EXPECT_TRUE(nowMap == oldMap || newAddress) << nowMap;
            if (!plan.Hit()) {
                EXPECT_EQ(texts, std::vector<std::string>{});
                EXPECT_EQ(ReadAll(commandsBackup), oldCommands);
                EXPECT_EQ(ReadAll(protocolBackup), oldProtocol);
                EXPECT_TRUE(newAddress) << nowMap;
                through = true;
                continue;
            }
            SCOPED_TRACE(plan.First());
            ASSERT_NO_FATAL_FAILURE(ExpectOneBoxSaying(texts, failure, plan));
            // The session before is in the file or in its backup.
            EXPECT_TRUE(ReadAll(commands).rfind(oldCommands, 0) == 0
                        || ReadAll(commandsBackup) == oldCommands)
                << "the commands of the session before were lost";
            EXPECT_TRUE(ReadAll(protocol).rfind(oldProtocol, 0) == 0
                        || ReadAll(protocolBackup) == oldProtocol)
                << "the protocol of the session before was lost";
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_TRUE(through) << "the start never wrote its files";
    }
}

// Folders where the station's protocol and pick-and-place commands go: the
// start names both in one box, with the reason, and the station still takes
// its tasks.
TEST(StationStartUnderFaults, FoldersInPlaceOfItsFilesAreNamedInOneBox)
{
    widgetApp();
    HermeticHome home;
    std::vector<std::string> texts;
    std::deque<int> answers;
    ScriptBoxes(texts, answers);
    const int station = FreeStation(200);
    ASSERT_NE(station, 0);
    const fs::path run = fs::path(home.path()) / "CELL" / "RUN";
    fs::create_directories(run);
    fs::create_directories(run.parent_path() / "SETUP");
    std::ofstream(run / "STATION.INI")
        << "[General]\nCimSetupPath=SETUP/CELL.SET\n[Debug]\nProtocol=YES\n";
    std::ofstream(run.parent_path() / "SETUP" / "CELL.SET") << "3 0 LATHE X M\n";
    char name[32];
    std::snprintf(name, sizeof name, "VTLK_%03d", station);
    for (const char *extension : {".PNP", ".PRT"}) {
        fs::create_directories(run / (name + std::string(extension)));
        std::ofstream(run / (name + std::string(extension)) / "kept") << "kept\n";
    }
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(run.string()));
    {
        OperationServices operations; // made before the frame, as main() does
        CKestraneApp app;
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S", "/CIMDD_STANDALONE_ONLY", "/I:STATION.INI",
                                      "/N:" + std::to_string(station)}));
        ASSERT_TRUE(PumpUntil([&app] {
            return StationDriver::Instance() && !app.MainFrame()->IsInitInProgress()
                   && ::GetMode() == 2;
        })) << ::testing::PrintToString(texts);
        Pump(50);
        ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
        for (const char *extension : {".PNP", ".PRT"})
            EXPECT_NE(texts[0].find(name + std::string(extension)), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("it is not a file but a folder"), std::string::npos) << texts[0];
        ASSERT_TRUE(
            Sim::Send(uint16_t(station + StationDriver::kStationNumberBase),
                      Sim::MakeFrame(cell::kTask, Sim::TaskRecord(11, 6, "PCPLC", "1,2,1,3,1,0"))));
        StationDriver *driver = StationDriver::Instance();
        EXPECT_TRUE(PumpUntil([&] { return !driver->History().empty(); }))
            << "the task was not taken";
        app.MainFrame()->close();
        Pump(20);
    }
    QDir::setCurrent(previousFolder);
    for (const char *extension : {".PNP", ".PRT"})
        EXPECT_TRUE(fs::exists(run / (name + std::string(extension)) / "kept"));
}

} // namespace
