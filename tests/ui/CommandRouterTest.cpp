/*
 * Checks how a command id ties together one QAction, a handler and an update callback. The
 * callback fills a CommandState, and refresh() carries that state over to the action. Both
 * execute() and a triggered action end in the handler. The tests share no router, and each calls
 * uiApp() before building its own.
 */
#include "platform/ui/CommandRouter.h"

#include "UiTestSupport.h"

#include <QAction>
#include <QSignalSpy>

using platform::ui::CommandRouter;
using platform::ui::CommandState;

namespace {

TEST(CommandRouter, OneActionPerIdMadeOnDemand)
{
    uiApp();
    CommandRouter router;
    EXPECT_EQ(router.findAction(100), nullptr);
    QAction *a = router.action(100);
    EXPECT_EQ(router.action(100), a);
    EXPECT_EQ(CommandRouter::idOf(a), 100);
    // Asking for 101 also makes it, which the list of ids below relies on.
    EXPECT_NE(router.action(101), a);
    EXPECT_EQ(router.ids(), (std::vector<int>{100, 101}));
}

TEST(CommandRouter, RefreshFollowsTheUpdateCallbacks)
{
    uiApp();
    struct Case
    {
        bool handler;
        bool updateEnabled;
        bool updateChecked;
        bool enabled;
        bool checked;
    } cases[] = {
        {true, true, false, true, false},
        {true, false, false, false, false},
        {true, true, true, true, true},
        {false, true, false, false, false}, // nobody handles it: disabled
    };
    for (const Case &c : cases) {
        CommandRouter router;
        if (c.handler)
            router.setHandler(1, [] {});
        bool enabled = c.updateEnabled, checked = c.updateChecked;
        // The locals are captured by reference, so flipping them later changes what the same
        // callback reports. No setCheckable() is called here: a mark set by the callback alone has
        // to show on the action.
        router.setUpdate(1, [&](CommandState &s) {
            s.enabled = enabled;
            s.checked = checked;
        });
        router.refresh();
        EXPECT_EQ(router.action(1)->isEnabled(), c.enabled);
        EXPECT_EQ(router.action(1)->isChecked(), c.checked);
        // The state follows the next refresh, not the old one.
        enabled = !enabled;
        checked = !checked;
        router.refresh();
        // The flipped value counts only with a handler: row two turns from disabled to enabled,
        // while row four stays disabled. The mark does not depend on a handler, so row four does
        // become checked.
        EXPECT_EQ(router.action(1)->isEnabled(), c.handler && !c.updateEnabled);
        EXPECT_EQ(router.action(1)->isChecked(), !c.updateChecked);
    }
}

TEST(CommandRouter, ExecuteRunsOnlyEnabledCommands)
{
    uiApp();
    CommandRouter router;
    int runs = 0;
    bool enabled = false;
    router.setHandler(7, [&] { ++runs; });
    router.setUpdate(7, [&](CommandState &s) { s.enabled = enabled; });
    QSignalSpy executed(&router, &CommandRouter::executed);
    EXPECT_FALSE(router.execute(7));
    EXPECT_FALSE(router.execute(8)); // unknown
    // No refresh() follows, so execute() has to ask the callback for the current state itself.
    enabled = true;
    EXPECT_TRUE(router.execute(7));
    router.action(7)->trigger();
    // One run comes from execute() and one from trigger(); the two refused calls neither run the
    // handler nor emit the signal.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(executed.count(), 2);
}

TEST(CommandRouter, TriggeringACheckableActionKeepsTheCommandsMark)
{
    uiApp();
    CommandRouter router;
    bool mark = false;
    router.setCheckable(3);
    router.setHandler(3, [] {}); // the handler does not change the mark
    router.setUpdate(3, [&](CommandState &s) { s.checked = mark; });
    // Qt flips a checkable action by itself when it is triggered, so the router has to set it back
    // to the callback's mark.
    router.action(3)->trigger();
    EXPECT_FALSE(router.action(3)->isChecked());
    // The mark changes only inside the handler, so the state must be read after the handler has
    // run.
    router.setHandler(3, [&] { mark = true; });
    router.action(3)->trigger();
    EXPECT_TRUE(router.action(3)->isChecked());
}

TEST(CommandRouter, HintsReachActionsAndTheHoverSignal)
{
    uiApp();
    CommandRouter router;
    router.action(1);
    router.setHintSource([](int id, bool mini) {
        // The lone byte E9 is é in Latin-1 but not valid UTF-8, so the expected texts hold only if
        // hints are decoded as single-byte text.
        return std::string(mini ? "tip " : "hint ") + std::to_string(id) + " \xE9";
    });
    router.action(2); // made after the source: gets its hints too
    EXPECT_EQ(router.action(1)->statusTip(), QString::fromUtf8("hint 1 é"));
    EXPECT_EQ(router.action(2)->toolTip(), QString::fromUtf8("tip 2 é"));
    // A tooltip set by hand outlives a change of the hint source.
    router.setToolTip(2, "own");
    router.setHintSource([](int, bool) { return std::string("again"); });
    EXPECT_EQ(router.action(2)->toolTip(), QStringLiteral("own"));

    QSignalSpy hints(&router, &CommandRouter::hintChanged);
    router.action(1)->hover();
    // Id 0 gives an empty hint, although the source would answer "again" for any id.
    router.hover(0);
    ASSERT_EQ(hints.count(), 2);
    EXPECT_EQ(hints[0][0].toString(), QStringLiteral("again"));
    EXPECT_EQ(hints[1][0].toString(), QString());
}

TEST(CommandRouter, ShortcutsAreApplicationWide)
{
    uiApp();
    CommandRouter router;
    router.setShortcut(32835, QKeySequence(Qt::Key_F9));
    EXPECT_EQ(router.action(32835)->shortcut(), QKeySequence(Qt::Key_F9));
    // Qt's default context is the window; this one lets the key work from any window of the
    // application.
    EXPECT_EQ(router.action(32835)->shortcutContext(), Qt::ApplicationShortcut);
}

} // namespace
