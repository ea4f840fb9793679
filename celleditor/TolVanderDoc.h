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
