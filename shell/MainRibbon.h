#pragma once
// The main program's ribbon, its main menu, and the language-file texts of
// both: menu captions from section MainMenu, command hints from HintText.
#include <cstddef>
#include <cstdint>
#include <string>

class QMenu;
class QMenuBar;

namespace platform::ui {
class CommandRouter;
class Ribbon;
} // namespace platform::ui

// Categories, panels and buttons of the main window's ribbon, bound to the
// router's commands. The "Test" category is built hidden.
void BuildMainRibbon(platform::ui::Ribbon &ribbon, platform::ui::CommandRouter &router);

// {command id, language key}; a table ends with id 0.
struct TextKeyRow
{
    int32_t id;
    const char *key; // at most 43 characters
};

// The variant with the 3D Image popup: key Program of [GENERAL] of the main
// INI file, upper-cased, equal to "TAVMOREN" (default "KESTRANE").
bool IsTavmorenVariant();

// The main menu, its popups named by their language keys (objectName), with
// the help items of the variant in place. Items use the router's actions.
void BuildMainMenu(QMenuBar &menuBar, platform::ui::CommandRouter &router, bool tavmoren);

// Captions of every popup and item from section MainMenu; 0 without a menu.
int ApplyMenuTexts(QMenuBar *menuBar);
// Captions of one popup and its rows: the popup's title from popupKey, each
// row's text from key + "Menu", with '$' shown as a tab. 0 without a popup.
int SetPopupTexts(QMenu *popup, const char *popupKey, const TextKeyRow *table);

// The hint of a command from section HintText ("Mini" + key when mini): 1
// with the text (maybe empty), 0 with "String not found".
int GetCommandHintText(int32_t id, char *out, size_t size, bool mini);

// The status-bar prompt of a command: empty for the idle prompt 57345.
std::string GetMessageString(int32_t id);

// Tooltip text of a command: the mini hint, cut to 79 characters.
std::string GetToolTipText(int32_t id);

// Makes the router take tooltips and hints from the tables above.
void InstallCommandHints(platform::ui::CommandRouter &router);

// The menu and hint tables, for the frame's and the tests' use.
const TextKeyRow *MenuTextTable(const char *popupKey);
const TextKeyRow *HintTextTable();
