// The real program started as a station driver by the cell manager's
// switches, against the station simulator: a task in, its END report out.
#include "CellStationSimulator.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using Sim = CellStationSimulator;

namespace {

TEST(StationDriverProgram, RunsATaskAndReportsItsEnd)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const QString program = QString::fromStdString((self.parent_path() / "kestrane").string());
    ASSERT_TRUE(fs::exists(program.toStdString()));

    Sim manager;
    ASSERT_TRUE(manager.Start());
    // A station number whose port (number + 700) is free.
    int station = 0;
    for (int n = 8000; n < 8900 && !station; ++n) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, quint16(n + 700)))
            station = n;
    }
    ASSERT_NE(station, 0);

    const fs::path root = home.path().toStdString();
    fs::create_directories(root / "CELL" / "RUN");
    fs::create_directories(root / "CELL" / "SETUP");
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    std::ofstream(root / "CELL" / "SETUP" / "MAP.INI")
        << "[COMMMANAGER]\nRemoteIP=127.0.0.1\nRemotePort=" << manager.Port() << "\n";
    std::ofstream(root / "CELL" / "RUN" / "STATION.INI") << "[Debug]\nProtocol=YES\n";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DOCUMENTS_DIR", home.path() + "/Documents");
    env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KESTRANE_BOX_JOURNAL", home.path() + "/boxes.txt");
    QProcess driver;
    driver.setProcessEnvironment(env);
    driver.setWorkingDirectory(QString::fromStdString((root / "CELL" / "RUN").string()));
    driver.start(program, {"/S", "/CIMDD_SIMUL_AUTO", "/I:STATION.INI",
                           "/N:" + QString::number(station)});
    ASSERT_TRUE(driver.waitForStarted(5000));

    // The driver listens once its window is made.
    const std::string task = Sim::MakeFrame(2032, Sim::TaskRecord(4711, 1, "DRILL", "12"));
    bool sent = false;
    for (int waited = 0; waited < 60000 && !sent; waited += 200) {
        sent = Sim::Send(uint16_t(station + 700), task);
        if (!sent)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(sent) << "the station driver never listened";
    ASSERT_TRUE(manager.WaitForFrames(1, 10000));
    const Sim::Frame end = manager.Frames()[0];
    EXPECT_EQ(end.idwm, 2527);
    EXPECT_EQ(end.sname, "DKL" + std::to_string(station));
    EXPECT_EQ(end.dataLength, 98);
    int32_t id = 0;
    std::memcpy(&id, end.data.data() + 4, 4);
    EXPECT_EQ(id, 4711);
    EXPECT_EQ(end.data.substr(12, 6), std::string("DRILL\0", 6));

    // The protocol log has the task's lines.
    char name[32];
    std::snprintf(name, sizeof name, "VTLK_%03d.PRT", station);
    std::ifstream log(root / "CELL" / "RUN" / name);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("TaskID: 4711"), std::string::npos) << text;

    driver.kill();
    driver.waitForFinished(5000);
}

} // namespace
