/*
 * Supplies icons and menus for ribbons. The icon functions only wrap a recipe in a deferred
 * engine; the glyph is drawn, or the theme asked, once the icon is first painted, measured or
 * asked for a pixmap. Menus take two passes: AddCommandPopup fills one with the router's actions
 * and with sub-menus built beforehand, then LocalisePopup writes title and captions, matching
 * actions to text keys by command id.
 */
#include "platform/ui/RibbonArt.h"

#include "platform/core/Cp1252.h"
#include "platform/ui/CommandRouter.h"

#include <QAction>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace platform::ui {

namespace {

// An icon drawn when it is first painted or asked for a picture: a ribbon
// makes dozens of them, and most sit on pages not shown yet. It draws and
// answers as the icon that make() gives.
class DeferredIconEngine final : public QIconEngine
{
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : m_make(std::move(make))
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // The explicit ratio 1.0 makes size count as plain pixels.
        return made().pixmap(size, 1.0, mode, state);
    }
    // QIcon::pixmap takes a device-independent size and applies the ratio itself, so the scale is
    // divided out first: 32x32 at scale 2 is requested as 16x16 at ratio 2. A scale of 0 skips the
    // division.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // size is in device pixels here.
        return made().pixmap(scale > 0 ? size / scale : size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return made().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return made().availableSizes(mode, state);
    }
    // Every icon made here has a picture: asking must not draw it.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("deferred"); }
    // A clone taken before first use carries the recipe and draws for itself; one taken later
    // carries the finished icon.
    QIconEngine *clone() const override { return new DeferredIconEngine(*this); }

private:
    // Runs the recipe at most once per engine. Clearing m_make marks it as done and releases what
    // the lambda captured.
    const QIcon &made()
    {
        if (m_make) {
            m_icon = m_make();
            m_make = nullptr;
        }
        return m_icon;
    }

    std::function<QIcon()> m_make;
    QIcon m_icon;
};

QIcon DrawnGlyph(const QString &symbol, const QColor &color)
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("DejaVu Sans"));
        // Gives 13 pixels for the 16 size and 25 for the 32 size, leaving a margin around the
        // symbol.
        font.setPixelSize(size * 3 / 4 + 1);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, symbol);
        // The painter must let go of the pixmap before the icon takes its copy.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon GlyphIcon(const QString &symbol, const QColor &color)
{
    return QIcon(new DeferredIconEngine([symbol, color] { return DrawnGlyph(symbol, color); }));
}

QIcon CheckGlyphIcon(const QString &checked, const QString &unchecked, const QColor &color)
{
    return QIcon(new DeferredIconEngine([checked, unchecked, color] {
        QIcon icon;
        const QIcon on = DrawnGlyph(checked, color);
        const QIcon off = DrawnGlyph(unchecked, color);
        for (int size : {16, 32}) {
            // Qt picks the On picture for a checked button or action and the Off picture
            // otherwise, so no code has to swap icons.
            icon.addPixmap(on.pixmap(size, size), QIcon::Normal, QIcon::On);
            icon.addPixmap(off.pixmap(size, size), QIcon::Normal, QIcon::Off);
        }
        return icon;
    }));
}

QIcon StandardIcon(const char *themeName, const QString &fallbackSymbol, const QColor &color)
{
    // A desktop without an icon theme of its own still finds the one that
    // the installation brings along.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == "hicolor")
        QIcon::setFallbackThemeName(QStringLiteral("Tango"));
    // Copied into a QString because the recipe runs after this call, when the caller's pointer may
    // no longer be valid.
    const QString name = QString::fromLatin1(themeName);
    return QIcon(new DeferredIconEngine([name, fallbackSymbol, color] {
        return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : DrawnGlyph(fallbackSymbol, color);
    }));
}

QMenu *AddCommandPopup(QWidget *parent, const char *key, const QString &title,
                       CommandRouter &router, const std::vector<int> &items,
                       const std::vector<QMenu *> &subs)
{
    auto *menu = new QMenu(title, parent);
    menu->setObjectName(QString::fromLatin1(key));
    for (int id : items) {
        if (id == 0) {
            menu->addSeparator();
        } else if (id < 0) {
            // -1 picks subs[0] and -3 picks subs[2]. The index is not checked, so subs must hold
            // an entry for every negative number in items.
            QMenu *sub = subs[size_t(-id - 1)];
            // addMenu does not take ownership, so the sub-menu is reparented to be deleted with
            // this menu. Passing its window flags keeps it a popup; setParent alone would clear
            // them.
            sub->setParent(menu, sub->windowFlags());
            menu->addMenu(sub);
        } else {
            menu->addAction(router.action(id));
        }
    }
    return menu;
}

void LocalisePopup(QMenu *popup, const std::string &title, const CommandTextKey *items,
                   const std::function<std::string(const std::string &key)> &text)
{
    if (!popup)
        return;
    popup->setTitle(platform::FromCp1252(title));
    for (const CommandTextKey *row = items; row && row->id != 0; ++row) {
        std::string caption = text(row->key);
        std::replace(caption.begin(), caption.end(), '$', '\t');
        // Only the popup's direct actions are searched, so a sub-menu needs its own call. Every
        // action with the id gets the text, and an id not in the menu is passed over.
        for (QAction *action : popup->actions()) {
            if (CommandRouter::idOf(action) == row->id)
                action->setText(platform::FromCp1252(caption));
        }
    }
}

} // namespace platform::ui
