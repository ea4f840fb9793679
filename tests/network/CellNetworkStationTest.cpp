// Station-driver mode over loopback: tasks from the simulated station become
// generated program blocks, and the reports go back byte for byte.
#include "../common/PipeRescue.h"
#include "CellNetworkFakeHost.h"
#include "CellNetworkSupport.h"
#include "StationOnLoopback.h"
#include "CellStationSimulator.h"
#include "network/StationDriver.h"
#include "network/StationHost.h"
#include "platform/core/MessageBoxService.h"
#include "platform/files/IniFile.h"

#include <algorithm>

#include <QTcpServer>
#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace cell;
using Sim = CellStationSimulator;

namespace {

// A block as "code:p1=p2" texts.
std::vector<std::string> Texts(const ProgramLineList &block)
{
    std::vector<std::string> out;
    for (const ProgramLine &line : block) {
        std::string t = std::to_string(line.code) + ":" + line.Parameter(0);
        if (line.count > 1)
            t += "=" + line.Parameter(1);
        out.push_back(t);
    }
    return out;
}

class StationTest : public StationOnLoopback
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpStationFolders());
        ini::WriteString(host.SettingsPath(), "General", "CimSetupPath", "SETUP/CELL.SET");
        celltest::WriteFile(dir.path().toStdString() + "/SETUP/CELL.SET",
                            "3 0 LATHE X M\n4 0 ROBOT2 X r\n5 0 CONVEYOR X c\n6 0 QC X Q\n");
    }

    // A driver listening on a free port, as station number n.
    void Start(int32_t n = 1)
    {
        host.table[0] = n;
        const uint16_t port = FreePort();
        host.table[0] = port - StationDriver::kStationNumberBase;
        driver = std::make_unique<StationDriver>(host);
        driver->InitStation();
        listen = uint16_t(port);
    }

    void SendTask(int32_t id, int32_t count, const std::string &program, const std::string &pars)
    {
        ASSERT_TRUE(Sim::Send(listen, Sim::MakeFrame(kTask, Sim::TaskRecord(id, count, program, pars))));
        const std::string mark = "ID=" + std::to_string(id) + " ";
        ASSERT_TRUE(celltest::RunUntil([&] {
            return !driver->History().empty()
                   && driver->History().back().find(mark) != std::string::npos;
        }));
    }

    bool WaitFrames(size_t n, int ms = 5000)
    {
        return celltest::RunUntil([&] { return station.Frames().size() >= n; }, ms);
    }

    uint16_t listen = 0;
};

TEST_F(StationTest, TaskBecomesAGeneratedBlock)
{
    Start();
    host.subroutines = {"AUTOEXEC"};
    SendTask(12, 2, "pick", "3,5");
    ASSERT_EQ(host.atTop.size(), 1u);
    const std::vector<std::string> expected = {
        "44:",      "53:$PICK_3,5",       "51:$PICK_3,5",         "48:TASK_ID_PICK_3=12",
        "48:PICK_PARAM_1_PICK_3=3", "48:PICK_PARAM_2_PICK_3=5", "53:AUTOEXEC", "53:PICK",
        "52:",      "44:"};
    EXPECT_EQ(Texts(host.atTop[0]), expected);
    EXPECT_EQ(driver->History().back(), "PR PICK  ID=12 \"3,5\"");
    const auto &log = driver->Messages();
    EXPECT_NE(std::find(log.begin(), log.end(), "Prg: \"pick\""), log.end());

    // Once that task is done, the program running on its own: the same block
    // goes as a run request under the subroutine name.
    driver->OnReport(kTaskEnd, " 12 0.0");
    host.taskRunGoing = false;
    host.stopped = false;
    SendTask(13, 0, "DRILL", "");
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0].first, "$DRILL_");
    const std::vector<std::string> drill = {"44:",          "53:$DRILL_", "51:$DRILL_",
                                            "48:TASK_ID_DRILL=13", "53:AUTOEXEC", "53:DRILL",
                                            "52:",          "44:"};
    EXPECT_EQ(Texts(host.requests[0].second), drill);
}

TEST_F(StationTest, ParameterCountAndTokens)
{
    Start();
    struct Case
    {
        int32_t count;
        std::string pars;
        size_t variables; // PARAM lines
        bool refused;
    } cases[] = {
        {5, "1,2", 2, false},     // more counted than given: stops after the last
        {1, "1,2", 1, false},
        {2, " 7 ,-8", 2, false},
        {1, "A+1", 0, true},      // an expression is not a value
        {2, "1,SCRIPT.X", 0, true},
    };
    int32_t id = 100;
    for (const Case &c : cases) {
        host.atTop.clear();
        SendTask(++id, c.count, "P", c.pars);
        if (c.refused) {
            EXPECT_TRUE(host.atTop.empty()) << c.pars;
            continue;
        }
        ASSERT_EQ(host.atTop.size(), 1u) << c.pars;
        host.taskRunGoing = false; // the next task need not wait for this one
        size_t params = 0;
        for (const std::string &t : Texts(host.atTop[0]))
            params += t.find("_PARAM_") != std::string::npos;
        EXPECT_EQ(params, c.variables) << c.pars;
    }
}

