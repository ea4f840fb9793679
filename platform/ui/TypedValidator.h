#pragma once
// The key filter of a number field: it lets through what the one reading of
// typed numbers (platform/core/TypedText) takes, digits of any script
// included, so that a field never holds a text its handler would read
// otherwise. The range is the handler's to check, with a word to the user.
#include <QValidator>

namespace platform::ui {

class TypedValidator final : public QValidator
{
public:
    enum class Kind { Integer, Decimal };

    // signs: whether a '-' may be typed; maxLength: characters, 0 for any.
    TypedValidator(Kind kind, bool signs, int maxLength, QObject *parent);

    State validate(QString &input, int &position) const override;

private:
    Kind m_kind;
    bool m_signs;
    int m_maxLength;
};

} // namespace platform::ui
