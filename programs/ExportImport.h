#pragma once
// Reader and writer of the binary program file (".KRP"). It works on a device
// that its caller opens and closes; SaveProgramFile and LoadProgramFile do
// the opening for the usual case of a whole file.
#include "services/ProgramLine.h"

#include <cstdint>
#include <string>

class QIODevice;

// Signatures of the two kinds of program file; readers never check them.
inline constexpr const char kProgramSignature[] = "KESTRANE. (C) Halvornex Corp.";
inline constexpr const char kCharacterProgramSignature[] = "KESTRANE for Windows Dorvi Kantrel";

class ExportImport
{
public:
    static constexpr int kHeaderSize = 101; // [bytes]
    static constexpr uint16_t kMagic = 0xF1E2;
    static constexpr uint8_t kVersion = 3;
    static constexpr int kMaxLines = 32767; // the header's count is signed 16-bit

    ExportImport(QIODevice *device, const char *signature);

    // 1 on success, 0 on failure. Write refuses a list the header cannot
    // count and a line that does not fit a record, before writing anything.
    int Write(const ProgramLineList &lines);
    // Appends the lines read; on failure the lines read before it stay.
    int Read(ProgramLineList &lines);

    // Speeds of old files were 1-10; the current ones are percentages.
    static int ConvertOldSpeed(char *text, size_t size);

    int16_t LineCount() const { return m_lineCount; }
    // Why the last Read or Write failed, for logs and tests.
    const std::string &Error() const { return m_error; }

private:
    int Fail(const char *why);

    QIODevice *m_device;
    std::string m_signature;
    int16_t m_lineCount = 0;
    std::string m_error;
};

// Whole-file helpers. A save goes through a temporary file that replaces the
// old one only when it is complete, so a failed save keeps the old program.
int SaveProgramFile(const std::string &path, const ProgramLineList &lines,
                    const char *signature = kProgramSignature, std::string *error = nullptr);
int LoadProgramFile(const std::string &path, ProgramLineList &lines, std::string *error = nullptr);
