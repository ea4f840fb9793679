/*
 * Puts a tool bar around the charts view and turns its commands into calls on that view, the
 * dialogs and the printing helpers. The constructor builds the actions first, then the view with
 * its callbacks, then the connections and a timer that keeps the buttons in step with the host's
 * state. Printing runs in two steps that share the view's print axis: a dialog sets it, then
 * PrintChosenChart draws it. A close by the user hides and resets the window, while a close by the
 * program stops the recording.
 */
#include "operation/ChartsFrame.h"

#include "operation/ChartsDialogs.h"
#include "operation/GridFit.h"
#include "operation/TextFormat.h"
#include "platform/charts/ChartSurface.h"
#include "platform/core/Cp1252.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/Printing.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

namespace {

QString Q(const std::string &text) { return platform::FromMessageText(text); }

enum : int {
    kStartChart = 32936,
    kStopChart = 32937,
    kOptions = 32938,
    kLegend = 32941,
    kHistory = 32988,
    kPrintCharts = 32990,
    kPrePrintCharts = 32991,
};

} // namespace

CChartsFrame::CChartsFrame(ChartsHost &host, QWidget *mainFrame,
                           CChartsView::SurfaceFactory factory)
    : QMainWindow(mainFrame, Qt::Window)
    , m_host(host)
    , m_mainFrame(mainFrame)
{
    setObjectName(QStringLiteral("CHARTS"));
    setWindowTitle(QStringLiteral("Charts"));
    if (!factory)
        factory = [](QWidget *parent) { return platform::charts::CreateChartSurface(parent); };
    auto *toolBar = addToolBar(QStringLiteral("Charts"));
    toolBar->setMovable(false);
    toolBar->setIconSize(QSize(16, 16));
    AddCommand(kStartChart, "StartChart", QStyle::SP_MediaPlay);
    AddCommand(kStopChart, "StopChart", QStyle::SP_MediaStop);
    toolBar->addAction(action(kStartChart));
    toolBar->addAction(action(kStopChart));
    toolBar->addSeparator();
    toolBar->addAction(AddCommand(kOptions, "Options", QStyle::SP_FileDialogDetailedView));
    toolBar->addAction(AddCommand(kHistory, "History", QStyle::SP_DialogOpenButton));
    toolBar->addAction(AddCommand(kLegend, "Legend", QStyle::SP_MessageBoxInformation));
    toolBar->addSeparator();
    toolBar->addAction(AddCommand(kPrintCharts, "PrintCharts", QStyle::SP_DriveFDIcon));
    toolBar->addAction(
        AddCommand(kPrePrintCharts, "PrePrintCharts", QStyle::SP_FileDialogContentsView));

    // The view works on this frame's own m_history, and it must exist before RefreshCommands first
    // asks whether a recording runs.
    m_view = new CChartsView(host, m_history, std::move(factory), this);
    m_view->setCaption = [this](const QString &caption) { setWindowTitle(caption); };
    m_view->bringToTop = [this] { gridfit::HostOf(this)->raise(); };
    m_view->showNotice = [this](const std::string &message, const std::string &title) {
        // A notice of another recording says what this one's says.
        if (auto *shown = qobject_cast<CDlgMyMsgBox *>(m_notice.data());
            shown && shown->message() != Q(message))
            delete shown;
        // m_notice turns null when the box is deleted, above or by its own closing. A box with the
        // same message is kept and only raised again.
        if (!m_notice) {
            m_notice = new CDlgMyMsgBox(m_mainFrame ? m_mainFrame : this, Q(message), Q(title));
            m_notice->setWindowFlag(Qt::Window);
        }
        m_notice->show();
        m_notice->raise();
    };
    m_view->closeNotice = [this] {
        if (m_notice)
            delete m_notice.data();
    };
    setCentralWidget(m_view);
    connect(action(kStartChart), &QAction::triggered, this, [this] { OnStartChart(); });
    connect(action(kStopChart), &QAction::triggered, this, [this] { OnStopChart(); });
    connect(action(kOptions), &QAction::triggered, this, [this] { OnOptions(); });
    connect(action(kHistory), &QAction::triggered, this, [this] { OnHistory(); });
    connect(action(kLegend), &QAction::triggered, this, [this] { OnLegend(); });
    connect(action(kPrintCharts), &QAction::triggered, this, [this] { OnPrintCharts(); });
    connect(action(kPrePrintCharts), &QAction::triggered, this, [this] { OnPrePrintCharts(); });
    // The modes and the homed state change elsewhere; the buttons follow.
    m_refresh = new QTimer(this);
    connect(m_refresh, &QTimer::timeout, this, [this] { RefreshCommands(); });
    // A change of mode or homing shows on the buttons after about 300 ms at the latest while the
    // event loop runs.
    m_refresh->start(300);
    RefreshCommands();
    resize(900, 600);
}

