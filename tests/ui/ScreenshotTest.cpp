/*
 * Builds the main ribbon and several tool windows as real widgets and saves a picture of each as a
 * PNG file. Nothing is compared, so the result is for a person to judge. One test does it all in
 * order: the settings service first, then the look, the command router, the ribbon in its window,
 * and last the tool windows over a recording driver.
 */
#include "platform/ui/CommandRouter.h"
#include "shell/MainRibbon.h"
#include "shell/ToolWindows.h"
#include "shell/VisualStyle.h"

#include "UiTestSupport.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Pictures to look at by eye: set KESTRANE_SCREENSHOT_DIR to a folder.
class Screenshots : public TextsFixture
{};

TEST_F(Screenshots, RibbonAndToolWindows)
{
    // Read before MakeService(), so a skipped run creates no temporary folder.
    const char *dir = std::getenv("KESTRANE_SCREENSHOT_DIR");
    if (!dir)
        GTEST_SKIP() << "KESTRANE_SCREENSHOT_DIR not set";
    MakeService();
    CiVisualManager::Install(*uiApp());
    const QString folder = QString::fromLocal8Bit(dir) + QLatin1Char('/');

    platform::ui::CommandRouter router;
    InstallCommandHints(router);
    for (int id : {32832, 32831, 32833, 32835, 32876, 57637, 57635, 57634, 32792, 32814, 32791,
                   32842, 32933, 32935, 33046, 33048, 33053, 33052, 32885, 57600, 57601})
        router.setHandler(id, [] {});
    // Reports 32935 as checked, so the picture can include a checked command.
    router.setUpdate(32935, [](platform::ui::CommandState &s) { s.checked = true; });
    QMainWindow window;
    auto *ribbon = new CKstrRibbonBar(router);
    BuildMainRibbon(*ribbon, router);
    // The window takes ownership of the ribbon. The router is declared before the window and so
    // outlives the ribbon built on it.
    window.setMenuWidget(ribbon);
    window.setCentralWidget(new QMdiArea);
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.resize(1280, 420);
    window.show();
    router.refresh();
    window.grab().save(folder + QStringLiteral("ribbon-home.png"));
    ribbon->setActiveCategory(ribbon->findCategory(QStringLiteral("Virtual Cell")));
    window.grab().save(folder + QStringLiteral("ribbon-cell.png"));
    ribbon->applicationMenu()->adjustSize();
    ribbon->applicationMenu()->grab().save(folder + QStringLiteral("app-menu.png"));

    RecordingToolDriver driver;
    CMotionInfo info(nullptr, driver);
    info.show();
    info.grab().save(folder + QStringLiteral("motion-info.png"));
    CGoTest go(nullptr, driver);
    go.show();
    go.grab().save(folder + QStringLiteral("test-go.png"));
    CDlgProperties properties;
    properties.InitContents();
    properties.show();
    properties.grab().save(folder + QStringLiteral("properties.png"));
    CDlgWait wait(&window);
    wait.ShowMessage("TitErrBox");
    wait.grab().save(folder + QStringLiteral("wait.png"));
}

} // namespace
