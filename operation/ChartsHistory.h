#pragma once
// The chart history file (".his"): a CR LF text file of the series selection
// and, per timer tick, the time and the encoder count, position error and PWM
// of all eight axes. The writer replaces a file of the name by the header
// whole, then puts each line on disk under the file's own name as it comes,
// so a recording that ends with the program is not lost.
#include "operation/ChartInfo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QFile;

namespace charts {

// The driver's values of one tick, as written to a sample line.
struct TickValues
{
    std::array<int32_t, kChartAxes> encoders{};
    std::array<int32_t, kChartAxes> errors{};
    std::array<int32_t, kChartAxes> pwm{}; // 0 for every axis but the PWM axis
};

// Line 1 and line 2, with their line ends.
std::string HistoryHeader(const std::array<int, kChartAxes> &flags);
// One sample line with its line end.
std::string HistorySampleLine(double time, const TickValues &values);

class HistoryWriter
{
public:
    HistoryWriter();
    ~HistoryWriter();

    // Starts a file of the given name (a path as the file system spells it);
    // false when it cannot be created, with the system's reason when asked
    // (the line count still starts, so a full file is noticed all the same).
    bool open(const std::string &path, const std::array<int, kChartAxes> &flags,
              std::string *reason = nullptr);
    // Adds a sample line; false when the file is full (no line written).
    // fullNow is set on the one call that found it full first.
    bool writeLine(double time, const TickValues &values, bool &fullNow);
    // Finishes the file.
    void close();
    bool isOpen() const;
    void setMaxLines(int lines) { m_maxLines = lines; }
    int lineCount() const { return m_lineCount; }
    bool full() const { return m_full; }
    // Once, after a line could not be written (a full disk): true with the
    // system's reason and the time of the last line the file holds [s].
    bool takeFailure(std::string &reason, double &heldUpTo);

private:
    // Writes; on a failure the file is cut back to its last whole line and
    // given up.
    bool append(const std::string &text);

    std::unique_ptr<QFile> m_file;
    std::string m_path;
    int m_maxLines = 6000;
    int m_lineCount = 0;
    bool m_full = false;
    int64_t m_written = 0;  // [bytes] whole lines in the file
    double m_lastTime = 0;  // [s] the time of the last sample line written
    std::string m_failure;  // why the last write failed, until taken
};

// What a history file holds.
struct HistoryData
{
    std::array<int, kChartAxes> flags{};
    std::array<std::vector<CChartInfo>, kChartAxes> samples;
    int64_t stopTick = 0; // [ms] the last sample's time
};

// The largest history file that is read [bytes]. The writer's longest file
// (32767 lines of at most about 330 bytes) stays well below it; a larger
// file is no history of ours, and reading it would freeze the program.
constexpr uint64_t kMaxHistoryBytes = 16u * 1024u * 1024u;

enum class HistoryReadResult {
    Ok,
    NotOpen,    // the file cannot be opened
    TooLarge,   // it holds more than kMaxHistoryBytes: not read
    Empty,      // it holds nothing but blanks and line ends
    NotHistory, // its first token is not "ShowAxis"
    Damaged,    // a sample line is cut short or holds a field that is no number
};

struct HistoryReadReport
{
    HistoryReadResult result = HistoryReadResult::Ok;
    int line = 0; // the damaged line, 1-based
    std::string reason; // why a file could not be opened, as the system says it
};

// Reads the file text (any line ends).
HistoryReadReport ParseHistory(const std::string &text, HistoryData &out);
HistoryReadReport ReadHistoryFile(const std::string &path, HistoryData &out);

// The file a recording's name stands for: a name without a folder lies in
// the recordings' folder, whatever folder the program runs in.
std::string RecordingPath(const std::string &name, const std::string &folder);

} // namespace charts
