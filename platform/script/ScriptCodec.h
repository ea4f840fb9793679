#pragma once
// Windows-1252 <-> QString for the script host's edges (QJSEngine and locale
// formatting speak UTF-16; the program's texts are Windows-1252 bytes).
#include <QString>

#include <string>

namespace platform {

QString scriptTextToQString(const std::string &text);
// Characters without a Windows-1252 byte become '?'.
std::string scriptTextFromQString(const QString &text);

} // namespace platform
