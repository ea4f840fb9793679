/*
 * Keeps the state that the program windows and command dialogs share, and carries a command from
 * its table to a line in a program. Construction lends the command list to the settings object and
 * registers the dialogs; destruction takes the list back. New or edited lines go into the
 * sub-program's view if there is one, otherwise the main program's, and mark the project as
 * modified. Window creation passes the kind through a shared member that has to be set before the
 * frame is built.
 */
#include "programs/ProgramServices.h"

#include "programs/DlgRobotLinks.h"
#include "programs/DlgVision.h"
#include "programs/FlowIoDialogs.h"
#include "programs/ProgramDoc.h"
#include "programs/MotionDialogs.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramView.h"
#include "programs/TaskView.h"
#include "services/INIFileService.h"

#include <QApplication>

#include <algorithm>

ProgramServices *g_programServices = nullptr;

ProgramServices::ProgramServices(INIFileService &settings, ProgramHost &host)
    : m_settings(settings)
    , m_host(host)
    , m_commands(settings)
    , m_taskManager(
          [this]() -> TaskView * {
              // Looked up on each call, since the main frame is set after construction and may
              // change or be null.
              CProgramView *view = m_mainFrame ? m_mainFrame->View() : nullptr;
              return dynamic_cast<TaskView *>(view);
          },
          [this] {
              ConfigData config;
              return m_host.getConfig(config) ? int(config.digitalOutputs) : 0;
          })
{
    // The settings object gets a pointer to a list owned here, so the destructor has to replace it
    // with null.
    m_settings.SetCommandList(&m_commands.List());
    g_programServices = this;
    RegisterFlowAndIoDialogs(*this);
    RegisterMotionDialogs();
    RegisterRobotLinkDialogs();
    RegisterDeviceDialogs();
}

ProgramServices::~ProgramServices()
{
    m_settings.SetCommandList(nullptr);
    // A newer instance may have taken over the global pointer; it then stays.
    if (g_programServices == this)
        g_programServices = nullptr;
}

int ProgramServices::BuildCommandList()
{
    CommandTable::Context context;
    context.hasMainWindow = m_host.mainWindow() != nullptr;
    context.userLevel = m_host.userLevel();
    context.stationDriverMode = m_host.isStationDriverMode();
    return m_commands.BuildCommandList(context);
}

int ProgramServices::InsertCommandByName(const std::string &text)
{
    const int code = m_commands.FindByMnemonic(text);
    if (code < 0)
        return 0;
    EditCommand(int16_t(code), nullptr);
    return 1;
}

std::string ProgramServices::LineText(const ProgramLine &line) const
{
    char text[260];
    if (m_settings.GetCommandLineText(line, text, sizeof text))
        return text;
    char illegal[63];
    m_settings.GetText("ApplicationStrings", "IllegCmd", illegal, sizeof illegal);
    return illegal;
}

void ProgramServices::SetNextVectorNames(const std::string &a, const std::string &b)
{
    m_nextVectors[0] = a.substr(0, 63);
    m_nextVectors[1] = b.substr(0, 63);
}

CProgramFrame *ProgramServices::CreateProgramFrame(int16_t kind, QWidget *parent)
{
    // The frame's constructor takes no kind argument, so this has to be stored before the frame is
    // built.
    m_nextKind = kind;
    auto *frame = new CProgramFrame(*this, parent);
    if (!frame->IsCreated()) {
        delete frame;
        return nullptr;
    }
    return frame;
}

CProgramView *ProgramServices::GetProgramView() const
{
    if (m_subFrame)
        return m_subFrame->View();
    return m_mainFrame ? m_mainFrame->View() : nullptr;
}

void ProgramServices::InsertEditedLine(const ProgramLine &line)
{
    CProgramView *view = GetProgramView();
    if (!view)
        return;
    ProgramLineList &lines = view->Lines();
    const int current = view->GetCurrentLine();
    // At or past the end there is no line to replace, so the new one is inserted even outside
    // insert mode.
    if (m_host.isInsertMode() || current >= int(lines.size())) {
        if (!ProgramHasRoomFor(lines, 1))
            return;
        const int at = std::clamp(current, 0, int(lines.size()));
        lines.insert(lines.begin() + at, line);
        view->KeepSavedLines(at, 1);
        view->OnUpdate();
        view->SetCurrentLine(at + 1);
    } else {
        lines[size_t(std::max(current, 0))] = line;
        view->OnUpdate();
        view->SetCurrentLine(std::max(current, 0));
    }
    m_host.setProjectModified();
}

// --- flow2 --------------------------------------------------------------------

void ProgramServices::AddMessageLine(const std::string &date, const std::string &time,
                                     const std::string &text)
{
    m_messageLines.push_back(MessageLine{date, time, text});
    // A limit of zero or below still keeps the newest line.
    const size_t keep = size_t(std::max<int>(1, m_settings.Settings().msgLines));
    if (m_messageLines.size() > keep)
        m_messageLines.erase(m_messageLines.begin(),
                             m_messageLines.begin() + std::ptrdiff_t(m_messageLines.size() - keep));
}
