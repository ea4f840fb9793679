#pragma once
// The virtual cell as the main frame finds it: the project's 3D cell window
// in the frame's MDI client, its "3D Image" commands on the frame's router,
// the driver's notices relayed to it, and the project's cell document.
// main() makes one and keeps it for the program's life; the frame's services
// forward to it.
#include "shell/ProjectNeighbours.h"

#include <cstdint>
#include <memory>

class CCellSimFrame;
class QObject;
class CellDriver;
class CellWindowHost;
class CellProjectDocument;

class CellServices final : public ProjectNeighbours
{
public:
    // driver: null for the driver library; host: null for the main frame.
    explicit CellServices(CellDriver *driver = nullptr, CellWindowHost *host = nullptr);
    ~CellServices() override;

    // The project's cell window, or null.
    CCellSimFrame *MainCellFrame() const;
    // The project's cell window is open: programs run only with one.
    bool IsCellWindowOpen() const;
    // The driver's initialisation ended: the model starts again in its mode.
    void ResetCellModel();
    // A driver notice for the cell (data valid during the call).
    bool HasCellWindow() const { return MainCellFrame() != nullptr; }
    void SendCellNotice(const char *word, intptr_t data);
    // Shows and activates the project's cell window.
    void ActivateCellWindow();
    // The frame's "3D Image" commands; once, when the frame exists.
    void WireCommands();
    // A cell file in a view-only window; false when it cannot be shown.
    bool ViewCellFile(const std::string &path, const std::string &title);
    // Another cell file becomes the project's cell, in a new window; the
    // next project save copies it into the project. False when it did not
    // open (the project then has no cell window).
    bool ImportCell(const std::string &path);

    // ProjectNeighbours
    ProjectDocument &Cell() override;
    bool IsCellReplaced() const override;
    void ClearCellReplaced() override;
    void ReadCellHardware() override;

private:
    CCellSimFrame *CommandTarget() const;

    std::unique_ptr<CellWindowHost> m_ownHost;
    CellDriver &m_driver;
    CellWindowHost &m_host;
    std::unique_ptr<CellProjectDocument> m_document;
    bool m_wired = false;
    QObject *m_ribbon = nullptr; // the ribbon whose tab changes are followed
};

// The installed services, or null.
CellServices *TheCellServices();
