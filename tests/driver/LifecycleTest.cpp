#include "driver/ZR700.h"

#include "driver/DriverConfig.h"
#include "driver/DriverLifecycle.h"
#include "driver/DriverState.h"
#include "driver/TraceLog.h"
#include "DriverTestSupport.h"
#include "platform/files/IniFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

namespace {

std::vector<ConfigData> g_initEnds;
std::vector<ErrorRecord> g_errors;

void OnInitEnd(void *record) { g_initEnds.push_back(*static_cast<ConfigData *>(record)); }

void OnError(void *record) { g_errors.push_back(*static_cast<ErrorRecord *>(record)); }

// The monitor thread changes the mode on its own pass.
int16_t ModeAfter(int16_t expected)
{
    for (int i = 0; i < 200 && GetMode() != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return GetMode();
}

bool LogHas(const std::string &text)
{
    const auto lines = ReadLines(driver::TraceLog::global().GetPath());
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return line.ends_with(" - " + text); });
}

void SetKey(const std::string &file, const char *section, const char *key, const char *value)
{
    ASSERT_TRUE(ini::WriteString(section, key, value, file)) << file;
}

// Other tests of this program may have started the driver before: back to
// the state of a freshly loaded library, as far as the start-up looks at it.
void ForgetEarlierStarts()
{
    driver::CONFIG().initialised = 0;
    driver::CONFIG().mode = 0;
    driver::CONFIG().configLoaded = 0;
    driver::STATE().SetCallback(driver::CallbackSlot::InitEnd, nullptr);
    driver::STATE().SetCallback(driver::CallbackSlot::Error, nullptr);
    g_initEnds.clear();
    g_errors.clear();
}

} // namespace

