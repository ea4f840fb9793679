#pragma once
// The parameter sets over the application's settings service.
#include "operation/ParameterSet.h"

ParameterSetHost ApplicationParameterSetHost();
