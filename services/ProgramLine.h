#pragma once
// One line of a robot program, passed around by value everywhere.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct ProgramLine
{
    static constexpr int kMaxParameters = 9;
    static constexpr int kParameterSize = 128; // [bytes] with the terminator

    int16_t active;    // 1 active, 0 remarked
    uint16_t reserved; // carried from the file and back; nothing reads it
    int16_t code;      // command code
    uint8_t count;     // parameters in use, 0 to 9
    char parameters[kMaxParameters][kParameterSize];

    ProgramLine() { Clear(); }

    void Clear()
    {
        active = 1;
        reserved = 0;
        code = 0;
        count = 0;
        std::memset(parameters, 0, sizeof parameters);
    }

    // Parameter n counts from 0. The text is cut to 127 bytes so that it
    // always stays terminated inside its field.
    void SetParameter(int n, const std::string &text)
    {
        if (n < 0 || n >= kMaxParameters)
            return;
        const size_t length = std::min(text.size(), size_t(kParameterSize - 1));
        std::memset(parameters[n], 0, kParameterSize);
        std::memcpy(parameters[n], text.data(), length);
    }

    std::string Parameter(int n) const
    {
        if (n < 0 || n >= kMaxParameters)
            return {};
        return std::string(parameters[n], strnlen(parameters[n], kParameterSize));
    }
};
#pragma pack(pop)
static_assert(sizeof(ProgramLine) == 2 + 2 + 2 + 1 + 9 * 128);

using ProgramLineList = std::vector<ProgramLine>;
