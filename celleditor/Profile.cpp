/*
 * Looks up values in the object catalogue and the language file and turns them into widget texts,
 * tree items, robot data and object records. One process-wide set of paths serves every CProfile,
 * and the constructor makes sure it is built before a lookup runs. Catalogue lists are read by
 * counting up numbered keys or sections until one is absent, so a gap in the numbering ends the
 * list. An ItemName from the catalogue is not shown itself but is the key to the visible label in
 * the language file. Texts fetched through GetText are unescaped and a miss is logged; plain reads
 * through ReadValue do neither.
 */
#include "celleditor/Profile.h"

#include "celleditor/CellData.h"
#include "celleditor/CellEditorState.h"

#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/files/BoundedCopy.h"
#include "platform/files/FileKind.h"
#include "platform/files/FolderUtils.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"

#include <QAbstractButton>
#include <QTreeWidget>
#include <QWidget>

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <strings.h>

// The state is built on the first call and lives until the process ends, so each caller gets a
// reference to the same object.
CellEditorState &AppState()
{
    static CellEditorState state;
    return state;
}

namespace {

constexpr const char *kTitle = "Tolvander V10";

// Only folder and dataFolder are given from outside; the other three paths are derived from them
// and must be rebuilt when a folder changes.
struct ProfilePaths
{
    bool built = false;
    std::string folder;
    std::string dataFolder;
    std::string catalogue;
    std::string language;
    std::string errorLog;
    // The error log is made anew by the first miss of a run; after a failure
    // to write it nothing more is logged.
    bool logStarted = false;
    bool logBroken = false;
};

ProfilePaths &Paths()
{
    static ProfilePaths p;
    return p;
}

// Derives the paths once; later calls return at the flag until SetProgramFolder puts a fresh
// ProfilePaths in place. The language file's extension comes from Language.ini, so without an
// ApplicationLanguage entry the path ends in TolVander.ENG.
void Build()
{
    ProfilePaths &p = Paths();
    if (p.built)
        return;
    p.built = true;
    p.catalogue = p.folder + "TolVander.ini";
    p.errorLog = p.dataFolder.empty() ? std::string() : p.dataFolder + "TolVander.err";
    char lang[520];
    ini::ReadString("General", "ApplicationLanguage", "ENG", lang, sizeof lang,
                    p.folder + "Language.ini");
    p.language = p.folder + "TolVander." + lang;
}

// Common read behind catalogue and language lookups. The size is that of the buffer handed to the
// INI reader, so it also bounds the length of the result.
std::string ReadValue(const std::string &file, const std::string &section, const std::string &key,
                      const char *defaultValue, int size)
{
    // A negative size would become a huge size_t below. The result is then empty, not the default
    // value.
    if (size <= 0)
        return {};
    std::string buffer(size_t(size), '\0');
    const uint32_t n = ini::ReadString(section.c_str(), key.c_str(), defaultValue, buffer.data(),
                                       uint32_t(size), file);
    // Cuts off the unused zero bytes; with them left in, comparisons such as inUse == "End" would
    // fail.
    buffer.resize(n);
    return buffer;
}

// \n and \N make a line break, \s and \S two blanks; \\ or // ends the text,
// and the blanks before them go with it.
std::string Unescape(const std::string &s)
{
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        // An escape needs two characters, so a single backslash or slash at the very end is copied
        // as it is.
        if (i + 1 < s.size()) {
            const char a = s[i];
            const char b = s[i + 1];
            if (a == '\\' && (b == 'n' || b == 'N')) {
                out += '\n';
                i += 2;
                continue;
            }
            if (a == '\\' && (b == 's' || b == 'S')) {
                out += "  ";
                i += 2;
                continue;
            }
            if ((a == '\\' && b == '\\') || (a == '/' && b == '/')) {
                // Blanks that came from \s are stripped too, but line breaks stay: "Save\s//note"
                // first gives "Save" and two blanks, then ends as "Save".
                while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
                    out.pop_back();
                break;
            }
        }
        out += s[i++];
    }
    return out;
}

