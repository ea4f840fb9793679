/*
 * Shows the robot's actual position, encoder counts and digital I/O in three grids, and lets the
 * operator rename, force and switch I/O points from the I/O grid. The constructor builds the
 * grids, registers the driver's watches and then lays out the window; from then on the Show
 * methods write incoming values into fixed cells. A mouse press on an I/O cell first records the
 * selected input or output, counted from 1 with 0 for none, and then posts a command id through
 * the host or opens a menu that does so. OnCommand acts on that recorded selection, so the
 * selection has to be set before a command is checked or run. I/O names live in two arrays that
 * are filled from the project file and written back to it on request.
 */
#include "cell3d/DataDashboard.h"

#include "platform/core/Cp1252.h"
#include "platform/files/IniFile.h"
#include "platform/ui/GridAdapter.h"
#include "services/CommandIds.h"

#include <QCloseEvent>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>

namespace {

using platform::ui::GridAdapter;

// Colours as the window has always drawn them (COLORREF 0x00BBGGRR).
QColor Colour(uint32_t colorRef)
{
    // Red is the lowest byte, the reverse of the usual RRGGBB order: 38400 is 0x009600, which
    // gives red 0, green 150, blue 0.
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}
const QColor kTitleBack = Colour(14864838);
const QColor kTitleText = Colour(0);
const QColor kHeaderBack = Colour(15790320);
const QColor kHeaderText = Colour(3947580);
const QColor kValueBack = Colour(14803425);
const QColor kCartesianText = Colour(8398888);
const QColor kJointText = Colour(2654248);
const QColor kEncoderText = Colour(2631808);
const QColor kIoOffBack = Colour(14803425);
const QColor kIoOffText = Colour(0);
const QColor kIoOnBack = Colour(38400);
const QColor kIoOnText = Colour(16777215);
const QColor kForcedText = Colour(255);

// Sizes of the grid's own units, 15 to a pixel, in which the proportions
// of the layout are given.
constexpr int kUnitsPerPixel = 15;
// [grid units] The least widths of the positions' name column and of each
// of its six value columns.
constexpr int kLeastFirstColumn = 2000;
// The seven position columns need 2000 + 6 * 1300 = 9800 units at their least, about 653 pixels;
// below that client width the table scrolls.
constexpr int kLeastColumn = 1300;

// Section of the project file that holds the names, under the keys INPUT1, INPUT2 and so on, and
// OUTPUT1 and so on.
const char *const kSection = "DIGITAL_IO_NAMES";

// The order is that of the encoder values: label i stands in column 2i of the encoder table, its
// count in column 2i + 1.
const char *const kAxisLabels[] = {"S:", "L:", "U:", "R:", "B:", "T:", "7:", "8:"};
constexpr int kCellMargins = 7; // [px] the text margins and the grid line

// [units] A count of six digits and its sign in this type.
int ValueLeast(const QFont &font)
{
    const QFontMetrics metrics(font);
    // Digits may differ in width in a proportional font, so the widest one is measured six times
    // over.
    int widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QString(6, QChar(digit))));
    return (metrics.horizontalAdvance(QChar('-')) + widest + kCellMargins) * kUnitsPerPixel;
}

// [units] The widest axis label in this type.
int LabelLeast(const QFont &font)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const char *label : kAxisLabels)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1String(label)));
    return (widest + kCellMargins) * kUnitsPerPixel;
}

