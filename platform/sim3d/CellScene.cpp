// The control's own content of the cell file: section [Scene] and one section
// [SceneObject<n>] per object, written before the system's sections and kept
// apart from them. The control also reads the system's sections that tell it
// how the cell is wired and how it looks: [Axes1], [DigitalI/O1], [General].
#include "Lx3DSimControl.h"

#include "CellFileKeys.h"
#include "TextFormat.h"

#include "platform/core/Cp1252.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileFaults.h"
#include "platform/files/FileKind.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/files/SaveGuard.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_set>

namespace sim3d {

namespace {

constexpr const char *kSceneSection = "Scene";
constexpr const char *kObjectPrefix = "SceneObject";

std::string Hex(const uint8_t *bytes, size_t n)
{
    static const char *digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

void FromHex(std::string_view s, uint8_t *bytes, size_t n)
{
    auto val = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : 0;
    };
    for (size_t i = 0; i < n && 2 * i + 1 < s.size(); ++i)
        bytes[i] = uint8_t(val(s[2 * i]) << 4 | val(s[2 * i + 1]));
}

// A word as the cell's numbers are written, digits with a point among them
// and a sign in front, read at once: up to 15 digits, the digits and their
// power of ten are both exact as doubles, and their quotient is rounded as
// a full parse rounds it. False for any other word.
bool PlainDecimal(const char *p, const char *end, double &v)
{
    const bool negative = p < end && *p == '-';
    p += negative ? 1 : 0;
    uint64_t digits = 0;
    int count = 0, after = -1;
    for (; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits = digits * 10 + uint64_t(*p - '0');
            if (++count > 15)
                return false;
            after += after >= 0 ? 1 : 0;
        } else if (*p == '.' && after < 0 && count > 0) {
            after = 0;
        } else {
            return false;
        }
    }
    if (count == 0 || after == 0)
        return false;
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    v = double(digits) / kTens[after < 0 ? 0 : after];
    v = negative ? -v : v;
    return true;
}

// The words of a value as numbers, each read as ParseDouble reads a word (a
// word that is none gives 0), in place: a large cell has tens of thousands
// of these values, and a string per word cost more than the rest of a load.
// The first kMost are kept; count is that of all words.
struct Numbers
{
    static constexpr size_t kMost = 16;
    double values[kMost] = {};
    size_t count = 0;

