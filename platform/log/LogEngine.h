#pragma once
// The one text-log engine behind the driver's trace and the main program's
// log: one line per event with optional prefixes, filtered by a level limit,
// written to a file and flushed at once (so that the log survives a crash)
// and optionally copied to the debugger output. The two logs differ only in
// small points of their line texts, which LogFormat names.
//
// Every call is serialised by one mutex: the driver's GUI and monitor threads
// write to the same log.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

struct LogFormat
{
    // Day of month after the month name: "Dec  5" as in the classic date text
    // (false) or "Dec 05" (true).
    bool twoDigitDay = false;
    // [blanks] the indent of a level-0 line; deeper levels get 3 per level.
    int minimumIndent = 0;
    // A line of a negative level is dropped even when the limit would keep it.
    bool dropNegativeLevels = false;
    // [bytes] the longest line written, its line end included; a longer one is cut.
    size_t lineSize = 1024;
    // Close also ends a log that writes to the debugger output only.
    bool closeEndsDebuggerOnly = true;
    // Maps the composed file name onto the file system (stored names with '\'
    // or another letter case); none: the name is used as composed.
    std::function<std::string(const std::string &)> resolvePath;
    // [bytes] past this size the log file keeps its newer half, from the
    // start of a line (LogTrim); 0: no limit.
    size_t sizeLimit = 0;
    // Receives each line, line end included; none: standard error.
    std::function<void(std::string_view line)> debuggerOutput;
};

class LogEngine
{
public:
    // Where and how the log is written.
    enum OpenFlag : int32_t {
        ToFile = 0x01,          // the name is the file's full name
        InTempFolder = 0x02,    // the name lies in the temporary folder
        TimeStampedFile = 0x04, // the name is a folder; the file is named after the time
        DeleteIfEmpty = 0x08,   // delete at closing when created empty and never written
        Append = 0x10,          // else the file is truncated at opening
        ToDebugger = 0x40,      // copy every line to the debugger output
    };
    // Prefixes of a line, written in this order: counter, time, elapsed, level, indent.
    enum LineFlag : int32_t {
        LocalTime = 0x01,
        Elapsed = 0x02,
        Level = 0x04,
        LineCounter = 0x08,
        Indent = 0x100,
    };
    // State
    static constexpr int32_t kClosed = 0;
    static constexpr int32_t kActive = 1;
    static constexpr int32_t kPaused = 2;
    // [bytes] buffer of a formatted message
    static constexpr size_t kMessageSize = 1024;

    explicit LogEngine(LogFormat format);
    ~LogEngine();
    LogEngine(const LogEngine &) = delete;
    LogEngine &operator=(const LogEngine &) = delete;

    // 0 opened; 1 the file cannot be opened (Refusal says when something
    // else than a file stands in its place); 4 already open; 5 neither a file
    // nor the debugger; 6 no open flags at all.
    int Open(const char *name, int32_t openFlags, int32_t lineFlags, int32_t levelLimit);
    void Write(const char *text, int32_t level);
    // Formats into a message of at most kMessageSize - 1 bytes, then writes it.
    void Printf(int32_t level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    void VPrintf(int32_t level, const char *format, va_list args)
        __attribute__((format(printf, 3, 0)));
    // 0 closed; 2 no file was open.
    int Close();
    // 0 done; 2 not active / 3 not paused.
    int Pause();
    int Resume();

    void SetLevelLimit(int32_t limit);
    // Another size limit than the format's (0: none). [bytes]
    void SetSizeLimit(size_t bytes);
    int32_t LevelLimit() const;
    int32_t State() const;
    int32_t OpenFlags() const;
    int32_t LineCount() const; // lines written since opening
    std::string Path() const;
    // Why the last Open refused its file because it is none ("it is not a
    // file but a named pipe"), with that path in *path; empty when it was
    // not refused for that.
    std::string Refusal(std::string *path = nullptr) const;
    // The same without a copy: it changes only in Open, so a caller that
    // opens the log on its own thread may hold on to it.
    const std::string &PathRef() const { return m_path; }

    // "07-Mar-26-09-05-03.log" for that local time: day, month, year, hour,
    // minute, second; month names are the C locale's whatever the user's language.
    static std::string TimeStampedName(std::time_t when);

private:
    std::string ComposePath(const std::string &name, int32_t openFlags) const;
    void WriteLocked(const char *text, int32_t level);
    // The file past its size limit: its newer half stays.
    void TrimLocked();

    const LogFormat m_format;
    mutable std::mutex m_mutex;
    FILE *m_file = nullptr;
    int32_t m_lineFlags = 0;
    int32_t m_levelLimit = 0;
    int32_t m_state = kClosed;
    int32_t m_openFlags = 0;
    int32_t m_lineCounter = 0;
    int64_t m_openedNs = 0; // [ns] on the monotonic clock
    std::string m_path;
    std::string m_refusal;
    std::string m_refusedPath;
    bool m_fileOutput = false;
    bool m_createdEmpty = false;
    size_t m_sizeLimit = 0; // [bytes] 0: none
    size_t m_bytes = 0;     // [bytes] in the file
};

} // namespace platform
