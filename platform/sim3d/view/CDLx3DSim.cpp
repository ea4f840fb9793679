/*
 * Puts the scene model on screen: one main surface that fills the parent given to Create, and one
 * surface for each bound pane whose host is open. A host must pass through PaneHandleOf before
 * BindPanes can find its widget; panes still closed wait in m_closed until the event filter sees
 * them open. A timer advances the model and asks the surfaces for new frames when its change count
 * has moved. Surfaces and hosts are held by QPointer, since Qt may delete them first along with
 * their parents.
 */
#include "CDLx3DSim.h"

#include "SceneRenderer.h"
#include "OpenGlWarmUp.h"
#include "SceneView.h"

#include "platform/core/ShellFolder.h"
#include "platform/ui/Printing.h"

#include <QEvent>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

using namespace sim3d;

CDLx3DSim::CDLx3DSim()
{
    SetProgramFolder(platform::ShellFolder(platform::ShellFolderKind::Program));
    // Output-driven devices run on their own; repaint only after a change.
    m_timer.setInterval(30);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

// Surfaces already deleted with their host widgets read as null here, and deleting null does
// nothing.
CDLx3DSim::~CDLx3DSim()
{
    for (auto &v : m_views)
        delete v.data();
    delete m_main.data();
}

bool CDLx3DSim::Create(QWidget *parent, int id)
{
    // A second call is refused while the main surface exists; once that is deleted with its
    // parent, m_main is null and Create works again.
    if (!parent || m_main)
        return false;
    m_id = id;
    SetOwnSurfaceHandle(static_cast<PaneHandle>(reinterpret_cast<quintptr>(parent)));
    // While the driver still loads, the view makes its window once it is in
    // (a notice in its place, should OpenGL turn out to be missing).
    if (OpenGlWarmUpLoading() || SceneView::Available()) {
        m_main = new SceneView(*this, 0, parent);
    } else {
        m_main = SceneView::NoOpenGlNotice(parent);
    }
    m_main->setObjectName(QStringLiteral("Lx3DSim%1").arg(id));
    m_main->setGeometry(parent->rect());
    parent->installEventFilter(this);
    m_main->show();
    m_clock.start();
    m_timer.start();
    return true;
}

QWidget *CDLx3DSim::Window() const { return m_main.data(); }

// A null pane gives handle 0 and is not remembered.
PaneHandle CDLx3DSim::PaneHandleOf(QWidget *pane)
{
    const auto handle = static_cast<PaneHandle>(reinterpret_cast<quintptr>(pane));
    if (pane)
        m_known[handle] = pane;
    return handle;
}

void CDLx3DSim::attach(QWidget *host, PaneHandle pane)
{
    if (!OpenGlWarmUpLoading() && !SceneView::Available())
        return;
    // Qt runs a filter once per event even if the same object is installed again, so binding a
    // host repeatedly is harmless.
    host->installEventFilter(this);
    // A closed pane shows nothing: its surface (a window and an OpenGL
    // context of its own) is made when the pane opens, not before the
    // cell's first picture.
    if (!Shown(host)) {
        m_closed.emplace_back(host, pane);
        return;
    }
    auto *view = new SceneView(*this, pane, host);
    view->setGeometry(host->rect());
    view->show();
    m_views.emplace_back(view);
}

bool CDLx3DSim::Shown(const QWidget *host)
{
    return host->isVisible() && !host->size().isEmpty();
}

int16_t CDLx3DSim::BindPanes(const PaneHandle *panes, int16_t count)
{
    // Surfaces are rebuilt on every binding, not reused, so a pane missing from the new list loses
    // its picture.
    for (auto &v : m_views)
        delete v.data();
    m_views.clear();
    m_closed.clear();
    // Only widgets that the host introduced are touched; other handles are
    // kept as names of cameras.
    for (int i = 0; panes && i < count; ++i) {
        // The second test below skips a widget destroyed since it was introduced: its handle stays
        // in the map with a null pointer.
        auto it = m_known.find(panes[i]);
        if (it != m_known.end() && it->second)
            attach(it->second, panes[i]);
    }
    return Lx3DSimControl::BindPanes(panes, count);
}

void CDLx3DSim::redraw(QWidget *surface)
{
    // The main surface may be the notice shown without OpenGL, which is a plain widget and gets an
    // ordinary update.
    if (auto *view = dynamic_cast<SceneView *>(surface))
        view->requestFrame();
    else if (surface)
        surface->update();
}

int16_t CDLx3DSim::Repaint(PaneHandle pane)
{
    Lx3DSimControl::Repaint(pane);
    redraw(m_main);
    // Pane 0 stands for all bound views; another handle picks out its own. The main surface is
    // redrawn in both cases.
    for (auto &v : m_views)
        if (v && (pane == 0 || v->pane() == pane))
            v->requestFrame();
    return 1;
}

int16_t CDLx3DSim::Print(void *context)
{
    auto *painter = static_cast<QPainter *>(context);
    if (!painter || !painter->isActive())
        return 0;
    const QRect target = painter->viewport();
    QSize size = m_main ? m_main->size() : QSize(800, 600);
    if (size.isEmpty())
        size = QSize(800, 600);
    // Render at print-worthy resolution, then fit the page.
    const double scale = std::max(1.0, 1600.0 / std::max(size.width(), size.height()));
    // An 800 x 600 surface gives a scale of 2 and an image of 1600 x 1200; one already wider than
    // 1600 keeps its size.
    const QSize pixels(int(size.width() * scale), int(size.height() * scale));
    const QImage image = RenderSceneImage(*this, 0, pixels.width(), pixels.height());
    if (image.isNull())
        return 0;
    // A 1600 x 1200 image on a 2000 x 3000 target becomes 2000 x 1500, placed 750 below the top.
    const QSize fitted = image.size().scaled(target.size(), Qt::KeepAspectRatio);
    const QRect where(target.x() + (target.width() - fitted.width()) / 2,
                      target.y() + (target.height() - fitted.height()) / 2, fitted.width(),
                      fitted.height());
    // Window and viewport are made equal so that the rectangle, computed in viewport units, is
    // drawn unscaled; restore gives the caller its own mapping back.
    painter->save();
    painter->setViewport(painter->viewport());
    painter->setWindow(painter->viewport());
    painter->drawImage(where, image);
    painter->restore();
    return 1;
}

bool CDLx3DSim::PrintTo(QPrinter &printer, std::string &problem)
{
    return platform::ui::PrintPages(
        printer,
        [this](QPagedPaintDevice &device) {
            QPainter painter;
            if (!painter.begin(&device))
                return false;
            const bool printed = Print(&painter) != 0;
            // end() stands first so that it runs even when Print drew nothing.
            return painter.end() && printed;
        },
        problem);
}

bool CDLx3DSim::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        // Resize matters as well as Show, because a host that is visible but has no area still
        // counts as closed.
        for (auto it = m_closed.begin(); it != m_closed.end();) {
            QWidget *host = it->first;
            if (!host) {
                it = m_closed.erase(it);
            } else if (host == watched && Shown(host)) {
                const PaneHandle pane = it->second;
                // Removed before attach, which then makes the surface; as the host is shown,
                // attach adds nothing to m_closed and the iterator stays valid.
                it = m_closed.erase(it);
                attach(host, pane);
            } else {
                ++it;
            }
        }
    }
    if (event->type() == QEvent::Resize) {
        auto *host = qobject_cast<QWidget *>(watched);
        if (m_main && host == m_main->parentWidget())
            m_main->setGeometry(host->rect());
        for (auto &v : m_views)
            if (v && host == v->parentWidget())
                v->setGeometry(host->rect());
    }
    // The base returns false, so the watched widgets still receive their events.
    return QObject::eventFilter(watched, event);
}

void CDLx3DSim::tick()
{
    const double seconds = m_clock.restart() / 1000.0;
    // The step is capped: after a stall of 3 s the model moves on by 0.2 s, not by one large jump.
    Advance(std::min(seconds, 0.2));
    if (ChangeCount() == m_drawn)
        return;
    m_drawn = ChangeCount();
    redraw(m_main);
    for (auto &v : m_views)
        if (v)
            v->requestFrame();
}
