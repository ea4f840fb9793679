#pragma once
// The parameter sets over the application's settings service.
#include "operation/ParameterSet.h"

#include <string>

// parameterFolder: the user's parameter folder of the robot, whose
// sub-folders are the sets; empty: the installation's own.
ParameterSetHost ApplicationParameterSetHost(const std::string &parameterFolder = {});
