/*
 * Defines the global motion object, which lives until the program exits.
 */
#include "motion/Motion.h"

Motion motion;
