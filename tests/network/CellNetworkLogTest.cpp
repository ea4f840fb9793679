// What the station's messages list and protocol file make of bytes from the
// network: the cell link over loopback, the station simulator sending frames
// whose texts hold control bytes. Every line of the file stays one line of
// the station's own, and nothing from the wire can forge one.
#include "CellNetworkFakeHost.h"
#include "CellNetworkSupport.h"
#include "CellStationSimulator.h"
#include "StationOnLoopback.h"
#include "network/CellTexts.h"
#include "network/StationDriver.h"
#include "network/StationWindow.h"
#include "platform/core/MessageBoxService.h"
#include "platform/files/IniFile.h"

#include <QListWidget>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace cell;
using Sim = CellStationSimulator;

namespace {

bool HasControlByte(const std::string &text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

class StationLog : public StationOnLoopback
{
protected:
    // Starts the station in the mode (1 automatic simulation, 2 on-line),
    // with its protocol file or without, listening on port.
    void StartStation(int mode, bool protocol)
    {
        ASSERT_NO_FATAL_FAILURE(SetUpStationFolders());
        if (protocol)
            ini::WriteString(host.SettingsPath(), "Debug", "Protocol", "YES");
        host.mode = mode;
        port = FreePort();
        ASSERT_NE(port, 0);
        host.table[0] = port - StationDriver::kStationNumberBase;
        driver = std::make_unique<StationDriver>(host);
        driver->InitStation();
    }

    uint16_t port = 0;
};

TEST_F(StationLog, ControlBytesFromTheWireNeverBreakOrForgeALine)
{
    ASSERT_NO_FATAL_FAILURE(StartStation(2, true));

    const std::string forged = "12:00:00 END sent to the cell manager";
    // A message the station does not take, and a task, each with a line of
    // their own hidden in their texts.
    ASSERT_TRUE(Sim::Send(port, Sim::MakeFrame(9999, "A\n" + forged + "\r\x1b[2J\x7f")));
    ASSERT_TRUE(celltest::RunUntil([&] {
        for (const std::string &m : driver->Messages())
            if (m.find("Dropped message 9999") != std::string::npos)
                return true;
        return false;
    }));
    ASSERT_TRUE(
        Sim::Send(port, Sim::MakeFrame(kTask, Sim::TaskRecord(5, 1, "P\nQ", "1\n" + forged))));
    ASSERT_TRUE(celltest::RunUntil([&] {
        return !driver->History().empty()
               && driver->History().back().find("ID=5 ") != std::string::npos;
    }));

    for (const std::string &m : driver->Messages())
        EXPECT_FALSE(HasControlByte(m)) << m;
    // The station window's task history shows each task on one line.
    StationWindow window(*driver, host.folder);
    ASSERT_GT(window.HistoryList()->count(), 0);
    for (int i = 0; i < window.HistoryList()->count(); ++i)
        EXPECT_FALSE(HasControlByte(window.HistoryList()->item(i)->text().toStdString()))
            << window.HistoryList()->item(i)->text().toStdString();
    char name[32];
    std::snprintf(name, sizeof name, "VTLK_%03d.PRT", int(host.table[0]));
    std::istringstream file(celltest::ReadFile(host.folder + name));
    int lines = 0;
    for (std::string line; std::getline(file, line); ++lines) {
        int h = -1, m = -1, s = -1;
        EXPECT_EQ(std::sscanf(line.c_str(), "%2d:%2d:%2d ", &h, &m, &s), 3) << line;
        EXPECT_FALSE(HasControlByte(line)) << line;
        EXPECT_NE(line.substr(std::min<size_t>(9, line.size())), forged.substr(9))
            << "a line forged from the wire";
    }
    EXPECT_GT(lines, 5);
}

// A frame the station does not take, of bytes above 0x7F, reached the
// protocol file raw, so that the file was no longer text: those bytes are
// written as \xNN. A valid session's lines stay as they were, the letters of
// its texts (Windows-1252, as every text of the cell) included.
TEST_F(StationLog, HighBytesOfADroppedFrameAreWrittenEscaped)
{
    ASSERT_NO_FATAL_FAILURE(StartStation(2, true));
    ASSERT_TRUE(Sim::Send(port, Sim::MakeFrame(9998, "\xFF\xFE\x80ok\xE9 end")));
    ASSERT_TRUE(Sim::Send(port, Sim::MakeFrame(kTask, Sim::TaskRecord(5, 1, "M\xDCLL", "\xE9t\xE9"))));
    ASSERT_TRUE(celltest::RunUntil([&] {
        return !driver->History().empty()
               && driver->History().back().find("ID=5 ") != std::string::npos;
    }));
    char name[32];
    std::snprintf(name, sizeof name, "VTLK_%03d.PRT", int(host.table[0]));
    std::istringstream file(celltest::ReadFile(host.folder + name));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line.substr(std::min<size_t>(9, line.size()))); // without the time
    const auto dropped = std::find(lines.begin(), lines.end(), "Dropped message 9998 from station 0");
    ASSERT_NE(dropped, lines.end()) << ::testing::PrintToString(lines);
    ASSERT_NE(dropped, lines.begin());
    EXPECT_EQ((dropped - 1)->rfind("\\xFF\\xFE\\x80ok\\xE9 en", 0), 0u) << *(dropped - 1);
    const auto task = std::find(dropped, lines.end(), "TaskID: 5");
    ASSERT_NE(task, lines.end()) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::vector<std::string>(task - 1, task + 4),
              (std::vector<std::string>{"", "TaskID: 5", "ParCount: 1", "Prg: \"M\xDCLL\"",
                                        "Pars: \"\xE9t\xE9\""}));
}