// The encoder row's type for an axis of this width [units]: where a label
// and its count do not fit, a smaller type, down to 70 % of the window's.
QFont EncoderFont(QFont font, int axisWidth)
{
    // A font set in pixels reports a point size of -1; it is then returned unchanged, because
    // there is no point size to step down from.
    const qreal points = font.pointSizeF();
    // The size is tested before each half-point step, so a 9 point font, with its limit at 6.3,
    // can go from 6.5 to 6 but no further. The limit also ends the loop when the width can never
    // be met, which LeastWidth relies on when it passes 0.
    while (points > 0 && ValueLeast(font) + LabelLeast(font) > axisWidth
           && font.pointSizeF() > 0.7 * points)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

// Makes a bare grid owned by the parent, without headers, selection or keyboard focus, so that it
// works as a display. The id becomes the object name.
QTableWidget *MakeTable(QWidget *parent, int id)
{
    auto *table = new QTableWidget(parent);
    table->setObjectName(QString::number(id));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // The layout gives every column and row its share, however narrow.
    table->horizontalHeader()->setMinimumSectionSize(1);
    // Qt's default minimum section size would otherwise override the small row heights and column
    // widths that LayoutTables sets.
    table->verticalHeader()->setMinimumSectionSize(1);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events arrive only while a button is held, and the I/O table's hand
    // cursor could not follow a plain hover.
    table->viewport()->setMouseTracking(true);
    return table;
}

void Align(QTableWidget *table, int row, int column, Qt::Alignment alignment)
{
    // A cell without an item is skipped, so alignment has to come after the texts have been set.
    if (QTableWidgetItem *item = table->item(row, column))
        item->setTextAlignment(alignment);
}

void AlignAll(QTableWidget *table, Qt::Alignment alignment)
{
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            Align(table, r, c, alignment);
}

// The cell text of a value in thousandths, as "%7.2f" shows it.
std::string Fixed(double value)
{
    // The callers have already divided by 1000, so 1250 thousandths arrive here as 1.25 and give "
    // 1.25", padded to seven characters.
    char text[64];
    std::snprintf(text, sizeof text, "%7.2f", value);
    return text;
}

} // namespace

CDlgCtrlData::CDlgCtrlData(DashboardHost &host, QWidget *parent)
    : QWidget(parent)
    , m_host(host)
{
    setObjectName(QStringLiteral("376"));
    setWindowTitle(QStringLiteral("Data Dashboard"));
    m_positionTable = MakeTable(this, IdPositions);
    // Of the three tables only this one may scroll sideways, since its columns have fixed least
    // widths; LayoutTables reserves the bar's height.
    m_positionTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_encoderTable = MakeTable(this, IdEncoders);
    m_ioTable = MakeTable(this, IdIo);
    m_positions = std::make_unique<GridAdapter>(m_positionTable);
    m_encoders = std::make_unique<GridAdapter>(m_encoderTable);
    m_io = std::make_unique<GridAdapter>(m_ioTable);
    // A table receives its mouse events in the viewport, so the filter has to sit there and not on
    // the table itself.
    m_ioTable->viewport()->installEventFilter(this);
    BuildPositionTable();
    BuildIoTable();
    BuildEncoderTable();
    resize(640, 260);
    m_host.registerWatches();
    // A hidden widget gets its resize event only when it is shown, so the first layout is made
    // here directly. It needs the row counts set by the Build methods.
    LayoutTables();
}

CDlgCtrlData::~CDlgCtrlData() = default;

void CDlgCtrlData::BuildPositionTable()
{
    GridAdapter &g = *m_positions;
    g.setRowCount(5);
    g.setColumnCount(7);
    g.setFixedRowCount(1);
    for (int c = 0; c < 7; ++c) {
        g.setItemText(0, c, "Robot Actual Position");
        g.setItemColors(0, c, kTitleBack, kTitleText);
        for (int r : {1, 3})
            g.setItemColors(r, c, kHeaderBack, kHeaderText);
        g.setItemText(2, c, "0");
        g.setItemColors(2, c, kValueBack, kCartesianText);
        g.setItemText(4, c, "0");
        g.setItemColors(4, c, kValueBack, kJointText);
    }
    const char *cartesian[] = {"Cartesian Coordinates",
                               "X (mm)",
                               "Y (mm)",
                               "Z (mm)",
                               "Rx (Deg.)",
                               "Ry (Deg.)",
                               "Rz (Deg.)"};
    const char *joints[] = {"Joint Angles (Deg.)", "Swivel Base", "Lower Arm",
                            "Upper Arm",           "Arm Roll",    "Wrist Bend",
                            "Tool Flange"};
    for (int c = 0; c < 7; ++c) {
        g.setItemText(1, c, cartesian[c]);
        g.setItemText(3, c, joints[c]);
    }
    // The loop above put "0" into column 0 of the value rows too; these lines replace it with the
    // title of the cell above, and the spans below then join the two.
    g.setItemText(2, 0, "Cartesian Coordinates");
    g.setItemText(4, 0, "Joint Angles (Deg.)");
    for (int r : {2, 4})
        g.setItemColors(r, 0, kHeaderBack, kHeaderText);
    // Equal neighbours of row 0 and of column 0 show as one cell.
    m_positionTable->setSpan(0, 0, 1, 7);
    m_positionTable->setSpan(1, 0, 2, 1);
    m_positionTable->setSpan(3, 0, 2, 1);
    AlignAll(m_positionTable, Qt::AlignCenter);
}

