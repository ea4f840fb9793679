/*
 * Reads a project file's settings and document entries key by key, tells whether a file can be a
 * project at all, and stages saves. The readers turn a missing key into a default, an empty text
 * or the bare folder, and report no error themselves. A save passes from the constructor, which
 * copies the target, through Write calls that fill a batch, to Commit, which writes the batch and
 * renames the copy. An empty m_stage means there is no copy, and steers IsOpen, Write, Commit and
 * the destructor.
 */
#include "shell/ProjectFile.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/FileFaults.h"
#include "platform/files/FileKind.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/files/SaveGuard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace project {

namespace {

const char *const kLayoutNames[7] = {"UndefPos",   "SimulAndTeachPos", "TeachAndEditPos", "RunPos",
                                     "ProjectPos", "CIMRunPos",        "UserPos"};

std::string Key(const char *format, int n)
{
    char key[32];
    std::snprintf(key, sizeof key, format, n);
    return key;
}

// With relative set, a project /p/A.WS that stores .\B.X gives /p/B.X. A missing entry gives /p/
// alone, unless emptyWhenMissing returns early; an entry stored empty is treated as a missing one.
std::string Entry(const std::string &file, const char *section, const char *keyFormat, int n,
                  bool relative, bool emptyWhenMissing)
{
    char value[260] = {};
    ini::ReadString(section, Key(keyFormat, n).c_str(), "", value, sizeof value, file);
    const std::string stored = value;
    if (stored.empty() && emptyWhenMissing)
        return {};
    if (!relative)
        return stored;
    // The project holds Windows-1252 text; the folder is already a path.
    return FolderOf(file) + FileNameOf(paths::FromStored(stored));
}

} // namespace

const char *ScreenPosName(int layout)
{
    return layout >= 0 && layout <= 6 ? kLayoutNames[layout] : kLayoutNames[0];
}

int ScreenPosNumber(const std::string &name)
{
    for (int i = 0; i < 7; ++i)
        if (name == kLayoutNames[i])
            return i;
    return 0;
}

// Returns the INI engine's number, but parses the text again to check its range. Missing text, or
// text that does not begin with a number, leaves magnitude at 0 and so passes the check.
int32_t ReadSystemType(const std::string &file)
{
    const ini::Snapshot snapshot(file);
    const int32_t read = snapshot.ReadInt("General", "SystemType", kDefaultSystemType);
    // The number as written, not as 32 bits wrap it: 4294967396 is no 100.
    const std::string value = snapshot.ReadString("General", "SystemType", "");
    size_t i = value.empty() || (value[0] != '-' && value[0] != '+') ? 0 : 1;
    const bool negative = i == 1 && value[0] == '-';
    long long magnitude = 0;
    // Stops at the first value above 32768, so magnitude cannot overflow however many digits
    // follow: 40000 ends the loop at its fifth digit. 32768 itself passes because -32768 is valid;
    // the test after the loop refuses it without a minus.
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        if ((magnitude = magnitude * 10 + (value[i] - '0')) > INT16_MAX + 1LL)
            return kSystemTypeOutOfRange;
    if (magnitude > INT16_MAX + (negative ? 1LL : 0LL))
        return kSystemTypeOutOfRange;
    return read;
}

int32_t ReadShowLineNum(const std::string &file)
{
    return ini::ReadInt("GENERAL", "ShowLineNum", 1, file) != 0 ? 1 : 0;
}

int32_t ReadLevel(const std::string &file) { return ini::ReadInt("GENERAL", "Level", 1, file); }

int ReadScreenPos(const std::string &file)
{
    char value[64] = {};
    // The default differs in case from UndefPos and matches no name, yet ScreenPosNumber still
    // gives 0 for it.
    ini::ReadString("GENERAL", "ScreenPos", "UNDEFPOS", value, sizeof value, file);
    return ScreenPosNumber(value);
}

std::string ReadProgramPath(const std::string &file, int n, bool relative)
{
    return Entry(file, "Programs", "Program%d", n, relative, false);
}

std::string ReadPositionsPath(const std::string &file, int n, bool relative)
{
    return Entry(file, "Positions", "Positions%d", n, relative, false);
}

std::string ReadGraphicPath(const std::string &file, int n, bool relative)
{
    return Entry(file, "Graphic", "Graphic%d", n, relative, true);
}

std::string StoredEntry(const std::string &file, const char *section, const char *keyFormat, int n)
{
    return Entry(file, section, keyFormat, n, false, true);
}

std::vector<std::string> MissingEntries(const std::string &file)
{
    // Graphic1 must stay last: the test below takes it at the front of the list to mean that it
    // alone is missing.
    const std::pair<const char *, const char *> entries[] = {
        {"Programs", "Program1"}, {"Positions", "Positions1"}, {"Graphic", "Graphic1"}};
    std::vector<std::string> missing;
    for (const auto &[section, key] : entries)
        if (!ini::HasKey(file, section, key))
            missing.emplace_back(key);
    if (missing.empty() || missing.front() == "Graphic1")
        return {};
    return missing;
}

