/*
 * Builds the window of a main program, a sub-program or a task and decides whether it may close.
 * The constructor takes the kind from the services, creates the view and the document, and
 * registers main and sub-program frames there, where other frames look up the main one to place
 * themselves beside it. Only a main program gets the tool bar, whose clicks become command codes
 * for EditCommand. Main and sub-program windows really close, while a task window is emptied and
 * hidden for its next use.
 */
#include "programs/ProgramFrame.h"

#include "platform/core/Cp1252.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/Printing.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramDoc.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QPageLayout>
#include <QPrinter>
#include <QTimer>
#include <QToolBar>

namespace {

struct ToolButton
{
    int id;
    int code;      // for the Yaskawa arm when it differs
    int otherCode; // for every other system type
    bool advanced; // needs user level 2 or more
};

// In tool bar order; 0 marks a separator.
const ToolButton kButtons[] = {
    {CProgramFrame::IdOpenGripper, 2, 2, false},  {CProgramFrame::IdCloseGripper, 3, 3, false},
    {CProgramFrame::IdGoToPosition, 5, 5, false}, {CProgramFrame::IdGoLinear, 98, 8, true},
    {CProgramFrame::IdGoCircular, 103, 11, true}, {0, 0, 0, false},
    {CProgramFrame::IdIfJump, 50, 50, true},      {CProgramFrame::IdSetVariable, 48, 48, true},
    {CProgramFrame::IdRunProgram, 63, 63, true},  {0, 0, 0, false},
    {CProgramFrame::IdIfInput, 30, 30, false},    {CProgramFrame::IdOnInputInt, 36, 36, true},
    {CProgramFrame::IdTurnOn, 40, 40, false},     {CProgramFrame::IdTurnOff, 41, 41, false},
};

const ToolButton *FindButton(int id)
{
    // Separators are passed over, so id 0 finds no button.
    for (const ToolButton &b : kButtons)
        if (b.id != 0 && b.id == id)
            return &b;
    return nullptr;
}

} // namespace

CProgramFrame::CProgramFrame(ProgramServices &services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(services)
    , m_kind(services.NextProgramKind())
    , m_lineNumbers(services.LineNumberChoice())
{
    // The frame then stays without view and document and IsCreated() stays false, which is why
    // other methods test m_view first.
    if (m_kind < kMainProgram || m_kind > kTaskWindow) {
        AppMessageBox("Undefined Program Type!", services.Settings().GetApplicationName(),
                      BoxIcon::None);
        return;
    }
    // The view is a child widget, deleted by the base class after the members are gone, so the
    // document's plain pointer to it stays valid for the document's whole life.
    m_view = new CProgramView(services, *this, this);
    setCentralWidget(m_view);
    m_document = std::make_unique<CProgramDoc>(m_view);
    switch (m_kind) {
    case kMainProgram:
        services.SetMainProgramFrame(this);
        CreateToolBar();
        setProperty("windowTag", QString::fromLatin1(Tag()));
        break;
    case kSubProgram:
        services.SetSubProgramFrame(this);
        break;
    default:
        break;
    }
    // Set last, so that moveEvent reports no move to the host while the window is still being
    // built.
    m_created = true;
}

CProgramFrame::~CProgramFrame()
{
    // A task window is only hidden on close, so its points go here; for a sub-program that was
    // closed before, the flag in DeleteOwnPoints makes this do nothing.
    if (m_kind == kSubProgram || m_kind == kTaskWindow)
        DeleteOwnPoints();
    // Another frame may have registered in the meantime, so the entry is cleared only while it
    // still names this one.
    if (m_services.MainProgramFrame() == this)
        m_services.SetMainProgramFrame(nullptr);
    if (m_services.SubProgramFrame() == this)
        m_services.SetSubProgramFrame(nullptr);
}

void CProgramFrame::CreateToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName("ProgramToolBar101");
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setAllowedAreas(Qt::TopToolBarArea);
    const ProgramHost &host = m_services.Host();
    for (const ToolButton &b : kButtons) {
        if (b.id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        // In code page 1252 each character is one byte, so the cut at 80 cannot split one.
        const std::string mini = host.commandHint(b.id, true).substr(0, 80);
        QAction *action = m_toolBar->addAction(platform::FromCp1252(mini));
        action->setData(b.id);
        action->setToolTip(platform::FromCp1252(mini));
        action->setStatusTip(platform::FromCp1252(host.commandHint(b.id, false)));
        const int id = b.id;
        connect(action, &QAction::triggered, this, [this, id] {
            // Asked again at the click, since the button's look can be up to one timer period
            // behind the host's state.
            if (IsButtonEnabled(id))
                m_services.EditCommand(int16_t(ButtonCommand(id)), nullptr);
        });
    }
    // The subroutine list takes the place of the last button.
    m_toolBar->addSeparator();
    m_subroutines = new QComboBox(m_toolBar);
    m_subroutines->setProperty("controlId", IdSubroutineCombo);
    m_subroutines->setMinimumWidth(204);
    m_subroutines->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_toolBar->addWidget(m_subroutines);
    // textActivated comes only from a choice by the user, so refilling the list does not move the
    // current line.
    connect(m_subroutines, &QComboBox::textActivated, this, &CProgramFrame::OnSubroutineSelected);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CProgramFrame::UpdateToolBar);
    // The busy state and the user level are polled ten times a second.
    timer->start(100);
    UpdateToolBar();
}

