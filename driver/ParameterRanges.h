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

} // namespace driver
