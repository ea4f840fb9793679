/*
 * Builds the property sheet and its pages, through which the user edits objects, machines,
 * feeders, the robot's slide base and gripper, and the controller's connections. Constructors
 * create the widgets, OnInitDialog fills and translates them, UpdateData checks the input into
 * members, and OnApply writes those members to the cell's data. On OK the sheet runs UpdateData on
 * all pages before the first OnApply, so a refused field keeps the sheet open with no page
 * applied. Sizes are shown in whole millimetres and stored in metres. The connection page edits by
 * dragging: its grid holds the working state until OnApply reads it back.
 */
#include "celleditor/PropertyPages.h"

#include "celleditor/CellData.h"
#include "celleditor/CellDialogs.h"
#include "celleditor/CellEditorState.h"
#include "celleditor/MainFrame.h"
#include "celleditor/Profile.h"
#include "celleditor/TolVanderApp.h"
#include "celleditor/TolVanderDoc.h"

#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/TypedText.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <climits>
#include <cmath>
#include <cstdio>

namespace {

// The grid's scroll bars with the handle darker than its groove. The
// program's light style draws the handle white on a grey groove, and users
// read the grey part as the handle: it seemed to move against the rows.
class GridScrollBarStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    // Paints the groove, lets the base style draw only the arrows and then draws the handle
    // itself. The handle's place still comes from the base style's geometry, so only its look
    // changes.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        painter->fillRect(bar->rect, QColor(238, 238, 238));
        QStyleOptionSlider arrows(*bar);
        // With just the arrows left in the copy, the base style does not paint its own handle and
        // groove over this one.
        arrows.subControls = bar->subControls & (SC_ScrollBarAddLine | SC_ScrollBarSubLine);
        QProxyStyle::drawComplexControl(control, &arrows, painter, widget);
        // Nothing can be scrolled, so there is no handle to draw.
        if (bar->maximum == bar->minimum)
            return;
        const QRect handle = subControlRect(control, bar, SC_ScrollBarSlider, widget);
        // The bar is also sunken while an arrow is held down; the handle darkens only when it is
        // the active part.
        const bool pressed = (bar->activeSubControls & SC_ScrollBarSlider)
                             && (bar->state & State_Sunken);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QColor(128, 128, 128));
        painter->setBrush(pressed ? QColor(140, 140, 140) : QColor(176, 176, 176));
        // The handle is inset by 1.5 pixels on each side, so one 12 pixels wide is drawn 9 wide.
        painter->drawRoundedRect(QRectF(handle).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
        painter->restore();
    }
};

// A text that is missing comes back as "String not found" and is logged, so the result can go
// straight into a widget.
QString Text(const char *section, const char *key, int size = 256)
{
    CProfile profile;
    return platform::FromCp1252(profile.Text(section, key, size));
}

// The decimal id becomes the object name, by which the widget can be found with findChild. The
// parent owns the widget, here and in Label.
QLineEdit *Edit(int id, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::number(id));
    e->setMaximumWidth(90);
    return e;
}

QLabel *Label(int id, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::number(id));
    return l;
}

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// expression.
template <typename T>
T *Named(T *widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// A row of label, edit and spin.
void AddRow(QGridLayout *grid, int row, QLabel *label, QLineEdit *edit, CSpin *spin)
{
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(spin, row, 2);
}

// Labels, fields and spins of a row must be passed together, since a grid row disappears only when
// all its widgets are hidden.
void SetShown(std::initializer_list<QWidget *> widgets, bool shown)
{
    for (QWidget *w : widgets)
        w->setVisible(shown);
}

} // namespace

// --- spin ---------------------------------------------------------------------------

CSpin::CSpin(QLineEdit *buddy, int id, QWidget *parent)
    : QWidget(parent)
    , m_buddy(buddy)
{
    setObjectName(QString::number(id));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The first pass makes the up arrow with +1, the second the down arrow with -1 beneath it.
    for (int delta : {1, -1}) {
        auto *b = new QToolButton(this);
        b->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setFixedSize(16, 11);
        // While the button is held down, clicked is emitted again and again, so the number keeps
        // running.
        b->setAutoRepeat(true);
        connect(b, &QToolButton::clicked, this, [this, delta] { Step(delta); });
        layout->addWidget(b);
    }
}

// Limits only what the arrows produce. The text in the field is left alone, and typed numbers are
// checked separately by each page's UpdateData.
void CSpin::SetRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = maximum;
}

// Steps from what the field holds and forces the result into the range. With a range of 2 to
// 10000, "10000" stays there on a step up, and a text without a number gives 2 + 1 = 3.
void CSpin::Step(int delta)
{
    // The field's number as every field reads it, digits of other scripts
    // included; a text that holds none starts from the minimum.
    const platform::typed::Integer typed =
        platform::typed::ReadInteger(m_buddy->text(), INT_MIN, INT_MAX);
    long long v = m_min;
    // A number too large for int is still a number, so it does not fall back to the minimum; the
    // clamp brings the result into range.
    if (typed.ok() || typed.fault == platform::typed::Fault::OutOfRange)
        v = typed.value;
    // Calculated in long long, so a step beyond INT_MAX cannot overflow before the clamp.
    v = std::clamp<long long>(v + delta, m_min, m_max);
    m_buddy->setText(QString::number(v));
}

// --- sheet ----------------------------------------------------------------------------

CPropSheet::CPropSheet(const std::string &caption, QWidget *parent)
    : QDialog(parent)
    , m_caption(caption)
{
    auto *layout = new QVBoxLayout(this);
    setMinimumSize(380, 240);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *ok = new QPushButton(this);
    ok->setObjectName(QStringLiteral("IDOK"));
    auto *cancel = new QPushButton(this);
    cancel->setObjectName(QStringLiteral("IDCANCEL"));
    auto *help = new QPushButton(this);
    help->setObjectName(QStringLiteral("9"));
    for (QPushButton *b : {ok, cancel, help}) {
        // Otherwise the button with the focus would become the default, and Enter could press
        // Cancel or Help instead of OK.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    ok->setDefault(true);
    layout->addLayout(row);
    // OK goes through OnOK and not directly to accept, so that a page can refuse its input and
    // keep the sheet open.
    connect(ok, &QPushButton::clicked, this, &CPropSheet::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] {
        if (theApp && theApp->MainFrame()) {
            CMainFrame *frame = theApp->MainFrame();
            // The help command runs from the event loop, after this click has been dealt with.
            // With the frame as context, the call is dropped if the frame is destroyed first.
            QTimer::singleShot(0, frame, [frame] { frame->Router().execute(cmd::ID_HELP_FILE); });
        }
    });
}