void CDlgCtrlData::BuildIoTable()
{
    GridAdapter &g = *m_io;
    g.setRowCount(3);
    g.setColumnCount(kShownIo + 1);
    g.setFixedRowCount(1);
    for (int c = 0; c <= kShownIo; ++c) {
        g.setItemText(0, c, "Digital I/O");
        g.setItemColors(0, c, kTitleBack, kTitleText);
    }
    for (int r : {1, 2}) {
        g.setItemColors(r, 0, kHeaderBack, kHeaderText);
        for (int c = 1; c <= kShownIo; ++c) {
            g.setItemText(r, c, std::to_string(c));
            g.setItemColors(r, c, kIoOffBack, kIoOffText);
        }
    }
    g.setItemText(1, 0, "Inputs");
    g.setItemText(2, 0, "Outputs");
    m_ioTable->setSpan(0, 0, 1, kShownIo + 1);
    AlignAll(m_ioTable, Qt::AlignCenter);
    // The names cover all kIoCount points although the table shows only kShownIo of them. The
    // defaults equal the project file's keys.
    for (int n = 0; n < kIoCount; ++n) {
        m_inputNames[n] = "INPUT" + std::to_string(n + 1);
        m_outputNames[n] = "OUTPUT" + std::to_string(n + 1);
        m_forced[n] = 0;
    }
}

void CDlgCtrlData::BuildEncoderTable()
{
    GridAdapter &g = *m_encoders;
    g.setRowCount(2);
    g.setColumnCount(16);
    g.setFixedRowCount(1);
    for (int c = 0; c < 16; ++c) {
        g.setItemText(0, c, "Encoder Pulses");
        g.setItemColors(0, c, kTitleBack, kTitleText);
        // Even columns hold an axis label and odd ones its count, so axis 3 (counted from 0) uses
        // columns 6 and 7.
        if (c % 2 == 0) {
            g.setItemText(1, c, kAxisLabels[c / 2]);
            g.setItemColors(1, c, kHeaderBack, kHeaderText);
        } else {
            g.setItemText(1, c, "0");
            g.setItemColors(1, c, kValueBack, kEncoderText);
        }
    }
    m_encoderTable->setSpan(0, 0, 1, 16);
    for (int c = 0; c < 16; ++c) {
        Align(m_encoderTable, 0, c, Qt::AlignCenter);
        Align(m_encoderTable, 1, c,
              c % 2 ? Qt::Alignment(Qt::AlignCenter) : (Qt::AlignRight | Qt::AlignVCenter));
    }
}

