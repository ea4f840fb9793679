#pragma once
// The one INI engine of the system, with the private-profile rules that the
// settings files rely on:
//  - section and key names compared without case, first match wins;
//  - a missing file, section or key gives the caller's default;
//  - a value is cut to the caller's buffer (size - 1 bytes and a terminator);
//  - a changed key is rewritten in place, a new key goes at the end of its
//    section, a new section at the end of the file;
//  - every other line is kept byte for byte;
//  - writes go through a temporary file and a rename, under a process-wide
//    lock, so a reader on another thread never sees half a file.
// Texts are 8-bit (Windows-1252) byte strings; paths may use either separator
// and an existing file is found even when its stored name differs in case.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ini {

// Reads a value. Surrounding blanks of the value are removed, and a value in
// matching double or single quotes loses them. Returns the number of bytes
// copied to out (without the terminator). With size 0 nothing is copied.
uint32_t ReadString(const char *section, const char *key, const char *defaultValue, char *out,
                    uint32_t size, const std::string &file);
std::string ReadString(const std::string &file, const std::string &section, const std::string &key,
                       const std::string &defaultValue = {});

// Integer read: leading decimal digits of the value (an optional sign first),
// the default when the key is missing or does not start with a number.
int32_t ReadInt(const char *section, const char *key, int32_t defaultValue,
                const std::string &file);
int32_t ReadInt(const std::string &file, const std::string &section, const std::string &key,
                int32_t defaultValue);

// Writes key = value. A null value deletes the key; a null key deletes the
// whole section. Creates the file when it does not exist. Returns false when
// the file cannot be written (the old file is then untouched), when the file
// is read-only (no owner write permission) or when a name holds a line break;
// a value ends at its first line break, so that it stays one line.
bool WriteString(const char *section, const char *key, const char *value, const std::string &file);
bool WriteString(const std::string &file, const std::string &section, const std::string &key,
                 const std::string &value);

// Many writes to one file at once: the file is read once when the batch is
// committed, every write is applied in memory, and the result is stored once,
// atomically, with the same bytes that the same writes one by one give.
// While a batch is open, WriteString calls of this thread on its file go into
// it too, and a read of the file on this thread first stores what the batch
// holds. A batch opened while another of the same file is open on this
// thread joins it and is committed with it. Writes of a batch that is never
// committed are dropped.
class Batch
{
public:
    explicit Batch(const std::string &file);
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    // As the WriteString functions below; false only when the file may not be
    // written or a name holds a line break.
    bool WriteString(const char *section, const char *key, const char *value);
    bool WriteString(const std::string &section, const std::string &key,
                     const std::string &value);
    // Stores what was written so far. False when the file could not be
    // written: it is then as it was before the store.
    bool Commit();

    struct State;

private:
    std::unique_ptr<State> m;
};

// One reading of a file: found, checked and loaded once (through the same
// cache as the calls above), then answering lookups without going to the
// disk again. For readers that take many keys of one file in one pass; a
// change of the file after the load is seen by the next Snapshot.
class Snapshot
{
public:
    explicit Snapshot(const std::string &file);
    ~Snapshot();
    Snapshot(const Snapshot &) = delete;
    Snapshot &operator=(const Snapshot &) = delete;

    // Whether the file was read: it is there, a plain file within the limit
    // below, and could be read.
    bool Loaded() const;
    // The first thing, in file order, that makes the text no settings text:
    // a byte that is no text (a control character other than a tab, or
    // DEL), or a line that opens a section name and does not close it.
    enum class Damage { None, NotText, SectionNotClosed };
    Damage FirstDamage() const;

    // As the functions above of the same names, with the content loaded.
    bool HasSection(const std::string &section) const;
    // A value as ReadString gives it, seen in place: valid while the
    // snapshot lives. False when the section or key is missing.
    bool Find(const std::string &section, const std::string &key, std::string_view *value) const;
    // Every section that is read (the first of each name) in file order,
    // with the values of count keys of it seen in place as above, empty for
    // a key that is missing: for a reader that takes all sections of a kind,
    // one pass with no look-up of each section.
    void EachSection(const char *const keys[], size_t count,
                     const std::function<void(std::string_view section,
                                              const std::string_view values[])> &each) const;
    // As above; repeated[i] tells that the section holds the i-th key more
    // than once (only the first is read).
    void EachSection(
        const char *const keys[], size_t count,
        const std::function<void(std::string_view section, const std::string_view values[],
                                 const bool repeated[])> &each) const;
    // As above; found[i] tells that the section holds the i-th key (its value
    // may be empty), and others that it holds a key that is none of the count
    // keys.
    void EachSection(const char *const keys[], size_t count,
                     const std::function<void(std::string_view section,
                                              const std::string_view values[],
                                              const bool found[], const bool repeated[],
                                              bool others)> &each) const;
    // The key lines of the first section of that name, in file order: each
    // name and value as written, trimmed, the value not unquoted. Views valid
    // while the snapshot lives.
    std::vector<std::pair<std::string_view, std::string_view>>
    Entries(const std::string &section) const;
    uint32_t ReadString(const char *section, const char *key, const char *defaultValue,
                        char *out, uint32_t size) const;
    std::string ReadString(const std::string &section, const std::string &key,
                           const std::string &defaultValue = {}) const;
    int32_t ReadInt(const std::string &section, const std::string &key, int32_t defaultValue) const;
    std::vector<std::string> SectionNames() const;
    // How many sections are read: one for each name.
    size_t SectionCount() const;
    // The names of sections the file holds more than once, in file order:
    // only the first section of a name is ever read.
    std::vector<std::string> RepeatedSections() const;

    struct Data;

private:
    std::unique_ptr<const Data> m;
};

// Settings files are small by nature: a file larger than this is not read
// (its keys read as missing) and not rewritten, so that a damaged or foreign
// huge file cannot freeze the program.
constexpr uint64_t kMaxFileBytes = 16u * 1024u * 1024u; // [bytes]

// Empty when the file is missing or holds at most limit bytes; else the text
// that says so, naming the file, its kind (such as "project"), its size and
// the limit, for the caller's box.
std::string SizeProblem(const std::string &file, const char *kind, uint64_t limit);
// The same as a reason after the file's name ("it is too large (100.0 MB; at
// most 16.0 MB)"); empty when the file is missing or not above the limit.
std::string SizeReason(const std::string &file, uint64_t limit = kMaxFileBytes);

// Section names of a file in file order; key names of one section.
std::vector<std::string> SectionNames(const std::string &file);
std::vector<std::string> KeyNames(const std::string &file, const std::string &section);
// All key = value lines of a section, in order (keys as written).
std::vector<std::pair<std::string, std::string>> SectionEntries(const std::string &file,
                                                                const std::string &section);
bool HasSection(const std::string &file, const std::string &section);
bool HasKey(const std::string &file, const std::string &section, const std::string &key);

} // namespace ini
