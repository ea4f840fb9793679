#pragma once
// The windows the event loops alone do not cover, under the rule of
// platform::ModalScope: a window that keeps the open project while it is open
// though it runs no loop of its own, and a list or menu that drops down
// without one (a combo's list). Boxes and dialogs run loops of their own and
// need no watch.

namespace platform::ui {

// A window that is not modal but keeps the open project while it is open (a
// dialog that works on the project's data) carries this property as true.
constexpr const char *kCountsAsModal = "countsAsModal";

// Watches the application's windows; once per application, later calls do
// nothing.
void InstallModalWatch();

// True while a window that carries kCountsAsModal is open: shown and neither
// closed nor hidden by the program. A minimise hides it for the window
// manager only and closes nothing.
bool CountsAsModalShown();

} // namespace platform::ui
