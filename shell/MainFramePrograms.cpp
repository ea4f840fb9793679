// The program windows inside the main frame and the editing commands that
// go to the active one.
#include "shell/MainFrame.h"

#include "platform/ui/CommandRouter.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"

#include <QMdiSubWindow>

CProgramFrame *CMainFrame::ActiveProgramFrame() const
{
    // The active sub-window wins if it holds a program frame. If it holds another kind of window,
    // the cast gives null and the last program frame used is tried instead.
    if (m_client) {
        if (QMdiSubWindow *active = m_client->activeSubWindow()) {
            if (auto *frame = qobject_cast<CProgramFrame *>(active->widget()))
                return frame;
        }
    }
    // A hidden task window no longer takes the editing commands.
    if (m_lastProgramFrame && !m_lastProgramFrame->isHidden())
        return m_lastProgramFrame;
    return nullptr;
}

CProgramView *CMainFrame::ActiveProgramView() const
{
    CProgramFrame *frame = ActiveProgramFrame();
    return frame ? frame->View() : nullptr;
}

void CMainFrame::AddProgramWindow(CProgramFrame *frame, const QString &title)
{
    if (!frame || !m_client)
        return;
    frame->setWindowTitle(title);
    // addSubWindow() wraps the frame in a new sub-window that becomes its parent, so placing,
    // showing and activating work on host as well.
    QMdiSubWindow *host = m_client->addSubWindow(frame);
    host->setWindowIcon(windowIcon());
    if (frame->Kind() == kMainProgram) {
        PlaceProgramFrame(host);
        SetProgramFrame(frame);
    }
    frame->show();
    host->show();
    m_client->setActiveSubWindow(host);
    // Must come before the refresh, whose update handlers look up the active program view and may
    // fall back on this pointer.
    m_lastProgramFrame = frame;
    m_router->refresh();
}

void CMainFrame::WireEditCommands()
{
    using platform::ui::CommandState;
    // Needs m_client and m_router to exist already. Qt also sends a null window when none is
    // active; that, or a window of another kind, leaves the last program frame unchanged.
    connect(m_client, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *window) {
        if (auto *frame = window ? qobject_cast<CProgramFrame *>(window->widget()) : nullptr)
            m_lastProgramFrame = frame;
    });
    const int ids[] = {cmd::ID_EDIT_COPY,      cmd::ID_EDIT_CUT,       cmd::ID_EDIT_PASTE,
                       cmd::ID_EDIT_FIND,      cmd::ID_EDIT_FIND_NEXT, cmd::ID_EDIT_COMMENT,
                       cmd::ID_EDIT_GOTO_LINE, cmd::ID_EDIT_LINE};
    for (const int id : ids) {
        m_router->setHandler(id, [this, id] {
            // The view is looked up when the command runs, not when it is wired, so one handler
            // serves whichever program is active then.
            if (CProgramView *view = ActiveProgramView())
                view->Execute(id);
        });
        m_router->setUpdate(id, [this, id](CommandState &s) {
            const CProgramView *view = ActiveProgramView();
            s.enabled = view && view->IsCommandEnabled(id);
        });
    }
}
