/*
 * Finds the program's INI and language text files at start-up, loads the settings, and afterwards
 * answers lookups of texts, project entries and parameter file names. The constructor runs in
 * numbered steps, each using paths fixed by the ones before, and stops early with a fatal message
 * when the main INI file or the main language file cannot serve. Text lookups go through GetText,
 * which tries two language files through ReadText and then falls back to the key itself. The robot
 * file lookups depend on the current system type, which selects a row of a fixed table.
 */
#include "services/INIFileService.h"

#include "driver/ZR700.h"
#include "platform/core/Cp1252.h"
#include "services/AppBoxes.h"
#include "platform/files/BoundedCopy.h"
#include "platform/files/FileKind.h"
#include "platform/files/FolderUtils.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// The constructor does not set this pointer; whoever creates the service has to assign it before
// others use it.
INIFileService *g_iniService = nullptr;

namespace {

// Width counts the closing zero of a fixed text field, so a width of 64 keeps at most 63 bytes. It
// must be at least 1, since width - 1 is unsigned.
std::string Cut(std::string text, size_t width)
{
    if (text.size() > width - 1)
        text.resize(width - 1);
    return text;
}

std::string UpperCase(std::string text)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can give.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// One row per robot type. FindRobotFiles selects it by type, SetRobotParameterFolder takes the
// folder name from it and GetRobotIniFileName the file names.
struct RobotFiles
{
    int16_t type;
    // Name of the type's folder under PAR/ in the program folder.
    const char *code;
    // The robot configuration file the driver reads for this type; its
    // RobFile and AxFile_n name the files of every parameter set.
    const char *configFile;
    // Only when the configuration names no file.
    const char *robotIni;
    // Used as a printf format with the axis number as its one argument, so each entry must hold
    // exactly one %d and no other conversion.
    const char *axisFormat;
};

// Rows may share axis file names: axis 2 of types 91 and 92 falls back to LX5AX2.INI for both, and
// the folders PAR/LX5A/ and PAR/LX5KD/ keep the two apart. A new type needs a row here, or both
// robot lookups fail with a message box.
constexpr RobotFiles kRobotFiles[] = {
    {21, "LX1A", "LX1CONF.INI", "ROB_1A.INI", "LX1AX%d.INI"},
    {36, "ASRS48K", "ASRS48CONF.INI", "ROB_ASRS48K.INI", "ASRS48AX%d.INI"},
    {41, "LX2A", "LX2CONF.INI", "ROB_2A.INI", "LX2AX%d.INI"},
    {71, "LX3KD", "LX3kdCONF.INI", "ROB_3KD.INI", "LX3AX%d.INI"},
    {91, "LX5A", "LX5CONF.INI", "ROB_5A.INI", "LX5AX%d.INI"},
    {92, "LX5KD", "LX5kdCONF.INI", "ROB_5KD.INI", "LX5AX%d.INI"},
    {100, "MHJF", "MHJF_CONF.INI", "rob_MHJF.INI", "MHJFAx%d.INI"},
    {141, "LX16KD", "LX16kdCONF.INI", "ROB_16KD.INI", "LX16AX%d.INI"},
    {236, "ASRS2_48K", "ASRS2_48CONF.INI", "ROB_ASRS2_48K.INI", "ASRS2_48AX%d.INI"},
};

// Returns null for a type without a row, which callers must check before using the result. The
// pointer refers to the constant table and stays valid for the whole run.
const RobotFiles *FindRobotFiles(int16_t type)
{
    for (const auto &entry : kRobotFiles)
        if (entry.type == type)
            return &entry;
    return nullptr;
}

} // namespace

