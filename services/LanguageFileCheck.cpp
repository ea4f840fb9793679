// The start-up's check of the installed language files against the texts the
// program is delivered with: a file cut short or overwritten in part still
// serves what it holds, and the user is told once which file lacks what.
#include "services/LanguageFileCheck.h"

#include "services/DeliveredTexts.h"
#include "platform/files/FileKind.h"
#include "platform/files/IniFile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using TextKey = std::pair<std::string, std::string>; // section, key; upper case

std::string Upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Calls take(section, line) for each line of a language file's bytes that
// is neither blank, a comment nor a section head: the line trimmed, its
// section as written.
template <typename Take>
void ForEachEntryLine(const std::string &bytes, Take take)
{
    std::string section;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = Trimmed(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            section = Trimmed(line.substr(1, line.find(']') - 1));
            continue;
        }
        take(section, line);
    }
}

struct Text
{
    TextKey upper;   // section, key; upper case
    TextKey written; // section, key; as written
    std::string value;
};

// The texts of a language file's bytes in file order, each once, as the
// look-ups take them (the first of a key wins): keys with a value.
std::vector<Text> TextsOf(const std::string &text)
{
    std::vector<Text> texts;
    std::set<TextKey> seen;
    ForEachEntryLine(text, [&](const std::string &section, const std::string &line) {
        const size_t equals = line.find('=');
        const std::string value =
            equals == std::string::npos ? std::string() : Trimmed(line.substr(equals + 1));
        if (value.empty())
            return;
        const std::string key = Trimmed(line.substr(0, equals));
        const TextKey upper{Upper(section), Upper(key)};
        if (seen.insert(upper).second)
            texts.push_back({upper, {section, key}, value});
    });
    return texts;
}

std::vector<Text> DeliveredTexts()
{
    return TextsOf(
        std::string(reinterpret_cast<const char *>(kDeliveredTexts), kDeliveredTextsSize));
}

// The last text of a file that ends whole, when it is the start of the
// delivered text of its key and not all of it: a file cut inside its last
// text and given a line end again (by an editor, or a copy that ends lines)
// lacks no key, yet shows that text cut.
const Text *CutLastText(const std::string &file, const std::vector<Text> &delivered)
{
    struct stat st = {};
    std::string bytes;
    if (::stat(file.c_str(), &st) != 0 || st.st_size <= 0
        || uint64_t(st.st_size) > ini::kMaxFileBytes || !files::ReadWhole(file, &bytes))
        return nullptr;
    // The last line with a text, not the last new key: a key given twice
    // keeps its first value for the look-ups, and the cut is in the second.
    std::string lastSection, lastLine;
    ForEachEntryLine(bytes, [&](const std::string &section, const std::string &line) {
        lastSection = section;
        lastLine = line;
    });
    const size_t equals = lastLine.find('=');
    if (equals == std::string::npos)
        return nullptr;
    const TextKey upper{Upper(lastSection), Upper(Trimmed(lastLine.substr(0, equals)))};
    const std::string value = Trimmed(lastLine.substr(equals + 1));
    for (const Text &text : delivered)
        if (text.upper == upper)
            return !value.empty() && value.size() < text.value.size()
                           && text.value.compare(0, value.size(), value) == 0
                       ? &text
                       : nullptr;
    return nullptr;
}

// Texts a file holds as the look-ups read it: keys with a value.
void AddKeys(const std::string &file, std::set<TextKey> &keys)
{
    if (file.empty())
        return;
    for (const std::string &section : ini::SectionNames(file))
        for (const auto &[key, value] : ini::SectionEntries(file, section))
            if (!value.empty())
                keys.insert({Upper(section), Upper(Trimmed(key))});
}

// Where the file stops being text, or npos; and whether its last line ends.
// A text file of ours holds no zero or control bytes but tab, line ends,
// form feed and the old end-of-file mark.
size_t FirstNonText(const std::string &file, bool &lastLineEnds)
{
    lastLineEnds = true;
    const int fd = files::OpenToRead(file);
    if (fd < 0)
        return std::string::npos;
    char buffer[65536];
    size_t offset = 0, found = std::string::npos;
    char last = '\n';
    while (offset < ini::kMaxFileBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n && found == std::string::npos; ++i) {
            const unsigned char c = static_cast<unsigned char>(buffer[i]);
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1a)
                found = offset + size_t(i);
        }
        last = buffer[n - 1];
        offset += size_t(n);
    }
    ::close(fd);
    lastLineEnds = last == '\n';
    return found;
}

} // namespace

std::string LanguageFileDamage(const std::string &languageFile,
                               const std::string &secondLanguageFile)
{
    std::vector<std::string> problems;
    bool lastLineEnds = true;
    const size_t nonText = FirstNonText(languageFile, lastLineEnds);
    if (nonText != std::string::npos)
        problems.push_back("from byte " + std::to_string(nonText) + " on it is not text");
    else if (!lastLineEnds)
        // Every line of ours ends: a last one without its end was cut, and
        // the text in it may be cut too.
        problems.push_back("it ends in the middle of a line");
    const auto delivered = DeliveredTexts();
    if (problems.empty())
        if (const Text *cut = CutLastText(languageFile, delivered))
            problems.push_back("its last text [" + cut->written.first + "] "
                               + cut->written.second + " is cut short");

    // Each text may come from the main or the second language file, as the
    // look-ups take it.
    std::set<TextKey> present;
    AddKeys(languageFile, present);
    AddKeys(secondLanguageFile, present);
    size_t missing = 0;
    const TextKey *first = nullptr;
    for (const Text &text : delivered) {
        if (present.count(text.upper))
            continue;
        if (missing++ == 0)
            first = &text.written;
    }
    if (missing > 0) {
        char text[600];
        std::snprintf(text, sizeof text,
                      "%zu of the program's %zu texts are missing, the first of them [%s] %s",
                      missing, delivered.size(), first->first.c_str(), first->second.c_str());
        problems.push_back(text);
    }
    if (problems.empty())
        return {};
    std::string reasons = problems[0];
    for (size_t i = 1; i < problems.size(); ++i)
        reasons += ", and " + problems[i];
    return "Language support text file  " + languageFile + "  is damaged: " + reasons
           + ". The program goes on with the texts it holds; the others show as their keys.";
}
