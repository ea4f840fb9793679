/*
 * Checks the menu bar, its texts and the command hints against what the ini files say. The tests
 * make a service first, because texts are looked up in its language file, and build menus or hints
 * into a router of their own. Where a rule matters more than the shipped wording, the test writes
 * its own entries before the texts are read. The text tables end with a row whose id is 0, which
 * is where the loops over them stop.
 */
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/MainRibbon.h"
#include "platform/files/IniFile.h"

#include "UiTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <cstring>
#include <set>

using platform::ui::CommandRouter;

namespace {

// Finds a popup by its object name. The search goes down through nested children, so sub-popups
// such as PopupMenuCamera are found as well as top-level ones; an unknown name gives null.
QMenu *popup(QMenuBar &bar, const char *key)
{
    return bar.findChild<QMenu *>(QString::fromLatin1(key));
}

std::vector<int> itemIds(QMenu *menu)
{
    std::vector<int> ids;
    for (QAction *a : menu->actions()) {
        // An action without a command id gives 0 and is left out, so the lists compared below hold
        // commands alone, in menu order.
        if (const int id = CommandRouter::idOf(a))
            ids.push_back(id);
    }
    return ids;
}

class MenuTest : public TextsFixture
{};

TEST_F(MenuTest, VariantFromTheMainIniFile)
{
    // Section and key are found in lower case too, while TAVMOREN2 shows that a longer value with
    // the same beginning does not count. Without a Program entry the answer is false.
    const struct
    {
        const char *ini;
        bool tavmoren;
    } cases[] = {
        {"[GENERAL]\r\n", false},
        {"[GENERAL]\r\nProgram=KESTRANE\r\n", false},
        {"[general]\r\nprogram=TavMoren\r\n", true},
        {"[GENERAL]\r\nProgram=TAVMOREN2\r\n", false},
    };
    for (const auto &c : cases) {
        MakeService(c.ini);
        EXPECT_EQ(IsTavmorenVariant(), c.tavmoren) << c.ini;
        // Run by hand so that the next case's MakeService starts afresh. The test framework calls
        // TearDown once more after the body, so it must bear a second call in a row.
        TearDown();
    }
}

TEST_F(MenuTest, HelpItemsAndPopupsOfEachVariant)
{
    MakeService();
    for (bool tavmoren : {false, true}) {
        CommandRouter router;
        QMenuBar bar;
        BuildMainMenu(bar, router, tavmoren);
        QStringList titles;
        for (QAction *a : bar.actions())
            titles << a->menu()->objectName();
        QStringList expected = {"PopupMenuFile",    "PopupMenuEdit", "PopupMenuRun",
                                "PopupMenuOptions", "PopupMenuView", "PopupMenuImage",
                                "PopupMenuWindow",  "PopupMenuHelp"};
        if (!tavmoren)
            expected.removeAll("PopupMenuImage");
        EXPECT_EQ(titles, expected);
        const std::vector<int> help = itemIds(popup(bar, "PopupMenuHelp"));
        const std::vector<int> full = {32926, 32924, 33010, 57664};
        const std::vector<int> other = {32924, 33010, 57664};
        EXPECT_EQ(help, tavmoren ? full : other);
        const std::vector<int> options = itemIds(popup(bar, "PopupMenuOptions"));
        EXPECT_EQ(std::count(options.begin(), options.end(), cmd::IDM_SIMULATION),
                  tavmoren ? 1 : 0);
        // Sub-popups sit where the layouts expect them in the full menu.
        if (tavmoren) {
            // Positions count from 0 and include separators, so index 9 is the tenth entry. An
            // entry added or removed before it moves the sub-popup and breaks this check.
            EXPECT_EQ(popup(bar, "PopupMenuOptions")->actions().at(9)->menu(),
                      popup(bar, "PopupMenuMaintenance"));
            EXPECT_EQ(popup(bar, "PopupMenuView")->actions().at(8)->menu(),
                      popup(bar, "PopupMenuDialogBars"));
            const QList<QAction *> image = popup(bar, "PopupMenuImage")->actions();
            EXPECT_EQ(image.at(5)->menu(), popup(bar, "PopupMenuCamera"));
            EXPECT_EQ(image.at(6)->menu(), popup(bar, "PopupMenuLabels"));
            EXPECT_EQ(image.at(7)->menu(), popup(bar, "PopupMenuSendRob"));
        }
    }
}

TEST_F(MenuTest, TextsComeFromTheLanguageFile)
{
    MakeService();
    // A language file of our own to see the rules, not just the shipped texts.
    ini::WriteString("MainMenu", "PopupMenuRun", "Ru&n it", service->GetLanguageFile());
    // The $ in a language file text stands for a tab: Halt$F9 becomes Halt, a tab and F9, and Qt
    // shows what follows the tab in the shortcut column.
    ini::WriteString("MainMenu", "StopMenu", "Halt$F9", service->GetLanguageFile());
    ini::WriteString("MainMenu", "HomingDiagMenu", "Homing check", service->GetLanguageFile());
    // A null value removes the entry, so the item falls back to its key, OnLineMenu, as its text.
    ini::WriteString("MainMenu", "OnLineMenu", nullptr, service->GetLanguageFile());
    CommandRouter router;
    QMenuBar bar;
    BuildMainMenu(bar, router, false);
    // Still 1 although OnLineMenu has no text: a missing entry does not make the call fail. A null
    // menu bar does.
    EXPECT_EQ(ApplyMenuTexts(&bar), 1);
    EXPECT_EQ(ApplyMenuTexts(nullptr), 0);
    EXPECT_EQ(popup(bar, "PopupMenuRun")->title(), QStringLiteral("Ru&n it"));
    EXPECT_EQ(router.action(cmd::IDM_STOP)->text(), QStringLiteral("Halt\tF9"));
    EXPECT_EQ(router.action(cmd::IDM_ONLINE)->text(), QStringLiteral("OnLineMenu")); // missing
    // Maintenance gets its texts although the variant removed an item before it.
    EXPECT_EQ(router.action(cmd::ID_HOMING_DIAG)->text(), QStringLiteral("Homing check"));
    EXPECT_EQ(popup(bar, "PopupMenuMaintenance")->title(), QStringLiteral("&Maintenance"));
    EXPECT_EQ(SetPopupTexts(nullptr, "PopupMenuRun", MenuTextTable("PopupMenuRun")), 0);
}

TEST_F(MenuTest, EveryMenuKeyHasAnEnglishText)
{
    MakeService();
    const char *popups[] = {"PopupMenuFile",        "PopupMenuEdit",   "PopupMenuRun",
                            "PopupMenuOptions",     "PopupMenuView",   "PopupMenuImage",
                            "PopupMenuWindow",      "PopupMenuHelp",   "PopupMenuDialogBars",
                            "PopupMenuMaintenance", "PopupMenuCamera", "PopupMenuLabels",
                            "PopupMenuSendRob"};
    char text[128];
    for (const char *key : popups) {
        EXPECT_EQ(service->GetText("MainMenu", key, text, sizeof text), 1) << key;
        const TextKeyRow *row = MenuTextTable(key);
        ASSERT_NE(row, nullptr) << key;
        for (; row->id != 0; ++row) {
            // Item texts are stored under the row's key with Menu added: a row with key Stop is
            // looked up as StopMenu.
            const std::string menuKey = std::string(row->key) + "Menu";
            EXPECT_EQ(service->GetText("MainMenu", menuKey.c_str(), text, sizeof text), 1)
                << menuKey;
        }
    }
}

class HintTest : public TextsFixture
{
protected:
    void SetUp() override { MakeService(); }
};

TEST_F(HintTest, TableHas160RowsEachIdOnceEachKeyInEnglish)
{
    std::set<int> ids;
    int rows = 0;
    char text[200];
    for (const TextKeyRow *row = HintTextTable(); row->id != 0; ++row, ++rows) {
        EXPECT_TRUE(ids.insert(row->id).second) << row->id;
        EXPECT_EQ(service->GetText("HintText", row->key, text, sizeof text), 1) << row->key;
        const std::string mini = std::string("Mini") + row->key;
        EXPECT_EQ(service->GetText("HintText", mini.c_str(), text, sizeof text), 1) << mini;
    }
    EXPECT_EQ(rows, 160); // the menu's rows and eleven ribbon-only buttons
}

TEST_F(HintTest, LookUpRules)
{
    ini::WriteString("HintText", "MiniSave", nullptr, service->GetLanguageFile());
    ini::WriteString("HintText", "New", "Make a project", service->GetLanguageFile());
    ini::WriteString("HintText", "MiniNew", "New", service->GetLanguageFile());
    // Result 1 with an empty text means that the id has no hint by rule; result 0 with "String not
    // found" means that its row or its text is missing.
    const struct
    {
        int id;
        bool mini;
        int result;
        const char *text;
    } cases[] = {
        {57600, false, 1, "Make a project"},  // key New, not NewProj
        {57600, true, 1, "New"},              // Mini + key
        {32847, true, 0, "String not found"}, // MiniSave missing
        {59392, false, 1, ""},                // Toolbar: a menu row, never a hint
        {0, false, 1, ""},
        {61186, true, 1, ""},
        {70000, false, 1, ""},                 // above 65535
        {-1, true, 1, ""},                     // as unsigned, above 65535 too
        {40000, false, 0, "String not found"}, // a command without a row
    };
    for (const auto &c : cases) {
        // Left uninitialised, so the comparison also proves that a failed look-up writes a
        // terminated text.
        char out[161];
        EXPECT_EQ(GetCommandHintText(c.id, out, sizeof out, c.mini), c.result) << c.id;
        EXPECT_STREQ(out, c.text) << c.id;
    }
    EXPECT_EQ(GetMessageString(cmd::AFX_IDS_IDLEMESSAGE), "");
    EXPECT_EQ(GetMessageString(57600), "Make a project");
}

TEST_F(HintTest, ToolTipsAreCutTo79Characters)
{
    const std::string longText(100, 'x');
    ini::WriteString("HintText", "MiniStop", longText.c_str(), service->GetLanguageFile());
    EXPECT_EQ(GetToolTipText(cmd::IDM_STOP), std::string(79, 'x'));
    // Exactly 79 characters pass uncut, the limit from the other side. The second call sees the
    // new text, so the first one was not kept.
    ini::WriteString("HintText", "MiniStop", std::string(79, 'y').c_str(),
                     service->GetLanguageFile());
    EXPECT_EQ(GetToolTipText(cmd::IDM_STOP), std::string(79, 'y'));
}

TEST_F(HintTest, RouterTakesTheHints)
{
    CommandRouter router;
    InstallCommandHints(router);
    char hint[161], mini[161];
    // The expected texts come from the same look-up, so the test holds whatever the shipped
    // wording is.
    GetCommandHintText(cmd::IDM_PAUSE, hint, sizeof hint, false);
    GetCommandHintText(cmd::IDM_PAUSE, mini, sizeof mini, true);
    EXPECT_EQ(router.action(cmd::IDM_PAUSE)->statusTip(), QString::fromLatin1(hint));
    EXPECT_EQ(router.action(cmd::IDM_PAUSE)->toolTip(), QString::fromLatin1(mini));
    EXPECT_FALSE(QString::fromLatin1(hint).isEmpty());
}

} // namespace
