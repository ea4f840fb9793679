/*
 * Builds the main window around one document: ribbon, 3D view, catalogue pane with the cell's
 * object list, and status bar. The constructor creates the widgets first, then wires the commands
 * and connects the document's signals, and sets m_created last, because the refresh methods need
 * the finished widgets. A command goes from the router to the document, the view, the application
 * object or the frame itself; when the document reports a change, UpdateFromDocument brings title,
 * view, command states, prompt and object list up to date. Hints, tooltips and the frame menu's
 * texts are read from the profile by the keys of one command table.
 */
#include "celleditor/MainFrame.h"

#include "celleditor/NewObjects.h"
#include "celleditor/Profile.h"
#include "celleditor/TolVanderApp.h"
#include "celleditor/TolVanderDoc.h"
#include "celleditor/TolVanderView.h"

#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/files/FolderUtils.h"
#include "platform/ui/CommandRouter.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/RibbonArt.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>

#include <cstdlib>
#include <vector>

using namespace cmd;

namespace {

constexpr const char *kTitle = "Tolvander V10";
constexpr const char *kHelpFileName = "TavmorenForMHJF.pdf";
constexpr int kPaneWidth = 260; // [px]
// The mouse modes, and the labels, of which one at a time is in force.
constexpr int kMouseModeGroup = 1;
constexpr int kLabelModeGroup = 2;

// The command ids that share one key table with the menu; ids without a
// hint here show no prompt and no tooltip.
const CellCommandKey kCommandKeys[] = {{ID_FILE_NEW, "New"},
                                       {ID_FILE_OPEN, "Open"},
                                       {ID_FILE_SAVE, "Save"},
                                       {ID_FILE_SAVE_AS, "SaveAs"},
                                       {ID_PRINT_IMAGE, "PrintImage"},
                                       {ID_PRE_PRINT_IMAGE, "PrePrintImage"},
                                       {57616, "RecentFile"},
                                       {ID_APP_EXIT, "Exit"},
                                       {ID_NEW_OBJECT, "NewObject"},
                                       {ID_DELETE_OBJECT, "DeleteObject"},
                                       {ID_DRAG_OBJECT, "DragObject"},
                                       {ID_FLOOR_SIZE, "FloorSize"},
                                       {ID_SET_TEXTURES, "SetTextures"},
                                       {ID_CONTROLLER_SETUP, "CntrSetup"},
                                       {ID_SHOW_NAMES, "ShowNames"},
                                       {ID_SHOW_POSITIONS, "ShowPosit"},
                                       {ID_REDIRECT_CAMERA, "RedirectCamera"},
                                       {ID_DRAG_FRAME, "DragFrame"},
                                       {ID_CAMERA_TOP, "CameraTop"},
                                       {ID_SCENE_ORIGIN, "SceneOrigin"},
                                       {ID_VIEW_TOOLBAR, "Toolbar"},
                                       {ID_VIEW_STATUS_BAR, "StatusBar"},
                                       {ID_HELP_FILE, "Help"},
                                       {ID_APP_ABOUT, "About"},
                                       {57617, "RecentFile"},
                                       {57618, "RecentFile"},
                                       {57619, "RecentFile"},
                                       {57620, "RecentFile"},
                                       {32828, "RenameTxt"},
                                       {32830, "RotateTxt"},
                                       {32832, "PositionTxt"},
                                       {32836, "CapacityTxt"},
                                       {32831, "MachineSet"},
                                       {32837, "RobotSet"},
                                       {32835, "ShowText"},
                                       {32834, "ShowEnv"},
                                       {0, nullptr}};

// Opens the profile anew for each text. Profile texts are in code page 1252 and have to be decoded
// before a Qt widget shows them.
QString Text(const char *section, const char *key)
{
    CProfile profile;
    return platform::FromCp1252(profile.Text(section, key));
}

using platform::ui::GlyphIcon;
using platform::ui::StandardIcon;
using namespace platform::ui::ribbon;

// The frame menu's popups: title key and items, 0 a separator.
struct MenuPopup
{
    // Serves twice: as the object name by which buildRibbon and LocaliseMenu find the popup again,
    // and as the profile key of its title. A changed key must be changed in the findChild call for
    // the File popup too.
    const char *key;
    // The title the popup is built with; LocaliseMenu then asks the profile for its text.
    const char *title;
    std::vector<int> items;
};

const std::vector<MenuPopup> &MenuPopups()
{
    // Built on the first call and kept. buildRibbon and LocaliseMenu walk the same list, so texts
    // are looked up for just those items that were put into the menu.
    static const std::vector<MenuPopup> popups = {
        {"PopupMenuFile",
         "&File",
         {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, 0, ID_PRINT_IMAGE,
          ID_PRE_PRINT_IMAGE, 0, ID_FILE_MRU_FIRST, ID_FILE_MRU_FIRST + 1, ID_FILE_MRU_FIRST + 2,
          ID_FILE_MRU_FIRST + 3, 0, ID_APP_EXIT}},
        {"PopupMenuEdit",
         "&Edit",
         {ID_NEW_OBJECT, ID_DELETE_OBJECT, ID_DRAG_OBJECT, 0, ID_FLOOR_SIZE, 0, ID_SET_TEXTURES}},
        {"PopupMenuView",
         "&View",
         {ID_CONTROLLER_SETUP, 0, ID_SHOW_NAMES, ID_SHOW_POSITIONS, 0, ID_REDIRECT_CAMERA,
          ID_DRAG_FRAME, ID_CAMERA_TOP, 0, ID_SCENE_ORIGIN, 0, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR,
          0, ID_ALWAYS_ON_TOP}},
        {"PopupMenuHelp", "&Help", {ID_HELP_FILE, 0, ID_APP_ABOUT}},
    };
    return popups;
}

// The range is half open: ID_FILE_MRU_FIRST + kRecentFiles is already outside. LocaliseMenu uses
// this to pass over the entries whose text UpdateRecentFiles makes from file names.
bool IsRecentFile(int id)
{
    return id >= ID_FILE_MRU_FIRST && id < ID_FILE_MRU_FIRST + CTolVanderApp::kRecentFiles;
}

} // namespace

