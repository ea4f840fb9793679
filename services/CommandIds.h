/*
 * Gives the shell and the program windows one set of names for the numbers that commands go by.
 * The constants are grouped by area, but the numbers run across the groups, so neighbours in value
 * may belong to different areas. No two constants share a number, and a new one must take a free
 * value. All but two values lie above 32767 and do not fit a signed 16-bit variable, where 57600
 * would turn into -7936.
 */
#pragma once
// Command ids of the main program, for the shell and the program windows
// alike. Each keeps its number: the menu, the ribbon, the hint-text tables and
// the screen layouts all refer to commands by number.
#include <cstdint>

namespace cmd {

// Framework commands and prompts.
constexpr int32_t ID_FILE_NEW = 57600;
// MFC gives its standard commands these numbers (57601 is 0xE101), so this group is fixed by the
// framework.
constexpr int32_t ID_FILE_OPEN = 57601;
constexpr int32_t ID_FILE_PRINT_PREVIEW = 57609;
// The five recent-file ids run without a gap from 57616 to 57620, so id - ID_FILE_MRU_FILE1 gives
// an index from 0 to 4.
constexpr int32_t ID_FILE_MRU_FILE1 = 57616;
constexpr int32_t ID_FILE_MRU_FILE2 = 57617;
constexpr int32_t ID_FILE_MRU_FILE3 = 57618;
constexpr int32_t ID_FILE_MRU_FILE4 = 57619;
constexpr int32_t ID_FILE_MRU_FILE5 = 57620;
constexpr int32_t ID_EDIT_COPY = 57634;
constexpr int32_t ID_EDIT_CUT = 57635;
constexpr int32_t ID_EDIT_FIND = 57636;
constexpr int32_t ID_EDIT_PASTE = 57637;
constexpr int32_t ID_APP_ABOUT = 57664;
constexpr int32_t ID_APP_EXIT = 57665;
constexpr int32_t ID_VIEW_TOOLBAR = 59392;
constexpr int32_t ID_VIEW_STATUS_BAR = 59393;
// MFC looks up a command's prompt as the string with the command's own number, so a command given
// this value would share the idle text.
constexpr int32_t AFX_IDS_IDLEMESSAGE = 57345; // the status bar's idle prompt

// File
constexpr int32_t ID_FILE_SAVE_PROJ = 32847;
constexpr int32_t ID_FILE_SAVE_AS_PROJ = 32834;
constexpr int32_t ID_FILE_CLOSE_PROJ = 32882;
// Script commands exist twice: the _MENU ids here, and ID_NEW_SCRIPT (33050) and ID_OPEN_SCRIPT
// (33056) further down. Handling one number does not cover the other.
constexpr int32_t ID_FILE_NEW_SCRIPT_MENU = 33008;
constexpr int32_t ID_FILE_OPEN_SCRIPT_MENU = 33009;
constexpr int32_t ID_FILE_PRINT_PROG = 32903;
constexpr int32_t ID_FILE_PRINT_POSIT = 32907;
constexpr int32_t ID_FILE_PRINT_IMAGE = 32908;
// One above ID_FILE_PRINT_IMAGE, as 32991 is one above 32990 for the charts. ID_FILE_PRINT_PROG
// and ID_FILE_PRINT_POSIT have no such partner.
constexpr int32_t ID_FILE_PRE_PRINT_IMAGE = 32909;
constexpr int32_t ID_FILE_PRINT_CHARTS = 32990;
constexpr int32_t ID_FILE_PRE_PRINT_CHARTS = 32991;
constexpr int32_t ID_FILE_IMPORT_3D_MODEL = 32880;
constexpr int32_t ID_FILE_EDIT_3D_MODEL = 32883;
constexpr int32_t ID_FILE_VIEW_FILE = 32881;

// Edit
constexpr int32_t ID_EDIT_FIND_NEXT = 32910;
constexpr int32_t ID_EDIT_COMMENT = 32900;
constexpr int32_t ID_EDIT_GOTO_LINE = 32912;
constexpr int32_t ID_EDIT_LINE = 32917;

// Run
constexpr int32_t IDM_SEARCH_HOME = 32922;
// Far from the other two search ids, 32922 and 32923. A range test over all three would also catch
// IDM_STOP (32835).
constexpr int32_t IDM_SEARCH_HOME_ROBOT = 32827;
constexpr int32_t IDM_SEARCH_HOME_PERIPH = 32923;
constexpr int32_t IDM_RUN_SINGLE_LINE = 32831;
constexpr int32_t IDM_RUN_SINGLE_CYCLE = 32832;
constexpr int32_t IDM_RUN_CONTINUOUSLY = 32833;
constexpr int32_t IDM_GO_HOME_ALL = 32879;
constexpr int32_t IDM_GO_HOME_ROBOT = 32944;
constexpr int32_t IDM_GO_HOME_PERIPH = 32945;
constexpr int32_t IDM_PAUSE = 32876;
constexpr int32_t IDM_STOP = 32835;
// A number of its own beside IDM_GO_HOME_ALL (32879), so a switch on the id has to name both where
// they should act alike.
constexpr int32_t ID_GO_HOME = 33055; // ribbon Go Home

// Options
constexpr int32_t IDM_ONLINE = 32933;
constexpr int32_t IDM_OFFLINE = 32934;
// Ends the run 32933 to 32935. The next number is ID_START_CHART, so the run cannot be extended.
constexpr int32_t IDM_SIMULATION = 32935;
constexpr int32_t IDM_CONTROL_ON = 32825;
constexpr int32_t IDM_CONTROL_OFF = 32826;
constexpr int32_t ID_OPTIONS_SETUP = 32916;
constexpr int32_t ID_OPTIONS_SET_PARAM = 32970;
constexpr int32_t ID_OPTIONS_LINE_NUM = 32921;
constexpr int32_t ID_OPTIONS_STARTUP_PROJ = 32918;
constexpr int32_t ID_OPTIONS_LEVEL1 = 32927;
constexpr int32_t ID_OPTIONS_LEVEL2 = 32928;
constexpr int32_t ID_OPTIONS_PRO = 32929;
// Breaks the run of the three ids before it, 32927 to 32929. Subtracting ID_OPTIONS_LEVEL1 gives 0
// to 2 for those, but 56 here.
constexpr int32_t ID_OPTIONS_ADVANCED = 32983;
constexpr int32_t ID_HOMING_DIAG = 33017;
constexpr int32_t ID_CALIB_CART_PARAM = 33018; // no menu or ribbon item
constexpr int32_t ID_DETERMINE_ROBOT_WORKSPACE = 33019;
constexpr int32_t ID_SET_STANDARD_ROBOT_WORKSPACE = 33020;
constexpr int32_t ID_SERVO_ON = 33046;
constexpr int32_t ID_SERVO_OFF = 33048;
constexpr int32_t ID_LEVEL1 = 33053; // ribbon Level1
// Numbered in reverse: level 2 is 33052 and level 1 is 33053, so the arithmetic that suits
// ID_OPTIONS_LEVEL1 and ID_OPTIONS_LEVEL2 fails for the ribbon ids.
constexpr int32_t ID_LEVEL2 = 33052; // ribbon Level2

// View
constexpr int32_t ID_VIEW_PROJ = 32791;
constexpr int32_t ID_VIEW_MMOVE = 32792;
constexpr int32_t ID_VIEW_TEACH_POS = 32814;
constexpr int32_t ID_VIEW_ROBOT_MOVE = 32925;
constexpr int32_t ID_VIEW_LIST_POSIT = 32985;
constexpr int32_t ID_VIEW_SHOW_CHART = 32947;
constexpr int32_t ID_VIEW_SHOW_ALL = 32919;
constexpr int32_t ID_VIEW_CLOSE_ALL = 32920;
constexpr int32_t ID_VIEW_MOTION_INFO = 32828;
constexpr int32_t ID_VIEW_MESS = 32842;
constexpr int32_t ID_VIEW_TEST_GO = 32839;
constexpr int32_t ID_DATA_DASHBOARD = 33037;
constexpr int32_t ID_POSITION_LIST = 33054; // ribbon Position List
constexpr int32_t ID_VIEW_JOINTS = 32872;
constexpr int32_t ID_VIEW_XYZ = 32786;
constexpr int32_t ID_VIEW_DIG_OUT = 32787;
constexpr int32_t ID_VIEW_DIG_INP = 32788;
constexpr int32_t ID_VIEW_ANAL_OUT = 32790;
// The analog pair has input before output, the digital pair output before input. Adding 2 to a
// digital id would therefore swap the direction: 32787 (output) leads to 32789 (input).
constexpr int32_t ID_VIEW_ANAL_INP = 32789;
constexpr int32_t ID_VIEW_ENCODERS = 32785;

// 3D image
constexpr int32_t ID_IMAGE_RESET_MODEL = 32913;
constexpr int32_t ID_IMAGE_TOP_VIEW = 32851;
constexpr int32_t ID_IMAGE_DRAG = 32850;
constexpr int32_t ID_CAMERA_REDIRECT = 32848;
constexpr int32_t ID_CAMERA_FOLLOW_ME = 32849;
constexpr int32_t ID_CAMERA_SAVE_POSIT = 32852;
// Not next to ID_CAMERA_SAVE_POSIT (32852): this value sits directly before ID_VIEW_ENCODERS
// (32785).
constexpr int32_t ID_CAMERA_RESTORE_POSIT = 32784;
constexpr int32_t ID_CAMERA_POSITIONS = 32969;
constexpr int32_t ID_LABELS_OBJECT_NAMES = 32853;
constexpr int32_t ID_LABELS_OBJECT_POSIT = 32854;
constexpr int32_t ID_LABELS_OBJECT_POSIT_REL_ROB = 32898;
constexpr int32_t ID_LABELS_PARTS_IN_FEEDER = 32899;
constexpr int32_t ID_SEND_ROB_TO_OBJECT = 32955;
constexpr int32_t ID_SEND_ROB_TO_POINT = 32956;
constexpr int32_t ID_SEND_ROB_ABOVE_POINT = 32957;
constexpr int32_t ID_SEND_ROB_OPTIONS = 32958;
constexpr int32_t ID_IMAGE_SHOW_PATH = 32885;
constexpr int32_t ID_IMAGE_CLEAR_PATH = 32886;
constexpr int32_t ID_IMAGE_SCENE_ORIGIN = 32887;
constexpr int32_t ID_IMAGE_ROBOT_WORKSPACE = 32897;
constexpr int32_t ID_IMAGE_WELD_SETTING = 32986;

// Window (screen layouts)
constexpr int32_t ID_SCREEN_COMPOSE = 32868; // ribbon "Default Screen"
constexpr int32_t ID_SCREEN_SIMUL_TEACH = 32869;
constexpr int32_t ID_SCREEN_TEACH = 32870;
constexpr int32_t ID_SCREEN_RUN = 32871;
// The layouts form no closed range. A test from 32868 to 32878 would also catch ID_VIEW_JOINTS
// (32872) and IDM_PAUSE (32876).
constexpr int32_t ID_SCREEN_PROJECT = 32878;
constexpr int32_t ID_SCREEN_CIM = 33005;
constexpr int32_t ID_SCREEN_USER = 32954;
constexpr int32_t ID_SCREEN_SAVE_USER = 32953;

// Help and application menu
constexpr int32_t ID_HELP_TAVMOREN = 32926;
constexpr int32_t ID_HELP_KESTRANE = 32924;
constexpr int32_t ID_HELP_SCRIPTING_MENU = 33010;
constexpr int32_t ID_APP_BUTTON = 33021;
constexpr int32_t ID_NEW_SCRIPT = 33050;
constexpr int32_t ID_OPEN_SCRIPT = 33056;
constexpr int32_t ID_HELP_SCRIPTING = 33060;
constexpr int32_t ID_PROPERTIES = 33059;
constexpr int32_t ID_TEST = 33049;
constexpr int32_t ID_ABOUT_OTHER = 32001;
constexpr int32_t ID_ALWAYS_ON_TOP = 32993; // system menu item

// The program tool bar's place of the subroutine combo box: the button is
// replaced by the box, which is a control and no command.
constexpr int32_t ID_SUBROUTINE_PLACE = 33011;
// A control id, far below the command numbers. The box goes by this one, while ID_SUBROUTINE_PLACE
// only marks the button that gives way to it.
constexpr int32_t IDC_SUBROUTINE_COMBO = 1011;

// Commands of the child frames and bars (hint texts only here).
constexpr int32_t ID_OPEN_GRIP = 32855;
constexpr int32_t ID_CLOSE_GRIP = 32856;
constexpr int32_t ID_GO_TO_POS = 32857;
constexpr int32_t ID_GO_LIN_TO_POS = 32858;
constexpr int32_t ID_GO_CIRC_TO_POS = 32859;
constexpr int32_t ID_IF_JUMP = 32865;
constexpr int32_t ID_IF_INP = 32860;
constexpr int32_t ID_ON_INP_INT = 32861;
constexpr int32_t ID_TURN_ON_OUT = 32862;
constexpr int32_t ID_TURN_OFF_OUT = 32863;
constexpr int32_t ID_SET_VAR_TO_COMPUT = 32864;
constexpr int32_t ID_RUN_SUBR = 33012;
constexpr int32_t ID_DELETE = 32818;
constexpr int32_t ID_DELETE_ALL = 32819;
constexpr int32_t ID_ADD_WATCH = 32822;
constexpr int32_t ID_REMOVE = 32823;
constexpr int32_t ID_REMOVE_ALL = 32824;
constexpr int32_t ID_SHOW_ENC = 32813;
constexpr int32_t ID_SHOW_JOINT = 32816;
// The gap in the run 32813 to 32817 is 32814, which is ID_VIEW_TEACH_POS, so a range test for the
// ID_SHOW ids would catch a View command too.
constexpr int32_t ID_SHOW_XYZ = 32815;
constexpr int32_t ID_SHOW_BOTH = 32817;
constexpr int32_t ID_START_CHART = 32936;
constexpr int32_t ID_STOP_CHART = 32937;
constexpr int32_t ID_CHART_OPTIONS = 32938;
constexpr int32_t ID_CHART_HISTORY = 32988;
constexpr int32_t ID_CHART_LEGEND = 32941;
constexpr int32_t ID_DELETE_ALL_MES = 32843;
constexpr int32_t ID_DELETE_MES = 32844;
constexpr int32_t ID_OPEN_PAR_SET = 32977;
constexpr int32_t ID_SAVE_PAR_SET = 32979;
constexpr int32_t ID_SAVE_PAR_SET_AS = 32980;
constexpr int32_t ID_OPEN_DEFAULT_PAR_SET = 32981;
constexpr int32_t ID_APPLY_PAR_SET = 32971;
constexpr int32_t ID_VIEW_FILE_STRUCT = 32982;
constexpr int32_t ID_SEND_ERROR = 33007;
constexpr int32_t ID_ENTER_PICK_PLACE_CMD = 32999;
constexpr int32_t ID_SAVE_PICK_PLACE_CMD = 33001;
constexpr int32_t ID_PLAY_PICK_PLACE_FILE = 33000;
constexpr int32_t ID_CLOSE_PICK_PLACE_FILE = 33002;
constexpr int32_t ID_TCPIP_CONNECTION = 33014;

// Context menus of the data dashboard's input and output rows.
constexpr int32_t ID_INPUT_RENAME = 32770;
// The twelve ids of this group run from 32770 to 32781 without a gap: four for inputs, three for
// outputs and five NOTHING entries.
constexpr int32_t ID_INPUT_FORCE_FLAG = 32771;
constexpr int32_t ID_INPUT_FORCE_ON = 32772;
constexpr int32_t ID_INPUT_FORCE_OFF = 32773;
constexpr int32_t ID_OUTPUT_RENAME = 32774;
constexpr int32_t ID_OUTPUT_ON = 32775;
constexpr int32_t ID_OUTPUT_OFF = 32776;
constexpr int32_t ID_DASHBOARD_NOTHING1 = 32777;
constexpr int32_t ID_DASHBOARD_NOTHING2 = 32778;
constexpr int32_t ID_DASHBOARD_NOTHING3 = 32779;
constexpr int32_t ID_DASHBOARD_NOTHING4 = 32780;
constexpr int32_t ID_DASHBOARD_NOTHING5 = 32781;

} // namespace cmd
