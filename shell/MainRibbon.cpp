/*
 * Builds the frame's ribbon and main menu from router commands and supplies their texts: menu
 * captions, hints and tooltips. The tables pair command ids with text keys; the menu code reads
 * them for captions, and hintRows merges the same rows into one table for hints. BuildMainMenu
 * fills missing captions with keys, so the menu is usable before ApplyMenuTexts looks up the real
 * ones; that call needs the popups to exist already, as it finds them by name under the menu bar.
 * Texts come through the shared g_iniService, which may be null: menu lookups then fall back to
 * the key, hint lookups to a fixed message.
 */
#include "shell/MainRibbon.h"

#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "platform/files/IniFile.h"

#include "platform/core/Cp1252.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/RibbonArt.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

using namespace cmd;

namespace {

// --- menu text tables ------------------------------------------------------

const TextKeyRow kFileRows[] = {{ID_FILE_NEW, "NewProj"},
                                {ID_FILE_OPEN, "OpenProj"},
                                {ID_FILE_SAVE_PROJ, "SaveProj"},
                                {ID_FILE_SAVE_AS_PROJ, "SaveAsProj"},
                                {ID_FILE_CLOSE_PROJ, "CloseProj"},
                                {ID_FILE_NEW_SCRIPT_MENU, "NewScript"},
                                {ID_FILE_OPEN_SCRIPT_MENU, "OpenScript"},
                                {ID_FILE_PRINT_PROG, "PrintProg"},
                                {ID_FILE_PRINT_POSIT, "PrintPosit"},
                                {ID_FILE_PRINT_IMAGE, "PrintImage"},
                                {ID_FILE_PRE_PRINT_IMAGE, "PrePrintImage"},
                                {ID_FILE_PRINT_CHARTS, "PrintCharts"},
                                {ID_FILE_PRE_PRINT_CHARTS, "PrePrintCharts"},
                                {ID_FILE_IMPORT_3D_MODEL, "ImportImage"},
                                {ID_FILE_EDIT_3D_MODEL, "EditImage"},
                                {ID_FILE_VIEW_FILE, "ViewFile"},
                                {ID_APP_EXIT, "Exit"},
                                {0, nullptr}};

// Like the other row tables it ends with id 0, which is how the loops find the end. A table
// without that row would be read past its last entry.
const TextKeyRow kEditRows[] = {{ID_EDIT_CUT, "Cut"},
                                {ID_EDIT_COPY, "Copy"},
                                {ID_EDIT_PASTE, "Paste"},
                                {ID_EDIT_FIND, "Find"},
                                {ID_EDIT_FIND_NEXT, "FindNe"},
                                {ID_EDIT_COMMENT, "CmdRem"},
                                {ID_EDIT_GOTO_LINE, "GotoLine"},
                                {ID_EDIT_LINE, "EditLine"},
                                {0, nullptr}};

// Row order does not set the menu's order: BuildMainMenu lists its own ids, and there the Go Home
// items come before the run items. A command added to the menu needs a row here too, or it gets
// neither a key caption nor a hint.
const TextKeyRow kRunRows[] = {{IDM_SEARCH_HOME, "SearchHome"},
                               {IDM_SEARCH_HOME_ROBOT, "SearchHomeRob"},
                               {IDM_SEARCH_HOME_PERIPH, "SearchHomePer"},
                               {IDM_RUN_SINGLE_LINE, "RunSingLine"},
                               {IDM_RUN_SINGLE_CYCLE, "RunSingCycle"},
                               {IDM_RUN_CONTINUOUSLY, "RunContin"},
                               {IDM_GO_HOME_ALL, "GoHomeAll"},
                               {IDM_GO_HOME_ROBOT, "GoHomeRob"},
                               {IDM_GO_HOME_PERIPH, "GoHomePer"},
                               {IDM_PAUSE, "Pause"},
                               {IDM_STOP, "Stop"},
                               {0, nullptr}};

// One table serves both variants. The row for IDM_SIMULATION stays useful where the menu item is
// removed, because the ribbon button with the same id takes its hint from it.
const TextKeyRow kOptionsRows[] = {{IDM_ONLINE, "OnLine"},
                                   {IDM_OFFLINE, "OffLine"},
                                   {IDM_SIMULATION, "Simul"},
                                   {IDM_CONTROL_ON, "Con"},
                                   {IDM_CONTROL_OFF, "Coff"},
                                   {ID_OPTIONS_SETUP, "Setup"},
                                   {ID_OPTIONS_SET_PARAM, "SetParam"},
                                   {ID_OPTIONS_LINE_NUM, "LineNum"},
                                   {ID_OPTIONS_STARTUP_PROJ, "StartUpProj"},
                                   {ID_OPTIONS_LEVEL1, "Level1"},
                                   {ID_OPTIONS_LEVEL2, "Level2"},
                                   {ID_OPTIONS_PRO, "Pro"},
                                   {ID_OPTIONS_ADVANCED, "Advanced"},
                                   {0, nullptr}};

// The ID_VIEW_TOOLBAR row gives a menu caption but no hint: GetCommandHintText lists that id among
// those without a hint and returns before it searches the rows.
const TextKeyRow kViewRows[] = {{ID_VIEW_PROJ, "Workspace"},
                                {ID_VIEW_MMOVE, "ManMove"},
                                {ID_VIEW_TEACH_POS, "TeachPosit"},
                                {ID_VIEW_ROBOT_MOVE, "RobotMove"},
                                {ID_VIEW_LIST_POSIT, "ListPosit"},
                                {ID_VIEW_SHOW_CHART, "ShowChart"},
                                {ID_VIEW_SHOW_ALL, "ShowAll"},
                                {ID_VIEW_CLOSE_ALL, "CloseAll"},
                                {ID_VIEW_MOTION_INFO, "MotionInfo"},
                                {ID_VIEW_TEST_GO, "TestGo"},
                                {ID_VIEW_MESS, "Messages"},
                                {ID_VIEW_TOOLBAR, "Toolbar"},
                                {ID_VIEW_STATUS_BAR, "StatusBar"},
                                {0, nullptr}};

// The popup for these rows exists in the TAVMOREN variant alone. The rows are merged into the hint
// table in both variants, since the ribbon's Virtual Cell tab uses several of the same ids.
const TextKeyRow kImageRows[] = {{ID_IMAGE_RESET_MODEL, "ResetModel"},
                                 {ID_IMAGE_TOP_VIEW, "TopView"},
                                 {ID_IMAGE_DRAG, "DragImage"},
                                 {ID_IMAGE_SHOW_PATH, "ShowPath"},
                                 {ID_IMAGE_CLEAR_PATH, "ClearPath"},
                                 {ID_IMAGE_SCENE_ORIGIN, "SceneOrigin"},
                                 {ID_IMAGE_ROBOT_WORKSPACE, "RobotWorkspace"},
                                 {ID_IMAGE_WELD_SETTING, "WeldSetting"},
                                 {0, nullptr}};

// The text is looked up by the key, not by the name of the id, so the two need not agree:
// ID_SCREEN_CIM goes with PlexornScr. Renaming a key here means renaming it in the text file as
// well.
const TextKeyRow kWindowRows[] = {{ID_SCREEN_SIMUL_TEACH, "SimulTeachScr"},
                                  {ID_SCREEN_TEACH, "TeachScr"},
                                  {ID_SCREEN_RUN, "RunScr"},
                                  {ID_SCREEN_PROJECT, "ProjectScr"},
                                  {ID_SCREEN_CIM, "PlexornScr"},
                                  {ID_SCREEN_USER, "UserScr"},
                                  {ID_SCREEN_SAVE_USER, "SaveUserScr"},
                                  {0, nullptr}};

// Holds the help items of both variants. BuildMainMenu decides which of them the menu really
// shows.
const TextKeyRow kHelpRows[] = {{ID_HELP_TAVMOREN, "TavmorenHelp"},
                                {ID_HELP_KESTRANE, "KestraneHelp"},
                                {ID_HELP_SCRIPTING_MENU, "ScriptingHelp"},
                                {ID_APP_ABOUT, "About"},
                                {0, nullptr}};

// Rows of a submenu of View. It has a table and a popup key of its own, because captions are set
// popup by popup.
const TextKeyRow kDialogBarRows[] = {{ID_VIEW_JOINTS, "Joints"},     {ID_VIEW_XYZ, "XYZ"},
                                     {ID_VIEW_DIG_OUT, "DigOut"},    {ID_VIEW_DIG_INP, "DigInp"},
                                     {ID_VIEW_ANAL_OUT, "AnalOut"},  {ID_VIEW_ANAL_INP, "AnalInp"},
                                     {ID_VIEW_ENCODERS, "Encoders"}, {0, nullptr}};

// Rows of the submenu that BuildMainMenu hangs into Options.
const TextKeyRow kMaintenanceRows[] = {
    {ID_HOMING_DIAG, "HomingDiag"},
    {ID_DETERMINE_ROBOT_WORKSPACE, "DetermineRobotWorkspace"},
    {ID_SET_STANDARD_ROBOT_WORKSPACE, "SetStandardRobotWorkspace"},
    {0, nullptr}};

// Rows of a submenu of 3D Image. The ribbon's Camera panel uses the same four ids and so shares
// these hints.
const TextKeyRow kCameraRows[] = {{ID_CAMERA_REDIRECT, "RedirectCam"},
                                  {ID_CAMERA_FOLLOW_ME, "FollowMeCam"},
                                  {ID_CAMERA_SAVE_POSIT, "SaveCamPosit"},
                                  {ID_CAMERA_RESTORE_POSIT, "RestoreCamPosit"},
                                  {0, nullptr}};

// The ribbon's Objects & Devices panel uses these same ids, so a changed key alters the hint there
// as well as the menu caption.
const TextKeyRow kLabelsRows[] = {{ID_LABELS_OBJECT_NAMES, "ObjectNames"},
                                  {ID_LABELS_OBJECT_POSIT, "ObjectPosit"},
                                  {ID_LABELS_OBJECT_POSIT_REL_ROB, "ObjectPositRelRob"},
                                  {ID_LABELS_PARTS_IN_FEEDER, "PartsInFeeder"},
                                  {0, nullptr}};

// The ribbon's Robot panel takes its four Send buttons from these ids; their ribbon captions are
// set apart, in BuildMainRibbon.
const TextKeyRow kSendRobRows[] = {{ID_SEND_ROB_TO_OBJECT, "ToObject"},
                                   {ID_SEND_ROB_TO_POINT, "ToPoint"},
                                   {ID_SEND_ROB_ABOVE_POINT, "AbovePoint"},
                                   {ID_SEND_ROB_OPTIONS, "OptionsToSend"},
                                   {0, nullptr}};

// Ties a popup to its rows. Menu captions, key captions and the hint table are produced by walking
// kPopups, so a popup missing from it would get none of them.
struct PopupTable
{
    // Serves twice: as the object name by which findPopup recognises the menu, and as the text key
    // for the popup's own title. The name given to addPopup must therefore match it exactly.
    const char *key;
    // Points to one of the static tables above, is not owned, and ends at the row with id 0.
    const TextKeyRow *rows;
};

// In the order the hint table takes them.
const PopupTable kPopups[] = {
    {"PopupMenuFile", kFileRows},
    {"PopupMenuEdit", kEditRows},
    {"PopupMenuRun", kRunRows},
    {"PopupMenuOptions", kOptionsRows},
    {"PopupMenuView", kViewRows},
    {"PopupMenuImage", kImageRows},
    {"PopupMenuWindow", kWindowRows},
    {"PopupMenuHelp", kHelpRows},
    {"PopupMenuDialogBars", kDialogBarRows},
    {"PopupMenuMaintenance", kMaintenanceRows},
    {"PopupMenuCamera", kCameraRows},
    {"PopupMenuLabels", kLabelsRows},
    {"PopupMenuSendRob", kSendRobRows},
};

// Hint keys that differ from the menu keys.
const TextKeyRow kHintKeyChanges[] = {
    {ID_FILE_NEW, "New"},          {ID_FILE_OPEN, "Open"},
    {ID_FILE_SAVE_PROJ, "Save"},   {ID_FILE_SAVE_AS_PROJ, "SaveAs"},
    {ID_FILE_CLOSE_PROJ, "Close"}, {0, nullptr}};

// Hints of commands that have no main-menu item.
const TextKeyRow kHintExtraRows[] = {{ID_FILE_MRU_FILE1, "RecentFile"},
                                     {ID_FILE_MRU_FILE2, "RecentFile"},
                                     {ID_FILE_MRU_FILE3, "RecentFile"},
                                     {ID_FILE_MRU_FILE4, "RecentFile"},
                                     {ID_FILE_MRU_FILE5, "RecentFile"},
                                     {ID_ABOUT_OTHER, "About"},
                                     {ID_OPEN_GRIP, "OpenGrip"},
                                     {ID_CLOSE_GRIP, "CloseGrip"},
                                     {ID_GO_TO_POS, "GoToPos"},
                                     {ID_GO_LIN_TO_POS, "GoLinToPos"},
                                     {ID_GO_CIRC_TO_POS, "GoCircToPos"},
                                     {ID_IF_JUMP, "IfJump"},
                                     {ID_IF_INP, "IfInp"},
                                     {ID_ON_INP_INT, "OnInpInt"},
                                     {ID_TURN_ON_OUT, "TurnOnOut"},
                                     {ID_TURN_OFF_OUT, "TurnOffOut"},
                                     {ID_SET_VAR_TO_COMPUT, "SetVarToComput"},
                                     {ID_RUN_SUBR, "RunSubr"},
                                     {ID_DELETE, "Delete"},
                                     {ID_DELETE_ALL, "DeleteAll"},
                                     {ID_ADD_WATCH, "AddWatch"},
                                     {ID_REMOVE, "Remove"},
                                     {ID_REMOVE_ALL, "RemoveAll"},
                                     {ID_SHOW_ENC, "ShowEnc"},
                                     {ID_SHOW_JOINT, "ShowJoint"},
                                     {ID_SHOW_XYZ, "ShowXYZ"},
                                     {ID_SHOW_BOTH, "ShowBoth"},
                                     {ID_START_CHART, "StartChart"},
                                     {ID_STOP_CHART, "StopChart"},
                                     {ID_CHART_OPTIONS, "Options"},
                                     {ID_CHART_HISTORY, "History"},
                                     {ID_CHART_LEGEND, "Legend"},
                                     {ID_DELETE_ALL_MES, "DeleteAllMes"},
                                     {ID_DELETE_MES, "DeleteMes"},
                                     {ID_OPEN_PAR_SET, "OpenParSet"},
                                     {ID_SAVE_PAR_SET, "SaveParSet"},
                                     {ID_SAVE_PAR_SET_AS, "SaveParSetAs"},
                                     {ID_OPEN_DEFAULT_PAR_SET, "OpenDefaultParSet"},
                                     {ID_APPLY_PAR_SET, "ApplyParSet"},
                                     {ID_VIEW_FILE_STRUCT, "ViewFileStruct"},
                                     {ID_SEND_ERROR, "SendError"},
                                     {ID_ENTER_PICK_PLACE_CMD, "EnterPickPlaceCmd"},
                                     {ID_SAVE_PICK_PLACE_CMD, "SavePickPlaceCmd"},
                                     {ID_PLAY_PICK_PLACE_FILE, "PlayPickPlaceFile"},
                                     {ID_CLOSE_PICK_PLACE_FILE, "ClosePickPlaceFile"},
                                     {ID_TCPIP_CONNECTION, "TCPIP_Connection"},
                                     // Ribbon buttons that no menu item carries.
                                     {ID_LEVEL1, "Level1"},
                                     {ID_LEVEL2, "Pro"},
                                     {ID_POSITION_LIST, "ListPosit"},
                                     {ID_DATA_DASHBOARD, "DataDashboard"},
                                     {ID_HELP_SCRIPTING, "ScriptingHelp"},
                                     {ID_GO_HOME, "GoHomeAll"},
                                     {ID_SCREEN_COMPOSE, "DefaultScreen"},
                                     {ID_SERVO_ON, "ServoOn"},
                                     {ID_SERVO_OFF, "ServoOff"},
                                     {ID_CAMERA_POSITIONS, "CameraPositions"},
                                     {ID_TEST, "TestCommand"},
                                     {0, nullptr}};

// Merges the popup tables and the extra rows into one table for hints, with some keys exchanged on
// the way. The work is done on the first call; later calls return the same vector.
const std::vector<TextKeyRow> &hintRows()
{
    // Static and const, so the elements do not move after construction and the bare pointer from
    // HintTextTable stays good between calls.
    static const std::vector<TextKeyRow> rows = [] {
        std::vector<TextKeyRow> out;
        for (const PopupTable &popup : kPopups) {
            for (const TextKeyRow *r = popup.rows; r->id != 0; ++r) {
                // A copy, because the exchange below is meant for hints alone. ID_FILE_NEW keeps
                // NewProj for its menu caption, while its hint row gets New.
                TextKeyRow row = *r;
                // The whole change list is searched for each row. It holds five entries and this
                // runs once, so no index is needed.
                for (const TextKeyRow *c = kHintKeyChanges; c->id != 0; ++c) {
                    if (c->id == row.id)
                        row.key = c->key;
                }
                out.push_back(row);
            }
        }
        // Appended after the popup rows. Since hint searches run from the front, a popup row is
        // tried before an extra row should both carry the same id.
        for (const TextKeyRow *r = kHintExtraRows; r->id != 0; ++r)
            out.push_back(*r);
        // The loops above stop before copying a table's end row, so the merged table needs one of
        // its own. Readers of HintTextTable get a bare pointer and no length.
        out.push_back({0, nullptr});
        return out;
    }();
    return rows;
}

// Does not count the terminating zero: lookUp adds one, so a caption buffer has 81 bytes.
constexpr size_t kMenuTextMax = 80;  // [characters] of a menu caption
// Also without the terminating zero. GetMessageString and GetToolTipText size their buffers from
// it, 161 bytes, to match the one in GetCommandHintText.
constexpr size_t kHintTextMax = 160; // [characters] of a hint
// Applied to the finished tip in GetToolTipText, after the full hint has been fetched.
constexpr size_t kToolTipMax = 79;   // [characters] of a tooltip

// Returns the text stored under section and key, at most max characters long. Callers need no null
// check on the service: without it the key itself comes back, cut to the same length.
std::string lookUp(const char *section, const char *key, size_t max)
{
    // Zero-filled and one byte longer than max, because strncpy writes no terminator when the key
    // fills the limit. With max 80, a key of 100 characters fills bytes 0 to 79 and byte 80 stays
    // zero.
    std::vector<char> buffer(max + 1, '\0');
    if (g_iniService)
        g_iniService->GetText(section, key, buffer.data(), buffer.size());
    else
        std::strncpy(buffer.data(), key, max); // no service yet: the key, as for a miss
    // Built from the pointer, so the string ends at the first zero and does not carry the unused
    // rest of the buffer.
    return std::string(buffer.data());
}

// --- icons -----------------------------------------------------------------

using platform::ui::GlyphIcon;
using platform::ui::StandardIcon;
using namespace platform::ui::ribbon;

} // namespace