    explicit Numbers(std::string_view text)
    {
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        const char *p = text.data();
        const char *const end = p + text.size();
        while (p < end) {
            while (p < end && blank(*p))
                ++p;
            if (p == end)
                break;
            const char *word = p;
            while (p < end && !blank(*p))
                ++p;
            if (*word == '+')
                ++word;
            double v = 0;
            if (!PlainDecimal(word, p, v)) {
                const auto r = std::from_chars(word, p, v);
                // "nan" and "inf" parse as numbers but place nothing anywhere.
                v = r.ec == std::errc() && r.ptr != word && std::isfinite(v) ? v : 0;
            }
            if (count < kMost)
                values[count] = v;
            ++count;
        }
    }
    // The i-th word's number; 0 past the words.
    double operator[](size_t i) const { return i < kMost ? values[i] : 0.0; }
};

// A blank or a quotation mark at an end of a value: the file's reading
// drops the blank, and a value in quotes loses them.
bool IsNameEndMark(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '"' || c == '\''; }

// True for a name that an object's record holds and that a save writes
// back as itself.
bool ObjectNameFits(std::string_view name)
{
    return name.size() <= kLongestObjectName && !IsNameEndMark(name.front())
           && !IsNameEndMark(name.back());
}

// [SceneObject<n>], n in digits; names compare without case, as sections do.
bool IsObjectSection(std::string_view name)
{
    const std::string_view prefix = kObjectPrefix;
    return name.size() > prefix.size()
           && name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos
           && SameCellName(name.substr(0, prefix.size()), prefix);
}

// The keys of an object that the load reads.
enum { kName, kType, kData, kCarried, kPlace, kKeys };
constexpr const char *kObjectKeys[kKeys] = {"Name", "Type", "Data", "Carried", "Place"};
// Those and the keys the host writes into an object's settings, as one pass
// over the sections looks for them.
constexpr size_t kSettingsKeys = std::size(kCellSettingsKeys);
constexpr std::array<const char *, kKeys + kSettingsKeys> kSeenKeys = [] {
    std::array<const char *, kKeys + kSettingsKeys> keys{};
    std::copy(std::begin(kObjectKeys), std::end(kObjectKeys), keys.begin());
    std::copy(std::begin(kCellSettingsKeys), std::end(kCellSettingsKeys), keys.begin() + kKeys);
    return keys;
}();

// An object section and its keys, seen in the snapshot.
struct ObjectSection
{
    uint64_t number = 0;
    std::string_view name;
    std::string_view values[kKeys];
    bool repeated[kKeys] = {}; // the key is written more than once
    bool others = false;       // it holds keys of none of these names
};

// A key's place among the keys of an object section that are read; -1: none.
int ObjectKey(std::string_view key)
{
    const auto known = std::find_if(std::begin(kObjectKeys), std::end(kObjectKeys),
                                    [key](const char *k) { return SameCellName(key, k); });
    return known == std::end(kObjectKeys) ? -1 : int(known - std::begin(kObjectKeys));
}

// The keys the host writes into a section, as known below takes them: the
// host writes them all first, so that what it does not know follows them.
auto HostKeys(std::string section)
{
    return [section = std::move(section)](std::string_view key) {
        return IsCellFileKey(section, key) ? 0 : -1;
    };
}

// The keys of a section that known does not take, in their order, each
// with the known key it followed (known gives a key's place among the keys
// of the section that are read, -1 for a key it does not know); a name
// written twice keeps its first (the only one read), and findings say so.
template <typename Known>
std::vector<SceneObject::KeptKey> OtherKeys(const ini::Snapshot &cell, std::string_view section,
                                            const Known &known, std::vector<std::string> &findings)
{
    std::vector<SceneObject::KeptKey> kept;
    int after = -1;
    for (const auto &[key, value] : cell.Entries(std::string(section))) {
        if (const int place = known(key); place >= 0) {
            after = place;
            continue;
        }
        if (std::any_of(kept.begin(), kept.end(), [key = key](const SceneObject::KeptKey &k) {
                return SameCellName(k.key, key);
            })) {
            findings.push_back("[" + std::string(section) + "] holds the key " + std::string(key)
                               + " more than once: only the first is read");
            continue;
        }
        kept.push_back({after, std::string(key), std::string(value)});
    }
    return kept;
}

// The sections of a cell file as one pass over the snapshot sees them.
struct CellSections
{
    // Every object section, in the order of their numbers (file order among
    // equal ones). [Scene] ObjectCount is written for the reader's
    // information only: a count that is missing, or smaller or larger than
    // the sections, must not lose an object or invent one.
    std::vector<ObjectSection> objects;
    // Every other section, in file order.
    std::vector<std::string_view> others;
    // Those of them, but the file's own, that hold a key the host does not
    // write into an object's settings, by folded name: most cells have none,
    // and an object whose name is not here has no keys of its settings to
    // keep.
    std::unordered_set<std::string> settingsOthers;
};

std::string FoldedName(std::string_view name)
{
    std::string folded(name);
    for (char &c : folded)
        c = char(platform::FoldCase1252(static_cast<unsigned char>(c)));
    return folded;
}

CellSections ReadSections(const ini::Snapshot &cell)
{
    CellSections sections;
    sections.objects.reserve(cell.SectionCount());
    cell.EachSection(
        kSeenKeys.data(), kSeenKeys.size(),
        [&sections](std::string_view name, const std::string_view values[], const bool found[],
                    const bool repeated[], bool others) {
            if (!IsObjectSection(name)) {
                sections.others.push_back(name);
                // An object's key names are no machine's: the host keeps them.
                if ((others || std::any_of(found, found + kKeys, [](bool f) { return f; }))
                    && !IsCellFileSection(name))
                    sections.settingsOthers.insert(FoldedName(name));
                return;
            }
            ObjectSection &o = sections.objects.emplace_back();
            // A machine's key names are no object's: the object keeps them.
            o.others = others || std::any_of(found + kKeys, found + kSeenKeys.size(),
                                             [](bool f) { return f; });
            for (size_t i = std::string_view(kObjectPrefix).size(); i < name.size(); ++i)
                o.number = std::min<uint64_t>(o.number * 10 + uint64_t(name[i] - '0'), UINT32_MAX);
            o.name = name;
            std::copy(values, values + kKeys, o.values);
            std::copy(repeated, repeated + kKeys, o.repeated);
        });
    // Cells are written in the order of their numbers: most need no sort.
    const auto before = [](const auto &a, const auto &b) { return a.number < b.number; };
    if (!std::is_sorted(sections.objects.begin(), sections.objects.end(), before))
        std::stable_sort(sections.objects.begin(), sections.objects.end(), before);
    return sections;
}

// The names or indexes taken so far, in one block of slots: a set of nodes
// costs an allocation and a scattered read for each of tens of thousands of
// objects. Holds up to the count it is made for.
template <typename T>
class TakenSet
{
public:
    explicit TakenSet(size_t most)
        : m_slots(std::bit_ceil(2 * most + 2))
        , m_used(m_slots.size(), 0)
        , m_mask(m_slots.size() - 1)
    {}
    bool Contains(const T &v) const { return m_used[find(v)] != 0; }
    // False when it was there already.
    bool Insert(const T &v)
    {
        const size_t i = find(v);
        if (m_used[i])
            return false;
        m_used[i] = 1;
        m_slots[i] = v;
        return true;
    }

private:
    size_t find(const T &v) const
    {
        size_t i = std::hash<T>{}(v)&m_mask;
        while (m_used[i] && !(m_slots[i] == v))
            i = (i + 1) & m_mask;
        return i;
    }
    std::vector<T> m_slots;
    std::vector<uint8_t> m_used;
    size_t m_mask;
};

// What a word of a number value must hold: a real (a place, a size, an
// angle, the camera), an integer of the record, or a colour (COLORREF, or -1
// for any, as older programs wrote it).
enum class Range { Real, Integer, Colour };

// False for a word that reads as a number the cell cannot keep: not finite,
// or past the range of what it holds. A word that is no number at all reads
// as 0, as ever.
bool WordInRange(std::string_view word, Range range)
{
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    double v = 0;
    const char *const end = word.data() + word.size();
    if (!PlainDecimal(word.data(), end, v)) {
        const auto r = std::from_chars(word.data(), end, v);
        if (r.ec == std::errc::result_out_of_range)
            return false;
        if (r.ec != std::errc() || r.ptr == word.data())
            return true;
    }
    if (!std::isfinite(v))
        return false;
    switch (range) {
    case Range::Real:
        return std::fabs(v) <= kLargestCellNumber;
    case Range::Integer:
        return v > double(INT32_MIN) - 1 && v < double(INT32_MAX) + 1;
    case Range::Colour:
        return v > double(INT32_MIN) - 1 && v < double(UINT32_MAX) + 1;
    }
    return true;
}

// Empty when every word of the value that is read is in its range; else
// the section, the key and the word.
std::string ValueProblem(std::string_view section, const char *key, std::string_view value,
                         std::initializer_list<Range> ranges)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t p = 0;
    for (const Range range : ranges) {
        while (p < value.size() && blank(value[p]))
            ++p;
        if (p == value.size())
            break;
        const size_t start = p;
        while (p < value.size() && !blank(value[p]))
            ++p;
        std::string_view word = value.substr(start, p - start);
        if (WordInRange(word, range))
            continue;
        std::string shown(word.substr(0, 40));
        if (word.size() > shown.size())
            shown += "...";
        return "[" + std::string(section) + "] " + key + " holds " + shown
               + ", not a number the cell can hold";
    }
    return {};
}

} // namespace

