#pragma once
// What both programs' ribbons and menus share: the pictures of their buttons,
// the colours of those pictures, and the drop-down menu built from command
// ids whose captions come from the language texts.
#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace platform::ui {

class CommandRouter;

namespace ribbon {
inline const QColor kBlue{25, 121, 202};
inline const QColor kGreen{46, 139, 87};
inline const QColor kRed{200, 40, 40};
inline const QColor kAmber{220, 140, 20};
inline const QColor kGrey{90, 90, 90};
} // namespace ribbon

// A picture drawn from a font symbol in one colour, at 16 and 32 pixels: no
// image files to ship. Pick symbols that the DejaVu fonts carry.
QIcon GlyphIcon(const QString &symbol, const QColor &color);
// The same with one symbol for a checked command and another for an
// unchecked one, so that the picture never shows a state that is not in force.
QIcon CheckGlyphIcon(const QString &checked, const QString &unchecked, const QColor &color);

// The desktop icon theme's picture of a standard action ("document-open",
// "edit-copy", "help-contents", ...), or the glyph where the theme has none.
QIcon StandardIcon(const char *themeName, const QString &fallbackSymbol, const QColor &color);

// A menu of router actions, named key (its object name). 0 in the list is a
// separator; a negative number -n puts subs[n - 1] there as a sub-menu.
QMenu *AddCommandPopup(QWidget *parent, const char *key, const QString &title,
                       CommandRouter &router, const std::vector<int> &items,
                       const std::vector<QMenu *> &subs = {});

// A command id and the key of its text.
struct CommandTextKey
{
    int id;
    const char *key;
};

// Gives a popup its title text and each listed item its text by command id,
// with text(key) looking the key up; in an item's text every '$' becomes a
// tab, so a language text can carry the shortcut column. The list ends at
// id 0.
void LocalisePopup(QMenu *popup, const std::string &title, const CommandTextKey *items,
                   const std::function<std::string(const std::string &key)> &text);

} // namespace platform::ui