int CProgramFrame::ButtonCommand(int id) const
{
    const ToolButton *b = FindButton(id);
    if (!b)
        return -1;
    // For IdGoLinear this gives 98 when the system type is 100, and 8 for any other type.
    return m_services.Settings().GetSystemType() == 100 ? b->code : b->otherCode;
}

bool CProgramFrame::IsButtonEnabled(int id) const
{
    const ToolButton *b = FindButton(id);
    if (!b)
        return false;
    const ProgramHost &host = m_services.Host();
    return !host.isBusy() && (!b->advanced || host.userLevel() >= 2);
}

QAction *CProgramFrame::Button(int id) const
{
    if (!m_toolBar)
        return nullptr;
    for (QAction *action : m_toolBar->actions())
        if (action->data().toInt() == id)
            return action;
    return nullptr;
}

void CProgramFrame::UpdateToolBar()
{
    if (!m_toolBar)
        return;
    // Separators and the subroutine list carry no id. Without the test their data would read as 0,
    // which is no button, and the list would be disabled.
    for (QAction *action : m_toolBar->actions())
        if (action->data().isValid())
            action->setEnabled(IsButtonEnabled(action->data().toInt()));
}

void CProgramFrame::ToggleLineNumbers()
{
    m_lineNumbers = m_lineNumbers ? 0 : 1;
    if (m_view)
        m_view->ShowLineNumbers(m_lineNumbers == 1);
    // New frames start with the stored choice. A toggle in a sub-program or task window changes
    // that window alone.
    if (m_kind == kMainProgram)
        m_services.SetLineNumberChoice(m_lineNumbers);
}

void CProgramFrame::FillSubroutineList()
{
    if (!m_subroutines || !m_view)
        return;
    m_subroutines->clear();
    QStringList names;
    // A line with code 51 names a subroutine in its first parameter.
    for (const ProgramLine &line : m_view->Lines())
        if (line.code == 51)
            names << platform::FromCp1252(line.Parameter(0));
    names.sort();
    m_subroutines->addItems(names);
}

void CProgramFrame::OnSubroutineSelected(const QString &name)
{
    if (!m_view)
        return;
    const std::string wanted = platform::ToCp1252(name);
    const ProgramLineList &lines = m_view->Lines();
    // The search goes on after a match, so of two subroutines with the same name the last one
    // becomes current.
    for (int i = 0; i < int(lines.size()); ++i)
        if (lines[size_t(i)].code == 51 && lines[size_t(i)].Parameter(0) == wanted)
            m_view->SetCurrentLine(i);
}