// Divides the window among the tables and then each table among its rows and columns. It returns
// early when the space is too small to share out, and what had not yet been laid out keeps its
// former sizes.
void CDlgCtrlData::LayoutTables()
{
    if (!m_positionTable || !m_ioTable || !m_encoderTable)
        return;
    const int rows = m_positions->rowCount() + m_io->rowCount() + m_encoders->rowCount();
    const int height = this->height();
    // The tables have 5 + 3 + 2 = 10 rows. At the initial height of 260 a unit is 26 pixels:
    // positions take 130, I/O 78 and encoders the remaining 52.
    const int unit = height / rows;
    const int positionHeight = unit * 5;
    const int ioHeight = unit * 3;
    // The encoders take what the division leaves over, so the three heights always add up to the
    // window's: at 265 the unit is still 26 and the encoders get 57.
    const int encoderHeight = height - positionHeight - ioHeight;
    const int width = this->width();
    if (unit <= 0 || width <= 0 || encoderHeight <= 0)
        return;
    m_positionTable->setGeometry(0, 0, width, positionHeight);
    m_encoderTable->setGeometry(0, positionHeight, width, encoderHeight);
    // The I/O table stands at the bottom, below the encoders. It starts one pixel lower and is one
    // pixel shorter, which leaves a gap and still ends at the window's edge.
    m_ioTable->setGeometry(0, positionHeight + encoderHeight + 1, width, ioHeight - 1);

    // Rows share the height; columns by the window's proportions, in the
    // grid's units. The client area comes from the table's own size: a
    // hidden table's viewport has not been laid out yet.
    const auto shareRows = [](QTableWidget *table, int reserved) {
        const int ch = table->height() - 2 * table->frameWidth() - reserved;
        const int n = table->rowCount();
        if (ch <= 0 || n <= 0 || ch / n <= 0)
            return false;
        // The last row takes the remainder: 128 pixels over 5 rows give four of 25 and one of 28,
        // so no strip stays empty below.
        for (int r = 0; r < n; ++r)
            table->setRowHeight(r, r == n - 1 ? ch - (ch / n) * (n - 1) : ch / n);
        return true;
    };
    const auto clientWidth = [](QTableWidget *table) {
        return (table->width() - 2 * table->frameWidth()) * kUnitsPerPixel;
    };

    {
        const int cw = clientWidth(m_positionTable);
        const int u = cw / 7;
        const int first = std::max(u, kLeastFirstColumn);
        // The six value columns share what the first leaves. With 600 pixels, or 9000 units, the
        // first gets 2000 and the others would get 1166, so they are raised to 1300 and the sum of
        // 9800 makes the table scroll.
        const int other = std::max((cw - first) / 6, kLeastColumn);
        if (cw <= 0)
            return;
        m_positionTable->setColumnWidth(0, first / kUnitsPerPixel);
        for (int c = 1; c < 7; ++c)
            m_positionTable->setColumnWidth(c, other / kUnitsPerPixel);
        // Columns never narrower than their least: a narrow window scrolls.
        const bool scrolls = first + 6 * other > cw;
        // The bar's height is taken off before the rows are shared out, otherwise it would cover
        // the last row.
        const int reserved =
            scrolls ? m_positionTable->horizontalScrollBar()->sizeHint().height() : 0;
        if (!shareRows(m_positionTable, reserved))
            return;
    }
    if (!shareRows(m_ioTable, 0))
        return;
    {
        // The name column counts double and each I/O column once; LeastWidth depends on this
        // two-eighteenths share.
        const int u = clientWidth(m_ioTable) / 18;
        if (u <= 0)
            return;
        m_ioTable->setColumnWidth(0, 2 * u / kUnitsPerPixel);
        for (int c = 1; c <= kShownIo; ++c)
            m_ioTable->setColumnWidth(c, u / kUnitsPerPixel);
    }
    if (!shareRows(m_encoderTable, 0))
        return;
    {
        const int cw = clientWidth(m_encoderTable);
        const int u = cw / 32;
        if (u <= 0)
            return;
        // A count of six digits and its sign stays whole; the axis labels
        // give way to it, yet keep their own width where both fit.
        const QFont font = EncoderFont(this->font(), cw / 8);
        if (m_encoderTable->font() != font)
            m_encoderTable->setFont(font);
        const int least = ValueLeast(font);
        // By default label and count share an axis 1 to 3. Say an axis has 1200 units, a count
        // needs 840 and a label 390: 3u is 900 and leaves only 300 for the label, so the count
        // drops to max(840, 810) = 840 and the label gets 360.
        int value = std::max(3 * u, least);
        if (cw / 8 - value < LabelLeast(font))
            value = std::max(least, cw / 8 - LabelLeast(font));
        // An axis narrower than its count gives the count everything, so the label's width becomes
        // 0 and never negative.
        value = std::min(value, cw / 8);
        const int label = value == 3 * u ? u : cw / 8 - value;
        for (int c = 0; c < 16; ++c)
            m_encoderTable->setColumnWidth(c, (c % 2 ? value : label) / kUnitsPerPixel);
    }
}

