#include "driver/TraceLog.h"

#include "platform/files/PathHelper.h"

#include <cstdarg>
#include <cstdio>

namespace driver {
namespace {

using platform::LogEngine;

// The flags are the engine's own numbers; the driver's configuration names them.
static_assert(int(TraceLog::ToFile) == LogEngine::ToFile
              && int(TraceLog::InTempFolder) == LogEngine::InTempFolder
              && int(TraceLog::TimeStampedFile) == LogEngine::TimeStampedFile
              && int(TraceLog::DeleteIfEmpty) == LogEngine::DeleteIfEmpty
              && int(TraceLog::Append) == LogEngine::Append
              && int(TraceLog::ToDebugger) == LogEngine::ToDebugger);
static_assert(int(TraceLog::LineCounter) == LogEngine::LineCounter
              && int(TraceLog::LocalTime) == LogEngine::LocalTime
              && int(TraceLog::Elapsed) == LogEngine::Elapsed
              && int(TraceLog::Level) == LogEngine::Level
              && int(TraceLog::Indent) == LogEngine::Indent);
static_assert(size_t(TraceLog::kLineSize) == LogEngine::kMessageSize);

platform::LogFormat TraceFormat()
{
    platform::LogFormat f;
    // "Dec  5 08:24:49": the classic date text from the month on.
    f.twoDigitDay = false;
    f.minimumIndent = 0;
    f.dropNegativeLevels = false;
    f.lineSize = TraceLog::kLineSize;
    f.closeEndsDebuggerOnly = true;
    // A run left in Loop for days must not fill the disk: the trace is
    // bounded as the station's protocol file is.
    f.sizeLimit = TraceLog::kDefaultSizeLimit;
    // The log's name comes from a settings file written with '\' and
    // without regard to letter case.
    f.resolvePath = [](const std::string &path) { return paths::FindForWrite(path); };
    return f;
}

} // namespace

TraceLog::TraceLog()
    : m_engine(TraceFormat())
{}

TraceLog::~TraceLog() = default;

TraceLog &TraceLog::global()
{
    static TraceLog log;
    return log;
}

int TraceLog::Open(const char *name, int openFlags, int lineFlags, int levelLimit)
{
    return m_engine.Open(name, openFlags, lineFlags, levelLimit);
}

int TraceLog::Write(const char *text, int level)
{
    m_engine.Write(text, level);
    return 0;
}

void TraceLog::Printf(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    m_engine.VPrintf(level, format, args);
    va_end(args);
}

int TraceLog::Close() { return m_engine.Close(); }

int TraceLog::Pause() { return m_engine.Pause(); }

int TraceLog::Resume() { return m_engine.Resume(); }

void TraceLog::SetLevelLimit(int limit) { m_engine.SetLevelLimit(limit); }

void TraceLog::SetSizeLimit(size_t bytes)
{
    m_engine.SetSizeLimit(bytes ? bytes : kDefaultSizeLimit);
}

int TraceLog::GetLevelLimit() const { return m_engine.LevelLimit(); }

int TraceLog::GetState() const { return m_engine.State(); }

int TraceLog::GetOpenFlags() const { return m_engine.OpenFlags(); }

std::string TraceLog::GetPath() const { return m_engine.Path(); }

std::string TraceLog::GetRefusal(std::string *path) const { return m_engine.Refusal(path); }

void Trace(int level, const char *format, ...)
{
    char message[TraceLog::kLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    TraceLog::global().Write(message, level);
}

} // namespace driver