// Compares the whole name without regard to case, so "BUSY" and "busy" both count but "Busy1" does
// not.
bool IsSpecialSignal(const std::string &name)
{
    for (const char *special : {"Busy", "Door", "Chuck", "Cycle"})
        if (strcasecmp(name.c_str(), special) == 0)
            return true;
    return false;
}

// Makes the names of the catalogue's counted entries: "ITEM" and 3 give "ITEM3".
std::string Numbered(const char *prefix, int n) { return prefix + std::to_string(n); }

} // namespace

CProfile::CProfile() { Build(); }

// Replaces the whole path set, so the data folder and the state of the log are lost as well.
// SetDataFolder therefore has to be called after this, not before.
void CProfile::SetProgramFolder(const std::string &folder)
{
    Paths() = ProfilePaths{};
    Paths().folder = paths::AddSlash(folder);
    Build();
}

// The catalogue and language paths do not depend on this folder and stay as built. Clearing both
// log flags lets logging start again even after an earlier write failure, with a new header.
void CProfile::SetDataFolder(const std::string &folder)
{
    Build();
    ProfilePaths &p = Paths();
    p.dataFolder = folder.empty() ? std::string() : paths::AddSlash(folder);
    p.errorLog = p.dataFolder.empty() ? std::string() : p.dataFolder + "TolVander.err";
    p.logStarted = false;
    p.logBroken = false;
}

// The reference points into the shared path set: it stays valid for the whole run, but its text
// changes when SetProgramFolder is called.
const std::string &CProfile::CataloguePath()
{
    Build();
    return Paths().catalogue;
}

const std::string &CProfile::LanguagePath()
{
    Build();
    return Paths().language;
}

const std::string &CProfile::ErrorLogPath()
{
    Build();
    return Paths().errorLog;
}

// The language file is checked first, and a refusal there returns before the catalogue is looked
// at, so one call shows at most one box.
bool CProfile::CheckFiles()
{
    Build();
    // Something else in a file's place is named: "not found" would send the
    // user looking for a file that seems to be there.
    const auto refused = [](const std::string &path, const std::string &missing,
                            const std::string &what) {
        if (paths::FileExists(path))
            return false;
        // An empty kind means that nothing unusual stands at the path, and the plain "not found"
        // text is used; otherwise the box names what is there.
        const std::string kind = files::NotAFile(paths::FindExisting(path));
        platform::MessageBox(kTitle,
                             kind.empty() ? missing : what + " cannot be used: " + kind + ".",
                             platform::BoxIcon::Stop);
        return true;
    };
    const std::string &language = Paths().language;
    if (refused(language,
                "Language support text file  " + paths::ForMessage(language) + "  not found.",
                "Language support text file " + paths::ForMessage(language)))
        return false;
    const std::string &catalogue = Paths().catalogue;
    if (refused(catalogue, paths::ForMessage(catalogue) + "  not found.",
                paths::ForMessage(catalogue)))
        return false;
    return true;
}

