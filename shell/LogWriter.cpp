#include "shell/LogWriter.h"

#include "platform/files/PathHelper.h"

#include <QDebug>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

LogWriter::~LogWriter()
{
    Close();
}

std::string LogWriter::TimeStampedName(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char name[64];
    // Month names are the C locale's, as the file names must not depend on
    // the user's language.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::snprintf(name, sizeof name, "%02d-%s-%02d-%02d-%02d-%02d.log", local.tm_mday,
                  months[local.tm_mon], local.tm_year % 100, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return name;
}

int LogWriter::Open(const char* path, int32_t fileFlags, int32_t lineFlags, int32_t levelLimit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != 0)
        return 4;
    m_fileFlags = fileFlags;
    m_lineFlags = lineFlags;
    m_levelLimit = levelLimit;
    m_lineCounter = 0;
    if (fileFlags == 0)
        return 6;
    m_fileOutput = (fileFlags & (kFilePath | kFileInTemp | kFileTimeStamped)) != 0;
    m_openTime = std::chrono::steady_clock::now();
    const std::string given = path ? path : "";

    std::string full;
    if (fileFlags & kFileInTemp) {
        const char* tmp = std::getenv("TMP");
        if (!tmp || !*tmp)
            tmp = std::getenv("TEMP");
        full = paths::AddSlash(tmp ? tmp : "");
        if (!(fileFlags & kFileTimeStamped))
            full += given;
    } else if (fileFlags & kFileTimeStamped) {
        full = paths::AddSlash(given) + TimeStampedName(std::time(nullptr));
    } else if (fileFlags & kFilePath) {
        full = given;
    }

    if (m_fileOutput) {
        if (full.empty() || full.back() == '/')
            return 1;
        // Always in append mode, also when truncating: a second program that
        // opens the same log truncates it under us, and our later lines must
        // then follow its lines instead of landing past the end behind a run
        // of zero bytes.
        const int fd = ::open(full.c_str(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC
                                  | ((fileFlags & kAppend) ? 0 : O_TRUNC),
                              0666);
        m_file = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
        if (!m_file) {
            if (fd >= 0)
                ::close(fd);
            return 1;
        }
        m_path = full;
        m_state = 1;
        std::fseek(m_file, 0, SEEK_END);
        m_createdEmpty = std::ftell(m_file) == 0;
        return 0;
    }
    if (fileFlags & kDebuggerOutput) {
        m_state = 1;
        return 0;
    }
    return 5;
}

int LogWriter::Write(const char* text, int32_t level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return WriteLocked(text, level);
}

int LogWriter::WriteLocked(const char* text, int32_t level)
{
    if (m_state != 1 || m_levelLimit < 0 || level < 0 || level > m_levelLimit)
        return 0;
    ++m_lineCounter;
    char line[kLineSize];
    size_t used = 0;
    const auto append = [&](const char* format, auto... args) {
        if (used >= sizeof line - 1)
            return;
        const int n = std::snprintf(line + used, sizeof line - 1 - used, format, args...);
        if (n > 0)
            used = std::min(sizeof line - 2, used + static_cast<size_t>(n));
    };
    if (m_lineFlags & kCounter)
        append("%ld - ", static_cast<long>(m_lineCounter));
    if (m_lineFlags & kWallClock) {
        timeval now{};
        gettimeofday(&now, nullptr);
        std::tm local{};
        const std::time_t seconds = now.tv_sec;
        localtime_r(&seconds, &local);
        char stamp[32];
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        std::snprintf(stamp, sizeof stamp, "%s %02d %02d:%02d:%02d", months[local.tm_mon],
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        append("%.15s.%3hu - ", stamp, static_cast<unsigned short>(now.tv_usec / 1000));
    }
    if (m_lineFlags & kElapsed) {
        const double seconds = std::chrono::duration<double>(
            std::chrono::steady_clock::now() - m_openTime).count();
        append("(%.3lf) - ", seconds);
    }
    if (m_lineFlags & kLevel)
        append("<%ld> - ", static_cast<long>(level));
    if (m_lineFlags & kIndent)
        append("%*s", static_cast<int>(level * 3 > 0 ? level * 3 : 1), " ");
    append("%s", text ? text : "");
    line[used++] = '\n';
    line[used] = '\0';

    if (m_fileOutput && m_file) {
        std::fwrite(line, 1, used, m_file);
        std::fflush(m_file);
    }
    if (m_fileFlags & kDebuggerOutput)
        qDebug().noquote() << QByteArray(line, static_cast<int>(used - 1));
    return 0;
}

int LogWriter::Printf(int32_t level, const char* format, ...)
{
    char text[kLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(m_mutex);
    return WriteLocked(text, level);
}

int LogWriter::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_fileOutput || m_state == 0)
        return 2;
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (m_createdEmpty && m_lineCounter == 0 && (m_fileFlags & kDeleteIfEmpty))
        ::unlink(m_path.c_str());
    m_state = 0;
    return 0;
}
