// The check marks of the mouse modes and of the labels in the main window's
// ribbon and menus: each group shows exactly the mode in force, whichever
// button or menu entry chose it.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"

#include "platform/sim3d/Lx3DSimDefs.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Ribbon.h"

#include <QMenu>
#include <QToolButton>

namespace {

using namespace cmd;

class ModeChecks : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        ShippedCatalogue::SetUp();
        app.m_programFolder = dir / "";
        frame = std::make_unique<CMainFrame>(&doc);
        ASSERT_TRUE(frame->Created());
        const std::string cell = dir / "Sample.3DC";
        WriteFile(cell, ReadFile(ShippedSampleCell()));
        ASSERT_TRUE(doc.OnOpenDocument(cell));
        frame->show();
        // The entries of the menu button's popups, by command.
        auto *menu = frame->findChild<QMenu *>(QStringLiteral("FrameMenu"));
        ASSERT_NE(menu, nullptr);
        for (QMenu *popup : menu->findChildren<QMenu *>())
            for (QAction *a : popup->actions())
                if (const int id = platform::ui::CommandRouter::idOf(a))
                    menuEntries[id] = a;
    }
    void TearDown() override { frame.reset(); }

    // What the ribbon's buttons and the menu's entries of a group show now,
    // as "id:ribbon/menu" for each checked one; nothing is refreshed first.
    std::string shown(const std::vector<int> &group)
    {
        std::string out;
        for (int id : group) {
            QToolButton *button = frame->RibbonBar()->buttonFor(id);
            QAction *entry = menuEntries.count(id) ? menuEntries[id] : nullptr;
            const bool onButton = button && button->isChecked();
            const bool inMenu = entry && entry->isChecked();
            if (onButton || inMenu)
                out += std::to_string(id) + ":" + (onButton ? "ribbon" : "") + "/"
                       + (inMenu ? "menu" : "") + " ";
        }
        return out;
    }
    static std::string inForce(int id) { return std::to_string(id) + ":ribbon/menu "; }

    CTolVanderDoc doc;
    std::unique_ptr<CMainFrame> frame;
    std::map<int, QAction *> menuEntries;
};

} // namespace

TEST_F(ModeChecks, EachGroupShowsExactlyTheModeInForce)
{
    const std::vector<int> mouse = {ID_DELETE_OBJECT, ID_REDIRECT_CAMERA, ID_DRAG_OBJECT,
                                    ID_DRAG_FRAME};
    const std::map<int, int16_t> mouseModes = {{ID_DELETE_OBJECT, kMouseDelete},
                                               {ID_REDIRECT_CAMERA, kMouseRedirectCamera},
                                               {ID_DRAG_OBJECT, kMouseDragObject},
                                               {ID_DRAG_FRAME, kMouseDragFrame}};
    for (int id : mouse)
        ASSERT_NE(frame->RibbonBar()->buttonFor(id), nullptr) << id;

    // Drag, then Delete, then each of the others, by ribbon button and by
    // menu entry in turn.
    bool byMenu = false;
    for (int id : {ID_DRAG_OBJECT, ID_DELETE_OBJECT, ID_REDIRECT_CAMERA, ID_DRAG_FRAME,
                   ID_DRAG_OBJECT, ID_DELETE_OBJECT}) {
        SCOPED_TRACE(std::to_string(id) + (byMenu ? " by menu" : " by ribbon"));
        if (byMenu && menuEntries.count(id))
            menuEntries[id]->trigger();
        else
            frame->RibbonBar()->buttonFor(id)->click();
        byMenu = !byMenu;
        ASSERT_EQ(doc.MouseMode(), mouseModes.at(id));
        EXPECT_EQ(shown(mouse), inForce(id));
    }

    // Names, then Positions: one label at a time; the one in force again
    // turns labels off.
    const std::vector<int> labels = {ID_SHOW_NAMES, ID_SHOW_POSITIONS};
    frame->RibbonBar()->buttonFor(ID_SHOW_NAMES)->click();
    ASSERT_EQ(doc.LabelMode(), kLabelNames);
    EXPECT_EQ(shown(labels), inForce(ID_SHOW_NAMES));
    frame->RibbonBar()->buttonFor(ID_SHOW_POSITIONS)->click();
    ASSERT_EQ(doc.LabelMode(), kLabelPositions);
    EXPECT_EQ(shown(labels), inForce(ID_SHOW_POSITIONS));
    frame->RibbonBar()->buttonFor(ID_SHOW_NAMES)->click();
    EXPECT_EQ(shown(labels), inForce(ID_SHOW_NAMES));
    frame->RibbonBar()->buttonFor(ID_SHOW_NAMES)->click();
    ASSERT_EQ(doc.LabelMode(), 0);
    EXPECT_EQ(shown(labels), "");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(CommandGroups, RunningOneCommandRefreshesItsGroupOnly)
{
    testApp();
    platform::ui::CommandRouter router;
    int mode = 1;
    int updatesOutside = 0;
    for (int id : {1, 2, 3}) {
        router.setHandler(id, [&mode, id] { mode = id; });
        router.setCheckable(id);
        router.setGroup(id, 7);
        router.setUpdate(id,
                         [&mode, id](platform::ui::CommandState &s) { s.checked = mode == id; });
    }
    router.setHandler(4, [] {});
    router.setUpdate(4, [&updatesOutside](platform::ui::CommandState &) { ++updatesOutside; });
    router.refresh();
    updatesOutside = 0;
    for (int id : {3, 2, 1}) {
        ASSERT_TRUE(router.execute(id));
        for (int other : {1, 2, 3})
            EXPECT_EQ(router.findAction(other)->isChecked(), other == id) << id << " " << other;
    }
    EXPECT_EQ(updatesOutside, 0);
}
