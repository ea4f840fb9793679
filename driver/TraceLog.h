#pragma once
// The driver's own text log. Every export leaves a line on entry, every error
// report one at level 1; a line is kept only when its level does not exceed
// the configured limit; past its size limit the file keeps its newest lines.
// Lines of the GUI thread and of the monitor thread are serialised, and each
// line is flushed at once so that it survives a crash.
// The shared log engine does the work; this is the driver's line format.
#include "platform/log/LogEngine.h"

#include <cstdint>
#include <string>

namespace driver {

class TraceLog
{
public:
    // Where and how the log is written.
    enum OpenFlag : int32_t {
        ToFile = 0x01,
        InTempFolder = 0x02,
        TimeStampedFile = 0x04,
        DeleteIfEmpty = 0x08,
        Append = 0x10,
        ToDebugger = 0x40,
    };
    // Prefixes of each line, written in this order: counter, time, elapsed, level, indent.
    enum LineFlag : int32_t {
        LineCounter = 0x08,
        LocalTime = 0x01,
        Elapsed = 0x02,
        Level = 0x04,
        Indent = 0x100,
    };
    static constexpr int kLineSize = 1024; // [bytes] a longer message or line is cut
    // Past this size the file keeps its newer half. [bytes]
    static constexpr size_t kDefaultSizeLimit = 1024 * 1024;

    TraceLog();
    ~TraceLog();
    TraceLog(const TraceLog &) = delete;
    TraceLog &operator=(const TraceLog &) = delete;

    // 0 opened; 4 already open; 6 no open flags; 1 the file cannot be opened;
    // 5 neither a file nor the debugger.
    int Open(const char *name, int openFlags, int lineFlags, int levelLimit);
    int Write(const char *text, int level);
    void Printf(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    int Close();
    int Pause();
    int Resume();

    void SetLevelLimit(int limit);
    // Test seam: another size limit; 0 restores the default. [bytes]
    void SetSizeLimit(size_t bytes);
    int GetLevelLimit() const;
    int GetState() const;
    int GetOpenFlags() const;
    std::string GetPath() const;
    // Why the last Open refused a non-file in the log's place, with its path.
    std::string GetRefusal(std::string *path) const;

    // The driver's one log.
    static TraceLog &global();

private:
    platform::LogEngine m_engine;
};

// Shorthand for TraceLog::global().Printf.
void Trace(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

} // namespace driver