// --- ribbon ------------------------------------------------------------------

void BuildMainRibbon(platform::ui::Ribbon &ribbon, platform::ui::CommandRouter &router)
{
    using platform::ui::RibbonPanel;
    // The captions in this function are fixed in the code. ApplyMenuTexts works on the menu bar's
    // popups and does not change the texts passed here.
    ribbon.setApplicationButton(ID_APP_BUTTON, QStringLiteral("File"), QStringLiteral("F"));
    const std::pair<int, const char *> appItems[] = {
        {ID_FILE_NEW, "&New Project"},
        {ID_FILE_OPEN, "&Open Project"},
        {ID_FILE_SAVE_PROJ, "&Save"},
        {ID_FILE_SAVE_AS_PROJ, "Save &As"},
        {ID_NEW_SCRIPT, "New Script"},
        {ID_OPEN_SCRIPT, "Open Script"},
        {ID_FILE_PRINT_PROG, "Print Program"},
        {ID_FILE_PRINT_POSIT, "Print Positions"},
        {ID_FILE_PRINT_IMAGE, "&Print 3D Image"},
        {ID_FILE_PRINT_PREVIEW, "Print Pre&view 3D Image"},
        {ID_PROPERTIES, "Properties"}};
    // The order of the array is the order in the application menu, and the separators depend on
    // it.
    for (const auto &[id, caption] : appItems) {
        // Each of these ids opens a new group, which splits the eleven items into runs of 4, 2, 4
        // and 1. If one of them is moved, its separator moves along with it.
        if (id == ID_NEW_SCRIPT || id == ID_FILE_PRINT_PROG || id == ID_PROPERTIES)
            ribbon.addApplicationSeparator();
        ribbon.addApplicationItem(id, QString::fromLatin1(caption));
    }
    // Kept out of the array above because it goes to the bottom area rather than into the item
    // list.
    ribbon.addApplicationBottomItem(ID_APP_EXIT, QStringLiteral("E&xit"));

    ribbon.addTabRowButton(ID_HELP_TAVMOREN, QStringLiteral("Help"));
    // The ribbon has its own id for this command; the menu uses ID_HELP_SCRIPTING_MENU.
    // WireScriptingCommands gives both the same operation, so a change of behaviour belongs in
    // that shared handler.
    ribbon.addTabRowButton(ID_HELP_SCRIPTING, QStringLiteral("Scripting Help"));
    ribbon.addTabRowButton(ID_APP_ABOUT, QStringLiteral("About"));

    // Home
    auto *home = ribbon.addCategory(QStringLiteral("Home"), QStringLiteral("H"));
    // Most of these buttons use the ids of the Run menu, so one router command serves both places.
    // Go Home is the exception: ID_GO_HOME is separate from the menu's IDM_GO_HOME_ALL and gets
    // its hint from the extra rows, under the same key GoHomeAll.
    RibbonPanel *run = home->addPanel(QStringLiteral("Run"));
    run->addLargeButton(IDM_RUN_SINGLE_CYCLE, QStringLiteral("Cycle"),
                        GlyphIcon(QStringLiteral("\u25B6"), kGreen));
    run->addLargeButton(IDM_RUN_SINGLE_LINE, QStringLiteral("Step"),
                        GlyphIcon(QStringLiteral("\u21A7"), kGreen));
    run->addLargeButton(IDM_RUN_CONTINUOUSLY, QStringLiteral("Loop"),
                        GlyphIcon(QStringLiteral("\u21BB"), kGreen));
    run->addLargeButton(ID_GO_HOME, QStringLiteral("Go Home"),
                        GlyphIcon(QStringLiteral("\u2302"), kBlue));
    run->addLargeButton(IDM_STOP, QStringLiteral("Stop"), GlyphIcon(QStringLiteral("\u25A0"), kRed));
    run->addLargeButton(IDM_PAUSE, QStringLiteral("Pause"),
                        GlyphIcon(QStringLiteral("\u275A\u275A"), kAmber));

    RibbonPanel *edit = home->addPanel(QStringLiteral("Edit"));
    // The paste, cut, copy and find icons pass a desktop theme icon name along with a glyph; the
    // other buttons of this panel pass a glyph alone.
    edit->addLargeButton(ID_EDIT_PASTE, QStringLiteral("Paste"),
                         StandardIcon("edit-paste", QStringLiteral("\u2B07"), kGrey));
    edit->addSmallButton(ID_EDIT_CUT, QStringLiteral("Cut"),
                         StandardIcon("edit-cut", QStringLiteral("\u2702"), kGrey));
    edit->addSmallButton(ID_EDIT_COPY, QStringLiteral("Copy"),
                         StandardIcon("edit-copy", QStringLiteral("\u2750"), kGrey));
    edit->addSmallButton(ID_EDIT_LINE, QStringLiteral("Edit Line"),
                         GlyphIcon(QStringLiteral("\u270E"), kGrey));
    edit->addSmallButton(ID_EDIT_COMMENT, QStringLiteral("Comment"),
                         GlyphIcon(QStringLiteral("\u275C"), kGrey));
    edit->addSmallButton(ID_EDIT_GOTO_LINE, QStringLiteral("Go to Line"),
                         GlyphIcon(QStringLiteral("\u21B3"), kGrey));
    // The button itself has no command id. It merely opens a list of two commands, so enabling and
    // hints belong to those entries.
    edit->addMenuButton(
        QStringLiteral("Find"),
        {{ID_EDIT_FIND, QStringLiteral("Find")}, {ID_EDIT_FIND_NEXT, QStringLiteral("Find Next")}},
        StandardIcon("edit-find", QStringLiteral("\u2315"), kGrey));

    RibbonPanel *view = home->addPanel(QStringLiteral("View"));
    view->addLargeButton(ID_DATA_DASHBOARD, QStringLiteral("Data Dashboard"),
                         GlyphIcon(QStringLiteral("\u25A6"), kBlue));
    view->addLargeButton(ID_VIEW_MMOVE, QStringLiteral("Jog Control"),
                         GlyphIcon(QStringLiteral("\u271C"), kBlue));
    view->addLargeButton(ID_VIEW_TEACH_POS, QStringLiteral("Teach Positions"),
                         GlyphIcon(QStringLiteral("\u2609"), kBlue));
    // A ribbon id of its own, distinct from the menu's ID_VIEW_LIST_POSIT. Both hint rows use the
    // key ListPosit, so the two show the same hint text.
    view->addSmallButton(ID_POSITION_LIST, QStringLiteral("Position List"),
                         GlyphIcon(QStringLiteral("\u2630"), kBlue));
    view->addSmallButton(ID_VIEW_PROJ, QStringLiteral("Commands"),
                         GlyphIcon(QStringLiteral("\u2637"), kBlue));
    view->addSmallButton(ID_VIEW_MESS, QStringLiteral("Messages"),
                         GlyphIcon(QStringLiteral("\u2709"), kBlue));
    // Has no counterpart in the Window menu, so its hint comes from the extra rows, under
    // DefaultScreen.
    view->addLargeButton(ID_SCREEN_COMPOSE, QStringLiteral("Default Screen"),
                         GlyphIcon(QStringLiteral("\u25A3"), kBlue));

    RibbonPanel *control = home->addPanel(QStringLiteral("Control"));
    // On-Line and Simulation are the menu's own commands. This button for Simulation remains in
    // the variant whose Options menu drops the item.
    control->addLargeButton(IDM_ONLINE, QStringLiteral("On-Line"),
                            GlyphIcon(QStringLiteral("\u26A1"), kAmber));
    control->addLargeButton(IDM_SIMULATION, QStringLiteral("Simulation"),
                            GlyphIcon(QStringLiteral("\u2B21"), kBlue));
    // Two choices of which one is in force: each shows a filled mark only
    // while it is, as a pair of radio buttons does.
    control->addSmallButton(ID_SERVO_ON, QStringLiteral("Servo On"),
                            platform::ui::CheckGlyphIcon(QStringLiteral("\u25C9"),
                                                         QStringLiteral("\u25CB"), kGreen));
    // The same pair of marks as Servo On, in another colour. The two are separate commands:
    // nothing here makes them exclude each other, so their checked states must be kept opposite
    // where the commands are updated.
    control->addSmallButton(ID_SERVO_OFF, QStringLiteral("Servo Off"),
                            platform::ui::CheckGlyphIcon(QStringLiteral("\u25C9"),
                                                         QStringLiteral("\u25CB"), kRed));

    RibbonPanel *level = home->addPanel(QStringLiteral("Level"));
    // The level buttons have ids apart from the ID_OPTIONS_ ones in the Options menu, so a handler
    // or state set for one does not reach the other by itself.
    level->addSmallButton(ID_LEVEL1, QStringLiteral("Level1"),
                          GlyphIcon(QStringLiteral("\u2460"), kGrey));
    level->addSmallButton(ID_LEVEL2, QStringLiteral("Level2"),
                          GlyphIcon(QStringLiteral("\u2461"), kGrey));

    // Virtual Cell
    auto *cell = ribbon.addCategory(QStringLiteral("Virtual Cell"));
    // This tab is built without regard to the variant, unlike the 3D Image menu with which it
    // shares many commands.
    RibbonPanel *scene = cell->addPanel(QStringLiteral("Scene"));
    scene->addLargeButton(ID_IMAGE_RESET_MODEL, QStringLiteral("Reset"),
                          GlyphIcon(QStringLiteral("\u27F2"), kBlue));
    scene->addLargeButton(ID_IMAGE_SCENE_ORIGIN, QStringLiteral("Origin"),
                          GlyphIcon(QStringLiteral("\u2295"), kBlue));
    scene->addLargeButton(ID_FILE_IMPORT_3D_MODEL, QStringLiteral("Import"),
                          GlyphIcon(QStringLiteral("\u21E9"), kBlue));
    scene->addLargeButton(ID_FILE_EDIT_3D_MODEL, QStringLiteral("Edit"),
                          GlyphIcon(QStringLiteral("\u270E"), kBlue));
    // An untitled panel that repeats the Stop command of the Home tab, with the same id, so that a
    // running program can be stopped without changing tabs first.
    RibbonPanel *stop = cell->addPanel(QString());
    stop->addLargeButton(IDM_STOP, QStringLiteral("Stop"), GlyphIcon(QStringLiteral("\u25A0"), kRed));
    RibbonPanel *robot = cell->addPanel(QStringLiteral("Robot"));
    robot->addSmallButton(ID_SEND_ROB_TO_OBJECT, QStringLiteral("Send to Object"),
                          GlyphIcon(QStringLiteral("\u27A4"), kGreen));
    robot->addSmallButton(ID_SEND_ROB_TO_POINT, QStringLiteral("Send to Point"),
                          GlyphIcon(QStringLiteral("\u27A4"), kGreen));
    robot->addSmallButton(ID_SEND_ROB_ABOVE_POINT, QStringLiteral("Send To Above"),
                          GlyphIcon(QStringLiteral("\u2B06"), kGreen));
    robot->addSmallButton(ID_SEND_ROB_OPTIONS, QStringLiteral("Send Options..."),
                          GlyphIcon(QStringLiteral("\u2699"), kGrey));
    // Added as a check button, as is Show Envelop below, because the command has an on and an off
    // state to show. Clear Path between them is a single action and stays a plain button.
    robot->addCheckButton(ID_IMAGE_SHOW_PATH, QStringLiteral("Show Path"),
                          GlyphIcon(QStringLiteral("\u223F"), kBlue));
    robot->addSmallButton(ID_IMAGE_CLEAR_PATH, QStringLiteral("Clear Path"),
                          GlyphIcon(QStringLiteral("\u2715"), kGrey));
    robot->addCheckButton(ID_IMAGE_ROBOT_WORKSPACE, QStringLiteral("Show Envelop"),
                          GlyphIcon(QStringLiteral("\u25CC"), kBlue));
    RibbonPanel *objects = cell->addPanel(QStringLiteral("Objects & Devices"));
    // These ids also form the Labels submenu, which exists in one variant only; the ribbon offers
    // them in both.
    objects->addSmallButton(ID_LABELS_OBJECT_NAMES, QStringLiteral("Names"),
                            GlyphIcon(QStringLiteral("\u2263"), kGrey));
    objects->addSmallButton(ID_LABELS_OBJECT_POSIT, QStringLiteral("Positions"),
                            GlyphIcon(QStringLiteral("\u2609"), kGrey));
    objects->addSmallButton(ID_LABELS_OBJECT_POSIT_REL_ROB, QStringLiteral("Relative to Robot"),
                            GlyphIcon(QStringLiteral("\u21C4"), kGrey));
    objects->addSmallButton(ID_LABELS_PARTS_IN_FEEDER, QStringLiteral("Parts in Feeders"),
                            GlyphIcon(QStringLiteral("\u2637"), kGrey));
    RibbonPanel *camera = cell->addPanel(QStringLiteral("Camera"));
    camera->addSmallButton(ID_CAMERA_SAVE_POSIT, QStringLiteral("Save"),
                           GlyphIcon(QStringLiteral("\u2913"), kGrey));
    camera->addSmallButton(ID_CAMERA_RESTORE_POSIT, QStringLiteral("Restore"),
                           GlyphIcon(QStringLiteral("\u2912"), kGrey));
    // The one command of this panel that no menu carries, so its hint row stands among the extra
    // rows.
    camera->addSmallButton(ID_CAMERA_POSITIONS, QStringLiteral("Positions"),
                           GlyphIcon(QStringLiteral("\u2630"), kGrey));
    camera->addSmallButton(ID_CAMERA_REDIRECT, QStringLiteral("Redirect"),
                           GlyphIcon(QStringLiteral("\u21B7"), kGrey));
    camera->addSmallButton(ID_CAMERA_FOLLOW_ME, QStringLiteral("Follow Me"),
                           GlyphIcon(QStringLiteral("\u25CE"), kGrey));
    camera->addSmallButton(ID_IMAGE_TOP_VIEW, QStringLiteral("Top"),
                           GlyphIcon(QStringLiteral("\u2B12"), kGrey));
    camera->addSmallButton(ID_IMAGE_DRAG, QStringLiteral("Drag3D"),
                           GlyphIcon(QStringLiteral("\u2725"), kGrey));

    // Test, hidden until someone asks for it
    auto *test = ribbon.addCategory(QStringLiteral("Test"));
    // Added without an icon, unlike the other large buttons.
    test->addPanel(QStringLiteral("Test"))->addLargeButton(ID_TEST, QStringLiteral("Test"));
    // The category is addressed by its caption, so this text must stay equal to the one given to
    // addCategory above.
    ribbon.showCategory(QStringLiteral("Test"), false);
    // Comes after the categories have been added, so Home is the one in front whatever the
    // additions may have selected.
    ribbon.setActiveCategory(home);
    // The buttons show the commands' states from the start, not 100 ms later.
    router.refresh();
}