std::string CellValuesProblem(const ini::Snapshot &cell)
{
    constexpr auto R = Range::Real, I = Range::Integer;
    // The floor and the camera are read only with all their words.
    for (const auto &[key, count] : {std::pair{"FloorSize", 2}, std::pair{"Camera", 6}}) {
        std::string_view value;
        if (cell.Find(kSceneSection, key, &value) && Numbers(value).count == size_t(count))
            if (std::string problem =
                    ValueProblem(kSceneSection, key, value,
                                 count == 2 ? std::initializer_list<Range>{R, R}
                                            : std::initializer_list<Range>{R, R, R, R, R, R});
                !problem.empty())
                return problem;
    }
    std::string problem;
    const char *const keys[] = {"Place", "Data"};
    cell.EachSection(keys, 2, [&problem](std::string_view name, const std::string_view values[]) {
        if (!problem.empty() || !IsObjectSection(name))
            return;
        problem = ValueProblem(name, "Place", values[0], {R, R, R, R});
        if (problem.empty())
            problem = ValueProblem(name, "Data", values[1],
                                   {I, R, R, R, R, I, I, I, I, I, I, Range::Colour});
    });
    return problem;
}

int16_t Lx3DSimControl::LoadScene(const std::string &path)
{
    if (path.empty()) {
        clearScene();
        m_cellPath.clear();
        return 1;
    }
    return loadFile(path, true) ? 1 : 0;
}

