#include "driver/TraceLog.h"

#include "platform/files/PathHelper.h"

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace driver {
namespace {

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Appends with truncation: the line never grows past its buffer.
void AppendCut(std::string &line, const char *prefix)
{
    const size_t room = TraceLog::kLineSize - 1;
    if (line.size() >= room)
        return;
    line.append(prefix, std::min(std::strlen(prefix), room - line.size()));
}

const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

TraceLog::~TraceLog()
{
    Close();
}

TraceLog &TraceLog::global()
{
    static TraceLog log;
    return log;
}

int TraceLog::Open(const char *name, int openFlags, int lineFlags, int levelLimit)
{
    std::lock_guard lock(m_mutex);
    if (m_state != 0)
        return 4;
    m_openFlags = openFlags;
    m_lineFlags = lineFlags;
    m_levelLimit = levelLimit;
    m_lineCounter = 0;
    if (openFlags == 0)
        return 6;
    m_fileEnabled = (openFlags & (ToFile | InTempFolder | TimeStampedFile)) != 0;
    m_startMs = NowMs();

    std::string path;
    const std::string given = name ? name : "";
    if (openFlags & InTempFolder) {
        const char *tmp = std::getenv("TMP");
        if (!tmp || !*tmp)
            tmp = std::getenv("TEMP");
        std::string folder = tmp && *tmp ? std::string(tmp) : std::string();
        if (folder.empty()) {
            // Without either variable the log would land relative to the
            // current folder; the system's temporary folder is meant.
            std::error_code ec;
            folder = std::filesystem::temp_directory_path(ec).string();
            if (ec || folder.empty())
                folder = "/tmp";
        }
        path = paths::AddSlash(folder);
        if (!(openFlags & TimeStampedFile))
            path += given;
    } else if (openFlags & (ToFile | TimeStampedFile)) {
        path = given;
    }
    if (openFlags & TimeStampedFile) {
        if (!(openFlags & InTempFolder))
            path += '/';
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[64];
        std::snprintf(stamp, sizeof(stamp), "%02d-%s-%02d-%02d-%02d-%02d.log", local.tm_mday,
                      kMonths[local.tm_mon], local.tm_year % 100, local.tm_hour, local.tm_min,
                      local.tm_sec);
        path += stamp;
    }

    if (m_fileEnabled) {
        path = paths::FindForWrite(path);
        m_file = std::fopen(path.c_str(), (openFlags & Append) ? "ab" : "wb");
        if (!m_file)
            return 1;
        m_path = path;
        m_state = 1;
        std::fseek(m_file, 0, SEEK_END);
        m_createdEmpty = std::ftell(m_file) == 0;
        return 0;
    }
    if (openFlags & ToDebugger) {
        m_state = 1;
        return 0;
    }
    return 5;
}

int TraceLog::Write(const char *text, int level)
{
    std::lock_guard lock(m_mutex);
    WriteLocked(text ? text : "", level);
    return 0;
}

void TraceLog::WriteLocked(const char *text, int level)
{
    if (m_state != 1 || m_levelLimit < 0 || level > m_levelLimit)
        return;
    ++m_lineCounter;
    const int64_t nowMs = NowMs();
    std::string line;
    line.reserve(kLineSize);
    char prefix[kLineSize];
    if (m_lineFlags & LineCounter) {
        std::snprintf(prefix, sizeof(prefix), "%d - ", m_lineCounter);
        AppendCut(line, prefix);
    }
    if (m_lineFlags & LocalTime) {
        // The month-on part of the classic date text: "Dec 13 08:24:49".
        const std::time_t seconds = std::time_t(nowMs / 1000);
        std::tm local{};
        localtime_r(&seconds, &local);
        char date[32];
        std::snprintf(date, sizeof(date), "%s%3d %02d:%02d:%02d", kMonths[local.tm_mon],
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        std::snprintf(prefix, sizeof(prefix), "%.15s.%3hu - ", date,
                      static_cast<unsigned short>(nowMs % 1000));
        AppendCut(line, prefix);
    }
    if (m_lineFlags & Elapsed) {
        std::snprintf(prefix, sizeof(prefix), "(%.3lf) - ", double(nowMs - m_startMs) / 1000.0);
        AppendCut(line, prefix);
    }
    if (m_lineFlags & Level) {
        std::snprintf(prefix, sizeof(prefix), "<%d> - ", level);
        AppendCut(line, prefix);
    }
    if (m_lineFlags & Indent) {
        std::snprintf(prefix, sizeof(prefix), "%*s", std::max(0, level) * 3, "");
        AppendCut(line, prefix);
    }
    AppendCut(line, text);
    // The line end always fits: the cut above leaves its byte free.
    line += '\n';

    if (m_file) {
        std::fwrite(line.data(), 1, line.size(), m_file);
        std::fflush(m_file);
    }
    if (m_openFlags & ToDebugger)
        std::fwrite(line.data(), 1, line.size(), stderr);
}

void TraceLog::Printf(int level, const char *format, ...)
{
    char message[kLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    Write(message, level);
}

int TraceLog::Close()
{
    std::lock_guard lock(m_mutex);
    if (!m_fileEnabled || m_state == 0 || !m_file) {
        if (!m_fileEnabled)
            m_state = 0;
        return 2;
    }
    std::fclose(m_file);
    m_file = nullptr;
    if ((m_openFlags & DeleteIfEmpty) && m_createdEmpty && m_lineCounter == 0)
        std::remove(m_path.c_str());
    m_state = 0;
    return 0;
}

int TraceLog::Pause()
{
    std::lock_guard lock(m_mutex);
    if (m_state != 1)
        return 2;
    m_state = 2;
    return 0;
}

int TraceLog::Resume()
{
    std::lock_guard lock(m_mutex);
    if (m_state != 2)
        return 3;
    m_state = 1;
    return 0;
}

void TraceLog::SetLevelLimit(int limit)
{
    std::lock_guard lock(m_mutex);
    m_levelLimit = limit;
}

int TraceLog::GetLevelLimit() const
{
    std::lock_guard lock(m_mutex);
    return m_levelLimit;
}

int TraceLog::GetState() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

int TraceLog::GetOpenFlags() const
{
    std::lock_guard lock(m_mutex);
    return m_openFlags;
}

std::string TraceLog::GetPath() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

void Trace(int level, const char *format, ...)
{
    char message[TraceLog::kLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    TraceLog::global().Write(message, level);
}

} // namespace driver
