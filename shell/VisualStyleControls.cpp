/*
 * Turns mouse events on small dialog controls into actions for their surroundings. A link label
 * passes its link to one opener function shared by all labels and changes colour once that
 * succeeds. A jog button looks up its parent at each press and release, starts it with its own
 * control id and stops it once per start, whichever comes first of release, hiding, window
 * deactivation or a lost mouse grab. The picture buttons add only icons and tooltips to this.
 */
#include "shell/VisualStyleControls.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>

int ControlId(const QWidget *control)
{
    return control ? control->property("controlId").toInt() : 0;
}

// --- hyperlink label -----------------------------------------------------------

namespace {

std::function<bool(const QString &)> &linkOpener()
{
    static std::function<bool(const QString &)> opener = [](const QString &link) {
        // fromUserInput also accepts text without a scheme, so a label that shows a bare host name
        // still yields a usable URL.
        const QUrl url = QUrl::fromUserInput(link);
        return url.isValid() && QDesktopServices::openUrl(url);
    };
    return opener;
}

JogTarget *jogTargetOf(QWidget *button)
{
    // JogTarget is unrelated to QWidget, so only a dynamic cast can find it. The result is null
    // unless the direct parent implements it; a container between button and dialog would break
    // the link.
    return dynamic_cast<JogTarget *>(button->parentWidget());
}

} // namespace

CStaticLink::CStaticLink(const QString &link, bool deleteOnDestroy, QWidget *parent)
    : QLabel(parent)
    , m_link(link)
    , m_color(QColor(kUnvisited))
    , m_deleteOnDestroy(deleteOnDestroy)
{
    // Qt's parent owns the label either way; the flag only says who made it.
    Q_UNUSED(m_deleteOnDestroy);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    ApplyColor();
}

void CStaticLink::SetOpener(std::function<bool(const QString &)> opener)
{
    linkOpener() = std::move(opener);
}

void CStaticLink::ApplyColor()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, m_color);
    setPalette(p);
}

bool CStaticLink::OpenLink()
{
    // The text is taken over at the first opening and kept, so a later setText does not change
    // what opens.
    if (m_link.isEmpty())
        m_link = text();
    if (m_link.isEmpty())
        return false;
    // The first test covers an empty function given to SetOpener, which would throw if called; the
    // click then beeps like a failed opening.
    if (!linkOpener() || !linkOpener()(m_link)) {
        QApplication::beep();
        return false;
    }
    m_color = QColor(kVisited);
    ApplyColor();
    update();
    return true;
}

void CStaticLink::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        OpenLink();
    else
        QLabel::mousePressEvent(event);
}

// --- jog buttons ---------------------------------------------------------------

CMyButton::CMyButton(const QString &toolTip, QWidget *parent)
    : JogPushButton(parent)
{
    if (!toolTip.isEmpty())
        CreateToolTip(toolTip);
}

bool CMyButton::SetPngImage(int resourceId)
{
    QImage image(QStringLiteral(":/png/%1.png").arg(resourceId));
    if (image.isNull())
        return false;
    SetPngImage(image);
    return true;
}

void CMyButton::SetPngImage(const QImage &image)
{
    const QPixmap pixmap = QPixmap::fromImage(image); // our own copy
    setIcon(QIcon(pixmap));
    setIconSize(pixmap.size());
    update();
}

void CMyButton::CreateToolTip(const QString &text) { setToolTip(text); }

JogPushButton::JogPushButton(QWidget *parent)
    : QPushButton(parent)
{}

void JogPushButton::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first because it emits pressed(), and a slot there may disable the
    // button; the test below then keeps the jog from starting.
    QPushButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    if (JogTarget *target = jogTargetOf(this)) {
        // Set before StartJog, so that if the call itself opens a box that takes the mouse,
        // Release already finds a jog to stop.
        m_jogging = true;
        target->StartJog(ControlId(this));
    }
}

void JogPushButton::mouseReleaseEvent(QMouseEvent *event)
{
    QPushButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        Release();
}

void JogPushButton::Release()
{
    if (!m_jogging)
        return;
    // Cleared before StopJog, so events raised during that call cannot send a second stop.
    m_jogging = false;
    if (JogTarget *target = jogTargetOf(this))
        target->StopJog();
}

// A release that never comes (the button hidden, or a box taking the mouse
// while it is held) must not leave the robot jogging.
void JogPushButton::hideEvent(QHideEvent *event)
{
    Release();
    QPushButton::hideEvent(event);
}

bool JogPushButton::event(QEvent *event)
{
    // The event is only observed here and still goes on to the base class.
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::UngrabMouse)
        Release();
    return QPushButton::event(event);
}

CMyButton2::CMyButton2(QWidget *parent)
    : JogPushButton(parent)
{}

// --- picture button with tooltip ---------------------------------------------

CToolTipButton::CToolTipButton(const QString &toolTip, QWidget *parent)
    : QPushButton(parent)
{
    if (!toolTip.isEmpty())
        CreateToolTip(toolTip);
}

void CToolTipButton::CreateToolTip(const QString &text) { setToolTip(text); }
