/*
 * Creates the operation windows, keeps track of them and passes changes of the stored points
 * between them. The project's positions document is owned here, while its frame and the tool
 * windows are held as QPointers, which turn null when Qt deletes the widget, so methods test them
 * before use. Reloads run both ways: the document calls back to reload the teach panel, and the
 * teach panel calls back to reload the document. Frames are handed to the host, which may wrap
 * them in an MDI subwindow, so deleting, sizing and visibility tests go through HostOf.
 */
#include "operation/OperationWindows.h"

#include "operation/DlgEditPosition.h"
#include "operation/DlgHardwareSetup.h"
#include "operation/DlgMMove.h"
#include "operation/OperationDriver.h"
#include "operation/OperationHost.h"
#include "operation/PosDoc.h"
#include "operation/PosView.h"

#include "platform/core/Cp1252.h"

#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>

namespace {

// A user's drag of the positions window leaves the screen layout; the
// layouts' own placing happens with no mouse button held.
class MoveWatcher final : public QObject
{
public:
    MoveWatcher(OperationHost &host, QObject *parent)
        : QObject(parent)
        , m_host(host)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Move && QApplication::mouseButtons() != Qt::NoButton)
            m_host.childWindowMoved();
        // Passing the event on lets the move still reach the window; returning true would swallow
        // it.
        return QObject::eventFilter(watched, event);
    }

private:
    OperationHost &m_host;
};

// The widget to delete, resize or measure for a window: its MDI subwindow when that is the direct
// parent, else the window itself, and null for null.
QWidget *HostOf(QWidget *window)
{
    if (!window)
        return nullptr;
    auto *host = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    return host ? static_cast<QWidget *>(host) : window;
}

} // namespace

OperationWindows::OperationWindows(OperationDriver &driver, OperationHost &host)
    : m_driver(driver)
    , m_host(host)
{}

OperationWindows::~OperationWindows()
{
    // The windows belong to the frame, which may already be gone.
    if (m_positionsFrame)
        delete HostOf(m_positionsFrame);
}

CPosFrame *OperationWindows::PositionsFrame() const { return m_positionsFrame; }
CDlgMMove *OperationWindows::JogControl() const { return m_jog; }
CDlgImage *OperationWindows::RobotPicture() const { return m_picture; }
CDlgEditPosition *OperationWindows::TeachPanel() const { return m_teach; }

// The old document is closed before the new one is tried, so a refused file leaves none open.
bool OperationWindows::OpenPositions(const std::string &path)
{
    ClosePositions();
    m_positions = std::make_unique<CPosDoc>(m_driver, &m_host, false);
    m_positions->SetTeachPanelReload([this] { ReloadTeachPanel(); });
    auto *frame = new CPosFrame(*m_positions);
    frame->SetBusyTest([this] { return m_host.isBusy(); });
    m_positionsFrame = frame;
    m_host.addChildWindow(frame);
    // Only a wrapped frame is watched; the watcher is a child of the subwindow and is deleted with
    // it.
    if (QWidget *host = HostOf(frame); host != frame)
        host->installEventFilter(new MoveWatcher(m_host, host));
    const bool opened =
        path.empty() ? m_positions->OnNewDocument() : m_positions->OnOpenDocument(path);
    if (!opened) {
        ClosePositions();
        return false;
    }
    return true;
}

void OperationWindows::ClosePositions()
{
    // The frame goes before the document because it was built on a reference to it.
    if (m_positionsFrame)
        delete HostOf(m_positionsFrame);
    m_positions.reset();
}

bool OperationWindows::SavePositions(const std::string &path)
{
    return m_positions && m_positions->OnSaveDocument(path);
}

std::string OperationWindows::PositionsPath() const
{
    return m_positions ? m_positions->PathName() : std::string();
}

void OperationWindows::PositionsChanged()
{
    if (m_positions && m_positionsFrame)
        m_positions->ReloadPositions(1);
    ReloadTeachPanel();
}

bool OperationWindows::ReloadVisiblePositions()
{
    // Without a visible window nothing is reloaded, the teach panel included.
    QWidget *host = HostOf(m_positionsFrame);
    if (!m_positions || !host || !host->isVisible())
        return false;
    m_positions->ReloadPositions(1);
    ReloadTeachPanel();
    return true;
}

void OperationWindows::PositionValuesChanged()
{
    // Passing 0 leaves the project unmodified, where PositionsChanged passes 1.
    if (m_positions && m_positionsFrame)
        m_positions->ReloadPositions(0);
    if (m_teach)
        m_teach->RefreshValues();
}

CPosFrame *OperationWindows::ViewPointsFile(const std::string &path, const std::string &title)
{
    // The document lives as long as its window.
    auto owned = std::make_unique<CPosDoc>(m_driver, &m_host, true);
    // Taken before the move below empties the owning pointer, as the document is still needed to
    // open the file.
    CPosDoc *doc = owned.get();
    auto *frame = new CPosFrame(*doc);
    frame->AdoptDocument(std::move(owned));
    frame->setWindowTitle(platform::FromMessageText(title));
    m_host.addChildWindow(frame);
    if (!doc->OnOpenDocument(path)) {
        delete HostOf(frame);
        return nullptr;
    }
    // Sized to the list it holds now, inside the area it opens in.
    QWidget *host = HostOf(frame);
    if (host != frame) {
        // The larger of hint and present size, cut to the parent: hint 500x300 and size 400x350
        // give 500x350, which a 450x600 parent cuts to 450x350.
        QSize size = host->sizeHint().expandedTo(host->size());
        if (host->parentWidget())
            size = size.boundedTo(host->parentWidget()->size());
        host->resize(size);
    }
    host->show();
    frame->show();
    return frame;
}

void OperationWindows::ReloadTeachPanel()
{
    if (m_teach)
        m_teach->ReloadPositions();
}

QWidget *OperationWindows::CreateJogControl(QWidget *parent)
{
    m_jog = new CDlgMMove(m_driver, m_host, parent);
    return m_jog;
}

QWidget *OperationWindows::CreateRobotPicture(QWidget *parent)
{
    m_picture = new CDlgImage(m_driver, m_host, parent);
    return m_picture;
}

QWidget *OperationWindows::CreateTeachPanel(QWidget *parent)
{
    m_teach = new CDlgEditPosition(m_driver, m_host, parent);
    m_teach->SetDocumentReload([this] {
        if (m_positions && m_positionsFrame)
            m_positions->ReloadPositions(1);
    });
    // Measured at each call, so it follows resizing, and 0 while no jog window exists.
    m_teach->SetJogWindowHeight([this] { return m_jog ? HostOf(m_jog)->height() : 0; });
    return m_teach;
}

void OperationWindows::StopJogs()
{
    if (m_jog)
        m_jog->StopJog();
    if (m_picture)
        m_picture->StopJog();
}

void OperationWindows::ArrangeTeachPanel()
{
    if (m_teach)
        m_teach->ArrangeLayout();
}

bool OperationWindows::RunHardwareSetup(QWidget *parent)
{
    // A failed initialisation returns false without showing the dialog, the same result as a
    // cancel.
    CDlgHardwareSetup dialog(m_driver, m_host, parent);
    if (!dialog.OnInitDialog())
        return false;
    return dialog.exec() == QDialog::Accepted;
}
