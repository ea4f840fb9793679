// Program lines the user did not open as a program: a subroutine named by
// Stop, an outside controller or an input interrupt, and the lines of a
// RunProgram command or of the cell manager. They run at the top of the
// stopped main program or in task windows made on demand and reused.
#include "shell/MainFrame.h"

#include "platform/core/Cp1252.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrameProgramHost.h"

#include <iterator>
#include <new>

namespace {

constexpr int16_t kCodeSetSubroutine = 51;
constexpr int16_t kCodeReturnSubroutine = 52;
constexpr int16_t kCodeCallSubroutine = 53;
constexpr int16_t kCodeRemark = 44;
constexpr int16_t kCodeEndProgram = 95;

ProgramServices *Programs() { return theApp ? theApp->Programs() : nullptr; }

ProgramLine MakeLine(int16_t code, const std::string *parameter)
{
    ProgramLine line;
    line.code = code;
    if (parameter) {
        line.SetParameter(0, *parameter);
        line.count = 1;
    }
    return line;
}

// Shows a hidden or minimised task window again, on top.
void ShowTaskWindow(CMainFrame &frame, CProgramFrame *program)
{
    QWidget *host = frame.ArrangedHost(program);
    program->show();
    if (host) {
        host->showNormal();
        host->raise();
        host->update();
    }
}

} // namespace

void CMainFrame::OnRunGenerated(int runKind, const QByteArray &request)
{
    ProgramRunRequest copy;
    if (!appmsg::DecodeRunRequest(request, &copy)) {
        if (theApp)
            theApp->Log().Printf(1, "Refused a run request of %d bytes\n",
                                 static_cast<int>(request.size()));
        return;
    }
    RunSubProgram(runKind, copy.name, "LDRX", copy.lines);
}

void CMainFrame::SendRunRequest(int runKind, const ProgramRunRequest &request)
{
    m_target->send(appmsg::WM_APP_RUN_GENERATED, runKind, 0, appmsg::RunRequestPayload(request));
}

int CMainFrame::RunSubroutine(const std::string &name)
{
    ProgramRunRequest request;
    request.name = name;
    if (!ExtractSubroutine(name, request.lines))
        return 0;
    SendRunRequest(appmsg::kRunOneCycle, request);
    return 1;
}

int CMainFrame::ExtractSubroutine(const std::string &name, ProgramLineList &lines) const
{
    ProgramServices *programs = Programs();
    CProgramFrame *main = programs ? programs->MainProgramFrame() : nullptr;
    const CProgramView *view = main ? main->View() : nullptr;
    if (!view)
        return 0;
    const ProgramLineList &program = view->Lines();
    lines.clear();

    // The body of the first subroutine of that name, without its own
    // SetSubroutine and ReturnSubroutine lines.
    bool started = false;
    bool ended = false;
    for (const ProgramLine &line : program) {
        if (!started) {
            started = line.code == kCodeSetSubroutine && line.Parameter(0) == name;
            continue;
        }
        if (line.code == kCodeReturnSubroutine) {
            ended = true;
            break;
        }
        lines.push_back(line);
    }
    if (!ended) {
        lines.clear();
        return 0;
    }

    // Every other subroutine whole, so that the body's calls find them.
    bool inBlock = false;
    bool skipped = false;
    for (const ProgramLine &line : program) {
        if (line.code == kCodeSetSubroutine) {
            inBlock = true;
            skipped = line.Parameter(0) == name;
            if (!skipped)
                lines.push_back(line);
        } else if (line.code == kCodeReturnSubroutine) {
            if (inBlock && !skipped)
                lines.push_back(line);
            inBlock = false;
            skipped = false;
        } else if (inBlock && !skipped) {
            lines.push_back(line);
        }
    }
    return 1;
}

