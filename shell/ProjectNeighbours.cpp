#include "shell/ProjectNeighbours.h"

#include "platform/files/FileKind.h"
#include "platform/files/AtomicFile.h"
#include "platform/core/MessageBoxService.h"
#include "platform/files/PathHelper.h"
#include "services/INIFileService.h"

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>

bool ProjectDocument::Open(const std::string &path)
{
    // Without a window a new document holds nothing: it counts as none.
    m_open = !path.empty();
    m_path = m_open ? paths::FindExisting(path) : std::string();
    return true;
}

void ProjectDocument::Close()
{
    m_open = false;
    m_path.clear();
}

bool ProjectDocument::Save(const std::string &path)
{
    if (!m_open)
        return false;
    const std::string target = paths::FindForWrite(path);
    // With the error argument a target that does not exist yet gives false instead of throwing,
    // and the copy goes ahead.
    std::error_code error;
    if (std::filesystem::equivalent(m_path, target, error))
        return paths::FileExists(m_path);
    std::string bytes;
    // Cleared so the message cannot report an older failure; EIO serves when the helpers set no
    // errno.
    errno = 0;
    if (!files::ReadWhole(m_path, &bytes) || !files::WriteReplacing(target, bytes, 0644)) {
        const int reason = errno != 0 ? errno : EIO;
        platform::MessageBox(g_iniService ? g_iniService->GetApplicationName() : "Tavmoren V10",
                             "Cannot save: " + paths::ForMessage(path) + ": "
                                 + std::strerror(reason) + ".",
                             platform::BoxIcon::Stop);
        return false;
    }
    // Reached only after a complete write, so a failed save keeps the old source.
    m_path = target;
    return true;
}

namespace {
ProjectNeighbours *g_installed = nullptr;
PositionsSide *g_positions = nullptr;
} // namespace

ProjectDocument &ProjectNeighbours::Positions()
{
    return g_positions ? g_positions->Document() : m_positions;
}

void ProjectNeighbours::ReloadPositions()
{
    if (g_positions)
        g_positions->ReloadPanel();
}

void ProjectNeighbours::ArrangePositionPanel()
{
    if (g_positions)
        g_positions->ArrangePanel();
}

void SetPositionsSide(PositionsSide *side) { g_positions = side; }

ProjectNeighbours &ProjectSide()
{
    // Built on first use and kept, so its documents survive while another object is installed.
    static ProjectNeighbours standIn;
    return g_installed ? *g_installed : standIn;
}

void SetProjectNeighbours(ProjectNeighbours *neighbours) { g_installed = neighbours; }
