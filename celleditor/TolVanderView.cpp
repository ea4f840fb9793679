/*
 * Draws the start picture while no cell is loaded and leaves its area to the document's 3D control
 * otherwise; it also prints the scene and runs the object menu. OnCreate makes the control, and
 * OnUpdateState then keeps its visibility in step with the document's state. A click on an object
 * arrives as the document's objectClicked signal: the object's record goes into the cell model's
 * m_current, a menu is built from it, and the chosen id selects a handler. The handlers take the
 * object's index and name from m_current, so they need a click to have filled it first.
 */
#include "celleditor/TolVanderView.h"

#include "celleditor/CellDialogs.h"
#include "celleditor/Profile.h"
#include "celleditor/TolVanderDoc.h"

#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/TypedText.h"
#include "platform/files/PathHelper.h"
#include "platform/sim3d/CellFileKeys.h"

#include "platform/ui/Printing.h"

#include <QCursor>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPrinter>

#include <cmath>
#include <cstdio>
#include <memory>

// Paints the picture once, with coordinates fixed to its 722 by 650 pixels; another size means
// reworking the numbers below.
QImage MakeStartPicture()
{
    QImage image(722, 650, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 650);
    sky.setColorAt(0, QColor(246, 246, 246));
    sky.setColorAt(1, QColor(205, 220, 235));
    // A new QImage holds uninitialised pixels, so this fill has to come first and cover the whole
    // rectangle.
    p.fillRect(image.rect(), sky);
    // A floor in perspective with a grid, and a few blocks on it: a cell.
    const QPolygonF floor({QPointF(110, 430), QPointF(612, 430), QPointF(700, 600),
                           QPointF(22, 600)});
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 190, 185));
    p.drawPolygon(floor);
    p.setPen(QPen(QColor(160, 160, 155), 1));
    // Joins the back edge (110 to 612, 502 wide) to the front edge (22 to 700, 678 wide) at the
    // same fraction of each. At t = 0.5 both ends lie at x = 361, so the middle line is vertical
    // and the others fan out from it.
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0;
        p.drawLine(QPointF(110 + t * 502, 430), QPointF(22 + t * 678, 600));
    }
    // Cross lines at fifths of the depth, without the two outer edges. Each side widens by 88 over
    // a height of 170: at t = 0.2 the line runs from x = 92.4 to 629.6 at y = 464.
    for (int i = 1; i < 5; ++i) {
        const double t = i / 5.0;
        p.drawLine(QPointF(110 - t * 88, 430 + t * 170), QPointF(612 + t * 88, 430 + t * 170));
    }
    // Draws a box from its front rectangle: the top and right faces are the front's edges shifted
    // by depth to the right and up, in a lighter and a darker shade of the same colour.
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
    // The wide pen with round caps makes the two arm strokes meet in a rounded joint at (330,
    // 330).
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
    // Painting has to finish before the image is handed out, since the painter still refers to it.
    p.end();
    return image;
}

CTolVanderView::CTolVanderView(CTolVanderDoc *doc, QWidget *parent)
    : QWidget(parent)
    , m_doc(doc)
    , m_startPicture(MakeStartPicture())
{
    setObjectName(QStringLiteral("TolVanderView"));
    // paintEvent fills the background itself, so Qt need not do it first.
    setAutoFillBackground(false);
    // The menu runs through a replaceable function that returns the chosen action's id. Dismissing
    // the menu gives 0, the same value the name entry at its top carries, so both mean that
    // nothing is to be done.
    trackMenu = [](QMenu &menu) {
        QAction *chosen = menu.exec(QCursor::pos());
        return chosen ? chosen->data().toInt() : 0;
    };
    // The menu comes after the control has finished with the click.
    connect(doc, &CTolVanderDoc::objectClicked, this, &CTolVanderView::OnObjectClicked,
            Qt::QueuedConnection);
}

// Returns false when the control cannot be created. The state is applied at once, so that the
// control does not cover the start picture while no cell is loaded.
bool CTolVanderView::OnCreate()
{
    if (!m_doc->Control().Create(this, 1))
        return false;
    OnUpdateState();
    return true;
}

