// Every text the main program looks up by a literal section and key has an
// English text: a missing one shows its key instead of words.
#include "platform/files/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Key = std::pair<std::string, std::string>; // section, key; both upper case

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

std::string readFile(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Section and key names of an INI text; names compare without case, as the
// look-up does.
std::set<Key> iniKeys(const std::string &text)
{
    std::set<Key> keys;
    std::istringstream lines(text);
    std::string line, section;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            section = upper(line.substr(1, line.find(']') - 1));
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        // The reader trims the blanks around a key's name.
        std::string key = line.substr(0, equals);
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
        keys.insert({section, upper(key)});
    }
    return keys;
}

// Look-ups with a literal section and key, and the dialog tables whose keys
// a literal section is applied to.
std::vector<std::pair<Key, std::string>> literalLookUps(const fs::path &file)
{
    const std::string source = readFile(file);
    const std::string where = file.filename().string();
    std::vector<std::pair<Key, std::string>> found;
    static const std::regex direct(
        R"re(\b(?:GetText|LanguageText)\(\s*"([^"]+)"\s*,\s*"([^"]+)")re");
    for (std::sregex_iterator it(source.begin(), source.end(), direct), end; it != end; ++it)
        found.push_back({{upper((*it)[1]), upper((*it)[2])}, where});

    static const std::regex applied(
        R"re(SetDialogTexts\(\s*\w+\s*,\s*"([^"]+)"\s*,\s*(\w+)\s*\))re");
    for (std::sregex_iterator it(source.begin(), source.end(), applied), end; it != end; ++it) {
        const std::string section = upper((*it)[1]);
        found.push_back({{section, "CAPTION"}, where});
        const std::regex table("DialogTextEntry\\s+" + (*it)[2].str()
                               + "\\s*\\[\\s*\\]\\s*=\\s*\\{([^;]*)\\};");
        // The same table name may serve several dialogs of a file: the one
        // defined last before the call is meant.
        std::string body;
        bool defined = false;
        for (std::sregex_iterator t(source.begin(), source.end(), table), end; t != end; ++t) {
            if (t->position() > it->position())
                break;
            body = (*t)[1];
            defined = true;
        }
        EXPECT_TRUE(defined) << where << " " << (*it)[2];
        static const std::regex key(R"re("([^"]+)")re");
        for (std::sregex_iterator k(body.begin(), body.end(), key), end; k != end; ++k)
            found.push_back({{section, upper((*k)[1])}, where});
    }
    return found;
}

} // namespace

TEST(LanguageTexts, EveryLiteralLookUpHasAnEnglishText)
{
    const fs::path top = KESTRANE_SOURCE_DIR;
    std::set<Key> english = iniKeys(readFile(top / "data/program/KSTR.ENG"));
    const std::set<Key> second = iniKeys(readFile(top / "data/program/KSTR1.ENG"));
    english.insert(second.begin(), second.end());
    ASSERT_GT(english.size(), 100u);

    std::vector<std::pair<Key, std::string>> lookUps;
    for (const char *folder : {"shell", "programs", "services"}) {
        for (const auto &entry : fs::recursive_directory_iterator(top / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".h")
                continue;
            for (auto &found : literalLookUps(entry.path()))
                lookUps.push_back(std::move(found));
        }
    }
    // Looked up where no literal pair shows: the buttons of every dialog the
    // service fills in, and the always-on-top item of the window menu.
    for (const char *key : {"OK", "CANCEL", "ALWONTOP", "TITERRBOX"})
        lookUps.push_back({{"APPLICATIONSTRINGS", key}, "services"});
    ASSERT_GT(lookUps.size(), 20u) << "the scan found too few look-ups to mean anything";

    for (const auto &[key, where] : lookUps)
        EXPECT_TRUE(english.count(key))
            << "[" << key.first << "] " << key.second << " of " << where;
}

namespace {

// Calls that always look a text up by (section, key); the section may follow
// one argument of another kind (the look-up's source).
const std::set<std::string> kLookUps = {
    "GetText",  "LanguageText", "GetLanguageText", "ErrorBox", "ShowCheckMessage",
    "FormatInts", "m_texts",    "m_text",          "texts"};
// Names that look texts up in some files and read settings or do other
// things in others: taken as look-ups when the first text names a section
// of a language file.
const std::set<std::string> kMaybeLookUps = {"Text", "text", "T", "title"};
// Helpers whose section is not written where they look up.
const std::map<std::string, std::string> kFixedSections = {{"TreeText", "TREEOBJECTS"}};

struct Program
{
    std::vector<const char *> folders;
    std::vector<const char *> languageFiles;
};

// A named text constant of a file ("kSection", "kErrors") and its values;
// class constants of the same name may have several.
std::multimap<std::string, std::string> textConstants(const std::string &source)
{
    std::multimap<std::string, std::string> found;
    static const std::regex constant(R"re(\b(k[A-Z]\w*)(?:\[\])?\s*=\s*"([A-Za-z_]\w*)")re");
    for (std::sregex_iterator it(source.begin(), source.end(), constant), end; it != end; ++it)
        found.insert({(*it)[1], (*it)[2]});
    return found;
}

// The text between the brace at `open` and its partner.
std::string bodyAt(const std::string &source, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < source.size(); ++i) {
        if (source[i] == '{')
            ++depth;
        else if (source[i] == '}' && --depth == 0)
            return source.substr(open, i - open);
    }
    return source.substr(open);
}

struct LookUp
{
    std::vector<std::string> sections; // upper case; any of them may hold the key
    std::string key;                   // upper case
    std::string where;
};

class SourceScan
{
public:
    SourceScan(const fs::path &file, const std::set<std::string> &languageSections)
        : m_where(file.filename().string())
        , m_sections(languageSections)
    {
        m_source = readFile(file);
        // Class constants live in the header of the same name.
        fs::path header = file;
        header.replace_extension(".h");
        m_constants = textConstants(m_source + (header != file ? readFile(header) : ""));
    }

    std::vector<LookUp> lookUps()
    {
        directCalls();
        helpers();
        dialogTables();
        return std::move(m_found);
    }

private:
    std::vector<std::string> sectionsOf(const std::string &literal, const std::string &constant)
    {
        std::vector<std::string> sections;
        if (!literal.empty())
            sections.push_back(upper(literal));
        for (auto [it, end] = m_constants.equal_range(constant); it != end; ++it)
            sections.push_back(upper(it->second));
        EXPECT_FALSE(sections.empty()) << m_where << ": no text for " << constant;
        return sections;
    }
    bool isLookUp(const std::string &name, const std::string &section) const
    {
        return kLookUps.count(name) || (kMaybeLookUps.count(name) && m_sections.count(section));
    }

    // name("Section", "Key" or name(source, kSection, "Key"
    void directCalls()
    {
        static const std::regex call(R"re(\b(\w+)\s*\(\s*(?:[a-z]\w*\s*,\s*)?)re"
                                     R"re((?:"([A-Za-z_][\w ]*)"|(k[A-Z]\w*))\s*,\s*"([^"]*)")re");
        for (std::sregex_iterator it(m_source.begin(), m_source.end(), call), end; it != end;
             ++it) {
            const std::string name = (*it)[1];
            if (kFixedSections.count(name)) {
                m_found.push_back({{kFixedSections.at(name)}, upper((*it)[2]), m_where});
                continue;
            }
            if (!kLookUps.count(name) && !kMaybeLookUps.count(name))
                continue;
            const std::vector<std::string> sections = sectionsOf((*it)[2], (*it)[3]);
            if (!sections.empty() && isLookUp(name, sections.front()))
                m_found.push_back({sections, upper((*it)[4]), m_where});
        }
    }

    // A helper of the file that passes its first argument as the key of a
    // look-up in a section of its own: each call with a literal key.
    void helpers()
    {
        static const std::regex definition(
            R"re((?:\b(\w+)\s*\(|\bauto\s+(\w+)\s*=\s*\[[^\]]*\]\s*\()\s*(?:const\s+)?)re"
            R"re((?:char\s*\*|std::string\s*&|std::string_view|QString\s*&)\s*)re"
            R"re((\w+)[^)]*\)[^;{]*\{)re");
        for (std::sregex_iterator it(m_source.begin(), m_source.end(), definition), end;
             it != end; ++it) {
            const std::string helper = (*it)[1].matched ? (*it)[1] : (*it)[2];
            const std::string parameter = (*it)[3];
            const std::string body =
                bodyAt(m_source, size_t(it->position() + it->length() - 1));
            const std::regex inner(R"re(\b(\w+)\s*\(\s*(?:"(\w+)"|(k[A-Z]\w*))\s*,\s*)re"
                                   + parameter + R"re(\b)re");
            std::smatch use;
            if (!std::regex_search(body, use, inner))
                continue;
            const std::string name = use[1];
            if (!kLookUps.count(name) && !kMaybeLookUps.count(name))
                continue;
            const std::vector<std::string> sections = sectionsOf(use[2], use[3]);
            if (sections.empty() || !isLookUp(name, sections.front()))
                continue;
            const std::regex calls("\\b" + helper + R"re(\s*\(\s*"([^"]+)"\s*[,)])re");
            for (std::sregex_iterator c(m_source.begin(), m_source.end(), calls), cend; c != cend;
                 ++c)
                m_found.push_back({sections, upper((*c)[1]), m_where + " (" + helper + ")"});
        }
    }

    // The dialogs whose texts come from a table of keys and a section.
    void dialogTables()
    {
        static const std::regex applied(
            R"re(\b(?:SetTexts|SetDialogTexts)\(\s*(?:\w+\s*,\s*)?)re"
            R"re((?:"(\w+)"|(k[A-Z]\w*))\s*,\s*(\w+)\s*\))re");
        for (std::sregex_iterator it(m_source.begin(), m_source.end(), applied), end; it != end;
             ++it) {
            const std::vector<std::string> sections = sectionsOf((*it)[1], (*it)[2]);
            const std::regex table("DialogTextEntry\\s+" + (*it)[3].str()
                                   + "\\s*\\[\\s*\\]\\s*=\\s*\\{([^;]*)\\};");
            // The same table name may serve several dialogs of a file: the
            // one defined last before the call is meant.
            std::string body;
            bool defined = false;
            for (std::sregex_iterator t(m_source.begin(), m_source.end(), table), tend;
                 t != tend && t->position() < it->position(); ++t) {
                body = (*t)[1];
                defined = true;
            }
            EXPECT_TRUE(defined) << m_where << " " << (*it)[3];
            m_found.push_back({sections, "CAPTION", m_where});
            static const std::regex key(R"re("([^"]+)")re");
            for (std::sregex_iterator k(body.begin(), body.end(), key), kend; k != kend; ++k)
                m_found.push_back({sections, upper((*k)[1]), m_where});
        }
    }

    std::string m_where;
    const std::set<std::string> &m_sections;
    std::string m_source;
    std::multimap<std::string, std::string> m_constants;
    std::vector<LookUp> m_found;
};

} // namespace

// Each program's texts, looked up with a literal key in every form the code
// uses (directly, through a helper with a section of its own, from a
// dialog's table), are in the language files it ships with: a missing one
// would show its key instead of words.
TEST(LanguageTexts, EveryTextEachProgramLooksUpIsInItsLanguageFiles)
{
    const fs::path top = KESTRANE_SOURCE_DIR;
    const fs::path data = top / "data" / "program";
    const Program programs[] = {
        {{"shell", "programs", "services", "operation", "cell3d", "network", "driver"},
         {"KSTR.ENG", "KSTR1.ENG"}},
        {{"celleditor"}, {"TolVander.ENG"}},
    };
    std::set<std::string> allSections;
    for (const Program &program : programs)
        for (const char *file : program.languageFiles)
            for (const Key &key : iniKeys(readFile(data / file)))
                allSections.insert(key.first);

    for (const Program &program : programs) {
        std::set<Key> texts;
        for (const char *file : program.languageFiles) {
            const std::set<Key> keys = iniKeys(readFile(data / file));
            texts.insert(keys.begin(), keys.end());
        }
        std::vector<LookUp> lookUps;
        for (const char *folder : program.folders) {
            for (const auto &entry : fs::recursive_directory_iterator(top / folder)) {
                const std::string extension = entry.path().extension().string();
                if (extension != ".cpp" && extension != ".h")
                    continue;
                if (entry.path().parent_path().filename() == "fuzz")
                    continue; // the fuzz targets look up texts of their own files
                for (LookUp &found : SourceScan(entry.path(), allSections).lookUps())
                    lookUps.push_back(std::move(found));
            }
        }
        ASSERT_GT(lookUps.size(), program.folders.size() * 10)
            << "the scan found too few look-ups to mean anything";
        for (const LookUp &l : lookUps) {
            bool held = false;
            for (const std::string &section : l.sections)
                held |= texts.count({section, l.key}) > 0;
            EXPECT_TRUE(held) << "[" << l.sections.front() << "] " << l.key << " of " << l.where
                              << " is in no language file of the program";
        }
    }
}

// The reader trims a value's blanks unless the value is quoted; a text that
// goes before another one needs its trailing blank.
TEST(LanguageTexts, ATrailingBlankSurvivesTheReader)
{
    const fs::path folder = fs::path(KESTRANE_SOURCE_DIR) / "data" / "program";
    for (const char *name : {"KSTR.ENG", "KSTR1.ENG", "TolVander.ENG", "Lx3DSim.ENG"}) {
        std::istringstream lines(readFile(folder / name));
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t equals = line.find('=');
            if (line.empty() || line[0] == ';' || line[0] == '[' || equals == std::string::npos)
                continue;
            const std::string value = line.substr(equals + 1);
            const bool blankAtEnd = !value.empty() && (value.back() == ' ' || value.back() == '\t');
            EXPECT_FALSE(blankAtEnd) << name << ": " << line;
        }
    }
    // The Advanced Options warning joins three texts without a separator.
    const std::string file = (folder / "KSTR.ENG").string();
    const std::string warning = ini::ReadString(file, "AdvOptions", "Warning1")
                                + ini::ReadString(file, "AdvOptions", "Warning2")
                                + ini::ReadString(file, "AdvOptions", "Warning3");
    EXPECT_NE(warning.find("controller. Used wrongly"), std::string::npos) << warning;
    EXPECT_NE(warning.find("surroundings. Switch"), std::string::npos) << warning;
}
