#pragma once
// Loading the display's OpenGL driver (a software rasterizer with its code
// generator, or a hardware driver) takes a noticeable part of a second. The
// first 3D view needs it only after the frame, the driver and the project are
// built, so the load is started on a thread of its own when the program
// starts and overlaps that work; the view's first context then finds the
// driver in memory.

#include <string>

namespace sim3d {

// Starts the warm-up once per process, on the X11 platform only: on Qt's
// display connection (Xlib is safe for threads there), without touching
// Qt's objects, it loads the driver, sets up the screen for the connection
// and asks the renderer's name from a context of its own, so that none of
// this is left to the GUI thread. Returns whether a warm-up was started;
// without an application, on another platform or after the first call it
// returns at once and does nothing. The application's end waits for it
// (bounded).
bool WarmUpOpenGl();

// For the view's first context: waits (bounded) until a running warm-up has
// the driver loaded, so that Qt and the warm-up never set up OpenGL at once.
void AwaitOpenGlWarmUp();
// Whether a warm-up is loading the driver right now: what needs its answer
// (a view's window) is made once it is in rather than waited for.
bool OpenGlWarmUpLoading();
// The renderer's name the warm-up read once done; empty when it made no
// context or did not run (then Qt is asked).
std::string OpenGlWarmUpRenderer();

// Compiling the programs of the first frame (the scene's, and those Qt
// paints its labels with) is most of what is left of the first picture on a
// software rasterizer. Once the driver is loaded, the GUI thread makes
// surfaces and the programs are compiled and drawn with on threads of their
// own: the labels' on one, the scene's and then the labels' again on another,
// in the context the first view then takes over, so that its first frame
// finds every program and the code the driver generated for it there (and
// the driver's cache on disk holds that code for the next start).
// GUI thread, once; the warm-up starts it from the event loop (see
// SceneView.cpp), or a checkpoint earlier.
void StartSceneProgramsWarmUp();
// The windows of views made while the driver loaded (GUI thread; see
// SceneView.cpp): made once it is in, from the event loop or a checkpoint.
void MakePendingViewWindows();
// For a long start that runs no event loop for a while: starts the compile
// and makes the views' pending windows at once if the driver is loaded by
// now, else returns at once.
void OpenGlWarmUpCheckpoint();
// For the view's first frame: waits (bounded) until the compile has ended.
void AwaitSceneProgramsWarmUp();
// Whether the compile has ended with a frame drawn with the programs.
bool SceneProgramsWarmedUp();
// At the program's end, before Qt's platform and the process's static
// objects go: a compile still running draws no further frame and is waited
// for, as it uses them until it ends.
void FinishSceneProgramsWarmUp();

} // namespace sim3d
