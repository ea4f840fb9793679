#pragma once
// The single document of the cell-setup program: the program's own 3D
// control, the cell model beside it and the environment of the scene. It
// creates, opens and saves cells, adds catalogue objects to the scene and, on
// closing, hands a saved cell back to the main program.
#include "celleditor/CellData.h"

#include "platform/sim3d/view/CDLx3DSim.h"

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

// Command ids of the document and the application.
namespace cmd {
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_FILE_CLOSE = 57602;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_PREVIEW = 57609;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_FILE_MRU_FIRST = 57616; // to 57619
constexpr int ID_HELP = 57670;
constexpr int ID_IDLE_MESSAGE = 57345;
constexpr int ID_VIEW_TOOLBAR = 59392;
constexpr int ID_VIEW_STATUS_BAR = 59393;
constexpr int ID_CONTROLLER_INPUTS = 32774;
constexpr int ID_CONTROLLER_OUTPUTS = 32775;
constexpr int ID_CONTROLLER_SETUP = 32781;
constexpr int ID_REDIRECT_CAMERA = 32782;
constexpr int ID_DELETE_OBJECT = 32783;
constexpr int ID_SHOW_POSITIONS = 32785;
constexpr int ID_SHOW_NAMES = 32787;
constexpr int ID_CAMERA_TOP = 32788;
constexpr int ID_FLOOR_SIZE = 32789;
constexpr int ID_SCENE_ORIGIN = 32795;
constexpr int ID_HELP_FILE = 32797;
constexpr int ID_ALWAYS_ON_TOP = 32798;
constexpr int ID_SET_TEXTURES = 32799;
constexpr int ID_NEW_OBJECT = 32800;
constexpr int ID_BUILDING = 32801;
constexpr int ID_FLOOR = 32802;
constexpr int ID_GROUND = 32803;
constexpr int ID_BACKDROP = 32804;
constexpr int ID_DRAG_OBJECT = 32825;
constexpr int ID_DRAG_FRAME = 32826;
constexpr int ID_CONTROLLER_PERIPHERALS = 32776;
// The object menu of the view.
constexpr int ID_OBJECT_RENAME = 32828;
constexpr int ID_OBJECT_ROTATE = 32830;
constexpr int ID_OBJECT_MACHINE = 32831;
constexpr int ID_OBJECT_POSITION = 32832;
constexpr int ID_OBJECT_SHOW_ENV = 32834;
constexpr int ID_OBJECT_SHOW_NAME = 32835;
constexpr int ID_OBJECT_CAPACITY = 32836;
constexpr int ID_OBJECT_ROBOT = 32837;
constexpr int ID_PRINT_IMAGE = 32908;
constexpr int ID_PRE_PRINT_IMAGE = 32909;
// Mouse modes and label modes of the control that the commands set.
constexpr int16_t kMouseDelete = 3;
constexpr int16_t kMouseRedirectCamera = 4;
constexpr int16_t kMouseDragObject = 9;
constexpr int16_t kMouseDragFrame = 10;
constexpr int16_t kLabelNames = 3;
constexpr int16_t kLabelPositions = 4;
} // namespace cmd

class CTolVanderDoc : public QObject, public sim3d::Lx3DSimHost
{
    Q_OBJECT

public:
    enum State : int32_t { NoCell = 0, CellLoaded = 1, Adding = 2 };
    // Surfaces in the document's order; the fifth only travels with the
    // textures dialog.
    enum Surface { Backdrop = 0, Ground = 1, Building = 2, Floor = 3, Fifth = 4 };

    CTolVanderDoc();
    ~CTolVanderDoc() override;

    // --- the framework's part ------------------------------------------------
    bool OnNewDocument();
    bool OnOpenDocument(const std::string &path);
    bool OnSaveDocument(const std::string &path);
    // False refuses to close the main window.
    bool CanCloseFrame();
    // The document closes with the program: the saved cell goes back to the
    // main program.
    void OnCloseDocument();

    // --- operations for the windows ------------------------------------------
    int16_t AddCatalogueObject(const std::string &catalogueLabel);
    int PrepareNewObject(CObjectData &object);
    int16_t CancelAdding();
    int CheckWeldingCell();
    void ReadEnvironment(int flag);
    // Save and Save As; true when the cell was saved.
    bool OnFileSaveCell();
    bool OnFileSaveCellAs();
    // The scene commands: the control's mouse mode, its labels (the same mode
    // again turns them off), the top camera and the scene origin.
    void OnMouseMode(int16_t mode);
    int16_t MouseMode() const { return m_control.GetMouseMode(0); }
    void OnLabelMode(int16_t mode);
    int16_t LabelMode() const { return m_control.GetLabelMode(0); }
    void OnCameraTop();
    void OnSceneOrigin();
    bool OriginShown() const { return m_control.IsOriginShown() != 0; }
    // The Set Textures dialog on a page (0 backdrop, 1 ground, 2 building,
    // 3 floor); the floor-size prompt; the controller's inputs and outputs
    // sheet on a page (0 inputs, 1 outputs).
    void EditEnvironment(int page);
    void OnFloorSize();
    void OnControllerSetup(int page);
    // Asks the language text SaveChange with the given buttons (Yes and No, or
    // Yes, No and Cancel) and acts on it; false when the user cancelled or the
    // save failed.
    bool SaveModified(bool withCancel);

    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true);
    std::string GetTitle() const;
    int32_t State() const { return m_state; }
    const std::string &CellPath() const { return m_cellPath; }
    int32_t Saved() const { return m_saved; }

    CDLx3DSim &Control() { return m_control; }
    CCellData &Cell() { return m_cell; }
    sim3d::EnvironmentSurface m_environment[5];

    // --- what the control reports ---------------------------------------------
    void ControlTextLine(const std::string &) override {}
    int32_t ControlNotice(uint32_t message, int32_t lParam, const std::string &text) override;

signals:
    // The cell, its objects or its modified state changed.
    void changed();
    // The user right-clicked an object of the scene (its index).
    void objectClicked(int16_t index);
    // A new or opened cell is in the scene: the catalogue trees are filled for
    // its robot (newCell: a new cell, which also hides the New Objects dialog).
    void cellStarted(bool newCell);
    // An object from the catalogue is about to be dropped with the mouse: the
    // New Objects dialog makes way for it.
    void placingStarted();

private:
    struct Notice
    {
        uint32_t message;
        int32_t lParam;
        std::string text;
    };
    void handleNotice(const Notice &n);
    // The control's notices of one operation wait until it is done: a cell's
    // objects are announced while it loads, before the model is reset.
    void deliverNotices();
    void rememberFolder(const std::string &path);
    bool saveTo(const std::string &path);
    // False when the user would not replace a file the path names in other
    // letter case.
    bool mayReplace(const std::string &path);
    void showMessage(const std::string &text, int icon);

    CDLx3DSim m_control;
    CCellData m_cell;
    int32_t m_state = NoCell;
    std::string m_cellPath;
    std::string m_title;
    int32_t m_saved = 0;
    bool m_modified = false;
    int m_busy = 0;
    std::vector<Notice> m_notices;
};