// Does nothing until the control has a window. Every state but NoCell counts as an open cell, so
// the control also stays visible while an object is being added.
void CTolVanderView::OnUpdateState()
{
    QWidget *window = m_doc->Control().Window();
    if (!window)
        return;
    const bool cell = m_doc->State() != CTolVanderDoc::NoCell;
    // isVisibleTo asks whether the control would show if this view did, so the comparison also
    // holds while the view itself is hidden.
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
    // Centres the picture. In a view smaller than the picture the offset turns negative and both
    // sides are cropped alike: a width of 600 gives -61.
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

namespace {

// A print that makes no picture, or a file the disk refuses, is said.
void SayNotPrinted(const QString &where, std::string problem)
{
    // An empty problem is replaced by a general language text. PrintFailed serves as the format
    // itself, so its translation must keep two %s, first the target and then the problem; the
    // result is cut at 1023 characters.
    CProfile profile;
    const std::string target = paths::ForMessage(paths::FromQt(where));
    if (problem.empty())
        problem = profile.Text("ApplicationStrings", "PrintNotDrawn");
    char text[1024];
    std::snprintf(text, sizeof text, profile.Text("ApplicationStrings", "PrintFailed").c_str(),
                  target.c_str(), problem.c_str());
    platform::MessageBox("Tolvander V10", text, platform::BoxIcon::Stop);
}

} // namespace

void CTolVanderView::OnFilePrint(const QString &pdfPath)
{
    // No printer means there is nothing to print, and the method ends without a message.
    auto printer = platform::ui::ChoosePrinter(this, QStringLiteral("Print 3D Image"), pdfPath);
    if (!printer)
        return;
    // Stays empty when the control has no window, in which case the message falls back to its
    // general text.
    std::string problem;
    if (m_doc->Control().Window() && m_doc->Control().PrintTo(*printer, problem))
        return;
    // Only output to a file has a file name; otherwise the message names the printer.
    const QString file = printer->outputFileName();
    SayNotPrinted(file.isEmpty() ? printer->printerName() : file, problem);
}

void CTolVanderView::OnFilePrintPreview()
{
    QString where;
    std::string problem;
    // The preview draws the page through PrintScene, whose false result stands for a page without
    // a picture.
    const bool printed = platform::ui::PreviewPrint(
        this, QStringLiteral("Print Preview 3D Image"),
        platform::ui::OnePage([this](QPainter &painter) { return PrintScene(painter); }),
        where, problem);
    if (!printed)
        SayNotPrinted(where, problem);
}

// --- the object menu ------------------------------------------------------------

namespace {

constexpr const char *kTitle = "Tolvander V10";
// The longest name the rename prompt takes, as its label says.
constexpr size_t kObjectNameLength = 12;

// A language text with one %s for a name.
std::string FillName(const std::string &format, const std::string &name)
{
    // Fills only the first %s, so a text with two names is passed through twice: "%s, %s" with A
    // becomes "A, %s", and the next call fills the rest. A text without %s comes back unchanged.
    const size_t at = format.find("%s");
    return at == std::string::npos ? format
                                   : format.substr(0, at) + name + format.substr(at + 2);
}

QString AppText(const char *key)
{
    CProfile profile;
    return platform::FromCp1252(profile.Text("ApplicationStrings", key));
}

} // namespace

// The object of the last click that could be read; the handlers pass this index to the control.
int16_t CTolVanderView::currentIndex() const
{
    return int16_t(m_doc->Cell().m_current.m_record.index);
}

std::string CTolVanderView::currentName() const
{
    return sim3d::RecordName(m_doc->Cell().m_current.m_record);
}

void CTolVanderView::OnObjectClicked(int16_t index)
{
    lxObjectData record = sim3d::EmptyObjectRecord();
    // The click is delivered through the event queue, so the object may be gone by now; m_current
    // then keeps its previous record and no menu appears.
    if (!m_doc->Control().ReadObject(index, &record))
        return;
    // Must come before the menu is built, because BuildObjectMenu and the handlers read the record
    // from m_current.
    m_doc->Cell().SetObjectRecord(record);
    // The menu has this view as its parent, but is deleted on return so that menus do not pile up
    // with each click.
    std::unique_ptr<QMenu> menu(BuildObjectMenu());
    const int id = trackMenu ? trackMenu(*menu) : 0;
    if (id)
        OnObjectCommand(id);
}

// Builds the menu to suit the current record's type and name; the caller takes over the menu.
QMenu *CTolVanderView::BuildObjectMenu()
{
    using namespace cmd;
    const lxObjectData &r = m_doc->Cell().m_current.m_record;
    const std::string type = sim3d::RecordType(r);
    const std::string name = sim3d::RecordName(r);
    auto *menu = new QMenu(this);
    // The object's name serves as a heading; its id 0 makes choosing it harmless.
    menu->addAction(platform::FromCp1252(name))->setData(0);
    menu->addSeparator();
    auto add = [&](const char *key, int id) {
        QAction *a = menu->addAction(AppText(key));
        a->setData(id);
        return a;
    };
    if (type != m_doc->Cell().m_controller.m_robotItemType && type != "WELDING"
        && type != "WELDGUN")
        add("RenameTxt", ID_OBJECT_RENAME);
    if (type != "BALL" && type != "CYLINDER")
        add("RotateTxt", ID_OBJECT_ROTATE);
    add("PositionTxt", ID_OBJECT_POSITION);
    if (type == "FEEDER" || type == "GRVFDR")
        add("CapacityTxt", ID_OBJECT_CAPACITY);
    if (CCellData::IsMachineType(type))
        add("MachineSet", ID_OBJECT_MACHINE);
    if (type == "LX5")
        add("RobotSet", ID_OBJECT_ROBOT);
    menu->addSeparator();
    QAction *showName = add("ShowText", ID_OBJECT_SHOW_NAME);
    showName->setCheckable(true);
    // The tick only mirrors the record. The handler flips the record's own value and does not read
    // the action's state.
    showName->setChecked(r.showName != 0);
    if (name == "ROBOT1") {
        QAction *env = add("ShowEnv", ID_OBJECT_SHOW_ENV);
        env->setCheckable(true);
        env->setChecked(r.showEnvironment != 0);
    }
    return menu;
}

void CTolVanderView::OnObjectCommand(int id)
{
    using namespace cmd;
    switch (id) {
    case ID_OBJECT_RENAME: OnRename(); break;
    case ID_OBJECT_ROTATE: OnRotate(); break;
    case ID_OBJECT_POSITION: OnPosition(); break;
    case ID_OBJECT_CAPACITY: OnCapacity(); break;
    case ID_OBJECT_MACHINE: OnMachineSettings(); break;
    case ID_OBJECT_ROBOT: OnRobotSettings(); break;
    case ID_OBJECT_SHOW_NAME: OnShowName(); break;
    case ID_OBJECT_SHOW_ENV: OnShowEnvironment(); break;
    default: break;
    }
}

void CTolVanderView::OnRename()
{
    CProfile profile;
    const std::string name = currentName();
    // Name and index are taken before the prompt: the control finds the object by index, the cell
    // model by its old name.
    const int16_t index = currentIndex();
    CDlgEdit1 dialog(CDlgEdit1::Text, this);
    dialog.m_caption = name;
    dialog.m_label = profile.Text("ApplicationStrings", "NewName");
    dialog.m_text = name;
    // A name the cell file cannot hold would lose the object's wiring or its
    // settings at the next save and reopen; the prompt stays open for another.
    dialog.m_check = [&](const QString &typed) -> std::string {
        // Code page 1252 uses one byte per character, so the length test below counts characters:
        // 12 pass, 13 are refused.
        const std::string text = platform::ToCp1252(typed);
        // A character the code page lacks, such as a Cyrillic letter, does not survive the
        // conversion there and back, and the comparison catches it.
        if (platform::FromCp1252(text) != typed)
            return profile.Text("ApplicationStrings", "NameNotInCellFile");
        // The name as the box shows it: a control character typed or pasted
        // would break the box's line or vanish in it.
        const std::string shown = platform::typed::Visible(typed);
        // The prompt says 12 characters at most; a longer name was cut there
        // without a word.
        if (text.size() > kObjectNameLength)
            return FillName(profile.Text("ApplicationStrings", "NameTooLong"), shown);
        const std::string &newName = text;
        if (!sim3d::CellObjectNameProblem(newName).empty())
            return FillName(profile.Text("ApplicationStrings", "NameNotAllowed"), shown);
        if (sim3d::IsCellFileSection(newName))
            return FillName(profile.Text("ApplicationStrings", "NameReserved"), shown);
        // The object itself is skipped by its index, so confirming the name unchanged is not
        // reported as a clash; dynamic objects do not count either.
        for (const auto &o : m_doc->Control().Objects()) {
            if (o->dynamic || o->record.index == index || !sim3d::SameCellName(o->name(), newName))
                continue;
            return FillName(FillName(profile.Text("ApplicationStrings", "NameInUse"), shown),
                            platform::typed::Visible(platform::FromCp1252(o->name())));
        }
        return {};
    };
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    const std::string newName = dialog.m_text;
    // The control goes first: if it refuses, the cell model keeps the old name and the document is
    // not marked as modified.
    if (!m_doc->Control().RenameObject(index, newName))
        return;
    m_doc->SetModifiedFlag();
    m_doc->Cell().RenameObject(name, newName);
    emit m_doc->changed();
}

void CTolVanderView::OnRotate()
{
    CProfile profile;
    CDlgEdit1 dialog(CDlgEdit1::Angle, this);
    dialog.m_caption = currentName();
    dialog.m_label = profile.Text("ApplicationStrings", "RotateObject");
    float x = 0, y = 0, z = 0, angle = 0;
    // Position and angle are set together, so the position is read here and handed back unchanged
    // with the new angle.
    m_doc->Control().GetPlacement(currentIndex(), &x, &y, &z, &angle);
    dialog.m_angle = angle;
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    m_doc->SetModifiedFlag();
    m_doc->Control().SetPlacement(currentIndex(), x, y, z, dialog.m_angle);
}

void CTolVanderView::OnPosition()
{
    CProfile profile;
    CDlgEdit2 dialog(this);
    dialog.m_caption = currentName();
    dialog.m_label1 = profile.Text("CoordinateDialog", "CoorX");
    dialog.m_label2 = profile.Text("CoordinateDialog", "CoorY");
    float x = 0, y = 0, z = 0, angle = 0;
    // The prompt covers x and z only; y and the angle read here go back as they were.
    m_doc->Control().GetPlacement(currentIndex(), &x, &y, &z, &angle);
    // Shown in millimetres, placed in metres; the placement as the cell file
    // keeps it (a tenth of a millimetre), not as a float rounds it.
    if (const sim3d::SceneObject *o = m_doc->Control().ObjectByIndex(currentIndex())) {
        // Rounds to tenths of a millimetre: 1.23456 m becomes 12345.6, rounds to 12346 and shows
        // as 1234.6 mm, which is divided by 1000 again on the way back.
        dialog.m_value1 = std::round(o->position.x * 10000) / 10;
        dialog.m_value2 = std::round(o->position.z * 10000) / 10;
    }
    // The limits are in millimetres like the values, so 500 km either way.
    dialog.m_min1 = dialog.m_min2 = -500000000;
    dialog.m_max1 = dialog.m_max2 = 500000000;
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    m_doc->SetModifiedFlag();
    m_doc->Control().SetPlacement(currentIndex(), dialog.m_value1 / 1000, y,
                                  dialog.m_value2 / 1000, angle);
}

void CTolVanderView::OnCapacity()
{
    CProfile profile;
    CDlgEdit1 dialog(CDlgEdit1::Integer, this);
    dialog.m_caption = currentName();
    dialog.m_label = profile.Text("ApplicationStrings", "SetCapacity");
    // Taken from the record read at the click. The new number goes to the control alone, and the
    // next click reads the record afresh.
    dialog.m_integer = m_doc->Cell().m_current.m_record.parts;
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    m_doc->SetModifiedFlag();
    m_doc->Control().SetCapacity(currentIndex(), int16_t(dialog.m_integer));
}

void CTolVanderView::OnMachineSettings()
{
    // The cell model edits its own current object; the document counts as modified only when the
    // call reports true.
    if (m_doc->Cell().EditMachineProperties())
        m_doc->SetModifiedFlag();
}

void CTolVanderView::OnRobotSettings()
{
    if (m_doc->Cell().EditRobotProperties(2))
        m_doc->SetModifiedFlag();
}

void CTolVanderView::OnShowName()
{
    lxObjectData &r = m_doc->Cell().m_current.m_record;
    // Flips the copy in m_current and then tells the control, so that both agree; any non-zero
    // value turns into 0.
    r.showName = r.showName ? 0 : 1;
    m_doc->Control().ShowObjectName(currentIndex(), int16_t(r.showName));
    m_doc->SetModifiedFlag();
}

void CTolVanderView::OnShowEnvironment()
{
    lxObjectData &r = m_doc->Cell().m_current.m_record;
    r.showEnvironment = r.showEnvironment ? 0 : 1;
    m_doc->Control().ShowEnvelope(currentIndex(), int16_t(r.showEnvironment));
}