// The narrowest width at which the encoder and I/O texts are still whole. The positions are left
// out because their table can scroll; WholeWidth includes them.
int CDlgCtrlData::LeastWidth() const
{
    // At the smallest type the row may take, a label and a count per axis.
    const QFont font = EncoderFont(this->font(), 0);
    const int frame = m_encoderTable ? 2 * m_encoderTable->frameWidth() : 0;
    // The additional 8 pixels, one per axis, make up for what the integer divisions in
    // LayoutTables cut off.
    const int encoders = 8 * (ValueLeast(font) + LabelLeast(font)) / kUnitsPerPixel + 8;
    // The I/O table's first column, two eighteenths of the width, holds
    // "Inputs" and "Outputs" whole.
    const QFontMetrics metrics(m_ioTable ? m_ioTable->font() : this->font());
    int names = 0;
    for (int row : {1, 2})
        if (const QTableWidgetItem *item = m_ioTable ? m_ioTable->item(row, 0) : nullptr)
            names = std::max(names, metrics.horizontalAdvance(item->text()));
    // The name column is a ninth of the width, so the width must be nine times the longest name:
    // 50 pixels of text give 9 * 57 + 9 = 522.
    const int io = 9 * (names + kCellMargins) + 9;
    return std::max(encoders, io) + frame;
}

int CDlgCtrlData::WholeWidth() const
{
    // The positions' columns at their least: none behind a scroll bar.
    const int frame = m_positionTable ? 2 * m_positionTable->frameWidth() : 0;
    // 9800 units are 653 pixels; one more pixel per column covers rounding, and the frame comes on
    // top.
    const int positions = (kLeastFirstColumn + 6 * kLeastColumn) / kUnitsPerPixel + 7 + frame;
    return std::max(LeastWidth(), positions);
}

void CDlgCtrlData::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutTables();
}

void CDlgCtrlData::closeEvent(QCloseEvent *event)
{
    // Kept for the program's life: closing only hides it.
    event->ignore();
    hide();
    // Inside an MDI area the surrounding subwindow must go too, or its empty frame would stay on
    // the screen.
    if (parentWidget() && parentWidget()->inherits("QMdiSubWindow"))
        parentWidget()->hide();
}

