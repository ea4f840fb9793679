#pragma once
// The message-box service's dialog: QMessageBox, parented to the active
// window unless that is a transient notice. Also gives the pump its key
// decoder, so F9 stops while a blocking call pumps events.
#include "platform/core/MessageBoxService.h"

class QEvent;
class QWidget;

namespace platform::ui {

// A window that goes away by itself (a "Please wait" notice) carries this
// property as true: a box is never its child, or would go with it unanswered.
constexpr const char *kTransientNotice = "transientNotice";

// The window a box from the program is shown over: the active modal dialog or
// the active window, else the main window; never a transient notice.
QWidget *BoxParent();

// Installs the QMessageBox backend and the pump's key decoder.
void InstallQtMessageBoxBackend();

// Runs one box modally and returns its IDxxx answer (IDCANCEL when closed
// with Escape on a box that has a Cancel button).
int ShowQtMessageBox(const BoxRequest &request, QWidget *parent);

// The Qt::Key of a key-press event, 0 for any other event.
int DecodeKeyPress(const QEvent &event);

} // namespace platform::ui
