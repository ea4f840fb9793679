#include "operation/ParameterSet.h"

#include "operation/OperationDriver.h"
#include "platform/files/FileFaults.h"
#include "platform/files/FileKind.h"
#include "platform/files/FolderUtils.h"
#include "platform/files/IniFile.h"
#include "platform/core/Cp1252.h"
#include "platform/files/PathHelper.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string text)
{
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Set names are the program's text (Windows-1252), as typed and as a program
// names them; only their folders are spelled as the file system spells them.
std::string UpperName(std::string name) { return platform::UpperCase1252(std::move(name)); }

std::string StoredName(const fs::path &entry)
{
    return paths::ToStored(entry.filename().string());
}

bool SameName(const std::string &a, const std::string &b) { return UpperName(a) == UpperName(b); }

// Why a parameter file gives no section: the key of the text that says so.
const char *EmptyFileKey(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open())
        return "UnreadableFile";
    char head[65536];
    in.read(head, sizeof head);
    if (in.bad())
        return "UnreadableFile";
    const std::string text(head, size_t(in.gcount()));
    if (text.find('\0') != std::string::npos)
        return "NotTextFile";
    return "NoSectionFile";
}

// A language text with up to two "%s", filled in order.
std::string Format(std::string text, const std::string &first, const std::string &second = {})
{
    size_t at = 0;
    for (const std::string *value : {&first, &second}) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, *value);
        at += value->size();
    }
    return text;
}

bool IsIniFile(const fs::path &path)
{
    return Upper(path.extension().string()) == ".INI";
}

// Parameter files are small by nature: the text that refuses one over the
// settings engine's limit, which would read as a file without keys.
// Why a file cannot be opened for reading (EIO when it opens after all);
// never waits on a pipe.
int OpenError(const std::string &file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st;
    const int error = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : EIO;
    ::close(fd);
    return error;
}

std::string SizeProblem(const std::string &file)
{
    return ini::SizeProblem(file, "parameter", ini::kMaxFileBytes);
}

// Puts the folder stage in the place of target in one step, target then in
// the place of stage; false with errno set when it could not be done.
bool ExchangeFolders(const fs::path &stage, const fs::path &target)
{
    if (const int fault = files::InjectedFault(files::FileStep::Rename, target.string())) {
        errno = fault;
        return false;
    }
    if (::renameat2(AT_FDCWD, stage.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the exchange: two renames, the old set kept
    // aside until the new one is in place.
    const fs::path aside = stage.string() + ".old";
    std::error_code error;
    fs::remove_all(aside, error);
    if (::rename(target.c_str(), aside.c_str()) != 0)
        return false;
    if (::rename(stage.c_str(), target.c_str()) != 0) {
        const int reason = errno;
        ::rename(aside.c_str(), target.c_str());
        errno = reason;
        return false;
    }
    return ::rename(aside.c_str(), stage.c_str()) == 0 || (fs::remove_all(aside, error), true);
}

// The INI files of a set's folder.
std::vector<fs::path> IniFilesIn(const fs::path &folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, error))
        if (IsIniFile(entry.path()) && entry.is_regular_file(error))
            files.push_back(entry.path());
    return files;
}

// Copies the files into folder, each replaced only by a whole copy so that a
// failed copy leaves the old one; the name of the file that failed (errno
// set), else empty.
std::string CopyIniFiles(const std::vector<fs::path> &files, const fs::path &folder)
{
    for (const fs::path &file : files)
        if (!CopyFileReplacing(file.string(), (folder / file.filename()).string()))
            return file.filename().string();
    return {};
}

// The whole bytes of a file, or false when it cannot be read.
bool ReadBytes(const fs::path &file, std::string &bytes)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Whether every file has a namesake in folder with the same bytes: copying
// them there would change nothing.
bool HoldsSameFiles(const std::vector<fs::path> &files, const fs::path &folder)
{
    std::string ours, theirs;
    for (const fs::path &file : files) {
        std::error_code error;
        const fs::path there = folder / file.filename();
        if (!fs::is_regular_file(there, error) || fs::file_size(there, error) != fs::file_size(file, error)
            || error || !ReadBytes(file, ours) || !ReadBytes(there, theirs) || ours != theirs)
            return false;
    }
    return true;
}

} // namespace