// The tab widget becomes the parent and so deletes the page with the sheet. The tab itself is made
// in DoModal, and the order of the calls here sets the tab order and the meaning of startPage.
void CPropSheet::AddPage(CPropertyPage *page)
{
    page->setParent(m_tabs);
    m_pages.push_back(page);
}

// Run a sheet only once: OnInitDialog adds entries to combo boxes without clearing them, so a
// second run would list the materials twice.
int CPropSheet::DoModal(int startPage)
{
    setWindowTitle(platform::FromCp1252(m_caption));
    findChild<QPushButton *>(QStringLiteral("IDOK"))->setText(Text("ApplicationStrings", "OK"));
    findChild<QPushButton *>(QStringLiteral("IDCANCEL"))
        ->setText(Text("ApplicationStrings", "Cancel"));
    findChild<QPushButton *>(QStringLiteral("9"))->setText(Text("ApplicationStrings", "Help"));
    for (CPropertyPage *page : m_pages) {
        // OnInitDialog runs before the tab is added, so a page may still set its title or hide
        // widgets there.
        page->OnInitDialog();
        m_tabs->addTab(page, platform::FromCp1252(page->m_title));
    }
    // A start page outside the list is ignored and the first tab stays in front.
    if (startPage >= 0 && startPage < int(m_pages.size()))
        m_tabs->setCurrentIndex(startPage);
    return celldlg::RunModal(*this);
}

// Two passes keep the change whole. If the third of three pages refuses, the first two have read
// their fields but have not applied them.
void CPropSheet::OnOK()
{
    for (int i = 0; i < int(m_pages.size()); ++i) {
        if (!m_pages[size_t(i)]->UpdateData()) {
            // Brings the refusing page to the front, because its faulty field may be on a tab the
            // user cannot see.
            m_tabs->setCurrentIndex(i);
            return;
        }
    }
    for (CPropertyPage *page : m_pages)
        page->OnApply();
    accept();
}

// --- size, colour, material --------------------------------------------------------------

CPageBox::CPageBox(CObjectData &object, QWidget *parent)
    : CPropertyPage(parent)
    , m_object(object)
{
    const std::string type = sim3d::RecordType(object.m_record);
    struct Defaults
    {
        const char *type;
        int32_t s1, s2, s3;
        int r, g, b;
    };
    static const Defaults table[] = {{"TABLE", 1500, 800, 1000, 190, 190, 190},
                                     {"WTABLE", 1200, 800, 800, 190, 190, 190},
                                     {"WPLATE1", 38, 89, 2, 0, 0, 200},
                                     {"WELDBOX", 300, 100, 4, 0, 0, 200}};
    // Start values for types not in the table, such as BOX, BALL or SENSOR: 40 mm in each
    // direction and red. The page starts from these defaults and not from the sizes in the record.
    Defaults d{"", 40, 40, 40, 255, 0, 0};
    for (const Defaults &row : table)
        if (type == row.type)
            d = row;
    m_sizes[0] = d.s1;
    m_sizes[1] = d.s2;
    m_sizes[2] = d.s3;
    m_color = celldlg::ToColorRef(QColor(d.r, d.g, d.b));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    m_colorButton = Named(new QToolButton(this), 1036);
    m_colorButton->setMinimumWidth(110);
    m_swatchFrame = Named(new QFrame(this), 1031);
    m_swatchFrame->setFrameShape(QFrame::Box);
    auto *frameLayout = new QVBoxLayout(m_swatchFrame);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    m_swatch = Named(new QFrame(m_swatchFrame), 1034);
    m_swatch->setAutoFillBackground(true);
    m_swatch->setMinimumSize(60, 20);
    frameLayout->addWidget(m_swatch);
    m_allColors = Named(new QCheckBox(QStringLiteral("All Colors"), this), 1023);
    m_materialLabel = Label(1045, this);
    m_material = Named(new QComboBox(this), 1038);
    m_allMaterials = Named(new QCheckBox(QStringLiteral("All Materials"), this), 1024);
    top->addWidget(m_colorButton, 0, 0);
    top->addWidget(m_swatchFrame, 0, 1);
    top->addWidget(m_allColors, 0, 2);
    top->addWidget(m_materialLabel, 1, 0);
    top->addWidget(m_material, 1, 1);
    top->addWidget(m_allMaterials, 1, 2);
    layout->addLayout(top);
    m_group = Named(new QGroupBox(this), 1029);
    auto *grid = new QGridLayout(m_group);
    // The three lists belong together by index: row 0 has label 1030, field 1018 and spin 1046.
    const int labels[3] = {1030, 1027, 1028}, edits[3] = {1018, 1014, 1015},
              spins[3] = {1046, 1047, 1048};
    for (int i = 0; i < 3; ++i) {
        m_sizeLabel[i] = Label(labels[i], m_group);
        m_size[i] = Edit(edits[i], m_group);
        m_spin[i] = new CSpin(m_size[i], spins[i], m_group);
        AddRow(grid, i, m_sizeLabel[i], m_size[i], m_spin[i]);
    }
    // Both radio buttons have the group box as parent, which is enough for Qt to make them exclude
    // each other.
    m_vertical = Named(new QRadioButton(QStringLiteral("Vertical"), m_group), 1003);
    m_horizontal = Named(new QRadioButton(QStringLiteral("Horizontal"), m_group), 1004);
    grid->addWidget(m_vertical, 3, 0);
    grid->addWidget(m_horizontal, 3, 1);
    layout->addWidget(m_group);
    layout->addStretch(1);

    connect(m_colorButton, &QToolButton::clicked, this, &CPageBox::OnColors);
    // clicked is emitted for the user's clicks but not for setChecked, so code that ticks a box
    // has to call the handler itself, as the sensor branch of OnInitDialog does.
    connect(m_allColors, &QCheckBox::clicked, this, &CPageBox::OnAllColors);
    connect(m_allMaterials, &QCheckBox::clicked, this, &CPageBox::OnAllMaterials);
    connect(m_vertical, &QRadioButton::clicked, this, [this] { m_orientation = 0; });
    connect(m_horizontal, &QRadioButton::clicked, this, [this] { m_orientation = 1; });
}