// The table has no separate length: a caller walks it until a row's id is 0, and must not use that
// last row's key, which is null.
const CellCommandKey *CellCommandKeys() { return kCommandKeys; }

// Looks the id up in kCommandKeys and reads its text from the profile section HintText. An id
// without a row, or a row without a text, gives an empty string. Id 0 is turned away first, since
// it marks the end of the table and separators in the menus.
std::string GetHintText(int id, bool mini)
{
    if (id == 0)
        return {};
    CProfile profile;
    for (const CellCommandKey *row = kCommandKeys; row->id; ++row) {
        if (row->id != id)
            continue;
        // One row serves both lengths of text: the key "New" is read as it stands for the status
        // bar prompt and as "MiniNew" for the tooltip.
        const std::string key = std::string(mini ? "Mini" : "") + row->key;
        char text[161];
        if (profile.GetText("HintText", key.c_str(), text, sizeof text))
            return text;
    }
    return {};
}

// The idle message is answered with an empty text before the profile is opened, so the message
// pane stays blank when there is neither a hint nor an object to place.
std::string GetMessageString(int id)
{
    return id == ID_IDLE_MESSAGE ? std::string() : GetHintText(id, false);
}

std::string GetToolTipText(int id)
{
    // The tooltip buffer holds 80 characters with its terminator.
    return id == 0 ? std::string() : GetHintText(id, true).substr(0, 79);
}

