#pragma once
// The program's modal dialogs under the rule of platform::ModalScope: each
// one shown modally (a box, a command dialog, a file dialog) holds a scope
// until it is hidden or gone, so what waits for the user's boxes also waits
// for them.

namespace platform::ui {

// A window that is not modal but counts as one while it is shown (a dialog
// that works on the open project's data) carries this property as true.
constexpr const char *kCountsAsModal = "countsAsModal";

// Watches the application's windows; once per application, later calls do
// nothing.
void InstallModalWatch();

// True while a window that carries kCountsAsModal is shown.
bool CountsAsModalShown();

} // namespace platform::ui
