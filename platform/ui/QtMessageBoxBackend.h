#pragma once
// The message-box service's dialog: QMessageBox, parented to the active
// window. Also gives the pump its key decoder, so F9 stops while a blocking
// call pumps events.
#include "platform/core/MessageBoxService.h"

class QEvent;
class QWidget;

namespace platform::ui {

// Installs the QMessageBox backend and the pump's key decoder.
void InstallQtMessageBoxBackend();

// Runs one box modally and returns its IDxxx answer (IDCANCEL when closed
// with Escape on a box that has a Cancel button).
int ShowQtMessageBox(const BoxRequest &request, QWidget *parent);

// The Qt::Key of a key-press event, 0 for any other event.
int DecodeKeyPress(const QEvent &event);

} // namespace platform::ui
