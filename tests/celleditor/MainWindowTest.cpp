// The cell-setup program's main window: the ribbon's command rules, prompts
// and tooltips, the 3D view, and the New Objects pane and dialog.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"
#include "celleditor/NewObjects.h"
#include "celleditor/TolVanderView.h"

#include "platform/ui/CommandRouter.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/RibbonArt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <fstream>
#include <map>
#include <QMenu>
#include <QTreeWidget>

namespace {

using namespace cmd;

class MainWindow : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        ShippedCatalogue::SetUp();
        app.m_programFolder = dir / "";
        frame = std::make_unique<CMainFrame>(&doc);
        ASSERT_TRUE(frame->Created());
    }
    void TearDown() override { frame.reset(); }
    platform::ui::CommandState state(int id) { return frame->Router().refresh(id); }
    // The leaf or group of the tree with that label.
    static QTreeWidgetItem *find(QTreeWidget *tree, const QString &label)
    {
        const auto found = tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    CTolVanderDoc doc;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace

TEST_F(MainWindow, TheRibbonOffersTheComposeCommands)
{
    platform::ui::Ribbon *ribbon = frame->RibbonBar();
    ASSERT_EQ(ribbon->categoryCount(), 1);
    EXPECT_EQ(ribbon->category(0)->name(), "Compose");
    std::vector<QString> panels;
    for (auto *panel : ribbon->category(0)->panels())
        panels.push_back(panel->name());
    EXPECT_EQ(panels, (std::vector<QString>{"Controller", "Objects & Devices", "Scene", "Camera"}));
    EXPECT_EQ(ribbon->applicationButton()->text(), "File");
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PRINT,
                   ID_FILE_PRINT_PREVIEW, ID_FILE_CLOSE, ID_HELP_FILE, ID_APP_ABOUT,
                   ID_CONTROLLER_INPUTS, ID_CONTROLLER_OUTPUTS, ID_SHOW_NAMES, ID_SHOW_POSITIONS,
                   ID_DELETE_OBJECT, ID_DRAG_OBJECT, ID_BUILDING, ID_FLOOR, ID_GROUND, ID_BACKDROP,
                   ID_SCENE_ORIGIN, ID_REDIRECT_CAMERA, ID_DRAG_FRAME, ID_CAMERA_TOP}) {
        const std::vector<int> ids = ribbon->commandIds();
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    }
}

TEST_F(MainWindow, CommandsFollowTheDocumentsState)
{
    enum { NoCell, Open, Modified, Adding };
    struct Case
    {
        int id;
        bool enabled[4];
    };
    const Case cases[] = {
        {ID_FILE_NEW, {true, true, true, true}},
        {ID_FILE_OPEN, {true, true, true, true}},
        {ID_FILE_SAVE, {false, false, true, false}},
        {ID_FILE_SAVE_AS, {false, true, true, false}},
        {ID_HELP_FILE, {true, true, true, true}},
        {ID_APP_ABOUT, {true, true, true, true}},
        {ID_PRINT_IMAGE, {true, true, true, true}},
        {ID_PRE_PRINT_IMAGE, {true, true, true, true}},
        {ID_NEW_OBJECT, {false, true, true, false}},
        {ID_DELETE_OBJECT, {false, true, true, false}},
        {ID_DRAG_OBJECT, {false, true, true, false}},
        {ID_REDIRECT_CAMERA, {false, true, true, false}},
        {ID_DRAG_FRAME, {false, true, true, false}},
        {ID_SHOW_NAMES, {false, true, true, false}},
        {ID_SHOW_POSITIONS, {false, true, true, false}},
        {ID_CAMERA_TOP, {false, true, true, false}},
        {ID_SCENE_ORIGIN, {false, true, true, false}},
        // Without a handler in this program: always disabled.
        {ID_VIEW_TOOLBAR, {false, false, false, false}},
    };
    auto check = [&](int phase) {
        for (const Case &c : cases)
            EXPECT_EQ(state(c.id).enabled, c.enabled[phase]) << "command " << c.id << " phase "
                                                              << phase;
    };
    check(NoCell);
    ASSERT_TRUE(doc.OnNewDocument());
    check(Open);
    doc.SetModifiedFlag();
    check(Modified);
    ASSERT_EQ(doc.AddCatalogueObject("Table"), 1);
    ASSERT_EQ(doc.State(), CTolVanderDoc::Adding);
    check(Adding);
}

