#pragma once
// Language texts that are printf formats ("ViewCaption", "HistoryFileFull",
// "AxisNumber"). A text file is data, not code: each conversion is matched to
// the argument given for it, and one without a matching argument is shown
// as written instead of reading whatever the stack holds.
#include <string>
#include <variant>
#include <vector>

namespace charts {

using FormatArg = std::variant<long, double, std::string>;

std::string FormatText(const std::string &format, const std::vector<FormatArg> &args);

} // namespace charts