// The handlers made in wireCommands capture the document's pointer, so the document must live as
// long as commands can run. The order of the steps below matters: router and ribbon, status bar,
// view, dialog and pane, then the handlers and signals that reach them.
CMainFrame::CMainFrame(CTolVanderDoc *doc)
    : m_doc(doc)
    , m_router(new platform::ui::CommandRouter(this))
{
    resize(1100, 750);
    // Kept as a replaceable function; OnHelp opens nothing when it is empty. fromLocalFile takes
    // the whole string as a path, so a character such as # in a folder name is not read as part of
    // a URL.
    openFile = [](const std::string &path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(paths::ToQt(path)));
    };

    // The ribbon takes the place of the menu.
    m_ribbon = new platform::ui::Ribbon(*m_router, this);
    m_ribbon->setObjectName(QStringLiteral("59398"));
    // One source answers both requests of the router: with mini set it gives the tooltip,
    // otherwise the prompt for the status bar.
    m_router->setHintSource([](int id, bool mini) {
        return mini ? GetToolTipText(id) : GetMessageString(id);
    });
    buildRibbon();
    setMenuWidget(m_ribbon);

    // Status bar: the message pane and the three key indicators.
    auto *bar = new QStatusBar(this);
    bar->setObjectName(QString::number(ID_VIEW_STATUS_BAR));
    setStatusBar(bar);
    m_message = new QLabel(bar);
    // The stretch of 1 gives the label all the room the indicators leave. A temporary message of
    // the status bar covers widgets added this way, which is why ShowPrompt clears such a message
    // when a hint ends.
    bar->addWidget(m_message, 1);
    for (auto [id, text] : {std::pair{59137, "CAP"}, std::pair{59138, "NUM"},
                            std::pair{59139, "SCRL"}}) {
        auto *indicator = new QLabel(QString::fromLatin1(text), bar);
        indicator->setObjectName(QString::number(id));
        indicator->setEnabled(false);
        // Permanent widgets sit at the right end and are not covered by temporary messages.
        bar->addPermanentWidget(indicator);
    }
    connect(m_router, &platform::ui::CommandRouter::hintChanged, this, &CMainFrame::ShowPrompt);
    // A chosen command's prompt does not stay behind the window it opens.
    connect(m_router, &platform::ui::CommandRouter::aboutToExecute, this,
            [this] { ShowPrompt({}); });

    // The 3D view fills the middle.
    m_view = new CTolVanderView(m_doc, this);
    setCentralWidget(m_view);
    // Without the 3D view the constructor ends here: the pane, the New Objects dialog, the command
    // handlers and the document's signals are not set up, and m_created is not set to true.
    if (!m_view->OnCreate()) {
        platform::MessageBox(kTitle, "Fail to create 3D", platform::BoxIcon::Stop);
        return;
    }

    // The New Objects dialog, hidden until asked for, and the pane.
    m_newObject = new CDlgNewObj(m_doc, this);
    m_pane = new CTolVanderBar(m_doc, this);
    addDockWidget(Qt::LeftDockWidgetArea, m_pane);
    resizeDocks({m_pane}, {kPaneWidth}, Qt::Horizontal);
    // The width the user wants, which can differ from the width the pane has at the moment.
    // event() changes it after a drag of the edge, and resizeEvent() brings the pane back to it.
    m_paneWidth = kPaneWidth;

    // The cell's objects, under the catalogue.
    m_objects = new QTreeWidget(m_pane);
    m_objects->setObjectName(QStringLiteral("CellObjects"));
    m_objects->setColumnCount(2);
    m_objects->setHeaderLabels({Text("ApplicationStrings", "ObjectColumnName"),
                                Text("ApplicationStrings", "ObjectColumnType")});
    // The items have no children, so the space for expanding arrows is dropped and the tree reads
    // as a two-column table.
    m_objects->setRootIsDecorated(false);
    m_objects->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pane->AddBelow(m_objects);

    // Escape ends the placing of an object.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut applies to the whole window, whichever child has the focus. The document's
    // state is not checked here, so CancelAdding is also called when no object is being placed.
    connect(escape, &QShortcut::activated, this, [this] { m_doc->CancelAdding(); });

    // Comes after the view, the dialog and the status bar have been made, because the handlers and
    // update functions reach them and the method ends with a refresh.
    wireCommands();
    connect(m_doc, &CTolVanderDoc::changed, this, &CMainFrame::UpdateFromDocument);
    connect(m_doc, &CTolVanderDoc::cellStarted, this, &CMainFrame::onCellStarted);
    // The dialog is hidden here without passing through OnNewObject, so the check mark of its
    // command has to be refreshed separately.
    connect(m_doc, &CTolVanderDoc::placingStarted, this, [this] {
        m_newObject->hide();
        m_router->refresh(ID_NEW_OBJECT);
    });
    m_alwaysOnTop = 0;
    ApplyAlwaysOnTop();
    // From here on UpdateFromDocument and onCellStarted do their full work. The first update is
    // called directly, because changes made to the document earlier happened before its signal was
    // connected.
    m_created = true;
    UpdateFromDocument();
    // A cell opened before the window existed still fills the catalogue.
    if (m_doc->State() != CTolVanderDoc::NoCell)
        onCellStarted(false);
}

CMainFrame::~CMainFrame() = default;

