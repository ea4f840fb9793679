// Reads arbitrary text as each kind of typed field: a reading never crashes,
// a number read is within its range, and a name kept is the text unchanged.
// The same bytes as a message text: a text without the letter mark is shown
// and kept as it stands.
#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    namespace typed = platform::typed;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const typed::Integer number = typed::ReadInteger(text, -32768, 65535);
    if (number.ok() && (number.value < -32768 || number.value > 65535))
        std::abort();
    const typed::Decimal decimal = typed::ReadDecimal(text, -2147483.0, 2147483.0);
    if (decimal.ok() && !(decimal.value >= -2147483.0 && decimal.value <= 2147483.0))
        std::abort();
    const typed::Name name = typed::ReadName(text, 64, "=[]");
    if (name.ok() && platform::FromCp1252(name.bytes) != text)
        std::abort();
    (void)typed::Why(number, "", -32768, 65535);
    (void)typed::Why(decimal, "", -2147483.0, 2147483.0, "mm");
    (void)typed::Why(name, "", 64);
    (void)typed::Visible(text);
    const std::string_view message(reinterpret_cast<const char *>(data), size);
    const QString shown = platform::FromMessageText(message);
    const std::string kept = platform::PlainMessageText(message);
    if (message.find(platform::kLetterMark) == std::string_view::npos
        && (kept != message || shown != platform::FromCp1252(message)))
        std::abort();
    return 0;
}