// --- main menu -----------------------------------------------------------------

bool IsTavmorenVariant()
{
    // Without a settings service this default decides, and the answer is false.
    std::string value = "KESTRANE";
    if (g_iniService) {
        char buffer[64] = {};
        // Reads the program name from the main settings file, with the same default when the entry
        // is missing. The buffer size is passed along, so the value is limited to what 64 bytes
        // hold.
        ini::ReadString("GENERAL", "Program", "KESTRANE", buffer, sizeof buffer,
                        g_iniService->GetMainIniPath());
        value = buffer;
    }
    // The comparison ignores letter case: Tavmoren in the file becomes TAVMOREN. The parameter is
    // unsigned char because toupper is undefined for negative values, which a plain char above 127
    // can have.
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    // The whole value must match. An unknown name counts as the other variant rather than as an
    // error.
    return value == "TAVMOREN";
}

namespace {

// Items are the router's actions, captioned by key until the texts arrive.
QMenu *addPopup(QWidget *parent, const char *key, const QString &title,
                platform::ui::CommandRouter &router, const std::vector<int> &items,
                const std::vector<QMenu *> &subs = {})
{
    // A local short name for the shared builder, which lets the callers below leave out subs for a
    // popup without submenus.
    return platform::ui::AddCommandPopup(parent, key, title, router, items, subs);
}

// Finds a popup by its object name at any depth below root. Null is an ordinary result: the
// variant without the 3D image lacks four of the popups in kPopups.
QMenu *findPopup(QWidget *root, const char *key)
{
    const QString name = QString::fromLatin1(key);
    // findChildren searches recursively by default, so submenus such as Camera are found as well
    // as the top-level menus.
    for (QMenu *menu : root->findChildren<QMenu *>()) {
        if (menu->objectName() == name)
            return menu;
    }
    return nullptr;
}

} // namespace

