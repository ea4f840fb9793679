// The main program's look: style, palette, the sheet and the widgets it styles.
#include "shell/VisualStyle.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>

namespace {

QString hex(QRgb rgb) { return QColor(rgb).name(QColor::HexRgb); }

// A sheet as Qt reads it: one of bare declarations holds for the widget and
// all below it.
QString AsRules(const QString &sheet)
{
    return sheet.contains(QLatin1Char('{')) ? sheet : QStringLiteral("* { %1 }").arg(sheet);
}

// Gives the program's sheet to the widgets it styles, each when it is first
// polished, and to no other. A sheet set on the application makes every
// widget of every window go through Qt's sheet style: each new child then
// looks up the sheets of all its parents, and the program's start spends a
// good part of its time on that for windows the sheet does not style. Set on
// a menu, a status bar, a tool bar or a docking bar, the sheet styles it and
// what it holds alone; the backgrounds of the main windows and the window
// client are the palette's own colour, which the sheet gave them.
class SheetScope final : public QObject
{
public:
    SheetScope(QString sheet, QObject *parent)
        : QObject(parent)
        , m_sheet(std::move(sheet))
    {
    }

    void Give(QWidget *widget) const
    {
        if (qobject_cast<QMainWindow *>(widget) || qobject_cast<QMdiArea *>(widget)) {
            // A window's background is drawn from the palette anyway.
            if (!widget->isWindow())
                widget->setAutoFillBackground(true);
            return;
        }
        if (auto *menu = qobject_cast<QMenu *>(widget)) {
            // The main window's first showing polishes every menu it holds;
            // a menu's look counts from its showing on, before it lays out
            // its items. Its submenus take theirs with it: it places them
            // by their frames.
            connect(menu, &QMenu::aboutToShow, this, [this, menu] {
                Style(menu);
                for (const QAction *action : menu->actions())
                    if (QMenu *submenu = action->menu())
                        Style(submenu);
            });
            return;
        }
        if (qobject_cast<QStatusBar *>(widget) || qobject_cast<QToolBar *>(widget)
            || qobject_cast<QDockWidget *>(widget))
            Style(widget);
    }

private:
    void Style(QWidget *widget) const
    {
        // The sheets of the widget and of its parents come after ours, as they
        // did after the application's: their rules name their widgets more
        // closely than ours do. Below a widget that has ours, it holds already.
        QStringList own;
        for (const QWidget *w = widget; w; w = w->parentWidget()) {
            const QString sheet = w->styleSheet();
            if (sheet.startsWith(m_sheet))
                return;
            if (!sheet.isEmpty())
                own.prepend(AsRules(sheet));
        }
        own.prepend(m_sheet);
        widget->setStyleSheet(own.join(QLatin1Char(' ')));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Before the widget's own polish, so the sheet's style polishes it.
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            Give(static_cast<QWidget *>(watched));
        return false;
    }

private:
    QString m_sheet;
};

} // namespace

platform::ui::RibbonColors CiVisualManager::RibbonColors()
{
    platform::ui::RibbonColors c;
    c.background = QColor(kBackground);
    c.tabRow = QColor(kTabRow);
    c.applicationButton = QColor(kApplicationButton);
    c.applicationText = QColor(Qt::white); // highlight text on the blue
    c.text = QColor(Qt::black);
    c.panelCaption = QColor(109, 109, 109);
    c.line = QColor(227, 227, 227);
    c.inactiveTab = QColor(Qt::white);
    c.hover = QColor(232, 239, 247);
    c.checked = QColor(204, 224, 244);
    return c;
}

QFont CiVisualManager::CaptionFont()
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(20);
    return font;
}

QString CiVisualManager::StyleSheet()
{
    return QStringLiteral("QMainWindow, QMdiArea { background: %1; }"
                          "QMenu { background: %1; border: 1px solid #c8c8c8; }"
                          "QMenu::item { padding: 4px 24px 4px 24px; }"
                          "QMenu::item:selected { background: #cde6f7; color: black; }"
                          "QMenu::item:disabled { color: #9a9a9a; }"
                          "QMenu::separator { height: 1px; background: #dcdcdc; margin: 3px 6px; }"
                          "QStatusBar { background: %2; border-top: 1px solid #c8c8c8; }"
                          "QStatusBar::item { border: none; border-left: 1px solid #c8c8c8; }"
                          "QToolBar { background: %1; border: none; spacing: 2px; }"
                          "QDockWidget { titlebar-close-icon: none; }"
                          "QDockWidget::title { background: %2; padding: 3px 6px; }")
        .arg(hex(kBackground), hex(kTabRow));
}

void CiVisualManager::Install(QApplication &app)
{
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    // Our own light palette, not the desktop's, so system colour changes do
    // not reach the ribbon and the panes.
    QPalette palette = app.style()->standardPalette();
    // The light background under every state, so a disabled pane does not
    // stand out as a grey patch.
    palette.setColor(QPalette::Window, QColor(kBackground));
    palette.setColor(QPalette::Button, QColor(kBackground));
    // Texts, fields and selection for the enabled states only: the style's
    // disabled colours must stay, or a disabled control looks enabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Highlight, QColor(kApplicationButton));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::WindowText, Qt::black);
        palette.setColor(group, QPalette::ButtonText, Qt::black);
        palette.setColor(group, QPalette::Text, Qt::black);
    }
    app.setPalette(palette);
    const QString scopeName = QStringLiteral("programSheetScope");
    if (app.findChild<QObject *>(scopeName, Qt::FindDirectChildrenOnly))
        return;
    auto *scope = new SheetScope(StyleSheet(), &app);
    scope->setObjectName(scopeName);
    app.installEventFilter(scope);
    // The widgets made before are polished already or will be.
    for (QWidget *widget : QApplication::allWidgets())
        if (widget->testAttribute(Qt::WA_WState_Polished))
            scope->Give(widget);
}

CKstrRibbonBar::CKstrRibbonBar(platform::ui::CommandRouter &router, QWidget *parent)
    : platform::ui::Ribbon(router, parent)
{
    setObjectName(QStringLiteral("mainRibbon"));
    setColors(CiVisualManager::RibbonColors());
    applicationButton()->setText(QStringLiteral("File"));
    applicationButton()->setIcon(QIcon());
    applicationButton()->setFixedWidth(kAppButtonWidth);
}
