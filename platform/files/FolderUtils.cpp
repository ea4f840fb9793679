#include "platform/files/FolderUtils.h"

#include "platform/core/MessageBoxService.h"
#include "platform/core/ShellFolder.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileFaults.h"
#include "platform/files/FileKind.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const char kDefaultStampFile[] = "Install.dat";
const char kMaker[] = "Halvornex/";
const char kRobotFolder[] = "MHJF/";

void ShowFolderMessage(const std::string &text, platform::BoxIcon icon)
{
    platform::MessageBox(kAppFolderName, text, icon);
}

// With error, the path is followed by the system's reason: a disk that is
// full or read-only is then not taken for a broken installation.
void ShowNumberedError(int number, const std::string *path = nullptr, int error = 0)
{
    char head[16];
    std::snprintf(head, sizeof head, "Error #%04d", number);
    std::string text =
        std::string(head)
        + ". Failure to initialize the application.\nThis is usually caused by installation "
          "problems.\nPlease reinstall the software.";
    if (path)
        text += "\n" + *path;
    if (path && error != 0)
        text += std::string(": ") + std::strerror(error);
    ShowFolderMessage(text, platform::BoxIcon::Stop);
}

// Something else than a folder where the folder, or a folder above it, must
// be: reinstalling would not help, moving it away does. True when said.
bool ShowBlockedFolder(const std::string &folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    for (; !path.empty() && path != "/"; path = path.substr(0, path.find_last_of('/'))) {
        if (std::string kind = files::NotAFolder(path); !kind.empty()) {
            ShowFolderMessage("The folder " + paths::ForMessage(folder) + " cannot be made: "
                                  + paths::ForMessage(path) + " " + kind.substr(3)
                                  + ".\nMove it away, then start the program again.",
                              platform::BoxIcon::Stop);
            return true;
        }
        if (paths::IsDirectory(path))
            return false;
        if (path.find('/') == std::string::npos)
            break;
    }
    return false;
}

void ShowCannotCreate(const std::string &folder, int error)
{
    char number[16];
    std::snprintf(number, sizeof number, "%d", error);
    ShowFolderMessage("Cannot create " + folder + ".\nError #" + number, platform::BoxIcon::Stop);
}

bool ReadBytes(const std::string &path, std::string *out) { return files::ReadWhole(path, out); }

bool SameBytes(const std::string &a, const std::string &b)
{
    std::string x;
    std::string y;
    return ReadBytes(a, &x) && ReadBytes(b, &y) && x == y;
}

// Copies the entries of source (a folder ending with '/') that match mask
// into destination (ending with '/'). Returns the number of entries that
// could not be copied. With keepUserFiles an existing file that differs from
// its template stays, and the template goes beside it as <name>.new. With
// firstFailure the folders that cannot be made are not shown one by one: the
// first entry that could not be copied goes into it, with the system's
// reason, when it is empty, for the caller's one box.
int CopyTree(const std::string &source, const std::string &mask, const std::string &destination,
             bool keepUserFiles, std::string *firstFailure = nullptr)
{
    const auto failed = [firstFailure](const std::string &path, int error) {
        if (firstFailure && firstFailure->empty())
            *firstFailure =
                paths::ForMessage(path) + ": " + std::strerror(error != 0 ? error : EIO);
    };
    int failures = 0;
    std::string dest = paths::AddSlash(paths::FindForWrite(destination));
    if (!IsDirectory(dest) && !CreateFolder(dest)) {
        const int error = errno;
        if (!firstFailure)
            ShowCannotCreate(destination, error);
        failed(destination, error);
        ++failures;
    }
    const std::string src = paths::AddSlash(paths::FindExisting(source));
    DIR *dir = ::opendir(src.c_str());
    if (!dir)
        return failures;
    while (dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || ::fnmatch(mask.c_str(), name.c_str(), 0) != 0)
            continue;
        const std::string from = src + name;
        struct stat st;
        struct stat lst;
        if (::stat(from.c_str(), &st) != 0 || ::lstat(from.c_str(), &lst) != 0) {
            failed(from, errno);
            ++failures;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // A linked folder could lead back into the tree.
            if (S_ISLNK(lst.st_mode))
                continue;
            const std::string sub = paths::AddSlash(paths::FindForWrite(dest + name));
            if (!IsDirectory(sub) && !CreateFolder(sub)) {
                const int error = errno;
                ::closedir(dir);
                if (!firstFailure)
                    ShowCannotCreate(sub, error);
                failed(sub, error);
                return failures + 1;
            }
            failures += CopyTree(from + "/", "*", sub, keepUserFiles, firstFailure);
            continue;
        }
        const std::string to = paths::FindForWrite(dest + name);
        bool ok = true;
        std::string target = to;
        errno = 0;
        if (keepUserFiles && paths::FileExists(to)) {
            if (!SameBytes(from, to))
                ok = CopyFileReplacing(from, target = to + ".new");
        } else {
            ok = CopyFileReplacing(from, to);
        }
        if (!ok) {
            failed(target, errno);
            ++failures;
        }
    }
    ::closedir(dir);
    return failures;
}

