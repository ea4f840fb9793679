#include "shell/MainFrameProgramHost.h"

#include "shell/KestraneApp.h"
#include "shell/MainFrame.h"
#include "shell/MainFrameDriver.h"
#include "shell/MainRibbon.h"

#include <QApplication>

QWidget *FrameProgramHost::mainWindow() const
{
    return m_app.MainFrame();
}

bool FrameProgramHost::isBusy() const
{
    const CMainFrame *frame = m_app.MainFrame();
    return frame && frame->IsBusy();
}

int16_t FrameProgramHost::userLevel() const
{
    const CMainFrame *frame = m_app.MainFrame();
    return frame ? frame->Level() : int16_t(0);
}

bool FrameProgramHost::isInsertMode() const
{
    const CMainFrame *frame = m_app.MainFrame();
    return frame && frame->IsInsertMode();
}

void FrameProgramHost::toggleInsertMode()
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->ToggleInsertMode();
}

void FrameProgramHost::setStatusText(int pane, const std::string &text)
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->SetStatusText(pane, text);
}

void FrameProgramHost::setProjectModified()
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->SetProjectModified(1);
}

bool FrameProgramHost::isStationDriverMode() const
{
    return m_app.IsStationDriverMode();
}

std::string FrameProgramHost::commandHint(int id, bool mini) const
{
    return mini ? GetToolTipText(id) : GetMessageString(id);
}

int FrameProgramHost::getConfig(ConfigData &out) const
{
    return m_driver.GetConfig(out);
}

int FrameProgramHost::deletePoints(const char *vector) const
{
    return m_driver.DeletePoint(vector, -1);
}

int FrameProgramHost::nextPoint(const char *vector, int16_t point, int16_t *next) const
{
    return m_driver.GetNextPoint(vector, point, next);
}

void FrameProgramHost::beep() const
{
    QApplication::beep();
}