TEST(DriverLifeCycle, StartsInEveryModeRefusesAndCloses)
{
    ForgetEarlierStarts();
    DriverFolders folders(100, 1);
    const std::string kstr = folders.data + "KSTR.INI";
    SetKey(folders.data + "ZR700.INI", "General", "Monitoring", "10");
    driver::TraceLog::global().Close();

    EXPECT_EQ(GetMode(), 0);
    // The first start-up needs both callbacks.
    EXPECT_EQ(Initialization(2, 100, nullptr, nullptr), 0);
    EXPECT_EQ(GetMode(), 0);
    EXPECT_EQ(driver::STATE().LastError().code, 605);

    ConfigData config;
    ASSERT_EQ(GetConfig(config), 1);
    EXPECT_EQ(config.systemType, 100);
    EXPECT_EQ(config.robotAxes, 6);

    // Mode 0 on the first start picks on-line; with no controller the first
    // monitor pass falls back to simulation.
    ASSERT_EQ(Initialization(0, 100, &OnInitEnd, &OnError), 1);
    EXPECT_EQ(g_initEnds.size(), 1u);
    EXPECT_EQ(g_initEnds[0].systemType, 100);
    EXPECT_TRUE(driver::CONFIG().MonitorThreadRunning());
    EXPECT_EQ(ModeAfter(2), 2);
    EXPECT_EQ(ini::ReadString(kstr, "General", "SystemType"), "100");
    EXPECT_EQ(ini::ReadString(folders.data + "ZR700.INI", "General", "ConfigFile"),
              "MHJF_CONF.INI");
    EXPECT_TRUE(LogHas("Initialization. Mode: 0  System type: 100"));
    EXPECT_TRUE(LogHas("Initialization. Mode: 0"));
    EXPECT_TRUE(LogHas("Get Config"));

    ASSERT_EQ(Initialization(0, 0, nullptr, nullptr), 1); // now simulation at once
    EXPECT_EQ(GetMode(), 2);
    EXPECT_EQ(IsOnLineOk(), 0);
    EXPECT_EQ(GetMode(), 2);

    // Off-line stays off-line across monitor passes.
    ASSERT_EQ(Initialization(3, 0, nullptr, nullptr), 1);
    EXPECT_EQ(g_initEnds.size(), 3u);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(IsOnLineOk(), 0);
    EXPECT_EQ(GetMode(), 3);

    // On-line: the controller does not answer, or the link is not enabled.
    struct OnLine
    {
        const char *support;
        int32_t code;
    };
    for (const OnLine &c : {OnLine{"1", 63}, OnLine{"0", 605}}) {
        SetKey(kstr, "YaskawaController", "YaskawaControllerSupport", c.support);
        g_errors.clear();
        EXPECT_EQ(Initialization(1, 0, nullptr, nullptr), 0);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0].code, c.code);
        EXPECT_EQ(g_errors[0].axis, 0);
        EXPECT_EQ(GetMode(), 0);
    }
    EXPECT_EQ(g_initEnds.size(), 3u);

    // A configuration that cannot be read fails in every mode, off-line too.
    const std::string axisFile = folders.parameterSet() + "MHJF_U.INI";
    const std::string axisText = ReadFile(axisFile);
    WriteFile(axisFile, "[General]\r\n");
    g_errors.clear();
    EXPECT_EQ(Initialization(3, 0, nullptr, nullptr), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].code, 533);
    EXPECT_EQ(g_errors[0].axis, 3);
    EXPECT_EQ(std::string(g_errors[0].text),
              "The parameter file " + axisFile + " has no [Speed] section.");
    EXPECT_EQ(g_initEnds.size(), 3u);
    EXPECT_EQ(GetMode(), 0);
    WriteFile(axisFile, axisText);

    // A type without a configuration file is refused without a report.
    g_errors.clear();
    EXPECT_EQ(Initialization(2, 55, nullptr, nullptr), 0);
    EXPECT_TRUE(g_errors.empty());
    EXPECT_EQ(ini::ReadString(kstr, "General", "SystemType"), "100");

    ASSERT_EQ(Initialization(2, 0, nullptr, nullptr), 1);
    EXPECT_EQ(GetMode(), 2);
    EXPECT_EQ(g_initEnds.size(), 4u);
    EXPECT_EQ(SetConfig(config, nullptr), 1);

    // The simulated robot takes joints within the configured limits only.
    int32_t joints[8] = {10000, -20000, 30000, 0, 0, 0, 0, 0}; // [1/1000 deg]
    EXPECT_EQ(SetJoint(&joints), 1);
    joints[0] = 200000; // beyond BaseAngle1 = 170 deg
    g_errors.clear();
    EXPECT_EQ(SetJoint(&joints), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].code, 907);
    EXPECT_TRUE(LogHas("SetJoint.    200000    -20000     30000         0         0         0"
                       "         0         0"));

    struct Enum
    {
        int16_t index;
        int16_t type;
        uint32_t size;
        int result;
        const char *name;
    };
    const Enum enums[] = {
        {0, 100, 16, 0, ""}, {1, 100, 16, 1, "NOC"}, {3, 100, 16, 1, "LINTRK"},
        {4, 100, 16, 0, ""}, {2, 92, 16, 0, ""},     {2, 100, 4, 1, "ROT"},
    };
    for (const Enum &e : enums) {
        char name[16] = {};
        EXPECT_EQ(EnumPeriph(e.index, e.type, name, e.size), e.result) << e.index;
        EXPECT_STREQ(name, e.name) << e.index;
    }

    CloseVTLK();
    EXPECT_FALSE(driver::CONFIG().MonitorThreadRunning());
    EXPECT_TRUE(LogHas("Close VTLK..."));
}

TEST(DriverLifeCycle, CloseControllerConnectionJoinsTheMonitor)
{
    DriverFolders folders;
    ASSERT_EQ(Initialization(2, 100, &OnInitEnd, &OnError), 1);
    EXPECT_EQ(GetMode(), 2);
    CloseControllerConnection();
    EXPECT_FALSE(driver::CONFIG().MonitorThreadRunning());
}

