#pragma once
// The cell manager's setup file as the station driver reads it: one record
// per line, five blank-separated fields; the fifth field's first letter is
// the device's type.
#include <cstdint>
#include <string>
#include <vector>

class SetupCIMService
{
public:
    struct Record
    {
        int32_t number = 0;
        int32_t second = 0;
        std::string words[3];
    };

    // 1 when at least one line was read. The first failure in a row is
    // silent; from the second on the error box names the file.
    int Load(const std::string &path);
    // 0: the station settings (settingsPath) name no set-up file; counted
    // and said as a failed load, naming the setting that is missing.
    int Unnamed(const std::string &settingsPath);
    bool IsEmpty() const { return m_records.empty(); }
    // The type letter of a device number, 0 when it is not in the file.
    char Lookup(int32_t number) const;
    const std::vector<Record> &Records() const { return m_records; }
    int Failures() const { return m_failures; }

    // The service and knot-name prefix of a type letter; empty for none.
    static std::string ServiceName(char type);
    static std::string KnotPrefix(char type);

private:
    // The box from the second failure in a row on.
    void Failed(const std::string &text);

    std::vector<Record> m_records;
    int m_failures = 0;
};