// Builds the popups in menu-bar order, then adjusts Help and Options for the variant, and last
// gives uncaptioned actions their keys. In the id lists 0 stands for a separator, and -1, -2 and
// -3 stand for the first, second and third submenu passed along with the list.
void BuildMainMenu(QMenuBar &menuBar, platform::ui::CommandRouter &router, bool tavmoren)
{
    // The script items use ids ending in _MENU, separate from those of the ribbon's application
    // menu. WireScriptingCommands gives both sets the same handlers.
    const std::vector<int> file = {ID_FILE_NEW,
                                   ID_FILE_OPEN,
                                   ID_FILE_SAVE_PROJ,
                                   ID_FILE_SAVE_AS_PROJ,
                                   ID_FILE_CLOSE_PROJ,
                                   0,
                                   ID_FILE_NEW_SCRIPT_MENU,
                                   ID_FILE_OPEN_SCRIPT_MENU,
                                   0,
                                   ID_FILE_PRINT_PROG,
                                   ID_FILE_PRINT_POSIT,
                                   ID_FILE_PRINT_IMAGE,
                                   ID_FILE_PRE_PRINT_IMAGE,
                                   ID_FILE_PRINT_CHARTS,
                                   ID_FILE_PRE_PRINT_CHARTS,
                                   0,
                                   // The recent projects; those without a file are hidden.
                                   ID_FILE_MRU_FILE1,
                                   ID_FILE_MRU_FILE2,
                                   ID_FILE_MRU_FILE3,
                                   ID_FILE_MRU_FILE4,
                                   ID_FILE_MRU_FILE5,
                                   0,
                                   ID_FILE_IMPORT_3D_MODEL,
                                   ID_FILE_EDIT_3D_MODEL,
                                   ID_FILE_VIEW_FILE,
                                   0,
                                   ID_APP_EXIT};
    // The three groups are clipboard, search and line editing. The ids are those of the ribbon's
    // Edit panel, so both places share one action per command.
    const std::vector<int> edit = {
        ID_EDIT_CUT,     ID_EDIT_COPY,      ID_EDIT_PASTE, 0, ID_EDIT_FIND, ID_EDIT_FIND_NEXT, 0,
        ID_EDIT_COMMENT, ID_EDIT_GOTO_LINE, ID_EDIT_LINE};
    // Grouped as search home, go home, run, then stop and pause. The captions are found by id, so
    // regrouping here needs no change in kRunRows.
    const std::vector<int> run = {IDM_SEARCH_HOME,
                                  IDM_SEARCH_HOME_ROBOT,
                                  IDM_SEARCH_HOME_PERIPH,
                                  0,
                                  IDM_GO_HOME_ALL,
                                  IDM_GO_HOME_ROBOT,
                                  IDM_GO_HOME_PERIPH,
                                  0,
                                  IDM_RUN_SINGLE_LINE,
                                  IDM_RUN_SINGLE_CYCLE,
                                  IDM_RUN_CONTINUOUSLY,
                                  0,
                                  IDM_STOP,
                                  IDM_PAUSE};
    // Maintenance sits at position 9 of Options, Dialog Bars at 8 of View,
    // Camera, Labels and Send Robot at 5, 6 and 7 of 3D Image.
    const std::vector<int> options = {IDM_ONLINE,
                                      IDM_OFFLINE,
                                      IDM_SIMULATION,
                                      0,
                                      IDM_CONTROL_ON,
                                      IDM_CONTROL_OFF,
                                      0,
                                      ID_OPTIONS_SETUP,
                                      ID_OPTIONS_SET_PARAM,
                                      -1,
                                      ID_OPTIONS_LINE_NUM,
                                      ID_OPTIONS_STARTUP_PROJ,
                                      0,
                                      ID_OPTIONS_LEVEL1,
                                      ID_OPTIONS_LEVEL2,
                                      ID_OPTIONS_PRO,
                                      ID_OPTIONS_ADVANCED};
    // The -1 is the place of the Dialog Bars submenu. Inserting an entry above it shifts the
    // position given in the comment before the options list.
    const std::vector<int> view = {ID_VIEW_PROJ,
                                   ID_VIEW_MMOVE,
                                   ID_VIEW_TEACH_POS,
                                   0,
                                   ID_VIEW_ROBOT_MOVE,
                                   ID_VIEW_LIST_POSIT,
                                   ID_VIEW_SHOW_CHART,
                                   0,
                                   -1,
                                   ID_VIEW_SHOW_ALL,
                                   ID_VIEW_CLOSE_ALL,
                                   0,
                                   ID_VIEW_MOTION_INFO,
                                   ID_VIEW_TEST_GO,
                                   ID_VIEW_MESS,
                                   0,
                                   ID_VIEW_TOOLBAR,
                                   ID_VIEW_STATUS_BAR};
    // The three negative entries stand side by side and follow the order of the submenus passed
    // with this list: camera, labels, send. Changing one order without the other would swap
    // submenus.
    const std::vector<int> image = {ID_IMAGE_RESET_MODEL,
                                    0,
                                    ID_IMAGE_TOP_VIEW,
                                    ID_IMAGE_DRAG,
                                    0,
                                    -1,
                                    -2,
                                    -3,
                                    0,
                                    ID_IMAGE_SHOW_PATH,
                                    ID_IMAGE_CLEAR_PATH,
                                    ID_IMAGE_SCENE_ORIGIN,
                                    ID_IMAGE_ROBOT_WORKSPACE,
                                    ID_IMAGE_WELD_SETTING};
    // The first group holds the fixed screens, the second the user's own screen and the command
    // that saves it.
    const std::vector<int> window = {ID_SCREEN_SIMUL_TEACH, ID_SCREEN_TEACH,    ID_SCREEN_RUN,
                                     ID_SCREEN_PROJECT,     ID_SCREEN_CIM,      0,
                                     ID_SCREEN_USER,        ID_SCREEN_SAVE_USER};
    // Holds just the items common to both variants. The others are inserted in front once the
    // popup exists.
    const std::vector<int> help = {ID_HELP_SCRIPTING_MENU, 0, ID_APP_ABOUT};

    // Passed as the parent of every popup, submenus included. Qt then deletes them with the menu
    // bar, and findPopup can reach them from it.
    QWidget *bar = &menuBar;
    menuBar.addMenu(addPopup(bar, "PopupMenuFile", QStringLiteral("&File"), router, file));
    menuBar.addMenu(addPopup(bar, "PopupMenuEdit", QStringLiteral("&Edit"), router, edit));
    menuBar.addMenu(addPopup(bar, "PopupMenuRun", QStringLiteral("&Run"), router, run));
    // Built before the Options popup, because that popup takes the finished submenu as an
    // argument. Dialog Bars and the three image submenus come before their parents for the same
    // reason.
    QMenu *maintenance =
        addPopup(bar, "PopupMenuMaintenance", QStringLiteral("Maintenance"), router,
                 {ID_HOMING_DIAG, ID_DETERMINE_ROBOT_WORKSPACE, ID_SET_STANDARD_ROBOT_WORKSPACE});
    // The pointer is kept because the variant step below may take the Simulation item out again.
    QMenu *optionsMenu = addPopup(bar, "PopupMenuOptions", QStringLiteral("&Options"), router,
                                  options, {maintenance});
    menuBar.addMenu(optionsMenu);
    QMenu *bars = addPopup(bar, "PopupMenuDialogBars", QStringLiteral("Dialog Bars"), router,
                           {ID_VIEW_JOINTS, ID_VIEW_XYZ, ID_VIEW_DIG_OUT, ID_VIEW_DIG_INP,
                            ID_VIEW_ANAL_OUT, ID_VIEW_ANAL_INP, ID_VIEW_ENCODERS});
    menuBar.addMenu(addPopup(bar, "PopupMenuView", QStringLiteral("&View"), router, view, {bars}));
    QMenu *imageMenu = nullptr;
    // In the other variant the three submenus are not created either, so ApplyMenuTexts must cope
    // with popups it does not find.
    if (tavmoren) {
        QMenu *camera = addPopup(bar, "PopupMenuCamera", QStringLiteral("Camera"), router,
                                 {ID_CAMERA_REDIRECT, ID_CAMERA_FOLLOW_ME, ID_CAMERA_SAVE_POSIT,
                                  ID_CAMERA_RESTORE_POSIT});
        QMenu *labels = addPopup(bar, "PopupMenuLabels", QStringLiteral("Labels"), router,
                                 {ID_LABELS_OBJECT_NAMES, ID_LABELS_OBJECT_POSIT,
                                  ID_LABELS_OBJECT_POSIT_REL_ROB, ID_LABELS_PARTS_IN_FEEDER});
        QMenu *send = addPopup(bar, "PopupMenuSendRob", QStringLiteral("Send Robot"), router,
                               {ID_SEND_ROB_TO_OBJECT, ID_SEND_ROB_TO_POINT,
                                ID_SEND_ROB_ABOVE_POINT, ID_SEND_ROB_OPTIONS});
        // Sits between View and Window because the menus are added to the bar from left to right.
        imageMenu = addPopup(bar, "PopupMenuImage", QStringLiteral("3D &Image"), router, image,
                             {camera, labels, send});
        menuBar.addMenu(imageMenu);
    }
    menuBar.addMenu(addPopup(bar, "PopupMenuWindow", QStringLiteral("&Window"), router, window));
    QMenu *helpMenu = addPopup(bar, "PopupMenuHelp", QStringLiteral("&Help"), router, help);
    menuBar.addMenu(helpMenu);

    // The help items of the variant; the variant without the 3D image also
    // has no Simulation mode in the menu.
    const QList<QAction *> helpItems = helpMenu->actions();
    // helpItems was taken before the insertions, so value(0) is the scripting item both times.
    // Inserting two actions before it in turn gives the order Tavmoren, Kestrane, Scripting.
    if (tavmoren) {
        helpMenu->insertAction(helpItems.value(0), router.action(ID_HELP_TAVMOREN));
        helpMenu->insertAction(helpItems.value(0), router.action(ID_HELP_KESTRANE));
    } else {
        helpMenu->insertAction(helpItems.value(0), router.action(ID_HELP_KESTRANE));
        // Removes the action from this menu but does not delete it. The router still has it, and
        // the ribbon's Simulation button keeps working.
        optionsMenu->removeAction(router.action(IDM_SIMULATION));
    }
    // Until the texts arrive every item shows its key.
    for (const PopupTable &popup : kPopups) {
        // Walks the rows of popups the variant did not build as well, because the ribbon may have
        // created actions for the same ids.
        for (const TextKeyRow *r = popup.rows; r->id != 0; ++r) {
            // May be null when nothing has created an action for the id, hence the test. Captions
            // already set are kept, so this can safely follow the building of the ribbon.
            QAction *a = router.findAction(r->id);
            if (a && a->text().isEmpty())
                a->setText(QString::fromLatin1(r->key));
        }
    }
    // The recent-file ids have rows among the hint extras but in no popup table, so the loop above
    // passes them by. The first entry gets a caption here so that it is not blank while the list
    // is empty.
    if (QAction *mru = router.findAction(ID_FILE_MRU_FILE1); mru && mru->text().isEmpty())
        mru->setText(QStringLiteral("Recent File"));
}

