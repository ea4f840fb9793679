/*
 * Finds and reads the settings of a cell-management station whose paths are written with
 * backslashes. CimIniFile::Open has to run before GetString: it binds a file, looks up the setup
 * path in it and derives the fallback file that later reads turn to when the bound file gives
 * nothing. The path splitter and joiner serve that derivation. Separately, OrderStationList turns
 * a comma-separated list into a table and puts a robot station first, asking IsRobotStation, which
 * scans the setup file line by line through GetBlankField.
 */
#include "shell/CimSettings.h"

#include "services/StringTokenizer.h"
#include "platform/files/FileKind.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"

#include <QDir>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <glob.h>

void AppendBackslash(std::string &text)
{
    // An empty text stays empty, since a lone backslash would name the root folder.
    if (!text.empty() && text.back() != '\\')
        text += '\\';
}

// One pass from left to right. "C:\P\A.WS" gives drive "C:", folder "\P\", name "A" and extension
// ".WS": the backslash at 2 starts the folder, the one at 4 sets its end to 5, and the point at 6
// closes the name. Name and extension are set only at a point, so a path without one leaves both
// empty.
void SplitPathParts(const std::string &path, std::string &drive, std::string &folder,
                    std::string &name, std::string &extension)
{
    drive = "..";
    folder.clear();
    name.clear();
    extension.clear();
    size_t scan = 0;
    if (path.size() >= 2 && path[1] == ':') {
        drive = path.substr(0, 2);
        scan = 2;
    }
    // The first backslash (not at position 0) marks where the folder starts;
    // each later one moves the folder's end behind it.
    size_t folderStart = scan;
    bool startMarked = false;
    size_t folderEnd = std::string::npos;
    size_t lastPoint = std::string::npos;
    for (size_t i = scan; i < path.size(); ++i) {
        if (path[i] == '\\') {
            if (!startMarked && i != 0) {
                folderStart = i;
                startMarked = true;
            } else if (startMarked) {
                folderEnd = i + 1;
            }
        } else if (path[i] == '.') {
            size_t from = scan;
            if (folderEnd != std::string::npos)
                from = folderEnd;
            else if (startMarked)
                from = folderStart + 1;
            // Each further point takes the name again from its start, so "A.B.WS" ends with name
            // "A.B" and extension ".WS".
            name = path.substr(from, i > from ? i - from : 0);
            lastPoint = i;
        }
    }
    if (folderEnd != std::string::npos && folderEnd > folderStart)
        folder = path.substr(folderStart, folderEnd - folderStart);
    if (lastPoint != std::string::npos)
        extension = path.substr(lastPoint);
}

std::string JoinPathParts(const std::string &drive, const std::string &folder,
                          const std::string &name, const std::string &extension)
{
    return drive + folder + name + extension;
}

bool DirMaker::Exists(const std::string &path) const
{
    // Zeroed so that globfree has a valid structure to work on even when glob fails.
    glob_t found{};
    const std::string native = paths::Native(path);
    const bool any = ::glob(native.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    // The direct checks also cover a name that holds characters such as "[", which glob would read
    // as a pattern.
    return any || paths::FileExists(path) || paths::IsDirectory(path);
}

size_t DirMaker::NormalizeFolder(char *text, size_t bufferSize) const
{
    if (!text || bufferSize < 2)
        return 0;
    TrimBlanks(1, text);
    TrimBlanks(0, text);
    // The cast to unsigned char is needed because toupper is undefined for the negative values
    // that bytes above 127 can have as plain char.
    for (char *p = text; *p; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    const size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] == '\\')
        return length;
    // Two bytes are kept for the backslash and the terminator. In a buffer of 8, a text of 7
    // characters gets its backslash at index 6, in place of its last character.
    const size_t at = std::min(length, bufferSize - 2);
    text[at] = '\\';
    text[at + 1] = '\0';
    return at;
}

char *DirMaker::Trim(int mode, char *text) const { return TrimBlanks(mode, text); }

