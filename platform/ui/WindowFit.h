#pragma once
// Fitting windows into the space they are shown in: a top-level window into
// its screen's work area (caption and border included), a sub-window into
// its parent's client area.

class QRect;
class QWidget;

namespace platform::ui {

// The window's normal placement moved and, where needed, shrunk so that it
// lies, with the decoration the window system draws, inside its screen's
// work area. Only a window in the normal state is changed; true when it was.
bool FitIntoScreen(QWidget *window);

// After an un-maximise the window manager draws the caption some moments
// after the new size: the window is fitted again, for a few seconds at most,
// until it lies in the work area with a caption of known height.
void KeepFittingIntoScreen(QWidget *window);

// The geometry of a window, in its parent's coordinates, moved and shrunk
// to lie inside area. Returns the geometry to use.
QRect FittedInto(const QRect &geometry, const QRect &area);

} // namespace platform::ui