// Sets the title of one popup and the captions of its items from the MainMenu section. Returns 0
// for a null popup, which ApplyMenuTexts relies on for menus that the variant lacks, and 1
// otherwise, whether or not a text was found.
int SetPopupTexts(QMenu *popup, const char *popupKey, const TextKeyRow *table)
{
    if (!popup)
        return 0;
    std::vector<platform::ui::CommandTextKey> keys;
    // Converts the rows to the type the shared menu code takes. A null table is allowed and yields
    // the end row alone.
    for (const TextKeyRow *row = table; row && row->id != 0; ++row)
        keys.push_back({int(row->id), row->key});
    // LocalisePopup gets a pointer without a length, so the end row has to be added to this list
    // too.
    keys.push_back({0, nullptr});
    // The title is looked up under the popup key as it stands, whereas item keys get a suffix in
    // the callback below.
    platform::ui::LocalisePopup(popup, lookUp("MainMenu", popupKey, kMenuTextMax), keys.data(),
                                [](const std::string &key) {
                                    // Item captions are stored under the key plus Menu: Cut is
                                    // read as CutMenu. The suffix keeps them apart from hint
                                    // texts, which use the bare key in another section.
                                    return lookUp("MainMenu", (key + "Menu").c_str(),
                                                  kMenuTextMax);
                                });
    return 1;
}

