#include "platform/files/PathHelper.h"

#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"

#include <QFile>
#include <QString>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace paths {

namespace {

// Paths whose last name the walk did not find in their folder. A settings
// file that is not there is asked for once per key: while its folder has not
// changed, the folder need not be listed again. Adding or renaming an entry
// sets the folder's time stamp; the file system's clock is coarse, so only a
// folder whose stamp is a few seconds old is trusted.
struct MissingName
{
    std::string folder; // as the walk resolved it
    dev_t device;
    ino_t inode;
    timespec modified;
    timespec changed; // also set when the stamp itself is set back
};

constexpr time_t kRestedSeconds = 2;
constexpr size_t kMissingNamesKept = 256;

std::mutex &MissingMutex()
{
    static std::mutex m;
    return m;
}

std::unordered_map<std::string, MissingName> &MissingNames()
{
    static std::unordered_map<std::string, MissingName> names;
    return names;
}

bool SameStamp(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether native is known to be missing from an unchanged folder.
bool KnownMissing(const std::string &native)
{
    MissingName known;
    {
        std::lock_guard<std::mutex> lock(MissingMutex());
        const auto it = MissingNames().find(native);
        if (it == MissingNames().end())
            return false;
        known = it->second;
    }
    struct stat st;
    return ::stat(known.folder.c_str(), &st) == 0 && st.st_dev == known.device
           && st.st_ino == known.inode && SameStamp(st.st_mtim, known.modified)
           && SameStamp(st.st_ctim, known.changed);
}

void RememberMissing(const std::string &native, const std::string &folder)
{
    struct stat st;
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec - st.st_mtim.tv_sec <= kRestedSeconds)
        return;
    std::lock_guard<std::mutex> lock(MissingMutex());
    if (MissingNames().size() >= kMissingNamesKept)
        MissingNames().clear();
    MissingNames()[native] = MissingName{folder, st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

// File names on disk are matched ASCII-blind only: a wider fold would make
// distinct multi-byte names look alike.
bool SameNameNoCase(const char *a, const std::string &b)
{
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z')
            y = y - 'A' + 'a';
        if (x != y)
            return false;
    }
    return a[i] == '\0' && i == b.size();
}

bool Exists(const std::string &p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// Walks the path component by component. Returns the resolved path; 'found'
// tells whether every component exists. With keepRest the unmatched rest is
// appended as given.
std::string Resolve(const std::string &native, bool keepRest, bool *found)
{
    *found = false;
    if (native.empty())
        return native;
    if (Exists(native)) {
        *found = true;
        return native;
    }
    if (!keepRest && KnownMissing(native))
        return native;
    const bool absolute = native[0] == '/';
    const bool trailingSlash = native.size() > 1 && native.back() == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= native.size()) {
        size_t end = native.find('/', start);
        if (end == std::string::npos)
            end = native.size();
        if (end > start)
            parts.push_back(native.substr(start, end - start));
        start = end + 1;
    }

    std::string base = absolute ? "/" : "";
    size_t i = 0;
    for (; i < parts.size(); ++i) {
        const std::string &part = parts[i];
        std::string candidate = base + part;
        if (!Exists(candidate) && part != "." && part != "..") {
            std::string match;
            if (DIR *dir = ::opendir(base.empty() ? "." : base.c_str())) {
                while (dirent *e = ::readdir(dir)) {
                    if (SameNameNoCase(e->d_name, part)) {
                        match = e->d_name;
                        break;
                    }
                }
                ::closedir(dir);
            }
            if (match.empty())
                break;
            candidate = base + match;
        }
        base = candidate;
        if (i + 1 < parts.size())
            base += '/';
    }
    if (i == parts.size()) {
        *found = true;
        if (trailingSlash && base.back() != '/')
            base += '/';
        return base;
    }
    if (!keepRest) {
        // Only the last name missing: its folder is known.
        if (i + 1 == parts.size())
            RememberMissing(native, base);
        return native;
    }
    for (size_t j = i; j < parts.size(); ++j) {
        base += parts[j];
        if (j + 1 < parts.size())
            base += '/';
    }
    if (trailingSlash)
        base += '/';
    return base;
}

} // namespace

std::string Native(std::string path)
{
    for (char &c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

std::string FindExisting(const std::string &path)
{
    bool found = false;
    return Resolve(Native(path), false, &found);
}

namespace {

thread_local const ExactNames *t_exactNames = nullptr;

// The path with its folders found without case and its last name as given.
std::string FolderFoundNameAsGiven(const std::string &native)
{
    const size_t slash = native.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == native.size())
        return native;
    bool found = false;
    return Resolve(native.substr(0, slash + 1), true, &found) + native.substr(slash + 1);
}

} // namespace

ExactNames::ExactNames(const std::vector<std::string> &paths)
    : m_outer(t_exactNames)
{
    for (const std::string &path : paths)
        m_paths.push_back(Native(path));
    t_exactNames = this;
}

ExactNames::~ExactNames() { t_exactNames = m_outer; }

std::string FindForWrite(const std::string &path)
{
    const std::string native = Native(path);
    for (const ExactNames *names = t_exactNames; names; names = names->m_outer)
        for (const std::string &exact : names->m_paths)
            if (exact == native)
                return FolderFoundNameAsGiven(native);
    bool found = false;
    return Resolve(native, true, &found);
}

bool ExistsExactly(const std::string &path)
{
    struct stat st;
    return ::lstat(FolderFoundNameAsGiven(Native(path)).c_str(), &st) == 0;
}

bool FileExists(const std::string &path)
{
    bool found = false;
    const std::string p = Resolve(Native(path), false, &found);
    struct stat st;
    return found && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string &path)
{
    bool found = false;
    const std::string p = Resolve(Native(path), false, &found);
    struct stat st;
    return found && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FromStored(const std::string &cp1252) { return FromQt(platform::FromCp1252(cp1252)); }

std::string ToStored(const std::string &path) { return platform::ToCp1252(ToQt(path)); }

namespace {

constexpr char kUrlForm[] = "file://";

bool StartsWith(const std::string &text, const char *prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// What a settings file gives back unchanged: no line break or other control
// character, no blank at either end and no pair of quotes around it (the INI
// engine trims and unquotes values), and nothing the URL form begins with.
bool SettingKeepsExactly(const std::string &stored)
{
    for (const char c : stored)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    if (stored.empty())
        return true;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (blank(stored.front()) || blank(stored.back()))
        return false;
    if (stored.size() >= 2 && (stored.front() == '"' || stored.front() == '\'')
        && stored.back() == stored.front())
        return false;
    return !StartsWith(stored, kUrlForm);
}

} // namespace

std::string ToSetting(const std::string &path)
{
    const std::string stored = ToStored(path);
    if (FromStored(stored) == path && SettingKeepsExactly(stored))
        return stored;
    std::string url = kUrlForm;
    static const char kHex[] = "0123456789ABCDEF";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '%') {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        } else {
            url += c;
        }
    }
    return url;
}

std::string FromSetting(const std::string &stored)
{
    if (!StartsWith(stored, kUrlForm))
        return FromStored(stored);
    const QByteArray bytes = QByteArray::fromPercentEncoding(
        QByteArray(stored.data() + std::strlen(kUrlForm),
                   static_cast<qsizetype>(stored.size() - std::strlen(kUrlForm))));
    return bytes.toStdString();
}

QString ToQt(const std::string &path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string FromQt(const QString &path) { return QFile::encodeName(path).toStdString(); }

std::string ForMessage(const std::string &path)
{
    return platform::typed::Visible(ToQt(path), true);
}

QString ForWidget(const std::string &path) { return platform::typed::VisibleLetters(ToQt(path)); }

QString ForMenu(const std::string &path)
{
    return ForWidget(path).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

std::string Absolute(const std::string &path)
{
    if (path.empty() || path[0] == '/')
        return path;
    size_t start = 0;
    while (path.compare(start, 2, "./") == 0) {
        start += 2;
        while (start < path.size() && path[start] == '/')
            ++start;
    }
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    if (error || folder.empty())
        return path;
    return AddSlash(folder) + path.substr(start);
}

std::string AddSlash(std::string path)
{
    // An empty path stays empty: a lone '/' would name the root folder.
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path;
}

} // namespace paths