// Offers the router's commands in three places: the application menu, the frame menu in the tab
// row, and the Compose category. The File popup must exist before m_noRecentFile can be put into
// it, and LocaliseMenu must come after that, as it also sets the text of m_noRecentFile.
void CMainFrame::buildRibbon()
{
    platform::ui::Ribbon &r = *m_ribbon;
    r.setApplicationButton(0, QStringLiteral("File"), QStringLiteral("F"));
    r.addApplicationItem(ID_FILE_NEW, QStringLiteral("&New"));
    r.addApplicationItem(ID_FILE_OPEN, QStringLiteral("&Open..."));
    r.addApplicationItem(ID_FILE_SAVE, QStringLiteral("&Save"));
    r.addApplicationItem(ID_FILE_SAVE_AS, QStringLiteral("Save &As..."));
    r.addApplicationSeparator();
    r.addApplicationItem(ID_FILE_PRINT, QStringLiteral("&Print"));
    r.addApplicationItem(ID_FILE_PRINT_PREVIEW, QStringLiteral("Print Pre&view"));
    // The recent documents: a heading and up to four cells.
    r.addApplicationSeparator();
    // A plain action and not a router command, so a refresh does not touch it. UpdateRecentFiles
    // finds it by its object name and hides it when there are no recent cells.
    QAction *heading = r.applicationMenu()->addAction(QStringLiteral("Recent Documents"));
    heading->setObjectName(QStringLiteral("RecentDocuments"));
    heading->setEnabled(false);
    for (int i = 0; i < CTolVanderApp::kRecentFiles; ++i) {
        r.addApplicationItem(ID_FILE_MRU_FIRST + i, QString());
        // Takes the action just appended as the menu's last one, so nothing may be added to the
        // menu between these two lines. Entry i of m_recentItems then belongs to the command
        // ID_FILE_MRU_FIRST + i.
        m_recentItems.push_back(r.applicationMenu()->actions().back());
    }
    // Names and visibility are brought up to date each time the menu is about to open, so a change
    // of the list needs no signal to the frame.
    connect(r.applicationMenu(), &QMenu::aboutToShow, this, &CMainFrame::UpdateRecentFiles);
    r.addApplicationBottomItem(ID_FILE_CLOSE, QStringLiteral("E&xit"));
    r.addTabRowButton(ID_HELP_FILE, QStringLiteral("Help"));
    r.addTabRowButton(ID_APP_ABOUT, QStringLiteral("About"));
    // The frame menu, for the commands the ribbon does not carry (Floor
    // Size, New Objects, Always on Top) and for those who look there first.
    auto *menu = new QMenu(m_ribbon);
    menu->setObjectName(QStringLiteral("FrameMenu"));
    for (const MenuPopup &popup : MenuPopups()) {
        menu->addMenu(platform::ui::AddCommandPopup(menu, popup.key,
                                                    QString::fromLatin1(popup.title), *m_router,
                                                    popup.items));
    }
    // Without recent cells the File popup says so in their place.
    if (auto *file = menu->findChild<QMenu *>(QStringLiteral("PopupMenuFile"))) {
        m_noRecentFile = new QAction(file);
        m_noRecentFile->setObjectName(QStringLiteral("RecentFile"));
        m_noRecentFile->setEnabled(false);
        // Placed directly before the first recent entry. UpdateRecentFiles shows either this line
        // or the entries in use, never both.
        file->insertAction(m_router->action(ID_FILE_MRU_FIRST), m_noRecentFile);
        connect(file, &QMenu::aboutToShow, this, &CMainFrame::UpdateRecentFiles);
    }
    r.addTabRowMenu(QStringLiteral("Menu"), menu);
    LocaliseMenu(menu);
    // A closed menu leaves no prompt of its items behind.
    for (QMenu *popup : menu->findChildren<QMenu *>())
        connect(popup, &QMenu::aboutToHide, this, [this] { ShowPrompt({}); });
    connect(menu, &QMenu::aboutToHide, this, [this] { ShowPrompt({}); });
    connect(r.applicationMenu(), &QMenu::aboutToHide, this, [this] { ShowPrompt({}); });

    auto *compose = r.addCategory(QStringLiteral("Compose"), QStringLiteral("C"));
    auto *controller = compose->addPanel(QStringLiteral("Controller"));
    controller->addLargeButton(ID_CONTROLLER_INPUTS, QStringLiteral("Inputs"),
                               GlyphIcon(QStringLiteral("\u21E5"), kGreen));
    controller->addLargeButton(ID_CONTROLLER_OUTPUTS, QStringLiteral("Outputs"),
                               GlyphIcon(QStringLiteral("\u21E4"), kAmber));
    auto *objects = compose->addPanel(QStringLiteral("Objects & Devices"));
    objects->addLargeButton(ID_SHOW_NAMES, QStringLiteral("Names"),
                            GlyphIcon(QStringLiteral("A"), kBlue));
    objects->addLargeButton(ID_SHOW_POSITIONS, QStringLiteral("Positions"),
                            GlyphIcon(QStringLiteral("\u2609"), kBlue));
    objects->addLargeButton(ID_DELETE_OBJECT, QStringLiteral("Delete"),
                            StandardIcon("edit-delete", QStringLiteral("\u2716"), kRed));
    objects->addLargeButton(ID_DRAG_OBJECT, QStringLiteral("Drag"),
                            GlyphIcon(QStringLiteral("\u2725"), kGrey));
    auto *scene = compose->addPanel(QStringLiteral("Scene"));
    scene->addLargeButton(ID_BUILDING, QStringLiteral("Building"),
                          GlyphIcon(QStringLiteral("\u2302"), kGrey));
    scene->addLargeButton(ID_FLOOR, QStringLiteral("Floor"), GlyphIcon(QStringLiteral("\u25A6"), kGrey));
    scene->addLargeButton(ID_GROUND, QStringLiteral("Ground"),
                          GlyphIcon(QStringLiteral("\u25AC"), kGreen));
    scene->addLargeButton(ID_BACKDROP, QStringLiteral("Backdrop"),
                          GlyphIcon(QStringLiteral("\u25A7"), kBlue));
    scene->addLargeButton(ID_SCENE_ORIGIN, QStringLiteral("Origin"),
                          GlyphIcon(QStringLiteral("\u271B"), kRed));
    auto *camera = compose->addPanel(QStringLiteral("Camera"));
    camera->addLargeButton(ID_REDIRECT_CAMERA, QStringLiteral("Redirect"),
                           GlyphIcon(QStringLiteral("\u27F3"), kBlue));
    camera->addLargeButton(ID_DRAG_FRAME, QStringLiteral("Drag3D"),
                           GlyphIcon(QStringLiteral("\u2B0C"), kBlue));
    camera->addLargeButton(ID_CAMERA_TOP, QStringLiteral("Top"),
                           GlyphIcon(QStringLiteral("\u2913"), kBlue));
}