TEST(DriverLifeCycle, StartsTheMonitorAgainAfterCloseAndFollowsTheRobotOffLine)
{
    ForgetEarlierStarts();
    DriverFolders folders(100, 0); // the default period: whole ticks in every pass
    ASSERT_EQ(Initialization(2, 100, &OnInitEnd, &OnError), 1);
    ASSERT_TRUE(driver::CONFIG().MonitorThreadRunning());
    CloseVTLK();
    ASSERT_FALSE(driver::CONFIG().MonitorThreadRunning());

    // Off-line after a close: the robot stands where SetJoint puts it, and
    // only a running monitor makes the reported position follow.
    ASSERT_EQ(Initialization(3, 0, nullptr, nullptr), 1);
    EXPECT_TRUE(driver::CONFIG().MonitorThreadStarted());
    EXPECT_TRUE(driver::CONFIG().MonitorThreadRunning());
    EXPECT_EQ(GetMode(), 3);
    int32_t joints[8] = {10000, -20000, 30000, 0, 0, 0, 0, 0}; // [1/1000 deg]
    ASSERT_EQ(SetJoint(&joints), 1);
    int32_t reported[8] = {};
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(GetCurrentPosition(nullptr, &reported, nullptr), 1);
        if (std::abs(reported[0] - joints[0]) <= 1 && std::abs(reported[2] - joints[2]) <= 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NEAR(reported[0], joints[0], 1);
    EXPECT_NEAR(reported[1], joints[1], 1);
    EXPECT_NEAR(reported[2], joints[2], 1);
    EXPECT_EQ(GetMode(), 3);

    CloseControllerConnection();
    EXPECT_FALSE(driver::CONFIG().MonitorThreadRunning());
    EXPECT_FALSE(driver::CONFIG().MonitorThreadStarted());
}

TEST(DriverLifeCycle, GetConfigFailureLeavesTheRecordAlone)
{
    DriverFolders folders;
    std::filesystem::remove(folders.parameterSet() + "PERIPH.INI");
    ConfigData config;
    config.systemType = 1234;
    if (driver::CONFIG().configLoaded == 0) {
        EXPECT_EQ(GetConfig(config), 0);
        EXPECT_EQ(config.systemType, 1234);
    }
}

TEST(DriverLifeCycle, HomeFromThePendant)
{
    auto &state = driver::STATE();
    EXPECT_EQ(state.HomeFromPendant(1), 0);
    state.homingActive = 1;
    EXPECT_EQ(state.HomeFromPendant(0), 1); // already homing
    state.homingActive = 0;
}

TEST(DriverPump, NeedsAMainWindow)
{
    FakeHost host;
    driver::SetHost(&host);
    host.mainWindow = false;
    EXPECT_EQ(MyPumpMessages(), 0);
    EXPECT_EQ(host.pumps, 0);
    host.mainWindow = true;
    EXPECT_EQ(MyPumpMessages(), 1);
    EXPECT_EQ(driver::PumpMessagesFor(0), 1);
    EXPECT_EQ(host.pumps, 2);
    driver::SetHost(nullptr);
}

TEST(DriverStatus, UsbAndDeviceExportsOffLine)
{
    DriverFolders folders;
    SetKey(folders.data + "VTLK.INI", "General", "DriverLink", "VTLMAX12345");
    driver::CONFIG().SetUpFolders();
    char name[8] = "junk";
    EXPECT_EQ(GetDeviceLinkName(name, sizeof(name)), 1);
    EXPECT_STREQ(name, "VTLMAX1");
    uint32_t version = 7;
    EXPECT_EQ(GetVersion(&version), 0);
    int32_t status = 0;
    EXPECT_EQ(GetMotionStatus('A', &status), 1);
    EXPECT_EQ(WaitVTLKCommunication(), 0);
    EXPECT_EQ(SetCommandNotifHandler(&OnError), 1);
    EXPECT_EQ(CloseCommandNotifHandler(), 1);
    EXPECT_EQ(driver::STATE().GetCallback(driver::CallbackSlot::CommandDone), nullptr);
}

// The start reads the files again after the program's first GetConfig: what
// changed in between is taken, and a value that left its range is refused.
TEST(DriverLifeCycle, TheStartReadsWhatChangedSinceGetConfig)
{
    struct Case
    {
        const char *file; // in the current parameter set, or the data folder
        bool parameterSet;
        const char *section;
        const char *key;
        const char *value;
        bool refused;
    };
    const Case cases[] = {
        {"MHJF_T.INI", true, "Speed", "MaxSpeed", "1234", false},
        {"MHJF.INI", true, "Gripper", "Duration", "31", false},
        {"MHJF_CONF.INI", false, "IO_Param", "NoOfDigInp", "24", false},
        {"MHJF_T.INI", true, "Speed", "MaxSpeed", "99999999999", true},
        {"MHJF.INI", true, "Gearing", "Gearing_2", "3", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        ForgetEarlierStarts();
        DriverFolders folders(100, 0);
        ConfigData before;
        ASSERT_EQ(GetConfig(before), 1);
        const std::string file = (c.parameterSet ? folders.parameterSet() : folders.data) + c.file;
        SetKey(file, c.section, c.key, c.value);
        auto &config = driver::CONFIG();
        if (c.refused) {
            EXPECT_EQ(Initialization(2, 100, &OnInitEnd, &OnError), 0);
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_EQ(g_errors[0].code, 533);
            const std::string text = g_errors[0].text;
            EXPECT_NE(text.find(file), std::string::npos) << text;
            EXPECT_NE(text.find(std::string(c.key) + "=" + c.value), std::string::npos) << text;
        } else {
            EXPECT_EQ(Initialization(2, 100, &OnInitEnd, &OnError), 1);
            EXPECT_TRUE(g_errors.empty());
            ConfigData after;
            ASSERT_EQ(GetConfig(after), 1);
            const int actual = std::string(c.key) == "MaxSpeed"   ? config.axes[5].MaxSpeed
                               : std::string(c.key) == "Duration" ? after.gripperDuration
                                                                  : after.digitalInputs;
            EXPECT_EQ(actual, std::atoi(c.value));
        }
        CloseControllerConnection();
    }
}

// A value outside its range refuses the start with a text that names the
// file and the key, instead of a start that then fails on every pass.
TEST(DriverLifeCycle, AParameterOutsideItsRangeRefusesTheStartNamingFileAndKey)
{
    struct Case
    {
        const char *file; // in the current parameter set
        const char *section;
        const char *key;
        const char *value;
        uint8_t axis;
    };
    const Case cases[] = {
        {"MHJF.INI", "Gearing", "Gearing_1", "99999999999", 0},
        {"MHJF.INI", "Gearing", "Gearing_3", "2", 0},
        {"MHJF.INI", "HomingSeq", "HomingAxis_2", "9", 0},
        {"MHJF.INI", "Geometry", "ShoulderLength", "1e300", 0},
        {"MHJF.INI", "Gripper", "Duration", "99999999999", 0},
        {"MHJF_U.INI", "Cartesian", "NoEnc90", "0", 3},
        {"MHJF_T.INI", "Speed", "MaxSpeed", "99999999999", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        ForgetEarlierStarts();
        DriverFolders folders(100, 0);
        const std::string file = folders.parameterSet() + c.file;
        SetKey(file, c.section, c.key, c.value);
        EXPECT_EQ(Initialization(2, 100, &OnInitEnd, &OnError), 0);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0].code, 533);
        EXPECT_EQ(g_errors[0].axis, c.axis);
        const std::string text = g_errors[0].text;
        EXPECT_NE(text.find(file), std::string::npos) << text;
        EXPECT_NE(text.find(std::string(c.key) + "=" + c.value), std::string::npos) << text;
        EXPECT_TRUE(g_initEnds.empty());
        CloseControllerConnection();
    }
    // The shipped set itself is within every range.
    ForgetEarlierStarts();
    DriverFolders folders(100, 0);
    EXPECT_EQ(Initialization(2, 100, &OnInitEnd, &OnError), 1);
    EXPECT_TRUE(g_errors.empty());
    CloseControllerConnection();
}

// A damaged parameter set refuses the start with a text that names the file
// and what it lacks, not with the code's own text alone.
TEST(DriverLifeCycle, ADamagedParameterSetRefusesTheStartNamingFileAndSection)
{
    struct Case
    {
        const char *file;  // in the parameter set
        const char *cutAt; // the file keeps what stands before; null: removed
        const char *named; // what the text names besides the file
        uint8_t axis;
    };
    const Case cases[] = {
        {"MHJF.INI", "[Gearing]", "has no [Gearing] section", 0},
        {"MHJF_S.INI", "[Speed]", "has no [Speed] section", 1},
        {"MHJF_B.INI", nullptr, "is missing", 5},
        {"PERIPH.INI", "[Devices]", "has no [Devices] section", 0},
        {"DigitalOutputDrivenDevices.ini", nullptr, "is missing", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ForgetEarlierStarts();
        DriverFolders folders(100, 0);
        const std::string file = folders.parameterSet() + c.file;
        ASSERT_TRUE(std::filesystem::exists(file));
        if (c.cutAt) {
            std::string text = ReadFile(file);
            const size_t at = text.find(c.cutAt);
            ASSERT_NE(at, std::string::npos);
            text.resize(at);
            WriteFile(file, text);
        } else {
            std::filesystem::remove(file);
        }
        EXPECT_EQ(Initialization(2, 100, &OnInitEnd, &OnError), 0);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0].code, 533);
        EXPECT_EQ(g_errors[0].axis, c.axis);
        const std::string text = g_errors[0].text;
        EXPECT_NE(text.find(file), std::string::npos) << text;
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        EXPECT_TRUE(g_initEnds.empty());
        CloseControllerConnection();
    }
}