bool CProgramFrame::PrintProgram(const QString &pdfPath)
{
    if (!m_view)
        return false;
    const QString title = windowTitle();
    std::unique_ptr<QPrinter> printer = platform::ui::ChoosePrinter(this, title, pdfPath);
    if (!printer)
        return false;
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setPageMargins(QMarginsF(1, 1, 1, 1), QPageLayout::Inch);
    std::string problem;
    if (platform::ui::PrintTable(*printer, title, *m_view->Grid(), &problem))
        return true;
    // A full disk or a missing folder would otherwise leave a cut PDF unsaid.
    const QString file = printer->outputFileName();
    const std::string target = file.isEmpty() ? platform::ToCp1252(printer->printerName())
                                              : paths::ForMessage(paths::FromQt(file));
    const INIFileService &settings = m_services.Settings();
    // A failure without a reason still gets a sentence, so the box never ends in an empty
    // placeholder.
    if (problem.empty())
        problem = settings.GetText("ApplicationStrings", "PrintListNotDrawn");
    AppMessageBox(FormatLanguageText(settings.GetText("ApplicationStrings", "PrintListFailed"),
                                     {platform::ToCp1252(title), target, problem}),
                  settings.GetApplicationName(), BoxIcon::Stop);
    return false;
}

QRect CProgramFrame::PlaceBeside(const QRect &mainProgram, int16_t kind)
{
    // With the main window at (100, 100) and 800 by 600, a sub-program goes to (120, 120) at the
    // same size. A task window goes to (250, 130) and is 680 by 600, because its left edge moves
    // by 150 but its right edge by only 30.
    if (kind == kSubProgram)
        return mainProgram.translated(20, 20);
    if (kind == kTaskWindow)
        return mainProgram.adjusted(150, 30, 30, 30);
    return mainProgram;
}

QWidget *CProgramFrame::Placement()
{
    // Inside the main frame's MDI area the sub-window is what moves.
    if (auto *host = qobject_cast<QMdiSubWindow *>(parentWidget()))
        return host;
    return this;
}

void CProgramFrame::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_placed)
        return;
    // Set before the checks below, so only the first show places the window. A task window that is
    // hidden and shown again stays where the user left it.
    m_placed = true;
    CProgramFrame *main = m_services.MainProgramFrame();
    if ((m_kind != kSubProgram && m_kind != kTaskWindow) || !main || main == this)
        return;
    QWidget *mainWindow = main->Placement();
    if (mainWindow->isMinimized() || mainWindow->isMaximized())
        return;
    Placement()->setGeometry(PlaceBeside(mainWindow->geometry(), m_kind));
}

void CProgramFrame::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    if (m_kind == kMainProgram && m_created)
        m_services.Host().mainProgramWindowMoved();
}

void CProgramFrame::DeleteOwnPoints()
{
    if (m_pointsDeleted || !m_view)
        return;
    // A sub-program comes here on closing and again from the destructor; the flag keeps the second
    // call from deleting points stored since under the same vector names.
    m_pointsDeleted = true;
    const ProgramHost &host = m_services.Host();
    host.deletePoints(m_view->VectorName(0).c_str());
    host.deletePoints(m_view->VectorName(1).c_str());
}

void CProgramFrame::closeEvent(QCloseEvent *event)
{
    const bool running = m_view && m_view->IsRunning();
    switch (m_kind) {
    case kMainProgram:
        // The host is asked only when nothing runs, because the running test comes first.
        if (running || !m_services.Host().mainProgramWindowClosing()) {
            event->ignore();
            return;
        }
        m_services.SetMainProgramFrame(nullptr);
        break;
    case kSubProgram:
        // A running sub-program refuses to close only while a sub-program frame is registered.
        if (running && m_services.SubProgramFrame()) {
            event->ignore();
            return;
        }
        m_services.SetSubProgramFrame(nullptr);
        DeleteOwnPoints();
        break;
    case kTaskWindow:
        // Refused in every case, because the window object must survive; the code below hides it
        // instead.
        event->ignore();
        if (running) {
            AppMessageBox(m_services.Settings().GetText("ApplicationStrings", "MustStop"),
                          m_services.Settings().GetApplicationName(), BoxIcon::None);
            return;
        }
        // Task windows are kept for the next task: emptied and hidden.
        m_view->SetCurrentLine(0);
        // The current line is set to 0 before and after the clearing, so no index of a removed
        // line is left over.
        m_view->Lines().clear();
        m_view->OnUpdate();
        m_view->SetCurrentLine(0);
        // Told only after the lines are gone, so the host gets a view that is already empty.
        m_services.Host().taskWindowClosed(m_view);
        Placement()->hide();
        return;
    default:
        break;
    }
    event->accept();
}