void SplitPattern(const std::string &pattern, std::string *folder, std::string *mask)
{
    const std::string native = paths::Native(pattern);
    const size_t slash = native.rfind('/');
    *folder = native.substr(0, slash == std::string::npos ? 0 : slash + 1);
    *mask = slash == std::string::npos ? native : native.substr(slash + 1);
    // "*.*" meant every entry, with or without a dot.
    if (*mask == "*.*" || mask->empty())
        mask->assign(1, '*');
}

// The text the C library's ctime gives, in the C locale whatever the
// program's locale is, and also beyond the year 2038.
std::string CtimeText(int64_t time)
{
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t t = static_cast<time_t>(time);
    struct tm tm;
    if (!::localtime_r(&t, &tm))
        return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[tm.tm_wday % 7],
                  months[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
    return buf;
}

std::string VersionText()
{
#ifdef KESTRANE_VERSION_TEXT
    return KESTRANE_VERSION_TEXT;
#else
    return {};
#endif
}

std::string RealPath(const std::string &path)
{
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

} // namespace

bool CopyFileReplacing(const std::string &source, const std::string &target)
{
    std::string bytes;
    struct stat st;
    if (::stat(source.c_str(), &st) != 0 || !ReadBytes(source, &bytes))
        return false;
    return files::WriteReplacing(target, bytes, st.st_mode & 0777);
}

void SplitPath(const std::string &path, std::string &folder, std::string *name)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t cut = slash == std::string::npos ? 0 : slash + 1;
    folder = path.substr(0, cut);
    if (name)
        *name = path.substr(cut);
}

std::string GetModuleVersionText()
{
    // Every run of digits is one number; read in base 10, so that a part
    // written with a leading zero keeps its value.
    const std::string version = VersionText();
    std::string out;
    for (size_t i = 0; i < version.size();) {
        if (version[i] < '0' || version[i] > '9') {
            ++i;
            continue;
        }
        long value = 0;
        for (; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i)
            value = value * 10 + (version[i] - '0');
        char buf[32];
        std::snprintf(buf, sizeof buf, out.empty() ? "%ld" : ".%ld", value);
        out += buf;
    }
    return out;
}

int32_t GetFileVersionText(const std::string &fileName, std::string &text)
{
    text.clear();
    const std::string real = RealPath(paths::FindExisting(fileName));
    if (real.empty())
        return VersionInvalidArg;
    // Our own programs and libraries carry the project's version; there is no
    // version resource to read from any other file.
    static const char *const ours[] = {"kestrane", "tolvander", "libZR700.so", "libTandrix32.so"};
    std::string folder;
    std::string name;
    SplitPath(real, folder, &name);
    bool known = real == RealPath("/proc/self/exe");
    if (!known && folder == paths::AddSlash(RealPath(GetProgramFolder()))) {
        for (const char *own : ours)
            known = known || name == own;
    }
    if (!known || VersionText().empty())
        return VersionInvalidArg;
    text = VersionText();
    return VersionOk;
}

bool IsDirectory(const std::string &path) { return !path.empty() && paths::IsDirectory(path); }

bool CreateFolder(const std::string &path)
{
    if (path.empty())
        return false;
    if (IsDirectory(path))
        return true;
    std::string target = paths::FindForWrite(path);
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    return files::InjectedFault(files::FileStep::MakeFolder, target) == 0
           && ::mkdir(target.c_str(), 0777) == 0;
}

bool CreateFolderTree(const std::string &path)
{
    const std::string native = paths::Native(path);
    if (native.empty())
        return false;
    if (CreateFolder(native))
        return true;
    // Only missing folders above it are made; any other failure stands.
    if (errno != ENOENT)
        return false;
    // The root is never created; every prefix below it is, outermost first.
    bool created = false;
    for (size_t pos = 1; pos <= native.size(); ++pos) {
        if (pos < native.size() && native[pos] != '/')
            continue;
        if (native[pos - 1] == '/')
            continue;
        if (!CreateFolder(native.substr(0, pos)))
            return false;
        created = true;
    }
    return created;
}

void CopyFolderTree(const std::string &sourcePattern, const std::string &destination)
{
    std::string folder;
    std::string mask;
    SplitPattern(sourcePattern, &folder, &mask);
    CopyTree(folder, mask, destination, false);
}

std::string GetProgramFolder() { return platform::ShellFolder(platform::ShellFolderKind::Program); }

