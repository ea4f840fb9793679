/*
 * Resolves, reads and writes values in INI files and looks up the language texts kept in the same
 * format. An object first settles its file path, section and error-text path. Reads then go to the
 * file on each call, or to an in-memory snapshot when the object came from Loaded. Typed reads
 * fall back to the caller's default, while a missing language text yields a fixed message and a
 * line in an error file. The state of that error file is process-wide rather than per object, so
 * its folder and its writing are each guarded by a mutex.
 */
#include "driver/INIFile.h"

#include "driver/DriverConfig.h"
#include "driver/DriverHost.h"
#include "driver/TraceLog.h"
#include "platform/files/BoundedCopy.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <mutex>

namespace driver {
namespace {

const char kDefaultErrFile[] = "ZR700.ERR";
const char kNotFound[] = "String not found";

// While set, the next miss truncates the error file and writes its header; later misses append.
std::atomic<int> g_firstMiss{1};
// Latched by the first failure to open, write or close the error file, so that the user gets one
// message box instead of one per missing text.
std::atomic<int> g_errFileFailed{0};

std::mutex &ErrFileMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::mutex &ErrFolderMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Access only under ErrFolderMutex. Empty means that the program folder is used.
std::string &ErrFolder()
{
    static std::string folder;
    return folder;
}

size_t LastSeparator(const std::string &path) { return path.find_last_of("/\\"); }

// Numbers in the files are written in the "C" locale whatever the host's is.
double ParseDouble(const char *text)
{
    // Created once, on the first call, and kept for the life of the process. With it "0.5" parses
    // as one half even where the host's locale expects a decimal comma.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return strtod_l(text, nullptr, cLocale);
}

} // namespace

INIFile::INIFile(const char *file, const char *section, const char *folder, const char *errFile)
{
    SetINIFileInfo(file, section, folder, errFile);
}

// Affects only objects located afterwards, because Locate stores the finished path in each object.
// The trailing separator is needed there, as folder and name are simply joined.
void INIFile::SetErrorTextFolder(const std::string &folder)
{
    std::lock_guard lock(ErrFolderMutex());
    ErrFolder() = folder.empty() ? folder : paths::AddSlash(paths::Native(folder));
}

// Starts a new log: the next miss overwrites the old error file, and a failure may be announced
// again.
void INIFile::ResetErrorTextLog()
{
    g_firstMiss = 1;
    g_errFileFailed = 0;
}

int INIFile::SetINIFileInfo(const char *file, const char *section, const char *folder,
                            const char *errFile)
{
    m_valid = 0;
    // Without this, reads would still be answered from the snapshot of the previous file.
    m_content.reset();
    if (!Locate(file, section, folder, errFile))
        return 0;
    // The section is looked up directly: a list of names would hide sections
    // beyond its size.
    m_valid = paths::FileExists(m_path) && ini::HasSection(m_path, m_section) ? 1 : 0;
    return m_valid;
}

INIFile INIFile::Loaded(const char *file, const char *section, const char *folder,
                        const char *errFile)
{
    INIFile loaded;
    if (loaded.Locate(file, section, folder, errFile)) {
        loaded.m_content = std::make_shared<const ini::Snapshot>(loaded.m_path);
        loaded.m_valid = loaded.m_content->HasSection(loaded.m_section) ? 1 : 0;
    }
    return loaded;
}

// The copy shares the snapshot, so changing section on a loaded object does not go back to the
// file.
INIFile INIFile::Section(const char *section) const
{
    INIFile other(*this);
    other.m_section = std::string(section ? section : "").substr(0, 80);
    if (m_content)
        other.m_valid = m_content->HasSection(other.m_section) ? 1 : 0;
    else
        other.m_valid =
            paths::FileExists(m_path) && ini::HasSection(m_path, other.m_section) ? 1 : 0;
    return other;
}

// Builds m_path, m_section and m_errFile without checking that the file exists. For example
// "ROBOT" with no folder becomes the program folder plus "ROBOT.INI", and ".DAT" takes the
// program's base name. On 0 these members keep their former values.
int INIFile::Locate(const char *file, const char *section, const char *folder,
                    const char *errFile)
{
    if (!file || !*file)
        return 0;
    const std::string programFolder = Host().ProgramFolder();
    const std::string programBase = Host().ProgramBaseName();
    if (programFolder.empty())
        return 0;

    const std::string given = paths::Native(file);
    const size_t slash = LastSeparator(given);
    std::string dir = slash == std::string::npos ? std::string() : given.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
    // A folder inside the file name wins over the folder argument, which in turn wins over the
    // program folder.
    if (dir.empty()) {
        const std::string from = folder ? paths::Native(folder) : std::string();
        if (!from.empty()) {
            // A folder without its final separator loses its last component.
            const size_t cut = LastSeparator(from);
            dir = cut == std::string::npos ? std::string() : from.substr(0, cut + 1);
        } else {
            dir = programFolder;
        }
    }
    // Only the last dot splits the name: "A.B.INI" gives base "A.B" and extension ".INI".
    const size_t dot = name.find_last_of('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (base.empty())
        base = programBase;
    if (ext.empty())
        ext = ".INI";
    m_path = dir + base + ext;
    m_section = std::string(section ? section : "").substr(0, 80);

    // The error-text file is set up even when the file is missing, so that a
    // miss is never logged into a file relative to the working folder.
    std::string err = paths::Native(errFile ? errFile : kDefaultErrFile);
    // Only a bare file name is placed in the error-text folder; a name with its own path is used
    // as it is.
    if (LastSeparator(err) == std::string::npos) {
        std::lock_guard lock(ErrFolderMutex());
        err = (ErrFolder().empty() ? programFolder : ErrFolder()) + err;
    }
    m_errFile = err;
    return 1;
}

uint32_t INIFile::Read(const char *key, char *out, uint32_t size) const
{
    if (m_content)
        return m_content->ReadString(m_section.c_str(), key, "", out, size);
    return ini::ReadString(m_section.c_str(), key, "", out, size, m_path);
}

int INIFile::WriteINIFileString(const char *key, const char *value)
{
    // The snapshot would be stale after the write, so this object reads from the file from now on.
    // Copies that share the snapshot keep seeing the old values.
    m_content.reset();
    return ini::WriteString(m_section.c_str(), key, value ? value : "", m_path) ? 1 : 0;
}

int INIFile::WriteINIFileBool(const char *key, int value)
{
    return WriteINIFileString(key, value ? "YES" : "NO");
}

int INIFile::WriteINIFileInt(const char *key, int value)
{
    // Large enough for the longest int, "-2147483648", which takes 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return WriteINIFileString(key, text);
}

uint32_t INIFile::GetINIFileString(const char *key, const char *def, char *out, uint32_t size)
{
    const uint32_t n = Read(key, out, size);
    if (n == 0 && out && size > 0) {
        // A missing or empty value gives the default, and 0 characters read.
        bounded::Copy(out, int(std::min<uint32_t>(size, 0x7fffffff)), def ? def : "");
    }
    return n;
}

std::string INIFile::GetINIFileString(const char *key, const char *def, uint32_t size)
{
    // The spare byte keeps the buffer terminated for strlen, and the resize then drops the unused
    // zeros.
    std::string buffer(size + 1, '\0');
    GetINIFileString(key, def, buffer.data(), size);
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

namespace {

// The typed reads share one rule: the default stands unless the section
// exists and the key has a non-empty value.
template <typename T, typename Convert>
int ReadTyped(INIFile &file, const char *key, T def, T *out, Convert convert)
{
    *out = def;
    if (!file.IsValid())
        return 0;
    char value[256];
    if (file.GetINIFileString(key, "", value, sizeof(value)) == 0)
        return 0;
    *out = convert(value);
    return 1;
}

} // namespace

// Text that is present but not numeric still counts as read: "12mm" gives 12 and "abc" gives 0,
// not the default.
int INIFile::GetINIFileInt(const char *key, int def, int *out)
{
    return ReadTyped(*this, key, def, out, [](const char *v) { return std::atoi(v); });
}

int INIFile::GetINIFileDouble(const char *key, double def, double *out)
{
    return ReadTyped(*this, key, def, out, [](const char *v) { return ParseDouble(v); });
}

// Only "YES", in upper or lower case, gives 1. Other non-empty text, such as "1" or "TRUE", gives
// 0 whatever the default is.
int INIFile::GetINIFileBool(const char *key, int def, int *out)
{
    return ReadTyped(*this, key, def, out,
                     [](const char *v) { return strcasecmp(v, "YES") == 0 ? 1 : 0; });
}

// Cuts a trailing comment, then expands the escapes: the raw text "Stop\nnow // hint" becomes
// "Stop", a line break and "now".
std::string PrepareLanguageText(const std::string &raw)
{
    std::string text = raw;
    // The comment starts at whichever marker comes first, two backslashes or two slashes. npos is
    // the largest value, so min also works when just one of them is present.
    const size_t comment = std::min(text.find("\\\\"), text.find("//"));
    if (comment != std::string::npos) {
        text.erase(comment);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
    }
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end, or before another letter, is copied unchanged.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n' || next == 'N') {
                out += '\n';
                ++i;
                continue;
            }
            if (next == 's' || next == 'S') {
                // Two characters become two, so the result is never longer than the input and the
                // reserved space suffices.
                out += "  ";
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Returns 1 with the prepared text, or 0 with a fixed message in out and the miss logged. An empty
// value counts as a miss, and at most 260 bytes of out are used.
int INIFile::GetLangString(const char *key, char *out, int size)
{
    size = std::min(size, 260);
    if (size > 0) {
        std::string value(size_t(size) + 1, '\0');
        const uint32_t n = Read(key, value.data(), uint32_t(size));
        if (n > 0) {
            // Cuts the buffer to the characters read, so that the padding zeros do not pass
            // through the text preparation.
            value.resize(n);
            bounded::Copy(out, size, PrepareLanguageText(value));
            return 1;
        }
    }
    bounded::Copy(out, size, kNotFound);
    LogMissingText(key);
    return 0;
}

void INIFile::LogMissingText(const char *key)
{
    // Held until the file is closed, so that two threads cannot both write the header or mix their
    // lines.
    std::lock_guard lock(ErrFileMutex());
    if (g_errFileFailed)
        return;
    // The argument is itself the format string and must contain exactly one %s, for the path.
    auto fail = [this](const char *what) {
        g_errFileFailed = 1;
        char text[600];
        std::snprintf(text, sizeof(text), what, m_errFile.c_str());
        // Never a dialog here: this can run on the monitor thread.
        Trace(1, "%s", text);
        Host().PostMessageBox("ZR700", text);
    };
    const std::string target = paths::FindForWrite(m_errFile);
    FILE *file = std::fopen(target.c_str(), g_firstMiss ? "wb" : "ab");
    if (!file) {
        fail("Cannot open file: %s");
        return;
    }
    bool written = true;
    if (g_firstMiss) {
        g_firstMiss = 0;
        written = std::fprintf(file, "\t*** See file: %s %s***\r\n\r\n", GetDateTime(1).c_str(),
                               m_path.c_str())
                  > 0;
    }
    if (written)
        written = std::fprintf(file, "String not found. Section: [%s]  Key: %s\r\n",
                               m_section.c_str(), key ? key : "")
                  > 0;
    if (!written) {
        std::fclose(file);
        fail("Cannot write file: %s");
        return;
    }
    // Output is buffered, so a full disk may show up only when the close flushes it.
    if (std::fclose(file) != 0)
        fail("Cannot close file: %s");
}

// The last field is hundredths of a second, and the hour, minute and second are not padded: 987 ms
// after 9:07:04 gives "9:7:4:98".
std::string INIFile::GetDateTime(int withDate)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    if (withDate)
        std::snprintf(text, sizeof(text), "%02d-%02d-%02d %d:%d:%d:%02d", local.tm_mday,
                      local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min,
                      local.tm_sec, ms / 10);
    else
        std::snprintf(text, sizeof(text), "%d:%d:%d:%02d", local.tm_hour, local.tm_min,
                      local.tm_sec, ms / 10);
    return text;
}

// The language serves as the file extension, so "ENG" searches KSTR1.ENG and then KSTR.ENG, both
// in the program folder. A miss in the first file is logged even when the second has the text,
// which then replaces the message in out.
int GetLanguageText(const char *section, const char *key, char *out, int size)
{
    const std::string language = CONFIG().ApplicationLanguage;
    INIFile first(("KSTR1." + language).c_str(), section, "", nullptr);
    if (first.GetLangString(key, out, size))
        return 1;
    INIFile second(("KSTR." + language).c_str(), section, "", nullptr);
    return second.GetLangString(key, out, size);
}

} // namespace driver
