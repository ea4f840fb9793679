// Parsing of the main program's command line into its switches.
#include "shell/CommandLine.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Switch letters and keywords are ASCII; other bytes stay as they are.
std::string upperAscii(std::string text)
{
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// A "$" in a value marks an unexpanded placeholder of a caller's script.
std::string withoutPlaceholder(const std::string &value)
{
    return value.find('$') == std::string::npos ? value : std::string();
}

// One number as the C library's %d reads it: blanks, a sign, digits. Values
// beyond 32 bits are clamped instead of overflowing.
bool readInt(const std::string &text, size_t &pos, int32_t &out)
{
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    const size_t first = pos;
    int64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (value <= int64_t(INT_MAX) + 1)
            value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos == first)
        return false;
    value = negative ? -value : value;
    out = static_cast<int32_t>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
    return true;
}

// "left,top,width,height"; all four must be there.
bool readPlacement(const std::string &text, int32_t (&numbers)[4])
{
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != ',')
                return false;
            ++pos;
        }
        if (!readInt(text, pos, numbers[i]))
            return false;
    }
    return true;
}

bool isWordCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Where the word of a switch ends: its first letter selects it, the letters
// after it are ignored ("/Simulation" is S) and the character after them is
// the separator of the value ("/L:", "/L=").
size_t wordEnd(const std::string &text, size_t start)
{
    size_t end = start;
    while (end < text.size() && isWordCharacter(text[end]))
        ++end;
    return end;
}

// "/home/u/KSTR2.INI" is a path, not the switch H: an argument that starts
// with "/" and whose word is followed by another "/".
bool isPathForm(const std::string &argument)
{
    if (argument.empty() || argument[0] != '/')
        return false;
    size_t start = 1;
    while (start < argument.size() && isBlank(argument[start]))
        ++start;
    const size_t end = wordEnd(argument, start);
    return end > start && end < argument.size() && argument[end] == '/';
}

// "/" also starts every absolute path: an argument that names an existing
// file or folder is a path, whatever its first letter.
bool namesExistingPath(const std::string &argument)
{
    if (argument.empty() || argument[0] != '/' || argument.find('\0') != std::string::npos)
        return false;
    return QFileInfo::exists(QFile::decodeName(argument.c_str()));
}

} // namespace

bool IsSwitchArgument(const std::string &argument)
{
    if (argument.empty() || (argument[0] != '/' && argument[0] != '-'))
        return false;
    return !isPathForm(argument) && !namesExistingPath(argument);
}

void CommandLineInfo::ParseParam(const char *param, bool isFlag, bool)
{
    if (!isFlag && m_strFileName.empty() && param)
        m_strFileName = param;
}

void CMyCommandLineInfo::ParseParam(const char *param, bool isFlag, bool isLast)
{
    if (isFlag && param)
        ParseFlag(param);
    CommandLineInfo::ParseParam(param, isFlag, isLast);
}