void CDlgCtrlData::keyPressEvent(QKeyEvent *event)
{
    // Escape is accepted here and does nothing; left to the base class it would pass on to the
    // parent widgets.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- the driver's values ------------------------------------------------------

void CDlgCtrlData::ShowCartesianPosition(const std::array<int32_t, 8> &values)
{
    // Six of the eight values are shown; value i goes to column i + 1 because column 0 holds the
    // title.
    for (int i = 0; i < 6; ++i)
        m_positions->setItemText(2, i + 1, Fixed(values[size_t(i)] / 1000.0));
}

void CDlgCtrlData::ShowJointAngles(const std::array<int32_t, 8> &values)
{
    // Joints round half up at the second place; positions are cut.
    for (int i = 0; i < 6; ++i)
        m_positions->setItemText(4, i + 1, Fixed(values[size_t(i)] / 1000.0 + 0.00499));
}

void CDlgCtrlData::ShowEncoders(const std::array<int32_t, 8> &values)
{
    for (int i = 0; i < 8; ++i)
        m_encoders->setItemText(1, 2 * i + 1, std::to_string(values[size_t(i)]));
}

void CDlgCtrlData::ColourIoCell(int row, int column, bool on, bool forced)
{
    // Forcing changes only the text colour. The background keeps showing the on or off state, so
    // both can be read at once.
    QColor text = on ? kIoOnText : kIoOffText;
    if (forced)
        text = kForcedText;
    m_io->setItemColors(row, column, on ? kIoOnBack : kIoOffBack, text);
}

void CDlgCtrlData::ShowDigitalOutputs(const DigitalIORecord &report)
{
    m_lastOutputs = report;
    // Column c shows bit c - 1: states of 5 lights columns 1 and 3. Outputs have no forced state.
    for (int c = 1; c <= kShownIo; ++c)
        ColourIoCell(2, c, (report.states >> (c - 1)) & 1u, false);
}

void CDlgCtrlData::ShowDigitalInputs(const DigitalIORecord *report)
{
    // Without a report the last one is drawn again, which is how a changed force flag becomes
    // visible before the next report arrives.
    if (report)
        m_lastInputs = *report;
    for (int c = 1; c <= kShownIo; ++c)
        ColourIoCell(1, c, (m_lastInputs.states >> (c - 1)) & 1u, m_forced[c - 1] != 0);
}

// --- names --------------------------------------------------------------------

int CDlgCtrlData::ConfiguredCount(bool inputs, const ConfigData &config) const
{
    // The arrays hold 32 names, whatever the configuration says.
    const int count = inputs ? config.digitalInputs : config.digitalOutputs;
    return std::clamp(count, 0, kIoCount);
}

void CDlgCtrlData::LoadIONames(const std::string &projectFile)
{
    // Without a project file every name is its key: a new or closed project
    // keeps none of the previous one's names.
    ConfigData config{};
    const bool configured = m_host.getConfig(config) != 0;
    // With a project but no configuration the number of names is unknown, so the present names
    // stay.
    if (!projectFile.empty() && !configured)
        return;
    const auto load = [&](std::string *names, int count, const char *prefix) {
        for (int n = 0; n < count; ++n) {
            const std::string key = prefix + std::to_string(n + 1);
            std::string value =
                projectFile.empty() ? key : ini::ReadString(projectFile, kSection, key, key);
            // The same limit that promptName gets, so a longer name edited into the file is cut on
            // loading.
            if (value.size() > size_t(kNameLimit))
                value.resize(size_t(kNameLimit));
            names[n] = value;
        }
    };
    // With a project only the configured number of names is read; entries past that count are not
    // touched.
    load(m_inputNames, projectFile.empty() ? kIoCount : ConfiguredCount(true, config), "INPUT");
    load(m_outputNames, projectFile.empty() ? kIoCount : ConfiguredCount(false, config), "OUTPUT");
}

bool CDlgCtrlData::SaveIONames(const std::string &projectFile) const
{
    ConfigData config{};
    // Having nothing to save counts as success, so false is returned only when a write failed.
    if (projectFile.empty() || !m_host.getConfig(config))
        return true;
    bool ok = true;
    const auto save = [&](const std::string *names, int count, const char *prefix) {
        for (int n = 0; n < count; ++n)
            ok = ini::WriteString(projectFile, kSection, prefix + std::to_string(n + 1), names[n])
                 && ok;
    };
    save(m_inputNames, ConfiguredCount(true, config), "INPUT");
    save(m_outputNames, ConfiguredCount(false, config), "OUTPUT");
    return ok;
}

std::string CDlgCtrlData::InputName(int n) const
{
    return n >= 0 && n < kIoCount ? m_inputNames[n] : std::string();
}

std::string CDlgCtrlData::OutputName(int n) const
{
    return n >= 0 && n < kIoCount ? m_outputNames[n] : std::string();
}

// The range check also covers index -1, which callers pass when no input is selected.
bool CDlgCtrlData::InputForced(int n) const { return n >= 0 && n < kIoCount && m_forced[n]; }

// --- the main window's commands -----------------------------------------------

bool CDlgCtrlData::IsDashboardCommand(int id)
{
    // This range test requires the dashboard's command ids to be consecutive, with the input
    // rename first and the output off last; a new id has to fall between them.
    return id >= cmd::ID_INPUT_RENAME && id <= cmd::ID_OUTPUT_OFF;
}

// Decides both the menu's state and whether OnCommand acts, so the two cannot disagree. Ids
// outside the dashboard's own are reported as disabled.
bool CDlgCtrlData::IsCommandEnabled(int id) const
{
    const int input = m_selectedInput - 1;
    switch (id) {
    case cmd::ID_INPUT_RENAME:
    case cmd::ID_INPUT_FORCE_FLAG:
        return m_selectedInput > 0;
    case cmd::ID_INPUT_FORCE_ON:
    case cmd::ID_INPUT_FORCE_OFF:
        // A forced input only follows the operator.
        return m_selectedInput > 0 && InputForced(input);
    case cmd::ID_OUTPUT_RENAME:
    case cmd::ID_OUTPUT_ON:
    case cmd::ID_OUTPUT_OFF:
        return m_selectedOutput > 0;
    default:
        return false;
    }
}

// On and Off are opposite marks of the same state, so with a point selected exactly one of them is
// checked; with none selected, neither is.
bool CDlgCtrlData::IsCommandChecked(int id) const
{
    const int input = m_selectedInput - 1;
    const int output = m_selectedOutput - 1;
    switch (id) {
    case cmd::ID_INPUT_FORCE_FLAG:
        return InputForced(input);
    case cmd::ID_INPUT_FORCE_ON:
        return input >= 0 && InputOn(input);
    case cmd::ID_INPUT_FORCE_OFF:
        return input >= 0 && !InputOn(input);
    case cmd::ID_OUTPUT_ON:
        return output >= 0 && OutputOn(output);
    case cmd::ID_OUTPUT_OFF:
        return output >= 0 && !OutputOn(output);
    default:
        return false;
    }
}

void CDlgCtrlData::Rename(bool input)
{
    const int n = (input ? m_selectedInput : m_selectedOutput) - 1;
    if (n < 0 || n >= kIoCount)
        return;
    // The host edits a copy, so a cancelled prompt leaves the stored name alone.
    std::string name = input ? m_inputNames[n] : m_outputNames[n];
    if (!m_host.promptName("RenameDialog", name, kNameLimit))
        return;
    std::string &kept = input ? m_inputNames[n] : m_outputNames[n];
    // An unchanged name must not mark the project as modified. The new one is kept in memory until
    // SaveIONames runs, and no cell is redrawn because the cells show numbers.
    if (kept == name)
        return;
    kept = name;
    m_host.markProjectModified();
}

void CDlgCtrlData::OnCommand(int id)
{
    // This test also protects the indices below: without a selection they are -1, and m_forced
    // would be read outside its bounds.
    if (!IsCommandEnabled(id))
        return;
    const auto input = int16_t(m_selectedInput - 1);
    const auto output = int16_t(m_selectedOutput - 1);
    switch (id) {
    case cmd::ID_INPUT_RENAME:
        Rename(true);
        break;
    case cmd::ID_INPUT_FORCE_FLAG: {
        const int32_t forced = m_forced[input] ? 0 : 1;
        m_forced[input] = forced;
        // The driver is told after the flag has been flipped, and the row is then redrawn from the
        // last report with the new flag.
        m_host.forceStatusDigitalInput(input, forced);
        ShowDigitalInputs();
        break;
    }
    case cmd::ID_INPUT_FORCE_ON:
        // The cell is not recoloured here; its colour follows the input states in the next report.
        // The output commands below work the same way.
        m_host.forceDigitalInput(input, 1);
        break;
    case cmd::ID_INPUT_FORCE_OFF:
        m_host.forceDigitalInput(input, 0);
        break;
    case cmd::ID_OUTPUT_RENAME:
        Rename(false);
        break;
    case cmd::ID_OUTPUT_ON:
        m_host.setDigitalOutput(output, 1);
        break;
    case cmd::ID_OUTPUT_OFF:
        m_host.setDigitalOutput(output, 0);
        break;
    default:
        break;
    }
}

// --- mouse ----------------------------------------------------------------------

std::unique_ptr<QMenu> CDlgCtrlData::MakeIoPopup(int row, int column)
{
    if (column < 1 || column > kShownIo || (row != 1 && row != 2))
        return nullptr;
    const bool input = row == 1;
    auto menu = std::make_unique<QMenu>(m_host.mainWindow());
    const std::string name = input ? InputName(column - 1) : OutputName(column - 1);
    // The first entry is only a heading with the point's name and cannot be chosen.
    menu->addAction(platform::FromCp1252(name))->setEnabled(false);
    menu->addSeparator();
    const auto add = [&](int id, const char *key) {
        QAction *action = menu->addAction(platform::FromCp1252(m_host.text("DialogBars", key)));
        action->setData(id);
        action->setCheckable(id != cmd::ID_INPUT_RENAME && id != cmd::ID_OUTPUT_RENAME);
        action->setChecked(IsCommandChecked(id));
        action->setEnabled(IsCommandEnabled(id));
        // The id is captured by value because the action fires after this helper has returned. The
        // command is posted and not run inside the menu's own handler.
        connect(action, &QAction::triggered, this, [this, id] { m_host.postCommand(id); });
    };
    if (input) {
        add(cmd::ID_INPUT_RENAME, "Rename");
        add(cmd::ID_INPUT_FORCE_FLAG, "Force");
        add(cmd::ID_INPUT_FORCE_ON, "On");
        add(cmd::ID_INPUT_FORCE_OFF, "Off");
    } else {
        add(cmd::ID_OUTPUT_RENAME, "Rename");
        add(cmd::ID_OUTPUT_ON, "On");
        add(cmd::ID_OUTPUT_OFF, "Off");
    }
    return menu;
}

void CDlgCtrlData::OnIoMouseDown(int row, int column, Qt::MouseButton button)
{
    if (column < 1 || column > kShownIo || (row != 1 && row != 2))
        return;
    if (row == 2)
        m_selectedOutput = column;
    else
        m_selectedInput = column;
    if (button == Qt::LeftButton) {
        // A left click asks for the opposite of the present state. For an input that is not forced
        // OnCommand drops the request, so the click merely selects it.
        if (row == 2)
            m_host.postCommand(OutputOn(column - 1) ? cmd::ID_OUTPUT_OFF : cmd::ID_OUTPUT_ON);
        else
            m_host.postCommand(InputOn(column - 1) ? cmd::ID_INPUT_FORCE_OFF
                                                   : cmd::ID_INPUT_FORCE_ON);
    } else if (button == Qt::RightButton) {
        if (std::unique_ptr<QMenu> menu = MakeIoPopup(row, column))
            menu->exec(QCursor::pos());
    }
}

bool CDlgCtrlData::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ioTable->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex at = m_ioTable->indexAt(mouse->position().toPoint());
            if (at.isValid())
                OnIoMouseDown(at.row(), at.column(), mouse->button());
            // Presses are consumed even when they miss a cell, so the table's own handling never
            // sees them.
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex at = m_ioTable->indexAt(mouse->position().toPoint());
            // The hand appears only where a left click has an effect: on outputs, and on inputs
            // while they are forced. The move itself goes on to the table.
            const bool clickable =
                at.isValid() && at.column() >= 1
                && (at.row() == 2 || (at.row() == 1 && InputForced(at.column() - 1)));
            m_ioTable->viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- the homed-state bar ----------------------------------------------------------

void StyleHomedStateBar(QWidget *bar)
{
    if (!bar)
        return;
    // The search includes nested children, and only labels with this object name are changed, so
    // other texts in the bar keep their look.
    for (QLabel *text : bar->findChildren<QLabel *>()) {
        if (text->objectName() != QStringLiteral("1214"))
            continue;
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
        text->setPalette(palette);
        QFont font = text->font();
        font.setPointSize(10);
        font.setBold(true);
        text->setFont(font);
        text->setAlignment(Qt::AlignCenter);
    }
}