namespace {

// Why the language file cannot serve the program's texts; empty when it can.
std::string LanguageFileProblem(const std::string &languageFile)
{
    std::string why;
    // From here on each way out has to close the descriptor; the reason text is filled for the
    // case that opening fails.
    const int fd = files::OpenToRead(languageFile, &why);
    if (fd < 0)
        return why;
    // The settings engine reads no larger file: every text would be a key.
    if (std::string tooLarge = ini::SizeReason(languageFile); !tooLarge.empty()) {
        ::close(fd);
        return tooLarge;
    }
    // The head of the file tells: texts come in sections from its start.
    std::string head(65536, '\0');
    size_t size = 0;
    int error = 0;
    // A read may deliver fewer bytes than asked for, so the loop goes on until the buffer is full,
    // the file ends or an error comes. A read interrupted by a signal is simply repeated.
    while (size < head.size()) {
        const ssize_t n = ::read(fd, head.data() + size, head.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        // The error number is kept at once, because the close after the loop may change errno.
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        size += size_t(n);
    }
    ::close(fd);
    // A failed read is reported as such even when some bytes arrived; otherwise a half-read head
    // could be judged as a damaged file.
    if (error != 0)
        return std::strerror(error);
    head.resize(size);
    if (head.find_first_not_of(" \t\r\n") == std::string::npos)
        return "it is empty";
    // Texts before zero bytes (a tail lost in a crash) still serve; a file
    // with none before them is no text file.
    const size_t zero = head.find('\0');
    // Without a zero byte, find gives npos and the minimum keeps the whole head. With a zero at
    // byte 0 nothing is left, the loop below finds no line, and the file is reported as not being
    // a text file.
    head.resize(std::min(zero, head.size()));
    // At least one "[section]" line followed by a "key=text" line.
    bool inSection = false;
    size_t at = 0;
    while (at < head.size()) {
        // The last line may have no line feed, either at the end of the file or where the 64 KB
        // head stops; it then runs to the end of the buffer.
        size_t end = head.find('\n', at);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(at, end - at);
        at = end + 1;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';')
            continue;
        // A "[" without its "]" also ends the section before it, so keys after a broken heading do
        // not count. A line such as "=text" does not count either, as it has no key.
        if (line[first] == '[')
            inSection = line.find(']', first) != std::string::npos;
        else if (inSection && line.find('=') != std::string::npos && line[first] != '=')
            return {};
    }
    return zero != std::string::npos ? "it is damaged: it is not a text file"
                                     : "it is damaged: it holds no texts";
}

} // namespace