// Gives the commands their handlers and, where a command can be greyed or checked, an update
// function. The update functions keep no state of their own: they ask the document, the dialog,
// the application object or the frame at the time they run, so after a change a refresh is enough.
void CMainFrame::wireCommands()
{
    platform::ui::CommandRouter &r = *m_router;
    CTolVanderDoc *doc = m_doc;
    // Shared by the commands that need a loaded cell. The test is for CellLoaded itself, so the
    // commands are greyed not only without a cell but also while an object is being placed, when
    // the state is Adding.
    auto cellOpen = [doc](platform::ui::CommandState &s) {
        s.enabled = doc->State() == CTolVanderDoc::CellLoaded;
    };

    // The application object can be null when the frame is used without it; New, Open, About and
    // the recent files then do nothing.
    r.setHandler(ID_FILE_NEW, [] {
        if (theApp)
            theApp->OnFileNewCell();
    });
    r.setHandler(ID_FILE_OPEN, [] {
        if (theApp)
            theApp->OnFileOpenCell();
    });
    r.setShortcut(ID_FILE_NEW, QKeySequence(QStringLiteral("Ctrl+N")));
    r.setShortcut(ID_FILE_OPEN, QKeySequence(QStringLiteral("Ctrl+O")));
    r.setShortcut(ID_FILE_SAVE, QKeySequence(QStringLiteral("Ctrl+S")));
    r.setHandler(ID_FILE_SAVE, [doc] { doc->OnFileSaveCell(); });
    // Save needs a loaded cell with unsaved changes, while Save As below is content with a loaded
    // cell.
    r.setUpdate(ID_FILE_SAVE, [doc](platform::ui::CommandState &s) {
        s.enabled = doc->State() == CTolVanderDoc::CellLoaded && doc->IsModified();
    });
    r.setHandler(ID_FILE_SAVE_AS, [doc] { doc->OnFileSaveCellAs(); });
    r.setUpdate(ID_FILE_SAVE_AS, cellOpen);
    // Closing the document ends this single-document program.
    r.setHandler(ID_FILE_CLOSE, [this] { close(); });
    r.setHandler(ID_APP_EXIT, [this] { close(); });
    r.setHandler(ID_APP_ABOUT, [] {
        if (theApp)
            theApp->OnAppAbout();
    });
    r.setHandler(ID_HELP_FILE, [this] { OnHelp(); });
    r.setHandler(ID_HELP, [this] { OnHelp(); });
    r.setShortcut(ID_HELP_FILE, QKeySequence(Qt::Key_F1));
    r.setHandler(ID_ALWAYS_ON_TOP, [this] { ToggleAlwaysOnTop(); });
    r.setCheckable(ID_ALWAYS_ON_TOP);
    r.setUpdate(ID_ALWAYS_ON_TOP,
                [this](platform::ui::CommandState &s) { s.checked = AlwaysOnTop(); });

    // isHidden() tells whether the bar itself was hidden. isVisible() is also false while the
    // frame is not on the screen, which would turn the check mark and the switch the wrong way
    // then.
    r.setHandler(ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(statusBar()->isHidden()); });
    r.setCheckable(ID_VIEW_STATUS_BAR);
    r.setUpdate(ID_VIEW_STATUS_BAR,
                [this](platform::ui::CommandState &s) { s.checked = !statusBar()->isHidden(); });

    r.setHandler(ID_NEW_OBJECT, [this] { OnNewObject(); });
    r.setCheckable(ID_NEW_OBJECT);
    r.setUpdate(ID_NEW_OBJECT, [this, doc](platform::ui::CommandState &s) {
        s.enabled = doc->State() == CTolVanderDoc::CellLoaded;
        // The null check lets a refresh run while there is no dialog yet. The mark follows the
        // dialog's visibility at the time of the refresh.
        s.checked = m_newObject && m_newObject->isVisible();
    });

    for (auto [id, mode] : {std::pair{ID_DELETE_OBJECT, kMouseDelete},
                            std::pair{ID_REDIRECT_CAMERA, kMouseRedirectCamera},
                            std::pair{ID_DRAG_OBJECT, kMouseDragObject},
                            std::pair{ID_DRAG_FRAME, kMouseDragFrame}}) {
        // Before C++20 a lambda may not capture a structured binding, so the value is copied into
        // a plain variable first. The loops below do the same with their modes and pages.
        const int16_t m = mode;
        r.setHandler(id, [doc, m] { doc->OnMouseMode(m); });
        r.setCheckable(id);
        r.setGroup(id, kMouseModeGroup);
        r.setUpdate(id, [doc, m](platform::ui::CommandState &s) {
            s.enabled = doc->State() == CTolVanderDoc::CellLoaded;
            // The check mark comes from the document's current mode and not from the last click,
            // so a mode changed elsewhere is shown correctly after the next refresh.
            s.checked = doc->MouseMode() == m;
        });
    }
    for (auto [id, mode] :
         {std::pair{ID_SHOW_NAMES, kLabelNames}, std::pair{ID_SHOW_POSITIONS, kLabelPositions}}) {
        const int16_t m = mode;
        r.setHandler(id, [doc, m] { doc->OnLabelMode(m); });
        r.setCheckable(id);
        r.setGroup(id, kLabelModeGroup);
        r.setUpdate(id, [doc, m](platform::ui::CommandState &s) {
            s.enabled = doc->State() == CTolVanderDoc::CellLoaded;
            s.checked = doc->LabelMode() == m;
        });
    }
    r.setHandler(ID_CAMERA_TOP, [doc] { doc->OnCameraTop(); });
    r.setUpdate(ID_CAMERA_TOP, cellOpen);
    r.setHandler(ID_SCENE_ORIGIN, [doc] { doc->OnSceneOrigin(); });
    r.setCheckable(ID_SCENE_ORIGIN);
    r.setUpdate(ID_SCENE_ORIGIN, [doc](platform::ui::CommandState &s) {
        s.enabled = doc->State() == CTolVanderDoc::CellLoaded;
        s.checked = doc->OriginShown();
    });

    // The controller's wiring, the floor and the surfaces around the cell.
    for (auto [id, page] : {std::pair{ID_CONTROLLER_SETUP, 0}, std::pair{ID_CONTROLLER_INPUTS, 0},
                            std::pair{ID_CONTROLLER_OUTPUTS, 1}}) {
        const int p = page;
        // Setup and Inputs both open page 0, Outputs opens page 1 of the same controller setup.
        r.setHandler(id, [doc, p] { doc->OnControllerSetup(p); });
        r.setUpdate(id, cellOpen);
    }
    r.setUpdate(ID_CONTROLLER_PERIPHERALS,
                [](platform::ui::CommandState &s) { s.enabled = false; });
    r.setHandler(ID_FLOOR_SIZE, [doc] { doc->OnFloorSize(); });
    r.setUpdate(ID_FLOOR_SIZE, cellOpen);
    // Five commands share one editor and differ in the page they hand it: backdrop 0, ground 1,
    // building 2, floor 3. Set Textures names no surface and starts at page 0 as well.
    for (auto [id, page] : {std::pair{ID_SET_TEXTURES, 0}, std::pair{ID_BACKDROP, 0},
                            std::pair{ID_GROUND, 1}, std::pair{ID_BUILDING, 2},
                            std::pair{ID_FLOOR, 3}}) {
        const int p = page;
        r.setHandler(id, [doc, p] { doc->EditEnvironment(p); });
        r.setUpdate(id, cellOpen);
    }

    // The 3D picture prints from the view; the File menu's Print entries do
    // the same, as the picture is all this program prints.
    for (int id : {ID_PRINT_IMAGE, ID_FILE_PRINT})
        r.setHandler(id, [this] { m_view->OnFilePrint(); });
    for (int id : {ID_PRE_PRINT_IMAGE, ID_FILE_PRINT_PREVIEW})
        r.setHandler(id, [this] { m_view->OnFilePrintPreview(); });
    r.setShortcut(ID_FILE_PRINT, QKeySequence(QStringLiteral("Ctrl+P")));
    for (int i = 0; i < CTolVanderApp::kRecentFiles; ++i) {
        // Only the position in the list is bound, not a path: the file is looked up when the
        // command runs. With two recent files, positions 0 and 1 are enabled and the later ones
        // greyed.
        r.setHandler(ID_FILE_MRU_FIRST + i, [i, doc] {
            if (theApp)
                theApp->OpenRecentFile(i, *doc);
        });
        r.setUpdate(ID_FILE_MRU_FIRST + i, [i](platform::ui::CommandState &s) {
            s.enabled = theApp && i < int(theApp->RecentFiles().size());
        });
    }
    r.refresh();
}

