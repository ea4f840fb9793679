#pragma once
// The values that scripts give back to the program: a tagged variant with the
// kinds the program's script code can meet. The tags keep the variant type
// numbers that stored code and callers compare with.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class ScriptType : uint16_t {
    Empty = 0,
    Null = 1,
    Int16 = 2,
    Int32 = 3,
    Single = 4,
    Double = 5,
    Currency = 6, // fixed point, value x 10000
    Date = 7,     // days since 30 Dec 1899, time as the fraction
    String = 8,   // Windows-1252 bytes
    Object = 9,
    Error = 10,
    Boolean = 11,
    Byte = 17,
    Array = 0x200C, // array of variants; only the VBScript engine makes them
};

class ScriptValue;

// A zero-based array of one or more dimensions, items in row-major order.
struct ScriptArray
{
    std::vector<int32_t> upperBounds;
    std::vector<ScriptValue> items;
    // Set while an item is lent out by reference, so that resizing cannot
    // leave the borrower with a dangling item.
    int32_t locks = 0;
};

class ScriptValue
{
public:
    ScriptValue() = default;

    static ScriptValue null() { return ScriptValue(ScriptType::Null); }
    static ScriptValue fromInt16(int16_t v) { return integral(ScriptType::Int16, v); }
    static ScriptValue fromInt32(int32_t v) { return integral(ScriptType::Int32, v); }
    static ScriptValue fromByte(uint8_t v) { return integral(ScriptType::Byte, v); }
    static ScriptValue fromBool(bool v) { return integral(ScriptType::Boolean, v ? -1 : 0); }
    static ScriptValue fromError(int32_t code) { return integral(ScriptType::Error, code); }
    // [value x 10000]
    static ScriptValue fromCurrency(int64_t v) { return integral(ScriptType::Currency, v); }
    static ScriptValue fromSingle(float v) { return real(ScriptType::Single, v); }
    static ScriptValue fromDouble(double v) { return real(ScriptType::Double, v); }
    // [days since 30 Dec 1899]
    static ScriptValue fromDate(double v) { return real(ScriptType::Date, v); }
    static ScriptValue fromString(std::string v);
    static ScriptValue object() { return ScriptValue(ScriptType::Object); }
    static ScriptValue fromArray(std::shared_ptr<ScriptArray> a);

    ScriptType type() const { return m_type; }
    bool isEmpty() const { return m_type == ScriptType::Empty; }
    bool isNull() const { return m_type == ScriptType::Null; }

    // Raw payloads; each is meaningful only for the matching type.
    int64_t integer() const { return m_int; } // Int16, Int32, Byte, Boolean, Error, Currency
    double real() const { return m_real; }    // Single, Double, Date
    bool boolean() const { return m_int != 0; }
    const std::string &string() const { return m_string; }
    const std::shared_ptr<ScriptArray> &array() const { return m_array; }

private:
    explicit ScriptValue(ScriptType t)
        : m_type(t)
    {}
    static ScriptValue integral(ScriptType t, int64_t v)
    {
        ScriptValue r(t);
        r.m_int = v;
        return r;
    }
    static ScriptValue real(ScriptType t, double v)
    {
        ScriptValue r(t);
        r.m_real = v;
        return r;
    }

    ScriptType m_type = ScriptType::Empty;
    int64_t m_int = 0;
    double m_real = 0.0;
    std::string m_string;
    std::shared_ptr<ScriptArray> m_array;
};

// Calendar parts of a date value, in the proleptic Gregorian calendar.
struct ScriptDateParts
{
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};
ScriptDateParts dateParts(double date);
double dateFromParts(const ScriptDateParts &p);

} // namespace platform