// Fetches the captions for the whole menu bar and can be called again, since it finds the popups
// afresh and replaces texts rather than adding items. Returns 0 for a null bar and 1 otherwise,
// even if some popups were absent.
int ApplyMenuTexts(QMenuBar *menuBar)
{
    if (!menuBar)
        return 0;
    // By identity, not by position: a popup whose items the variant changed
    // keeps its texts.
    for (const PopupTable &popup : kPopups)
        SetPopupTexts(findPopup(menuBar, popup.key), popup.key, popup.rows);
    // Schedules a repaint, so the new titles appear at the next pass of the event loop.
    menuBar->update();
    return 1;
}

// Gives other code the rows of one popup, for instance as the table argument of SetPopupTexts. The
// key must match in letter case too; an unknown or null key gives null.
const TextKeyRow *MenuTextTable(const char *popupKey)
{
    for (const PopupTable &popup : kPopups) {
        // The null test comes first because strcmp must not be handed a null pointer.
        if (popupKey && std::strcmp(popup.key, popupKey) == 0)
            return popup.rows;
    }
    return nullptr;
}

// The pointer refers to the static vector in hintRows, so callers must not free it. They find the
// end by the row with id 0.
const TextKeyRow *HintTextTable() { return hintRows().data(); }

// --- hint texts ----------------------------------------------------------------