// Callers must ask IsValid() first: after an early return the later steps have not run, so the
// settings still hold their defaults and the remaining paths are empty.
INIFileService::INIFileService(const char *baseName, const char *dataFolder)
{
    // 1. Main INI path: only the name and extension of the argument count.
    std::string base = (baseName && *baseName) ? baseName : "KSTR";
    std::string folderPart, namePart;
    // Any folder in the argument is dropped, as the folder comes from dataFolder alone. "C:ROBOT2"
    // becomes "ROBOT2" and then "ROBOT2.INI", while a name that already has a dot keeps its own
    // extension.
    SplitPath(paths::Native(base), folderPart, &namePart);
    // A drive without a folder ("C:ROBOT2") is dropped as well.
    if (namePart.size() >= 2 && namePart[1] == ':'
        && std::isalpha(static_cast<unsigned char>(namePart[0])))
        namePart.erase(0, 2);
    if (namePart.empty())
        namePart = "KSTR";
    if (namePart.find('.') == std::string::npos)
        namePart += ".INI";
    m_programFolder = ::GetProgramFolder();
    std::string folder = (dataFolder && *dataFolder) ? std::string(dataFolder) : m_programFolder;
    folder = paths::AddSlash(paths::Native(folder));
    m_mainIni = folder + namePart;

    // 2.
    if (!paths::FileExists(m_mainIni)) {
        // Something else of the name is there: "not found" would send the
        // user looking for a file that seems to be in its place.
        const std::string notAFile = files::NotAFile(paths::FindExisting(m_mainIni));
        char text[600];
        std::snprintf(text, sizeof text,
                      notAFile.empty() ? "Main configuration file: %s  not found"
                                       : "Main configuration file: %s cannot be used: %s",
                      m_mainIni.c_str(), notAFile.c_str());
        m_fatalMessage = text;
        return;
    }
    // The path as found replaces the one put together above; the log names below and the data
    // folder in GetRobotIniFileName are derived from it.
    m_mainIni = paths::FindExisting(m_mainIni);

    // 3. The log of an earlier version beside the main INI file.
    const std::string stem = m_mainIni.substr(0, m_mainIni.rfind('.'));
    const std::string oldLog = paths::FindExisting(stem + ".LOG");
    if (paths::FileExists(oldLog)) {
        std::error_code error;
        std::filesystem::copy_file(oldLog, paths::FindForWrite(stem + ".BAK"),
                                   std::filesystem::copy_options::overwrite_existing, error);
        // The old log is removed only after a copy without error, so a failed backup leaves it in
        // place. A failure here does not stop the start.
        if (!error)
            ::unlink(oldLog.c_str());
    }

    // 4. Relative paths of the settings files are taken from the program folder.
    if (::chdir(m_programFolder.c_str()) != 0)
        std::fprintf(stderr, "Cannot make %s the current folder\n", m_programFolder.c_str());

    // 5.
    const char *names[kSectionCount] = {"GENERAL",
                                        "DIGITAL_IO_NAMES",
                                        "ANALOG_IO_NAMES",
                                        "WRITE_COMMAND",
                                        "YaskawaController",
                                        "KRC",
                                        "FanucRobotController",
                                        "Log",
                                        "XtraDrive",
                                        "Recent_Projects"};
    // The names must stand in the order of the Section enum, since SectionName uses the enum value
    // as index: kLog is 7 and has to give "Log".
    for (int i = 0; i < kSectionCount; ++i)
        m_sections[i] = names[i];

    // 6. Something else in place of the language choice is read as no
    // choice: the user hears why the texts are in the default language.
    const std::string languageChoice = paths::FindExisting(m_programFolder + "LANGUAGE.INI");
    if (const std::string kind = files::NotAFile(languageChoice); !kind.empty())
        AppMessageBox("The language choice " + paths::ForMessage(languageChoice)
                          + " cannot be read: " + kind + ". The texts are shown in ENG.",
                      "Tavmoren V10", BoxIcon::Warning);
    char language[256] = {};
    ini::ReadString("GENERAL", "ApplicationLanguage", "ENG", language, sizeof language,
                    languageChoice);
    // The language code serves as the file extension: with ENG the files are KSTR.ENG, KSTR1.ENG,
    // Lx3DSim.ENG and KstrPar.ENG, all in the program folder.
    m_language = language;
    m_languageFile = paths::FindExisting(m_programFolder + "KSTR." + m_language);
    m_secondLanguageFile = paths::FindExisting(m_programFolder + "KSTR1." + m_language);
    m_cellTextFile = paths::FindExisting(m_programFolder + "Lx3DSim." + m_language);
    // The 3D cell reads its texts only when it needs one, and then falls
    // back without a word: what stands in their file's place is said here.
    if (const std::string kind = files::NotAFile(m_cellTextFile); !kind.empty())
        AppMessageBox("The 3D cell's text file " + paths::ForMessage(m_cellTextFile)
                          + " cannot be read: " + kind + ". Its texts are shown in English.",
                      "Tavmoren V10", BoxIcon::Warning);
    m_parameterTextFile = paths::FindExisting(m_programFolder + "KstrPar." + m_language);

    // 7.
    struct stat entry = {};
    // The lstat tells "nothing there" from "something there that is no usable file", such as a
    // folder or a link that leads nowhere. Only the first is "not found"; the second goes on to
    // LanguageFileProblem, which gives the exact reason.
    if (!paths::FileExists(m_languageFile) && ::lstat(m_languageFile.c_str(), &entry) != 0) {
        char text[600];
        std::snprintf(text, sizeof text, "Language support text file  %s  not found.",
                      m_languageFile.c_str());
        m_fatalMessage = text;
        return;
    }

    // A language file that cannot be read, or whose texts are gone (empty,
    // not text, cut short), would give every program line, button and box
    // its raw key: the start stops and says which file and why.
    if (const std::string problem = LanguageFileProblem(m_languageFile); !problem.empty()) {
        char text[900];
        std::snprintf(text, sizeof text, "Language support text file  %s  cannot be used: %s.",
                      m_languageFile.c_str(), problem.c_str());
        m_fatalMessage = text;
        return;
    }

    // 8.
    char charPath[260] = {};
    ini::ReadString("WRITE_COMMAND", "CharProgramPath", "", charPath, sizeof charPath,
                    m_languageFile);
    if (*charPath) {
        const std::string path =
            paths::FindExisting(m_programFolder + paths::Native(paths::FromStored(charPath)));
        // Left empty when the path is no folder, which makes FindCharacterProgram find nothing.
        // Otherwise the closing slash is needed, as that method appends the file name directly.
        m_charProgramFolder = paths::IsDirectory(path) ? paths::AddSlash(path) : std::string();
    }

    // 9.
    m_systemType = 100;
    m_applicationName = "Tavmoren V10";

    // 10.
    ReadSettings();
}