bool Lx3DSimControl::loadFile(const std::string &path, bool announce)
{
    const std::string file = paths::FindExisting(path);
    if (path.empty() || !paths::FileExists(file))
        return false;
    // One reading of the file for its check and all its keys: going to the
    // disk for each key of thousands of objects would cost more than the
    // scene itself.
    const ini::Snapshot cell(file);
    // A damaged file is refused before the scene is cleared: the cell that is
    // open stays as it was.
    if (!CellFileProblem(file, cell).empty())
        return false;
    clearScene();
    m_cellPath = path;
    const Numbers floor(cell.ReadString(kSceneSection, "FloorSize"));
    if (floor.count == 2)
        SetFloorSize(float(floor[0]), float(floor[1]));
    m_originShown = cell.ReadInt(kSceneSection, "ShowOrigin", 0) != 0;
    const Numbers cam(cell.ReadString(kSceneSection, "Camera"));
    if (cam.count == 6) {
        CameraRecord r;
        for (int i = 0; i < 6; ++i)
            r.values[i] = float(cam[i]);
        MoveCamera(&r);
    }
    // The names and indexes taken so far: the scene was cleared above, so
    // these are all there is, and a large cell loads in linear time.
    const CellSections read = ReadSections(cell);
    const std::vector<ObjectSection> &sections = read.objects;
    // Every name of the file first, so that a name the record cannot hold
    // takes another that no object of the file has.
    TakenSet<std::string_view> names(2 * sections.size()); // seen in the snapshot
    std::vector<std::string_view> given(sections.size());  // empty: left out
    size_t unfit = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        const std::string_view name = sections[i].values[kName];
        if (name.empty() || !names.Insert(name)) {
            // An object needs a name of its own; the host says which are left out.
            m_leftOutSections.emplace_back(sections[i].name);
            continue;
        }
        given[i] = name;
        unfit += ObjectNameFits(name) ? 0 : 1;
    }
    // A name the record cannot hold, or that a save would not write back as
    // itself, is not cut into another object's name: cut and mended at its
    // ends, it takes a mark of its own when that name is taken. What the file
    // wires to the old name is wired to the new one.
    std::vector<std::string> newNames;
    newNames.reserve(unfit); // the set holds views into these
    std::map<std::string, std::string, std::less<>> renamed;
    for (size_t i = 0; i < sections.size(); ++i) {
        const std::string_view name = given[i];
        if (name.empty() || ObjectNameFits(name))
            continue;
        const auto cut = [name](size_t size, const std::string &tail) {
            std::string s = std::string(name.substr(0, size)) + tail;
            for (char *end : {&s.front(), &s.back()})
                if (IsNameEndMark(*end))
                    *end = '_';
            return s;
        };
        std::string other = cut(kLongestObjectName, {});
        for (int mark = 2; names.Contains(other); ++mark) {
            const std::string tail = "~" + FormatInt(mark);
            other = cut(kLongestObjectName - tail.size(), tail);
        }
        names.Insert(newNames.emplace_back(std::move(other)));
        given[i] = newNames.back();
        renamed.emplace(name, newNames.back());
        m_namesInFile.emplace(newNames.back(), name);
        m_loadFindings.push_back(
            "the name \"" + std::string(name) + "\" of [" + std::string(sections[i].name) + "] "
            + (name.size() > kLongestObjectName
                   ? "is longer than " + FormatInt(kLongestObjectName) + " characters"
                   : std::string("would not read back from the file as written"))
            + ": the object is " + newNames.back());
    }
    TakenSet<int32_t> indexes(sections.size());
    m_objects.reserve(sections.size());
    int32_t topIndex = 0; // as NewObjectIndex finds it, without a pass over the objects
    for (size_t i = 0; i < sections.size(); ++i) {
        const ObjectSection &section = sections[i];
        if (given[i].empty())
            continue;
        const std::string_view *values = section.values;
        // Only the first of a key written twice is read, and a save keeps only it.
        for (size_t k = 0; k < kKeys; ++k)
            if (section.repeated[k])
                m_loadFindings.push_back("[" + std::string(section.name) + "] holds the key "
                                         + kObjectKeys[k]
                                         + " more than once: only the first is read");
        lxObjectData r = EmptyObjectRecord();
        SetRecordName(r, std::string(given[i]));
        SetRecordType(r, std::string(values[kType]));
        const Numbers d(values[kData]);
        auto at = [&](size_t i) { return d[i]; };
        r.index = r.index2 = int32_t(at(0));
        r.size1 = float(at(1));
        r.size2 = float(at(2));
        r.size3 = float(at(3));
        r.length = float(at(4));
        r.parts = int32_t(at(5));
        r.stand = int32_t(at(6));
        r.io = int32_t(at(7));
        r.showName = int32_t(at(8));
        r.showEnvironment = int32_t(at(9));
        r.material = int32_t(at(10));
        r.color = int32_t(int64_t(at(11)));
        uint8_t carried[28] = {};
        FromHex(values[kCarried], carried, sizeof carried);
        std::copy(carried, carried + 4, r.carried84);
        std::copy(carried + 4, carried + 8, r.carried112);
        std::copy(carried + 8, carried + 28, r.carried120);
        if (r.index <= 0 || indexes.Contains(r.index))
            r.index = r.index2 = topIndex >= 32767 ? 0 : topIndex + 1;
        indexes.Insert(r.index);
        topIndex = std::max(topIndex, r.index);
        const Numbers p(values[kPlace]);
        auto pa = [&](size_t i) { return p[i]; };
        SceneObject *object = addObject(r, {pa(0), pa(1), pa(2)}, pa(3));
        if (object && section.others)
            object->keptKeys = OtherKeys(cell, section.name, ObjectKey, m_loadFindings);
        // The section of its settings under the name the file gives it (a
        // machine's): what the host does not write there goes with the object.
        const std::string_view settings = values[kName];
        if (object && !read.settingsOthers.empty()
            && read.settingsOthers.count(FoldedName(settings)))
            for (auto &k : OtherKeys(cell, settings, HostKeys(std::string(settings)),
                                     m_loadFindings))
                object->keptSettings.emplace_back(std::move(k.key), std::move(k.value));
    }
    // A section name written twice: only the first is ever read, by this
    // control as by every reader of the file, so the second copy's object
    // is not in the cell. The host says so, as for an object without a name.
    for (const std::string &section : cell.RepeatedSections())
        if (IsObjectSection(section))
            m_leftOutSections.push_back(section);
    // What this program does not know stays for the save: keys of [Scene],
    // and sections that are neither the file's own nor an object's settings.
    constexpr const char *kSceneKeys[] = {"ObjectCount", "FloorSize", "ShowOrigin", "Camera"};
    for (const auto &[key, value] : cell.Entries(kSceneSection))
        if (std::none_of(std::begin(kSceneKeys), std::end(kSceneKeys),
                         [key = key](const char *k) { return SameCellName(key, k); })
            && std::none_of(m_keptSceneKeys.begin(), m_keptSceneKeys.end(),
                            [key = key](const auto &k) { return SameCellName(k.first, key); }))
            m_keptSceneKeys.emplace_back(key, value);
    for (const std::string_view section : read.others) {
        // Of the system's own sections, the keys the host does not write.
        if (IsCellSystemSection(section)) {
            std::vector<std::pair<std::string, std::string>> entries;
            for (auto &k : OtherKeys(cell, section, HostKeys(std::string(section)), m_loadFindings))
                entries.emplace_back(std::move(k.key), std::move(k.value));
            if (!entries.empty())
                m_keptSections.emplace_back(section, std::move(entries));
            continue;
        }
        // An object's settings (a machine's) go with the object, above.
        if (names.Contains(section) || IsCellFileSection(section))
            continue;
        auto &kept = m_keptSections.emplace_back();
        kept.first = section;
        for (const auto &[key, value] : cell.Entries(kept.first))
            kept.second.emplace_back(key, value);
    }
    readCellKeys(cell);
    if (!renamed.empty()) {
        const auto rename = [&renamed](std::string &name) {
            if (const auto it = renamed.find(name); it != renamed.end())
                name = it->second;
        };
        for (auto &[k, name] : m_axisObjects)
            rename(name);
        for (auto *wiring : {&m_inputWiring, &m_outputWiring})
            for (auto &[k, wire] : *wiring)
                rename(wire.first);
    }
    ResetModel();
    if (announce)
        for (const auto &o : m_objects)
            notice(kNoticeObjectPlaced, o->record.index & 0xFFFF);
    return true;
}

