// Reads every section and key of an arbitrary file, then writes one key and
// checks that the write reads back and left every other section as it was.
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

    // The same writes key by key and as one batch leave the same bytes: the
    // writes take their names from the file's own sections and keys, in any
    // letter case, with deletes among them.
    const std::string single = file + ".single";
    const std::string batched = file + ".batched";
    for (const std::string &copy : {single, batched}) {
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    struct Write
    {
        std::string section;
        std::string key;
        int kind; // 0 set, 1 delete key, 2 delete section
    };
    std::vector<Write> writes;
    unsigned step = size ? data[size - 1] : 0;
    for (const auto &[section, entries] : before) {
        if (section.find_first_of(std::string("\0\r\n", 3)) != std::string::npos)
            continue;
        std::string upper = section;
        for (char &c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        writes.push_back({(step & 1) ? upper : section, "Batch", 0});
        for (const auto &[key, value] : entries) {
            if (key.find_first_of(std::string("\0\r\n", 3)) != std::string::npos)
                continue;
            writes.push_back({section, key, int(step % 3 == 0)});
            step = step * 33 + 7;
        }
        if (step % 5 == 0)
            writes.push_back({section, "", 2});
    }
    // A few writes tell as much as many, and each one key by key costs a sync.
    if (writes.size() > 12)
        writes.resize(12);
    writes.push_back({"Batch New", "Key", 0});
    for (const Write &w : writes)
        ini::WriteString(w.section.c_str(), w.kind == 2 ? nullptr : w.key.c_str(),
                         w.kind == 0 ? "batch value" : nullptr, single);
    {
        ini::Batch batch(batched);
        for (const Write &w : writes)
            batch.WriteString(w.section.c_str(), w.kind == 2 ? nullptr : w.key.c_str(),
                              w.kind == 0 ? "batch value" : nullptr);
        if (!batch.Commit())
            std::abort();
    }
    const auto bytesOf = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    if (bytesOf(single) != bytesOf(batched))
        std::abort();
    return 0;
}