TEST_F(StationTest, ATaskThatCannotStartIsReportedToTheManagerAsAnError)
{
    Start();
    struct Case
    {
        const char *what;
        int32_t count;
        std::string pars;
        bool programWindow, runsStart, stopped;
        std::string reason;
    } cases[] = {
        {"parameters that are no numbers", 1, "A+1", true, true, true,
         "its parameters must be numbers"},
        {"no program open", 0, "", false, true, true, "no program is open"},
        {"the stopped program refuses the block", 0, "", true, false, true, ""},
        {"the running program refuses the task", 0, "", true, false, false, ""},
    };
    int32_t id = 9000;
    size_t n = 0;
    for (const Case &c : cases) {
        host.programWindow = c.programWindow;
        host.runsStart = c.runsStart;
        host.stopped = c.stopped;
        SendTask(++id, c.count, "DRILL", c.pars);
        ASSERT_TRUE(WaitFrames(++n)) << c.what;
        const Sim::Frame f = station.Frames()[n - 1];
        EXPECT_EQ(f.idwm, kError) << c.what;
        ASSERT_EQ(f.dataLength, 124) << c.what;
        const auto *data = reinterpret_cast<const uint8_t *>(f.data.data());
        EXPECT_EQ(GetI32(data + 4), 1) << c.what;
        const std::string text = f.data.substr(12, 80).c_str();
        EXPECT_EQ(text.rfind("Task " + std::to_string(id) + " refused: " + c.reason, 0), 0u)
            << c.what << ": " << text;
        EXPECT_LE(text.size(), 79u) << c.what;
    }
    // A task that starts sends nothing of the kind.
    host.programWindow = true;
    host.runsStart = true;
    SendTask(++id, 1, "DRILL", "12");
    celltest::RunFor(300);
    EXPECT_EQ(station.Frames().size(), n);
}

TEST_F(StationTest, SimulationModesOnlyListTasks)
{
    for (int mode : {1, 2}) {
        host.mode = mode;
        Start();
        SendTask(5, 1, "P", "1");
        EXPECT_TRUE(host.atTop.empty()) << mode;
        EXPECT_EQ(driver->History().size(), 1u);
        driver.reset();
    }
}

TEST_F(StationTest, AutomaticSimulationReportsEndAfterASecond)
{
    host.mode = 1;
    Start();
    SendTask(21, 0, "P", "");
    ASSERT_TRUE(WaitFrames(1, 4000));
    const auto f = station.Frames()[0];
    EXPECT_EQ(f.idwm, kTaskEnd);
    EXPECT_EQ(f.dataLength, 98);
    TaskRecord end;
    std::memcpy(end.bytes.data(), f.data.data(), 98);
    EXPECT_EQ(end.TaskId(), 21);
    EXPECT_EQ(end.Result(), 0.0f);
    EXPECT_EQ(end.Program(), "P");
}

// A burst of tasks in automatic simulation, each on a connection of its
// own: each gets its END once, under its own id, in the order they came.
TEST_F(StationTest, AutomaticSimulationReportsEachTaskOfABurstOnce)
{
    host.mode = 1;
    Start();
    for (int32_t id : {1601, 1602, 1603})
        SendTask(id, 0, "P", "");
    ASSERT_TRUE(WaitFrames(3, 10000)) << station.Frames().size() << " frames";
    std::vector<int32_t> ended;
    for (const auto &f : station.Frames()) {
        EXPECT_EQ(f.idwm, kTaskEnd);
        TaskRecord end;
        std::memcpy(end.bytes.data(), f.data.data(), 98);
        ended.push_back(end.TaskId());
    }
    EXPECT_EQ(ended, (std::vector<int32_t>{1601, 1602, 1603}));
}

TEST_F(StationTest, PickAndPlaceInAutomaticSimulation)
{
    host.mode = 1;
    Start();
    SendTask(30001, 6, "PCPLC", "4,2,1,7,3,0");
    // START at once, FINISH after the run limit, END more than 1 s later.
    ASSERT_TRUE(WaitFrames(3, 6000));
    const auto frames = station.Frames();
    EXPECT_EQ(frames[0].idwm, kTaskStart);
    EXPECT_EQ(frames[1].idwm, kTaskFinish);
    EXPECT_EQ(frames[2].idwm, kTaskEnd);
    const auto i32 = [](const std::string &d, size_t at) {
        return GetI32(reinterpret_cast<const uint8_t *>(d.data()) + at);
    };
    EXPECT_EQ(i32(frames[0].data, 0), 30001);
    EXPECT_EQ(i32(frames[0].data, 4), 4) << "part";
    EXPECT_EQ(i32(frames[0].data, 8), 2) << "source device";
    EXPECT_EQ(i32(frames[0].data, 12), 1);
    EXPECT_EQ(i32(frames[1].data, 4), 4) << "the part of the START";
    EXPECT_EQ(i32(frames[1].data, 8), 7) << "target device";
    EXPECT_EQ(i32(frames[1].data, 12), 3);
    EXPECT_EQ(driver->PickAndPlaceTaskId(), 30001);
    const std::string pnp = celltest::ReadFile(driver->CommandFilePath());
    EXPECT_EQ(pnp, "PCPLC 30001 4,2,1,7,3,0\n");
}

TEST_F(StationTest, PickAndPlaceBlock)
{
    Start();
    SendTask(9, 2, "PCPLC", "4,2");
    ASSERT_EQ(host.atTop.size(), 1u);
    const std::vector<std::string> expected = {
        "44:", "53:$PICK_AND_PLACE_4,2", "51:$PICK_AND_PLACE_4,2", "48:TASK_ID=9",
        "48:PART_ID=4", "48:SOURCE_DEVICE_ID=2", "48:SOURCE_DEVICE_INDEX=0",
        "48:TARGET_DEVICE_ID=0", "48:TARGET_DEVICE_INDEX=0", "48:PICK_AND_PLACE_NOTE=0",
        "53:GET002", "53:PUT000", "52:", "44:"};
    EXPECT_EQ(Texts(host.atTop[0]), expected);
    EXPECT_EQ(driver->History().back().substr(0, 2), "PP");
}