void Lx3DSimControl::readCellKeys(const ini::Snapshot &cell)
{
    m_axisObjects.clear();
    for (int k = 1; k <= 8; ++k) {
        const std::string name = cell.ReadString("Axes1", "Axis" + FormatInt(k));
        if (!name.empty())
            m_axisObjects[k] = name;
    }
    auto wiring = [&](const char *prefix, std::map<int, std::pair<std::string, int>> &out) {
        out.clear();
        for (int k = 1; k <= 32; ++k) {
            std::string object, index;
            long long signal = 0;
            if (SplitWiring(cell.ReadString("DigitalI/O1", prefix + FormatInt(k)), object, index)
                && ParseInt(index, signal))
                out[k] = {object, int(signal)};
        }
    };
    wiring("IN", m_inputWiring);
    wiring("OUT", m_outputWiring);

    ReadCellEnvironment(cell, m_environment);
}

int16_t Lx3DSimControl::SaveScene(const std::string &path)
{
    if (path.empty())
        return 0;
    const std::string file = paths::FindForWrite(path);
    bool ok = true;
    // Sections of an earlier save, read before the batch holds any write.
    const std::vector<std::string> earlier = ini::SectionNames(file);
    // Every key below goes into one write of the file.
    ini::Batch batch(file);
    // [Scene] heads a new file, so that a cell saved afresh reads like the
    // cells written by hand: the scene's summary first, then its objects.
    int count = 0;
    for (const auto &o : m_objects)
        count += o->dynamic ? 0 : 1;
    // A number the next opening would refuse is not written: the save fails.
    bool inRange = true;
    const auto real = [&inRange](double v, int decimals) {
        inRange = inRange && std::isfinite(v) && std::fabs(v) <= kLargestCellNumber;
        return FormatFixed(v, decimals);
    };
    CameraRecord cam;
    ReadCamera(&cam);
    std::string camText;
    for (int i = 0; i < 6; ++i)
        camText += (i ? " " : "") + real(cam.values[i], 3);
    ok = ini::WriteString(file, kSceneSection, "ObjectCount", FormatInt(count)) && ok;
    ok = ini::WriteString(file, kSceneSection, "FloorSize",
                          real(m_floor[0], 3) + " " + real(m_floor[1], 3))
         && ok;
    ok = ini::WriteString(file, kSceneSection, "ShowOrigin", m_originShown ? "1" : "0") && ok;
    ok = ini::WriteString(file, kSceneSection, "Camera", camText) && ok;
    for (const auto &[key, value] : m_keptSceneKeys)
        ok = ini::WriteString(file, kSceneSection, key, value) && ok;
    // Objects of an earlier save that are gone must not come back.
    for (const std::string &section : earlier)
        if (IsObjectSection(section))
            ok = ini::WriteString(section.c_str(), nullptr, nullptr, file) && ok;
    int n = 0;
    for (const auto &o : m_objects) {
        if (o->dynamic)
            continue;
        const std::string section = kObjectPrefix + FormatInt(++n);
        const lxObjectData &r = o->record;
        // The places and counts of the loaded cell, not of a running simulation.
        const std::string place = real(o->homePosition.x, 4) + " " + real(o->homePosition.y, 4)
                                  + " " + real(o->homePosition.z, 4) + " " + real(o->homeAngle, 2);
        std::string data = FormatInt(r.index);
        for (float v : {r.size1, r.size2, r.size3, r.length})
            data += " " + real(v, 4);
        for (int32_t v :
             {o->homeParts, r.stand, r.io, r.showName, r.showEnvironment, r.material, r.color})
            data += " " + FormatInt(v);
        uint8_t carried[28];
        std::copy(r.carried84, r.carried84 + 4, carried);
        std::copy(r.carried112, r.carried112 + 4, carried + 4);
        std::copy(r.carried120, r.carried120 + 20, carried + 8);
        // The keys this program does not know stay where they stood.
        const auto kept = [&](int after) {
            for (const SceneObject::KeptKey &k : o->keptKeys)
                if (k.after == after)
                    ok = ini::WriteString(file, section, k.key, k.value) && ok;
        };
        kept(-1);
        const std::pair<int, std::string> keys[] = {{kName, o->name()},
                                                    {kType, o->type()},
                                                    {kPlace, place},
                                                    {kData, data},
                                                    {kCarried, Hex(carried, sizeof carried)}};
        for (const auto &[key, value] : keys) {
            ok = ini::WriteString(file, section, kObjectKeys[key], value) && ok;
            kept(key);
        }
    }
    if (!inRange) {
        errno = ERANGE;
        return 0; // the batch ends unwritten
    }
    ok = batch.Commit() && ok;
    if (ok)
        m_cellPath = path;
    return ok ? 1 : 0;
}

