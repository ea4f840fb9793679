#include "shell/LogWriter.h"

#include <QDebug>

#include <cstdarg>

namespace {

using platform::LogEngine;

// The flags are the engine's own numbers; the program's settings name them.
static_assert(LogWriter::kWallClock == LogEngine::LocalTime
              && LogWriter::kElapsed == LogEngine::Elapsed && LogWriter::kLevel == LogEngine::Level
              && LogWriter::kCounter == LogEngine::LineCounter
              && LogWriter::kIndent == LogEngine::Indent);
static_assert(LogWriter::kFilePath == LogEngine::ToFile
              && LogWriter::kFileInTemp == LogEngine::InTempFolder
              && LogWriter::kFileTimeStamped == LogEngine::TimeStampedFile
              && LogWriter::kDeleteIfEmpty == LogEngine::DeleteIfEmpty
              && LogWriter::kAppend == LogEngine::Append
              && LogWriter::kDebuggerOutput == LogEngine::ToDebugger);
static_assert(LogWriter::kLineSize == LogEngine::kMessageSize);

platform::LogFormat ProgramFormat()
{
    platform::LogFormat f;
    // "Dec 05 08:24:49"
    f.twoDigitDay = true;
    // One blank even at level 0.
    f.minimumIndent = 1;
    f.dropNegativeLevels = true;
    // The line buffer also held the terminator.
    f.lineSize = LogWriter::kLineSize - 1;
    // Close ends a file log only; a writer to the debugger alone stays open.
    f.closeEndsDebuggerOnly = false;
    // Qt's message handler adds its own line end.
    f.debuggerOutput = [](std::string_view line) {
        line.remove_suffix(1);
        qDebug().noquote() << QByteArray(line.data(), static_cast<int>(line.size()));
    };
    return f;
}

} // namespace

LogWriter::LogWriter()
    : m_engine(ProgramFormat())
{}

LogWriter::~LogWriter() = default;

std::string LogWriter::TimeStampedName(std::time_t when)
{
    return LogEngine::TimeStampedName(when);
}

int LogWriter::Open(const char *path, int32_t fileFlags, int32_t lineFlags, int32_t levelLimit)
{
    return m_engine.Open(path, fileFlags, lineFlags, levelLimit);
}

int LogWriter::Write(const char *text, int32_t level)
{
    m_engine.Write(text, level);
    return 0;
}

int LogWriter::Printf(int32_t level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    m_engine.VPrintf(level, format, args);
    va_end(args);
    return 0;
}

int LogWriter::Close() { return m_engine.Close(); }
