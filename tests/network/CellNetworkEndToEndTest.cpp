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

#include <unistd.h>

namespace fs = std::filesystem;
using Sim = CellStationSimulator;

namespace {

// The cell manager's set-up: its MAP.INI naming the simulator, the
// station's settings file, and the driver started in the station's folder.
class StationDriverProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        const fs::path self = fs::read_symlink("/proc/self/exe");
        program = QString::fromStdString((self.parent_path() / "kestrane").string());
        ASSERT_TRUE(fs::exists(program.toStdString()));

        ASSERT_TRUE(manager.Start());
        // A station number whose port (number + 700) is free; tests run side
        // by side, so each process starts its search elsewhere.
        const int first = 8000 + int(getpid() % 800);
        for (int i = 0; i < 800 && !station; ++i) {
            const int n = 8000 + (first - 8000 + i) % 800;
            QTcpServer probe;
            if (probe.listen(QHostAddress::AnyIPv4, quint16(n + 700)))
                station = n;
        }
        ASSERT_NE(station, 0);

        root = home.path().toStdString();
        fs::create_directories(root / "CELL" / "RUN");
        fs::create_directories(root / "CELL" / "SETUP");
        fs::create_directories(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        std::ofstream(root / "CELL" / "SETUP" / "MAP.INI")
            << "[COMMMANAGER]\nRemoteIP=127.0.0.1\nRemotePort=" << manager.Port() << "\n";
        std::ofstream(root / "CELL" / "RUN" / "STATION.INI") << "[Debug]\nProtocol=YES\n";
    }
    void TearDown() override
    {
        driver.kill();
        driver.waitForFinished(5000);
    }

    void Launch(const QStringList &extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DOCUMENTS_DIR", home.path() + "/Documents");
        env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KESTRANE_BOX_JOURNAL", home.path() + "/boxes.txt");
        driver.setProcessEnvironment(env);
        driver.setWorkingDirectory(QString::fromStdString((root / "CELL" / "RUN").string()));
        driver.start(program, QStringList{"/S", "/CIMDD_SIMUL_AUTO", "/I:STATION.INI",
                                          "/N:" + QString::number(station)}
                                  + extra);
        ASSERT_TRUE(driver.waitForStarted(5000));
    }