// The notice is a child of the main frame when there is one, so Qt would not delete it along with
// this window.
CChartsFrame::~CChartsFrame()
{
    if (m_notice)
        delete m_notice.data();
}

// One hint key gives two texts: "StartChart" looks up "MiniStartChart" for the button and its tool
// tip, and "StartChart" for the status bar. The id becomes the object name too, so the action can
// be found as "32936".
QAction *CChartsFrame::AddCommand(int id, const char *hintKey, int icon)
{
    auto *a = new QAction(style()->standardIcon(QStyle::StandardPixmap(icon)),
                          Q(m_host.text("HintText", (std::string("Mini") + hintKey).c_str())),
                          this);
    // A tool tip holds at most 79 characters.
    a->setToolTip(a->text().left(79));
    a->setStatusTip(Q(m_host.text("HintText", hintKey)));
    a->setData(id);
    a->setObjectName(QString::number(id));
    m_actions.emplace_back(id, a);
    return a;
}

// Gives null for an id that was not added; callers that use the result directly must pass one the
// constructor registered.
QAction *CChartsFrame::action(int id) const
{
    for (const auto &[key, a] : m_actions)
        if (key == id)
            return a;
    return nullptr;
}

void CChartsFrame::RefreshCommands()
{
    // Simulation is enough by itself; on-line mode also needs a homed robot.
    const bool can = m_host.isSimulationMode() || (m_host.isOnLineMode() && m_host.isRobotHomed());
    const bool recording = m_view->running() == 1;
    for (int id : {kStartChart, kStopChart}) {
        QAction *a = action(id);
        a->setEnabled(can);
        a->setCheckable(true);
        // A click toggles a checkable action by itself, so the mark is set again from the view's
        // real state, and one of the two buttons is checked. setChecked does not emit triggered,
        // so this starts no command.
        a->setChecked(id == kStartChart ? recording : !recording);
    }
    action(kHistory)->setEnabled(!recording);
}

void CChartsFrame::ResetCharts()
{
    m_view->SetupCharts(1);
    m_history.fileName = "Untitled.his";
}

void CChartsFrame::OnStartChart()
{
    m_view->StartCharts();
    // Refreshing here shows the new state at once instead of at the next timer tick.
    RefreshCommands();
}

void CChartsFrame::OnStopChart()
{
    m_view->StopCharts();
    RefreshCommands();
}

void CChartsFrame::OnOptions()
{
    // The dialog holds references to the view and the history settings, so nothing has to be
    // copied back after it closes.
    CDlgChartsProp dialog(m_host, *m_view, m_history, this);
    dialog.exec();
    RefreshCommands();
}

void CChartsFrame::OnLegend()
{
    DlgChatrsLegend dialog(m_host, this);
    dialog.exec();
}

void CChartsFrame::OnHistory()
{
    // The button is disabled only at a refresh and this method is public, so the running recording
    // is checked again here.
    if (m_view->running() == 1)
        return;
    // Where recordings go: the folder of the recording's file.
    const std::string recording = charts::RecordingPath(
        m_history.fileName.empty() ? std::string("Untitled.his") : m_history.fileName,
        m_host.recordingFolder());
    // A relative name is joined to the recording folder first: "Untitled.his" with "/rec" opens
    // the chooser in "/rec", while an absolute name opens its own folder.
    const std::string folder = paths::FromQt(QFileInfo(paths::ToQt(recording)).absolutePath());
    const std::string path =
        m_host.chooseFile(this, m_host.text("ApplicationStrings", "HistoryFiles"),
                          "History Files (*.his)", folder);
    if (!path.empty())
        m_view->ShowHistory(path);
    RefreshCommands();
}

// Stores the choice in the view for PrintChosenChart; on false the view's print axis is left as it
// was.
bool CChartsFrame::ChooseChartToPrint()
{
    CDlgChartToPrint dialog(m_host, m_view, this);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen() < 0)
        return false;
    m_view->setPrintAxis(dialog.chosen());
    return true;
}