// Opens and closes the log for each missing text, so every line is on file as soon as it is
// reported. The first miss empties the file and writes a header, later ones append. Any failure
// sets logBroken, so the user sees one box and not one for each text.
void CProfile::LogMissingText(const char *section, const char *key)
{
    ProfilePaths &p = Paths();
    if (p.logBroken || p.errorLog.empty())
        return;
    // A user's data folder that is not there yet is made, as for any of
    // the user's files.
    if (!p.logStarted && !IsDirectory(p.dataFolder))
        CreateFolderTree(p.dataFolder);
    const std::string file = paths::FindForWrite(p.errorLog);
    // A named pipe in the log's place would hold a plain open for ever, and
    // a device would swallow the lines: the box then says what is there.
    const int fd =
        files::OpenToWrite(file, O_WRONLY | O_CREAT | (p.logStarted ? O_APPEND : O_TRUNC), 0666);
    FILE *f = fd >= 0 ? ::fdopen(fd, p.logStarted ? "ab" : "wb") : nullptr;
    if (!f) {
        // fdopen takes over the descriptor only when it succeeds; after a failure it still belongs
        // to this function and must be closed here.
        if (fd >= 0)
            ::close(fd);
        p.logBroken = true;
        const std::string kind = files::NotAFile(file);
        platform::MessageBox(kTitle,
                             "Cannot open file: " + paths::ForMessage(p.errorLog)
                                 + (kind.empty() ? "" : ": " + kind),
                             platform::BoxIcon::Stop);
        return;
    }
    std::string text;
    if (!p.logStarted) {
        timeval tv{};
        ::gettimeofday(&tv, nullptr);
        std::tm t{};
        const time_t seconds = tv.tv_sec;
        ::localtime_r(&seconds, &t);
        char stamp[64];
        // The last part of the stamp is hundredths of a second: 456789 microseconds give 45.
        // tm_mon counts from 0 and tm_year from 1900, hence the additions.
        std::snprintf(stamp, sizeof stamp, "%02d-%02d-%02d %d:%d:%d:%02d", t.tm_mday, t.tm_mon + 1,
                      t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, int(tv.tv_usec / 10000));
        text += "\t*** See file: " + std::string(stamp) + " " + p.language + "***\r\n\r\n";
    }
    text += "String not found. Section: [" + std::string(section) + "]  Key: " + key + "\r\n";
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        p.logBroken = true;
        std::fclose(f);
        platform::MessageBox(kTitle, "Cannot write file: " + paths::ForMessage(p.errorLog),
                             platform::BoxIcon::Stop);
        return;
    }
    // The written text may still sit in the stream's buffer, so a full disk can show up only at
    // this close.
    if (std::fclose(f) != 0) {
        p.logBroken = true;
        platform::MessageBox(kTitle, "Cannot close file: " + paths::ForMessage(p.errorLog),
                             platform::BoxIcon::Stop);
        return;
    }
    // Set only after a complete write and close, because from here on the file is opened for
    // appending and gets no further header.
    p.logStarted = true;
}

// A key that is present but empty counts as missing, since both read as an empty string.
// Unescaping cannot make the text longer: \n shrinks from two characters to one and \s stays at
// two, so what fitted in size when read still fits in out.
int CProfile::GetText(const char *section, const char *key, char *out, int size)
{
    const std::string raw = ReadValue(Paths().language, section, key, "", size);
    if (raw.empty()) {
        bounded::Copy(out, size, "String not found");
        LogMissingText(section, key);
        return 0;
    }
    bounded::Copy(out, size, Unescape(raw));
    return 1;
}