// Fills all widgets first and then lets the object's type relabel, hide or lock what does not
// apply. Hidden fields keep their default text, which UpdateData and OnApply still use.
void CPageBox::OnInitDialog()
{
    const char *s = "CommonPropertiesDialog";
    const std::string type = sim3d::RecordType(m_object.m_record);
    for (int i = 0; i < 3; ++i)
        m_size[i]->setText(QString::number(m_sizes[i]));
    m_materialLabel->setText(Text(s, "ObjectMaterial"));
    m_colorButton->setText(Text(s, "Colors"));
    // The order matters: OnApply stores the index as the material, so Glass is 0, Metal 1, Plastic
    // 2 and Wood 3. Plastic is preselected.
    for (const char *key : {"Glass", "Metal", "Plastic", "Wood"})
        m_material->addItem(Text(s, key));
    m_material->setCurrentIndex(2);
    for (CSpin *spin : m_spin)
        spin->SetRange(2, 10000);
    // The keys label the rows from the top; rows without a key must be hidden with hideRows, or
    // they would stand there without a label.
    auto sizeLabels = [&](std::initializer_list<const char *> keys) {
        int i = 0;
        for (const char *key : keys)
            m_sizeLabel[i++]->setText(Text(s, key));
        m_group->setTitle(Text(s, "Size"));
    };
    // Hides the given row and those below it: hideRows(2) leaves the first two rows, hideRows(1)
    // only the first.
    auto hideRows = [&](int from) {
        for (int i = from; i < 3; ++i)
            SetShown({m_sizeLabel[i], m_size[i], m_spin[i]}, false);
    };
    auto hideRadios = [&] { SetShown({m_vertical, m_horizontal}, false); };
    auto hideChecks = [&] { SetShown({m_allColors, m_allMaterials}, false); };
    // The choice is fixed to Metal. A disabled combo box still reports its index, so OnApply
    // stores 1.
    auto metal = [&] {
        m_material->setCurrentIndex(1);
        m_material->setEnabled(false);
    };

    if (type == "BOX") {
        sizeLabels({"Xmm", "Ymm", "Zmm"});
        hideRadios();
        hideChecks();
    } else if (type == "CYLINDER") {
        sizeLabels({"Diameter", "Height"});
        hideRows(2);
        hideChecks();
        m_vertical->setText(Text(s, "Vertical"));
        m_horizontal->setText(Text(s, "Horizontal"));
        m_vertical->setChecked(true);
    } else if (type == "BALL") {
        sizeLabels({"Diameter"});
        hideRows(1);
        hideRadios();
        hideChecks();
    } else if (type == "SENSOR") {
        sizeLabels({"Height"});
        hideRows(1);
        hideRadios();
        m_materialLabel->setText(Text(s, "MaterialDetect"));
        m_colorButton->setText(Text(s, "ColorDetect"));
        m_allColors->setText(Text(s, "AllColors"));
        m_allMaterials->setText(Text(s, "AllMaterials"));
        m_allColors->setChecked(true);
        m_allMaterials->setChecked(true);
        // Ticking the boxes above did not run their handlers, so the colour and material controls
        // are hidden by these direct calls.
        OnAllColors();
        OnAllMaterials();
    } else if (type == "TABLE" || type == "WTABLE") {
        sizeLabels({"Xmm", "Ymm"});
        SetShown({m_materialLabel, m_material}, false);
        // The third size stays at its default and is still stored: a TABLE gets 1000 mm, which is
        // 1.0 in size3.
        hideRows(2);
        hideRadios();
        hideChecks();
    } else if (type == "WELDBOX") {
        sizeLabels({"Xmm", "Ymm", "Zmm"});
        hideRadios();
        hideChecks();
        metal();
    } else if (type == "WPLATE1") {
        sizeLabels({"Xmm", "Ymm", "Zmm"});
        hideRadios();
        hideChecks();
        // A weld plate has fixed measures: the spins go and the fields are locked. Their texts 38,
        // 89 and 2 still pass UpdateData, the last one exactly at the lower limit.
        SetShown({m_spin[0], m_spin[1], m_spin[2]}, false);
        metal();
        for (QLineEdit *e : m_size)
            e->setEnabled(false);
    } else {
        platform::MessageBox("Tolvander V10", "Invalid object type!");
    }
    paintSwatch();
}

// The colour shows through the palette's Window role, which works because the constructor turned
// on autoFillBackground for the swatch.
void CPageBox::paintSwatch()
{
    QPalette palette = m_swatch->palette();
    palette.setColor(QPalette::Window, celldlg::FromColorRef(m_color));
    m_swatch->setPalette(palette);
    m_swatch->update();
}

void CPageBox::OnColors()
{
    // The dialog works on a copy, so the page's colour changes only when a colour was really
    // chosen.
    int32_t color = m_color;
    if (celldlg::ChooseColor(this, color)) {
        m_color = color;
        paintSwatch();
    }
}

void CPageBox::OnAllColors()
{
    SetShown({m_colorButton, m_swatch, m_swatchFrame}, !m_allColors->isChecked());
}

void CPageBox::OnAllMaterials()
{
    SetShown({m_materialLabel, m_material}, !m_allMaterials->isChecked());
}

// Checks all three fields, hidden ones too, and stops at the first refusal. Only m_sizes is
// written here, not the object's record.
bool CPageBox::UpdateData()
{
    for (int i = 0; i < 3; ++i)
        if (!celldlg::ExchangeInt(m_size[i], 2, 10000, m_sizes[i]))
            return false;
    return true;
}

