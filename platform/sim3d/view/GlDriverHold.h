// Keeps the OpenGL drivers a program has loaded in memory through its exit.
#pragma once

namespace sim3d {

// Pins the OpenGL drivers loaded now, so that no later unloading takes them.
// Mesa's software driver keeps a few blocks through its own globals; an exit
// that unloads it first leaves a leak checker with blocks of a module it can
// no longer name, so its suppression cannot match them.
void PinLoadedGlDrivers();

// Pins them at the application object's end, before the exit unloads anything
// (once, however often it is asked).
void HoldGlDriversAtExit();

} // namespace sim3d