bool CChartsFrame::PrintChosenChart(QPagedPaintDevice &printer)
{
    // Paired with EndPrinting below, which is reached even when the painter cannot begin or the
    // drawing fails.
    m_view->BeginPrinting();
    QPainter painter;
    bool ok = painter.begin(&printer);
    if (ok) {
        // The painter's origin already lies at the corner of the printable area, so only the size
        // is used; keeping the offset would count the margins twice.
        const QRect page = printer.pageLayout().paintRectPixels(printer.logicalDpiX());
        ok = m_view->DrawForPrint(painter, QRect(QPoint(0, 0), page.size()));
        painter.end();
    }
    m_view->EndPrinting();
    return ok;
}

QString CChartsFrame::DocumentTitle() const
{
    // The caption shows the hover text while the mouse is over a chart: the
    // printed document keeps the charts document's own name.
    const std::string title = m_host.text("ApplicationStrings", "Charts");
    return title.empty() ? QStringLiteral("Charts") : Q(title);
}

void CChartsFrame::OnPrintCharts(const QString &pdfPath)
{
    if (!ChooseChartToPrint())
        return;
    std::unique_ptr<QPrinter> printer =
        platform::ui::ChoosePrinter(this, DocumentTitle(), pdfPath);
    if (!printer) {
        // No printer was chosen, so the axis set by the dialog is taken back.
        m_view->setPrintAxis(-1);
        return;
    }
    // Through the shared save: an earlier file stays whole when the new one
    // cannot be written.
    std::string problem;
    if (platform::ui::PrintPages(
            *printer, [this](QPagedPaintDevice &device) { return PrintChosenChart(device); },
            problem))
        return;
    const QString file = printer->outputFileName();
    // A print to a file is reported by its file name, one to a device by the printer's name.
    SayNotPrinted(file.isEmpty() ? printer->printerName() : file, problem);
}

void CChartsFrame::SayNotPrinted(const QString &where, std::string problem)
{
    // A failure without a reason of its own is reported as a chart that was not drawn.
    if (problem.empty())
        problem = m_host.text("ApplicationStrings", "ChartNotDrawn");
    m_host.messageBox(this,
                      charts::FormatText(m_host.text("ApplicationStrings", "ChartNotPrinted"),
                                         {paths::ForMessage(paths::FromQt(where)), problem}),
                      ChartsIcon::Error, kChartsOk);
}

void CChartsFrame::OnPrePrintCharts()
{
    if (!ChooseChartToPrint())
        return;
    // Kept in a local because the drawing function sets it anew at each call, so a repeated pass
    // draws the same chart whatever the view's axis was left at.
    const int axis = m_view->printAxis();
    QString where;
    std::string problem;
    const bool printed = platform::ui::PreviewPrint(
        this, DocumentTitle(),
        [this, axis](QPagedPaintDevice &device) {
            m_view->setPrintAxis(axis);
            return PrintChosenChart(device);
        },
        where, problem);
    m_view->setPrintAxis(-1);
    if (!printed)
        SayNotPrinted(where, problem);
}

void CChartsFrame::closeEvent(QCloseEvent *event)
{
    // Qt marks a close that comes from the window system as spontaneous; one made by calling
    // close() in the program is not.
    if (!event->spontaneous()) {
        // The program is closing: the recording ends with it.
        m_view->StopCharts();
        QMainWindow::closeEvent(event);
        // When the frame sits inside another window, that window would stay behind empty, so it is
        // hidden too.
        if (QWidget *host = gridfit::HostOf(this); host != this)
            host->hide();
        return;
    }
    // Ignoring the event keeps the window from being closed; CloseByUser hides it instead.
    event->ignore();
    CloseByUser();
}

bool CChartsFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The close box of the sub-window around the frame is the user's close.
    if (event->type() == QEvent::Close && watched == parentWidget()) {
        event->ignore();
        CloseByUser();
        // Returning true keeps the event from the sub-window, which would otherwise carry out its
        // own close.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The frame is kept: it is hidden and its charts start afresh.
void CChartsFrame::CloseByUser()
{
    QWidget *shown = gridfit::HostOf(this);
    // Hiding alone would keep a minimised or maximised state for the next show, so it is cleared
    // first.
    shown->showNormal();
    shown->hide();
    // Unlike ResetCharts, this leaves the history file name as it is.
    m_view->SetupCharts(1);
}