// Needs the main INI path, both language file paths and the system type, so it can only run at the
// end of the constructor.
void INIFileService::ReadSettings()
{
    m_errorBoxTitle = Cut(GetText("ApplicationStrings", "TitErrBox"), 64);
    const std::string &f = m_mainIni;
    // Width is the size of the target field and is capped at the 512 bytes of the local buffer.
    // Longer values need the string form of ini::ReadString, as used for the recent projects.
    const auto text = [&](const char *section, const char *key, const char *def, size_t width) {
        char buffer[512] = {};
        ini::ReadString(section, key, def, buffer,
                        static_cast<uint32_t>(std::min(width, sizeof buffer)), f);
        return std::string(buffer);
    };
    const auto number = [&](const char *section, const char *key, int32_t def) {
        return ini::ReadInt(section, key, def, f);
    };
    // The value is read as 32 bits and then narrowed, so an entry has to lie between -32768 and
    // 32767 to arrive unchanged.
    const auto short16 = [&](const char *section, const char *key, int32_t def) {
        return static_cast<int16_t>(number(section, key, def));
    };
    MainIniSettings &s = m_settings;
    s.ctrlType = text("GENERAL", "CtrlType", "VTLK", 64);
    s.advComm = short16("GENERAL", "AdvComm", 0);
    s.isHomed = number("GENERAL", "IsHomed", 0);
    s.glinmark = number("GENERAL", "Glinmark", 0);
    s.rEnable = short16("GENERAL", "REnable", 1);
    s.timeInit = short16("GENERAL", "TimeInit", 15);
    s.msgLines = short16("GENERAL", "MsgLines", 1000);
    s.historyFileLines = short16("GENERAL", "HistoryFileLines", 6000);
    s.chartsDrawPeriod = short16("GENERAL", "ChartsDrawPeriod", 200);
    s.paramAccess = short16("GENERAL", "ParamAccess", 0);
    s.usingHalvornexRobotController = number("GENERAL", "UsingHalvornexRobotController", 0);
    s.yaskawaControllerSupport = number("YaskawaController", "YaskawaControllerSupport", 0);
    s.krcSupport = number("KRC", "KRCSupport", 0);
    s.krcIpAddress = text("KRC", "KRCIPAddress", "", 64);
    s.krcIpPort = number("KRC", "KRCIPPort", 0);
    s.fanucSupport = number("FanucRobotController", "FanucSupport", 0);
    s.fanucIpAddress = text("FanucRobotController", "FanucIPAddress", "", 64);
    s.fanucIpPort = number("FanucRobotController", "FanucIPPort", 0);
    s.fanucAcknowledgeMaxTimeoutMs =
        number("FanucRobotController", "FanucAcknowledgeMaxTimeoutMs", 60000);
    s.xtraDriveNumberOfAxes = short16("XtraDrive", "NumberOfAxes", 0);
    s.xtraDriveComPortNumber = short16("XtraDrive", "ComPortNumber", 0);
    s.xtraDrivePollingPeriodMs = short16("XtraDrive", "PollingPeriod_ms", 200);
    s.xtraDriveHomingProgramLabelNumber = short16("XtraDrive", "HomingProgramLabelNumber", 10);
    s.xtraDriveHomingMaxDurationSec = short16("XtraDrive", "HomingMaxDuration_sec", 60);
    s.xtraDriveNoConnectTimeoutCounter = short16("XtraDrive", "NoConnectTimeoutCounter", 5);
    for (int i = 0; i < 4; ++i) {
        // The keys count from 1 and the array from 0: FileName1 goes to recentProjects[0],
        // FileName4 to recentProjects[3].
        const std::string key = "FileName" + std::to_string(i + 1);
        // Read whole: a path cut to the field's width would name another file.
        s.recentProjects[i] = ini::ReadString(f, "Recent_Projects", key, "");
    }
    // Where the language files lack these texts, GetText gives the key, so the remark then reads
    // "RemarkBeginAutoCode" and is not empty.
    m_remarkBeginAutoCode = GetText("Plexorn", "RemarkBeginAutoCode");
    m_remarkEndAutoCode = GetText("Plexorn", "RemarkEndAutoCode");
    s.logLevel = number("Log", "Level", 0);
    s.logFile = text("Log", "File", "", 64);
    s.logCounter = number("Log", "Counter", 0);
    s.logTimeStamp = number("Log", "TimeStamp", 0);
    s.logShow = number("Log", "Show", 0);
    s.turnOnOutputMode =
        ParseOutputMode(text("Kestrane_Command_Options", "Turn_on_output", "", 64));
    s.turnOffOutputMode =
        ParseOutputMode(text("Kestrane_Command_Options", "Turn_off_output", "", 64));
    SetRobotParameterFolder();
}