void CMyCommandLineInfo::ParseFlag(std::string text)
{
    size_t start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    // Letters and keywords compare without case; a project path keeps the
    // case it was written in, as the file system does.
    const std::string written = text.substr(start);
    text = upperAscii(written);
    if (text.empty())
        return;
    // The value follows the separator after the switch's word.
    const size_t end = wordEnd(text, 0);
    const size_t from = end == 0 ? text.size() : std::min(end + 1, text.size());
    const std::string value = text.substr(from);
    const std::string path = written.substr(from);

    switch (text[0]) {
    case 'A':
        m_strRobotType = withoutPlaceholder(value);
        m_bRobotType = !m_strRobotType.empty();
        break;
    case 'B':
        m_bStop = 1;
        break;
    case 'C':
        if (text == "C")
            m_bClose = 1;
        else if (text == "CIMDD_ONLINE")
            m_bCimOnline = 1;
        else if (text == "CIMDD_SIMUL_AUTO")
            m_bCimSimulAuto = 1;
        else if (text == "CIMDD_SIMUL_MANUAL")
            m_bCimSimulManual = 1;
        else if (text == "CIMDD_STANDALONE")
            m_bCimStandalone = 1;
        else if (text == "CIMDD_STANDALONE_ONLY")
            m_bCimStandaloneOnly = 1;
        break;
    case 'D':
        m_strProjectDir = withoutPlaceholder(value);
        m_bProjectDir = !m_strProjectDir.empty();
        break;
    case 'E':
        m_bRestore = 1;
        m_bMinimize = 0;
        break;
    case 'F': {
        std::string file = withoutPlaceholder(value);
        if (file == "NEW" || file == "NEWP")
            m_nNewProjectLevel = 3, file.clear();
        else if (file == "NEW1")
            m_nNewProjectLevel = 1, file.clear();
        else if (file == "NEW2")
            m_nNewProjectLevel = 2, file.clear();
        m_strFile = file;
        m_bFile = !m_strFile.empty();
        break;
    }
    case 'H':
        m_bHome = 1;
        break;
    case 'I':
        m_strCimSettings = value;
        break;
    case 'L':
    case 'R':
        // "/L:X" names no project: a value under four characters is left alone.
        if (value.size() >= 4) {
            m_strProject = withoutPlaceholder(path);
            int32_t &flag = text[0] == 'L' ? m_bLoad : m_bRun;
            flag = !m_strProject.empty();
        }
        break;
    case 'M':
        m_bMinimize = 1;
        m_bRestore = 0;
        break;
    case 'N':
        m_strStationWindows = value;
        break;
    case 'O':
        m_bOnLine = 1;
        break;
    case 'P': {
        int32_t numbers[4] = {};
        m_bPlacement = readPlacement(value, numbers);
        if (m_bPlacement) {
            m_nLeft = numbers[0];
            m_nTop = numbers[1];
            m_nWidth = numbers[2];
            m_nHeight = numbers[3];
        }
        break;
    }
    case 'S':
        m_bSimulation = 1;
        break;
    case 'T':
        m_bTopMostOn = 1;
        m_bTopMostOff = 0;
        break;
    case 'U':
        m_bTopMostOff = 1;
        m_bTopMostOn = 0;
        break;
    default:
        break;
    }
}

bool CMyCommandLineInfo::HasSwitches() const
{
    const int32_t flags[] = {m_bOnLine, m_bSimulation, m_bLoad,       m_bHome,      m_bRun,
                             m_bStop,   m_bTopMostOn,  m_bTopMostOff, m_bMinimize,  m_bRestore,
                             m_bClose,  m_bRobotType,  m_bFile,       m_bProjectDir};
    for (int32_t flag : flags) {
        if (flag)
            return true;
    }
    return !m_strProjectDir.empty() || m_nNewProjectLevel != 0 || m_nStationDriver != 0
           || m_bPlacement;
}

void CMyCommandLineInfo::MakeProjectPathAbsolute(const std::string &callerFolder)
{
    const std::string &path = m_strProject;
    // "C:\P\A.WS" is left as it is: it is absolute where it was written.
    const bool driveLetter = path.size() >= 2 && path[1] == ':';
    if (path.empty() || path[0] == '/' || path[0] == '\\' || driveLetter || callerFolder.empty())
        return;
    const char last = callerFolder.back();
    m_strProject = callerFolder + (last == '/' || last == '\\' ? "" : "/") + path;
}

int32_t RobotTypeToSystemType(const std::string &robotType)
{
    if (robotType == "2")
        return 21;
    if (robotType == "4")
        return 41;
    if (robotType == "9")
        return 91;
    if (robotType == "36")
        return 36;
    if (robotType == "236")
        return 236;
    return 4;
}

void ParseCommandLine(CommandLineInfo &info, const std::vector<std::string> &arguments)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        const bool isFlag = IsSwitchArgument(argument);
        const bool isLast = i + 1 == arguments.size();
        info.ParseParam(argument.c_str() + (isFlag ? 1 : 0), isFlag, isLast);
    }
}

void ParseCommandLine(CommandLineInfo &info, int argc, char **argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc && argv[i]; ++i)
        arguments.emplace_back(argv[i]); // paths stay in the file system's encoding
    ParseCommandLine(info, arguments);
}
