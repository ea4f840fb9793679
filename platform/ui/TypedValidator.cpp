/*
 * Judges a number field's text by running it through the typed-number readers and translating
 * their fault into a validator state. Length and sign are checked before the fault, so they can
 * refuse a text that the reader accepts.
 */
#include "platform/ui/TypedValidator.h"

#include "platform/core/TypedText.h"

#include <climits>
#include <cmath>

namespace platform::ui {

TypedValidator::TypedValidator(Kind kind, bool signs, int maxLength, QObject *parent)
    : QValidator(parent)
    , m_kind(kind)
    , m_signs(signs)
    , m_maxLength(maxLength)
{}

QValidator::State TypedValidator::validate(QString &input, int &) const
{
    using typed::Fault;
    if (m_maxLength > 0 && input.size() > m_maxLength)
        return Invalid;
    Fault fault;
    bool empty;
    bool negative;
    if (m_kind == Kind::Integer) {
        // The widest limits are passed, as the field's own range is not judged here.
        const typed::Integer reading = typed::ReadInteger(input, LLONG_MIN, LLONG_MAX);
        fault = reading.fault;
        empty = reading.letter.isEmpty();
        negative = reading.value < 0;
    } else {
        const typed::Decimal reading = typed::ReadDecimal(input, -HUGE_VAL, HUGE_VAL);
        fault = reading.fault;
        empty = reading.letter.isEmpty();
        // The sign bit also catches -0.0, which a comparison with zero would miss.
        negative = std::signbit(reading.value);
    }
    const QString trimmed = input.trimmed();
    // Looks at the text itself, since a lone minus has no negative value yet; the Unicode minus
    // and the full-width hyphen count too.
    const bool signTyped = !trimmed.isEmpty()
                           && (trimmed[0] == QLatin1Char('-') || trimmed[0] == QChar(0x2212)
                               || trimmed[0] == QChar(0xFF0D));
    if (!m_signs && (negative || signTyped))
        return Invalid;
    switch (fault) {
    case Fault::None:
    case Fault::OutOfRange: // the handler says what the range is
    case Fault::Empty:      // the handler puts its value back
        return Acceptable;
    case Fault::NotANumber:
        return empty ? Intermediate : Invalid; // a sign or a point alone
    default:
        return Invalid;
    }
}

} // namespace platform::ui