ParameterSets::ParameterSets(SetupDriver &driver, ParameterSetHost host)
    : m_driver(driver)
    , m_host(std::move(host))
    , m_tabNames(kTabs)
{
    // Programs name the tabs before the editor is ever shown.
    const char *keys[kTabs] = {"RobAx", "Ax1Ax", "Ax2Ax", "Ax3Ax", "Ax4Ax",
                               "Ax5Ax", "Ax6Ax", "Ax7Ax", "Ax8Ax"};
    for (int i = 0; i < kTabs; ++i)
        m_tabNames[i] = m_host.text("ApplicationStrings", keys[i]);
}

bool ParameterSets::IsPlainSetName(const std::string &name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxSetName)
        return false;
    for (unsigned char c : name)
        if (c < 32 || c == '/' || c == '\\' || c == ':' || c == 127)
            return false;
    return true;
}

std::string ParameterSets::SetFolderName(const std::string &name) const
{
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(m_host.folder(), error)) {
        const std::string found = StoredName(entry.path());
        if (entry.is_directory(error) && SameName(found, name))
            return found;
    }
    return !name.empty() && name[0] == '$' ? name : UpperName(name);
}

bool ParameterSets::SetExists(const std::string &name) const
{
    std::error_code error;
    return fs::is_directory(SetPath(name), error);
}

void ParameterSets::RemoveSet(const std::string &name)
{
    if (!IsPlainSetName(name) || name.empty() || name[0] == '$')
        return;
    std::error_code error;
    fs::remove_all(SetPath(name), error);
}

std::vector<std::string> ParameterSets::ListSets() const
{
    std::vector<std::string> sets;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(m_host.folder(), error)) {
        if (!entry.is_directory(error))
            continue;
        const std::string name = UpperName(StoredName(entry.path()));
        if (name != "$BACKUP" && name != "$CURRENT")
            sets.push_back(name);
    }
    std::sort(sets.begin(), sets.end());
    return sets;
}

std::string ParameterSets::SetPath(const std::string &name) const
{
    return m_host.folder() + paths::FromStored(SetFolderName(name));
}

int ParameterSets::ReplaceCurrent(const std::function<int(const std::string &stage)> &fill,
                                  std::string *failedFile,
                                  const std::function<int()> &take)
{
    // The set in use is read by the driver at any start: it is never left
    // half old, half new. The new set is made beside it, from a copy of its
    // files, and takes its place in one step.
    const fs::path current = SetPath("$CURRENT");
    const fs::path stage = current.parent_path() / ("." + current.filename().string() + ".new");
    std::error_code error;
    fs::remove_all(stage, error); // what a save that never finished left
    const auto failAt = [&](const fs::path &file, const char *say) {
        const int reason = errno != 0 ? errno : EIO;
        fs::remove_all(stage, error);
        if (failedFile)
            *failedFile = file.string();
        else
            Report(std::string(say) + paths::ForMessage(file.string()) + " ("
                   + std::strerror(reason) + ")");
        errno = reason;
        return 0;
    };
    if (!CreateFolderTree(stage.string()))
        return failAt(stage, "Couldn't copy file: ");
    const bool had = fs::is_directory(current, error);
    if (had) {
        for (const fs::directory_entry &entry : fs::directory_iterator(current, error)) {
            if (!entry.is_regular_file(error))
                continue;
            const fs::path to = stage / entry.path().filename();
            if (!CopyFileReplacing(entry.path().string(), to.string()))
                return failAt(failedFile ? entry.path() : entry.path().filename(),
                              "Couldn't copy file: ");
        }
    }
    if (!fill(stage.string())) {
        const int reason = errno;
        fs::remove_all(stage, error);
        errno = reason;
        return 0;
    }
    const bool placed = had ? ExchangeFolders(stage, current)
                            : ::rename(stage.c_str(), current.c_str()) == 0;
    if (!placed)
        return failAt(current, "Couldn't copy file: ");
    if (take && !take()) {
        // Not taken: the old set goes back in its place, its files as they were.
        const bool back = had ? ExchangeFolders(stage, current)
                              : ::rename(current.c_str(), stage.c_str()) == 0;
        if (!back)
            return failAt(current, "Couldn't copy file: ");
        fs::remove_all(stage, error);
        return 0;
    }
    fs::remove_all(stage, error);
    return 1;
}

