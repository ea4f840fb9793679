#pragma once
// The main program's look: a flat light-grey ribbon with a blue "File"
// application button, and the thin bar classes of the main and child frames.
#include "platform/ui/Ribbon.h"

#include <QDockWidget>
#include <QFont>
#include <QStatusBar>
#include <QToolBar>

class QApplication;

// The colours and fonts of the look. They are fixed: a change of the system
// colours at run time leaves them as they are.
class CiVisualManager
{
public:
    static constexpr QRgb kBackground = 0xF6F6F6;        // RGB 246, 246, 246
    static constexpr QRgb kTabRow = 0xDCDCDC;            // RGB 220, 220, 220
    static constexpr QRgb kApplicationButton = 0x1979CA; // RGB 25, 121, 202
    static constexpr QRgb kMainPanelButton = 0xF8F8FF;   // RGB 248, 248, 255

    // Makes this the look of the whole program: our style, palette and the
    // sheets of menus, status bar and tool bars.
    static void Install(QApplication &app);
    static platform::ui::RibbonColors RibbonColors();
    static QFont CaptionFont();
    // The sheet of the program's menus, status bars, tool bars and docking
    // bars; a widget-level sheet of the ribbon overrides it.
    static QString StyleSheet();
};

// The main window's ribbon: the text-only "File" application button on blue,
// no image and no quick-access buttons.
class CKstrRibbonBar : public platform::ui::Ribbon
{
    Q_OBJECT
public:
    explicit CKstrRibbonBar(platform::ui::CommandRouter &router, QWidget *parent = nullptr);
    static constexpr int kAppButtonWidth = 56;  // [px]
    static constexpr int kAppButtonHeight = 45; // [px] of the original; ours fits the tab row
};

class CKstrStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    using QStatusBar::QStatusBar;
};

// The tool bar of the program and chart child frames. Its buttons follow the
// command router; the two enable requests below are taken and ignored.
class CKstrToolBar : public QToolBar
{
    Q_OBJECT
public:
    using QToolBar::QToolBar;
    // From the main window's busy switch.
    void EnableButton(int commandId, bool enable) {}
    // From the chart and homing commands.
    void EnableToolButton(int commandId, bool enable) {}
};

// The base of the main window's docking dialog bars.
class CKstrBar : public QDockWidget
{
    Q_OBJECT
public:
    using QDockWidget::QDockWidget;
};