std::string GetCommonFilesAppFolder(const std::string &appName)
{
    const std::string common = platform::ShellFolder(platform::ShellFolderKind::CommonFiles);
    if (common.empty()) {
        ShowFolderMessage("Cannot get Common Files Folder!", platform::BoxIcon::Stop);
        return {};
    }
    return paths::AddSlash(common) + kMaker + appName + "/";
}

std::string GetDocumentsRoot(const std::string & /*appName*/, bool allUsers)
{
    const std::string shell =
        platform::ShellFolder(allUsers ? platform::ShellFolderKind::CommonDocuments
                                       : platform::ShellFolderKind::UserDocuments);
    if (shell.empty()) {
        ShowFolderMessage("Cannot get Halvornex Folder!", platform::BoxIcon::Stop);
        return {};
    }
    return paths::AddSlash(shell) + kMaker;
}

std::string GetDataRoot(const std::string & /*appName*/, bool allUsers)
{
    const std::string shell =
        platform::ShellFolder(allUsers ? platform::ShellFolderKind::CommonAppData
                                       : platform::ShellFolderKind::UserAppData);
    if (shell.empty()) {
        ShowFolderMessage("Cannot get Halvornex Data Folder!", platform::BoxIcon::Stop);
        return {};
    }
    return paths::AddSlash(shell) + kMaker;
}

// Without a root the folder stays empty: the bare application name would be
// a folder below whatever the current folder happens to be.
std::string GetDocumentsAppFolder(const std::string &appName, bool allUsers)
{
    const std::string root = GetDocumentsRoot(appName, allUsers);
    return root.empty() ? std::string() : root + appName + "/";
}

std::string GetDataAppFolder(const std::string &appName, bool allUsers)
{
    const std::string root = GetDataRoot(appName, allUsers);
    return root.empty() ? std::string() : root + appName + "/";
}

int64_t ReadInstallTime(const std::string &folder, const char *fileName)
{
    if (folder.empty())
        return 0;
    const std::string file = paths::AddSlash(folder) + (fileName ? fileName : kDefaultStampFile);
    const std::string text = ini::ReadString(file, "Time", "lTime", "0").substr(0, 127);
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // A time before 1970 has no local-time text in the C library that the
    // stamps were written for, so it counts as missing like 0 does.
    if (end == text.c_str() || errno == ERANGE || value <= 0)
        return 0;
    const time_t t = static_cast<time_t>(value);
    struct tm tm;
    if (!::localtime_r(&t, &tm))
        return 0;
    return value;
}

int WriteInstallTime(const std::string &folder, int64_t time, const char *fileName)
{
    if (folder.empty())
        return 0;
    const std::string file =
        paths::FindForWrite(paths::AddSlash(folder) + (fileName ? fileName : kDefaultStampFile));
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0)
        ::chmod(file.c_str(), (st.st_mode & 07777) | S_IWUSR);
    // The line end of the ctime text cannot stand in a settings line.
    std::string when = CtimeText(time);
    if (!when.empty() && when.back() == '\n')
        when.pop_back();
    // Both keys in one write: a stamp is whole or not there.
    ini::Batch batch(file);
    batch.WriteString("Time", "lTime", std::to_string(time));
    batch.WriteString("Time", "sTime", when);
    if (!batch.Commit())
        return 0;
    // Read-only, so that a stray edit does not move the stamp.
    if (::stat(file.c_str(), &st) == 0)
        ::chmod(file.c_str(), st.st_mode & 07555);
    return 1;
}

namespace {

// The user's installation stamp in the data folder, as its write finds it.
std::string UserStamp(const std::string &data)
{
    return paths::FindForWrite(paths::AddSlash(data) + kDefaultStampFile);
}

// A pipe, a device, a folder or a link loop in the stamp's place is said,
// and true returned: reinstalling would not help, moving it away does.
bool StampIsNoFile(const std::string &stamp)
{
    const std::string why = files::NotAFile(stamp);
    if (why.empty())
        return false;
    ShowFolderMessage("The installation stamp " + paths::ForMessage(stamp) + " cannot be written: "
                          + why + ".\nMove it away, then start the program again.",
                      platform::BoxIcon::Stop);
    return true;
}

} // namespace

