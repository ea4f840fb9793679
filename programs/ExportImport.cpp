/*
 * Turns a list of program lines into the little-endian binary program file and back. Write
 * composes header, records and closing zero word in memory and passes them to the device in one
 * call; Read takes the same layout piece by piece and stops at the first part that breaks it.
 * SaveProgramFile runs Write on a buffer before it touches the disk, and LoadProgramFile runs Read
 * and then looks for surplus bytes. The reason for a refusal goes through m_error to the caller's
 * optional error string.
 */
#include "programs/ExportImport.h"

#include "platform/files/FileKind.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PathHelper.h"

#include <QBuffer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <string>

namespace {

void Put16(QByteArray &out, uint16_t value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

// Without the uint8_t casts a byte such as 0xE2 would be negative where char is signed, and its
// sign bits would overwrite the other byte of the word.
uint16_t Get16(const char *p) { return uint16_t(uint8_t(p[0]) | (uint8_t(p[1]) << 8)); }

// A device may hand over fewer bytes than asked for, so the loop goes on until the size is
// reached. End of data and a read error both give false.
bool ReadExactly(QIODevice *device, char *out, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = device->read(out + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool IsDigits(const char *text)
{
    for (const char *p = text; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

} // namespace

ExportImport::ExportImport(QIODevice *device, const char *signature)
    : m_device(device)
    , m_signature(signature ? signature : "")
{
    // The cut keeps the signature clear of the first magic word at offset 76, and the zero-filled
    // header terminates it.
    if (m_signature.size() > 63)
        m_signature.resize(63);
}

int ExportImport::Fail(const char *why)
{
    m_error = why;
    return 0;
}

int ExportImport::Write(const ProgramLineList &lines)
{
    m_error.clear();
    if (!m_device || !m_device->isWritable())
        return Fail("the file is not open for writing");
    // A wrapped count would make the reader drop lines.
    if (lines.size() > size_t(kMaxLines))
        return Fail("it has more than 32767 lines, the most a program file holds");
    m_lineCount = int16_t(lines.size());

    QByteArray out(kHeaderSize, '\0');
    std::memcpy(out.data(), m_signature.data(), m_signature.size());
    out[76] = char(kMagic & 0xFF);
    out[77] = char(kMagic >> 8);
    out[78] = char(kVersion);
    out[83] = char(uint16_t(m_lineCount) & 0xFF);
    out[84] = char(uint16_t(m_lineCount) >> 8);
    out[99] = char(kMagic & 0xFF);
    out[100] = char(kMagic >> 8);

    for (const ProgramLine &line : lines) {
        if (line.count > ProgramLine::kMaxParameters)
            return Fail("a line has more than 9 parameters");
        // The fixed part is 11 bytes: four words (length, reserved, code, active) make 8, the
        // count byte 1 and the end marker 2. A parameter adds its length byte, its text and a
        // zero: with the single parameter "50" the stored length is 3 and the record takes 11 + 4
        // = 15 bytes.
        int recordLength = 11;
        int lengths[ProgramLine::kMaxParameters] = {};
        for (int i = 0; i < line.count; ++i) {
            // strnlen stops at the field's end, so a field without a zero gives the field size
            // plus one and is refused below.
            const int length = int(strnlen(line.parameters[i], ProgramLine::kParameterSize)) + 1;
            if (length < 1 || length > ProgramLine::kParameterSize)
                return Fail("a parameter is not terminated in its field");
            lengths[i] = length;
            recordLength += length + 1;
        }
        Put16(out, uint16_t(recordLength));
        Put16(out, line.reserved);
        Put16(out, uint16_t(line.code));
        Put16(out, uint16_t(line.active));
        out.append(char(line.count));
        for (int i = 0; i < line.count; ++i) {
            out.append(char(lengths[i]));
            out.append(line.parameters[i], lengths[i] - 1);
            out.append('\0');
        }
        Put16(out, kMagic);
    }
    Put16(out, 0);

    if (m_device->write(out) != out.size())
        return Fail("cannot write the program file");
    return 1;
}

int ExportImport::Read(ProgramLineList &lines)
{
    m_error.clear();
    if (!m_device || !m_device->isReadable())
        return Fail("the file is not open for reading");
    char header[kHeaderSize];
    if (!ReadExactly(m_device, header, kHeaderSize))
        return Fail("the file is shorter than its header");
    if (Get16(header + 76) != kMagic || Get16(header + 99) != kMagic)
        return Fail("the file is not a program file");
    const bool convertSpeeds = uint8_t(header[78]) < 3;
    const int16_t count = int16_t(Get16(header + 83));

    for (int n = 0; n < count; ++n) {
        ProgramLine line;
        char fixed[9];
        // The length word is read alone because the closing zero word may have nothing behind it;
        // asking for all nine fixed bytes would fail there.
        if (!ReadExactly(m_device, fixed, 2))
            return Fail("the file ends inside a record");
        const int16_t recordLength = int16_t(Get16(fixed));
        // A zero length ends the list with success, even when the header promised more lines.
        if (recordLength == 0)
            return 1;
        // The word is signed, so lengths from 0x8000 up are refused here too.
        if (recordLength < 11)
            return Fail("a record length is too small");
        if (!ReadExactly(m_device, fixed + 2, 7))
            return Fail("the file ends inside a record");
        line.reserved = Get16(fixed + 2);
        line.code = int16_t(Get16(fixed + 4));
        line.active = int16_t(Get16(fixed + 6));
        line.count = uint8_t(fixed[8]);
        if (line.count > ProgramLine::kMaxParameters)
            return Fail("a record has more than 9 parameters");
        for (int i = 0; i < line.count; ++i) {
            char lengthByte;
            if (!ReadExactly(m_device, &lengthByte, 1))
                return Fail("the file ends inside a record");
            const int length = uint8_t(lengthByte);
            // The text and its terminator must fit the 128-byte parameter.
            if (length < 1 || length > ProgramLine::kParameterSize)
                return Fail("a parameter length is out of range");
            char text[ProgramLine::kParameterSize];
            if (!ReadExactly(m_device, text, length))
                return Fail("the file ends inside a record");
            // This check keeps the strlen below inside the buffer, which starts out uninitialised.
            if (!std::memchr(text, 0, size_t(length)))
                return Fail("a parameter text has no terminator");
            // The text ends at its first zero; the rest of the field stays clear.
            std::memcpy(line.parameters[i], text, std::strlen(text));
        }
        char marker[2];
        if (!ReadExactly(m_device, marker, 2))
            return Fail("the file ends inside a record");
        if (Get16(marker) != kMagic)
            return Fail("a record has no end marker");
        // Codes 5 and 8 carry the speed in the second parameter, code 11 in the third; text that
        // ConvertOldSpeed turns down stays as it was read.
        if (convertSpeeds) {
            if (line.code == 5 || line.code == 8)
                ConvertOldSpeed(line.parameters[1], ProgramLine::kParameterSize);
            else if (line.code == 11)
                ConvertOldSpeed(line.parameters[2], ProgramLine::kParameterSize);
        }
        lines.push_back(line);
    }
    return 1;
}

// Rewrites the text in place and returns 1 when it did: "7" becomes "70" and "010" becomes "100",
// while "0", "11" and "V1" stay and give 0.
int ExportImport::ConvertOldSpeed(char *text, size_t size)
{
    if (!text || !*text || !IsDigits(text))
        return 0;
    // Leading zeros do not count against the length bound that keeps atoi
    // within range: "0005" is a speed of 5 as well.
    const char *digits = text;
    while (digits[0] == '0' && digits[1] != '\0')
        ++digits;
    if (std::strlen(digits) > 9)
        return 0;
    const int value = std::atoi(digits);
    if (value < 1 || value > 10)
        return 0;
    std::snprintf(text, size, "%d", value * 10);
    return 1;
}

int SaveProgramFile(const std::string &path, const ProgramLineList &lines, const char *signature,
                    std::string *error)
{
    // Made whole in memory, then put in place through a new file: a save
    // file of the framework reports a full disk only when it has already
    // replaced the program by what fitted.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ExportImport archive(&buffer, signature);
    if (!archive.Write(lines)) {
        if (error)
            *error = archive.Error();
        return 0;
    }
    const std::string target = paths::FindForWrite(path);
    struct stat old;
    // The old file's permissions are looked up because a new file takes its place; where there was
    // none, 0644 is used.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    // Cleared so that an earlier call's error is not reported for this one; if the failure sets
    // none, the message is that of EIO.
    errno = 0;
    if (!files::WriteReplacing(target, buffer.data().toStdString(), mode)) {
        if (error)
            *error = std::strerror(errno != 0 ? errno : EIO);
        return 0;
    }
    return 1;
}

// Lines are appended to what the list already holds and remain there on failure, even when surplus
// bytes alone made the load fail. A caller must look at the result before using the list.
int LoadProgramFile(const std::string &path, ProgramLineList &lines, std::string *error)
{
    QFile file(paths::ToQt(path));
    if (std::string kind = files::NotAFile(path); !kind.empty()) {
        if (error)
            *error = kind;
        return 0;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = "the file cannot be opened (" + file.errorString().toStdString() + ")";
        return 0;
    }
    ExportImport archive(&file, "");
    const int ok = archive.Read(lines);
    if (!ok && error)
        *error = archive.Error();
    // Past its lines a program file holds only its closing zero word: more
    // is not program, and a save would drop it without a word.
    if (ok && file.size() - file.pos() > 2) {
        if (error)
            *error = "the file goes on for " + std::to_string(file.size() - file.pos() - 2)
                     + " bytes past its last line";
        return 0;
    }
    return ok;
}
