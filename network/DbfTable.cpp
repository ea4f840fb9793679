/*
 * Loads a dBASE table into memory and serves its records as text or integers. Open reads the file
 * and passes the bytes to Parse, which checks header, field list and record area before it keeps
 * them. The readers compute their offsets from those checked values and test only the indexes they
 * are given, so they rely on Parse having succeeded. Fail empties the table, so after a refusal
 * each record index is out of range.
 */
#include "network/DbfTable.h"

#include "platform/files/FileKind.h"
#include "platform/files/PathHelper.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <climits>

namespace {

constexpr uint32_t kHeaderSize = 32;      // [bytes] fixed part of the header
constexpr uint32_t kDescriptorSize = 32;  // [bytes] one field descriptor
constexpr char kFieldListEnd = 0x0D;
constexpr uint32_t kMaxFields = 255;

uint32_t Le16(const std::string &b, size_t at)
{
    // The uint8_t casts prevent sign extension of bytes above 0x7F. The bytes 0x21 0x01 read as 33
    // + 256 = 289.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}

uint32_t Le32(const std::string &b, size_t at)
{
    return Le16(b, at) | Le16(b, at + 2) << 16;
}

} // namespace

// Returns false so that a check can return it directly, and drops what an earlier table left
// behind.
bool DbfTable::Fail(const std::string &why)
{
    m_error = why;
    m_fields.clear();
    m_bytes.clear();
    m_recordCount = 0;
    return false;
}

bool DbfTable::Open(const std::string &path)
{
    if (std::string kind = files::NotAFile(path); !kind.empty())
        return Fail("cannot open " + path + ": " + kind);
    QFile file(paths::ToQt(path));
    if (!file.open(QIODevice::ReadOnly))
        return Fail("cannot open " + path);
    if (uint64_t(file.size()) > kMaxFileSize)
        return Fail("table too large: " + path);
    // One byte more than the limit is asked for, so a file that turns out larger than its reported
    // size is refused rather than cut.
    const QByteArray bytes = file.read(qint64(kMaxFileSize) + 1);
    if (uint64_t(bytes.size()) > kMaxFileSize)
        return Fail("table too large: " + path);
    return Parse(std::string(bytes.constData(), size_t(bytes.size())));
}

bool DbfTable::Parse(const std::string &bytes)
{
    m_error.clear();
    m_fields.clear();
    if (bytes.size() > kMaxFileSize)
        return Fail("table too large");
    if (bytes.size() < kHeaderSize + 1)
        return Fail("table shorter than its header");
    m_recordCount = Le32(bytes, 4);
    m_headerLength = Le16(bytes, 8);
    m_recordLength = Le16(bytes, 10);
    // With the header length inside the buffer, the loop below can read marks and descriptors up
    // to it without testing the buffer's size again.
    if (m_headerLength < kHeaderSize + 1 || m_headerLength > bytes.size())
        return Fail("header length out of range");
    if (m_recordLength < 1)
        return Fail("record length out of range");

    uint32_t at = kHeaderSize;
    uint32_t offset = 1; // the deletion mark comes first
    bool ended = false;
    while (at < m_headerLength) {
        // The mark is looked for only where a descriptor could start, at 32, 64, 96 and so on.
        // With two fields it stands at byte 96.
        if (bytes[at] == kFieldListEnd) {
            ended = true;
            break;
        }
        // A descriptor that would run past the header leaves ended false, so the table is refused
        // below.
        if (at + kDescriptorSize > m_headerLength)
            break;
        if (m_fields.size() >= kMaxFields)
            return Fail("too many fields");
        Field field;
        const char *name = bytes.data() + at;
        // strnlen because a name may fill its 11 bytes without a NUL.
        field.name.assign(name, strnlen(name, 11));
        field.type = bytes[at + 11];
        field.length = uint8_t(bytes[at + 16]);
        field.offset = offset;
        offset += field.length;
        m_fields.push_back(field);
        at += kDescriptorSize;
    }
    if (!ended)
        return Fail("field list without its end mark");
    // offset has grown to 1 plus all field lengths: fields of 10 and 5 bytes need a record length
    // of 16. Equality keeps each field inside its record.
    if (offset != m_recordLength)
        return Fail("record length differs from its fields");
    // Widened to 64 bits before multiplying, since a 32-bit count times the record length could
    // wrap and pass the check.
    const uint64_t needed = uint64_t(m_headerLength) + uint64_t(m_recordCount) * m_recordLength;
    if (needed > bytes.size())
        return Fail("fewer records than the header counts");
    m_bytes = bytes.substr(0, size_t(needed));
    return true;
}

int DbfTable::FieldIndex(const std::string &name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const std::string &own = m_fields[i].name;
        // The lengths are compared first because std::equal reads as many characters from name as
        // own has.
        if (own.size() == name.size()
            && std::equal(own.begin(), own.end(), name.begin(), [](char a, char b) {
                   return std::toupper(uint8_t(a)) == std::toupper(uint8_t(b));
               }))
            return int(i);
    }
    return -1;
}

std::string DbfTable::Text(uint32_t record, int field) const
{
    if (record >= m_recordCount || field < 0 || size_t(field) >= m_fields.size())
        return {};
    const Field &f = m_fields[size_t(field)];
    // With a header of 97 bytes and records of 16, the field at offset 11 of record 2 starts at 97
    // + 32 + 11 = 140.
    const size_t at = size_t(m_headerLength) + size_t(record) * m_recordLength + f.offset;
    std::string text = m_bytes.substr(at, f.length);
    // Cut at the NUL before the blanks are removed, so that blanks in front of the NUL go too.
    // Leading blanks stay.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

int32_t DbfTable::Integer(uint32_t record, int field) const
{
    const std::string text = Text(record, field);
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(uint8_t(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping here keeps a long digit run from overflowing the 64-bit value. The limit is
        // applied before the sign, so negative results end at -2147483647. "12.7" gives 12.
        if (value > INT32_MAX)
            break;
    }
    value = std::min<int64_t>(value, INT32_MAX);
    return int32_t(negative ? -value : value);
}

bool DbfTable::IsDeleted(uint32_t record) const
{
    // Out of range counts as not deleted. Marked records are still counted and served by Text, so
    // a caller has to ask here to skip them.
    if (record >= m_recordCount)
        return false;
    return m_bytes[size_t(m_headerLength) + size_t(record) * m_recordLength] == '*';
}