TEST_F(MainWindow, SceneCommandsSetTheControlAndShowTheirChecks)
{
    ASSERT_TRUE(doc.OnNewDocument());
    platform::ui::CommandRouter &r = frame->Router();
    // Mouse modes: one at a time.
    const std::pair<int, int16_t> modes[] = {{ID_DELETE_OBJECT, kMouseDelete},
                                             {ID_REDIRECT_CAMERA, kMouseRedirectCamera},
                                             {ID_DRAG_OBJECT, kMouseDragObject},
                                             {ID_DRAG_FRAME, kMouseDragFrame}};
    for (const auto &[id, mode] : modes) {
        ASSERT_TRUE(r.execute(id));
        EXPECT_EQ(doc.MouseMode(), mode);
        for (const auto &[other, unused] : modes)
            EXPECT_EQ(state(other).checked, other == id) << id << " " << other;
    }
    // Labels: the same command again turns them off; the other replaces them.
    ASSERT_TRUE(r.execute(ID_SHOW_NAMES));
    EXPECT_EQ(doc.LabelMode(), kLabelNames);
    EXPECT_TRUE(state(ID_SHOW_NAMES).checked);
    ASSERT_TRUE(r.execute(ID_SHOW_POSITIONS));
    EXPECT_EQ(doc.LabelMode(), kLabelPositions);
    EXPECT_FALSE(state(ID_SHOW_NAMES).checked);
    EXPECT_TRUE(state(ID_SHOW_POSITIONS).checked);
    ASSERT_TRUE(r.execute(ID_SHOW_POSITIONS));
    EXPECT_EQ(doc.LabelMode(), 0);
    // A new cell shows its origin; the command hides and shows it.
    EXPECT_TRUE(state(ID_SCENE_ORIGIN).checked);
    ASSERT_TRUE(r.execute(ID_SCENE_ORIGIN));
    EXPECT_FALSE(doc.OriginShown());
    EXPECT_FALSE(state(ID_SCENE_ORIGIN).checked);
    ASSERT_TRUE(r.execute(ID_SCENE_ORIGIN));
    EXPECT_TRUE(doc.OriginShown());
    // The top camera looks straight down.
    ASSERT_TRUE(r.execute(ID_CAMERA_TOP));
    EXPECT_NEAR(doc.Control().Camera(0).elevation, 90.0, 1e-9);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(MainWindow, PromptsAndTooltipsComeFromTheHintTexts)
{
    // The shipped texts of the ribbon's commands.
    EXPECT_EQ(GetMessageString(ID_FILE_NEW), "Create a new cell");
    EXPECT_EQ(GetToolTipText(ID_FILE_NEW), "New cell");
    EXPECT_EQ(GetToolTipText(ID_CONTROLLER_SETUP), "Controller set-up");
    // Every ribbon command that has a hint entry has its texts shipped.
    const std::vector<int> ribbonIds = frame->RibbonBar()->commandIds();
    for (const CellCommandKey *row = CellCommandKeys(); row->id; ++row) {
        EXPECT_LE(std::strlen(row->key), 43u) << row->key;
        if (std::find(ribbonIds.begin(), ribbonIds.end(), row->id) == ribbonIds.end())
            continue;
        EXPECT_FALSE(GetMessageString(row->id).empty()) << row->key;
        EXPECT_FALSE(GetToolTipText(row->id).empty()) << row->key;
    }
    // Hovering a command puts its prompt into the message pane.
    frame->Router().hover(ID_FILE_SAVE);
    EXPECT_EQ(frame->MessagePane()->text(), "Save the cell");
    frame->Router().hover(0);
    EXPECT_EQ(frame->MessagePane()->text(), "");
    // The status bar: the message pane, then CAP, NUM and SCRL.
    std::vector<QString> indicators;
    for (const char *id : {"59137", "59138", "59139"})
        if (auto *pane = frame->statusBar()->findChild<QLabel *>(id))
            indicators.push_back(pane->text());
    EXPECT_EQ(indicators, (std::vector<QString>{"CAP", "NUM", "SCRL"}));

    // Hand-written texts for the edge cases.
    TempDir texts{"tolvhint"};
    WriteFile(texts / "TolVander.ENG",
              Crlf("[HintText]\nNew=Make a cell\nMiniOpen=" + std::string(100, 'x')
                   + "\nMiniSave=Keep\n"));
    CProfile::SetProgramFolder(texts.path());
    struct Case
    {
        int id;
        std::string prompt, tip;
    };
    const Case cases[] = {
        {ID_FILE_NEW, "Make a cell", ""},           // no mini text: no tooltip
        {ID_FILE_OPEN, "", std::string(79, 'x')},  // the tooltip buffer's length
        {ID_FILE_SAVE, "", "Keep"},
        {ID_IDLE_MESSAGE, "", ""},                   // the idle prompt is empty
        {12345, "", ""},                             // no entry in the table
        {ID_CONTROLLER_INPUTS, "", ""},              // ribbon only: no entry either
        {0, "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetMessageString(c.id), c.prompt) << c.id;
        EXPECT_EQ(GetToolTipText(c.id), c.tip) << c.id;
    }
    CProfile::SetProgramFolder(ShippedProgramFolder());
}

TEST_F(MainWindow, TheViewShowsItsStartPictureUntilACellIsOpen)
{
    QWidget *control = doc.Control().Window();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget(), frame->View());
    EXPECT_FALSE(control->isVisibleTo(frame->View()));
    EXPECT_EQ(frame->View()->StartPicture().size(), QSize(722, 650));
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_TRUE(control->isVisibleTo(frame->View()));
}

TEST_F(MainWindow, TheScenePrintsIntoAPage)
{
    QOpenGLContext context;
    if (!context.create())
        GTEST_SKIP() << "the scene is drawn with OpenGL, which this display lacks";
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_EQ(doc.AddCatalogueObject("MHJF robot arm"), 1);
    QImage page(600, 400, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    EXPECT_TRUE(frame->View()->PrintScene(painter));
    painter.end();
    int coloured = 0;
    for (int y = 0; y < page.height(); y += 8)
        for (int x = 0; x < page.width(); x += 8)
            coloured += page.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    EXPECT_GT(coloured, 100);
}

TEST_F(MainWindow, ThePaneOffersTheCatalogueOnceACellIsOpen)
{
    CTolVanderBar *pane = frame->Pane();
    EXPECT_EQ(pane->objectName(), "TolVanderBar");
    EXPECT_FALSE(pane->TabArea()->isVisibleTo(pane));
    EXPECT_EQ(pane->features(), QDockWidget::NoDockWidgetFeatures);
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_TRUE(pane->TabArea()->isVisibleTo(pane));
    EXPECT_EQ(pane->TabArea()->tabText(0), "New Objects");
    CNewObjTree *tree = pane->Tree();
    ASSERT_GT(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Robots");
    // Both trees hold the same catalogue.
    ASSERT_EQ(frame->NewObjectDialog()->Tree()->topLevelItemCount(), tree->topLevelItemCount());

    // Opening a group shows the open picture, closing it the closed one.
    QTreeWidgetItem *robots = tree->topLevelItem(0);
    robots->setExpanded(true);
    EXPECT_EQ(robots->data(0, kTreeImageRole).toInt(), kTreeImageOpenGroup);
    robots->setExpanded(false);
    EXPECT_EQ(robots->data(0, kTreeImageRole).toInt(), kTreeImageGroup);
    // Opening everything leaves the items' pictures alone.
    tree->expandAll();
    EXPECT_EQ(robots->data(0, kTreeImageRole).toInt(), kTreeImageOpenGroup);
    EXPECT_EQ(robots->child(0)->data(0, kTreeImageRole).toInt(), kTreeImageItem);
    tree->collapseAll();

    // A double-clicked group adds nothing; a double-clicked item is placed.
    tree->OnDoubleClick(robots);
    EXPECT_TRUE(doc.Control().Objects().empty());
    tree->OnDoubleClick(robots->child(0));
    ASSERT_NE(doc.Control().ObjectByName("ROBOT1"), nullptr);
    ASSERT_EQ(frame->ObjectList()->topLevelItemCount(), 1);
    EXPECT_EQ(frame->ObjectList()->topLevelItem(0)->text(0), "ROBOT1");
    QTreeWidgetItem *table = find(tree, "Table");
    ASSERT_NE(table, nullptr);
    tree->OnDoubleClick(table);
    EXPECT_EQ(doc.State(), CTolVanderDoc::Adding);
    ASSERT_NE(doc.Control().PlacingObject(), nullptr);
    EXPECT_EQ(doc.Control().PlacingObject()->name(), "TABLE1");
    // While placing, the pane still hands the label on and the document
    // refuses it.
    tree->OnDoubleClick(table);
    EXPECT_EQ(doc.Control().PlacingObject()->name(), "TABLE1");
}

TEST_F(MainWindow, TheNewObjectsDialogShowsHidesAndPlaces)
{
    ASSERT_TRUE(doc.OnNewDocument());
    CDlgNewObj *dialog = frame->NewObjectDialog();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "New Objects");
    frame->show();
    ASSERT_TRUE(frame->Router().execute(ID_NEW_OBJECT));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(state(ID_NEW_OBJECT).checked);
    ASSERT_TRUE(frame->Router().execute(ID_NEW_OBJECT));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(state(ID_NEW_OBJECT).checked);
    ASSERT_TRUE(frame->Router().execute(ID_NEW_OBJECT));

    QTreeWidget *tree = dialog->Tree();
    QTreeWidgetItem *group = find(tree, "Tables");
    QTreeWidgetItem *table = find(tree, "Table");
    ASSERT_TRUE(group && table);
    // OK on a group opens it; a double-click leaves that to the tree.
    tree->setCurrentItem(group);
    dialog->ExpandOrAdd(true);
    EXPECT_FALSE(group->isExpanded());
    dialog->findChild<QPushButton *>("IDOK")->click();
    EXPECT_TRUE(group->isExpanded());
    EXPECT_TRUE(dialog->isVisible());
    // Enter does nothing.
    tree->setCurrentItem(table);
    for (QWidget *target : {static_cast<QWidget *>(tree), static_cast<QWidget *>(dialog)}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }
    EXPECT_EQ(doc.State(), CTolVanderDoc::CellLoaded);
    EXPECT_TRUE(dialog->isVisible());
    // OK on the robot places it at once; the dialog stays for the next one.
    tree->setCurrentItem(find(tree, "MHJF robot arm"));
    dialog->OnOK();
    EXPECT_NE(doc.Control().ObjectByName("ROBOT1"), nullptr);
    EXPECT_EQ(doc.State(), CTolVanderDoc::CellLoaded);
    EXPECT_TRUE(dialog->isVisible());
    // OK on any other item starts its drop: the dialog makes way, so the
    // view's corner is free and the first Escape ends the drop.
    tree->setCurrentItem(table);
    dialog->activateWindow();
    dialog->OnOK();
    EXPECT_EQ(doc.State(), CTolVanderDoc::Adding);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(state(ID_NEW_OBJECT).checked);
    // While placing, the dialog adds nothing.
    const size_t objects = doc.Control().Objects().size();
    dialog->ExpandOrAdd(true);
    EXPECT_EQ(doc.Control().Objects().size(), objects);
    EXPECT_EQ(doc.Control().PlacingObject()->name(), "TABLE1");
    // The key goes to the window in front, as the user's would.
    QWidget *keys = dialog->isVisible() ? static_cast<QWidget *>(dialog) : frame.get();
    keys->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(keys, 60000)); // a deadline for failures only
    QTest::keyClick(keys, Qt::Key_Escape);
    EXPECT_EQ(doc.State(), CTolVanderDoc::CellLoaded);
    EXPECT_EQ(doc.Control().PlacingObject(), nullptr);
    EXPECT_TRUE(boxes.boxes.empty());
    // Cancel hides it; a new cell keeps it hidden.
    ASSERT_TRUE(frame->Router().execute(ID_NEW_OBJECT));
    dialog->findChild<QPushButton *>("IDCANCEL")->click();
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(frame->Router().execute(ID_NEW_OBJECT));
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_FALSE(dialog->isVisible());
    frame->hide();
}

TEST_F(MainWindow, HelpAndAlwaysOnTop)
{
    std::vector<std::string> opened;
    frame->openFile = [&](const std::string &path) {
        opened.push_back(path);
        return false; // a failing shell is not reported
    };
    // No manual is shipped: the user is told so.
    ASSERT_TRUE(frame->Router().execute(ID_HELP_FILE));
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0], "No manual is installed: TavmorenForMHJF.pdf was not found in "
                                  + dir / "" + ".");
    boxes.boxes.clear();
    std::ofstream(dir / "TavmorenForMHJF.pdf") << "%PDF-1.4\n";
    ASSERT_TRUE(frame->Router().execute(ID_HELP_FILE));
    ASSERT_TRUE(frame->Router().execute(ID_HELP));
    EXPECT_EQ(opened, (std::vector<std::string>(2, dir / "TavmorenForMHJF.pdf")));
    EXPECT_TRUE(boxes.boxes.empty());
    CTolVanderApp *saved = theApp;
    theApp = nullptr;
    frame->OnHelp();
    theApp = saved;
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{"Cannot get application object pointer"});

    EXPECT_FALSE(frame->AlwaysOnTop());
    ASSERT_TRUE(frame->Router().execute(ID_ALWAYS_ON_TOP));
    EXPECT_TRUE(frame->AlwaysOnTop());
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(state(ID_ALWAYS_ON_TOP).checked);
    frame->ToggleAlwaysOnTop();
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(state(ID_ALWAYS_ON_TOP).checked);
}

