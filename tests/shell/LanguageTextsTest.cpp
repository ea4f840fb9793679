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
        if (equals != std::string::npos)
            keys.insert({section, upper(line.substr(0, equals))});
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
