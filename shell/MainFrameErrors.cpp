// The driver's errors as the main frame meets them: the reporter's view of
// the frame, and the frame's own answers to an impact and to a controller
// that stopped responding.
#include "shell/MainFrame.h"

#include "operation/ControllerErrorReporter.h"
#include "programs/ProgramView.h"
#include "services/AppBoxes.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrameDriver.h"
#include "shell/NeighbourServices.h"
#include "platform/files/PathHelper.h"

namespace {

class FrameErrorHost final : public ErrorReporterHost
{
public:
    FrameErrorHost(CMainFrame &frame, FrameDriver &driver)
        : m_frame(frame)
        , m_driver(driver)
    {}

    bool hasMainWindow() const override { return !m_frame.IsClosing(); }
    void clearStartUpFlags(bool goesOnInSimulation) override
    {
        if (!theApp)
            return;
        CMyCommandLineInfo &line = theApp->MutableCommandLine();
        const bool projectWaits = (line.m_bLoad || line.m_bRun) && !line.m_strProject.empty()
                                  && paths::FindExisting(line.m_strProject) != theApp->ProjectPath();
        if (projectWaits && goesOnInSimulation && theApp->IsFirstInitialisation()) {
            // The start goes on in simulation, as the error's box says: the
            // project is opened there, but nothing runs or homes on its own.
            line.m_bLoad = 1;
        } else {
            // The user would take the project asked for as open: say it is not.
            if (projectWaits)
                m_frame.Target().post(CMainFrame::kMsgStartProjectDropped, 0, 0,
                                      QByteArray::fromStdString(line.m_strProject));
            line.m_bLoad = 0;
        }
        line.m_bHome = 0;
        line.m_bRun = 0;
    }
    int16_t runMode() const override
    {
        const CProgramView *view = m_frame.GetProgramView();
        return view ? view->RunMode() : 1;
    }
    int16_t driverMode() const override { return m_driver.GetMode(); }
    bool isTeachMode() const override { return m_driver.IsTeachMode() != 0; }
    int16_t homingKind() const override { return m_frame.HomingKind(); }
    bool isDownloadingPositions() const override { return m_frame.IsDownloadingPositions(); }

    void stopCommand() override { m_frame.OnStop(); }
    void postSimulationCommand() override
    {
        // Simulation is refused while the frame is busy: a run or a wait on
        // the lost controller would keep it on-line for ever.
        m_frame.Target().send(appmsg::WM_APP_STOP_ALL_WAIT);
        m_frame.PostCommand(cmd::IDM_SIMULATION);
    }
    void stopAll() override
    {
        // A start-up that ends in an error leaves the driver in some mode or
        // none: the mode pane says which, not the text of before.
        const bool starting = m_frame.IsInitInProgress();
        m_frame.Target().send(appmsg::WM_APP_STOP_ALL_WAIT);
        if (starting)
            m_frame.ShowDriverMode();
    }
    void setNotHomed() override { m_frame.Target().send(appmsg::WM_APP_SET_HOMED, 0); }
    void emergency(bool on) override
    {
        m_frame.Target().send(on ? appmsg::WM_APP_EMERGENCY_ON : appmsg::WM_APP_EMERGENCY_OFF);
    }
    void pendantMode(bool teach) override
    {
        m_frame.Target().send(teach ? appmsg::WM_APP_PENDANT_TEACH : appmsg::WM_APP_PENDANT_AUTO);
    }
    void clearFullHomingDone() override { m_frame.SetHomedOnController(0); }
    void setCellConfigMismatch() override { m_frame.SetVirtualCellMismatch(true); }
    void controlOn() override { m_frame.Target().send(platform::WM_COMMAND, cmd::IDM_CONTROL_ON); }
    void postImpact(int axis, const std::string &text) override
    {
        m_frame.Target().post(appmsg::WM_APP_IMPACT, axis & 0xFF, 0, appmsg::TextPayload(text));
    }
    void postNotResponding(int axis, const std::string &text) override
    {
        m_frame.Target().post(appmsg::WM_APP_NOT_RESPONDING, axis, 0,
                              appmsg::TextPayload(text));
    }
    void forwardToCellManager(const std::string &text, int16_t runMode, int code) override
    {
        m_frame.ForwardErrorToCellManager(text, runMode, code);
    }
    void bringToTop() override
    {
        m_frame.raise();
        m_frame.activateWindow();
    }
    std::string text(const char *section, const char *key) const override
    {
        return CMainFrame::LanguageText(section, key);
    }

private:
    CMainFrame &m_frame;
    FrameDriver &m_driver;
};

} // namespace

std::unique_ptr<ErrorReporterHost> CMainFrame::MakeErrorReporterHost(FrameDriver &driver)
{
    return std::make_unique<FrameErrorHost>(*this, driver);
}

bool CMainFrame::IsDownloadingPositions() const { return m_positionsDownload != 0; }


