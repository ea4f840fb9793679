#include "cell3d/CellRelay.h"

#include "cell3d/CellDriver.h"
#include "cell3d/CellWindowHost.h"

#include "platform/sim3d/Lx3DSimControl.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace {

bool g_relaying = false;

// The cell whose robot the driver's steps are judged by. The driver asks on
// its own thread: the lock keeps the cell from going while it answers.
std::mutex g_guardMutex;
const sim3d::Lx3DSimControl *g_guardCell = nullptr;

int StepAllowed(const int32_t (*joints)[8])
{
    std::array<int32_t, 8> values{};
    std::copy(std::begin(*joints), std::end(*joints), values.begin());
    std::lock_guard lock(g_guardMutex);
    return g_guardCell && g_guardCell->GoesDeeper(values) ? 0 : 1;
}

std::string Number(long long value) { return std::to_string(value); }

// "%f": six decimals, always a point.
std::string Fixed6(double value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.000000");
}

std::vector<std::string> Words(const std::string &text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t')
            ++j;
        if (j > i)
            words.push_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

// A whole word as a 32-bit integer; nothing for anything else.
std::optional<int32_t> Integer(const std::string &word)
{
    int32_t value = 0;
    const char *end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

std::optional<double> Decimal(const std::string &word)
{
    double value = 0;
    const char *end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The robot number and eight joints [1/1000 degree] after the command word;
// nothing when the line is short or a field is not a number.
std::optional<std::array<int32_t, 8>> Joints(const std::vector<std::string> &words)
{
    if (words.size() < 10 || !Integer(words[1]))
        return std::nullopt;
    std::array<int32_t, 8> joints{};
    for (int i = 0; i < 8; ++i) {
        const std::optional<int32_t> value = Integer(words[2 + i]);
        if (!value)
            return std::nullopt;
        joints[i] = *value;
    }
    return joints;
}

} // namespace

std::string FormatCellCommand(const std::string &word, intptr_t data)
{
    if (word == "INIT")
        return word + " 1 " + Number(int16_t(data));
    if (word == "JOINT") {
        const auto *joints = reinterpret_cast<const int32_t *>(data);
        if (!joints)
            return {};
        std::string line = "JOINT 1";
        for (int i = 0; i < 8; ++i)
            line += " " + Number(joints[i]);
        return line + " 0 ";
    }
    if (word == "NEWIO") {
        const auto *values = reinterpret_cast<const int32_t *>(data);
        if (!values)
            return {};
        return "NEWIO 1 " + Number(values[0]) + " " + Number(values[1]) + " " + Number(values[2])
               + " 0 0 0 0 0 0";
    }
    if (word == "GRIPPER")
        return word + (data == 0 ? " 1 1" : " 1 0");
    if (word == "LOADFILE") {
        const auto *path = reinterpret_cast<const char *>(data);
        return path ? word + " " + path : std::string();
    }
    if (word == "OUTPUT_DIGITAL") {
        const auto *masks = reinterpret_cast<const DigitalIORecord *>(data);
        if (!masks)
            return {};
        // The control knows sixteen outputs.
        std::string states;
        for (int n = 0; n < 16; ++n)
            states += (masks->states >> n) & 1u ? "1 " : "0 ";
        return word + " 1 " + states;
    }
    if (word == "STARTMOTIONA") {
        const auto *value = reinterpret_cast<const double *>(data);
        return value ? word + " 1 " + Fixed6(*value * 1000) : std::string();
    }
    if (word == "ENDMOTIONA")
        return word + " 1";
    if (word == "SETAXISTOZERO")
        return word + " 1 " + Number(int(data));
    return {};
}

CellRelay::CellRelay(sim3d::Lx3DSimControl &control, CellDriver &driver, CellWindowHost &host)
    : m_control(control)
    , m_driver(driver)
    , m_host(host)
{}

CellRelay::~CellRelay()
{
    std::lock_guard lock(g_guardMutex);
    if (g_guardCell == &m_control)
        g_guardCell = nullptr;
}

void CellRelay::GuardSteps()
{
    {
        std::lock_guard lock(g_guardMutex);
        g_guardCell = &m_control;
    }
    m_driver.SetCellGuard(&StepAllowed);
}

bool CellRelay::Relaying() { return g_relaying; }

bool CellRelay::Send(const char *word, intptr_t data)
{
    if (g_relaying || m_viewOnly || !word)
        return false;
    if (m_window == 0)
        return false;
    const std::string command(word, strnlen(word, 128));
    if (m_driver.GetMode() == 3 && command != "LOADFILE")
        return false;
    g_relaying = true;
    const std::string line = FormatCellCommand(command, data);
    bool sent = false;
    if (!line.empty())
        sent = SendLine(line);
    g_relaying = false;
    return sent;
}

bool CellRelay::SendLine(const std::string &line)
{
    if (m_window == 0)
        return false;
    JournalCellLine(true, line);
    return m_control.SendCopyData(m_window, sim3d::kCopyDataTextLine, line) != 0;
}

void CellRelay::HandleLine(const std::string &line)
{
    JournalCellLine(false, line);
    const std::vector<std::string> words = Words(line);
    if (words.empty())
        return;
    const std::string &word = words[0];
    if (word == "LINEMSG") {
        const size_t at = line.find("LINEMSG");
        std::string text = line.substr(std::min(line.size(), at + 8));
        if (m_status)
            m_status(text);
        // Only a Send Robot click says this; while the frame is busy the
        // click sends nothing (below), so there is nothing to answer.
        if (!m_outOfReach.empty() && text == m_outOfReach && !m_host.isBusy())
            m_host.messageBox(text, BoxIcon::Warning);
        return;
    }
    // The simulated cell moves only a simulated robot.
    if (m_driver.GetMode() != 2)
        return;
    if (word == "SETJOINT") {
        // A Send Robot mode chosen before a run stays on, but the robot is the
        // program's until the frame is free again, as the Send commands are.
        if (m_host.isBusy())
            return;
        if (const auto joints = Joints(words))
            m_driver.SetJoint(*joints);
    } else if (word == "IMPACTSETJOINT" || word == "IMPACT") {
        if (const auto joints = Joints(words)) {
            m_host.stopJogs();
            m_driver.Impact(*joints);
        }
    } else if (word == "SETGRIPPER") {
        if (words.size() < 4 || !Integer(words[1]) || !Integer(words[3]))
            return;
        const std::optional<double> jaw = Decimal(words[2]);
        if (!jaw)
            return;
        const double rounded = std::trunc(*jaw + 0.4999);
        if (rounded < -32768 || rounded > 32767)
            return;
        m_driver.SetJawMetric(int16_t(rounded));
    } else if (word == "INPUT_DIGITAL") {
        SimulatedInputs(line);
    }
}

void CellRelay::SimulatedInputs(const std::string &line)
{
    const std::vector<std::string> words = Words(line);
    // The robot number and the states of all 32 inputs, or nothing.
    if (words.size() < 34 || !Integer(words[1]))
        return;
    std::array<int32_t, 32> states{};
    for (int i = 0; i < 32; ++i) {
        const std::optional<int32_t> state = Integer(words[2 + i]);
        if (!state)
            return;
        states[i] = *state != 0 ? 1 : 0;
    }
    ConfigData config;
    if (!m_driver.GetConfig(config))
        return;
    uint32_t forced = 0;
    m_driver.GetForceStatusDigitalInput(&forced);
    const uint32_t last = m_host.inputMasks().states;
    // The line and the masks hold 32 inputs, whatever the configuration says.
    const int inputs = std::min<int>(config.digitalInputs, 32);
    for (int i = 0; i < inputs; ++i) {
        const int current = (last >> i) & 1u;
        if (states[i] == current || ((forced >> i) & 1u))
            continue; // equal, or forced by the operator: left alone
        m_driver.ForceStatusDigitalInput(int16_t(i), 1);
        m_driver.ForceDigitalInput(int16_t(i), states[i]);
        m_driver.ForceStatusDigitalInput(int16_t(i), 0);
        m_host.clearDashboardForced(i);
    }
}

void JournalCellLine(bool toControl, const std::string &line)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // Read at each line: a test names its journal after the program started.
    const char *path = std::getenv("KESTRANE_CELL_JOURNAL");
    if (!path || !*path)
        return;
    if (FILE *file = std::fopen(path, "a")) {
        std::fprintf(file, "%s%s\n", toControl ? "> " : "< ", line.c_str());
        std::fclose(file);
    }
}
