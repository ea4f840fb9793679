#pragma once
// A small reader of dBASE III tables (.dbf), for the two tables the cell
// manager keeps: the message-id map and the part table. The whole file is
// read at once and checked before any record is handed out: a header whose
// counts do not fit the file, a field list without its end mark or a record
// size that is not the sum of its fields refuses the table.
#include <cstdint>
#include <string>
#include <vector>

class DbfTable
{
public:
    struct Field
    {
        std::string name; // upper case as stored, at most 10 characters
        char type = 'C';
        uint32_t offset = 0; // [bytes] inside the record, after the deletion mark
        uint32_t length = 0; // [bytes]
    };

    // Tables larger than this are refused rather than read into memory.
    static constexpr uint64_t kMaxFileSize = 32u * 1024u * 1024u; // [bytes]

    // False with Error() set when the file is missing, unreadable or damaged.
    bool Open(const std::string &path);
    // The same over bytes already in memory.
    bool Parse(const std::string &bytes);

    const std::string &Error() const { return m_error; }
    uint32_t RecordCount() const { return m_recordCount; }
    const std::vector<Field> &Fields() const { return m_fields; }
    // Field index (from 0) by name without case, -1 when absent.
    int FieldIndex(const std::string &name) const;

    // Record (from 0), field (from 0): the stored text with trailing blanks
    // removed; empty when out of range.
    std::string Text(uint32_t record, int field) const;
    // The leading decimal number of the field's text (blanks before it
    // skipped), 0 when there is none.
    int32_t Integer(uint32_t record, int field) const;
    // True when the record carries the deletion mark '*'.
    bool IsDeleted(uint32_t record) const;

private:
    bool Fail(const std::string &why);

    std::string m_bytes;
    std::string m_error;
    std::vector<Field> m_fields;
    uint32_t m_recordCount = 0;
    uint32_t m_headerLength = 0;
    uint32_t m_recordLength = 0;
};
