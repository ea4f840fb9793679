#pragma once
// A display with OpenGL for tests of the shipped program's 3D cell window.
#include "FrameTestSupport.h"
#include "tests/common/VirtualDisplay.h"

#include <QOpenGLContext>

namespace virtual_display {

// The application on a display with OpenGL; false when none can be had.
// Only a process whose application is not made yet gets the display.
inline bool AppWithOpenGL(const char *screen = "1600x1200x24")
{
    static VirtualDisplay server;
    if (!QCoreApplication::instance() && server.Start(screen))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    widgetApp();
    QOpenGLContext context;
    return context.create();
}

} // namespace virtual_display
