#pragma once
// The main program's text log: one line per event with optional prefixes,
// filtered by a level limit. Each line is flushed at once so the log holds up
// to the last event after a crash; the application log is truncated at each
// start, so that holds only until the next start. The shared log engine does
// the work; this is the program's line format.
#include "platform/log/LogEngine.h"

#include <cstdint>
#include <ctime>
#include <string>

class LogWriter
{
public:
    // Line flags
    static constexpr int32_t kWallClock = 1;
    static constexpr int32_t kElapsed = 2;
    static constexpr int32_t kLevel = 4;
    static constexpr int32_t kCounter = 8;
    static constexpr int32_t kIndent = 0x100;
    // File flags
    static constexpr int32_t kFilePath = 1;
    static constexpr int32_t kFileInTemp = 2;
    static constexpr int32_t kFileTimeStamped = 4;
    static constexpr int32_t kDeleteIfEmpty = 8;
    static constexpr int32_t kAppend = 0x10;
    static constexpr int32_t kDebuggerOutput = 0x40;

    static constexpr size_t kLineSize = 1024;

    LogWriter();
    ~LogWriter();
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    // 0 success; 1 cannot open the file; 4 already open; 5 neither file nor
    // debugger output; 6 no file flag.
    int Open(const char *path, int32_t fileFlags, int32_t lineFlags, int32_t levelLimit);
    int Write(const char *text, int32_t level);
    int Printf(int32_t level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    // 0 closed; 2 no file was open.
    int Close();

    int32_t State() const { return m_engine.State(); }
    int32_t LineCounter() const { return m_engine.LineCount(); }
    const std::string &Path() const { return m_engine.PathRef(); }
    // Why the last Open refused a non-file in the log's place, with its path.
    std::string Refusal(std::string *path) const { return m_engine.Refusal(path); }

    // The name of a time-stamped log file for the given local time.
    static std::string TimeStampedName(std::time_t when);

private:
    platform::LogEngine m_engine;
};