int ParameterSets::CopySet(const std::string &source, const std::string &target)
{
    // A name from a program or a typed one must stay inside the folder.
    if (!IsPlainSetName(source) || !IsPlainSetName(target)) {
        Report(m_host.text("ApplicationStrings", "InvalName") + (IsPlainSetName(source) ? target : source));
        return 0;
    }
    const bool overCurrent = SameName(target, "$CURRENT") && !SameName(source, "$CURRENT");
    if (overCurrent && SameName(source, m_currentCopyOf) && m_copiedSource == Stamps(source)
        && m_copiedCurrent == Stamps(target))
        return 1; // "$CURRENT" holds this very copy still
    m_currentCopyOf.clear();
    // A set whose folder was removed since it was chosen is gone, not empty.
    std::error_code missing;
    if (!fs::is_directory(SetPath(source), missing)) {
        Report(Format(m_host.text("ParameterSetCheck", "SetGone"), source,
                      paths::ForMessage(SetPath(source))));
        return 0;
    }
    if (overCurrent) {
        const std::string damage = DamageOf(source, target);
        if (!damage.empty()) {
            Report(Format(m_host.text("ParameterSetCheck", "DamagedSet"), source, damage));
            return 0;
        }
    }
    const fs::path from = SetPath(source);
    const fs::path to = SetPath(target);
    std::error_code error;
    // A set whose folder was removed since it was chosen is gone, not empty.
    if (!fs::is_directory(from, error)) {
        Report(Format(m_host.text("ParameterSetCheck", "SetGone"), source,
                      paths::ForMessage(from.string())));
        return 0;
    }
    const std::vector<fs::path> files = IniFilesIn(from);
    if (files.empty()) {
        Report(paths::ForMessage(from.string()) + " - is empty directory!");
        return 0;
    }
    const auto copyInto = [&](const fs::path &folder) {
        if (const std::string failed = CopyIniFiles(files, folder); !failed.empty()) {
            Report("Couldn't copy file: " + paths::ForMessage(failed) + " ("
                   + std::strerror(errno) + ")");
            return 0;
        }
        return 1;
    };
    if (overCurrent) {
        // Every start copies the default set over "$CURRENT": one that holds
        // these very bytes already is left as it is, unwritten.
        if (!HoldsSameFiles(files, to)
            && !ReplaceCurrent([&](const std::string &stage) { return copyInto(stage); }))
            return 0;
    } else {
        // Something else than a file in the way of one of the copies, or in
        // place of one to be copied, is said before any copy is made, by
        // what it is, not by the system's word for the failed write.
        for (const fs::path &file : files) {
            const fs::path into = paths::FindExisting((to / file.filename()).string());
            for (const fs::path &end : {file, into}) {
                if (std::string kind = files::NotAFile(end.string()); !kind.empty()) {
                    Report("Couldn't copy file: " + paths::ForMessage(end.string()) + " (" + kind
                           + ")");
                    return 0;
                }
            }
        }
        if (!CreateFolderTree(to.string())) {
            Report("Couldn't copy file: " + paths::ForMessage(to.string()) + " ("
                   + std::strerror(errno) + ")");
            return 0;
        }
        if (!copyInto(to))
            return 0;
    }
    if (overCurrent) {
        m_currentCopyOf = source;
        m_copiedSource = Stamps(source);
        m_copiedCurrent = Stamps(target);
    }
    return 1;
}

std::vector<ParameterSets::FileStamp> ParameterSets::Stamps(const std::string &set) const
{
    std::vector<FileStamp> stamps;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(SetPath(set), error)) {
        struct stat st;
        if (!IsIniFile(entry.path()) || ::stat(entry.path().c_str(), &st) != 0)
            continue;
        const auto ns = [](const timespec &t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
        stamps.push_back({entry.path().filename().string(), uint64_t(st.st_dev),
                          uint64_t(st.st_ino), uint64_t(st.st_size), ns(st.st_mtim),
                          ns(st.st_ctim)});
    }
    std::sort(stamps.begin(), stamps.end(),
              [](const FileStamp &a, const FileStamp &b) { return a.name < b.name; });
    return stamps;
}