    // The driver listens once its window is made.
    bool SendWhenListening(const std::string &frame)
    {
        for (int waited = 0; waited < 60000; waited += 200) {
            if (Sim::Send(uint16_t(station + 700), frame))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    std::string ProtocolLog() const
    {
        char name[32];
        std::snprintf(name, sizeof name, "VTLK_%03d.PRT", station);
        std::ifstream log(root / "CELL" / "RUN" / name);
        return std::string((std::istreambuf_iterator<char>(log)),
                           std::istreambuf_iterator<char>());
    }

    QTemporaryDir home;
    QString program;
    Sim manager;
    int station = 0;
    fs::path root;
    QProcess driver;
};

TEST_F(StationDriverProgram, RunsATaskAndReportsItsEnd)
{
    Launch();
    const std::string task = Sim::MakeFrame(2032, Sim::TaskRecord(4711, 1, "DRILL", "12"));
    ASSERT_TRUE(SendWhenListening(task)) << "the station driver never listened";
    ASSERT_TRUE(manager.WaitForFrames(1, 10000));
    const Sim::Frame end = manager.Frames()[0];
    EXPECT_EQ(end.idwm, 2527);
    EXPECT_EQ(end.sname, "DKL" + std::to_string(station));
    EXPECT_EQ(end.dataLength, 98);
    int32_t id = 0;
    std::memcpy(&id, end.data.data() + 4, 4);
    EXPECT_EQ(id, 4711);
    EXPECT_EQ(end.data.substr(12, 6), std::string("DRILL\0", 6));

    // The protocol log has the task's lines, after the session that the
    // controller's first start began.
    const std::string text = ProtocolLog();
    const size_t session = text.find("New session started");
    EXPECT_NE(session, std::string::npos) << text;
    EXPECT_LT(session, text.find("TaskID: 4711")) << text;
}

TEST_F(StationDriverProgram, RegistersWithTheManagerOnceItsProgramIsOpen)
{
    // A new project at start: the session after the controller's first start
    // finds a program window, and the registration follows.
    Launch({"/F:NEW"});
    ASSERT_TRUE(manager.WaitForFrames(1, 60000)) << "no registration arrived";
    const Sim::Frame reg = manager.Frames()[0];
    EXPECT_EQ(reg.idwm, 2358);
    EXPECT_EQ(reg.sname, "DKL" + std::to_string(station));
    EXPECT_EQ(reg.dataLength, 33);
    EXPECT_EQ(reg.data.substr(0, 16), std::string(16, '\0'));
    EXPECT_EQ(reg.data.substr(16, 8), std::string("dde_dkl\0", 8));
    EXPECT_EQ(uint8_t(reg.data[32]), uint8_t(station & 0xFF));
    EXPECT_EQ(reg.flag, 1);

    // Then tasks still come back reported.
    ASSERT_TRUE(SendWhenListening(Sim::MakeFrame(2032, Sim::TaskRecord(12, 0, "MILL", ""))));
    ASSERT_TRUE(manager.WaitForFrames(2, 10000));
    EXPECT_EQ(manager.Frames()[1].idwm, 2527);
}

// The cell manager starts another station, or this one in another mode,
// while the station runs: the running program is still its own station, so
// the start is refused, and said: in the start's one box and in the running
// program's log, naming the station asked for. The manager is not left
// waiting on a start that looked taken. A start as the running station in
// its mode is taken, as before.
TEST_F(StationDriverProgram, ASecondStartAsAnotherStationIsRefusedAndSaysWhy)
{
    Launch({"/F:NEW"});
    ASSERT_TRUE(manager.WaitForFrames(1, 60000)) << "no registration arrived";
    const QString own = QString::number(station);
    const QString other = QString::number(station + 1);
    const auto secondStart = [&](const QStringList &switches) {
        QProcess second;
        second.setProcessEnvironment(driver.processEnvironment());
        second.setWorkingDirectory(driver.workingDirectory());
        second.start(program, switches);
        EXPECT_TRUE(second.waitForFinished(60000));
        return second.exitCode();
    };
    const auto boxes = [&] {
        std::ifstream journal((home.path() + "/boxes.txt").toStdString());
        return std::string((std::istreambuf_iterator<char>(journal)),
                           std::istreambuf_iterator<char>());
    };
    const std::string running =
        "it runs as station " + own.toStdString() + " with /CIMDD_SIMUL_AUTO";
    struct Case
    {
        QStringList switches;
        std::string asked;
    } cases[] = {
        {{"/S", "/CIMDD_SIMUL_AUTO", "/I:STATION.INI", "/N:" + other},
         "station " + other.toStdString() + " with /CIMDD_SIMUL_AUTO"},
        {{"/CIMDD_ONLINE", "/I:STATION.INI", "/N:" + own},
         "station " + own.toStdString() + " with /CIMDD_ONLINE"},
    };
    for (const Case &c : cases) {
        const std::string before = boxes();
        EXPECT_NE(secondStart(c.switches), 0) << c.asked;
        const std::string box = boxes().substr(before.size());
        EXPECT_NE(box.find("did not take over what this start asked for (it refused to start as "
                           + c.asked + ": " + running + ")"),
                  std::string::npos)
            << box;
        size_t said = 0;
        for (size_t at = box.find("did not take over"); at != std::string::npos;
             at = box.find("did not take over", at + 1))
            ++said;
        EXPECT_EQ(said, 1u) << "one box: " << box;
    }
    // The running program's log names each refused start.
    const std::string log = (home.path() + "/Documents/Halvornex/Tavmoren V10/Kestrane.log")
                                .toStdString();
    bool logged = false;
    // Written by the other process once it has answered: looked for until a
    // generous deadline, however busy the machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!logged && std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        logged = text.find("Refused a start as " + cases[0].asked + ": " + running)
                     != std::string::npos
                 && text.find("Refused a start as " + cases[1].asked + ": " + running)
                        != std::string::npos;
        if (!logged)
            std::this_thread::yield();
    }
    EXPECT_TRUE(logged) << log;

    // The same station in its mode is this program: taken without a word.
    const std::string before = boxes();
    EXPECT_EQ(secondStart({"/CIMDD_SIMUL_AUTO", "/I:STATION.INI", "/N:" + own}), 0);
    EXPECT_EQ(boxes(), before);
    EXPECT_EQ(driver.state(), QProcess::Running);
    // Still station `own`: a task to it comes back reported.
    manager.ClearFrames();
    ASSERT_TRUE(SendWhenListening(Sim::MakeFrame(2032, Sim::TaskRecord(77, 0, "MILL", ""))));
    ASSERT_TRUE(manager.WaitForFrames(1, 10000));
    EXPECT_EQ(manager.Frames()[0].idwm, 2527);
    EXPECT_EQ(manager.Frames()[0].sname, "DKL" + own.toStdString());
}

} // namespace
