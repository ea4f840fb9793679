#pragma once
// The ranges of the robot parameter file and the axis files. A value that
// its field cannot hold, or that the motion code cannot work with (a gearing
// code other than -1, 0, +1, a homing order naming no axis, a scale of 0
// counts), is refused when the files are read, instead of failing later on
// every monitor pass.
#include <string>

namespace driver {

class INIFile;

// Empty when every value present in file lies within its range; otherwise
// the message for the first one outside, naming the file by path, the key
// and the range.
std::string RobotParameterRangeFault(const std::string &path, const INIFile &file);
std::string AxisParameterRangeFault(const std::string &path, const INIFile &file);

// The servo's offset of an axis (0..7) is the axis file's ZeroOffsetBias plus
// the robot file's BiasAxis of that axis: each within 32 bits, their sum may
// not be. Empty when it is; otherwise the message naming both keys.
std::string BiasSumFault(const std::string &axisPath, const INIFile &axisFile,
                         const std::string &robotPath, const INIFile &robotFile, int axis);

// One key of the robot file (axisFile false) or of an axis file, as the
// readers above check it: 0 when it has no range, 1 a whole number, 2 a
// decimal number.
int ParameterValueKind(bool axisFile, const std::string &section, const std::string &key);
// Empty when text is within the key's range (or it has none); otherwise the
// range ("low to high").
std::string ParameterValueRangeFault(bool axisFile, const std::string &section,
                                     const std::string &key, const std::string &text);

} // namespace driver