// Every command with a handler has an entry: those the ribbon does not carry
// are in the Menu button's popups, with their texts.
TEST_F(MainWindow, TheMenuButtonReachesEveryCommand)
{
    auto *menu = frame->findChild<QMenu *>(QStringLiteral("FrameMenu"));
    ASSERT_NE(menu, nullptr);
    std::map<int, QString> entries;
    for (QMenu *popup : menu->findChildren<QMenu *>())
        for (QAction *action : popup->actions())
            if (const int id = platform::ui::CommandRouter::idOf(action))
                entries[id] = action->text();
    const std::map<int, QString> expected = {{ID_FLOOR_SIZE, "&Floor size..."},
                                             {ID_NEW_OBJECT, "&New Objects"},
                                             {ID_ALWAYS_ON_TOP, "Always on top"},
                                             {ID_SET_TEXTURES, "Set &textures..."},
                                             {ID_HELP_FILE, "&Help"}};
    for (const auto &[id, text] : expected) {
        ASSERT_TRUE(entries.count(id)) << id;
        EXPECT_EQ(entries[id], text) << id;
    }
    for (const auto &[id, text] : entries)
        EXPECT_FALSE(text.contains(QStringLiteral("not found"), Qt::CaseInsensitive)) << id;
    // The entries are the commands themselves.
    ASSERT_TRUE(doc.OnNewDocument());
    frame->show();
    frame->Router().refresh();
    QAction *newObjects = frame->Router().findAction(ID_NEW_OBJECT);
    ASSERT_TRUE(newObjects->isEnabled());
    newObjects->trigger();
    EXPECT_TRUE(frame->NewObjectDialog()->isVisible());
    frame->Router().findAction(ID_ALWAYS_ON_TOP)->trigger();
    EXPECT_TRUE(frame->AlwaysOnTop());
}

