#pragma once
// Folders of the installation and of the user's data, the first-run copy of
// the installed templates, recursive folder creation and copying, version
// texts and path splitting. Shared by all three programs and the driver.
//
// Folder paths that these functions return end with '/'. Errors are shown in
// message boxes; nothing throws.
#include <cstdint>
#include <string>

// The application name that names the data folders.
inline constexpr const char kAppFolderName[] = "Tavmoren V10";

// Status codes of GetFileVersionText, as the callers test them.
enum VersionStatus : int32_t {
    VersionOk = 0,
    VersionInvalidArg = static_cast<int32_t>(0x80070057),
    VersionUnexpected = static_cast<int32_t>(0x8000FFFF),
};

// Folder part (with its separator) and, when asked, the file name.
void SplitPath(const std::string &path, std::string &folder, std::string *name = nullptr);

// "10.0.3.1"-style version of the running program; empty when unknown.
std::string GetModuleVersionText();
// The file version text of one of our program files; VersionInvalidArg for
// any other file (there is no version resource to read).
int32_t GetFileVersionText(const std::string &fileName, std::string &text);

bool IsDirectory(const std::string &path);
// One level; true when the folder exists afterwards.
bool CreateFolder(const std::string &path);
// Copies through a temporary file and a rename, so an existing copy is only
// replaced by a complete one. False (errno set) when it could not be done.
bool CopyFileReplacing(const std::string &source, const std::string &target);
// Every missing folder of the path, outermost first.
bool CreateFolderTree(const std::string &path);
// Copies the tree below a "folder/*.*" pattern into destination, replacing
// files of the same name and keeping files found only in the destination.
void CopyFolderTree(const std::string &sourcePattern, const std::string &destination);

std::string GetProgramFolder();
std::string GetCommonFilesAppFolder(const std::string &appName);
std::string GetDocumentsRoot(const std::string &appName, bool allUsers);
std::string GetDataRoot(const std::string &appName, bool allUsers);
// Empty when the shell folder cannot be found (a message was shown).
std::string GetDocumentsAppFolder(const std::string &appName, bool allUsers);
std::string GetDataAppFolder(const std::string &appName, bool allUsers);

// The installation stamp of folder + fileName ("Install.dat" when null):
// seconds since 1970 UTC, 0 when there is none.
int64_t ReadInstallTime(const std::string &folder, const char *fileName = nullptr);
// 1 when written, 0 when the stamp could not be written.
int WriteInstallTime(const std::string &folder, int64_t time, const char *fileName = nullptr);

// First-run copy of the installation's templates into the user's folders:
// -1 failed (a message was shown), 0 nothing to copy, 1 copied.
int SetUpUserData(const std::string &appName, const std::string &installFolder, bool showSuccess);
// 1 when the all-users documents and data folders exist, else 0.
int CheckAllUsersData(const std::string &appName, bool showError);

// The folder scheme as the program's start-up sets it up.
struct DataFolders
{
    std::string program;   // the program folder
    bool allUsers = false; // [GENERAL] AllUsers of Tavmoren.ini
    std::string documents; // documents folder
    std::string data;      // data folder (KSTR.INI, App.Ini, Install.dat)
    std::string appIni;    // data folder + "App.Ini"
    std::string parameter; // data folder + "Par/MHJF/"
    std::string project;   // the project folder, also stored in App.Ini
    int setUpResult = 0;   // result of SetUpUserData (0 for all users)
};

// False when the program must not start (a message was shown).
bool SetUpDataFolders(DataFolders &folders);