// Writes the page's values to the record, millimetres divided by 1000. For a sensor, -1 as colour
// or material means that it detects all of them.
void CPageBox::OnApply()
{
    lxObjectData &r = m_object.m_record;
    const std::string type = sim3d::RecordType(r);
    const bool sensor = type == "SENSOR";
    r.color = sensor && m_allColors->isChecked() ? -1 : m_color;
    r.material = sensor && m_allMaterials->isChecked() ? -1 : m_material->currentIndex();
    r.size1 = float(m_sizes[0] / 1000.0);
    // Boxes and weld plates keep their height in the third size.
    if (type == "BOX" || type == "WELDBOX" || type == "WPLATE1") {
        // The second and third fields change places here: a WELDBOX of 300, 100 and 4 gives size1
        // 0.3, size3 0.1 and size2 0.004.
        r.size3 = float(m_sizes[1] / 1000.0);
        r.size2 = float(m_sizes[2] / 1000.0);
    } else {
        r.size2 = float(m_sizes[1] / 1000.0);
        r.size3 = float(m_sizes[2] / 1000.0);
    }
    // A lying cylinder is a type of its own. The type is changed last and compared through the
    // local copy, so the branches above still saw "CYLINDER".
    if (type == "CYLINDER" && m_orientation == 1)
        sim3d::SetRecordType(r, "HCYLINDER");
}

// --- machine ------------------------------------------------------------------------------

CPageCNC::CPageCNC(CCNCData &machine, QWidget *parent)
    : CPropertyPage(parent)
    , m_machine(machine)
    , m_cycleTime(machine.m_cycleTime)
    , m_doorFlag(machine.m_door)
{
    // m_cycleTime and m_doorFlag were copied from the machine above. The page works on these
    // copies, and the machine is written only in OnApply.
    auto *layout = new QVBoxLayout(this);
    m_door = Named(new QCheckBox(QStringLiteral("Controller Output for Doors"), this), 1060);
    layout->addWidget(m_door);
    auto *grid = new QGridLayout;
    m_cycleLabel = Label(1054, this);
    m_cycleLabel->setText(QStringLiteral("Cycle Time (seconds)"));
    m_cycle = Edit(1061, this);
    m_spin = new CSpin(m_cycle, 1062, this);
    AddRow(grid, 0, m_cycleLabel, m_cycle, m_spin);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
}

void CPageCNC::OnInitDialog()
{
    CProfile profile;
    // There is no dialog to pass, as the page is only a tab, so just the two listed controls get
    // texts. These replace the English ones set in the constructor.
    profile.LocaliseDialog(nullptr, "CNCPropertiesDialog",
                           {{m_door, "CntrlOutputDoor"}, {m_cycleLabel, "CycleTime"}});
    m_spin->SetRange(1, 3600);
    m_door->setChecked(m_doorFlag != 0);
    m_cycle->setText(QString::number(m_cycleTime));
    const std::string &t = m_machine.m_machineType;
    // For these machine types the door setting can be seen but not changed; UpdateData reads the
    // locked box as it stands, so the value is kept.
    if (t == "7700QZM" || t == "DWM" || t == "KVRD")
        m_door->setEnabled(false);
}

bool CPageCNC::UpdateData()
{
    // Read into a 32-bit local because the member has only 16 bits; the upper limit of 3600 makes
    // the narrowing below lossless.
    int32_t cycle = 0;
    if (!celldlg::ExchangeInt(m_cycle, 1, 3600, cycle))
        return false;
    m_cycleTime = int16_t(cycle);
    m_doorFlag = m_door->isChecked() ? 1 : 0;
    return true;
}

void CPageCNC::OnApply()
{
    m_machine.m_cycleTime = m_cycleTime;
    m_machine.m_door = m_doorFlag;
}

// --- feeder -------------------------------------------------------------------------------

CPageFeeder::CPageFeeder(int mode, CObjectData &object, QWidget *parent)
    : CPropertyPage(parent)
    , m_mode(mode)
    , m_object(object)
    , m_parts(object.m_record.parts)
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    m_partsLabel = Label(1026, this);
    m_partsEdit = Edit(1137, this);
    m_partsSpin = new CSpin(m_partsEdit, 1138, this);
    m_frontLabel = Label(1020, this);
    m_frontEdit = Edit(1016, this);
    m_frontSpin = new CSpin(m_frontEdit, 1018, this);
    m_backLabel = Label(1021, this);
    m_backEdit = Edit(1017, this);
    m_backSpin = new CSpin(m_backEdit, 1019, this);
    AddRow(grid, 0, m_partsLabel, m_partsEdit, m_partsSpin);
    AddRow(grid, 1, m_frontLabel, m_frontEdit, m_frontSpin);
    AddRow(grid, 2, m_backLabel, m_backEdit, m_backSpin);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
}

void CPageFeeder::OnInitDialog()
{
    CProfile profile;
    profile.LocaliseDialog(
        nullptr, "FeederPropertiesDialog",
        {{m_partsLabel, "NumberParts"}, {m_frontLabel, "HeighFront"}, {m_backLabel, "HeighBack"}});
    // Without mode 1 the two heights are not stored by OnApply, and in mode 0 they are not offered
    // either.
    if (m_mode == 0)
        SetShown({m_frontLabel, m_frontEdit, m_frontSpin, m_backLabel, m_backEdit, m_backSpin},
                 false);
    // Limits the arrows only. A typed 1500 is accepted, but the next click on an arrow brings it
    // down to 999.
    m_partsSpin->SetRange(0, 999);
    m_frontSpin->SetRange(120, 300);
    m_backSpin->SetRange(120, 300);
    m_partsEdit->setText(QString::number(m_parts));
    m_frontEdit->setText(QString::number(m_front));
    m_backEdit->setText(QString::number(m_back));
}

// The checks run from left to right and stop at the first refused field, so the user is told of
// one fault at a time.
bool CPageFeeder::UpdateData()
{
    // The number of parts has no range of its own; the heights are checked
    // even where they are hidden.
    return celldlg::ExchangeInt(m_partsEdit, INT32_MIN, INT32_MAX, m_parts)
           && celldlg::ExchangeInt(m_frontEdit, 120, 300, m_front)
           && celldlg::ExchangeInt(m_backEdit, 120, 300, m_back);
}

// The number of parts is stored in every mode, the heights only in mode 1: 120 mm becomes 0.12.
void CPageFeeder::OnApply()
{
    m_object.m_record.parts = m_parts;
    if (m_mode == 1) {
        m_object.m_record.size1 = float(m_front / 1000.0);
        m_object.m_record.size2 = float(m_back / 1000.0);
    }
}