int GetCommandHintText(int32_t id, char *out, size_t size, bool mini)
{
    // No buffer, or one without room for a terminator: nothing is written. Past this point out
    // holds a terminated string on every return.
    if (!out || size == 0)
        return 0;
    // Emptied first, so the ids listed below return 1 with an empty text: having no hint is a
    // valid answer, not a miss.
    out[0] = '\0';
    // The unnamed ones are the framework's own bar and system-menu prompts.
    static const int32_t kNoHint[] = {0,
                                      cmd::IDC_SUBROUTINE_COMBO,
                                      cmd::ID_ALWAYS_ON_TOP,
                                      cmd::ID_SUBROUTINE_PLACE,
                                      cmd::ID_VIEW_TOOLBAR,
                                      59419,
                                      61184,
                                      61185,
                                      61186,
                                      61187,
                                      61190,
                                      61202};
    // Command ids are unsigned: a negative one is beyond every table.
    if (static_cast<uint32_t>(id) > 65535
        || std::find(std::begin(kNoHint), std::end(kNoHint), id) != std::end(kNoHint))
        return 1;
    // A linear search through the merged table. The row for id 0 ends it, which is also why id 0
    // has to be dealt with earlier.
    for (const TextKeyRow *row = HintTextTable(); row->id != 0; ++row) {
        if (row->id != id)
            continue;
        // The short form of a hint has the same key with Mini in front: for ID_FILE_OPEN the long
        // text is under Open and the short one under MiniOpen.
        const std::string key = mini ? std::string("Mini") + row->key : std::string(row->key);
        // Sized for the longest hint rather than for the caller's buffer, which may be smaller;
        // the copy below does the cutting.
        std::vector<char> buffer(kHintTextMax + 1, '\0');
        // A row whose text is not found does not end the search, so a later row with the same id
        // still gets its turn. With no service the loop runs out and the fallback text is used;
        // the key is not shown here, unlike in lookUp.
        if (g_iniService
            && g_iniService->GetText("HintText", key.c_str(), buffer.data(), buffer.size())) {
            // Copies at most size - 1 bytes. strncpy adds no terminator when it stops at that
            // limit, so the next line writes it.
            std::strncpy(out, buffer.data(), size - 1);
            out[size - 1] = '\0';
            return 1;
        }
    }
    // Returns 0 but still fills the buffer, so a caller that ignores the result shows this text. A
    // small buffer cuts it: with size 7, String is left.
    std::strncpy(out, "String not found", size - 1);
    out[size - 1] = '\0';
    return 0;
}