// Runs on each change signal of the document and once at the end of the constructor. The title is
// set in any case; everything after the check of m_created needs the finished window.
void CMainFrame::UpdateFromDocument()
{
    setWindowTitle(platform::FromCp1252(m_doc->GetTitle() + " - " + kTitle));
    if (!m_created)
        return;
    m_view->OnUpdateState();
    m_router->refresh();
    // A hint being shown is left alone. Otherwise the idle text is set again, because the change
    // may have begun or ended the placing of an object.
    if (m_hint.isEmpty())
        m_message->setText(IdlePrompt());
    // The list is rebuilt from nothing on every change, so a selection in it does not survive an
    // update and no pointer to an item may be kept.
    m_objects->clear();
    m_objects->setVisible(m_doc->State() != CTolVanderDoc::NoCell);
    if (m_doc->State() == CTolVanderDoc::NoCell)
        return;
    for (const auto &o : m_doc->Control().Objects()) {
        // Dynamic objects get no row, so a row number in this list is not an index into Objects().
        if (o->dynamic)
            continue;
        // Passing the tree as parent appends the item and makes the tree its owner; clear()
        // deletes it at the next update.
        auto *item = new QTreeWidgetItem(m_objects);
        item->setText(0, platform::FromCp1252(o->name()));
        item->setText(1, platform::FromCp1252(o->type()));
    }
}

