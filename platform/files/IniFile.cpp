#include "platform/files/IniFile.h"

#include "platform/core/Cp1252.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/BoundedCopy.h"
#include "platform/files/FileKind.h"
#include "platform/files/PathHelper.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <memory>
#include <mutex>
#include <string_view>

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
// a name (with the line of its header) and the first key of a name in it, as
// a lookup finds them. Values are views into the lines of the content that
// holds the index, which is not changed once loaded (see Indexed).
struct SectionIndex
{
    size_t header = 0;
    int copies = 1; // sections of the name in the file; only the first is read
    std::unordered_map<std::string, std::string_view> values;
};
struct ValueIndex : std::unordered_map<std::string, SectionIndex>
{
    // Header lines of the first section of each name, in file order, and of
    // those whose name comes again: the section lists go by these, not over
    // the whole map.
    std::vector<size_t> order, repeated;
};

struct Content
{
    std::vector<Line> lines;
    std::string eol = "\r\n"; // used for lines we add
    // Set on loaded files only: every read of a value goes through it
    // instead of scanning the lines again.
    std::shared_ptr<const ValueIndex> index;
    // Found while the bytes are split, so that a reader that refuses damaged
    // files needs no second reading of them.
    Snapshot::Damage damage = Snapshot::Damage::None;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimView(std::string_view s)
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

// A line's parts as views into it: every line of every file read goes
// through here, and most need no copy of their parts.
struct ParsedView
{
    Kind kind = Kind::Other;
    std::string_view name, value;
};

ParsedView ClassifyView(const std::string &text)
{
    ParsedView p;
    const std::string_view t = TrimView(text);
    if (t.empty()) {
        p.kind = Kind::Blank;
    } else if (t[0] == ';') {
        p.kind = Kind::Comment;
    } else if (t[0] == '[') {
        p.kind = Kind::Section;
        const size_t close = t.find(']');
        p.name = TrimView(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else if (const size_t eq = t.find('='); eq != std::string::npos) {
        p.kind = Kind::Key;
        p.name = TrimView(t.substr(0, eq));
        p.value = TrimView(t.substr(eq + 1));
    }
    return p;
}

Parsed Classify(const std::string &text)
{
    const ParsedView v = ClassifyView(text);
    Parsed p;
    p.kind = v.kind;
    p.name = v.name;
    p.value = v.value;
    return p;
}

// Each byte as names are folded, by table: every key of every file read is
// folded.
const std::array<char, 256> &FoldTable()
{
    static const std::array<char, 256> folded = [] {
        std::array<char, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[size_t(c)] = static_cast<char>(platform::FoldCase1252(static_cast<unsigned char>(c)));
        return t;
    }();
    return folded;
}

// name folded into out, which is returned.
const std::string &FoldInto(std::string &out, std::string_view name)
{
    const std::array<char, 256> &folded = FoldTable();
    out.assign(name);
    for (char &c : out)
        c = folded[static_cast<unsigned char>(c)];
    return out;
}

// Whether name folds to folded.
bool FoldsTo(std::string_view name, std::string_view folded)
{
    if (name.size() != folded.size())
        return false;
    const std::array<char, 256> &table = FoldTable();
    for (size_t i = 0; i < name.size(); ++i)
        if (table[static_cast<unsigned char>(name[i])] != folded[i])
            return false;
    return true;
}

std::string Folded(std::string_view name)
{
    std::string out;
    FoldInto(out, name);
    return out;
}

std::string_view UnquoteView(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::string Unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return std::string(v.substr(1, v.size() - 2));
    return std::string(v);
}

// What each byte is to Split: text, a line end, or a byte that is no text.
enum ByteKind : uint8_t { kTextByte, kLineEnd, kControlByte };

const std::array<uint8_t, 256> &ByteKinds()
{
    static const std::array<uint8_t, 256> kinds = [] {
        std::array<uint8_t, 256> k{};
        for (int c = 0; c < 0x20; ++c)
            k[size_t(c)] = c == '\t' ? kTextByte : kControlByte;
        k['\r'] = k['\n'] = kLineEnd;
        k[0x7F] = kControlByte;
        return k;
    }();
    return kinds;
}

// A line that opens a section name and does not close it.
bool OpensSection(std::string_view line)
{
    size_t b = 0;
    while (b < line.size() && IsBlank(line[b]))
        ++b;
    return b < line.size() && line[b] == '[' && line.find(']', b) == std::string_view::npos;
}

// What makes a line no settings text, control telling whether it holds a
// byte that is no text.
Snapshot::Damage LineDamage(std::string_view text, bool control)
{
    return control              ? Snapshot::Damage::NotText
           : OpensSection(text) ? Snapshot::Damage::SectionNotClosed
                                : Snapshot::Damage::None;
}

// A line ends at CR LF, LF or a lone CR: files saved by old editors end their
// lines in CR alone, and read as one line they would lose every setting. Each
// line keeps its own line end, so a rewrite leaves the others byte for byte.
Content Split(const std::string &bytes)
{
    Content c;
    const std::array<uint8_t, 256> &kinds = ByteKinds();
    const size_t n = bytes.size();
    // Room for the lines at once, by the line ends of the usual kind.
    const size_t lf = size_t(std::count(bytes.begin(), bytes.end(), '\n'));
    c.lines.reserve(1 + (lf > 0 ? lf : size_t(std::count(bytes.begin(), bytes.end(), '\r'))));
    bool eolSeen = false;
    size_t start = 0;
    while (start < n) {
        // One look-up a byte: the common case, text, goes straight on.
        size_t end = start;
        bool control = false;
        for (; end < n; ++end) {
            const uint8_t kind = kinds[static_cast<unsigned char>(bytes[end])];
            if (kind == kLineEnd)
                break;
            control = control || kind == kControlByte;
        }
        Line line{std::string(bytes.data() + start, end - start), {}};
        if (c.damage == Snapshot::Damage::None)
            c.damage = LineDamage(line.text, control);
        if (end == n) {
            start = n;
        } else {
            const bool crlf = bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n';
            static const std::string kCrLf = "\r\n", kLf = "\n", kCr = "\r";
            line.eol = crlf ? kCrLf : bytes[end] == '\n' ? kLf : kCr;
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

// The first damage of lines, as Split finds it in their bytes.
Snapshot::Damage Damage(const Content &c)
{
    const std::array<uint8_t, 256> &kinds = ByteKinds();
    for (const Line &l : c.lines) {
        bool control = false;
        for (const char b : l.text)
            control = control || kinds[static_cast<unsigned char>(b)] == kControlByte;
        if (const Snapshot::Damage d = LineDamage(l.text, control); d != Snapshot::Damage::None)
            return d;
    }
    return Snapshot::Damage::None;
}

std::string Join(const Content &c)
{
    std::string out;
    // At its full size at once: growing a file of megabytes copies it again
    // at every step.
    size_t size = 0;
    for (const Line &l : c.lines)
        size += l.text.size() + l.eol.size();
    out.reserve(size);
    for (const Line &l : c.lines) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

bool ReadAll(const std::string &path, std::string *out) { return files::ReadWhole(path, out); }

// Parsed files keyed by their identity and checked against size and
// modification time, so an edit by another process is always seen.
struct CacheEntry
{
    off_t size;
    timespec mtime;
    std::shared_ptr<const Content> content;
};

std::mutex &CacheMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::pair<dev_t, ino_t>, CacheEntry> &Cache()
{
    static std::map<std::pair<dev_t, ino_t>, CacheEntry> c;
    return c;
}

void Remember(const struct stat &st, std::shared_ptr<const Content> content)
{
    std::lock_guard<std::mutex> lock(CacheMutex());
    if (Cache().size() > 64)
        Cache().clear();
    Cache()[{st.st_dev, st.st_ino}] = CacheEntry{st.st_size, st.st_mtim, std::move(content)};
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
    // Buckets for every section at once: a map grown one by one goes over
    // all its entries again at each step.
    size_t headers = 0;
    for (const Line &l : c.lines) {
        const size_t b = l.text.find_first_not_of(" \t");
        headers += b != std::string::npos && l.text[b] == '[' ? 1 : 0;
    }
    index->reserve(headers);
    std::unordered_map<std::string, std::string_view> *current = nullptr;
    for (size_t i = 0; i < c.lines.size(); ++i) {
        const ParsedView p = ClassifyView(c.lines[i].text);
        if (p.kind == Kind::Section) {
            // Only the first section of a name is ever read.
            const auto [it, added] = index->try_emplace(Folded(p.name));
            if (added) {
                it->second.header = i;
                index->order.push_back(i);
            } else if (++it->second.copies == 2) {
                index->repeated.push_back(it->second.header);
            }
            current = added ? &it->second.values : nullptr;
        } else if (p.kind == Kind::Key && current) {
            // Only the first key of a name is ever read.
            current->try_emplace(Folded(p.name), UnquoteView(p.value));
        }
    }
    return index;
}

// Lines with their index, which sees into them: built where the lines stay.
std::shared_ptr<const Content> Indexed(Content lines)
{
    auto content = std::make_shared<Content>(std::move(lines));
    content->index = BuildIndex(*content);
    return content;
}

// [ns] how long a file must have rested before its parse is kept. Local
// file systems stamp a change with this machine's clock at the kernel's tick
// (10 ms at most): once a tick has passed, any later change gets a later
// stamp. FAT stamps in steps of 2 s and a network share by another machine's
// clock: those wait 3 s. (A project copied just before the start is read
// often while the program starts.)
int64_t RestNeeded(const std::string &path)
{
    constexpr int64_t kLocal = 100'000'000, kOther = 3'000'000'000;
    struct statfs fs;
    if (::statfs(path.c_str(), &fs) != 0)
        return kOther;
    switch (fs.f_type) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 as well
    case TMPFS_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC: // stamped by the local file system under it
        return kLocal;
    default:
        return kOther;
    }
}

// Keys this thread has put off for a batch on this file are written first,
// so a read always sees what was written before it.
void FlushPending(const std::string &file);

std::shared_ptr<const Content> Load(const std::string &file)
{
    FlushPending(file);
    const std::string path = paths::FindExisting(file);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)
        || uint64_t(st.st_size) > kMaxFileBytes)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(CacheMutex());
        auto it = Cache().find({st.st_dev, st.st_ino});
        if (it != Cache().end() && it->second.size == st.st_size
            && it->second.mtime.tv_sec == st.st_mtim.tv_sec
            && it->second.mtime.tv_nsec == st.st_mtim.tv_nsec) {
            return it->second.content;
        }
    }
    std::string bytes;
    if (!ReadAll(path, &bytes))
        return nullptr;
    const std::shared_ptr<const Content> content = Indexed(Split(bytes));
    // Only cache what matches the identity read before, and only files that
    // have rested a while: the file system's clock is coarse, so an edit made
    // in the same tick as this read could otherwise keep its old time stamp.
    // (Files this program wrote itself are cached when written: see Store.)
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t rested = (int64_t(now.tv_sec) - st.st_mtim.tv_sec) * 1000000000LL
                           + (now.tv_nsec - st.st_mtim.tv_nsec);
    if (static_cast<off_t>(bytes.size()) == st.st_size && rested > RestNeeded(path))
        Remember(st, content);
    return content;
}

// Index of the first section line with this name, or -1.
int FindSection(const Content &c, const std::string &section)
{
    if (c.index) {
        const auto s = c.index->find(Folded(section));
        return s == c.index->end() ? -1 : static_cast<int>(s->second.header);
    }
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
        const auto k = s->second.values.find(Folded(key));
        if (k == s->second.values.end())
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

std::vector<std::string> Names(const std::shared_ptr<const Content> &c, const char *section)
{
    std::vector<std::string> names;
    if (!c)
        return names;
    std::unordered_set<std::string> seen;
    auto add = [&names, &seen](const std::string &n) {
        if (seen.insert(Folded(n)).second)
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

// A value ends at its first line break, so that it stays one line.
std::string OneLine(const char *value)
{
    return value ? std::string(value, std::strcspn(value, "\r\n")) : std::string();
}

// One write applied to a file's lines as the private-profile rules say: a
// null key deletes the section, a null value the key. False when nothing
// changed.
bool ApplyToContent(Content &c, const char *section, const char *key, const char *value)
{
    const std::string text = OneLine(value);
    const int h = FindSection(c, section);
    if (!key) {
        if (h < 0)
            return false;
        const size_t end = SectionEnd(c, h);
        c.lines.erase(c.lines.begin() + h, c.lines.begin() + end);
        return true;
    }
    if (h < 0) {
        if (!value)
            return false;
        if (!c.lines.empty() && c.lines.back().eol.empty())
            c.lines.back().eol = c.eol;
        c.lines.push_back({"[" + std::string(section) + "]", c.eol});
        c.lines.push_back({std::string(key) + "=" + text, c.eol});
        return true;
    }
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
            // A line that would stay as it is leaves the file untouched.
            std::string line = p.name + "=" + text;
            if (line == c.lines[i].text)
                return false;
            c.lines[i].text = std::move(line);
            return true;
        }
        if (p.kind == Kind::Key)
            lastKey = i;
        ++i;
    }
    if (!value)
        return changed;
    if (c.lines[lastKey].eol.empty())
        c.lines[lastKey].eol = c.eol;
    // The new line ends as the line before it does: that line end was
    // already followed by the next line's bytes, so the two cannot run
    // together into another line end (a lone CR before an empty LF line
    // would read back as one CR LF and lose a line).
    c.lines.insert(c.lines.begin() + lastKey + 1,
                   {std::string(key) + "=" + text, c.lines[lastKey].eol});
    return true;
}

// Where a write goes: the file found without case, through its links, and
// whether it may be written at all.
struct Target
{
    std::string path;
    bool exists = false;
    struct stat st = {};
};

bool ResolveTarget(const std::string &file, Target *t)
{
    t->path = paths::FindForWrite(file);
    if (t->path.empty())
        return false;
    t->exists = ::stat(t->path.c_str(), &t->st) == 0;
    if (t->exists) {
        // The caller says why with the file's own reason.
        if (!S_ISREG(t->st.st_mode)) {
            errno = S_ISDIR(t->st.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        // A read-only settings file is not rewritten behind its owner's back.
        if ((t->st.st_mode & S_IWUSR) == 0) {
            errno = EACCES;
            return false;
        }
        char real[PATH_MAX];
        if (::realpath(t->path.c_str(), real))
            t->path = real;
    }
    return true;
}

bool LoadTarget(const Target &t, Content *c)
{
    *c = Content();
    if (!t.exists)
        return true;
    if (uint64_t(t.st.st_size) > kMaxFileBytes)
        return false;
    std::string bytes;
    if (!ReadAll(t.path, &bytes))
        return false;
    *c = Split(bytes);
    return true;
}

// Replaces the file by new content: a temporary file in the same folder, then
// a rename, so the old file stays whole until the new one is complete. What
// was written is cached at once: the program reads back what it just wrote.
bool Store(const Target &t, const Content &c)
{
    const std::string bytes = Join(c);
    struct stat written;
    if (!files::WriteReplacing(t.path, bytes, t.exists ? (t.st.st_mode & 07777) : 0644, &written))
        return false;
    Remember(written, Indexed(Split(bytes)));
    return true;
}

// As Store, for lines that are already as a split of their bytes gives
// them (an Editor's): they are cached without a second split of a file of
// megabytes.
bool StoreSplit(const Target &t, Content c)
{
    const std::string bytes = Join(c);
    struct stat written;
    if (!files::WriteReplacing(t.path, bytes, t.exists ? (t.st.st_mode & 07777) : 0644, &written))
        return false;
    c.damage = Damage(c);
    // Copied side by side: left where the editor made them, between the
    // pieces it frees, they would keep the memory of the next large file
    // from being taken in one piece.
    Content fresh;
    fresh.eol = c.eol;
    fresh.damage = c.damage;
    fresh.lines.reserve(c.lines.size());
    for (const Line &l : c.lines)
        fresh.lines.push_back(l);
    c = Content();
    Remember(written, Indexed(std::move(fresh)));
    return true;
}

// The lines of a file grouped by section, with the first section of each
// name and the first key of each name in a section at hand, so that every
// write of a batch costs about the size of its own section, not of the file.
// Each write ends exactly as ApplyToContent followed by a fresh split of the
// joined bytes would: that is what writing key by key gives.
class Editor
{
public:
    explicit Editor(const Content &c)
    {
        m_blocks.emplace_back(); // the lines before the first section
        for (const Line &l : c.lines) {
            ELine e = Make(l.text, l.eol);
            if (e.kind == Kind::Section)
                AddBlock(std::move(e));
            else
                m_blocks.back().lines.push_back(std::move(e));
        }
    }

    Content Lines() const
    {
        Content c;
        for (const Block &b : m_blocks) {
            if (!b.alive)
                continue;
            for (const ELine &l : b.lines)
                c.lines.push_back({l.text, l.eol});
        }
        c.eol = FirstEol();
        return c;
    }

    // The lines, taken out of an editor that is done.
    Content TakeLines()
    {
        Content c;
        c.eol = FirstEol();
        size_t count = 0;
        for (const Block &b : m_blocks)
            count += b.alive ? b.lines.size() : 0;
        c.lines.reserve(count);
        for (Block &b : m_blocks) {
            if (!b.alive)
                continue;
            for (ELine &l : b.lines)
                c.lines.push_back({std::move(l.text), std::move(l.eol)});
        }
        m_blocks.clear();
        m_sections.clear();
        return c;
    }

    bool Apply(const char *section, const char *key, const char *value)
    {
        const std::string fs = Folded(section);
        const auto named = m_sections.find(fs);
        const bool found = named != m_sections.end() && !named->second.empty();
        if (!key) {
            if (!found)
                return false;
            m_blocks[named->second.front()].alive = false;
            named->second.erase(named->second.begin());
            m_eolKnown = false;
            return true;
        }
        const std::string text = OneLine(value);
        if (!found) {
            if (!value)
                return false;
            const std::string eol = FirstEol();
            ELine header = Make("[" + std::string(section) + "]", eol);
            ELine line = Make(std::string(key) + "=" + text, eol);
            if (header.kind != Kind::Section || header.folded != fs || !IsKey(line, key))
                return Slowly(section, key, value);
            if (ELine *last = LastLine(); last && last->eol.empty())
                last->eol = eol;
            AddBlock(std::move(header));
            // Room for the keys that usually follow, without growing by one.
            m_blocks.back().lines.reserve(4);
            m_blocks.back().lines.push_back(std::move(line));
            return true;
        }
        Block &b = m_blocks[named->second.front()];
        const std::string fk = Folded(key);
        const size_t k = KeyLine(b, fk);
        if (!value) {
            if (k == 0)
                return false;
            auto &lines = b.lines;
            for (size_t i = lines.size(); i-- > 1;) {
                if (lines[i].kind == Kind::Key && lines[i].folded == fk)
                    lines.erase(lines.begin() + i);
            }
            // A lone CR now before an empty LF line reads back as one CR LF.
            for (size_t i = 1; i < lines.size(); ++i) {
                if (lines[i - 1].eol == "\r" && lines[i].text.empty() && lines[i].eol == "\n") {
                    lines[i - 1].eol = "\r\n";
                    lines.erase(lines.begin() + i);
                }
            }
            b.keysKnown = false;
            m_eolKnown = false;
            return true;
        }
        if (k != 0) {
            ELine &l = b.lines[k];
            std::string line = l.name + "=" + text;
            if (line == l.text)
                return false;
            l.text = std::move(line);
            return true;
        }
        ELine line = Make(std::string(key) + "=" + text, "");
        if (!IsKey(line, key))
            return Slowly(section, key, value);
        const size_t last = LastKey(b);
        if (b.lines[last].eol.empty())
            b.lines[last].eol = FirstEol();
        line.eol = b.lines[last].eol;
        b.lines.insert(b.lines.begin() + last + 1, std::move(line));
        if (b.keysKnown) {
            b.firstKey.emplace(fk, last + 1);
            b.lastKey = last + 1;
        }
        return true;
    }

private:
    struct ELine
    {
        std::string text;
        std::string eol;
        Kind kind;
        std::string name;   // as written, trimmed
        std::string folded; // of name
    };
    struct Block
    {
        std::vector<ELine> lines; // a header first, but in the first block
        bool alive = true;
        bool keysKnown = false;
        std::unordered_map<std::string, size_t> firstKey;
        size_t lastKey = 0; // the header when there is no key
    };

    static ELine Make(std::string text, std::string eol)
    {
        const ParsedView p = ClassifyView(text);
        ELine e{{}, std::move(eol), p.kind, std::string(p.name), {}};
        if (p.kind == Kind::Section || p.kind == Kind::Key)
            e.folded = Folded(p.name);
        e.text = std::move(text); // after the views into it are used
        return e;
    }

    static bool IsKey(const ELine &l, const char *key)
    {
        return l.kind == Kind::Key && l.folded == Folded(key);
    }

    void AddBlock(ELine header)
    {
        m_sections[header.folded].push_back(m_blocks.size());
        m_blocks.emplace_back();
        m_blocks.back().lines.push_back(std::move(header));
    }

    // A block of a few lines is searched line by line: a map for each of
    // thousands of small sections costs more than it saves.
    static constexpr size_t kFewLines = 16;

    // The first key line of a name (folded) in the block; 0, the header's
    // place, when there is none.
    size_t KeyLine(Block &b, const std::string &folded)
    {
        if (b.lines.size() <= kFewLines) {
            for (size_t i = 1; i < b.lines.size(); ++i)
                if (b.lines[i].kind == Kind::Key && b.lines[i].folded == folded)
                    return i;
            return 0;
        }
        Keys(b);
        const auto k = b.firstKey.find(folded);
        return k == b.firstKey.end() ? 0 : k->second;
    }

    // The last key line of the block; 0, the header's place, when there is
    // none.
    size_t LastKey(Block &b)
    {
        if (b.lines.size() <= kFewLines) {
            for (size_t i = b.lines.size(); i-- > 1;)
                if (b.lines[i].kind == Kind::Key)
                    return i;
            return 0;
        }
        Keys(b);
        return b.lastKey;
    }

    void Keys(Block &b)
    {
        if (b.keysKnown)
            return;
        b.firstKey.clear();
        b.lastKey = 0;
        for (size_t i = 1; i < b.lines.size(); ++i) {
            if (b.lines[i].kind != Kind::Key)
                continue;
            b.firstKey.emplace(b.lines[i].folded, i);
            b.lastKey = i;
        }
        b.keysKnown = true;
    }

    ELine *LastLine()
    {
        for (size_t i = m_blocks.size(); i-- > 0;) {
            if (m_blocks[i].alive && !m_blocks[i].lines.empty())
                return &m_blocks[i].lines.back();
        }
        return nullptr;
    }

    // The line end of lines added to the file: its first line end.
    std::string FirstEol() const
    {
        if (m_eolKnown)
            return m_eol;
        m_eol = "\r\n";
        for (const Block &b : m_blocks) {
            if (!b.alive)
                continue;
            for (const ELine &l : b.lines) {
                if (!l.eol.empty()) {
                    m_eol = l.eol;
                    m_eolKnown = true;
                    return m_eol;
                }
            }
        }
        // No line end yet: a line added later may bring the first one.
        return m_eol;
    }

    // A name that would not read back as itself (blanks around it, a bracket
    // or a semicolon in front, an equals sign) changes how the file splits:
    // such a rare write goes the plain way over the whole file.
    bool Slowly(const char *section, const char *key, const char *value)
    {
        Content c = Lines();
        const bool changed = ApplyToContent(c, section, key, value);
        *this = Editor(Split(Join(c)));
        return changed;
    }

    std::vector<Block> m_blocks;
    // The blocks of each name, in file order. Most names have one: a plain
    // vector costs a small allocation where a deque costs two large ones.
    std::unordered_map<std::string, std::vector<size_t>> m_sections;
    mutable std::string m_eol;
    mutable bool m_eolKnown = false;
};

} // namespace

struct Batch::State
{
    struct Op
    {
        std::string section;
        bool hasKey;
        std::string key;
        bool hasValue;
        std::string value;
    };
    std::string file;      // as the caller named it
    std::string target;    // where it is written, as ResolveTarget gives it
    bool refused = false;  // the file may not be written
    bool failed = false;   // a store failed
    State *outer = nullptr; // a batch of the same file already open on this thread
    std::vector<Op> ops;
};

namespace {

// The open batches of this thread: plain WriteString calls on their files go
// into them, so that code that writes key by key through a file name joins
// the batch its caller opened.
thread_local std::vector<Batch::State *> t_batches;

Batch::State *OpenBatch(const std::string &file, const std::string *target)
{
    for (Batch::State *s : t_batches) {
        if (s->file == file || (target && s->target == *target))
            return s;
    }
    return nullptr;
}

// Applies the batch's writes to the file as it is now, under the write lock,
// and stores it once.
void Flush(Batch::State &s)
{
    if (s.ops.empty())
        return;
    std::lock_guard<std::mutex> lock(WriteMutex());
    Target t;
    Content c;
    if (!ResolveTarget(s.file, &t) || !LoadTarget(t, &c)) {
        s.failed = true;
        s.ops.clear();
        return;
    }
    Editor editor(c);
    bool changed = false;
    for (const Batch::State::Op &op : s.ops) {
        changed = editor.Apply(op.section.c_str(), op.hasKey ? op.key.c_str() : nullptr,
                               op.hasValue ? op.value.c_str() : nullptr)
                  || changed;
    }
    s.ops.clear();
    if (changed && !StoreSplit(t, editor.TakeLines()))
        s.failed = true;
}

void FlushPending(const std::string &file)
{
    if (t_batches.empty())
        return;
    Batch::State *s = OpenBatch(file, nullptr);
    if (!s) {
        Target t;
        if (!ResolveTarget(file, &t))
            return;
        s = OpenBatch(file, &t.path);
    }
    if (s)
        Flush(*s);
}

bool Defer(Batch::State &s, const char *section, const char *key, const char *value)
{
    if (s.refused)
        return false;
    s.ops.push_back({section, key != nullptr, key ? key : "", value != nullptr, value ? value : ""});
    return true;
}

} // namespace

Batch::Batch(const std::string &file)
    : m(std::make_unique<State>())
{
    m->file = file;
    Target t;
    m->refused = !ResolveTarget(file, &t);
    m->target = t.path;
    m->outer = OpenBatch(file, m->refused ? nullptr : &m->target);
    if (!m->outer)
        t_batches.push_back(m.get());
}

Batch::~Batch()
{
    for (size_t i = 0; i < t_batches.size(); ++i) {
        if (t_batches[i] == m.get()) {
            t_batches.erase(t_batches.begin() + i);
            break;
        }
    }
}

bool Batch::WriteString(const char *section, const char *key, const char *value)
{
    if (!section || HasLineBreak(section) || (key && HasLineBreak(key)))
        return false;
    return Defer(m->outer ? *m->outer : *m, section, key, value);
}

bool Batch::WriteString(const std::string &section, const std::string &key,
                        const std::string &value)
{
    return WriteString(section.c_str(), key.c_str(), value.c_str());
}

bool Batch::Commit()
{
    // A batch inside another one of the same file is written with it.
    if (m->outer)
        return !m->outer->refused;
    Flush(*m);
    return !m->refused && !m->failed;
}

namespace {

uint32_t CopyValue(const std::shared_ptr<const Content> &content, const char *section,
                   const char *key, const char *defaultValue, char *out, uint32_t size)
{
    if (!section)
        return CopyList(Names(content, nullptr), out, size);
    if (!key)
        return CopyList(Names(content, section), out, size);
    std::string value;
    if (!content || !FindValue(*content, section, key, &value))
        value = defaultValue ? defaultValue : "";
    return static_cast<uint32_t>(bounded::Copy(out, size, value));
}

} // namespace

uint32_t ReadString(const char *section, const char *key, const char *defaultValue, char *out,
                    uint32_t size, const std::string &file)
{
    if (!out || size == 0)
        return 0;
    return CopyValue(Load(file), section, key, defaultValue, out, size);
}

struct Snapshot::Data
{
    std::shared_ptr<const Content> content;
};

Snapshot::Snapshot(const std::string &file)
    : m(new Data{Load(file)})
{}

Snapshot::~Snapshot() = default;

bool Snapshot::Loaded() const { return m->content != nullptr; }

Snapshot::Damage Snapshot::FirstDamage() const
{
    return m->content ? m->content->damage : Damage::None;
}

bool Snapshot::Find(const std::string &section, const std::string &key,
                    std::string_view *value) const
{
    if (!m->content || !m->content->index)
        return false;
    const ValueIndex &index = *m->content->index;
    const auto s = index.find(Folded(section));
    if (s == index.end())
        return false;
    const auto k = s->second.values.find(Folded(key));
    if (k == s->second.values.end())
        return false;
    *value = k->second;
    return true;
}

void Snapshot::EachSection(const char *const keys[], size_t count,
                           const std::function<void(std::string_view section,
                                                    const std::string_view values[])> &each) const
{
    EachSection(keys, count,
                [&each](std::string_view section, const std::string_view values[], const bool[]) {
                    each(section, values);
                });
}

void Snapshot::EachSection(
    const char *const keys[], size_t count,
    const std::function<void(std::string_view section, const std::string_view values[],
                             const bool repeated[])> &each) const
{
    EachSection(keys, count,
                [&each](std::string_view section, const std::string_view values[], const bool[],
                        const bool repeated[], bool) { each(section, values, repeated); });
}

std::vector<std::pair<std::string_view, std::string_view>>
Snapshot::Entries(const std::string &section) const
{
    std::vector<std::pair<std::string_view, std::string_view>> entries;
    if (!m->content)
        return entries;
    const int h = FindSection(*m->content, section);
    if (h < 0)
        return entries;
    const std::vector<Line> &lines = m->content->lines;
    for (size_t l = size_t(h) + 1; l < lines.size(); ++l) {
        const ParsedView p = ClassifyView(lines[l].text);
        if (p.kind == Kind::Section)
            break;
        if (p.kind == Kind::Key)
            entries.emplace_back(p.name, p.value);
    }
    return entries;
}

void Snapshot::EachSection(
    const char *const keys[], size_t count,
    const std::function<void(std::string_view section, const std::string_view values[],
                             const bool found[], const bool repeated[], bool others)> &each) const
{
    if (!m->content || !m->content->index)
        return;
    const std::vector<Line> &lines = m->content->lines;
    std::vector<std::string> folded(count);
    for (size_t i = 0; i < count; ++i)
        FoldInto(folded[i], keys[i]);
    std::vector<std::string_view> values(count);
    const std::unique_ptr<bool[]> found(new bool[count]);
    const std::unique_ptr<bool[]> repeated(new bool[count]);
    // The lines of each section in turn, as the index was built from them:
    // they lie side by side, where the index's entries are scattered.
    for (const size_t header : m->content->index->order) {
        std::fill(values.begin(), values.end(), std::string_view());
        std::fill(found.get(), found.get() + count, false);
        std::fill(repeated.get(), repeated.get() + count, false);
        bool others = false;
        for (size_t l = header + 1; l < lines.size(); ++l) {
            const ParsedView p = ClassifyView(lines[l].text);
            if (p.kind == Kind::Section)
                break;
            if (p.kind != Kind::Key)
                continue;
            // Only the first key of a name is ever read.
            bool known = false;
            for (size_t i = 0; i < count; ++i) {
                if (!FoldsTo(p.name, folded[i]))
                    continue;
                known = true;
                if (found[i]) {
                    repeated[i] = true;
                } else {
                    values[i] = UnquoteView(p.value);
                    found[i] = true;
                }
            }
            others |= !known;
        }
        each(ClassifyView(lines[header].text).name, values.data(), found.get(), repeated.get(),
             others);
    }
}

bool Snapshot::HasSection(const std::string &section) const
{
    return m->content && FindSection(*m->content, section) >= 0;
}

uint32_t Snapshot::ReadString(const char *section, const char *key, const char *defaultValue,
                              char *out, uint32_t size) const
{
    if (!out || size == 0)
        return 0;
    return CopyValue(m->content, section, key, defaultValue, out, size);
}

namespace {

int32_t IntValue(const std::shared_ptr<const Content> &content, const std::string &section,
                 const std::string &key, int32_t defaultValue)
{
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

std::string StringValue(const std::shared_ptr<const Content> &content, const std::string &section,
                        const std::string &key, const std::string &defaultValue)
{
    std::string value;
    if (!content || !FindValue(*content, section, key, &value))
        return defaultValue;
    return value;
}

} // namespace

int32_t ReadInt(const std::string &file, const std::string &section, const std::string &key,
                int32_t defaultValue)
{
    return IntValue(Load(file), section, key, defaultValue);
}

std::string Snapshot::ReadString(const std::string &section, const std::string &key,
                                 const std::string &defaultValue) const
{
    return StringValue(m->content, section, key, defaultValue);
}

int32_t Snapshot::ReadInt(const std::string &section, const std::string &key,
                          int32_t defaultValue) const
{
    return IntValue(m->content, section, key, defaultValue);
}

std::vector<std::string> Snapshot::SectionNames() const
{
    if (!m->content || !m->content->index)
        return Names(m->content, nullptr);
    std::vector<std::string> names;
    names.reserve(m->content->index->order.size());
    for (const size_t line : m->content->index->order)
        names.emplace_back(ClassifyView(m->content->lines[line].text).name);
    return names;
}

size_t Snapshot::SectionCount() const
{
    return m->content && m->content->index ? m->content->index->order.size()
                                           : SectionNames().size();
}

std::vector<std::string> Snapshot::RepeatedSections() const
{
    std::vector<std::string> names;
    if (!m->content || !m->content->index)
        return names;
    std::vector<size_t> headers = m->content->index->repeated;
    std::sort(headers.begin(), headers.end());
    for (const size_t line : headers)
        names.emplace_back(ClassifyView(m->content->lines[line].text).name);
    return names;
}

std::string ReadString(const std::string &file, const std::string &section, const std::string &key,
                       const std::string &defaultValue)
{
    return StringValue(Load(file), section, key, defaultValue);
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
    if (!t_batches.empty()) {
        Batch::State *s = OpenBatch(file, nullptr);
        Target t;
        if (!s && ResolveTarget(file, &t))
            s = OpenBatch(file, &t.path);
        if (s)
            return Defer(*s, section, key, value);
    }
    std::lock_guard<std::mutex> lock(WriteMutex());
    Target t;
    Content c;
    if (!ResolveTarget(file, &t) || !LoadTarget(t, &c))
        return false;
    if (!ApplyToContent(c, section, key, value))
        return true; // nothing to change: the file stays as it is
    return Store(t, c);
}
bool WriteString(const std::string &file, const std::string &section, const std::string &key,
                 const std::string &value)
{
    return WriteString(section.c_str(), key.c_str(), value.c_str(), file);
}

std::string SizeReason(const std::string &file, uint64_t limit)
{
    const std::string path = paths::FindExisting(file);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || uint64_t(st.st_size) <= limit)
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "it is too large (%.1f MB; at most %.1f MB)",
                  double(st.st_size) / 1048576.0, double(limit) / 1048576.0);
    return text;
}

std::string SizeProblem(const std::string &file, const char *kind, uint64_t limit)
{
    const std::string path = paths::FindExisting(file);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || uint64_t(st.st_size) <= limit)
        return {};
    const auto mib = [](uint64_t bytes) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
        return std::string(text);
    };
    return "The " + std::string(kind) + " file " + paths::ForMessage(path) + " is too large ("
           + mib(uint64_t(st.st_size)) + "): a " + kind + " file may hold at most " + mib(limit)
           + ".";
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
