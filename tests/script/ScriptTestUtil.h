/*
 * Turns a script value into a tag for its type and its text, so that one string comparison in a
 * test checks the subtype as well as the value.
 */
#pragma once
// Compact text of a script value for tables: "I4:42", "S:abc", "Null".
#include "platform/script/ScriptValue.h"

#include <charconv>
#include <string>

inline std::string describe(const platform::ScriptValue &v)
{
    using platform::ScriptType;
    // to_chars: the process locale may have been switched by Qt.
    const auto real = [&](const char *tag, double d, int digits) {
        char buf[64];
        // General format drops trailing zeros, so with 15 digits 64.0 is written as 64, and 0.1 +
        // 0.2 as 0.3. to_chars writes no terminating zero; the text ends at r.ptr.
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, digits);
        return tag + std::string(buf, r.ptr);
    };
    switch (v.type()) {
    case ScriptType::Empty:
        return "Empty";
    case ScriptType::Null:
        return "Null";
    case ScriptType::Int16:
        return "I2:" + std::to_string(v.integer());
    case ScriptType::Int32:
        return "I4:" + std::to_string(v.integer());
    case ScriptType::Byte:
        return "U1:" + std::to_string(v.integer());
    case ScriptType::Boolean:
        return v.boolean() ? "B:True" : "B:False";
    case ScriptType::Single:
        return real("R4:", v.real(), 7);
    case ScriptType::Double:
        return real("R8:", v.real(), 15);
    case ScriptType::Date:
        return real("D:", v.real(), 15);
    case ScriptType::String:
        return "S:" + v.string();
    case ScriptType::Object:
        return "Object";
    case ScriptType::Array:
        return "Array";
    // A type without a tag of its own still gives a text, so a comparison fails visibly.
    default:
        return "Other";
    }
}