std::string ParameterSets::DamageOf(const std::string &source, const std::string &target) const
{
    // By the files themselves: the names of the tabs' files come from the
    // driver, which may be the one that refused the set.
    const fs::path from = SetPath(source);
    const fs::path to = SetPath(target);
    std::error_code error;
    std::vector<fs::path> files;
    for (const fs::directory_entry &entry : fs::directory_iterator(from, error))
        if (IsIniFile(entry.path()))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
        const std::string name = file.filename().string();
        if (std::string tooLarge = SizeProblem(file.string()); !tooLarge.empty())
            return tooLarge;
        const std::vector<std::string> sections = ini::SectionNames(file.string());
        if (std::string kind = files::NotAFile(file.string()); !kind.empty())
            return Format(m_host.text("ParameterSetCheck", "NotAFile"), name, kind);
        if (sections.empty())
            return Format(m_host.text("ParameterSetCheck", EmptyFileKey(file)), name);
        const std::string counterpart = paths::FindExisting((to / name).string());
        for (const std::string &section : ini::SectionNames(counterpart)) {
            const bool found = std::any_of(sections.begin(), sections.end(),
                                           [&](const std::string &s) { return SameName(s, section); });
            if (!found)
                return Format(m_host.text("ParameterSetCheck", "MissingSection"), name, section);
        }
    }
    return {};
}

int ParameterSets::LoadLists(const std::string &name, bool peripheralsOnly)
{
    m_listsLoaded = true;
    m_loadProblem.clear();
    const std::string folder = SetPath(name) + "/";
    const bool fullAccess = m_host.fullAccess();
    // Read whole before any list changes: a set with a file that cannot be
    // read leaves the lists on the set they held, never part of each.
    std::vector<ParameterRecord> lists[kTabs];
    const int first = peripheralsOnly ? 7 : 0;
    for (int tab = first; tab < kTabs; ++tab) {
        std::vector<ParameterRecord> &list = lists[tab];
        std::string fileName;
        if (!m_host.fileName(tab, fileName))
            return 0;
        if (Upper(fileName) == "NOC.INI")
            continue;
        const std::string file = folder + fileName;
        if (std::string tooLarge = SizeProblem(file); !tooLarge.empty()) {
            Report(tooLarge);
            return 0;
        }
        // A pipe or a device would be waited on, or read without end.
        if (std::string kind = files::NotAFile(file); !kind.empty()) {
            m_loadProblem = Format(m_host.text("ParameterSetCheck", "NotAFile"), fileName, kind);
            return 0;
        }
        const std::vector<std::string> sections = ini::SectionNames(file);
        if (sections.empty()) {
            const char *key = EmptyFileKey(file);
            m_loadProblem = Format(m_host.text("ParameterSetCheck", key), fileName);
            if (std::strcmp(key, "UnreadableFile") == 0)
                m_loadProblem += " " + std::string(std::strerror(OpenError(file))) + ".";
            return 0;
        }
        for (const std::string &section : sections) {
            if (!section.empty() && section[0] == '/')
                continue;
            int sectionFlag = ini::ReadInt(file, section, "DISPLAY_SECTION", 2);
            if (fullAccess)
                sectionFlag = 2;
            if (sectionFlag == 0)
                continue;
            for (const auto &[key, value] : ini::SectionEntries(file, section)) {
                if (key.empty() || key[0] == '/' || key[0] == ';'
                    || Upper(key).rfind("DISPLAY_", 0) == 0)
                    continue;
                ParameterRecord record;
                record.section = section;
                record.key = key;
                record.value = value;
                record.flag = sectionFlag == 1
                                  ? 1
                                  : ini::ReadInt(file, section, "DISPLAY_" + Upper(key), 2);
                if (fullAccess)
                    record.flag = 2;
                if (record.flag == 0)
                    continue;
                record.description = m_host.description(tab, key);
                list.push_back(std::move(record));
            }
        }
    }
    for (int tab = first; tab < kTabs; ++tab) {
        m_read[tab] = lists[tab];
        m_lists[tab] = std::move(lists[tab]);
    }
    return 1;
}