// --- robot: slide base and gripper ---------------------------------------------------------

CPageLSB::CPageLSB(CCellData &cell, int mode, QWidget *parent)
    : CPropertyPage(parent)
    , m_cell(cell)
    , m_object(cell.m_current)
    , m_mode(mode)
{
    auto *layout = new QVBoxLayout(this);
    m_list = Named(new QComboBox(this), 1128);
    layout->addWidget(m_list);
    auto *grid = new QGridLayout;
    m_stand = Named(new QCheckBox(QStringLiteral("LSB Stand"), this), 1036);
    m_heightLabel = Label(1123, this);
    m_heightEdit = Edit(1120, this);
    m_heightSpin = new CSpin(m_heightEdit, 1122, this);
    m_angleLabel = Label(1127, this);
    m_angleEdit = Edit(1125, this);
    m_angleSpin = new CSpin(m_angleEdit, 1126, this);
    grid->addWidget(m_stand, 0, 0, 1, 3);
    AddRow(grid, 1, m_heightLabel, m_heightEdit, m_heightSpin);
    AddRow(grid, 2, m_angleLabel, m_angleEdit, m_angleSpin);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    auto *gripper = new QGridLayout;
    m_pneumatic = Named(new QRadioButton(QStringLiteral("Pneumatic Gripper"), this), 1033);
    m_servo = Named(new QRadioButton(QStringLiteral("Servo Gripper"), this), 1034);
    m_update = Named(new QCheckBox(QStringLiteral("Update Gripper"), this), 1037);
    m_outputLabel = Label(1447, this);
    m_outputLabel->setText(QStringLiteral("Connected to digital output #:"));
    m_output = Named(new QComboBox(this), 1363);
    m_closedLabel = Label(1366, this);
    m_closedLabel->setText(QStringLiteral("Output state for closed gripper:"));
    m_closedFrame = Named(new QFrame(this), 1368);
    auto *closed = new QHBoxLayout(m_closedFrame);
    closed->setContentsMargins(0, 0, 0, 0);
    m_on = Named(new QRadioButton(QStringLiteral("On"), m_closedFrame), 1052);
    m_off = Named(new QRadioButton(QStringLiteral("Off"), m_closedFrame), 1053);
    closed->addWidget(m_on);
    closed->addWidget(m_off);
    m_durationLabel = Label(1367, this);
    m_durationLabel->setText(QStringLiteral("Duration (1/10 sec.):"));
    m_duration = Edit(1015, this);
    gripper->addWidget(m_pneumatic, 0, 0);
    gripper->addWidget(m_servo, 0, 1);
    gripper->addWidget(m_update, 1, 0, 1, 2);
    gripper->addWidget(m_outputLabel, 2, 0);
    gripper->addWidget(m_output, 2, 1);
    gripper->addWidget(m_closedLabel, 3, 0);
    gripper->addWidget(m_closedFrame, 3, 1);
    gripper->addWidget(m_durationLabel, 4, 0);
    gripper->addWidget(m_duration, 4, 1);
    layout->addLayout(gripper);
    layout->addStretch(1);
    // The gripper kinds are one choice, the closed states another.
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(m_pneumatic);
    kinds->addButton(m_servo);
    // Everything starts hidden, and OnInitDialog shows only what the mode and the system type call
    // for. A widget added to this page must be shown there, or it stays invisible.
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->hide();
    // The frame's own buttons are hidden explicitly as well, so showing the frame does not bring
    // them back; OnGripperKind therefore lists m_on and m_off besides the frame.
    for (QWidget *w : m_closedFrame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->hide();
    connect(m_pneumatic, &QRadioButton::clicked, this, &CPageLSB::OnGripperKind);
    connect(m_servo, &QRadioButton::clicked, this, &CPageLSB::OnGripperKind);
    // activated is emitted only when the user picks an entry. Selecting one from code in
    // OnInitDialog therefore does not change the controller's axes.
    connect(m_list, &QComboBox::activated, this, &CPageLSB::OnSlideBaseChanged);
}

// Gives the Length of the entry with this tree label in millimetres, or 0 if there is no such
// entry or its value is not a number.
double CPageLSB::catalogueLength(const std::string &label)
{
    CProfile profile;
    const std::string section = profile.FindCatalogueSection(label, false);
    if (section.empty())
        return 0;
    return std::atof(ini::ReadString(CProfile::CataloguePath(), section, "Length", "0").c_str());
}

void CPageLSB::showSlideBaseControls(bool shown)
{
    SetShown({m_angleLabel, m_angleEdit, m_angleSpin, m_stand, m_heightLabel, m_heightEdit,
              m_heightSpin},
             shown);
}

// Mode 1 offers start values that depend on the system type; other modes show what the record
// holds. Mode 2 also locks the slide base and the gripper kind, so that just the remaining gripper
// settings can be changed.
void CPageLSB::OnInitDialog()
{
    const char *s = "LSBPropertiesDialog";
    const int16_t system = AppState().systemType;
    const lxObjectData &r = m_object.m_record;
    m_stand->setText(Text(s, "LSBStand"));
    m_stand->setChecked(r.stand != 0 || (m_mode == 1 && system == 92));
    m_heightLabel->setText(Text(s, "LSBHeight"));
    if (m_mode == 1)
        m_heightEdit->setText(system == 92 ? QStringLiteral("0") : QStringLiteral("95"));
    else
        m_heightEdit->setText(QString::number(int(r.size2 * 1000)));
    m_heightSpin->SetRange(-800, 1000);
    m_angleLabel->setText(Text(s, "RobotAngle"));
    char angle[64];
    std::snprintf(angle, sizeof angle, "%.0f", double(r.size1));
    m_angleEdit->setText(QString::fromLatin1(angle));
    m_angleSpin->SetRange(0, 360);
    m_update->setText(Text(s, "UpdateGripper"));
    m_update->setChecked(true);
    // The box is offered only for gripper 614. It is ticked even while hidden, so OnApply needs no
    // special case for the others.
    m_update->setVisible(m_object.m_gripperCatNum == 614);

    m_list->show();
    // Entry 0 stands for no slide base, so an index above 0 means a catalogue entry throughout
    // this page.
    m_list->addItem(Text(s, "NoSlidebase"));
    CProfile profile;
    std::vector<std::string> labels;
    profile.GetPeripheralItems(labels, true);
    for (const std::string &l : labels)
        m_list->addItem(platform::FromCp1252(l));
    m_list->setCurrentIndex(0);

    if (m_mode == 2) {
        m_list->setEnabled(false);
        if (r.length != 0) {
            int match = -1;
            // The record does not name its slide base, so it is recognised by length, and the
            // first entry of equal length wins. The tolerance takes up the rounding to float: 1200
            // mm is stored as 1.2 and comes back as about 1200.00005.
            for (int i = 1; i < m_list->count() && match < 0; ++i)
                if (std::fabs(catalogueLength(platform::ToCp1252(m_list->itemText(i)))
                              - double(r.length) * 1000)
                    < 0.0005)
                    match = i;
            // If no entry fits, the list shows "no slide base" although the record has one. The
            // flag stops OnApply from clearing its values for that reason.
            if (match > 0)
                m_list->setCurrentIndex(match);
            else
                m_unknownSlideBase = true;
            showSlideBaseControls(true);
            for (QWidget *w :
                 {static_cast<QWidget *>(m_angleEdit), static_cast<QWidget *>(m_angleSpin),
                  static_cast<QWidget *>(m_heightEdit), static_cast<QWidget *>(m_heightSpin),
                  static_cast<QWidget *>(m_stand)})
                w->setEnabled(false);
        }
    }

    if (UsesCatalogueGrippers(system)) {
        m_pneumatic->setText(Text(s, "PneuGripper"));
        m_servo->setText(Text(s, "ServoGripper"));
        for (int i = 1; i <= 4; ++i)
            m_output->addItem(QString::number(i), i);
        // Start values for a new gripper: output 1, closed state off, and 8 tenths of a second. In
        // mode 2 the object's own values replace them.
        int output = 1, closed = 0;
        QString duration = QStringLiteral("8");
        if (m_mode == 2) {
            output = m_object.m_gripperOutput;
            closed = m_object.m_gripperStateClose;
            duration = QString::number(m_object.m_gripperDelay);
        }
        // Outputs 1 to 4 are entries 0 to 3. Output 0, which OnApply stores for a servo gripper,
        // gives -1 and so no selection; a 7 is brought down to the last entry.
        m_output->setCurrentIndex(std::clamp(output - 1, -1, 3));
        m_object.m_gripperStateClose = closed;
        m_duration->setText(duration);
        // 633 and 614 are shown as pneumatic, any other number as servo.
        const int32_t n = m_object.m_gripperCatNum;
        (n == 633 || n == 614 ? m_pneumatic : m_servo)->setChecked(true);
        (closed ? m_on : m_off)->setChecked(true);
        SetShown({m_pneumatic, m_servo}, true);
        if (m_mode == 2) {
            m_pneumatic->setEnabled(false);
            m_servo->setEnabled(false);
        }
        // Called directly, since setChecked does not emit clicked; the output fields would
        // otherwise stay hidden for a pneumatic gripper.
        OnGripperKind();
    }
}

// Output, closed state and duration apply to a pneumatic gripper only, so they come and go with
// that choice.
void CPageLSB::OnGripperKind()
{
    SetShown({m_outputLabel, m_output, m_closedLabel, m_closedFrame, m_on, m_off, m_durationLabel,
              m_duration},
             m_pneumatic->isChecked());
}

// Changes the cell and its controller at once, without waiting for OK. The previous slide base's
// axis is removed first, so switching between entries replaces the axis and does not add another.
void CPageLSB::OnSlideBaseChanged(int entry)
{
    m_cell.m_controller.RemoveSlideBaseAxis();
    // The user has now chosen for himself, so OnApply may store or clear the slide base values
    // again.
    m_unknownSlideBase = false;
    if (entry <= 0) {
        showSlideBaseControls(false);
        m_cell.m_slideBase = 0;
        m_cell.m_slideBaseType.clear();
        m_cell.m_slideBaseFile.clear();
        return;
    }
    showSlideBaseControls(true);
    const std::string label = platform::ToCp1252(m_list->itemText(entry));
    CProfile profile;
    const std::string section = profile.FindCatalogueSection(label, false);
    const std::string &file = CProfile::CataloguePath();
    // Falls back to the given text when the label has no catalogue section, and cuts longer values
    // to 511 characters.
    auto read = [&](const char *key, const char *fallback) {
        return section.empty() ? std::string(fallback)
                               : ini::ReadString(file, section, key, fallback).substr(0, 511);
    };
    m_object.m_record.length = float(catalogueLength(label) / 1000.0);
    m_cell.m_controller.AddSlideBaseAxis("", label, sim3d::RecordName(m_object.m_record),
                                         read("AxFile1", "NOC"));
    m_cell.m_slideBase = 1;
    m_cell.m_slideBaseType = read("ItemType", "None");
    m_cell.m_slideBaseFile = read("AxFile1", "None");
}

bool CPageLSB::UpdateData()
{
    // Both fields are checked even when they are hidden because no slide base is chosen; they then
    // still hold the texts set in OnInitDialog.
    if (!celldlg::ExchangeInt(m_heightEdit, -800, 1000, m_height)
        || !celldlg::ExchangeInt(m_angleEdit, 0, 360, m_angle))
        return false;
    // The duration as typed, within the 16 bits the controller's gripper
    // setting holds; anything else is refused here, not stored as 0.
    if (!UsesCatalogueGrippers(AppState().systemType))
        return true;
    if (m_pneumatic->isChecked())
        return celldlg::ExchangeInt(m_duration, 0, INT16_MAX, m_gripperDelay);
    // A servo gripper does not use it and its field is hidden: kept as it reads.
    const platform::typed::Integer typed =
        platform::typed::ReadInteger(m_duration->text(), 0, INT16_MAX);
    // If the hidden text cannot be read as a number in range, the object's present delay is kept
    // and the user gets no complaint about a field he cannot see.
    m_gripperDelay = typed.ok() ? int32_t(typed.value) : m_object.m_gripperDelay;
    return true;
}

void CPageLSB::OnApply()
{
    lxObjectData &r = m_object.m_record;
    r.stand = m_stand->isChecked() ? 1 : 0;
    const int entry = m_list->currentIndex();
    // Three cases: a chosen slide base stores height, angle and length; none chosen sets them to
    // 0; an unrecognised one leaves the record's values untouched. A height of 95 is stored as
    // 0.095 in size2, while the angle goes to size1 in degrees.
    if (entry > 0) {
        r.size2 = float(m_height / 1000.0);
        r.size1 = float(m_angle);
        r.length = float(catalogueLength(platform::ToCp1252(m_list->itemText(entry))) / 1000.0);
    } else if (!m_unknownSlideBase) {
        r.size1 = r.size2 = r.length = 0;
    }
    if (UsesCatalogueGrippers(AppState().systemType)) {
        if (m_pneumatic->isChecked()) {
            m_object.m_gripperOutput = m_output->currentData().toInt();
            // Gripper 614 is kept only if the user took the tick from the update box; in every
            // other case a pneumatic gripper becomes 633. The record's parts field gets 633 either
            // way.
            m_object.m_gripperCatNum =
                m_object.m_gripperCatNum == 614 && !m_update->isChecked() ? 614 : 633;
            r.parts = 633;
        } else {
            m_object.m_gripperOutput = 0;
            m_object.m_gripperCatNum = 613;
            r.parts = 613;
        }
        // Tests the Off button, so the state is stored as 1 if neither button should be checked.
        m_object.m_gripperStateClose = m_off->isChecked() ? 0 : 1;
        m_object.m_gripperDelay = m_gripperDelay;
    }
}

// --- controller connections ------------------------------------------------------------

CPageConn::CPageConn(CCellData &cell, Kind kind, QWidget *parent)
    : CPropertyPage(parent)
    , m_cell(cell)
    , m_kind(kind)
{
    // The grid fills the page.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("1015"));
    layout->addWidget(m_grid);
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    // Editing and selecting are switched off because the left mouse button is used for dragging
    // connections from row to row.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: rgb(200,200,200); }"));
    // Mouse events of a table go to its viewport, so the filter must sit there and not on the
    // table.
    m_grid->viewport()->installEventFilter(this);
    for (QScrollBar *bar : {m_grid->verticalScrollBar(), m_grid->horizontalScrollBar()}) {
        auto *style = new GridScrollBarStyle();
        // setStyle does not take ownership; with the bar as parent the style is deleted along with
        // it.
        style->setParent(bar);
        bar->setStyle(style);
    }
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(10);
    setFont(font);
    // Rows as high as their text, so that a controller's sixteen numbers fit.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    // Default action after OnApply: mark the open document as changed. It can be replaced or
    // emptied, and OnApply checks for that.
    applied = [] {
        if (theApp && theApp->Document())
            theApp->Document()->SetModifiedFlag();
    };
}

// Room for a controller's sixteen numbers where the screen has it. Only asked
// for, not a minimum: on a small screen the sheet is cut to fit, and the grid
// must then scroll instead of losing its last rows below the sheet's edge.
QSize CPageConn::sizeHint() const
{
    return CPropertyPage::sizeHint().expandedTo(QSize(520, 440));
}

// A cell that was never filled reads as an empty string, so appended rows can be compared without
// a null check.
std::string CPageConn::Cell(int row, int column) const
{
    QTableWidgetItem *item = m_grid->item(row, column);
    return item ? platform::ToCp1252(item->text()) : std::string();
}

void CPageConn::setCell(int row, int column, const std::string &text)
{
    QTableWidgetItem *item = m_grid->item(row, column);
    if (!item) {
        // setItem hands the new item to the table, which deletes it later.
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        m_grid->setItem(row, column, item);
    }
    item->setText(platform::FromCp1252(text));
}

// Adds an empty row below the unconnected ones. Its column 0 stays empty, which OnApply reads as
// number 0, not connected.
int CPageConn::appendRow()
{
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    return row;
}

// Column 0 is left out, because the number belongs to the row and only label, object name and
// signal move.
void CPageConn::copyRow(int from, int to)
{
    for (int c = 1; c <= 3; ++c)
        setCell(to, c, Cell(from, c));
}

void CPageConn::clearRow(int row)
{
    for (int c = 1; c <= 3; ++c)
        setCell(row, c, "");
}

// Lays out the grid that the drag code relies on: row 0 has the titles, rows 1 to m_n the
// controller's numbers, row m_n + 1 the separator, and the unconnected signals follow. With 16
// inputs the separator is row 17 and the first unconnected signal row 18.
void CPageConn::OnInitDialog()
{
    const bool inputs = m_kind == Inputs;
    CControllerData &c = m_cell.m_controller;
    m_n = std::max(0, int(inputs ? c.m_numberInputs : c.m_numberOutputs));
    // The list borrows pointers that the controller owns, so connections must not be removed from
    // it while the page is open.
    m_list.clear();
    for (auto &conn : inputs ? c.m_inputs : c.m_outputs)
        m_list.push_back(conn.get());
    CProfile profile;
    m_notConnected = profile.Text("ApplicationStrings", "NotConnect", 128);
    m_grid->setRowCount(m_n + 2);
    m_grid->setColumnCount(4);
    const char *titles[4] = {inputs ? "NumInput" : "NumOutput", "Object", "Name",
                             inputs ? "Input" : "Output"};
    for (int col = 0; col < 4; ++col) {
        setCell(0, col, profile.Text("ApplicationStrings", titles[col]));
        m_grid->item(0, col)->setBackground(palette().button());
    }
    // Output 1 is taken by the gripper; its row shows this, and OnButtonDown does not let it be
    // dragged.
    if (!inputs) {
        m_modified = true;
        setCell(1, 1, "Reserve to gripper");
        setCell(1, 2, "GRIPPER");
        setCell(1, 3, "OPEN/CLOSE");
    }
    for (int row = 1; row <= m_n; ++row)
        setCell(row, 0, std::to_string(row));
    m_grid->setSpan(m_n + 1, 1, 1, 3);
    setCell(m_n + 1, 1, m_notConnected);
    for (int col = 0; col < 4; ++col) {
        setCell(m_n + 1, col, col == 1 ? m_notConnected : "");
        m_grid->item(m_n + 1, col)->setBackground(QColor(200, 200, 200));
    }
    for (CConnData *conn : m_list) {
        // A number beyond the controller's (a damaged file) is taken as
        // not connected rather than written outside the grid.
        const int k = conn->m_number;
        // With 16 inputs, number 5 goes to row 5, while 0 or 40 goes to a new row below the
        // separator.
        const int row = k >= 1 && k <= m_n ? k : appendRow();
        setCell(row, 1, conn->m_label);
        setCell(row, 2, conn->m_objectName);
        setCell(row, 3, conn->m_signal);
    }
    m_grid->resizeColumnsToContents();
}

// A source whose object name contains RTABLE or BELTCVG may only go to the numbers up to 4; other
// sources may use all of them. It looks at m_source, so it has a meaning only during a drag.
int CPageConn::highestTarget() const
{
    const std::string object = Cell(m_source, 2);
    if (object.find("RTABLE") != std::string::npos || object.find("BELTCVG") != std::string::npos)
        return 4;
    return m_n;
}

// Starts a drag, or sets m_source to 0 for none. Titles, the separator, empty rows, places outside
// the grid and the gripper's output cannot be dragged.
void CPageConn::OnButtonDown(int row)
{
    m_source = row;
    m_target = 0;
    const std::string label = row > 0 ? Cell(row, 1) : std::string();
    if (row <= 0 || row > m_grid->rowCount() - 1 || label.empty() || label == m_notConnected
        || (m_kind == Outputs && row < 2))
        m_source = 0;
}

// Notes the row under the mouse as target if a drop is allowed there and returns the cursor to
// show: 150 for disconnecting, 136 for connecting, 137 for moving between numbers, 0 for not
// allowed.
int CPageConn::OnMouseMove(int row, bool inside)
{
    const int s = m_source, m = firstChangeable(), n = m_n;
    if (s < m)
        return 0;
    const int t = row;
    const int L = highestTarget();
    // One end at least must be a numbered row, since moving within the unconnected ones changes
    // nothing. With 16 numbers, a source limited to 4 is refused on rows 5 to 16, but from row 17
    // on it is disconnected.
    if (inside && (s <= n || t <= n) && t != s && t >= m && (t <= L || t > n)) {
        m_target = t;
        if (s <= n && n < t)
            return 150;
        if (t <= n && n < s)
            return 136;
        return 137;
    }
    m_target = 0;
    return 0;
}

// Drops only on a target accepted during the move. Both rows are cleared afterwards, so further
// mouse moves do nothing until the next press.
void CPageConn::OnButtonUp()
{
    const int t = m_target;
    if (m_source != 0 && t >= firstChangeable() && (t <= highestTarget() || t > m_n))
        move();
    m_source = m_target = 0;
}

// Carries out the drop in the grid alone; the connections themselves get their numbers in OnApply.
void CPageConn::move()
{
    const int s = m_source, t = m_target, n = m_n;
    m_modified = true;
    if (s <= n && n < t) {
        // Disconnecting: the texts are copied to a new row at the end before the numbered row is
        // emptied.
        copyRow(s, appendRow());
        clearRow(s);
    } else if (t <= n && n < s) {
        // A number already in use is freed first: its connection moves to the unconnected rows and
        // is not overwritten.
        if (!Cell(t, 2).empty())
            copyRow(t, appendRow());
        copyRow(s, t);
        // Removed last, because a new row was added only at the end and s still names the right
        // row. As s lies below the separator, no numbered row shifts.
        m_grid->removeRow(s);
    } else if (s <= n && t <= n) {
        // This is no exchange: dragging 3 onto 5 puts the old connection of 5 among the
        // unconnected ones and leaves 3 empty.
        if (!Cell(t, 2).empty())
            copyRow(t, appendRow());
        copyRow(s, t);
        clearRow(s);
    }
    m_grid->resizeColumnsToContents();
}

// Turns mouse events on the grid into the three drag steps. Each event is then passed on, so the
// table goes on handling it too.
bool CPageConn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_grid->viewport())
        return CPropertyPage::eventFilter(watched, event);
    auto rowAt = [this](const QPoint &p) { return m_grid->rowAt(p.y()); };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton)
            OnButtonDown(rowAt(e->position().toPoint()));
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Moves without the left button, or after a press on a row that cannot be dragged, leave
        // cursor and target alone.
        if (!(e->buttons() & Qt::LeftButton) || m_source == 0)
            break;
        const QPoint p = e->position().toPoint();
        const int row = rowAt(p);
        const int last = m_grid->rowCount() - 1;
        const int bottom = m_grid->rowViewportPosition(last) + m_grid->rowHeight(last);
        // Positions are relative to the visible part, so once the grid is scrolled the top of row
        // 0 is negative and the test still holds. Space below the last row counts as outside.
        const bool inside = row >= 0 && p.x() >= 0 && p.x() < m_grid->viewport()->width()
                            && p.y() >= m_grid->rowViewportPosition(0) && p.y() < bottom;
        const int cursor = OnMouseMove(row, inside);
        m_grid->viewport()->setCursor(cursor == 150   ? Qt::DragMoveCursor
                                      : cursor == 136 ? Qt::DragLinkCursor
                                      : cursor == 137 ? Qt::DragCopyCursor
                                                      : Qt::ForbiddenCursor);
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            OnButtonUp();
            m_grid->viewport()->unsetCursor();
        }
        break;
    default:
        break;
    }
    return CPropertyPage::eventFilter(watched, event);
}

// Finds each connection again by object name and signal, because a drag moves only texts and not
// pointers. Its number is that of the row where it now stands: "7" gives 7, and an unconnected row
// with an empty first cell gives 0.
void CPageConn::OnApply()
{
    for (CConnData *conn : m_list) {
        int number = 0;
        for (int row = 1; row < m_grid->rowCount(); ++row) {
            if (Cell(row, 2) == conn->m_objectName && Cell(row, 3) == conn->m_signal)
                number = Cell(row, 0).empty() ? 0 : std::atoi(Cell(row, 0).c_str());
        }
        conn->m_number = int16_t(number);
    }
    // Called on each OK, whether or not a connection was moved.
    if (applied)
        applied();
}