// The comparison is exact, including upper and lower case: "Immediate" gives 0, but "immediate" is
// unknown and gives 2, the same as a missing entry.
int32_t INIFileService::ParseOutputMode(const std::string &value)
{
    if (value.empty() || value == "Buffered_on_write")
        return kOutputBufferedOnWrite;
    if (value == "Buffered")
        return kOutputBuffered;
    if (value == "Immediate")
        return kOutputImmediate;
    return kOutputBufferedOnWrite;
}

// Reads one text from one file, cuts its comment and resolves its escapes. The result 1 means that
// the entry had a value before the comment was cut, so an entry holding only a comment gives 1
// with an empty text. On 0 the output is an empty string, provided there is a buffer.
int INIFileService::ReadText(const std::string &file, const char *section, const char *key,
                             char *out, size_t size) const
{
    if (!out || size == 0)
        return 0;
    out[0] = '\0';
    std::string value(std::max<size_t>(size, 1), '\0');
    const uint32_t n =
        ini::ReadString(section, key, "", value.data(), static_cast<uint32_t>(value.size()), file);
    value.resize(n);
    if (value.empty())
        return 0;
    // Comments: the first "\\" or "//" ends the text, with the blanks before it.
    size_t cut = std::string::npos;
    // This has to come before the escapes: two backslashes followed by n start a comment and do
    // not give a line feed. "Stop // red" becomes "Stop". A text can therefore hold neither a
    // double slash nor a double backslash.
    for (size_t i = 0; i + 1 < value.size(); ++i) {
        if ((value[i] == '\\' && value[i + 1] == '\\')
            || (value[i] == '/' && value[i + 1] == '/')) {
            cut = i;
            break;
        }
    }
    if (cut != std::string::npos) {
        value.resize(cut);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
    }
    // Escapes, over each character but the last.
    std::string result;
    result.reserve(value.size() + 8);
    // "\n" becomes a line feed and "\s" two blanks, so "A\sB" gives A and B with two blanks
    // between. A backslash before another character, or at the very end, stays as it is. Neither
    // escape makes the text longer, so the result still fits where the raw value did.
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == 'n' || next == 'N') {
                result += '\n';
                ++i;
                continue;
            }
            if (next == 's' || next == 'S') {
                result += "  ";
                ++i;
                continue;
            }
        }
        result += value[i];
    }
    bounded::Copy(out, size, result);
    return 1;
}

