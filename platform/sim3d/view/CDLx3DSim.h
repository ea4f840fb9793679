#pragma once
// The 3D simulation control as the programs host it: the scene model with
// its drawing surfaces. Create makes the control's own surface, which fills
// its parent; bound panes get a surface each. The model's operations are
// called on this object directly, one method per dispatch number.
#include "platform/sim3d/Lx3DSimControl.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>
#include <string>
#include <utility>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

namespace sim3d {
class SceneView;
}

class CDLx3DSim : public QObject, public sim3d::Lx3DSimControl
{
public:
    CDLx3DSim();
    ~CDLx3DSim() override;

    // A visible child of the parent that covers its client area; the id
    // names the window. False when no surface can be made.
    bool Create(QWidget *parent, int id);
    QWidget *Window() const;
    int WindowId() const { return m_id; }

    // The handle under which a host widget is known to the control as a pane.
    sim3d::PaneHandle PaneHandleOf(QWidget *pane);

    int16_t BindPanes(const sim3d::PaneHandle *panes, int16_t count) override;
    int16_t Repaint(sim3d::PaneHandle pane) override;
    // The context is a QPainter: the scene is drawn into its viewport,
    // centred with its proportions kept.
    int16_t Print(void *context) override;
    // Prints as Print does onto one page of the printer. A PDF file is made
    // whole first and written in one checked write, so a disk that refuses it
    // leaves the old file as it was. False when nothing was printed, with the
    // reason when a file could not be written (empty when the scene gave no
    // picture or the printer did not start).
    bool PrintTo(QPrinter &printer, std::string &problem);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();
    void attach(QWidget *host, sim3d::PaneHandle pane);
    // A new picture of a surface, paced to the display.
    static void redraw(QWidget *surface);
    // Whether a pane's host is open: shown, with room to draw in.
    static bool Shown(const QWidget *host);

    int m_id = 0;
    QPointer<QWidget> m_main; // a SceneView, or a notice without OpenGL
    std::map<sim3d::PaneHandle, QPointer<QWidget>> m_known;
    std::vector<QPointer<sim3d::SceneView>> m_views;
    // Bound panes whose hosts are closed: they get a surface when they open.
    std::vector<std::pair<QPointer<QWidget>, sim3d::PaneHandle>> m_closed;
    QTimer m_timer;
    QElapsedTimer m_clock;
    uint64_t m_drawn = 0;
};
