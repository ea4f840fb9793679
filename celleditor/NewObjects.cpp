/*
 * Builds the two catalogue trees, one in the docked pane and one in the modeless dialog, and draws
 * their icons in code. Each Fill has CProfile load a tree for a robot item, then ApplyTreeImages
 * gives the entries their icons from the image numbers stored on them; the connections made by
 * FollowExpansion later swap a group's icon as it opens or closes. A chosen entry without children
 * travels as its label text to the document's AddCatalogueObject. The pane passes it on in every
 * document state, the dialog only while the state is CellLoaded.
 */
#include "celleditor/NewObjects.h"

#include "celleditor/Profile.h"
#include "celleditor/TolVanderApp.h"
#include "celleditor/TolVanderDoc.h"

#include "platform/core/Cp1252.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Sized in pixels rather than points, so the text does not grow with the screen's DPI setting.
QFont TreeFont()
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(16);
    return font;
}

// The catalogue label of an item, as the document takes it.
std::string Label(const QTreeWidgetItem *item)
{
    return platform::ToCp1252(item->text(0));
}

// Stores the number beside the icon, because an icon cannot be asked for it and ApplyTreeImages
// reads it back to draw the icon again.
void SetImage(QTreeWidgetItem *item, int image, int size)
{
    item->setData(0, kTreeImageRole, image);
    item->setIcon(0, CatalogueTreeIcon(image, size));
}

// Expanded groups show the open picture, collapsed ones the closed.
void FollowExpansion(QTreeWidget *tree, int size)
{
    // Items without children keep their picture, whatever the view reports.
    QObject::connect(tree, &QTreeWidget::itemExpanded, tree, [size](QTreeWidgetItem *item) {
        if (item->childCount() > 0)
            SetImage(item, kTreeImageOpenGroup, size);
    });
    QObject::connect(tree, &QTreeWidget::itemCollapsed, tree, [size](QTreeWidgetItem *item) {
        if (item->childCount() > 0)
            SetImage(item, kTreeImageGroup, size);
    });
}

} // namespace

QIcon CatalogueTreeIcon(int image, int size)
{
    // Rounds down to the even number that names the pair; the remainder tells normal (0) from
    // selected (1). Image 5 gives pair 4, the open group, in its selected look. The image must not
    // be negative, as the remainder also indexes pixmaps below.
    const int pair = image - image % 2;
    QPixmap pixmaps[2];
    for (int selected = 0; selected < 2; ++selected) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        const QColor ink = selected ? QColor(25, 121, 202) : QColor(90, 90, 90);
        // Shapes are fractions of the size, so one drawing serves both trees; the added 0.5 keeps
        // thin pens visible. At 16 pixels this pen is 1.5 wide, at 32 it is 2.5.
        if (pair == kTreeImageItem) {
            // A small box: one object of the catalogue.
            p.setPen(QPen(ink, s / 16 + 0.5));
            p.setBrush(selected ? QColor(205, 230, 247) : QColor(240, 240, 240));
            p.drawRect(QRectF(s * 0.22, s * 0.22, s * 0.56, s * 0.56));
        } else {
            // A folder, its flap raised when open.
            const QColor fill = selected ? QColor(250, 210, 110) : QColor(240, 196, 90);
            p.setPen(QPen(ink.darker(120), s / 20 + 0.5));
            p.setBrush(fill.darker(110));
            p.drawRect(QRectF(s * 0.1, s * 0.28, s * 0.8, s * 0.56));
            p.setBrush(fill);
            if (pair == kTreeImageOpenGroup)
                p.drawPolygon(QPolygonF({QPointF(s * 0.2, s * 0.45), QPointF(s * 0.95, s * 0.45),
                                         QPointF(s * 0.82, s * 0.84), QPointF(s * 0.1, s * 0.84)}));
            else
                p.drawRect(QRectF(s * 0.1, s * 0.4, s * 0.8, s * 0.44));
        }
        // Painting ends before the pixmap is copied into the array, since a pixmap should not be
        // shared while a painter is still active on it.
        p.end();
        pixmaps[selected] = pixmap;
    }
    QIcon icon;
    // An odd image looks selected even in an unselected row, while an even one changes to its
    // selected twin only when the row is selected.
    icon.addPixmap(pixmaps[image % 2], QIcon::Normal);
    icon.addPixmap(pixmaps[1], QIcon::Selected);
    return icon;
}

// Covers two levels, the groups and their direct children; anything deeper gets no icon here. An
// open group takes the open picture whatever number it holds, and an entry with no stored number
// counts as 0.
void ApplyTreeImages(QTreeWidget *tree, int size)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = tree->topLevelItem(i);
        SetImage(group, group->isExpanded() ? kTreeImageOpenGroup
                                            : group->data(0, kTreeImageRole).toInt(),
                 size);
        for (int c = 0; c < group->childCount(); ++c)
            SetImage(group->child(c), group->child(c)->data(0, kTreeImageRole).toInt(), size);
    }
}

// --- the pane's tree --------------------------------------------------------------

