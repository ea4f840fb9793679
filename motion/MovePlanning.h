#pragma once
// Geometry of the circular move. The planners themselves are members of
// Motion (motion/Motion.h); their bodies live in MovePlanning.cpp.
#include "motion/XYZVector.h"

class MotionHost;

struct CircleGeometry
{
    XYZVector radius;        // [m] start - centre
    XYZVector perpendicular; // [m] in-plane, perpendicular to radius, same length
    XYZVector centre;        // [m]
    double sweep = 0;        // [rad] signed, passes the via point
};

// The circle through start, via and target (positions only). 0 done,
// 1 singular, 2 radius too small, 3 degenerate. The configuration bits of the
// results are those of start, and the centre keeps the start's orientation.
// A tiny pivot of the solver leaves a level-1 trace line with host.
int CircleThroughThreePoints(const XYZVector &start, const XYZVector &via, const XYZVector &target,
                             CircleGeometry &out, MotionHost *host = nullptr);

// Solves a x = b in place (the solution replaces b, a is destroyed) by
// Gauss-Jordan elimination with full pivoting. 0 done, 1 singular; a tiny
// pivot leaves a level-1 trace line with host.
int GaussJordan3(double a[3][3], double b[3], MotionHost *host = nullptr);