TEST_F(StationTest, CommandTexts)
{
    Start();
    host.subroutines = {"HOME"};
    ASSERT_TRUE(Sim::Send(listen, Sim::MakeFrame(kCommandText, Sim::CommandTextRecord(0, "set  x = 12"))));
    ASSERT_TRUE(celltest::RunUntil([&] { return host.variables.count("X") > 0; }));
    EXPECT_EQ(host.variables["X"], 12);
    ASSERT_TRUE(Sim::Send(listen, Sim::MakeFrame(kCommandText, Sim::CommandTextRecord(1, " run home "))));
    ASSERT_TRUE(celltest::RunUntil([&] { return !host.atTop.empty(); }));
    EXPECT_EQ(Texts(host.atTop[0]), (std::vector<std::string>{"44:", "53:HOME", "95:", "44:"}));
    // The next RUN waits for this one's run to end.
    host.taskRunGoing = false;
    host.stopped = false;
    ASSERT_TRUE(Sim::Send(listen, Sim::MakeFrame(kDeviceText, std::string("RUN HOME"))));
    ASSERT_TRUE(celltest::RunUntil([&] { return !host.subroutineRuns.empty(); }));
    // In simulation a RUN is dropped.
    host.mode = 2;
    host.subroutineRuns.clear();
    Sim::Send(listen, Sim::MakeFrame(kCommandText, Sim::CommandTextRecord(0, "RUN HOME")));
    celltest::RunFor(500);
    EXPECT_TRUE(host.subroutineRuns.empty());
    EXPECT_EQ(driver->QueuedCommandTexts(), 0u);
}

TEST_F(StationTest, OnlyTheStationsOwnMessagesAreTaken)
{
    Start();
    for (uint16_t id : {uint16_t(0x10), uint16_t(0x111), uint16_t(kTaskEnd), uint16_t(6024)})
        ASSERT_TRUE(Sim::Send(listen, Sim::MakeFrame(id, std::string(64, 'A'))));
    celltest::RunFor(600);
    EXPECT_TRUE(driver->History().empty());
    EXPECT_TRUE(station.Frames().empty());
    size_t dropped = 0;
    for (const std::string &line : driver->Messages())
        dropped += line.rfind("Dropped message", 0) == 0;
    EXPECT_EQ(dropped, 4u);
}

TEST_F(StationTest, OversizedTextsFromTheWireAreBounded)
{
    Start();
    // No terminators anywhere: program name and parameter text run into
    // each other and beyond. The log shows them within their fields, and
    // the task is refused, not run under a cut name.
    std::string record(98, 'Z');
    ASSERT_TRUE(Sim::Send(listen, Sim::MakeFrame(kTask, record)));
    ASSERT_TRUE(WaitFrames(1));
    EXPECT_EQ(station.Frames()[0].idwm, kError);
    const auto &log = driver->Messages();
    EXPECT_NE(std::find(log.begin(), log.end(), "Prg: \"ZZZZZ\""), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Pars: \"" + std::string(79, 'Z') + "\""),
              log.end());
    EXPECT_TRUE(host.atTop.empty());
    EXPECT_TRUE(host.requests.empty());
}

// A text that fills its field lost its end: cut, "DRILLS" would run DRILL
// and ",1234" would run as ",123". Such a task gets its one ERROR and
// nothing runs; a text that ends in its field, or loses only a blank, runs
// whole.
TEST_F(StationTest, ATaskWhoseTextFillsItsFieldIsRefusedNotRunCut)
{
    Start();
    // 38 parameters, the last 1234.
    std::string zeros;
    for (int i = 0; i < 36; ++i)
        zeros += "0,";
    const std::string pars79 = "10," + zeros + "1234";
    const std::string pars80 = "100," + zeros + "1234";
    ASSERT_EQ(pars79.size(), 79u);
    struct Case
    {
        const char *what;
        std::string program, pars;
        const char *refusedField; // nullptr: it runs
        std::string variable;     // of the run
    } cases[] = {
        {"six letters", "DRILLS", "1,2", "program name", ""},
        {"80 characters of parameters", "DRILL", pars80, "parameter text", ""},
        {"five letters", "DRILL", "1,2", nullptr, "DRILL_PARAM_2_DRILL_1=2"},
        {"79 characters of parameters", "DRILL", pars79, nullptr,
         "DRILL_PARAM_38_DRILL_10=1234"},
        {"a blank fills the name", "DRILL ", "1,2", nullptr, "DRILL_PARAM_2_DRILL_1=2"},
    };
    int32_t id = 600;
    for (const Case &c : cases) {
        ++id;
        host.atTop.clear();
        const size_t before = station.Frames().size();
        const std::string record = Sim::TaskRecord(id, 38, c.program, c.pars);
        ASSERT_TRUE(Sim::Send(listen, Sim::MakeFrame(kTask, record)));
        if (c.refusedField) {
            ASSERT_TRUE(WaitFrames(before + 1)) << c.what;
            const Sim::Frame f = station.Frames()[before];
            EXPECT_EQ(f.idwm, kError) << c.what;
            EXPECT_EQ(std::string(f.data.substr(12, 80).c_str()),
                      "Task " + std::to_string(id) + " refused: its " + c.refusedField
                          + " fills its field with no end")
                << c.what;
            celltest::RunFor(200);
            EXPECT_TRUE(host.atTop.empty()) << c.what;
            EXPECT_TRUE(host.requests.empty()) << c.what;
            EXPECT_EQ(station.Frames().size(), before + 1) << c.what << ": one report";
            continue;
        }
        ASSERT_TRUE(celltest::RunUntil([&] { return !host.atTop.empty(); }))
            << c.what << ": " << ::testing::PrintToString(driver->Messages());
        const std::vector<std::string> block = Texts(host.atTop[0]);
        EXPECT_NE(std::find(block.begin(), block.end(), "53:DRILL"), block.end()) << c.what;
        EXPECT_NE(std::find(block.begin(), block.end(), "48:" + c.variable), block.end())
            << c.what << ": " << ::testing::PrintToString(block);
        // Its END, as the program sends it, is its one report.
        driver->OnReport(kTaskEnd, " " + std::to_string(id) + " 0.0");
        host.taskRunGoing = false;
        ASSERT_TRUE(WaitFrames(before + 1)) << c.what;
        EXPECT_EQ(station.Frames()[before].idwm, kTaskEnd) << c.what;
    }
}