// No button shows the empty box of a symbol that the font does not have.
TEST_F(MainWindow, EveryRibbonPictureIsDrawn)
{
    const QImage missing =
        platform::ui::GlyphIcon(QString(QChar(0x2316)), platform::ui::ribbon::kBlue)
            .pixmap(32)
            .toImage();
    for (QToolButton *button : frame->RibbonBar()->findChildren<QToolButton *>()) {
        if (button->icon().isNull())
            continue;
        EXPECT_NE(button->icon().pixmap(32).toImage(), missing)
            << button->text().toStdString();
    }
}

// Pictures to look at by eye: set KESTRANE_SCREENSHOT_DIR to a folder.
TEST_F(MainWindow, Screenshots)
{
    const char *folder = std::getenv("KESTRANE_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "KESTRANE_SCREENSHOT_DIR not set";
    const QString out = QString::fromLocal8Bit(folder) + QStringLiteral("/tolvander-");
    frame->resize(1200, 800);
    frame->show();
    QApplication::processEvents();
    frame->grab().save(out + QStringLiteral("start.png"));
    ASSERT_TRUE(doc.OnOpenDocument(ShippedSampleCell()));
    frame->Pane()->Tree()->expandAll();
    frame->Router().execute(ID_SHOW_NAMES);
    ASSERT_TRUE(frame->Router().execute(ID_NEW_OBJECT));
    frame->NewObjectDialog()->Tree()->expandAll();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    // The screen's pixels: the scene's labels are drawn over its picture.
    QGuiApplication::primaryScreen()->grabWindow(frame->winId()).save(out + QStringLiteral("cell.png"));
    frame->NewObjectDialog()->grab().save(out + QStringLiteral("dialog.png"));
}

// The File popup lists the recent cells (or says there are none), the View
// popup carries the toolbar and status-bar items, and the texts of both are
// shipped.
TEST_F(MainWindow, TheMenuOffersRecentCellsAndTheBars)
{
    auto *file = frame->findChild<QMenu *>(QStringLiteral("PopupMenuFile"));
    auto *view = frame->findChild<QMenu *>(QStringLiteral("PopupMenuView"));
    ASSERT_TRUE(file && view);
    frame->show();
    // The entries a user sees when the popup opens: text and enabled state.
    auto shown = [](QMenu *popup) {
        popup->popup(QPoint(0, 0));
        std::vector<std::pair<QString, bool>> entries;
        for (QAction *a : popup->actions())
            if (a->isVisible() && !a->isSeparator())
                entries.emplace_back(a->text(), a->isEnabled());
        popup->hide();
        return entries;
    };
    using Entries = std::vector<std::pair<QString, bool>>;
    frame->Router().refresh();
    const Entries none = shown(file);
    const Entries noneExpected = {{"&New cell\tCtrl+N", true},    {"&Open cell...\tCtrl+O", true},
                                  {"&Save\tCtrl+S", false},       {"Save &as...", false},
                                  {"&Print 3D picture...", true}, {"Print pre&view", true},
                                  {"Recent file", false},         {"E&xit", true}};
    EXPECT_EQ(none, noneExpected);

    const std::string cell = ShippedSampleCell();
    app.AddToRecentFileList(cell);
    const Entries one = shown(file);
    ASSERT_EQ(one.size(), noneExpected.size());
    EXPECT_EQ(one[6], (std::pair<QString, bool>{"&1 Sample.3DC", true}));
    QAction *recent = frame->Router().findAction(ID_FILE_MRU_FIRST);
    ASSERT_TRUE(file->actions().contains(recent));
    recent->trigger();
    EXPECT_EQ(doc.CellPath(), cell);

    frame->Router().refresh();
    const Entries bars = shown(view);
    ASSERT_GE(bars.size(), 3u);
    const Entries tail(bars.end() - 3, bars.end());
    EXPECT_EQ(tail, (Entries{{"&Toolbar", false}, {"&Status bar", true}, {"Always on top", true}}));
    // Status Bar hides and shows the status bar, with its check mark.
    EXPECT_TRUE(state(ID_VIEW_STATUS_BAR).checked);
    frame->Router().findAction(ID_VIEW_STATUS_BAR)->trigger();
    EXPECT_TRUE(frame->statusBar()->isHidden());
    EXPECT_FALSE(state(ID_VIEW_STATUS_BAR).checked);
    frame->Router().findAction(ID_VIEW_STATUS_BAR)->trigger();
    EXPECT_FALSE(frame->statusBar()->isHidden());
    EXPECT_TRUE(state(ID_VIEW_STATUS_BAR).checked);
    EXPECT_TRUE(boxes.boxes.empty());
    frame->hide();
}

// A command's prompt goes when it is chosen; the idle prompt is empty, and
// while an object waits for its drop it says how to drop it.
TEST_F(MainWindow, TheStatusLineShowsTheIdlePromptBetweenCommands)
{
    ASSERT_TRUE(doc.OnNewDocument());
    frame->show();
    frame->Router().refresh();
    QLabel *pane = frame->MessagePane();
    EXPECT_EQ(pane->text(), "");
    QAction *floor = frame->Router().findAction(ID_FLOOR_SIZE);
    floor->hover();
    EXPECT_EQ(pane->text(), "Set the size of the floor");
    dialogs.modal = [&](QDialog &d) {
        EXPECT_EQ(pane->text(), "") << "the prompt stays behind the dialog";
        d.reject();
        return d.result();
    };
    floor->trigger();
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_EQ(pane->text(), "");

    // A closed menu takes its item's prompt with it.
    auto *edit = frame->findChild<QMenu *>(QStringLiteral("PopupMenuEdit"));
    edit->popup(QPoint(0, 0));
    floor->hover();
    EXPECT_EQ(pane->text(), "Set the size of the floor");
    edit->hide();
    EXPECT_EQ(pane->text(), "");

    // Placing an object: the status line says how.
    dialogs.modal = nullptr;
    CProfile profile;
    const QString placing = QString::fromStdString(profile.Text("HintText", "PlaceObject"));
    EXPECT_NE(placing, "String not found");
    ASSERT_EQ(doc.AddCatalogueObject("Table"), 1);
    EXPECT_EQ(pane->text(), placing);
    // A button under the pointer shows its own prompt, and leaving it the
    // placing prompt again.
    frame->Router().hover(ID_CAMERA_TOP);
    EXPECT_EQ(pane->text(), "Look at the cell from above");
    frame->Router().hover(0);
    EXPECT_EQ(pane->text(), placing);
    doc.CancelAdding();
    EXPECT_EQ(pane->text(), "");
    frame->hide();
}

// Every text the window asks for is shipped: none is missing from the log
// of missing texts.
TEST_F(MainWindow, TheWindowFindsEveryTextItAsksFor)
{
    ASSERT_TRUE(doc.OnNewDocument());
    frame->show();
    for (QMenu *popup : frame->findChildren<QMenu *>()) {
        popup->popup(QPoint(0, 0));
        popup->hide();
    }
    for (const CellCommandKey *row = CellCommandKeys(); row->id; ++row) {
        EXPECT_FALSE(GetMessageString(row->id).empty()) << row->key;
        EXPECT_FALSE(GetToolTipText(row->id).empty()) << row->key;
    }
    for (int id : frame->Router().ids())
        frame->Router().hover(id);
    ASSERT_EQ(doc.AddCatalogueObject("Table"), 1);
    doc.CancelAdding();
    frame->hide();
    EXPECT_FALSE(CProfile::ErrorLogPath().empty());
    EXPECT_FALSE(paths::FileExists(CProfile::ErrorLogPath())) << ReadFile(CProfile::ErrorLogPath());
}

// The pane gets its width back when the window, shrunk to a corner of the
// screen, is made large again: the width last dragged to, else the one it
// started with. It stayed as narrow as the small window had made it.
TEST_F(MainWindow, ThePaneGetsItsWidthBackAfterTheWindowWasShrunk)
{
    const auto settle = [] {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    };
    const auto shrinkAndEnlarge = [&] {
        frame->resize(120, 80);
        settle();
        frame->resize(1200, 800);
        settle();
    };
    frame->resize(1200, 800);
    frame->show();
    ASSERT_TRUE(doc.OnOpenDocument(ShippedSampleCell()));
    settle();
    CTolVanderBar *pane = frame->Pane();
    const int started = pane->width();
    ASSERT_GE(started, 200);
    shrinkAndEnlarge();
    ASSERT_EQ(frame->width(), 1200);
    EXPECT_EQ(pane->width(), started) << "the default width";

    // The user drags the pane's edge (the window's own separator) 140
    // pixels to the right.
    QWidget *window = frame.get();
    const int edge = (pane->geometry().right() + frame->centralWidget()->geometry().left()) / 2;
    const int y = pane->geometry().center().y();
    const auto mouse = [&](QEvent::Type type, int x, Qt::MouseButton button,
                           Qt::MouseButtons held) {
        const QPointF at(x, y);
        QMouseEvent event(type, at, window->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(window, &event);
        settle(); // the window moves its separator on a timer
    };
    mouse(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, edge + 70, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, edge + 140, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, edge + 140, Qt::LeftButton, Qt::NoButton);
    settle();
    const int chosen = pane->width();
    ASSERT_GT(chosen, started + 100) << "the drag did not move the edge";
    shrinkAndEnlarge();
    EXPECT_EQ(pane->width(), chosen) << "the width last chosen";
}
