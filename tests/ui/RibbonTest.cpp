/*
 * Checks the main ribbon: which commands it holds, how its buttons follow the router, how the File
 * menu takes mouse presses, and how categories and colours behave. Each test fills a new ribbon
 * and router through BuildMainRibbon. Handlers and update functions are set on the router, and
 * refresh() is called after such changes to carry the state to the buttons. Clicks travel the
 * other way, from a button or menu item through the router to the handler.
 */
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Ribbon.h"
#include "services/CommandIds.h"
#include "shell/MainRibbon.h"
#include "shell/VisualStyle.h"

#include "UiTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <set>

using namespace platform::ui;

namespace {

class MainRibbonTest : public TextsFixture
{
protected:
    void SetUp() override { MakeService(); }
};

TEST_F(MainRibbonTest, HoldsEveryCommandOfTheRibbon)
{
    CommandRouter router;
    CKstrRibbonBar ribbon(router);
    BuildMainRibbon(ribbon, router);
    const std::vector<int> ids = ribbon.commandIds();
    // A command may sit on more than one button; the set counts it once, so the check is about
    // presence, not number.
    const std::set<int> got(ids.begin(), ids.end());
    const std::set<int> expected = {// application menu and the right of the tab row
                                    57600, 57601, 32847, 32834, 33050, 33056, 32903, 32907, 32908,
                                    57609, 33059, 57665, 32926, 33060, 57664,
                                    // Home
                                    32832, 32831, 32833, 33055, 32835, 32876, 57637, 57635, 57634,
                                    32917, 32900, 32912, 57636, 32910, 33037, 32792, 32814, 33054,
                                    32791, 32842, 32868, 32933, 32935, 33046, 33048, 33053, 33052,
                                    // Virtual Cell
                                    32913, 32887, 32880, 32883, 32955, 32956, 32957, 32958, 32885,
                                    32886, 32897, 32853, 32854, 32898, 32899, 32852, 32784, 32848,
                                    32849, 32851, 32850,
                                    // Camera Positions, which has no other way in
                                    32969,
                                    // Test
                                    33049};
    EXPECT_EQ(got, expected);

    const QStringList names = {QStringLiteral("Home"), QStringLiteral("Virtual Cell"),
                               QStringLiteral("Test")};
    ASSERT_EQ(ribbon.categoryCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ribbon.category(i)->name(), names[i]);
    EXPECT_EQ(ribbon.category(0)->keyTip(), QStringLiteral("H"));
    // Test is built but hidden until asked for, so its command 33049 is in the list above all the
    // same.
    EXPECT_FALSE(ribbon.findCategory(QStringLiteral("Test"))->isShownInRibbon());
    EXPECT_EQ(ribbon.activeCategory()->name(), QStringLiteral("Home"));
    EXPECT_EQ(ribbon.applicationButton()->text(), QStringLiteral("File"));
    EXPECT_TRUE(ribbon.applicationButton()->icon().isNull());
    EXPECT_EQ(ribbon.applicationButton()->width(), CKstrRibbonBar::kAppButtonWidth);
    // Check buttons show the command's mark.
    EXPECT_TRUE(router.action(cmd::ID_IMAGE_SHOW_PATH)->isCheckable());
    EXPECT_TRUE(router.action(cmd::ID_IMAGE_ROBOT_WORKSPACE)->isCheckable());
}

// A press on File opens its menu, and New runs only when chosen: not even
// when an earlier press in the menu never had its release (the menu went
// under the held button) and the menu comes up under the pointer, so that
// the opening press's release falls on its first item.
TEST_F(MainRibbonTest, APressOnFileOpensTheMenuAndTheReleaseChoosesNothing)
{
    CommandRouter router;
    CKstrRibbonBar ribbon(router);
    BuildMainRibbon(ribbon, router);
    int news = 0;
    router.setHandler(cmd::ID_FILE_NEW, [&] { ++news; });
    // A command without a handler is disabled, so the state is renewed once New has one.
    router.refresh();
    ribbon.resize(1200, 160);
    ribbon.show();
    QToolButton *file = ribbon.applicationButton();
    QMenu *menu = file->menu();
    ASSERT_NE(menu, nullptr);
    const QPoint onButton = file->rect().center();
    const QPoint pointer = file->mapToGlobal(onButton);
    // Sends straight to the widget, with the global point mapped to its own coordinates. The last
    // argument is the state after the event, so a press passes the left button and a release
    // passes none.
    const auto mouse = [](QWidget *to, QEvent::Type type, const QPoint &global,
                          Qt::MouseButtons held) {
        const QPoint at = to->mapFromGlobal(global);
        QMouseEvent event(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &event);
    };
    // Worked out anew at each call, because the menu has its place only once it is open and is
    // moved below.
    const auto firstItem = [menu] {
        return menu->mapToGlobal(menu->actionGeometry(menu->actions().first()).center());
    };

    // A press on New whose release never comes: the menu closes first.
    QTimer::singleShot(0, [&] {
        // Runs inside the open menu: the press on File below does not return until the menu
        // closes, so the timer has to be set first and must hide the menu.
        mouse(menu, QEvent::MouseButtonPress, firstItem(), Qt::LeftButton);
        menu->hide();
    });
    mouse(file, QEvent::MouseButtonPress, pointer, Qt::LeftButton);
    EXPECT_EQ(news, 0);

    // The next press: the menu comes up with New under the pointer.
    bool shown = false;
    bool stayed = false;
    QTimer::singleShot(0, [&] {
        shown = menu->isVisible();
        // Shifts the menu so that New lies under the pointer. With the menu at (0, 100), New at
        // (40, 112) and the pointer at (30, 80), it moves to (-10, 68), which puts New at (30,
        // 80).
        menu->move(menu->pos() + pointer - firstItem());
        mouse(menu, QEvent::MouseMove, pointer, Qt::LeftButton);
        mouse(menu, QEvent::MouseButtonRelease, pointer, Qt::NoButton);
        // Read before hide(), since afterwards the menu is closed in any case.
        stayed = menu->isVisible();
        menu->hide();
    });
    mouse(file, QEvent::MouseButtonPress, pointer, Qt::LeftButton);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(stayed) << "the release closed the menu";
    EXPECT_EQ(news, 0) << "New ran unchosen";

    // Chosen with a click of its own, it runs.
    QTimer::singleShot(0, [&] {
        mouse(menu, QEvent::MouseMove, firstItem(), Qt::NoButton);
        mouse(menu, QEvent::MouseButtonPress, firstItem(), Qt::LeftButton);
        mouse(menu, QEvent::MouseButtonRelease, firstItem(), Qt::NoButton);
        // A menu left open would keep the press on File from returning.
        if (menu->isVisible())
            menu->hide();
    });
    mouse(file, QEvent::MouseButtonPress, pointer, Qt::LeftButton);
    EXPECT_EQ(news, 1);
}

TEST_F(MainRibbonTest, ButtonsFollowAndRunTheirCommands)
{
    CommandRouter router;
    CKstrRibbonBar ribbon(router);
    BuildMainRibbon(ribbon, router);
    int stops = 0;
    bool busy = false;
    router.setHandler(cmd::IDM_STOP, [&] { ++stops; });
    // Does nothing but must be there: a command needs a handler to be enabled, as ID_GO_HOME shows
    // below without one.
    router.setHandler(cmd::IDM_RUN_SINGLE_CYCLE, [] {});
    // The flag is captured by reference and read when the state is renewed, so setting it to true
    // disables Cycle at the next refresh().
    router.setUpdate(cmd::IDM_RUN_SINGLE_CYCLE, [&](CommandState &s) { s.enabled = !busy; });
    router.refresh();
    QToolButton *cycle = ribbon.buttonFor(cmd::IDM_RUN_SINGLE_CYCLE);
    ASSERT_NE(cycle, nullptr);
    EXPECT_TRUE(cycle->isEnabled());
    busy = true;
    router.refresh();
    EXPECT_FALSE(cycle->isEnabled());
    EXPECT_FALSE(ribbon.buttonFor(cmd::ID_GO_HOME)->isEnabled()); // no handler
    EXPECT_EQ(cycle->text(), QStringLiteral("Cycle"));            // its own caption
    // A mark reported by the command shows on its button.
    bool online = false;
    router.setHandler(cmd::IDM_ONLINE, [] {});
    router.setUpdate(cmd::IDM_ONLINE, [&](CommandState &s) { s.checked = online; });
    online = true;
    router.refresh();
    EXPECT_TRUE(ribbon.buttonFor(cmd::IDM_ONLINE)->isChecked());
    online = false;
    router.refresh();
    EXPECT_FALSE(ribbon.buttonFor(cmd::IDM_ONLINE)->isChecked());

    ribbon.buttonFor(cmd::IDM_STOP)->click();
    EXPECT_EQ(stops, 1);
    // Hovering a button puts its hint in the status bar's message pane.
    router.setHint(cmd::IDM_STOP, "Stop the robot");
    QSignalSpy hints(&router, &CommandRouter::hintChanged);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(ribbon.buttonFor(cmd::IDM_STOP), &enter);
    QApplication::sendEvent(ribbon.buttonFor(cmd::IDM_STOP), &leave);
    // Enter gives the hint and Leave an empty text, so two signals arrive.
    ASSERT_EQ(hints.count(), 2);
    EXPECT_EQ(hints[0][0].toString(), QStringLiteral("Stop the robot"));
    EXPECT_EQ(hints[1][0].toString(), QString());
    // The Find drop-down runs its items through the router too.
    router.setHandler(cmd::ID_EDIT_FIND_NEXT, [&] { stops += 10; });
    router.refresh();
    QToolButton *find = nullptr;
    for (QToolButton *b : ribbon.findChildren<QToolButton *>()) {
        if (b->menu() && b->text() == QStringLiteral("Find"))
            find = b;
    }
    ASSERT_NE(find, nullptr);
    ASSERT_EQ(find->menu()->actions().size(), 2);
    find->menu()->actions()[1]->trigger();
    EXPECT_EQ(stops, 11);
}

TEST_F(MainRibbonTest, CategoriesShowHideAndReportActivation)
{
    CommandRouter router;
    Ribbon ribbon(router);
    BuildMainRibbon(ribbon, router);
    // Set up before the category is shown, so the count of 1 below also proves that showing Test
    // reports no activation.
    QSignalSpy changed(&ribbon, &Ribbon::activeCategoryChanged);
    EXPECT_FALSE(ribbon.showCategory(QStringLiteral("test"), true)); // exact name only
    EXPECT_TRUE(ribbon.showCategory(QStringLiteral("Test"), true));
    EXPECT_TRUE(ribbon.findCategory(QStringLiteral("Test"))->isShownInRibbon());
    ribbon.setActiveCategory(ribbon.findCategory(QStringLiteral("Virtual Cell")));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toString(), QStringLiteral("Virtual Cell"));
    // Hiding the active category hands over to the first one still shown.
    ribbon.showCategory(QStringLiteral("Virtual Cell"), false);
    EXPECT_EQ(ribbon.activeCategory()->name(), QStringLiteral("Home"));
}

TEST_F(MainRibbonTest, ColoursStayWhenTheSystemColoursChange)
{
    CommandRouter router;
    CKstrRibbonBar ribbon(router);
    BuildMainRibbon(ribbon, router);
    ribbon.resize(1600, ribbon.sizeHint().height());
    const QPalette old = QApplication::palette();
    QPalette dark = old;
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::Button, Qt::darkGray);
    // The palette belongs to the whole application, so the old one is put back right after the
    // grab, before the checks and later tests.
    QApplication::setPalette(dark);
    const QImage shot = ribbon.grab().toImage();
    QApplication::setPalette(old);
    const QRect app = ribbon.applicationButton()->geometry();
    // Points near the button's corner and the ribbon's right edge; under the black and dark grey
    // palette they must keep the ribbon's own blue and light grey.
    EXPECT_EQ(shot.pixelColor(app.left() + 3, app.top() + 3), QColor(25, 121, 202));
    EXPECT_EQ(shot.pixelColor(ribbon.width() - 2, ribbon.height() - 10), QColor(246, 246, 246));
}

} // namespace