int16_t Lx3DSimControl::SaveCell(const std::string &path,
                                 const std::function<bool(const std::string &file)> &addKeys,
                                 const std::string &journalFolder, files::Recovery *recovered)
{
    m_saveProblem.clear();
    if (path.empty())
        return 0;
    // A symbolic link stays one: the cell it names is replaced.
    const std::string target = files::FileToReplace(paths::FindForWrite(path));
    // A save that a kill cut short (of either program: they keep their
    // journals together) is finished first, or its recovery would later take
    // this save's cell for its own new file and put the old one back.
    // One that cannot be finished holds this save only when it names the cell.
    files::Recovery finished = files::RecoverCutSaves(journalFolder);
    const bool unfinished = !finished.Holding({target}).empty();
    if (recovered)
        *recovered = std::move(finished);
    if (unfinished) {
        errno = EBUSY;
        return 0;
    }
    // The journal names the cell before any temporary file of its save is
    // made: a kill leaves nothing that the next start does not find.
    files::SaveGuard guard(journalFolder, files::SaveGuard::Turn::Taken);
    // A cell another save put in place while this one ran is left by the
    // undo: the caller says so with the failure.
    guard.OnUndo([&guard, recovered] {
        if (recovered)
            recovered->left = guard.Left();
    });
    // Only a file is replaced: a pipe or a device at the name stays as it
    // is, and the caller says what stands there (a folder fails the rename).
    struct stat there;
    const bool folder = ::stat(target.c_str(), &there) == 0 && S_ISDIR(there.st_mode);
    if (std::string kind = folder ? std::string() : files::NotAFile(target); !kind.empty()) {
        m_saveProblem = std::move(kind);
        errno = EINVAL;
        return 0;
    }
    if (!guard.Begin({target})) {
        journalFailed(guard, target);
        return 0;
    }
    files::RemoveStaleTemporaries(target);
    std::string temp = files::TemporaryPattern(target);
    if (files::InjectedFault(files::FileStep::OpenForWrite, target) != 0)
        return 0;
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return 0;
    // The new file takes the old one's permissions, or the usual ones.
    struct stat old;
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    mode_t mode = 0644;
    if (replacing) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = ::fchmod(fd, mode | S_IWUSR) == 0;
    ok = ::close(fd) == 0 && ok;

    // The scene, the caller's keys and the camera places in one write.
    ini::Batch batch(temp);
    const std::string previousPath = m_cellPath;
    ok = ok && SaveScene(temp) == 1;
    m_cellPath = previousPath;
    ok = ok && (!addKeys || addKeys(temp));
    // What this program does not know, after the caller's keys: keys of the
    // system's sections, and sections of other names unless an object of
    // that name has its settings there now; then keys of objects' settings.
    for (const auto &[section, entries] : m_keptSections) {
        const std::string &name = section; // a binding cannot be captured by every compiler
        if (!IsCellSystemSection(name)
            && std::any_of(m_objects.begin(), m_objects.end(),
                           [&name](const auto &o) { return SameCellName(o->name(), name); }))
            continue;
        for (const auto &[key, value] : entries)
            ok = ok && ini::WriteString(temp, section, key, value);
    }
    for (const auto &o : m_objects)
        if (!o->dynamic)
            for (const auto &[key, value] : o->keptSettings)
                ok = ok && ini::WriteString(temp, o->name(), key, value);
    // The main program's camera positions belong to the cell, as they stand
    // now in its file: a copy under another name takes them along. A cell
    // without a file keeps those of the file it replaces.
    std::string positions = replacing ? target : std::string();
    if (!m_cellPath.empty()) {
        const std::string own = paths::FindExisting(m_cellPath);
        positions = paths::FileExists(own) && files::NotAFile(own).empty() ? own : std::string();
    }
    if (ok && !positions.empty()) {
        for (const auto &[key, value] : ini::SectionEntries(positions, "CAMERAPOS"))
            ok = ok && ini::WriteString(temp, "CAMERAPOS", key, value);
    }
    ok = batch.Commit() && ok;
    ok = ok && (mode & S_IWUSR || ::chmod(temp.c_str(), mode) == 0);
    ok = ok && files::SaveGuard::Placing(temp, target) == 0
         && files::InjectedFault(files::FileStep::Rename, target) == 0
         && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return 0;
    }
    if (!guard.Commit()) {
        journalFailed(guard, target);
        return 0;
    }
    m_cellPath = path;
    return 1;
}

void Lx3DSimControl::journalFailed(const files::SaveGuard &guard, const std::string &target)
{
    // The journal lies in the data folder, not beside the cell: a full or
    // read-only data folder is named, not the cell's disk; a cell the other
    // program is saving is said in words.
    const int error = errno != 0 ? errno : EIO;
    if (guard.JournalFailed() || error == EBUSY)
        m_saveProblem = guard.FailureText(error);
    errno = error;
}

} // namespace sim3d
