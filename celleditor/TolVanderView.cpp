#include "celleditor/TolVanderView.h"

#include "celleditor/TolVanderDoc.h"

#include "platform/ui/Printing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPrinter>

QImage MakeStartPicture()
{
    QImage image(722, 650, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 650);
    sky.setColorAt(0, QColor(246, 246, 246));
    sky.setColorAt(1, QColor(205, 220, 235));
    p.fillRect(image.rect(), sky);
    // A floor in perspective with a grid, and a few blocks on it: a cell.
    const QPolygonF floor({QPointF(110, 430), QPointF(612, 430), QPointF(700, 600),
                           QPointF(22, 600)});
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 190, 185));
    p.drawPolygon(floor);
    p.setPen(QPen(QColor(160, 160, 155), 1));
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0;
        p.drawLine(QPointF(110 + t * 502, 430), QPointF(22 + t * 678, 600));
    }
    for (int i = 1; i < 5; ++i) {
        const double t = i / 5.0;
        p.drawLine(QPointF(110 - t * 88, 430 + t * 170), QPointF(612 + t * 88, 430 + t * 170));
    }
    auto block = [&](QRectF front, double depth, QColor colour) {
        p.setPen(QPen(colour.darker(160), 1.5));
        p.setBrush(colour.lighter(115));
        p.drawPolygon(QPolygonF({front.topLeft(), front.topLeft() + QPointF(depth, -depth),
                                 front.topRight() + QPointF(depth, -depth), front.topRight()}));
        p.setBrush(colour.darker(110));
        p.drawPolygon(QPolygonF({front.topRight(), front.topRight() + QPointF(depth, -depth),
                                 front.bottomRight() + QPointF(depth, -depth),
                                 front.bottomRight()}));
        p.setBrush(colour);
        p.drawRect(front);
    };
    block(QRectF(150, 470, 150, 60), 25, QColor(120, 140, 160));  // table
    block(QRectF(420, 490, 200, 30), 20, QColor(70, 70, 70));     // conveyor
    block(QRectF(330, 420, 50, 110), 18, QColor(240, 150, 30));   // robot base
    p.setPen(QPen(QColor(200, 110, 20), 16, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(360, 415), QPointF(330, 330));
    p.drawLine(QPointF(330, 330), QPointF(250, 350));
    p.setPen(QColor(25, 121, 202));
    QFont title(QStringLiteral("Verdana"));
    title.setPixelSize(54);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(0, 90, 722, 80), Qt::AlignCenter, QStringLiteral("Tolvander"));
    QFont sub(QStringLiteral("Verdana"));
    sub.setPixelSize(20);
    p.setFont(sub);
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRectF(0, 170, 722, 40), Qt::AlignCenter, QStringLiteral("Cell Setup"));
    p.end();
    return image;
}

CTolVanderView::CTolVanderView(CTolVanderDoc *doc, QWidget *parent)
    : QWidget(parent)
    , m_doc(doc)
    , m_startPicture(MakeStartPicture())
{
    setObjectName(QStringLiteral("TolVanderView"));
    setAutoFillBackground(false);
}

bool CTolVanderView::OnCreate()
{
    if (!m_doc->Control().Create(this, 1))
        return false;
    OnUpdateState();
    return true;
}

void CTolVanderView::OnUpdateState()
{
    QWidget *window = m_doc->Control().Window();
    if (!window)
        return;
    const bool cell = m_doc->State() != CTolVanderDoc::NoCell;
    if (window->isVisibleTo(this) != cell)
        window->setVisible(cell);
    if (cell)
        m_doc->Control().Repaint(0);
    update();
}

void CTolVanderView::paintEvent(QPaintEvent *)
{
    // With a cell open the control covers the view and draws itself.
    if (m_doc->State() != CTolVanderDoc::NoCell && m_doc->Control().Window())
        return;
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.drawImage(QPoint((width() - m_startPicture.width()) / 2,
                       (height() - m_startPicture.height()) / 2),
                m_startPicture);
}

bool CTolVanderView::PrintScene(QPainter &painter)
{
    if (!m_doc->Control().Window())
        return false;
    return m_doc->Control().Print(&painter) != 0;
}

void CTolVanderView::OnFilePrint()
{
    auto printer = platform::ui::ChoosePrinter(this, QStringLiteral("Print 3D Image"));
    if (!printer)
        return;
    QPainter painter;
    if (painter.begin(printer.get()))
        PrintScene(painter);
}

void CTolVanderView::OnFilePrintPreview()
{
    platform::ui::PreviewPrint(this, QStringLiteral("Print Preview 3D Image"),
                               [this](QPrinter &printer) {
                                   QPainter painter;
                                   if (painter.begin(&printer))
                                       PrintScene(painter);
                               });
}
