#pragma once
// The project file (".WS"): an INI text that binds a program, a positions
// file and a virtual cell to the work cell, with the frame's project
// settings. Reading goes key by key through the INI engine; writing is staged
// in a temporary copy beside the file and renamed over it only when every
// key was written, so a failed save leaves the old project whole.
#include "platform/files/IniFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace project {

constexpr int16_t kDefaultSystemType = 41; // a project without [General] SystemType
constexpr const char *kExtension = ".WS";

// Screen layout numbers 0..6 and their names in the file.
const char *ScreenPosName(int layout);
// Case-sensitive, as the names are written; anything else is layout 0.
int ScreenPosNumber(const std::string &name);

// A [General] SystemType a robot type cannot have (past 16 bits, as
// 65636): it is read as this, never as the type it would wrap to.
constexpr int32_t kSystemTypeOutOfRange = INT32_MIN;
int32_t ReadSystemType(const std::string &file);
// [GENERAL] ShowLineNum: 1 unless the file says 0.
int32_t ReadShowLineNum(const std::string &file);
int32_t ReadLevel(const std::string &file);
int ReadScreenPos(const std::string &file);

// [Programs] Program<n>, [Positions] Positions<n>, [Graphic] Graphic<n>.
// relative: the project file's folder joined with the stored entry's file
// name (the stored folder is ignored); else the stored text as it is. A
// missing graphic entry is empty in both modes; the others then give the
// project's folder.
std::string ReadProgramPath(const std::string &file, int n, bool relative);
std::string ReadPositionsPath(const std::string &file, int n, bool relative);
std::string ReadGraphicPath(const std::string &file, int n, bool relative);
// The stored text alone, empty when missing.
std::string StoredEntry(const std::string &file, const char *section, const char *keyFormat, int n);
// The document entries a damaged project file lacks ("Program1", ...). The
// writer always writes all three, so a file without its program or its
// positions entry was cut short; it then also names a missing cell entry,
// which alone only means that the project has no cell.
std::vector<std::string> MissingEntries(const std::string &file);

// What stands in the way of reading a project file, before any key is read
// (a missing key reads as its default, so damage would pass unseen).
enum class FileProblem { None, Missing, Folder, Unreadable, Empty, NotText, NoSettings, TooLarge };
// errorText: the system's reason when the file cannot be read; for a file
// over the settings engine's limit, the whole message, naming the limit.
FileProblem CheckProjectFile(const std::string &path, std::string *errorText = nullptr);

// The project's name: the file name without folder and extension.
std::string ProjectName(const std::string &path);
// The folder of a path, with its separator ("" for a bare name).
std::string FolderOf(const std::string &path);
// The file name of a path (either separator).
std::string FileNameOf(const std::string &path);
// How an entry is stored: ".\" + file name.
std::string StoredName(const std::string &fileName);

// Collects the keys of a save in a temporary copy of the project file (its
// other lines kept, as the INI engine keeps them) and puts it in place in
// one rename. The keys, also those that others write through Path() on this
// thread, go into one batch written to the copy at Commit. Destroying an
// uncommitted writer removes the copy.
class StagedProjectFile
{
public:
    explicit StagedProjectFile(const std::string &target);
    ~StagedProjectFile();
    StagedProjectFile(const StagedProjectFile &) = delete;
    StagedProjectFile &operator=(const StagedProjectFile &) = delete;

    // False when the copy could not be made or the target may not be written.
    bool IsOpen() const { return !m_stage.empty(); }
    // The copy's path: readers and writers of the frame's keys use it.
    const std::string &Path() const { return m_stage; }
    // One key; a failed write spoils the whole save.
    void Write(const char *section, const char *key, const std::string &value);
    bool Failed() const { return m_failed; }
    void Fail() { m_failed = true; }
    // Renames the copy over the target; false (target untouched) on failure.
    bool Commit();
    // Why the copy could not be made or put in place, for the user.
    std::string Reason() const;

private:
    std::string m_target;
    std::string m_stage;
    std::unique_ptr<ini::Batch> m_batch;
    bool m_failed = false;
    int m_error = 0;
};

} // namespace project