// Tests run from the name to the content: folder, existence, size, readability, then text.
// errorText is set only for Unreadable and TooLarge, and may be null.
FileProblem CheckProjectFile(const std::string &path, std::string *errorText)
{
    if (paths::IsDirectory(path))
        return FileProblem::Folder;
    const std::string file = paths::FindExisting(path);
    if (!paths::FileExists(file)) {
        // A name that is there but leads nowhere (a loop of links) is no
        // missing file: the system says what is wrong with it.
        struct stat info = {};
        if (::lstat(file.c_str(), &info) == 0 && ::stat(file.c_str(), &info) != 0) {
            if (errorText)
                *errorText = std::strerror(errno);
            return FileProblem::Unreadable;
        }
        // A pipe or a device under the name is there too: say what it is.
        if (std::string notAFile = files::NotAFile(file); !notAFile.empty()) {
            if (errorText)
                *errorText = std::move(notAFile);
            return FileProblem::Unreadable;
        }
        return FileProblem::Missing;
    }
    // A project is a few kilobytes of settings; a huge file is not one, and
    // reading it key by key would freeze the program.
    if (std::string tooLarge = ini::SizeProblem(file, "project", ini::kMaxFileBytes);
        !tooLarge.empty()) {
        if (errorText)
            *errorText = std::move(tooLarge);
        return FileProblem::TooLarge;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errorText)
            *errorText = std::strerror(errno);
        return FileProblem::Unreadable;
    }
    // Every project begins with its settings: the head of the file tells.
    char head[65536];
    size_t size = 0;
    // Kept apart from errno, which close may overwrite before it is reported.
    int error = 0;
    while (size < sizeof head) {
        const ssize_t n = ::read(fd, head + size, sizeof head - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        size += static_cast<size_t>(n);
    }
    ::close(fd);
    if (error != 0) {
        if (errorText)
            *errorText = std::strerror(error);
        return FileProblem::Unreadable;
    }
    const std::string text(head, size);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return FileProblem::Empty;
    if (text.find('\0') != std::string::npos)
        return FileProblem::NotText;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const size_t first = text.find_first_not_of(" \t", start);
        // A blank line can put first beyond end, or at npos; comparing it before indexing keeps
        // text[first] in bounds. The closing bracket must be on the same line, so a header broken
        // in two does not count.
        if (first < end && text[first] == '[' && text.find(']', first) < end)
            return FileProblem::None;
        start = end + 1;
    }
    return FileProblem::NoSettings;
}

std::string FolderOf(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ProjectName(const std::string &path)
{
    const std::string name = FileNameOf(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string StoredName(const std::string &fileName) { return ".\\" + paths::ToStored(fileName); }

// Every early return leaves m_stage empty and m_batch null, with m_error holding the reason. A
// target that does not exist yet is accepted: the copy then starts empty with mode 0644.
StagedProjectFile::StagedProjectFile(const std::string &target)
    : m_target(paths::FindForWrite(target))
{
    struct stat info = {};
    const bool exists = ::stat(m_target.c_str(), &info) == 0;
    // A project the user made read-only stays as it is.
    if (exists && (!S_ISREG(info.st_mode) || !(info.st_mode & S_IWUSR))) {
        m_error = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
        return;
    }
    files::RemoveStaleTemporaries(m_target);
    std::string stage = files::TemporaryPattern(m_target);
    const int fd = files::InjectedFault(files::FileStep::OpenForWrite, m_target) != 0
                       ? -1
                       : ::mkostemp(stage.data(), O_CLOEXEC);
    if (fd < 0) {
        m_error = errno;
        return;
    }
    // mkostemp creates the file for its owner alone; the rename would carry those rights to the
    // project, so the target's own are set first.
    bool ok = ::fchmod(fd, exists ? (info.st_mode & 07777) : 0644) == 0;
    if (exists && ok) {
        std::ifstream in(m_target, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ok = !in.bad();
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = files::InjectedFault(files::FileStep::Write, m_target) != 0
                                  ? -1
                                  : ::write(fd, bytes.data() + done, bytes.size() - done);
            // A write that takes nothing would repeat forever, so it counts as a full disk.
            if (n <= 0) {
                m_error = n < 0 ? errno : ENOSPC;
                ok = false;
            }
            else
                done += static_cast<size_t>(n);
        }
    }
    // close can report a write error that came late; an earlier error keeps its own reason.
    if (::close(fd) != 0 && ok) {
        m_error = errno;
        ok = false;
    }
    if (!ok) {
        if (m_error == 0)
            m_error = EIO;
        ::unlink(stage.c_str());
        return;
    }
    // Set only once the copy is complete, since from here on the object counts as open and the
    // destructor removes the file.
    m_stage = stage;
    m_batch = std::make_unique<ini::Batch>(m_stage);
}

StagedProjectFile::~StagedProjectFile()
{
    // The batch goes first, so that it does not outlive the copy it is bound to.
    m_batch.reset();
    if (!m_stage.empty())
        ::unlink(m_stage.c_str());
}

void StagedProjectFile::Write(const char *section, const char *key, const std::string &value)
{
    if (m_stage.empty() || !m_batch->WriteString(section, key, value.c_str()))
        m_failed = true;
}

std::string StagedProjectFile::Reason() const
{
    return m_error != 0 ? std::strerror(m_error) : "the file could not be written";
}

bool StagedProjectFile::Commit()
{
    if (m_stage.empty() || m_failed)
        return false;
    // The batch must be in the copy before the rename; on failure m_failed keeps a later call from
    // putting an incomplete copy in place.
    if (!m_batch->Commit()) {
        m_error = errno != 0 ? errno : EIO;
        m_failed = true;
        return false;
    }
    // The tests short-circuit, so rename runs only after both calls before it return 0. On failure
    // m_stage stays set and the destructor removes the copy.
    if (files::SaveGuard::Placing(m_stage, m_target) != 0
        || files::InjectedFault(files::FileStep::Rename, m_target) != 0
        || ::rename(m_stage.c_str(), m_target.c_str()) != 0) {
        m_error = errno;
        return false;
    }
    // The temporary name is gone after the rename; clearing it keeps the destructor from unlinking
    // and makes IsOpen false.
    m_stage.clear();
    return true;
}

} // namespace project