// The manager's command texts: one that fills its 32 bytes, or a text to
// run longer than a command, is said in the log and not applied cut ("= 125"
// would set 12); one that ends in its field, or loses only blanks, is.
TEST_F(StationTest, ACommandTextThatFillsItsFieldIsNotAppliedCut)
{
    Start();
    const auto command = [](const std::string &text) {
        std::string record(36, '\0');
        record.replace(4, text.size(), text);
        return Sim::MakeFrame(kCommandText, record);
    };
    const std::string cut = "SET PARTS_IN_FEEDER_NUMBER = 125";
    ASSERT_EQ(cut.size(), 32u);
    const std::string padded = "SET PADDED = 7" + std::string(18, ' ');
    ASSERT_EQ(padded.size(), 32u);
    const std::string fits = "SET FITS = 31" + std::string(18, ' ');
    ASSERT_EQ(fits.size(), 31u);
    const std::string toRunText = "SET PARTS_TO_RUN_NUMBER = 125000";
    ASSERT_EQ(toRunText.size(), 32u);
    std::string toRun = toRunText;
    toRun.resize(kDeviceTextRecordSize, '\0');
    for (const std::string &frame :
         {command(cut), Sim::MakeFrame(kDeviceText, toRun), command(padded), command(fits)})
        ASSERT_TRUE(Sim::Send(listen, frame));
    ASSERT_TRUE(celltest::RunUntil([&] { return host.variables.count("FITS") > 0; }));
    EXPECT_EQ(host.variables["PADDED"], 7);
    EXPECT_EQ(host.variables["FITS"], 31);
    EXPECT_EQ(host.variables.count("PARTS_IN_FEEDER_NUMBER"), 0u);
    EXPECT_EQ(host.variables.count("PARTS_TO_RUN_NUMBER"), 0u);
    const auto &log = driver->Messages();
    for (const std::string &kept : {cut.substr(0, 31), toRunText.substr(0, 31)})
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "Command text \"" + kept
                                + "...\" not done: it is longer than 31 characters"),
                  log.end())
            << kept << ": " << ::testing::PrintToString(log);
}

TEST_F(StationTest, Reports)
{
    Start();
    struct Case
    {
        int message;
        std::string text;
        uint16_t id;
        std::vector<int32_t> words; // leading int32 words of the record
        uint16_t length;
    } cases[] = {
        {2528, " 12", kTaskStart, {12, 0, 0, 0}, 16},
        {2528, "12 3 4 5", kTaskStart, {12, 5, 3, 4}, 16},
        {2529, "12 7 8", kTaskFinish, {12, 5, 7, 8}, 16},
        {2530, "12 2 1 100 OVERLOAD", kError, {2, 1, 100}, 124},
    };
    size_t n = 0;
    for (const Case &c : cases) {
        driver->OnReport(c.message, c.text);
        ASSERT_TRUE(WaitFrames(++n)) << c.text;
        const auto f = station.Frames()[n - 1];
        EXPECT_EQ(f.idwm, c.id);
        EXPECT_EQ(f.dataLength, c.length);
        for (size_t w = 0; w < c.words.size(); ++w)
            EXPECT_EQ(GetI32(reinterpret_cast<const uint8_t *>(f.data.data()) + 4 * w),
                      c.words[w])
                << c.text << " word " << w;
    }
    EXPECT_EQ(station.Frames()[3].data.substr(12, 9), std::string("OVERLOAD\0", 9));
    EXPECT_TRUE(driver->PendingError().empty());

    // END with only the id reports 1.0; the interpreter's END reports 0.
    driver->OnReport(2527, " 44");
    driver->OnReport(2527, " 45 0.000000");
    ASSERT_TRUE(WaitFrames(n + 2));
    TaskRecord end;
    std::memcpy(end.bytes.data(), station.Frames()[n].data.data(), 98);
    EXPECT_EQ(end.TaskId(), 44);
    EXPECT_EQ(end.Result(), 1.0f);
    std::memcpy(end.bytes.data(), station.Frames()[n + 1].data.data(), 98);
    EXPECT_EQ(end.Result(), 0.0f);
}

TEST_F(StationTest, NothingIsReportedWhereTheModeForbidsIt)
{
    host.mode = 4;
    Start();
    driver->OnReport(2528, " 1");
    host.mode = 3;
    driver->OnReport(2528, " 2");
    driver->SetEnableTcpIp(true);
    driver->OnReport(2528, " 3");
    ASSERT_TRUE(WaitFrames(1));
    celltest::RunFor(400);
    ASSERT_EQ(station.Frames().size(), 1u);
    EXPECT_EQ(uint8_t(station.Frames()[0].data[0]), 3);
}