int ParameterSets::LoadSet(const std::string &name)
{
    const int loaded = LoadLists(name, false);
    if (loaded && this->loaded)
        this->loaded();
    return loaded;
}

void ParameterSets::SelectSet(const std::string &name)
{
    m_selected = name;
    if (selectedChanged)
        selectedChanged(name);
}

int ParameterSets::Start()
{
    // Said when the driver's start-up has read or refused the same set.
    m_holdReports = true;
    const int copied = CopySet("$DEFAULT", "$CURRENT");
    m_holdReports = false;
    m_refusedSet = copied ? std::string() : "$DEFAULT";
    m_refusedStamps = copied ? std::vector<FileStamp>() : Stamps("$DEFAULT");
    SelectSet("$DEFAULT");
    return copied;
}

void ParameterSets::EndStartRefusal(bool configurationRead)
{
    const std::string held = std::exchange(m_heldReport, std::string());
    if (configurationRead && !held.empty())
        Report(held);
}

int ParameterSets::SaveSet(const std::string &name)
{
    if (!IsPlainSetName(name))
        return 0;
    if (readBack)
        readBack();
    if (SameName(name, "$CURRENT")) {
        m_currentCopyOf.clear();
        return ReplaceCurrent(
            [&](const std::string &stage) { return SaveSetInto(stage + "/", name); });
    }
    return SaveSetInto(SetPath(name) + "/", name);
}

int ParameterSets::SaveSetInto(const std::string &folder, const std::string &name)
{
    for (int tab = 0; tab < kTabs; ++tab) {
        std::string fileName;
        if (!m_host.fileName(tab, fileName)) {
            Report("Error parameter file name! Axis: " + std::to_string(tab + 1)
                   + ".  Parameter set: " + name);
            return 0;
        }
        // One write per file: the engine replaces it only when it is
        // completely written.
        ini::Batch batch(folder + fileName);
        for (const ParameterRecord &record : m_lists[tab]) {
            if (!batch.WriteString(record.section, record.key, record.value)) {
                Report("Couldn't write file: " + paths::ForMessage(folder + fileName));
                return 0;
            }
        }
        if (!batch.Commit()) {
            Report("Couldn't write file: " + paths::ForMessage(folder + fileName) + " ("
                   + std::strerror(errno) + ")");
            return 0;
        }
    }
    return 1;
}