int CMainFrame::RunSubProgram(int runKind, const std::string &name, const std::string &vectorPrefix,
                              const ProgramLineList &lines)
{
    if (runKind == appmsg::kRunNothing)
        return 0;
    try {
        ProgramServices *programs = Programs();
        if (!programs)
            return 0;

        // A subroutine call while the program stands stopped runs at its top.
        CProgramView *current = GetProgramView();
        if (current && current->RunMode() == CProgramView::kStopped && lines.empty()
            && runKind != appmsg::kRunOneCycleInTask) {
            current->RemoveMarkedBlock();
            const std::string &begin =
                g_iniService ? g_iniService->GetRemarkBeginAutoCode() : std::string();
            const std::string &end =
                g_iniService ? g_iniService->GetRemarkEndAutoCode() : std::string();
            const ProgramLine block[] = {
                MakeLine(kCodeRemark, &begin), MakeLine(kCodeCallSubroutine, &name),
                MakeLine(kCodeEndProgram, nullptr), MakeLine(kCodeRemark, &end)};
            ProgramLineList &program = current->Lines();
            program.insert(program.begin(), std::begin(block), std::end(block));
            // A run that stopped in a subroutine comes back to its Call where
            // it now stands, whether this run ends or fails half-way.
            current->KeepSavedLines(0, int(std::size(block)));
            current->OnUpdate();
            current->SetCurrentLine(0);
            m_lastGeneratedView = current;
            current->RunCurrentLine(static_cast<int16_t>(runKind));
            return 1;
        }

        ProgramLineList run = lines;
        if (run.empty() && !ExtractSubroutine(name, run)) {
            raise();
            activateWindow();
            AppMessageBox(g_iniService ? g_iniService->GetText("ApplicationStrings", "IllegSeq")
                                       : std::string("IllegSeq"),
                          GetApplicationName(), BoxIcon::Stop);
            return 0;
        }
        if (!theApp || !theApp->GetProgramTemplate())
            return 0;

        const std::string vectorA = vectorPrefix + "A";
        const std::string vectorB = vectorPrefix + "B";
        programs->SetNextVectorNames(vectorA, vectorB);
        const QString title = platform::FromCp1252(name);
        CTaskManager &tasks = programs->TaskManager();
        CProgramView *view = dynamic_cast<CProgramView *>(tasks.FindIdleTask());
        if (view) {
            // The window keeps the names it was made with unless told: a
            // task of another prefix would move to the wrong points.
            view->SetVectorNames(vectorA, vectorB);
            view->Frame().setWindowTitle(title);
            ShowTaskWindow(*this, &view->Frame());
            tasks.SetTaskRunning(view, 1);
        } else {
            const int16_t kindBefore = programs->NextProgramKind();
            programs->SetNextProgramKind(kTaskWindow);
            auto *program = qobject_cast<CProgramFrame *>(theApp->OpenProgramDocument(""));
            // Whoever opens the next program window expects the main kind.
            programs->SetNextProgramKind(kindBefore);
            if (!program)
                return 0;
            program->setWindowTitle(title);
            view = program->View();
            if (!view)
                return 0;
            ShowTaskWindow(*this, program);
            tasks.AddTask(view);
        }

        view->Lines() = run;
        view->OnUpdate();
        view->SetCurrentLine(0);
        if (runKind == appmsg::kRunLoadStopped) {
            view->Stop(1);
            SetBusy(false);
        } else {
            const int mode = runKind == appmsg::kRunOneCycleInTask ? appmsg::kRunOneCycle : runKind;
            m_lastGeneratedView = view;
            view->RunCurrentLine(static_cast<int16_t>(mode));
        }
        return 1;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

// A task window that was closed after its run is idle: the next request
// takes it, with a fresh run state.
void FrameProgramHost::taskWindowClosed(CProgramView *view)
{
    if (!view)
        return;
    view->ResetRunState();
    if (ProgramServices *programs = Programs())
        programs->TaskManager().SetTaskIdle(view);
}
