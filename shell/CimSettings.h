#pragma once
// Readers of the cell-management station's own settings files, which live in
// the station's folder tree rather than in ours (station-driver mode).
#include <cstdint>
#include <string>

// The station's main settings file, on the current drive.
inline constexpr const char *kCimMainSettingsFile = "\\PLEXORN\\SETUP\\PLEXORN.INI";

// Appends a backslash unless the text already ends with one (text not empty).
void AppendBackslash(std::string &text);

// The station's own path splitter: drive ".." when the path names none.
void SplitPathParts(const std::string &path, std::string &drive, std::string &folder,
                    std::string &name, std::string &extension);
std::string JoinPathParts(const std::string &drive, const std::string &folder,
                          const std::string &name, const std::string &extension);

class DirMaker
{
public:
    virtual ~DirMaker() = default;
    // True when a file search for the path (wildcards allowed) finds an entry.
    bool Exists(const std::string &path) const;
    // Trims, upper-cases and ends the folder name with a backslash, within a
    // buffer of bufferSize bytes. Returns the length before the backslash.
    size_t NormalizeFolder(char *text, size_t bufferSize) const;
    char *Trim(int mode, char *text) const;
};

class CimIniFile
{
public:
    // Binds the reader; returns the fallback file path.
    std::string Open(const std::string &fileName, bool relativeToCurrent);
    // Length of the text read, 0 when none.
    size_t GetString(const char *section, const char *key, char *out, size_t size) const;
    size_t ReadString(const char *section, const char *key, const char *defaultValue, char *out,
                      size_t size, const std::string &file) const;

    const std::string &BoundPath() const { return m_boundPath; }
    const std::string &FallbackPath() const { return m_fallbackPath; }

private:
    std::string m_boundPath;
    std::string m_fallbackPath;
    bool m_mainSettingsExist = false;
};

// The n-th (from 1) blank-separated field of a line, "0" when it has fewer.
std::string GetBlankField(const std::string &line, int n);
// True when the cell setup file has a record of the station with kind "R".
bool IsRobotStation(int32_t station, const std::string &setupFile);
// Fills the table from a comma-separated list and moves the robot station to
// the front. Returns the number of entries stored.
int OrderStationList(const std::string &list, int32_t *table, int capacity,
                     const std::string &folderPrefix);