TEST_F(StationTest, QualityControl)
{
    Start();
    const auto qcFrame = [](float low, float high, int32_t rescan) {
        return Sim::MakeFrame(kQcRequest, Sim::QcRecord("RSCAN", rescan, low, high), "DKL6");
    };
    // Without rescan: answered at once with the last value (none yet: 0).
    ASSERT_TRUE(Sim::Send(listen, qcFrame(0.0f, 2.0f, 0)));
    ASSERT_TRUE(WaitFrames(1));
    auto f = station.Frames()[0];
    QcRecord qc;
    std::memcpy(qc.bytes.data(), f.data.data(), 54);
    EXPECT_EQ(f.idwm, kQcResult);
    EXPECT_EQ(f.dataLength, 54);
    EXPECT_EQ(qc.Measured(), 0.0f);
    EXPECT_EQ(qc.Pass(), 1);
    // Sent under the knot of the station table's first 'Q' station: none here.
    EXPECT_EQ(f.sname, driver->Link()->KnotName());

    struct Case
    {
        float value;
        int32_t pass;
    } cases[] = {{2.0f - 0.0f, 1}, {-0.00005f, 1}, {-0.0002f, 0}, {1.0f, 1}, {2.0002f, 0}};
    size_t n = 1;
    for (const Case &c : cases) {
        char text[64];
        std::snprintf(text, sizeof text, "%ld %f", 1L, double(c.value));
        driver->OnReport(2655, text);
        ASSERT_TRUE(WaitFrames(++n));
        std::memcpy(qc.bytes.data(), station.Frames()[n - 1].data.data(), 54);
        EXPECT_EQ(qc.Pass(), c.pass) << c.value;
        EXPECT_FLOAT_EQ(qc.Measured(), c.value);
    }

    // With rescan: the rescan program runs as a task of kind QC, the next one is PR again.
    ASSERT_TRUE(Sim::Send(listen, qcFrame(0.0f, 1.0f, 1)));
    ASSERT_TRUE(celltest::RunUntil([&] { return !driver->History().empty(); }));
    EXPECT_EQ(driver->History().back(), "QC RSCAN ID=60000 \"\"");
    SendTask(3, 0, "P", "");
    EXPECT_EQ(driver->History().back().substr(0, 2), "PR");

    host.table[1] = 6;
    EXPECT_EQ(driver->QcSenderName(), "DKL6");
}

// The rescan program of a quality-control request, as a task's name: one
// that fills its field lost its end and is refused with the rescan's one
// ERROR, never run cut (DRILLS would rescan with DRILL); one that ends in its
// field, or loses only a blank, runs.
TEST_F(StationTest, ARescanProgramThatFillsItsFieldIsRefusedNotRunCut)
{
    Start();
    host.subroutines = {"DRILL", "DRILLS"};
    const auto qcFrame = [](const std::string &field) {
        std::string record = Sim::QcRecord("", 1, 0.0f, 1.0f);
        record.replace(4, field.size(), field);
        return Sim::MakeFrame(kQcRequest, record, "DKL6");
    };
    ASSERT_TRUE(Sim::Send(listen, qcFrame("DRILLS")));
    ASSERT_TRUE(WaitFrames(1)) << ::testing::PrintToString(driver->Messages());
    const Sim::Frame f = station.Frames()[0];
    EXPECT_EQ(f.idwm, kError);
    EXPECT_EQ(std::string(f.data.substr(12, 80).c_str()),
              "Task 60000 refused: its program name fills its field with no end");
    celltest::RunFor(200);
    EXPECT_TRUE(host.atTop.empty()) << ::testing::PrintToString(Texts(host.atTop[0]));
    EXPECT_TRUE(host.requests.empty());
    EXPECT_TRUE(driver->History().empty()) << ::testing::PrintToString(driver->History());
    EXPECT_EQ(station.Frames().size(), 1u) << "one report";

    for (const std::string &field : {std::string("DRILL\0", 6), std::string("DRILL ")}) {
        host.atTop.clear();
        const size_t before = station.Frames().size();
        ASSERT_TRUE(Sim::Send(listen, qcFrame(field)));
        ASSERT_TRUE(celltest::RunUntil([&] { return !host.atTop.empty(); }))
            << ::testing::PrintToString(driver->Messages());
        const std::vector<std::string> block = Texts(host.atTop[0]);
        EXPECT_NE(std::find(block.begin(), block.end(), "53:DRILL"), block.end())
            << ::testing::PrintToString(block);
        EXPECT_EQ(driver->History().back(), "QC DRILL ID=60000 \"\"");
        driver->OnReport(kTaskEnd, " 60000 0.0");
        host.taskRunGoing = false;
        ASSERT_TRUE(WaitFrames(before + 1));
        EXPECT_EQ(station.Frames()[before].idwm, kTaskEnd);
    }
}

TEST_F(StationTest, DeviceStrings)
{
    Start();
    ini::WriteString(host.mapIni, "COMMCNC3", "RemoteIP", "127.0.0.1");
    ini::WriteString(host.mapIni, "COMMCNC3", "RemotePort", std::to_string(station.Port()));
    ini::WriteString(host.mapIni, "COMMPLC5", "RemoteIP", "127.0.0.1");
    ini::WriteString(host.mapIni, "COMMPLC5", "RemotePort", std::to_string(station.Port()));
    driver->OnReport(2532, "  003 go home ");
    driver->OnReport(2531, "003 go home");
    driver->OnReport(2532, "005 belt on");
    ASSERT_TRUE(WaitFrames(3));
    const auto frames = station.Frames();
    EXPECT_EQ(frames[0].idwm, kDeviceText);
    EXPECT_EQ(frames[0].data.substr(0, 8), std::string("GO HOME\0", 8));
    EXPECT_EQ(frames[0].dataLength, 128);
    EXPECT_EQ(frames[1].idwm, kCncRequest);
    EXPECT_EQ(frames[2].data.substr(0, 8), std::string("BELT ON\0", 8));
    const int beeps = host.beeps;
    driver->OnReport(2532, "099 nobody");
    EXPECT_EQ(host.beeps, beeps + 1);
}