void CMainFrame::UpdateRecentFiles()
{
    // Stands in for the list when there is no application object, so that all entries are hidden.
    // It is a named variable because the reference below may refer to it until the end of the
    // method.
    const std::vector<std::string> none;
    const std::vector<std::string> &files = theApp ? theApp->RecentFiles() : none;
    // The File button's entries and the File popup's (the commands' own).
    for (size_t i = 0; i < m_recentItems.size(); ++i) {
        // Each recent cell has two actions, one in the application menu and the command's own in
        // the File popup; both must get the same text and visibility.
        for (QAction *item : {m_recentItems[i], m_router->action(ID_FILE_MRU_FIRST + int(i))}) {
            const bool used = i < files.size();
            item->setVisible(used);
            if (!used)
                continue;
            std::string folder, name;
            SplitPath(files[i], folder, &name);
            // Numbers start at 1 and serve as the access key, so the first file reads "&1" and its
            // name. The name is filled in last, so a %1 within it is not taken for a placeholder.
            // The folder is left out here, and the tooltip gives the full path.
            item->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(paths::ForMenu(name)));
            item->setToolTip(paths::ForWidget(files[i]));
        }
    }
    if (auto *heading = findChild<QAction *>(QStringLiteral("RecentDocuments")))
        heading->setVisible(!files.empty());
    if (m_noRecentFile)
        m_noRecentFile->setVisible(files.empty());
    // The number of files may have changed since the last refresh, and the entries' enabled state
    // depends on it.
    m_router->refresh();
}

// Fits the catalogue to the cell's robot, in the New Objects dialog as well as in the pane. For a
// new cell the dialog is closed first; for an opened one it stays as it was.
void CMainFrame::onCellStarted(bool newCell)
{
    if (!m_created)
        return;
    if (newCell)
        m_newObject->hide();
    const std::string robot = m_doc->Cell().GetRobotItemType();
    m_newObject->Fill(robot);
    // The view's top left corner in screen coordinates, since the dialog is a window of its own.
    // OnNewObject works it out again before showing the dialog, as the frame may have been moved
    // meanwhile.
    m_newObject->move(m_view->mapToGlobal(QPoint(0, 0)));
    ShowCatalogue(robot);
}

// Returns what the pane's Fill gives; onCellStarted makes no use of it.
int CMainFrame::ShowCatalogue(const std::string &robotItemType)
{
    m_pane->TabArea()->show();
    return m_pane->Fill(robotItemType);
}

void CMainFrame::OnNewObject()
{
    if (m_newObject->isVisible()) {
        m_newObject->hide();
    } else {
        m_newObject->move(m_view->mapToGlobal(QPoint(0, 0)));
        m_newObject->show();
    }
    m_router->refresh();
}

void CMainFrame::OnHelp()
{
    if (!theApp) {
        platform::MessageBox(kTitle, "Cannot get application object pointer");
        return;
    }
    // The two parts are joined without a separator, so m_programFolder has to end with one.
    const std::string path = theApp->m_programFolder + kHelpFileName;
    // No manual is shipped: say so rather than leave the command without answer.
    if (!paths::FileExists(path)) {
        platform::MessageBox(kTitle,
                             std::string("No manual is installed: ") + kHelpFileName
                                 + " was not found in " + theApp->m_programFolder + ".",
                             platform::BoxIcon::Information);
        return;
    }
    // A desktop that cannot open an existing file is not reported.
    if (openFile)
        openFile(paths::FindExisting(path)); // the file as it is spelled on disk
}

// Replaces the built-in English texts of the frame menu by those of the profile. For each popup it
// collects the keys of its items from kCommandKeys and hands them on with a function that reads
// the section MainMenu.
void CMainFrame::LocaliseMenu(QMenu *menu)
{
    CProfile profile;
    // Texts are cut to 80 characters and are still in code page 1252. The function refers to the
    // local profile, so it must not be kept beyond this method.
    const auto text = [&profile](const std::string &key) {
        return profile.Text("MainMenu", key.c_str(), 81).substr(0, 80);
    };
    // Each popup asks only for the texts of its own items; the recent cells
    // show their file names, and the entry that stands in for them its text.
    for (const MenuPopup &popup : MenuPopups()) {
        std::vector<platform::ui::CommandTextKey> keys;
        for (int id : popup.items) {
            if (id <= 0 || IsRecentFile(id))
                continue;
            // An id without a row adds no key. That is the case for ID_ALWAYS_ON_TOP, whose text
            // is set at the end of the method.
            for (const CellCommandKey *row = kCommandKeys; row->id; ++row) {
                if (row->id == id) {
                    keys.push_back({row->id, row->key});
                    break;
                }
            }
        }
        // Only a pointer to the first key is handed on, so the list needs an end mark with id 0,
        // as kCommandKeys has.
        keys.push_back({0, nullptr});
        auto *sub = menu->findChild<QMenu *>(QString::fromLatin1(popup.key));
        platform::ui::LocalisePopup(sub, text(popup.key), keys.data(), text);
    }
    if (m_noRecentFile)
        m_noRecentFile->setText(platform::FromCp1252(text("RecentFile")));
    // Always on Top stands in the system menu of the desktop the program was
    // made for; here the View popup carries it, under the same text.
    if (QAction *top = m_router->findAction(ID_ALWAYS_ON_TOP))
        top->setText(platform::FromCp1252(profile.Text("ApplicationStrings", "AlwOnTop", 512)));
}