CNewObjTree::CNewObjTree(CTolVanderDoc *doc, int imageSize, QWidget *parent)
    : QTreeWidget(parent)
    , m_doc(doc)
{
    setObjectName(QStringLiteral("1200"));
    setHeaderHidden(true);
    setFont(TreeFont());
    setIconSize(QSize(imageSize, imageSize));
    FollowExpansion(this, imageSize);
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { OnDoubleClick(item); });
}

void CNewObjTree::OnDoubleClick(QTreeWidgetItem *item)
{
    // Groups are left to the tree itself, which opens or closes them on a double-click.
    if (item && item->childCount() == 0 && m_doc)
        m_doc->AddCatalogueObject(Label(item));
}

// --- the pane ------------------------------------------------------------------------

CTolVanderBar::CTolVanderBar(CTolVanderDoc *doc, QWidget *parent)
    : QDockWidget(parent)
    , m_doc(doc)
    , m_split(new QSplitter(Qt::Vertical, this))
    , m_tabs(new QTabWidget(m_split))
    , m_tree(new CNewObjTree(doc, 32, m_tabs))
{
    setObjectName(QStringLiteral("TolVanderBar"));
    setWindowTitle(QStringLiteral("New Objects"));
    // Resizable only: it cannot float, hide itself or be closed.
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    // An empty widget takes the place of the dock's title bar, so no caption shows above the tabs.
    setTitleBarWidget(new QWidget(this));
    m_tabs->addTab(m_tree, CatalogueTreeIcon(kTreeImageGroup, 16), QStringLiteral("New Objects"));
    m_tabs->setTabPosition(QTabWidget::South);
    m_split->addWidget(m_tabs);
    m_split->setChildrenCollapsible(false);
    setWidget(m_split);
    // Shown with the first cell.
    m_tabs->hide();
}

// The icons must come after the filling, as they are made from the entries then in the tree. The
// result is 1 whatever was loaded.
int CTolVanderBar::Fill(const std::string &robotItemType)
{
    CProfile profile;
    profile.FillCatalogueTree(m_tree, robotItemType);
    ApplyTreeImages(m_tree, 32);
    return 1;
}

void CTolVanderBar::AddBelow(QWidget *widget)
{
    m_split->addWidget(widget);
    // Index 0 is the tab area from the constructor and index 1 the first widget added here, so the
    // factors fit a single call: the tab area is favoured 3 to 1 when the height is shared out.
    m_split->setStretchFactor(0, 3);
    m_split->setStretchFactor(1, 1);
}

void CTolVanderBar::resizeEvent(QResizeEvent *event)
{
    QDockWidget::resizeEvent(event);
    // While the program starts there is no scene to redraw yet.
    if (theApp && !theApp->m_startUp && m_doc && m_doc->State() != CTolVanderDoc::NoCell)
        m_doc->Control().Repaint(0);
}

// --- the dialog ------------------------------------------------------------------------

CDlgNewObj::CDlgNewObj(CTolVanderDoc *doc, QWidget *parent)
    : QDialog(parent)
    , m_doc(doc)
    , m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("130"));
    setModal(false);
    resize(194, 323);
    m_tree->setObjectName(QStringLiteral("1000"));
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(QSize(16, 16));
    // The focused tree gets key events before the dialog does, so Enter has to be caught here as
    // well as in keyPressEvent.
    m_tree->installEventFilter(this);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    ok->setObjectName(QStringLiteral("IDOK"));
    cancel->setObjectName(QStringLiteral("IDCANCEL"));
    // Enter does nothing here: no button takes it.
    for (QPushButton *b : {ok, cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addWidget(buttons);
    // The buttons are wired one by one instead of through accept and reject: OK adds the current
    // entry and leaves the dialog open, Cancel merely hides it, so tree and selection survive
    // until it is shown again.
    connect(ok, &QPushButton::clicked, this, &CDlgNewObj::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
    FollowExpansion(m_tree, 16);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { ExpandOrAdd(true); });
    CProfile profile;
    profile.LocaliseDialog(this, "TREEOBJECTS", {});
}

int CDlgNewObj::Fill(const std::string &robotItemType)
{
    CProfile profile;
    profile.FillCatalogueTree(m_tree, robotItemType);
    ApplyTreeImages(m_tree, 16);
    return 1;
}

void CDlgNewObj::ExpandOrAdd(bool doubleClick)
{
    // Stricter than the pane's tree: without a document, or in any state but CellLoaded, both OK
    // and a double-click do nothing.
    if (!m_doc || m_doc->State() != CTolVanderDoc::CellLoaded)
        return;
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    if (item->childCount() > 0) {
        // On a double-click the tree toggles the group itself after this signal; opening it here
        // too would make that toggle close it again.
        if (!doubleClick) {
            item->setExpanded(true);
            // Scrolling follows the expansion, so that the position is worked out with the
            // children already laid out.
            m_tree->scrollToItem(item);
        }
        return;
    }
    m_doc->AddCatalogueObject(Label(item));
}

void CDlgNewObj::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting ends the event here; passed on to QDialog, Enter would look for a default
        // button to press.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CDlgNewObj::eventFilter(QObject *watched, QEvent *event)
{
    // The release is swallowed along with the press, so the tree never sees half a keystroke.
    // Testing the type first also makes the cast to QKeyEvent valid.
    if (watched == m_tree
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