// The main language file wins over the second one. When neither has the text, the key itself is
// given with result 0, so that a caller ignoring the result still has something to show.
int INIFileService::GetText(const char *section, const char *key, char *out, size_t size) const
{
    if (ReadText(m_languageFile, section, key, out, size))
        return 1;
    if (!m_secondLanguageFile.empty() && ReadText(m_secondLanguageFile, section, key, out, size))
        return 1;
    bounded::Copy(out, size, key ? key : "");
    return 0;
}

// Gives no sign whether the text was found, as a missing one comes back as its key. Texts are
// limited by the 1024-byte buffer; callers that need the result use the other form.
std::string INIFileService::GetText(const char *section, const char *key) const
{
    char buffer[1024];
    GetText(section, key, buffer, sizeof buffer);
    return buffer;
}

// Returns 1 only when the caption and every text of the table were found. The OK and Cancel texts
// do not count, and a table entry without a matching control does not change the result.
int INIFileService::SetDialogTexts(QWidget *dialog, const char *section,
                                   const DialogTextEntry *table) const
{
    if (!dialog)
        return 0;
    int allFound = 1;
    char text[1024];
    allFound &= GetText(section, "Caption", text, sizeof text);
    dialog->setWindowTitle(platform::FromCp1252(text));
    const auto setControl = [&](int id, const char *value) {
        // The search covers nested children too and stops at the first one with the id, so ids
        // have to be unique within a dialog. A widget of another class than the four below keeps
        // its text.
        for (QWidget *child : dialog->findChildren<QWidget *>()) {
            // A child without the controlId property reads as 0, which is why 0 can end the table
            // and never names a control.
            if (child->property("controlId").toInt() != id)
                continue;
            const QString qtext = platform::FromCp1252(value);
            if (auto *label = qobject_cast<QLabel *>(child))
                label->setText(qtext);
            else if (auto *button = qobject_cast<QAbstractButton *>(child))
                button->setText(qtext);
            else if (auto *group = qobject_cast<QGroupBox *>(child))
                group->setTitle(qtext);
            else if (auto *edit = qobject_cast<QLineEdit *>(child))
                edit->setText(qtext);
            return;
        }
    };
    for (const DialogTextEntry *entry = table; entry && entry->id != 0; ++entry) {
        allFound &= GetText(section, entry->key, text, sizeof text);
        // An entry of just one line feed stands for an intentionally blank text and is shown as a
        // single blank.
        if (std::strcmp(text, "\n") == 0)
            std::strcpy(text, " ");
        setControl(entry->id, text);
    }
    // These come after the table, so they replace whatever it gave the controls with ids 1 and 2.
    GetText("ApplicationStrings", "OK", text, sizeof text);
    setControl(1, text);
    GetText("ApplicationStrings", "Cancel", text, sizeof text);
    setControl(2, text);
    return allFound;
}

// Copies the n-th field, counted from 1, without the blanks around it. With ';' as separator,
// field 2 of "10; 20 ;30" is "20". The result is 0 when there is no such field, and also when it
// holds only blanks, though then one blank is copied.
int INIFileService::GetListField(const char *text, int n, char *out, size_t size, char separator)
{
    if (!out || size == 0)
        return 0;
    out[0] = '\0';
    if (!text || n < 1)
        return 0;
    const std::string all(text);
    int field = 0;
    size_t i = 0;
    while (i < all.size()) {
        // A run of separators counts as one, so empty fields are not numbered: field 2 of "A,,B"
        // is "B".
        while (i < all.size() && all[i] == separator)
            ++i;
        if (i >= all.size())
            break;
        const size_t start = i;
        while (i < all.size() && all[i] != separator)
            ++i;
        if (++field == n) {
            std::string value = all.substr(start, i - start);
            if (value.size() > 1) {
                const size_t first = value.find_first_not_of(' ');
                if (first == std::string::npos) {
                    // Trimming leaves one blank of a field of blanks.
                    bounded::Copy(out, size, " ");
                    return 0;
                }
                value = value.substr(first, value.find_last_not_of(' ') - first + 1);
            } else if (value == " ") {
                bounded::Copy(out, size, value);
                return 0;
            }
            bounded::Copy(out, size, value);
            return 1;
        }
    }
    return 0;
}

