#pragma once
// Windows-1252, the 8-bit code of every text inside the system, to and from
// QString at the widget and file-name boundary. All 256 codes survive a round
// trip; the five codes the table leaves undefined stand for themselves.
#include <QString>

#include <string>
#include <string_view>

namespace platform {

QString FromCp1252(std::string_view bytes);
// Characters without a Windows-1252 code become '?'.
std::string ToCp1252(const QString &text);

} // namespace platform
