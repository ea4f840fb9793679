#pragma once
// Windows-1252 <-> QString for the script host's edges (QJSEngine and locale
// formatting speak UTF-16; the program's texts are Windows-1252 bytes).
#include <QString>

#include <string>

namespace platform {

QString scriptTextToQString(const std::string &text);
// Characters without a Windows-1252 byte become '?'.
std::string scriptTextFromQString(const QString &text);
// A script file's bytes as the program's text: a file in UTF-8 (what the
// editors here write, with or without its byte-order mark) is taken as such,
// anything else as Windows-1252 bytes, as they stand.
std::string scriptTextFromFileBytes(const std::string &bytes);

} // namespace platform