std::string CProfile::Text(const char *section, const char *key, int size)
{
    // At least one byte is allocated, so that there is a terminator to find even for a size of
    // zero or less.
    std::string buffer(size_t(std::max(size, 1)), '\0');
    GetText(section, key, buffer.data(), size);
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

// The result is 1 only if the caption and every listed control text were found; the OK and Cancel
// texts do not count. With a null dialog the caption is still looked up, so a section without one
// logs a miss and gives 0.
int CProfile::LocaliseDialog(QWidget *dialog, const char *section,
                             const std::vector<std::pair<QWidget *, const char *>> &controls)
{
    int all = 1;
    char text[64];
    auto setText = [](QWidget *w, const std::string &t) {
        // A language text of \n alone arrives here as a single line break and is shown as one
        // blank, which leaves the control visibly empty.
        const QString q = platform::FromCp1252(t == "\n" ? std::string(" ") : t);
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            button->setText(q);
        else
            w->setProperty("text", q);
    };
    all &= GetText(section, "Caption", text, sizeof text);
    if (dialog)
        dialog->setWindowTitle(platform::FromCp1252(text));
    for (const auto &[control, key] : controls) {
        // The lookup comes before the null check, so a missing text is logged and counted even
        // when its control does not exist.
        all &= GetText(section, key, text, sizeof text);
        if (control)
            setText(control, text);
    }
    if (dialog) {
        for (auto [name, key] : {std::pair{"IDOK", "OK"}, std::pair{"IDCANCEL", "Cancel"}}) {
            auto *button = dialog->findChild<QWidget *>(name);
            // Read without GetText, so a missing text is not logged and the button keeps the label
            // it has.
            const std::string t = ReadValue(Paths().language, "ApplicationStrings", key, "", 64);
            if (button && !t.empty())
                setText(button, t);
        }
    }
    return all;
}

std::string CProfile::Catalogue(const std::string &section, const std::string &key,
                                const char *defaultValue, int size)
{
    return ReadValue(Paths().catalogue, section, key, defaultValue, size);
}

std::string CProfile::TreeText(const std::string &itemName, const char *defaultValue, int size)
{
    return ReadValue(Paths().language, "TreeObjects", itemName, defaultValue, size);
}

// Builds the tree in one pass over ITEM1, ITEM2 and so on. The robots' group comes first and holds
// only the robot passed in. Each "Header" entry opens a new top-level group, and the entries after
// it become its children; entries before the first header land under the robots.
int CProfile::FillCatalogueTree(QTreeWidget *tree, const std::string &robotItemType)
{
    if (!tree)
        return 1;
    tree->clear();
    auto item = [](QTreeWidgetItem *it, const std::string &label, int image) {
        it->setText(0, platform::FromCp1252(label));
        it->setData(0, kTreeImageRole, image);
        return it;
    };
    QTreeWidgetItem *group = item(new QTreeWidgetItem(tree),
                                  TreeText("Robots", "String Not Found", 64), kTreeImageGroup);
    const std::string robotName = Catalogue(robotItemType, "ItemName", "ItemName Not Found", 64);
    item(new QTreeWidgetItem(group), TreeText(robotName, "TreeString Not Found", 64),
         kTreeImageItem);
    for (int n = 1;; ++n) {
        const std::string section = Numbered("ITEM", n);
        const std::string inUse = Catalogue(section, "InUse", "End", 64);
        // "End" is the default for a missing InUse, so the first absent section stops the loop;
        // the catalogue may also write End itself.
        if (inUse == "End")
            break;
        if (inUse != "Yes" || Catalogue(section, "NotInList", "", 64) == "Yes")
            continue;
        const std::string type = Catalogue(section, "Type", "Type Not Found", 64);
        const std::string name = Catalogue(section, "ItemName", "ItemName Not Found", 64);
        const std::string label = TreeText(name, "TreeString Not Found", 64);
        // An "EndHeader" entry adds nothing and does not close the group: items that follow it
        // still go under the last header.
        if (type == "Header")
            group = item(new QTreeWidgetItem(tree), label, kTreeImageGroup);
        else if (type != "EndHeader")
            item(new QTreeWidgetItem(group), label, kTreeImageItem);
    }
    return 1;
}

// The three lists run in parallel: index i describes the same robot in each. An entry that lacks a
// value or a label stops the read with an error box and 0, and the robots read before it stay in
// the lists.
int CProfile::GetRobotList(std::vector<std::string> &systemTypes,
                           std::vector<std::string> &itemTypes,
                           std::vector<std::string> &treeLabels)
{
    systemTypes.clear();
    itemTypes.clear();
    treeLabels.clear();
    for (int n = 1;; ++n) {
        const std::string section = Catalogue("ROBOTS", Numbered("ROBOT", n), "End", 64);
        if (section == "End")
            return 1;
        const std::string systemType = Catalogue(section, "SystemType", "", 64);
        const std::string itemType = Catalogue(section, "ItemType", "", 64);
        const std::string itemName = Catalogue(section, "ItemName", "", 64);
        const std::string label = itemName.empty() ? std::string() : TreeText(itemName, "", 64);
        if (systemType.empty() || itemType.empty() || itemName.empty() || label.empty())
            return ReportCatalogueError();
        systemTypes.push_back(systemType);
        itemTypes.push_back(itemType);
        treeLabels.push_back(label);
    }
}

// The robot's item type doubles as the name of its catalogue section. Missing numbers are read as
// 0, and the result is 1 in any case.
int CProfile::ReadRobotData(CControllerData &controller, const std::string &robotItemType)
{
    const std::string &file = Paths().catalogue;
    const char *s = robotItemType.c_str();
    controller.m_robotItemType = robotItemType;
    controller.m_numberInputs = ini::ReadInt(s, "NumberInputs", 0, file);
    controller.m_numberOutputs = ini::ReadInt(s, "NumberOutputs", 0, file);
    controller.m_numberControllerAxis = ini::ReadInt(s, "NumberControllerAxis", 0, file);
    controller.m_numberRobotAxis = ini::ReadInt(s, "NumberRobotAxis", 0, file);
    // Axes the controller drives beyond the robot's own: 8 controller axes and 6 robot axes leave
    // 2.
    controller.m_peripheralAxes = controller.m_numberControllerAxis - controller.m_numberRobotAxis;
    controller.m_gripper.m_type = int16_t(ini::ReadInt(s, "GripperType1", 0, file));
    return 1;
}

// Searches the robots first and then the items, and returns the first match or an empty string.
// ROBOTn is a key whose value names the section, whereas ITEMn is itself the section. Without
// byItemType the text is compared with the translated tree label, so it must be in the current
// language.
std::string CProfile::FindCatalogueSection(const std::string &text, bool byItemType)
{
    auto matches = [&](const std::string &section) {
        if (byItemType)
            return Catalogue(section, "ItemType", "None", 128) == text;
        const std::string name = Catalogue(section, "ItemName", "None", 128);
        return name != "None" && TreeText(name, "None", 128) == text;
    };
    for (int n = 1;; ++n) {
        const std::string section = Catalogue("ROBOTS", Numbered("ROBOT", n), "None", 128);
        if (section == "None")
            break;
        if (matches(section))
            return section;
    }
    for (int n = 1;; ++n) {
        const std::string section = Numbered("ITEM", n);
        const std::string inUse = Catalogue(section, "InUse", "None", 128);
        if (inUse == "None")
            break;
        // Only "No" is skipped here; FillCatalogueTree is stricter and takes nothing but "Yes".
        if (inUse == "No")
            continue;
        if (matches(section))
            return section;
    }
    return {};
}

// Fails quietly with 0, and label is written only on success, so the caller's earlier text
// survives a miss.
int CProfile::GetTreeLabel(const std::string &itemType, std::string &label)
{
    const std::string section = FindCatalogueSection(itemType, true);
    if (section.empty())
        return 0;
    const std::string name = Catalogue(section, "ItemName", "", 256);
    if (name.empty())
        return 0;
    const std::string text = TreeText(name, "", 256);
    if (text.empty())
        return 0;
    label = text;
    return 1;
}

// Finds the section by the object's tree label. The record is touched only after name and type
// have both been found, so an error leaves it as it was.
int CProfile::FillObjectFromCatalogue(CObjectData &object)
{
    const std::string section = FindCatalogueSection(object.m_catalogueLabel, false);
    if (section.empty())
        return ReportCatalogueError();
    const std::string itemName = Catalogue(section, "ItemName", "None", 256);
    const std::string name = ReadValue(Paths().language, "ObjectNames", itemName, "None", 32);
    if (name == "None")
        return ReportCatalogueError();
    const std::string type = Catalogue(section, "ItemType", "None", 32);
    if (type == "None")
        return ReportCatalogueError();
    sim3d::SetRecordName(object.m_record, name);
    sim3d::SetRecordType(object.m_record, type);
    object.m_record.io = ini::ReadInt(section.c_str(), "IO", 0, Paths().catalogue);
    // A length below zero has no meaning; it is read as none.
    const int32_t length = ini::ReadInt(section.c_str(), "Length", 0, Paths().catalogue);
    // The catalogue gives millimetres and the record holds metres: 2500 becomes 2.5.
    object.m_record.length = float(std::max(length, 0)) / 1000.0f;
    // Objects that no property page colours take the catalogue's colour;
    // without one they would be drawn black.
    object.m_record.color = ini::ReadInt(section.c_str(), "Color", 0, Paths().catalogue);
    return 1;
}

// Only the special signals are translated. Their key is brought to one spelling first, so "CHUCK"
// and "chuck" both look up "Chuck".
std::string CProfile::SignalText(const std::string &signal)
{
    if (!IsSpecialSignal(signal))
        return signal;
    std::string key = signal;
    for (char &c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    key[0] = char(std::toupper(static_cast<unsigned char>(key[0])));
    return Text("ApplicationStrings", key.c_str(), 128);
}

// Appends to the three lists without clearing them. An object whose type is not in the catalogue
// adds nothing.
void CProfile::GetObjectSignals(const CObjectData &object, std::vector<std::string> &inputs,
                                std::vector<std::string> &outputs,
                                std::vector<std::string> &axisFiles)
{
    const std::string section = FindCatalogueSection(sim3d::RecordType(object.m_record), true);
    if (section.empty())
        return;
    // Reads Input1, Input2 and so on until a number is missing. Axis file names pass through
    // untouched, because they are not texts to translate.
    auto list = [&](const char *prefix, std::vector<std::string> &out, bool special) {
        for (int n = 1;; ++n) {
            const std::string value = Catalogue(section, Numbered(prefix, n), "None", 128);
            if (value == "None")
                break;
            out.push_back(special ? SignalText(value) : value);
        }
    };
    list("Input", inputs, true);
    list("Output", outputs, true);
    list("AxFile", axisFiles, false);
}

// Appends the labels of all "Peripherals" entries, or only of those that go on a robot. Any
// MountOnRobot value other than "No" counts as mountable, and a missing one reads as "No".
int CProfile::GetPeripheralItems(std::vector<std::string> &labels, bool robotMountedOnly)
{
    for (int n = 1;; ++n) {
        const std::string section = Numbered("ITEM", n);
        if (Catalogue(section, "InUse", "None", 64) == "None")
            break;
        if (Catalogue(section, "Type", "", 64) != "Peripherals")
            continue;
        const std::string mount = Catalogue(section, "MountOnRobot", "No", 64);
        if (robotMountedOnly && mount == "No")
            continue;
        const std::string name = Catalogue(section, "ItemName", "ItemName Not Found", 64);
        labels.push_back(TreeText(name, "TreeString Not Found", 64));
    }
    return 0;
}

// Returns 0 so that a caller can report and fail in a single return statement.
int CProfile::ReportCatalogueError()
{
    platform::MessageBox(kTitle, "TolVander.ini ERROR!", platform::BoxIcon::Stop);
    return 0;
}

std::string FormatText(const std::string &format, const std::string &argument,
                       const std::string &second)
{
    const size_t at = format.find("%s");
    if (at == std::string::npos)
        return format;
    // The rest is split off before the argument goes in, so a %s inside the argument is not taken
    // for the second place. "%s of %s" with 3 and 8 gives "3 of 8".
    std::string rest = format.substr(at + 2);
    if (const size_t next = rest.find("%s"); next != std::string::npos)
        rest = rest.substr(0, next) + second + rest.substr(next + 2);
    return format.substr(0, at) + argument + rest;
}