// The robot configuration file damaged (random bytes): the refusal names the
// file and what is wrong, not the code's own text alone.
TEST(DriverLifeCycle, ADamagedConfigurationFileRefusesTheStartNamingIt)
{
    ForgetEarlierStarts();
    DriverFolders folders(100, 0);
    const std::string conf = folders.data + "MHJF_CONF.INI";
    ASSERT_TRUE(std::filesystem::exists(conf));
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += char((i * 37 + 5) % 256);
    WriteFile(conf, bytes);
    EXPECT_EQ(Initialization(2, 100, &OnInitEnd, &OnError), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].code, 533);
    EXPECT_EQ(std::string(g_errors[0].text), "The parameter file " + conf + " is not a text file.");
    EXPECT_TRUE(g_initEnds.empty());
    CloseControllerConnection();
}

// A parameter file of 100 MB refuses the start before a key of it is read,
// with a text that names the file and the limit.
TEST(DriverLifeCycle, AHugeParameterFileRefusesTheStartNamingItAndTheLimit)
{
    const std::pair<const char *, uint8_t> cases[] = {{"MHJF.INI", 0}, {"MHJF_U.INI", 3}};
    for (const auto &[name, axis] : cases) {
        SCOPED_TRACE(name);
        ForgetEarlierStarts();
        DriverFolders folders(100, 0);
        const std::string file = folders.parameterSet() + name;
        std::filesystem::resize_file(file, 100u * 1024u * 1024u); // [bytes]
        EXPECT_EQ(Initialization(2, 100, &OnInitEnd, &OnError), 0);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0].code, 533);
        EXPECT_EQ(g_errors[0].axis, axis);
        const std::string text = g_errors[0].text;
        EXPECT_NE(text.find(file), std::string::npos) << text;
        EXPECT_NE(text.find("at most 16.0 MB"), std::string::npos) << text;
        EXPECT_TRUE(g_initEnds.empty());
        EXPECT_EQ(std::filesystem::file_size(file), 100u * 1024u * 1024u);
        CloseControllerConnection();
    }
}
