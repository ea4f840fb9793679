#pragma once
// One section of one INI file, with path completion, typed reads with
// defaults, language texts with comments and escapes, and a log of missing
// language texts (the error-text file). The file work is the system's INI
// engine, which locks and writes atomically.
#include "driver/ZR700.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ini {
class Snapshot;
}

namespace driver {

class ZR700_API INIFile
{
public:
    INIFile() = default;
    INIFile(const char *file, const char *section, const char *folder, const char *errFile);

    int IsValid() const { return m_valid; }
    // A file without folder takes folder's (up to its last separator) or the
    // host program's; without name the host program's; without extension INI.
    // Valid when the file exists and holds the section.
    int SetINIFileInfo(const char *file, const char *section, const char *folder,
                       const char *errFile);

    // As the constructor, but the file's content is taken once, here: the
    // reads of this object and of the sections Section() gives answer from
    // it without going to the disk again. For readers that take a whole file
    // in one pass. A write through the object drops the content, so that
    // its later reads see the file as it is.
    static INIFile Loaded(const char *file, const char *section, const char *folder,
                          const char *errFile);
    // The same file (and the same loaded content), another section.
    INIFile Section(const char *section) const;

    int WriteINIFileString(const char *key, const char *value);
    int WriteINIFileBool(const char *key, int value);
    int WriteINIFileInt(const char *key, int value);
    // Bytes read from the file; a missing or empty value copies def and gives 0.
    uint32_t GetINIFileString(const char *key, const char *def, char *out, uint32_t size);
    std::string GetINIFileString(const char *key, const char *def, uint32_t size = 260);
    // The typed reads put def in *out and return 0 unless the section exists
    // and the key holds a non-empty value.
    int GetINIFileInt(const char *key, int def, int *out);
    int GetINIFileDouble(const char *key, double def, double *out);
    int GetINIFileBool(const char *key, int def, int *out);
    // A language text: 1 and the prepared text, or 0 and "String not found"
    // (the miss is logged in the error-text file).
    int GetLangString(const char *key, char *out, int size);

    static std::string GetDateTime(int withDate);

    const std::string &path() const { return m_path; }
    const std::string &errFile() const { return m_errFile; }
    const std::string &section() const { return m_section; }

    // Folder of error-text files named without a folder. The driver puts
    // them in its data folder: the program folder is not writable here.
    static void SetErrorTextFolder(const std::string &folder);
    // Starts a new run of the error-text file (tests).
    static void ResetErrorTextLog();

private:
    // Completes the path and the error-text file; 0 when there is no file.
    int Locate(const char *file, const char *section, const char *folder, const char *errFile);
    uint32_t Read(const char *key, char *out, uint32_t size) const;
    void LogMissingText(const char *key);

    std::string m_path;
    std::string m_errFile;
    std::string m_section; // at most 80 characters
    int32_t m_valid = 0;
    std::shared_ptr<const ini::Snapshot> m_content; // set by Loaded
};

// A text of the teach pendant's language files (KSTR1.<language>, then
// KSTR.<language>, in the host program's folder).
int GetLanguageText(const char *section, const char *key, char *out, int size);

// Prepares a language text in place: cuts a "\\" or "//" comment and the
// blanks before it, turns \n into a line feed and \s into two blanks.
std::string PrepareLanguageText(const std::string &raw);

} // namespace driver
