#include "platform/files/IniFile.h"

#include "platform/core/Cp1252.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/BoundedCopy.h"
#include "platform/files/PathHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>
#include <memory>
#include <mutex>

namespace ini {

namespace {

enum class Kind { Blank, Comment, Section, Key, Other };

struct Line
{
    std::string text; // without its line end
    std::string eol;  // "\r\n", "\n" or "" (last line without one)
};

struct Parsed
{
    Kind kind = Kind::Other;
    std::string name;  // section or key name, trimmed
    std::string value; // key value, trimmed
};

// The values of a file by folded section and key name: the first section of
// a name and the first key of a name in it, as a lookup finds them.
using ValueIndex = std::unordered_map<std::string, std::unordered_map<std::string, std::string>>;

struct Content
{
    std::vector<Line> lines;
    std::string eol = "\r\n"; // used for lines we add
    // Set on loaded files only: every read of a value goes through it
    // instead of scanning the lines again.
    std::shared_ptr<const ValueIndex> index;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string &s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

bool SameNoCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (platform::FoldCase1252(static_cast<unsigned char>(a[i]))
            != platform::FoldCase1252(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

Parsed Classify(const std::string &text)
{
    Parsed p;
    const std::string t = Trim(text);
    if (t.empty()) {
        p.kind = Kind::Blank;
    } else if (t[0] == ';') {
        p.kind = Kind::Comment;
    } else if (t[0] == '[') {
        p.kind = Kind::Section;
        const size_t close = t.find(']');
        p.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else if (const size_t eq = t.find('='); eq != std::string::npos) {
        p.kind = Kind::Key;
        p.name = Trim(t.substr(0, eq));
        p.value = Trim(t.substr(eq + 1));
    }
    return p;
}

std::string Folded(const std::string &name)
{
    std::string out(name);
    for (char &c : out)
        c = static_cast<char>(platform::FoldCase1252(static_cast<unsigned char>(c)));
    return out;
}

std::string Unquote(const std::string &v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// A line ends at CR LF, LF or a lone CR: files saved by old editors end their
// lines in CR alone, and read as one line they would lose every setting. Each
// line keeps its own line end, so a rewrite leaves the others byte for byte.
Content Split(const std::string &bytes)
{
    Content c;
    bool eolSeen = false;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find_first_of("\r\n", start);
        Line line;
        if (end == std::string::npos) {
            line.text = bytes.substr(start);
            start = bytes.size();
        } else {
            const bool crlf =
                bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
            line.eol = crlf ? "\r\n" : std::string(1, bytes[end]);
            line.text = bytes.substr(start, end - start);
            start = end + line.eol.size();
            if (!eolSeen) {
                c.eol = line.eol;
                eolSeen = true;
            }
        }
        c.lines.push_back(std::move(line));
    }
    return c;
}

std::string Join(const Content &c)
{
    std::string out;
    for (const Line &l : c.lines) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

bool ReadAll(const std::string &path, std::string *out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out->clear();
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        out->append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// Parsed files keyed by path and checked against the file's identity, size
// and modification time, so an edit by another process is always seen.
struct CacheEntry
{
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
    std::shared_ptr<const Content> content;
};

std::mutex &CacheMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, CacheEntry> &Cache()
{
    static std::map<std::string, CacheEntry> c;
    return c;
}

// Serialises every write of the process: the driver's monitor thread and the
// GUI thread both write settings.
std::mutex &WriteMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<const ValueIndex> BuildIndex(const Content &c)
{
    auto index = std::make_shared<ValueIndex>();
    std::unordered_map<std::string, std::string> *current = nullptr;
    for (const Line &line : c.lines) {
        const Parsed p = Classify(line.text);
        if (p.kind == Kind::Section) {
            // Only the first section of a name is ever read.
            const auto [it, added] = index->try_emplace(Folded(p.name));
            current = added ? &it->second : nullptr;
        } else if (p.kind == Kind::Key && current) {
            current->try_emplace(Folded(p.name), Unquote(p.value));
        }
    }
    return index;
}

std::shared_ptr<const Content> Load(const std::string &file)
{
    const std::string path = paths::FindExisting(file);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(CacheMutex());
        auto it = Cache().find(path);
        if (it != Cache().end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino
            && it->second.size == st.st_size && it->second.mtime.tv_sec == st.st_mtim.tv_sec
            && it->second.mtime.tv_nsec == st.st_mtim.tv_nsec) {
            return it->second.content;
        }
    }
    std::string bytes;
    if (!ReadAll(path, &bytes))
        return nullptr;
    Content parsed = Split(bytes);
    parsed.index = BuildIndex(parsed);
    auto content = std::make_shared<const Content>(std::move(parsed));
    // Only cache what matches the identity read before, and only files that
    // have rested a while: the file system's clock is coarse, so an edit made
    // in the same tick as this read could otherwise keep its old time stamp.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (static_cast<off_t>(bytes.size()) == st.st_size && now.tv_sec - st.st_mtim.tv_sec > 2) {
        std::lock_guard<std::mutex> lock(CacheMutex());
        if (Cache().size() > 64)
            Cache().clear();
        Cache()[path] = CacheEntry{st.st_dev, st.st_ino, st.st_size, st.st_mtim, content};
    }
    return content;
}

// Index of the first section line with this name, or -1.
int FindSection(const Content &c, const std::string &section)
{
    for (size_t i = 0; i < c.lines.size(); ++i) {
        const Parsed p = Classify(c.lines[i].text);
        if (p.kind == Kind::Section && SameNoCase(p.name, section))
            return static_cast<int>(i);
    }
    return -1;
}

// One past the last line of the section that starts at header.
size_t SectionEnd(const Content &c, size_t header)
{
    size_t i = header + 1;
    while (i < c.lines.size() && Classify(c.lines[i].text).kind != Kind::Section)
        ++i;
    return i;
}

bool FindValue(const Content &c, const std::string &section, const std::string &key,
               std::string *value)
{
    if (c.index) {
        const auto s = c.index->find(Folded(section));
        if (s == c.index->end())
            return false;
        const auto k = s->second.find(Folded(key));
        if (k == s->second.end())
            return false;
        *value = k->second;
        return true;
    }
    const int h = FindSection(c, section);
    if (h < 0)
        return false;
    const size_t end = SectionEnd(c, h);
    for (size_t i = h + 1; i < end; ++i) {
        const Parsed p = Classify(c.lines[i].text);
        if (p.kind == Kind::Key && SameNoCase(p.name, key)) {
            *value = Unquote(p.value);
            return true;
        }
    }
    return false;
}

bool HasLineBreak(const std::string &s) { return s.find_first_of("\r\n") != std::string::npos; }

// Replaces the file by new content: a temporary file in the same folder, then
// a rename, so the old file stays whole until the new one is complete.
bool Store(const std::string &target, const Content &c, const struct stat *old)
{
    return files::WriteReplacing(target, Join(c), old ? (old->st_mode & 07777) : 0644);
}

std::vector<std::string> Names(const std::shared_ptr<const Content> &c, const char *section)
{
    std::vector<std::string> names;
    if (!c)
        return names;
    auto add = [&names](const std::string &n) {
        for (const std::string &have : names) {
            if (SameNoCase(have, n))
                return;
        }
        names.push_back(n);
    };
    if (!section) {
        for (const Line &l : c->lines) {
            const Parsed p = Classify(l.text);
            if (p.kind == Kind::Section)
                add(p.name);
        }
        return names;
    }
    const int h = FindSection(*c, section);
    if (h < 0)
        return names;
    const size_t end = SectionEnd(*c, h);
    for (size_t i = h + 1; i < end; ++i) {
        const Parsed p = Classify(c->lines[i].text);
        if (p.kind == Kind::Key)
            add(p.name);
    }
    return names;
}

// Names as a list of zero-terminated texts closed by one more zero, cut to
// the buffer like the private-profile calls did.
uint32_t CopyList(const std::vector<std::string> &names, char *out, uint32_t size)
{
    std::string all;
    for (const std::string &n : names) {
        all += n;
        all += '\0';
    }
    if (size == 1) {
        out[0] = '\0';
        return 0;
    }
    if (all.size() + 1 <= size) {
        std::memcpy(out, all.data(), all.size());
        out[all.size()] = '\0';
        if (all.empty() && size > 1)
            out[1] = '\0';
        return static_cast<uint32_t>(all.size());
    }
    std::memcpy(out, all.data(), size - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return size - 2;
}

} // namespace

uint32_t ReadString(const char *section, const char *key, const char *defaultValue, char *out,
                    uint32_t size, const std::string &file)
{
    if (!out || size == 0)
        return 0;
    const auto content = Load(file);
    if (!section)
        return CopyList(Names(content, nullptr), out, size);
    if (!key)
        return CopyList(Names(content, section), out, size);
    std::string value;
    if (!content || !FindValue(*content, section, key, &value))
        value = defaultValue ? defaultValue : "";
    return static_cast<uint32_t>(bounded::Copy(out, size, value));
}

std::string ReadString(const std::string &file, const std::string &section, const std::string &key,
                       const std::string &defaultValue)
{
    const auto content = Load(file);
    std::string value;
    if (!content || !FindValue(*content, section, key, &value))
        return defaultValue;
    return value;
}

int32_t ReadInt(const std::string &file, const std::string &section, const std::string &key,
                int32_t defaultValue)
{
    const auto content = Load(file);
    std::string value;
    if (!content || !FindValue(*content, section, key, &value))
        return defaultValue;
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    if (i >= value.size() || value[i] < '0' || value[i] > '9')
        return defaultValue;
    // 32-bit arithmetic that wraps, as the settings files were written for.
    uint32_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        n = n * 10u + static_cast<uint32_t>(value[i] - '0');
    if (negative)
        n = 0u - n;
    return static_cast<int32_t>(n);
}

int32_t ReadInt(const char *section, const char *key, int32_t defaultValue, const std::string &file)
{
    if (!section || !key)
        return defaultValue;
    return ReadInt(file, section, key, defaultValue);
}

bool WriteString(const char *section, const char *key, const char *value, const std::string &file)
{
    if (!section || HasLineBreak(section) || (key && HasLineBreak(key)))
        return false;
    std::lock_guard<std::mutex> lock(WriteMutex());

    std::string target = paths::FindForWrite(file);
    if (target.empty())
        return false;
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode))
            return false;
        // A read-only settings file is not rewritten behind its owner's back.
        if ((st.st_mode & S_IWUSR) == 0)
            return false;
        char real[PATH_MAX];
        if (::realpath(target.c_str(), real))
            target = real;
    }

    Content c;
    if (exists) {
        std::string bytes;
        if (!ReadAll(target, &bytes))
            return false;
        c = Split(bytes);
    }

    // A line break in a value would start new lines of the file: the value
    // ends at the first one.
    std::string text;
    if (value) {
        text = value;
        text = text.substr(0, text.find_first_of("\r\n"));
    }

    const int h = FindSection(c, section);
    if (!key) {
        if (h < 0)
            return true;
        const size_t end = SectionEnd(c, h);
        c.lines.erase(c.lines.begin() + h, c.lines.begin() + end);
    } else if (h < 0) {
        if (!value)
            return true;
        if (!c.lines.empty() && c.lines.back().eol.empty())
            c.lines.back().eol = c.eol;
        c.lines.push_back({"[" + std::string(section) + "]", c.eol});
        c.lines.push_back({std::string(key) + "=" + text, c.eol});
    } else {
        size_t end = SectionEnd(c, h);
        size_t lastKey = h;
        bool changed = false;
        for (size_t i = h + 1; i < end;) {
            const Parsed p = Classify(c.lines[i].text);
            if (p.kind == Kind::Key && SameNoCase(p.name, key)) {
                if (!value) {
                    // Later copies would surface once the first is gone.
                    c.lines.erase(c.lines.begin() + i);
                    --end;
                    changed = true;
                    continue;
                }
                c.lines[i].text = p.name + "=" + text;
                changed = true;
                break;
            }
            if (p.kind == Kind::Key)
                lastKey = i;
            ++i;
        }
        if (!value && !changed)
            return true;
        if (value && !changed) {
            if (c.lines[lastKey].eol.empty())
                c.lines[lastKey].eol = c.eol;
            // The new line ends as the line before it does: that line end was
            // already followed by the next line's bytes, so the two cannot
            // run together into another line end (a lone CR before an empty
            // LF line would read back as one CR LF and lose a line).
            c.lines.insert(c.lines.begin() + lastKey + 1,
                           {std::string(key) + "=" + text, c.lines[lastKey].eol});
        }
    }
    if (!Store(target, c, exists ? &st : nullptr))
        return false;
    std::lock_guard<std::mutex> cacheLock(CacheMutex());
    Cache().erase(target);
    return true;
}

bool WriteString(const std::string &file, const std::string &section, const std::string &key,
                 const std::string &value)
{
    return WriteString(section.c_str(), key.c_str(), value.c_str(), file);
}

std::vector<std::string> SectionNames(const std::string &file)
{
    return Names(Load(file), nullptr);
}

std::vector<std::string> KeyNames(const std::string &file, const std::string &section)
{
    return Names(Load(file), section.c_str());
}

std::vector<std::pair<std::string, std::string>> SectionEntries(const std::string &file,
                                                                const std::string &section)
{
    std::vector<std::pair<std::string, std::string>> entries;
    const auto c = Load(file);
    if (!c)
        return entries;
    const int h = FindSection(*c, section);
    if (h < 0)
        return entries;
    const size_t end = SectionEnd(*c, h);
    for (size_t i = h + 1; i < end; ++i) {
        const Parsed p = Classify(c->lines[i].text);
        if (p.kind == Kind::Key)
            entries.emplace_back(p.name, Unquote(p.value));
    }
    return entries;
}

bool HasSection(const std::string &file, const std::string &section)
{
    const auto c = Load(file);
    return c && FindSection(*c, section) >= 0;
}

bool HasKey(const std::string &file, const std::string &section, const std::string &key)
{
    const auto c = Load(file);
    std::string value;
    return c && FindValue(*c, section, key, &value);
}

} // namespace ini