int ParameterSets::UseParameterSet(const std::string &given)
{
    std::string name = given.empty() ? m_selected : SetFolderName(given);
    if (!IsPlainSetName(name)) {
        Report(m_host.text("ApplicationStrings", "InvalName") + given);
        return 0;
    }
    if (!given.empty() && !SetExists(name)) {
        Report("Error set parameter folder: " + given);
        return 0;
    }
    // Without the set in use to go back to, a refused set could not be
    // rolled back.
    if (IniFilesIn(SetPath("$CURRENT")).empty()) {
        Report(paths::ForMessage(SetPath("$CURRENT")) + " - is empty directory!");
        return 0;
    }
    const bool current = !given.empty() && SameName(name, "$CURRENT");
    if (!given.empty() && !current) {
        // By the files themselves, as at every copy over the set in use.
        if (const std::string damage = DamageOf(name, "$CURRENT"); !damage.empty()) {
            Report(Format(m_host.text("ParameterSetCheck", "DamagedSet"), name, damage));
            return 0;
        }
        if (IniFilesIn(SetPath(name)).empty()) {
            Report(paths::ForMessage(SetPath(name)) + " - is empty directory!");
            return 0;
        }
    }
    if (given.empty() && readBack)
        readBack();
    // The new set is made beside the set in use and checked against the
    // driver's ranges before the driver is asked: a refused set changes no
    // file, "$BACKUP" included, and is said once. Only a set the driver
    // took makes the old one the backup.
    bool refused = false;
    std::string rangeFault;
    // The backup of the set in use is made beside "$BACKUP" and put in its
    // place in one step before the driver is asked; a set not taken puts the
    // old backup back.
    const fs::path backup = SetPath("$BACKUP");
    const fs::path backupStage = backup.parent_path() / ("." + backup.filename().string() + ".new");
    bool backupPlaced = false;
    bool hadBackup = false;
    std::error_code error;
    const auto placeBackup = [&] {
        fs::remove_all(backupStage, error);
        std::string failed;
        if (!CreateFolderTree(backupStage.string()))
            failed = backupStage.string();
        else
            failed = CopyIniFiles(IniFilesIn(SetPath("$CURRENT")), backupStage);
        hadBackup = fs::is_directory(backup, error);
        if (failed.empty()
            && !(hadBackup ? ExchangeFolders(backupStage, backup)
                           : ::rename(backupStage.c_str(), backup.c_str()) == 0))
            failed = backup.string();
        if (!failed.empty()) {
            const int reason = errno != 0 ? errno : EIO;
            Report("Couldn't copy file: " + paths::ForMessage(failed) + " ("
                   + std::strerror(reason) + ")");
            return 0;
        }
        backupPlaced = true;
        return 1;
    };
    const auto fill = [&](const std::string &stage) {
        if (given.empty()) {
            if (!SaveSetInto(stage + "/", name))
                return 0;
        } else if (!current) {
            if (const std::string failed = CopyIniFiles(IniFilesIn(SetPath(name)), stage);
                !failed.empty()) {
                Report("Couldn't copy file: " + paths::ForMessage(failed) + " ("
                       + std::strerror(errno) + ")");
                return 0;
            }
        }
        // Said once the new set is gone again: a box waits for the user.
        rangeFault = RangeFaultIn(stage);
        return rangeFault.empty() ? placeBackup() : 0;
    };
    const auto take = [&] {
        refused = !m_driver.SetParameterFolder("$CURRENT");
        return refused ? 0 : 1;
    };
    m_currentCopyOf.clear();
    const int used = ReplaceCurrent(fill, nullptr, take);
    if (!used && backupPlaced) {
        if (hadBackup)
            ExchangeFolders(backupStage, backup);
        else
            ::rename(backup.c_str(), backupStage.c_str());
    }
    fs::remove_all(backupStage, error);
    if (!rangeFault.empty()) {
        Report("Error set parameter folder: " + name + "\n" + rangeFault);
        return 0;
    }
    if (used) {
        if (name != m_selected) {
            SelectSet(name);
            LoadSet(name);
        }
        if (applied)
            applied();
        return 1;
    }
    // The copy, the save or the check said why; "$CURRENT" is the old set
    // still, file for file.
    if (!refused)
        return 0;
    Report("Error set parameter folder: " + name);
    if (!m_driver.SetParameterFolder("$CURRENT"))
        Report("Error set parameter folder: $CURRENT !!!");
    return 0;
}

std::string ParameterSets::RangeFaultIn(const std::string &folder) const
{
    for (int tab = 0; tab < kTabs; ++tab) {
        std::string fileName;
        if (!m_host.fileName(tab, fileName) || Upper(fileName) == "NOC.INI")
            continue;
        const std::string file = paths::FindExisting(folder + "/" + fileName);
        for (const std::string &section : ini::SectionNames(file)) {
            for (const auto &[key, value] : ini::SectionEntries(file, section)) {
                const std::string range = m_driver.ParameterRangeFault(tab != 0, section, key, value);
                if (!range.empty())
                    return "Invalid parameter in " + fileName + ": [" + section + "] " + key + "="
                           + value + " is outside " + range + ".";
            }
        }
    }
    return {};
}

int ParameterSets::SetParameterValue(const std::string &tabName, const std::string &key,
                                     const std::string &value)
{
    const auto found = std::find(m_tabNames.begin(), m_tabNames.end(), tabName);
    if (tabName.empty() || found == m_tabNames.end()) {
        Report(m_host.text("ApplicationStrings", "ErrAxisName") + tabName);
        return 0;
    }
    const int tab = int(found - m_tabNames.begin());
    for (const ParameterRecord &record : m_lists[tab])
        if (record.key == key)
            return ChangeParameter(tab, record.section, key, value);
    Report(m_host.text("ApplicationStrings", "ErrKeyName") + key);
    return 0;
}

int ParameterSets::ChangeParameter(int tab, const std::string &section, const std::string &key,
                                   const std::string &value)
{
    if (tab < 0 || tab >= kTabs)
        return 0;
    if (!m_driver.SetParameter(key.c_str(), uint8_t(tab), std::atof(value.c_str())))
        return 0;
    std::string fileName;
    if (!m_host.fileName(tab, fileName))
        return 0;
    if (!ini::WriteString(SetPath("$CURRENT") + "/" + fileName, section, key, value))
        return 0;
    SetRecordValue(tab, key, value);
    return 1;
}