// In automatic simulation the END of a task is read back from its history
// line: a program name with a blank or a control byte must not turn it into
// the END of task 0.
TEST_F(StationLog, AnEndInSimulationNamesItsTaskWhateverItsProgramName)
{
    ASSERT_NO_FATAL_FAILURE(StartStation(1, false));
    const std::string names[] = {"A B", "P\nQ", " X"};
    int32_t id = 77;
    for (const std::string &name : names) {
        station.ClearFrames();
        ASSERT_TRUE(Sim::Send(port, Sim::MakeFrame(kTask, Sim::TaskRecord(id, 0, name, "1"))));
        ASSERT_TRUE(celltest::RunUntil([&] { return !station.Frames().empty(); }, 6000)) << name;
        const auto f = station.Frames()[0];
        EXPECT_EQ(f.idwm, kTaskEnd);
        TaskRecord end;
        std::memcpy(end.bytes.data(), f.data.data(), 98);
        EXPECT_EQ(end.TaskId(), id) << name;
        EXPECT_EQ(end.Program(), name.substr(0, name.find_last_not_of(' ') + 1));
        ++id;
    }
}

// An END for a manager that nobody answers for is not logged as sent: the
// protocol file names the task, the manager's address and what becomes of
// the END (kept, also by a new session), once however often it is tried
// again, and says "sent" only when the manager has it.
TEST_F(StationLog, AnEndIsLoggedAsSentOnlyOnceTheManagerHasIt)
{
    ASSERT_NO_FATAL_FAILURE(StartStation(1, true));
    // The link's queue takes no manager port past its limit.
    uint16_t managerPort = 0;
    for (uint16_t p = CmTie::kMaxPort; p > CmTie::kMaxPort - 1000 && !managerPort; --p) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, p))
            managerPort = p;
    }
    ASSERT_NE(managerPort, 0);
    ini::WriteString(host.mapIni, "COMMMANAGER", "RemotePort", std::to_string(managerPort));
    ASSERT_TRUE(Sim::Send(port, Sim::MakeFrame(kTask, Sim::TaskRecord(401, 1, "DRILL", "9"))));

    char name[32];
    std::snprintf(name, sizeof name, "VTLK_%03d.PRT", int(host.table[0]));
    const auto lines = [&] {
        std::vector<std::string> out;
        std::istringstream file(celltest::ReadFile(host.folder + name));
        for (std::string line; std::getline(file, line);)
            out.push_back(line.substr(std::min<size_t>(9, line.size()))); // without the time
        return out;
    };
    const std::string failed = "END of task 401 could not be sent to MANAGER (127.0.0.1:"
                               + std::to_string(managerPort) + "): kept, and tried again every 3 s"
                               " until it goes through; a new session keeps it";
    const std::string sent = cell::LanguageText("Plexorn", "DriverSendEnd");
    ASSERT_TRUE(celltest::RunUntil([&] {
        const auto l = lines();
        return std::find(l.begin(), l.end(), failed) != l.end();
    }, 10000)) << ::testing::PrintToString(lines());
    // Past a retry that failed as well.
    celltest::RunFor(2 * CmTie::kSlowPeriod);
    auto l = lines();
    EXPECT_EQ(std::count(l.begin(), l.end(), sent), 0) << ::testing::PrintToString(l);
    EXPECT_EQ(std::count(l.begin(), l.end(), failed), 1);

    // A new session, as a restarting manager begins it, keeps the END.
    ASSERT_TRUE(Sim::Send(port, Sim::MakeFrame(2324, std::string())));
    const std::string session = cell::LanguageText("CIMDriverForm", "StartNewSession");
    ASSERT_TRUE(celltest::RunUntil([&] {
        const auto now = lines();
        return std::find(now.begin(), now.end(), session) != now.end();
    }, 10000)) << ::testing::PrintToString(lines());

    // The manager comes up: the END kept goes through, and only now is sent.
    CellStationSimulator manager;
    ASSERT_TRUE(manager.Start(managerPort));
    ASSERT_TRUE(celltest::RunUntil([&] {
        const auto now = lines();
        return std::find(now.begin(), now.end(), sent) != now.end();
    }, 10000)) << ::testing::PrintToString(lines());
    // Beside the station's registration that the session sends.
    const auto ends = [&] {
        std::vector<CellStationSimulator::Frame> out;
        for (const CellStationSimulator::Frame &f : manager.Frames())
            if (f.idwm == kTaskEnd)
                out.push_back(f);
        return out;
    };
    ASSERT_TRUE(celltest::RunUntil([&] { return !ends().empty(); }, 5000));
    celltest::RunFor(CmTie::kSlowPeriod);
    ASSERT_EQ(ends().size(), 1u);
    TaskRecord end;
    std::memcpy(end.bytes.data(), ends()[0].data.data(), 98);
    EXPECT_EQ(end.TaskId(), 401);
    l = lines();
    EXPECT_EQ(std::count(l.begin(), l.end(), sent), 1);
    EXPECT_LT(std::find(l.begin(), l.end(), failed), std::find(l.begin(), l.end(), sent));
}

} // namespace
