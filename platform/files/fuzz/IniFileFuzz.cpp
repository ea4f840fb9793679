// Reads every section and key of an arbitrary file, then writes one key and
// checks that the write reads back and left every other section as it was;
// then the same writes and reads key by key and through a batch.
#include "platform/files/IniFile.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

const std::string &TempFile()
{
    static const std::string path = [] {
        // A memory file system where there is one: every write syncs.
        char shm[] = "/dev/shm/inifuzz.XXXXXX";
        char tmp[] = "/tmp/inifuzz.XXXXXX";
        char *folder = access("/dev/shm", W_OK) == 0 ? shm : tmp;
        if (!mkdtemp(folder))
            std::abort();
        return std::string(folder) + "/fuzz.ini";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &file = TempFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    std::vector<std::pair<std::string, Entries>> before;
    for (const std::string &section : ini::SectionNames(file)) {
        before.emplace_back(section, ini::SectionEntries(file, section));
        for (const std::string &key : ini::KeyNames(file, section)) {
            char small[4];
            ini::ReadString(section.c_str(), key.c_str(), "", small, sizeof small, file);
            ini::ReadInt(file, section, key, 0);
        }
    }
    char list[64];
    ini::ReadString(nullptr, nullptr, "", list, sizeof list, file);

    // Into the first section when there is one, else into a new one.
    const std::string target = before.empty() ? std::string("Fuzz") : before.front().first;
    // A name with a zero byte or a line break cannot be written.
    if (target.find_first_of(std::string("\0\r\n", 3)) != std::string::npos)
        return 0;
    const bool fresh = !before.empty() && !ini::HasKey(file, target, "FuzzKey");
    if (!ini::WriteString(file, target, "FuzzKey", "value 1"))
        std::abort();
    if (ini::ReadString(file, target, "FuzzKey") != "value 1")
        std::abort();
    for (const auto &[section, entries] : before) {
        if (ini::HasKey(file, section, "FuzzKey"))
            continue;
        if (ini::SectionEntries(file, section) != entries)
            std::abort();
    }
    // Taking a new key out again gives back the old file byte for byte; only
    // a last line that had no line end may have got one.
    if (fresh) {
        if (!ini::WriteString(target.c_str(), "FuzzKey", nullptr, file))
            std::abort();
        std::ifstream in(file, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const std::string old(reinterpret_cast<const char *>(data), size);
        const bool lineEndAdded =
            !old.empty() && old.back() != '\n' && old.back() != '\r'
            && (after == old + "\r\n" || after == old + "\n" || after == old + "\r");
        if (after != old && !lineEndAdded)
            std::abort();
    }

    // The same writes key by key and through one batch leave the same bytes,
    // and a read between them gives the same value either way. The names come
    // from the file's own sections and keys, in other letter case, padded or
    // with a character that makes them read back as another name; the values
    // are empty, quoted, padded or cut by a line break. Into the batch they go
    // by its own calls or by plain writes that join it, as the start-up's
    // settings writes do.
    const std::string single = file + ".single";
    const std::string batched = file + ".batched";
    for (const std::string &copy : {single, batched}) {
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    enum Kind { Set, DeleteKey, DeleteSection, Read };
    struct Step
    {
        std::string section;
        std::string key;
        Kind kind;
        std::string value;
        bool plain; // a plain write that joins the open batch
    };
    static const char *const kValues[] = {"batch value", "",      "\"quoted\"", "  padded  ",
                                          "'single'",    "UPPER", "two\nlines", " \"a\"=b; "};
    unsigned step = size ? data[size - 1] : 0;
    auto next = [&step] { return step = step * 1103515245u + 12345u, step >> 16; };
    auto variant = [&next](std::string name) {
        switch (next() % 8) {
        case 0:
            for (char &c : name)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            break;
        case 1:
            name = " " + name + " ";
            break;
        case 2:
            name = ";" + name;
            break;
        case 3:
            name = "[" + name;
            break;
        case 4:
            name += "=x";
            break;
        case 5:
            name += "]";
            break;
        default:
            break;
        }
        return name;
    };
    std::vector<Step> steps;
    for (const auto &[section, entries] : before) {
        if (section.find_first_of(std::string("\0\r\n", 3)) != std::string::npos)
            continue;
        steps.push_back({variant(section), variant("Batch"), Set, kValues[next() % 8], false});
        for (const auto &[key, value] : entries) {
            if (key.find_first_of(std::string("\0\r\n", 3)) != std::string::npos)
                continue;
            const unsigned pick = next();
            const Kind kind = pick % 4 == 0 ? DeleteKey : pick % 4 == 1 ? Read : Set;
            steps.push_back(
                {section, variant(key), kind, kValues[(pick >> 3) % 8], (pick >> 6) % 2 == 1});
            if (kind == Set && (pick >> 7) % 3 == 0)
                steps.push_back({variant(section), key, Read, {}, false});
        }
        if (next() % 5 == 0)
            steps.push_back({section, "", DeleteSection, {}, next() % 2 == 1});
        steps.push_back({section, variant("Batch"), Read, {}, false});
    }
    // A few writes tell as much as many, and each one key by key costs a sync.
    if (steps.size() > 16)
        steps.resize(16);
    steps.push_back({"Batch New", "Key", Set, kValues[next() % 8], next() % 2 == 1});
    steps.push_back({"batch new", "KEY", Read, {}, false});

    const auto read = [](const std::string &path, const Step &s) {
        char value[64];
        const uint32_t n =
            ini::ReadString(s.section.c_str(), s.key.c_str(), "(none)", value, sizeof value, path);
        return std::string(value, n);
    };
    std::vector<std::string> readSingly;
    for (const Step &s : steps) {
        if (s.kind == Read)
            readSingly.push_back(read(single, s));
        else
            ini::WriteString(s.section.c_str(), s.kind == DeleteSection ? nullptr : s.key.c_str(),
                             s.kind == Set ? s.value.c_str() : nullptr, single);
    }
    std::vector<std::string> readBatched;
    {
        ini::Batch batch(batched);
        for (const Step &s : steps) {
            const char *key = s.kind == DeleteSection ? nullptr : s.key.c_str();
            const char *value = s.kind == Set ? s.value.c_str() : nullptr;
            if (s.kind == Read)
                readBatched.push_back(read(batched, s));
            else if (s.plain)
                ini::WriteString(s.section.c_str(), key, value, batched);
            else
                batch.WriteString(s.section.c_str(), key, value);
        }
        if (!batch.Commit())
            std::abort();
    }
    if (readSingly != readBatched)
        std::abort();
    const auto bytesOf = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    if (bytesOf(single) != bytesOf(batched))
        std::abort();
    return 0;
}

// The engine keeps parsed files in a process-wide cache that outlives each
// input, so libFuzzer would take every input for a possible leak and run a
// full leak check after it: that alone makes files of real size crawl. The
// engine's leaks are the address-sanitized test suite's job.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static std::vector<char *> arguments;
    for (int i = 0; i < *argc; ++i) {
        if (std::string((*argv)[i]).rfind("-detect_leaks=", 0) == 0)
            return 0;
        arguments.push_back((*argv)[i]);
    }
    static char noLeakCheck[] = "-detect_leaks=0";
    arguments.push_back(noLeakCheck);
    arguments.push_back(nullptr);
    *argc = int(arguments.size()) - 1;
    *argv = arguments.data();
    return 0;
}
