#pragma once
// Helpers that the cell's simulation (CellSimulation.cpp) shares with the
// control's calls (Lx3DSimControl.cpp); both halves are Lx3DSimControl's own.
#include "SceneMath.h"

#include <string>

namespace sim3d {

// Ray against a box centred at c with half extents h (object frame);
// returns the entry distance or a negative value.
double RayBox(const Vec3 &o, const Vec3 &d, const Vec3 &c, const Vec3 &h);

// A joint or axis value in a text line: rounded to a whole number.
std::string JointsField(double v);

} // namespace sim3d