QString CMainFrame::IdlePrompt() const
{
    // While an object waits to be dropped, the prompt says how.
    if (m_doc->State() == CTolVanderDoc::Adding)
        return Text("HintText", "PlaceObject");
    return platform::FromCp1252(GetMessageString(ID_IDLE_MESSAGE));
}

// Shows a hint, or the idle prompt when the hint is empty, which is how closing menus and starting
// commands clear it. The hint is remembered so that UpdateFromDocument can tell whether the
// message pane is free.
void CMainFrame::ShowPrompt(const QString &hint)
{
    m_hint = hint;
    if (hint.isEmpty())
        statusBar()->clearMessage();
    m_message->setText(hint.isEmpty() ? IdlePrompt() : hint);
}

void CMainFrame::ToggleAlwaysOnTop()
{
    m_alwaysOnTop = m_alwaysOnTop ? 0 : 1;
    ApplyAlwaysOnTop();
}

// Brings the window flags into line with m_alwaysOnTop and then reads them back; a difference is
// reported in a message box. Nothing is set when the widget's flag is already right, as in the
// constructor's call with 0 on an ordinary window.
void CMainFrame::ApplyAlwaysOnTop()
{
    const bool wanted = m_alwaysOnTop != 0;
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) != wanted) {
        Qt::WindowFlags flags = windowFlags();
        flags.setFlag(Qt::WindowStaysOnTopHint, wanted);
        // Told to the window system on the existing window, not by making a
        // new one: the 3D view's native window and the dialogs that belong
        // to the frame would not follow a new one.
        overrideWindowFlags(flags);
        // overrideWindowFlags changes only what the widget records and does not tell the window
        // system, so an existing native window is given the flags here. Before there is one,
        // windowHandle() is null and the record alone is changed and checked.
        if (QWindow *window = windowHandle())
            window->setFlags(flags);
    }
    const QWindow *window = windowHandle();
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) != wanted
        || (window && bool(window->flags() & Qt::WindowStaysOnTopHint) != wanted))
        platform::MessageBox(kTitle, wanted ? "Fail to set main window always on top!"
                                            : "Fail to disable main window always on top option!");
    // Done after a failure as well, so that the check mark is read afresh in either case.
    m_router->refresh(ID_ALWAYS_ON_TOP);
}

bool CMainFrame::event(QEvent *event)
{
    // The base class handles the event first, so the widths read below already include what the
    // drag has done.
    const bool done = QMainWindow::event(event);
    // The pane's edge is dragged on the window itself: the width it was let
    // go at is the one the user chose. Clicks that reach the window from its
    // children change no width.
    if (m_pane && event->type() == QEvent::MouseButtonPress)
        m_paneWidthAtPress = m_pane->width();
    if (m_pane && event->type() == QEvent::MouseButtonRelease && m_pane->isVisible()
        && m_pane->width() != m_paneWidthAtPress && m_pane->width() > 0)
        m_paneWidth = m_pane->width();
    return done;
}

// Corrects only a pane narrower than the wanted width: with 260 wanted and 180 left, it asks for
// 260 again and the layout gives what fits. The wanted width itself is not changed here, so
// squeezing does not lose it.
void CMainFrame::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A small window squeezes the pane, and a large one again gives all its
    // room to the view: the pane takes back its width as far as it fits.
    if (m_pane && m_pane->isVisible() && m_pane->width() < m_paneWidth)
        resizeDocks({m_pane}, {m_paneWidth}, Qt::Horizontal);
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // Once the document has been closed, a further close event is accepted at once, without a
    // second question or a second OnCloseDocument.
    if (m_closed) {
        event->accept();
        return;
    }
    // When the document refuses, the event is ignored: the window stays open and m_closed stays
    // unset, so the next attempt asks again.
    if (!m_doc->CanCloseFrame()) {
        event->ignore();
        return;
    }
    // Set before the document is closed, so that a close event arriving during OnCloseDocument
    // takes the short way above.
    m_closed = true;
    m_doc->OnCloseDocument();
    event->accept();
}