TEST_F(StationTest, RedirectedStations)
{
    ini::WriteString(host.mapIni, "REDIRECT", "5", "1");
    ini::WriteString(host.mapIni, "REDIRECT", "11", "1x");
    ini::WriteString(host.mapIni, "REDIRECT", "7", "12");
    ini::WriteString(host.mapIni, "REDIRECT", "8", "21");
    ini::WriteString(host.mapIni, "REDIRECT", "0", "1");
    host.table[1] = 9;
    host.table[0] = 1;
    driver = std::make_unique<StationDriver>(host);
    // Port 701 may be taken on a test machine; the registrations do not need it.
    driver->InitStation();
    EXPECT_TRUE(ini::HasSection(host.mapIni, "COMMDKL5"));
    EXPECT_TRUE(ini::HasSection(host.mapIni, "COMMDKL9"));
    EXPECT_FALSE(ini::HasSection(host.mapIni, "COMMDKL7")) << "7=12 points to station 12";
    EXPECT_FALSE(ini::HasSection(host.mapIni, "COMMDKL8"));
    EXPECT_FALSE(ini::HasSection(host.mapIni, "COMMDKL11"));
    EXPECT_FALSE(ini::HasSection(host.mapIni, "COMMDKL0"));
}

TEST_F(StationTest, RegistrationAfterANewSession)
{
    Start();
    host.stopped = false;
    ASSERT_TRUE(Sim::Send(listen, Sim::MakeFrame(kNewSession, "")));
    ASSERT_TRUE(WaitFrames(1));
    const auto f = station.Frames()[0];
    EXPECT_EQ(f.idwm, kRegister);
    EXPECT_EQ(f.dataLength, 33);
    EXPECT_EQ(uint8_t(f.data[32]), uint8_t(host.table[0]));
    EXPECT_EQ(driver->RegistrationCountdown(), -1);
}

TEST_F(StationTest, InitcRunsAtANewSession)
{
    Start();
    host.subroutines = {"INITC"};
    driver->OnStartNewSession();
    ASSERT_EQ(host.atTop.size(), 1u);
    EXPECT_EQ(Texts(host.atTop[0]), (std::vector<std::string>{"44:", "53:INITC", "95:", "44:"}));
    EXPECT_EQ(driver->RegistrationCountdown(), 30);
}

TEST_F(StationTest, UnregistrationLeavesBeforeTheLinkGoes)
{
    Start();
    ini::WriteString(host.SettingsPath(), "Networking", "OffDelay", "1");
    host.shuttingDown = true;
    bool closed = false;
    QObject::connect(driver.get(), &StationDriver::closeRequested, [&] {
        closed = driver->OnClose();
    });
    EXPECT_FALSE(driver->OnClose()) << "the close waits for the off delay";
    ASSERT_TRUE(celltest::RunUntil([&] { return closed; }, 4000));
    EXPECT_EQ(driver->Link(), nullptr);
    ASSERT_EQ(station.Frames().size(), 1u);
    EXPECT_EQ(station.Frames()[0].idwm, kUnregister);
    EXPECT_EQ(station.Frames()[0].data.substr(16, 7), "dde_dkl");
}

TEST_F(StationTest, CloseWhileRunningOnlyHides)
{
    Start();
    EXPECT_FALSE(driver->OnClose());
    EXPECT_NE(driver->Link(), nullptr);
}

TEST_F(StationTest, CommandFileStaysOpenAfterSaveAndDelete)
{
    host.mode = 3;
    Start();
    SendTask(11, 6, "PCPLC", "1,2,1,3,1,0");
    driver->SavePickAndPlaceCommands();
    EXPECT_EQ(celltest::ReadFile(driver->CommandFilePath()), "PCPLC 11 1,2,1,3,1,0\n");
    SendTask(12, 6, "PCPLC", "1,2,1,3,2,0");
    EXPECT_EQ(celltest::ReadFile(driver->CommandFilePath()),
              "PCPLC 11 1,2,1,3,1,0\nPCPLC 12 1,2,1,3,2,0\n");
    driver->DeleteCommandFile();
    EXPECT_TRUE(driver->History().empty());
    SendTask(13, 6, "PCPLC", "5,2,1,3,2,0");
    EXPECT_EQ(celltest::ReadFile(driver->CommandFilePath()), "PCPLC 13 5,2,1,3,2,0\n");
    // The backup holds the file as it was before the save.
    char backup[32];
    std::snprintf(backup, sizeof backup, "$VTLK_%03d.PNP", int(host.table[0]));
    EXPECT_EQ(celltest::ReadFile(host.folder + backup), "PCPLC 11 1,2,1,3,1,0\n");
}

// The station's command and protocol files with something else in their
// place: the start says each with what stands there, in one box, and goes on
// (a pipe nobody reads would hold it for good), and tasks still run.
TEST_F(StationTest, StationFilesThatAreNoFilesAreSaidAndTheStartGoesOn)
{
    ini::WriteString(host.SettingsPath(), "Debug", "Protocol", "YES");
    const uint16_t port = FreePort();
    host.table[0] = port - StationDriver::kStationNumberBase;
    char command[32], protocol[32];
    std::snprintf(command, sizeof command, "VTLK_%03d.PNP", int(host.table[0]));
    std::snprintf(protocol, sizeof protocol, "VTLK_%03d.PRT", int(host.table[0]));
    PipeRescue pipe(host.folder + command);
    ASSERT_TRUE(pipe.made);
    ASSERT_EQ(::symlink("/dev/zero", (host.folder + protocol).c_str()), 0);
    boxes.clear();
    driver = std::make_unique<StationDriver>(host);
    driver->InitStation();
    listen = port;
    EXPECT_FALSE(pipe.Rescued()) << "the start waited on the pipe";
    // One box, a line for each file (the texts themselves are the frame's).
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(std::count(boxes[0].begin(), boxes[0].end(), '\n'), 1) << boxes[0];
    SendTask(21, 1, "DRILL", "1");
}