size_t CimIniFile::ReadString(const char *section, const char *key, const char *defaultValue,
                              char *out, size_t size, const std::string &file) const
{
    if (!out || size == 0)
        return 0;
    out[0] = '\0';
    const auto read = [&](const std::string &from) {
        return ini::ReadString(section, key, defaultValue ? defaultValue : "", out,
                               static_cast<uint32_t>(size), paths::Native(from));
    };
    // A default that is not empty always counts as read, so it stops the
    // fallback to the other files.
    size_t n = read(file);
    // Just one other file is tried. Open always leaves a fallback path behind, so the main
    // settings file is consulted only during Open's own lookup, while that path is still empty.
    if (n == 0) {
        if (!m_fallbackPath.empty())
            n = read(m_fallbackPath);
        else if (m_mainSettingsExist)
            n = read(kCimMainSettingsFile);
    }
    return n;
}

size_t CimIniFile::GetString(const char *section, const char *key, char *out, size_t size) const
{
    return ReadString(section, key, "", out, size, m_boundPath);
}

std::string CimIniFile::Open(const std::string &fileName, bool relativeToCurrent)
{
    std::string drive, folder, name, extension;
    SplitPathParts(fileName, drive, folder, name, extension);
    // The ".." that stands for "no drive" counts as a drive here, so any path
    // with a folder part is taken as it is; so is an absolute path of this
    // file system.
    if ((drive.size() > 1 && folder.size() > 1) || (!fileName.empty() && fileName[0] == '/'))
        relativeToCurrent = false;
    if (relativeToCurrent)
        m_boundPath = QDir::currentPath().toStdString() + "\\" + fileName;
    else
        m_boundPath = fileName;
    // Cleared before the lookup below, or ReadString would fall back to the file derived by an
    // earlier Open. The existence flag must also be fresh by then.
    m_fallbackPath.clear();
    m_mainSettingsExist = paths::FileExists(kCimMainSettingsFile);

    char setupPath[260] = {};
    ReadString("General", "CimSetupPath", "", setupPath, sizeof setupPath, m_boundPath);
    // With the setup path "CIM\SETUP.CIM" the text split is "..\CIM\SETUP.CIM": the drive stays
    // "..", the folder is "\CIM\", and the result is "..\CIM\PLEXORN.INI".
    SplitPathParts(std::string("..\\") + setupPath, drive, folder, name, extension);
    m_fallbackPath = JoinPathParts(drive, folder, "PLEXORN", ".INI");
    return m_fallbackPath;
}

std::string GetBlankField(const std::string &line, int n)
{
    if (n < 1)
        return "0";
    // Field 1 ends at the first blank found from the second character on.
    size_t start = 0;
    int field = 1;
    // Searching from the second character keeps a leading blank inside field 1. Later fields have
    // no such allowance, so two blanks in a row enclose an empty field.
    size_t blank = line.size() > 1 ? line.find(' ', 1) : std::string::npos;
    while (field < n) {
        if (blank == std::string::npos)
            return "0";
        start = blank + 1;
        blank = line.find(' ', start);
        ++field;
    }
    return line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
}

bool IsRobotStation(int32_t station, const std::string &setupFile)
{
    // A non-empty answer from NotAFile ends the search before the file is opened.
    if (!files::NotAFile(paths::FindExisting(setupFile)).empty())
        return false;
    std::ifstream in(paths::FindExisting(setupFile), std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // An overlong line ends the whole search, so records after it are not seen.
        if (line.size() > 119)
            return false;
        // A record such as "7 A B C R" matches station 7: field 1 is the number and field 5 the
        // kind, compared with case.
        if (std::atoi(GetBlankField(line, 1).c_str()) == station && GetBlankField(line, 5) == "R")
            return true;
    }
    return false;
}

int OrderStationList(const std::string &list, int32_t *table, int capacity,
                     const std::string &folderPrefix)
{
    const std::string setupFile = folderPrefix + "Setup.cim";
    int stored = 0;
    size_t start = 0;
    // Entries beyond the capacity are dropped, and a trailing comma adds no entry.
    while (start < list.size() && stored < capacity) {
        size_t comma = list.find(',', start + 1);
        const std::string field =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        table[stored++] = std::atoi(field.c_str());
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // The robot station trades places with the first entry and the others are not shifted: 3,5,7
    // with robot 7 becomes 7,5,3. The setup file is read again for each entry.
    for (int k = 0; k < stored; ++k)
        if (IsRobotStation(table[k], setupFile))
            std::swap(table[k], table[0]);
    return stored;
}