int SetUpUserData(const std::string &appName, const std::string &installFolder, bool showSuccess)
{
    const int64_t now = static_cast<int64_t>(::time(nullptr));
    const std::string documents = GetDocumentsAppFolder(appName, false);
    const std::string data = GetDataAppFolder(appName, false);
    // Read, whatever stands in the stamp's place looks like no stamp at all:
    // the copy would run over the user's folders before the stamp's write
    // failed, or replaced a link loop there with a new stamp.
    if (!data.empty() && StampIsNoFile(UserStamp(data)))
        return -1;

    bool copyNeeded = true;
    if (IsDirectory(documents) && IsDirectory(data)) {
        const int64_t installed = ReadInstallTime(installFolder);
        if (installed == 0 || installed > now) {
            ShowNumberedError(1);
            return -1;
        }
        // A user stamp ahead of the clock means the clock was set back, not
        // that there is anything new to copy.
        const int64_t user = ReadInstallTime(data);
        if (user != 0 && installed <= user)
            copyNeeded = false;
    }
    if (!copyNeeded)
        return 0;

    std::string templates = GetCommonFilesAppFolder(appName);
    if (!IsDirectory(templates)) {
        ShowNumberedError(2);
        return -1;
    }
    templates = paths::AddSlash(templates);

    struct Target
    {
        const std::string &folder;
        std::string root;
        int rootError;
        int folderError;
        const char *templateTree;
    };
    const Target targets[] = {
        {documents, GetDocumentsRoot(appName, false), 13, 3, "Documents/"},
        {data, GetDataRoot(appName, false), 14, 4, "AppData/"},
    };
    int failures = 0;
    std::string firstFailure;
    for (const Target &t : targets) {
        if (!IsDirectory(t.folder)) {
            if (ShowBlockedFolder(t.folder))
                return -1;
            errno = 0;
            if (!IsDirectory(t.root) && !CreateFolderTree(t.root)) {
                ShowNumberedError(t.rootError, &t.root, errno != 0 ? errno : EIO);
                return -1;
            }
            errno = 0;
            if (!CreateFolderTree(t.folder)) {
                ShowNumberedError(t.folderError, &t.folder, errno != 0 ? errno : EIO);
                return -1;
            }
        }
        // Files the user already has are never overwritten, so that a new
        // installation cannot destroy the user's settings.
        failures += CopyTree(templates + t.templateTree, "*", t.folder, true, &firstFailure);
        if (failures > 0)
            break; // the start ends here: the box names the first file
    }
    // Without a stamp the copy is tried again at the next start.
    if (failures > 0) {
        // The program does not start: the box says why, and where.
        char text[160];
        std::snprintf(text, sizeof text, "%d files could not be copied to your folders", failures);
        const std::string where = firstFailure.empty() ? "" : " (" + firstFailure + ")";
        ShowFolderMessage(std::string(text) + where
                              + ".\nThe program cannot start until they are. The copy will be"
                                " tried again at the next start.",
                          platform::BoxIcon::Stop);
        return -1;
    }
    errno = 0;
    if (!WriteInstallTime(data, now)) {
        const int error = errno != 0 ? errno : EIO;
        const std::string stamp = UserStamp(data);
        if (!StampIsNoFile(stamp))
            ShowNumberedError(5, &stamp, error);
        return -1;
    }
    if (showSuccess) {
        ShowFolderMessage("The initialization was finished successfully!",
                          platform::BoxIcon::Information);
    }
    return 1;
}

int CheckAllUsersData(const std::string &appName, bool showError)
{
    const std::string data = GetDataAppFolder(appName, true);
    const std::string documents = GetDocumentsAppFolder(appName, true);
    if (IsDirectory(data) && IsDirectory(documents))
        return 1;
    if (showError)
        ShowNumberedError(6);
    return 0;
}

bool SetUpDataFolders(DataFolders &folders)
{
    folders = DataFolders{};
    folders.program = GetProgramFolder();
    folders.allUsers =
        ini::ReadInt(folders.program + "Tavmoren.ini", "GENERAL", "AllUsers", 0) != 0;
    if (!folders.allUsers) {
        folders.setUpResult = SetUpUserData(kAppFolderName, folders.program, false);
        if (folders.setUpResult == -1)
            return false;
    } else if (CheckAllUsersData(kAppFolderName, true) == 0) {
        return false;
    }
    folders.documents = GetDocumentsAppFolder(kAppFolderName, folders.allUsers);
    folders.data = GetDataAppFolder(kAppFolderName, folders.allUsers);
    folders.appIni = folders.data + "App.Ini";
    folders.parameter = folders.data + "Par/" + kRobotFolder;
    // A fresh copy starts again from the default project folder.
    if (folders.setUpResult == 1 && paths::FileExists(folders.appIni))
        ::unlink(paths::FindExisting(folders.appIni).c_str());

    const std::string stored =
        paths::FromSetting(ini::ReadString(folders.appIni, "GENERAL", "ProjectDir", ""));
    if (!stored.empty() && IsDirectory(stored)) {
        folders.project = paths::AddSlash(paths::FindExisting(stored));
    } else {
        folders.project = folders.documents + "Projects/" + kRobotFolder;
        if (!IsDirectory(folders.project))
            folders.project = folders.documents;
    }
    ini::WriteString(folders.appIni, "GENERAL", "ProjectDir", paths::ToSetting(folders.project));
    return true;
}