bool ParameterSets::WriteCurrentValues(const std::vector<FileValue> &values,
                                       std::string &failedFile)
{
    failedFile.clear();
    m_currentCopyOf.clear();
    const fs::path current = SetPath("$CURRENT");
    return ReplaceCurrent(
               [&](const std::string &stage) {
                   for (const FileValue &write : values) {
                       std::string fileName;
                       if (!m_host.fileName(write.tab, fileName)) {
                           failedFile = (current / std::to_string(write.tab)).string();
                           errno = ENOENT;
                           return 0;
                       }
                       errno = 0;
                       if (!ini::WriteString(stage + "/" + fileName, write.section, write.key,
                                             write.value)) {
                           // Named as the user knows it: the file of the set in use.
                           failedFile = (current / fileName).string();
                           if (errno == 0)
                               errno = EIO;
                           return 0;
                       }
                   }
                   return 1;
               },
               &failedFile)
           != 0;
}

void ParameterSets::SetRecordValue(int tab, const std::string &key, const std::string &value)
{
    if (tab < 0 || tab >= kTabs)
        return;
    bool changed = false;
    for (ParameterRecord &record : m_lists[tab]) {
        if (record.key == key) {
            record.value = value;
            changed = true;
        }
    }
    // A program's change, not one the user typed and has yet to save.
    for (ParameterRecord &record : m_read[tab])
        if (record.key == key)
            record.value = value;
    if (changed && recordChanged)
        recordChanged(tab);
}

int ParameterSets::GetParameterValue(int tab, const std::string &key, std::string &value) const
{
    if (tab < 0 || tab >= kTabs)
        return 0;
    for (const ParameterRecord &record : m_lists[tab]) {
        if (record.key == key) {
            value = record.value;
            return 1;
        }
    }
    return 0;
}

int ParameterSets::ApplySelectedSet()
{
    // A set refused already is not offered again while its files stay as
    // they were: its refusal was said, and the set in use stays.
    const bool refusedAlready = !m_refusedSet.empty() && SameName(m_selected, m_refusedSet)
                                && Stamps(m_refusedSet) == m_refusedStamps;
    if (refusedAlready)
        return 0;
    // A set gone since it was chosen is said once, not at every start-up
    // (a fallback is one more); the set in use is kept meanwhile.
    std::error_code error;
    const bool gone = !fs::is_directory(SetPath(m_selected), error);
    if (gone && SameName(m_goneSet, m_selected))
        return 0;
    m_goneSet = gone ? m_selected : std::string();
    if (!CopySet(m_selected, "$CURRENT")) {
        m_refusedSet = m_selected;
        m_refusedStamps = Stamps(m_selected);
        return 0;
    }
    m_refusedSet.clear();
    if (!m_listsLoaded)
        return LoadSet(m_selected);
    // The selected set is read again (a hardware set-up may have changed the
    // peripherals' files), but what the user typed and has not saved yet is
    // kept, not dropped unseen by a start-up that a mode or a project opened
    // from elsewhere brought.
    if (readBack)
        readBack();
    std::vector<FileValue> typed;
    for (int tab = 0; tab < kTabs; ++tab)
        for (const ParameterRecord &record : m_lists[tab])
            for (const ParameterRecord &read : m_read[tab])
                if (read.section == record.section && read.key == record.key) {
                    if (read.value != record.value)
                        typed.push_back({tab, record.section, record.key, record.value});
                    break;
                }
    if (!LoadLists(m_selected, false))
        return 0;
    for (const FileValue &value : typed)
        for (ParameterRecord &record : m_lists[value.tab])
            if (record.section == value.section && record.key == value.key) {
                record.value = value.value;
                break;
            }
    if (loaded)
        loaded();
    return 1;
}

int ParameterSets::RestoreDefaultSet()
{
    const int copied = CopySet("$DEFAULT", "$CURRENT");
    SelectSet("$DEFAULT");
    return LoadSet("$DEFAULT") && copied;
}
