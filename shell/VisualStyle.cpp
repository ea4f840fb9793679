#include "shell/VisualStyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>

namespace {

QString hex(QRgb rgb) { return QColor(rgb).name(QColor::HexRgb); }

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
    app.setStyleSheet(StyleSheet());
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