// The protocol file under a flood of tasks: bounded, with the newest lines.
TEST_F(StationTest, TheProtocolFileKeepsItsNewestLinesUnderAFlood)
{
    ini::WriteString(host.SettingsPath(), "Debug", "Protocol", "YES");
    constexpr size_t kLimit = 4096; // [bytes]
    StationDriver::SetProtocolLimit(kLimit);
    host.mode = 1;
    Start();
    char name[32];
    std::snprintf(name, sizeof name, "VTLK_%03d.PRT", int(host.table[0]));
    const std::string path = host.folder + name;
    size_t largest = 0;
    for (int32_t id = 1; id <= 80; ++id) {
        SendTask(id, 1, "DRILL", std::to_string(id));
        largest = std::max(largest, celltest::ReadFile(path).size());
    }
    StationDriver::SetProtocolLimit(0);
    const std::string text = celltest::ReadFile(path);
    EXPECT_LE(largest, kLimit + 200) << "a line at most beyond the limit";
    EXPECT_NE(text.find("TaskID: 80\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("TaskID: 1\n"), std::string::npos);
    // Whole lines only: the file starts where a line starts, with its time.
    ASSERT_GE(text.size(), 9u);
    int h = -1, m = -1, sec = -1;
    EXPECT_EQ(std::sscanf(text.c_str(), "%2d:%2d:%2d ", &h, &m, &sec), 3) << text.substr(0, 40);
    EXPECT_EQ(text[8], ' ');
}

TEST_F(StationTest, HistoryKeepsTheNewest21Lines)
{
    host.mode = 2;
    Start();
    for (int i = 1; i <= 22; ++i)
        SendTask(i, 0, "P", "");
    ASSERT_EQ(driver->History().size(), 21u);
    EXPECT_EQ(driver->History().front(), "PR P     ID=2 \"\"");
}

} // namespace

namespace {

// The text of an ERROR report as the manager reads it.
std::string ErrorText(const Sim::Frame &f) { return f.data.substr(12, 80).c_str(); }

// A task whose subroutine the program lacks is refused before any run; a
// task whose run stops before its END (a run-time error, a Stop) is reported
// as failed; a task that sent its END is left alone.
TEST_F(StationTest, TasksThatCannotRunOrStopBeforeTheirEndAreReportedAsErrors)
{
    Start();
    host.missingSubroutines = {"DRILL", "PUT007"};
    struct Case
    {
        const char *what;
        int32_t id;
        std::string program, pars;
        std::string text;
    } refusals[] = {
        {"a program subroutine", 71, "DRILL", "12",
         "Task 71 refused: the program has no subroutine DRILL"},
        {"a pick-and-place target", 72, "PCPLC", "4,2,1,7,3,0",
         "Task 72 refused: the program has no subroutine PUT007"},
    };
    size_t n = 0;
    for (const Case &c : refusals) {
        SendTask(c.id, 1, c.program, c.pars);
        ASSERT_TRUE(WaitFrames(++n)) << c.what;
        const Sim::Frame f = station.Frames()[n - 1];
        EXPECT_EQ(f.idwm, kError) << c.what;
        EXPECT_EQ(ErrorText(f), c.text) << c.what;
    }
    EXPECT_TRUE(host.atTop.empty());
    EXPECT_TRUE(host.requests.empty());

    // The running program takes the task, then stops before its END.
    host.stopped = false;
    SendTask(73, 0, "MILL", "");
    ASSERT_EQ(host.requests.size(), 1u);
    celltest::RunFor(300);
    EXPECT_EQ(station.Frames().size(), n) << "nothing while it runs";
    host.taskRunGoing = false;
    ASSERT_TRUE(WaitFrames(++n));
    EXPECT_EQ(station.Frames()[n - 1].idwm, kError);
    EXPECT_EQ(ErrorText(station.Frames()[n - 1]),
              "Task 73 failed: the program stopped before its END");

    // A task whose END went out is done, whatever the program does next.
    SendTask(74, 0, "MILL", "");
    celltest::RunFor(300);
    driver->OnReport(kTaskEnd, " 74 0.0");
    ASSERT_TRUE(WaitFrames(++n));
    EXPECT_EQ(station.Frames()[n - 1].idwm, kTaskEnd);
    host.taskRunGoing = false;
    celltest::RunFor(500);
    EXPECT_EQ(station.Frames().size(), n);
}

// Tasks sent one after another, each on a connection of its own closed
// before the next opens, all arriving before the station reads any: they
// are handled, and their ERROR reports go back, in the order they were sent.
TEST_F(StationTest, TasksSentOneAfterAnotherAreHandledInTheirOrder)
{
    Start();
    host.programWindow = false; // every task is refused: one ERROR each
    constexpr int32_t kTasks = 30;
    for (int32_t id = 1; id <= kTasks; ++id)
        ASSERT_TRUE(Sim::Send(listen, Sim::MakeFrame(kTask, Sim::TaskRecord(id, 0, "P", ""))));
    ASSERT_TRUE(WaitFrames(kTasks, 20000)) << station.Frames().size();
    std::vector<int32_t> handled, reported;
    for (const std::string &line : driver->History())
        handled.push_back(int32_t(std::strtol(line.c_str() + line.find("ID=") + 3, nullptr, 10)));
    for (const Sim::Frame &f : station.Frames()) {
        int32_t id = 0;
        std::sscanf(ErrorText(f).c_str(), "Task %d refused", &id);
        reported.push_back(id);
    }
    std::vector<int32_t> sent;
    for (int32_t id = 1; id <= kTasks; ++id)
        sent.push_back(id);
    EXPECT_EQ(reported, sent);
    // The history keeps the newest lines only.
    ASSERT_FALSE(handled.empty());
    EXPECT_EQ(handled, std::vector<int32_t>(sent.end() - handled.size(), sent.end()));
}

// Task frames written together on one connection: each is taken, runs in
// its turn and gets its own END; bytes after them that are no frame are
// named in the log, as the sender learns of them from nobody else.
TEST_F(StationTest, TaskFramesWrittenTogetherAllRunAndEachIsReported)
{
    struct Case
    {
        const char *what;
        std::string after; // written after the two frames
        size_t chunk;      // the write in pieces of this size (0: one piece)
        std::string line;  // expected in the log ("": none about dropped bytes)
    } cases[] = {
        {"one write", "", 0, ""},
        {"pieces that cut the second frame", "", 100, ""},
        {"bytes after them that are no frame", "0123456789", 0,
         "Dropped 10 bytes after a frame from 127.0.0.1"},
    };
    int32_t id = 300;
    for (const Case &c : cases) {
        Start();
        const int32_t first = ++id, second = ++id;
        const std::string bytes =
            Sim::MakeFrame(kTask, Sim::TaskRecord(first, 1, "DRILL", "2"))
            + Sim::MakeFrame(kTask, Sim::TaskRecord(second, 1, "DRILL", "3")) + c.after;
        ASSERT_TRUE(Sim::Send(listen, bytes, c.chunk, 5)) << c.what;
        ASSERT_TRUE(celltest::RunUntil([&] { return driver->History().size() == 2; }, 10000))
            << c.what << ": " << driver->History().size() << " tasks taken";
        // The first runs, the second waits for it.
        ASSERT_EQ(host.atTop.size(), 1u) << c.what;
        driver->OnReport(kTaskEnd, " " + std::to_string(first) + " 0.0");
        host.taskRunGoing = false;
        ASSERT_TRUE(celltest::RunUntil([&] { return host.atTop.size() == 2; })) << c.what;
        EXPECT_EQ(Texts(host.atTop[1])[3], "48:TASK_ID_DRILL_3=" + std::to_string(second))
            << c.what;
        driver->OnReport(kTaskEnd, " " + std::to_string(second) + " 0.0");
        host.taskRunGoing = false;
        ASSERT_TRUE(WaitFrames(2)) << c.what;
        std::vector<std::pair<int32_t, std::string>> ends;
        for (const Sim::Frame &f : station.Frames()) {
            EXPECT_EQ(f.idwm, kTaskEnd) << c.what;
            TaskRecord end;
            std::memcpy(end.bytes.data(), f.data.data(), 98);
            ends.push_back({end.TaskId(), end.Parameters().substr(0, 1)});
        }
        EXPECT_EQ(ends, (std::vector<std::pair<int32_t, std::string>>{{first, "2"}, {second, "3"}}))
            << c.what;
        const auto &log = driver->Messages();
        const bool named = std::any_of(log.begin(), log.end(), [&](const std::string &m) {
            return m.find("bytes after a frame") != std::string::npos;
        });
        if (c.line.empty())
            EXPECT_FALSE(named) << c.what;
        else
            EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end()) << c.what;
        driver.reset();
        station.ClearFrames();
        host.atTop.clear();
        host.taskRunGoing = false;
    }
}

// Tasks that come one after the other before any ends: each END carries
// its own task's record (reserved word, count, program, parameters), not
// that of the task that arrived last.
TEST_F(StationTest, EachEndEchoesItsOwnTasksRecord)
{
    host.mode = 1;
    Start();
    struct Task
    {
        int32_t id, count;
        std::string program, pars;
        int32_t reserved;
    } tasks[] = {
        {101, 1, "DRILL", "1", 7},         {102, 2, "MILL", "2,20", 0},
        {103, 0, "P", "", -1},             {104, 3, "DRILL", "4,40,400", 12},
        {105, 1, "SAW", "5", 0},
    };
    for (const Task &t : tasks)
        ASSERT_TRUE(Sim::Send(listen, Sim::MakeFrame(kTask, Sim::TaskRecord(t.id, t.count, t.program,
                                                                          t.pars, t.reserved))));
    ASSERT_TRUE(WaitFrames(5, 15000)) << station.Frames().size() << " frames";
    const auto frames = station.Frames();
    for (size_t i = 0; i < 5; ++i) {
        const Task &t = tasks[i];
        ASSERT_EQ(frames[i].idwm, kTaskEnd);
        ASSERT_EQ(frames[i].dataLength, 98);
        const std::string sent = Sim::TaskRecord(t.id, t.count, t.program, t.pars, t.reserved);
        // The result overlays bytes 78 to 81 of the parameter text.
        EXPECT_EQ(frames[i].data.substr(0, 78), sent.substr(0, 78)) << t.id;
        EXPECT_EQ(frames[i].data.substr(82, 16), sent.substr(82, 16)) << t.id;
        TaskRecord end;
        std::memcpy(end.bytes.data(), frames[i].data.data(), 98);
        EXPECT_EQ(end.Result(), 0.0f) << t.id;
    }
}

} // namespace
