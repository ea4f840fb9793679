#include "platform/log/LogEngine.h"

#include "platform/core/Cp1252.h"
#include "platform/files/FileKind.h"
#include "platform/log/LogTrim.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace platform {
namespace {

const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int64_t ClockNs(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// An empty folder stays empty: a lone '/' would name the root folder.
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

std::string TempFolder()
{
    const char *tmp = std::getenv("TMP");
    if (!tmp || !*tmp)
        tmp = std::getenv("TEMP");
    if (tmp && *tmp)
        return tmp;
    // Without either variable the log would land relative to the current
    // folder; the system's temporary folder is meant.
    std::error_code ec;
    std::string folder = std::filesystem::temp_directory_path(ec).string();
    return ec || folder.empty() ? std::string("/tmp") : folder;
}

// Appends as much of the piece as leaves room for the line end.
void AppendCut(std::string &line, std::string_view piece, size_t lineSize)
{
    const size_t room = lineSize - 1;
    if (line.size() < room)
        line.append(piece.substr(0, room - line.size()));
}

void ToStandardError(std::string_view line) { std::fwrite(line.data(), 1, line.size(), stderr); }

} // namespace

LogEngine::LogEngine(LogFormat format)
    : m_format(std::move(format))
    , m_sizeLimit(m_format.sizeLimit)
{}

LogEngine::~LogEngine()
{
    // Closing also deletes a file that was asked to go when left unused.
    Close();
}

std::string LogEngine::TimeStampedName(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char name[64];
    std::snprintf(name, sizeof name, "%02d-%s-%02d-%02d-%02d-%02d.log", local.tm_mday,
                  kMonths[local.tm_mon], local.tm_year % 100, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return name;
}

std::string LogEngine::ComposePath(const std::string &name, int32_t openFlags) const
{
    std::string path;
    if (openFlags & InTempFolder) {
        path = WithSlash(TempFolder());
        if (!(openFlags & TimeStampedFile))
            path += name;
    } else if (openFlags & TimeStampedFile) {
        path = WithSlash(name);
    } else {
        path = name;
    }
    if (openFlags & TimeStampedFile)
        path += TimeStampedName(std::time(nullptr));
    return path;
}

int LogEngine::Open(const char *name, int32_t openFlags, int32_t lineFlags, int32_t levelLimit)
{
    std::lock_guard lock(m_mutex);
    if (m_state != kClosed)
        return 4;
    m_openFlags = openFlags;
    m_lineFlags = lineFlags;
    m_levelLimit = levelLimit;
    m_lineCounter = 0;
    if (openFlags == 0)
        return 6;
    m_fileOutput = (openFlags & (ToFile | InTempFolder | TimeStampedFile)) != 0;
    m_openedNs = ClockNs(CLOCK_MONOTONIC);

    if (!m_fileOutput) {
        if (!(openFlags & ToDebugger))
            return 5;
        m_state = kActive;
        return 0;
    }
    std::string path = ComposePath(name ? name : "", openFlags);
    if (m_format.resolvePath)
        path = m_format.resolvePath(path);
    m_refusal.clear();
    // An empty file name leaves only a folder, which is no file.
    if (path.empty() || path.back() == '/')
        return 1;
    // Always in append mode, also when truncating: a second program that
    // opens the same log truncates it under us, and our later lines must then
    // follow its lines instead of landing past the end behind a run of zero
    // bytes. A named pipe in the log's place would hold a plain open for
    // ever, and a device or a folder would swallow the lines without a word.
    const int fd = files::OpenToWrite(
        path, O_WRONLY | O_CREAT | O_APPEND | ((openFlags & Append) ? 0 : O_TRUNC), 0666);
    m_file = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
    if (!m_file) {
        if (fd >= 0)
            ::close(fd);
        m_refusal = files::NotAFile(path);
        if (!m_refusal.empty())
            m_refusedPath = path;
        return 1;
    }
    m_path = path;
    m_state = kActive;
    std::fseek(m_file, 0, SEEK_END);
    const long size = std::ftell(m_file);
    m_createdEmpty = size == 0;
    m_bytes = size > 0 ? size_t(size) : 0;
    return 0;
}

void LogEngine::Write(const char *text, int32_t level)
{
    // A box's text may mark letters the log's code page lacks: kept as U+XXXX.
    std::string plain;
    if (text && std::strchr(text, platform::kLetterMark)) {
        plain = platform::PlainMessageText(text);
        text = plain.c_str();
    }
    std::lock_guard lock(m_mutex);
    WriteLocked(text ? text : "", level);
}

void LogEngine::Printf(int32_t level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    VPrintf(level, format, args);
    va_end(args);
}

void LogEngine::VPrintf(int32_t level, const char *format, va_list args)
{
    char message[kMessageSize];
    std::vsnprintf(message, sizeof message, format, args);
    Write(message, level);
}

void LogEngine::WriteLocked(const char *text, int32_t level)
{
    if (m_state != kActive || m_levelLimit < 0 || level > m_levelLimit)
        return;
    if (level < 0 && m_format.dropNegativeLevels)
        return;
    ++m_lineCounter;
    const size_t size = m_format.lineSize;
    std::string line;
    line.reserve(size);
    char piece[64];
    if (m_lineFlags & LineCounter) {
        std::snprintf(piece, sizeof piece, "%ld - ", static_cast<long>(m_lineCounter));
        AppendCut(line, piece, size);
    }
    if (m_lineFlags & LocalTime) {
        const int64_t nowNs = ClockNs(CLOCK_REALTIME);
        const std::time_t seconds = std::time_t(nowNs / 1000000000);
        std::tm local{};
        localtime_r(&seconds, &local);
        char date[32];
        std::snprintf(date, sizeof date,
                      m_format.twoDigitDay ? "%s %02d %02d:%02d:%02d" : "%s%3d %02d:%02d:%02d",
                      kMonths[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec);
        std::snprintf(piece, sizeof piece, "%.15s.%3hu - ", date,
                      static_cast<unsigned short>(nowNs / 1000000 % 1000));
        AppendCut(line, piece, size);
    }
    if (m_lineFlags & Elapsed) {
        // The monotonic clock: a wall-clock correction must not make it negative.
        const double seconds = double(ClockNs(CLOCK_MONOTONIC) - m_openedNs) / 1e9;
        std::snprintf(piece, sizeof piece, "(%.3lf) - ", seconds);
        AppendCut(line, piece, size);
    }
    if (m_lineFlags & Level) {
        std::snprintf(piece, sizeof piece, "<%ld> - ", static_cast<long>(level));
        AppendCut(line, piece, size);
    }
    if (m_lineFlags & Indent) {
        // In 64 bits and cut to the line: a huge level must not overflow.
        const int64_t blanks = std::max<int64_t>(m_format.minimumIndent, int64_t(level) * 3);
        if (blanks > 0 && line.size() < size - 1)
            line.append(size_t(std::min<int64_t>(blanks, int64_t(size - 1 - line.size()))), ' ');
    }
    AppendCut(line, text, size);
    // The line end always fits: the cuts above leave its byte free.
    line += '\n';

    if (m_file) {
        // A line the disk refuses is left out whole: no cut line is glued to
        // the next, and the size counts only what the file holds.
        if (AppendWholeLine(m_file, line))
            m_bytes += line.size();
        if (m_sizeLimit != 0 && m_bytes > m_sizeLimit)
            TrimLocked();
    }
    if (m_openFlags & ToDebugger) {
        if (m_format.debuggerOutput)
            m_format.debuggerOutput(line);
        else
            ToStandardError(line);
    }
}

void LogEngine::TrimLocked()
{
    std::fclose(m_file);
    m_file = nullptr;
    size_t kept = 0;
    if (KeepNewestLines(m_path, m_sizeLimit / 2, &kept))
        m_bytes = kept;
    // Written on behind what stays, or, when the file could not be trimmed,
    // behind all of it: the next line tries again.
    // Something put in the file's place meanwhile must not hold the writer.
    const int fd = files::OpenToWrite(m_path, O_WRONLY | O_CREAT | O_APPEND, 0666);
    m_file = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
    if (!m_file && fd >= 0)
        ::close(fd);
}

void LogEngine::SetSizeLimit(size_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_sizeLimit = bytes;
}

int LogEngine::Close()
{
    std::lock_guard lock(m_mutex);
    if (m_fileOutput && m_state != kClosed && !m_file) {
        // The file was lost in a trim: the log ends all the same.
        m_state = kClosed;
        return 0;
    }
    if (!m_fileOutput || m_state == kClosed || !m_file) {
        if (!m_fileOutput && m_format.closeEndsDebuggerOnly)
            m_state = kClosed;
        return 2;
    }
    std::fclose(m_file);
    m_file = nullptr;
    if ((m_openFlags & DeleteIfEmpty) && m_createdEmpty && m_lineCounter == 0)
        ::unlink(m_path.c_str());
    m_state = kClosed;
    return 0;
}

int LogEngine::Pause()
{
    std::lock_guard lock(m_mutex);
    if (m_state != kActive)
        return 2;
    m_state = kPaused;
    return 0;
}

int LogEngine::Resume()
{
    std::lock_guard lock(m_mutex);
    if (m_state != kPaused)
        return 3;
    m_state = kActive;
    return 0;
}

void LogEngine::SetLevelLimit(int32_t limit)
{
    std::lock_guard lock(m_mutex);
    m_levelLimit = limit;
}

int32_t LogEngine::LevelLimit() const
{
    std::lock_guard lock(m_mutex);
    return m_levelLimit;
}

int32_t LogEngine::State() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

int32_t LogEngine::OpenFlags() const
{
    std::lock_guard lock(m_mutex);
    return m_openFlags;
}

int32_t LogEngine::LineCount() const
{
    std::lock_guard lock(m_mutex);
    return m_lineCounter;
}

std::string LogEngine::Path() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

std::string LogEngine::Refusal(std::string *path) const
{
    std::lock_guard lock(m_mutex);
    if (path)
        *path = m_refusedPath;
    return m_refusal;
}

} // namespace platform