// Replaces every "|n" in the template, with n a single digit. "Axis |1 of |2" with n = 1 and value
// "3" gives "Axis 3 of |2" and position 5. In "|12" only "|1" is the mark, and the "2" stays. The
// result is 1 when at least one mark was replaced.
int INIFileService::ReplacePlaceholder(char *out, size_t size, int *outPosition, const char *tmpl,
                                       int n, const char *value)
{
    if (!out || size == 0)
        return 0;
    std::string result;
    int replaced = 0;
    const std::string insert = value ? value : "";
    for (const char *p = tmpl; p && *p; ++p) {
        if (p[0] == '|' && p[1] >= '0' && p[1] <= '9' && p[1] - '0' == n) {
            // Counted in the whole result, before it is copied to the output. With several marks
            // the last one remains; with none the caller's variable is left untouched, so it
            // should be set beforehand.
            if (outPosition)
                *outPosition = static_cast<int>(result.size());
            result += insert;
            ++replaced;
            // Steps over the digit; the loop itself steps over the bar. The inserted value is not
            // searched again, so a bar in it does no harm.
            ++p;
            continue;
        }
        result += *p;
    }
    bounded::Copy(out, size, result);
    return replaced > 0 ? 1 : 0;
}

// SetSystemType only stores the type; the folder follows a new type when this is called again. For
// type 36 it ends in PAR/ASRS48K/. An unknown type empties the folder, so that the one of the
// former type is not used on.
int INIFileService::SetRobotParameterFolder()
{
    const RobotFiles *files = FindRobotFiles(m_systemType);
    if (!files) {
        AppMessageBox("Can't set directory of the parameters!\nError robot type!",
                      m_applicationName, BoxIcon::Stop);
        m_robotParameterFolder.clear();
        return 0;
    }
    m_robotParameterFolder = m_programFolder + "PAR/" + files->code + "/";
    return 1;
}

// Gives a bare file name without folder. Axis 0 means the robot's own file, 1 to robotAxes its
// axes, and the numbers above that, up to noOfAxis, the peripheral devices. An axis out of range
// gives 0 without a message, while a missing configuration or unknown type shows a box.
int INIFileService::GetRobotIniFileName(int axis, char *out, size_t size) const
{
    ConfigData config{};
    if (!GetConfig(config)) {
        AppMessageBox("Cannot read system configuration!", m_applicationName, BoxIcon::Stop);
        return 0;
    }
    const int robotAxes = config.robotAxes;
    const int allAxes = config.noOfAxis;
    if (axis < 0 || axis > allAxes)
        return 0;
    const RobotFiles *files = FindRobotFiles(m_systemType);
    if (!files) {
        AppMessageBox("Invalid system type!", m_applicationName, BoxIcon::Stop);
        return 0;
    }
    char name[300];
    // The names the driver reads: a set whose files the editor, the charts
    // and the calibration window look for under other names is a set they
    // never see nor change.
    const std::string dataFolder = m_mainIni.substr(0, m_mainIni.find_last_of('/') + 1);
    // The configuration file is looked for beside the main INI file, which may be a data folder
    // other than the program folder.
    const std::string configFile = paths::FindExisting(dataFolder + files->configFile);
    if (axis == 0) {
        const std::string named = ini::ReadString(configFile, "General", "RobFile", "");
        std::snprintf(name, sizeof name, "%s", named.empty() ? files->robotIni : named.c_str());
    } else if (axis <= robotAxes) {
        const std::string named =
            ini::ReadString(configFile, "AxisConfig", "AxFile_" + std::to_string(axis), "");
        // For type 100 and axis 3 without an AxFile_3 entry the name becomes MHJFAx3.INI.
        if (named.empty())
            std::snprintf(name, sizeof name, files->axisFormat, axis);
        else
            std::snprintf(name, sizeof name, "%s", named.c_str());
    } else {
        // Devices follow directly after the robot axes: with 4 robot axes and 6 axes in all, axis
        // 5 is device 0 and axis 6 is device 1.
        const int device = axis - robotAxes - 1;
        constexpr int kDevices = static_cast<int>(std::size(config.peripheralNames));
        constexpr int kNameWidth = static_cast<int>(sizeof config.peripheralNames[0]);
        if (device < 0 || device >= kDevices)
            return 0;
        // The width limits the read to the fixed name field, which need not end in a zero when the
        // name fills it.
        std::snprintf(name, sizeof name, "%.*s.INI", kNameWidth, config.peripheralNames[device]);
    }
    bounded::Copy(out, size, name);
    return 1;
}

