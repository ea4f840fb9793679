#include "platform/ui/RibbonArt.h"

#include "platform/core/Cp1252.h"
#include "platform/ui/CommandRouter.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace platform::ui {

QIcon GlyphIcon(const QString &symbol, const QColor &color)
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(size * 3 / 4 + 1);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, symbol);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon StandardIcon(const char *themeName, const QString &fallbackSymbol, const QColor &color)
{
    // A desktop without an icon theme of its own still finds the one that
    // the installation brings along.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == "hicolor")
        QIcon::setFallbackThemeName(QStringLiteral("Tango"));
    const QString name = QString::fromLatin1(themeName);
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return GlyphIcon(fallbackSymbol, color);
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
            QMenu *sub = subs[size_t(-id - 1)];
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
        for (QAction *action : popup->actions()) {
            if (CommandRouter::idOf(action) == row->id)
                action->setText(platform::FromCp1252(caption));
        }
    }
}

} // namespace platform::ui