// Returns the long hint for a command. An id that is in no table gives the text String not found
// rather than an empty string.
std::string GetMessageString(int32_t id)
{
    // The idle message is not a command, so it is answered with an empty text before the hint
    // tables are searched.
    if (id == AFX_IDS_IDLEMESSAGE)
        return {};
    // The same 161 bytes as the buffer inside GetCommandHintText, so the second copy does not
    // shorten a hint further.
    char text[kHintTextMax + 1];
    // The result can be ignored: with a valid buffer the function leaves a terminated string in it
    // in each case.
    GetCommandHintText(id, text, sizeof text, false);
    return text;
}

// Returns the short hint, cut to the tooltip limit. Like the long form it gives String not found
// for an unknown id, so callers that want no tip in that case must check the table first, as
// InstallCommandHints does.
std::string GetToolTipText(int32_t id)
{
    char text[kHintTextMax + 1];
    GetCommandHintText(id, text, sizeof text, true);
    std::string tip(text);
    // The test is needed because resize would also lengthen a shorter text, padding it with zero
    // characters. A tip of 100 bytes is cut to 79; one of 20 stays as it is.
    if (tip.size() > kToolTipMax)
        tip.resize(kToolTipMax);
    return tip;
}

// Connects the router to the hint tables. Texts are looked up at the time of each request, so a
// settings service that appears later is used without installing the source again.
void InstallCommandHints(platform::ui::CommandRouter &router)
{
    // The function captures nothing and works on static tables and the global service, so it may
    // outlive this call.
    router.setHintSource([](int id, bool mini) {
        if (!mini)
            return GetMessageString(id);
        // Ribbon-only commands have no hint row: their tip is the caption alone.
        const TextKeyRow *row = HintTextTable();
        // Stops at the matching row or at the end row, so row->id tells afterwards which of the
        // two it was.
        while (row->id != 0 && row->id != id)
            ++row;
        // Without this check GetToolTipText would give String not found as the tip of a command
        // that has no row. An empty string is returned for it instead.
        return row->id != 0 ? GetToolTipText(id) : std::string();
    });
}