int INIFileService::IsStartUpProject() const
{
    char value[64] = {};
    ini::ReadString("GENERAL", "StartUpProject", "NO", value, sizeof value, m_mainIni);
    // "yes" and "Yes" count as well; any other value, or none, means no.
    return UpperCase(value) == "YES" ? 1 : 0;
}

void INIFileService::SetStartUpProject(int flag) const
{
    ini::WriteString("GENERAL", "StartUpProject", flag ? "YES" : "NO", m_mainIni);
}

// Gives the entry as it is stored, without the path conversion of the string form below, and
// limited to the caller's buffer.
void INIFileService::GetLastProject(char *out, size_t size) const
{
    ini::ReadString("GENERAL", "LastProject", "", out, static_cast<uint32_t>(size), m_mainIni);
}

std::string INIFileService::GetLastProject() const
{
    // Read whole: a path cut to the field's width would name another file.
    return paths::FromSetting(ini::ReadString(m_mainIni, "GENERAL", "LastProject", ""));
}

// The counterpart of the string form of GetLastProject: ToSetting here and FromSetting there have
// to stay a pair. A null path is stored as an empty one.
void INIFileService::SetLastProject(const char *path) const
{
    ini::WriteString("GENERAL", "LastProject", paths::ToSetting(path ? path : "").c_str(),
                     m_mainIni);
}

// A missing entry gives mode 1 silently. An entry outside 1 to 3 shows a box and also gives 1, but
// the file is not corrected, so the box returns at each call.
int INIFileService::GetInitMode() const
{
    const int mode = ini::ReadInt("GENERAL", "InitMode", 1, m_mainIni);
    if (mode < 1 || mode > 3) {
        AppMessageBox("Error KESTRANE Initialization Mode!", m_applicationName, BoxIcon::Stop);
        return 1;
    }
    return mode;
}

// The mode is written unchecked; the caller has to pass 1 to 3, the range GetInitMode accepts.
void INIFileService::SetInitMode(int mode) const
{
    ini::WriteString("GENERAL", "InitMode", std::to_string(mode).c_str(), m_mainIni);
}

int INIFileService::GetWeldingOutputVariable(char *out, size_t size) const
{
    // A missing text would yield the key itself, which names no variable.
    char value[33] = {};
    // Found but empty is possible when the entry holds only a comment, hence the second test. The
    // output is written only on success.
    if (!GetText("WRITE_COMMAND", "WeldingOutputVariable", value, sizeof value) || !*value)
        return 0;
    bounded::Copy(out, size, value);
    return 1;
}

// A character needs both its program (.KRP) and its points (.PNT). When either is missing the
// result is 0 and both output paths keep their former values.
int INIFileService::FindCharacterProgram(const char *name, std::string &programPath,
                                         std::string &pointsPath) const
{
    if (m_charProgramFolder.empty() || !name)
        return 0;
    const std::string program = paths::FindExisting(m_charProgramFolder + name + ".KRP");
    const std::string points = paths::FindExisting(m_charProgramFolder + name + ".PNT");
    if (!paths::FileExists(program) || !paths::FileExists(points))
        return 0;
    programPath = program;
    pointsPath = points;
    return 1;
}
