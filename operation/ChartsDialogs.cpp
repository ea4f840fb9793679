/*
 * Builds the dialogs around the axis charts: the options grid, the choice of a chart to print, the
 * colour legend and a notice box that stays open beside other work. The options dialog copies each
 * axis's chart settings from the view into grid cells, lets the user edit those cells, and writes
 * them back in Apply, between stopping and starting the charts. The PWM choice is held in one axis
 * index, from which the radio pictures are redrawn. The print dialog works out in its constructor
 * which charts can be chosen, and its exec and chosen rely on that.
 */
#include "operation/ChartsDialogs.h"

#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"
#include "platform/files/FileKind.h"
#include "platform/files/PathHelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

constexpr const char *kSection = "ChartsPropDialog";
// Rows 0 and 1 are the header, so axis i sits in row 2 + i. Column 0 is the axis number, 1 and 2
// are the check cells for encoder and error, 3 is the PWM radio picture, and 4 to 6 are the ranges
// in the order encoder, error, PWM. Code below that uses bare column numbers relies on this
// layout.
constexpr int kFixedRows = 2;
constexpr int kPwmColumn = 3;
constexpr int kFirstRangeColumn = 4;

QString Q(const std::string &text) { return platform::FromMessageText(text); }

// The filled (PWM axis) or empty radio picture of the PWM column.
QIcon RadioPicture(bool filled)
{
    // A table item can show a check box but no radio button, so the style's own radio indicator is
    // painted into an icon. The pixmap must be cleared first, as a new one has undefined contents.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOptionButton option;
    option.rect = QRect(0, 0, 16, 16);
    option.state = QStyle::State_Enabled | (filled ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &painter);
    return QIcon(pixmap);
}

// With the table's own headers hidden, such cells stand in for them: enabled but neither editable
// nor selectable, on the button colour. The table takes ownership of the item once it is set.
QTableWidgetItem *FixedItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignCenter);
    item->setBackground(QApplication::palette().button());
    return item;
}

// A range as typed (digits of any script are a number): 0 or anything that
// is not a number is stored as 1.
// The lowest range: the chart runs from the range negated to the range, so
// a negative one would turn it upside down and show no top value.
constexpr long long kLowestRange = 0;

int32_t RangeValue(const QString &text)
{
    const platform::typed::Integer typed =
        platform::typed::ReadInteger(text, kLowestRange, INT32_MAX);
    // A range is a divisor when a series is scaled to the chart, so 0 must not get through. "250"
    // gives 250, while "0" and "abc" give 1. A negative number would give 1 too, but Apply refuses
    // it before calling this.
    if (!typed.ok() || typed.value == 0)
        return 1;
    return int32_t(typed.value);
}

} // namespace

// --- Options -----------------------------------------------------------------------

CDlgChartsProp::CDlgChartsProp(ChartsHost &host, CChartsView &view,
                               ChartsHistorySettings &history, QWidget *parent)
    : QDialog(parent)
    , m_host(host)
    , m_view(view)
    , m_history(history)
{
    setObjectName(QStringLiteral("CDlgChartsProp"));
    setWindowTitle(Q(Text("Caption")));
    m_grid = new QTableWidget(kFixedRows + kChartAxes, 7, this);
    m_grid->setObjectName(QStringLiteral("1210"));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    // With this policy Qt leaves the context menu to the parent, so a right click on the grid also
    // reaches the dialog's contextMenuEvent.
    m_grid->setContextMenuPolicy(Qt::NoContextMenu);
    const QString show = Q(Text("Show")), range = Q(Text("Range"));
    const QString names[7] = {Q(Text("NumAxis")), Q(Text("Encoders")), Q(Text("Error")),
                              Q(Text("PWM")),     Q(Text("Encoders")), Q(Text("Error")),
                              Q(Text("PWM"))};
    // The axis title spans both header rows, and the two group titles span three columns each in
    // row 0. That is why the loop that fills row 1 starts at column 1.
    m_grid->setItem(0, 0, FixedItem(names[0]));
    m_grid->setSpan(0, 0, 2, 1);
    m_grid->setItem(0, 1, FixedItem(show));
    m_grid->setSpan(0, 1, 1, 3);
    m_grid->setItem(0, 4, FixedItem(range));
    m_grid->setSpan(0, 4, 1, 3);
    for (int col = 1; col < 7; ++col)
        m_grid->setItem(1, col, FixedItem(names[col]));
    for (int i = 0; i < kChartAxes; ++i)
        FillAxisRow(i);
    // The PWM cells carry no check state of their own, so a click has to be turned into a new PWM
    // axis by hand.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == kPwmColumn)
            ClickPwmCell(row);
    });

    m_historyBox = new QGroupBox(Q(Text("History")), this);
    m_record = new QCheckBox(Q(Text("RecordHistory")), m_historyBox);
    m_record->setObjectName(QStringLiteral("1044"));
    m_fileName = new QLineEdit(m_historyBox);
    m_fileName->setObjectName(QStringLiteral("1045"));
    // Never cut: a cut path names another file, and the recording would go
    // there. A name the file system cannot take is said when it is opened.
    m_fileName->setMaxLength(std::numeric_limits<int>::max());
    // Must follow the raised length limit, since setText cuts the text to the limit in force.
    m_fileName->setText(paths::ToQt(m_history.fileName));
    // Called directly once, because the signal that refits the edit on later changes is connected
    // after the text is set.
    FitFileName();
    connect(m_fileName, &QLineEdit::textChanged, this, [this] { FitFileName(); });
    m_browse = new QPushButton(Q(Text("Browse")), m_historyBox);
    m_browse->setObjectName(QStringLiteral("1046"));
    auto *historyLayout = new QGridLayout(m_historyBox);
    historyLayout->addWidget(m_record, 0, 0, 1, 2);
    historyLayout->addWidget(m_fileName, 1, 0);
    historyLayout->addWidget(m_browse, 1, 1);
    // The toggled signal is connected further down, so this call does not show or hide the name
    // and the button; the next two lines do it for the stored setting.
    m_record->setChecked(m_history.recordHistory == 1);
    m_fileName->setVisible(m_record->isChecked());
    m_browse->setVisible(m_record->isChecked());
    connect(m_record, &QCheckBox::toggled, this, [this](bool on) {
        m_fileName->setVisible(on);
        m_browse->setVisible(on);
    });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const std::string path = m_host.chooseFile(
            this, {}, Text("HistoryFiles") + " (*.his)", {});
        // An empty path means that no file was chosen, and the name in the edit stays.
        if (!path.empty())
            m_fileName->setText(paths::ToQt(path));
    });

    m_advanced = new QPushButton(this);
    m_advanced->setObjectName(QStringLiteral("1270"));
    connect(m_advanced, &QPushButton::clicked, this, [this] { ToggleExpanded(); });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Q(m_host.text("ApplicationStrings", "OK")));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(Q(m_host.text("ApplicationStrings", "Cancel")));
    // The dialog closes with OK only if Apply succeeded. After a refused range or a declined
    // overwrite it stays open with the entries as typed.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Apply())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *side = new QVBoxLayout;
    side->addWidget(m_historyBox);
    side->addStretch(1);
    side->addWidget(m_advanced);
    side->addWidget(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(side);

    // Done last, because ShowExpanded measures the filled grid and then fits the dialog to its
    // finished layout.
    m_expanded = m_history.optionsExpanded == 1;
    ShowExpanded();
}

// The name is read whole: however little room the grid leaves, the edit is
// never narrower than its text (up to a long name's worth).
void CDlgChartsProp::FitFileName()
{
    const QFontMetrics metrics = m_fileName->fontMetrics();
    // The text's width counts up to a limit of kShownNameCharacters average characters, so that a
    // very long path cannot force the dialog ever wider.
    const int text = std::min(metrics.horizontalAdvance(m_fileName->text()),
                              metrics.averageCharWidth() * kShownNameCharacters);
    const QMargins margins = m_fileName->textMargins() + m_fileName->contentsMargins();
    // The style is asked how wide a line edit must be for these contents, so its frame is added to
    // the text width and nothing of the name is hidden behind it.
    QStyleOptionFrame option;
    option.initFrom(m_fileName);
    option.lineWidth =
        m_fileName->hasFrame()
            ? m_fileName->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, m_fileName)
            : 0;
    const QSize contents(text + 4 + margins.left() + margins.right(), metrics.height());
    m_fileName->setMinimumWidth(
        m_fileName->style()
            ->sizeFromContents(QStyle::CT_LineEdit, &option, contents, m_fileName)
            .width());
}

std::string CDlgChartsProp::Text(const char *key) const { return m_host.text(kSection, key); }

void CDlgChartsProp::FillAxisRow(int i)
{
    const int row = kFixedRows + i;
    const ChartCtrl &c = m_view.chart(i);
    m_grid->setItem(row, 0, FixedItem(QString::number(i + 1)));
    for (int col = 1; col <= 2; ++col) {
        auto *item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        m_grid->setItem(row, col, item);
    }
    SetChecked(row, 1, c.showEncoder);
    SetChecked(row, 2, c.showError);
    // Enabled but not checkable: the item only shows an icon, and the choice itself is kept in
    // m_pwmAxis.
    auto *pwm = new QTableWidgetItem;
    pwm->setFlags(Qt::ItemIsEnabled);
    m_grid->setItem(row, kPwmColumn, pwm);
    if (c.showPWM == 1)
        m_pwmAxis = i; // with several, the last one
    const int32_t ranges[3] = {c.yMax, c.errorMax, c.pwmMax};
    for (int k = 0; k < 3; ++k) {
        auto *item = new QTableWidgetItem(QString::number(ranges[k]));
        item->setTextAlignment(Qt::AlignCenter);
        m_grid->setItem(row, kFirstRangeColumn + k, item);
    }
    // Repeated for each row, so that a row just added gets its picture and an axis found later
    // takes the mark from an earlier one.
    SetPwmAxis(m_pwmAxis);
}

bool CDlgChartsProp::Checked(int row, int column) const
{
    return m_grid->item(row, column)->checkState() == Qt::Checked;
}

void CDlgChartsProp::SetChecked(int row, int column, bool on)
{
    m_grid->item(row, column)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Redrawing all rows keeps at most one of them marked. An axis of -1 matches no row and so clears
// the choice. Rows that the constructor has not filled yet have no item and are skipped.
void CDlgChartsProp::SetPwmAxis(int axis)
{
    m_pwmAxis = axis;
    for (int i = 0; i < kChartAxes; ++i)
        if (QTableWidgetItem *item = m_grid->item(kFixedRows + i, kPwmColumn))
            item->setIcon(RadioPicture(i == axis));
}

void CDlgChartsProp::ClickPwmCell(int row)
{
    // Clicks on the two header rows arrive here too and are ignored. Row 2 selects axis 0, row 9
    // axis 7.
    if (row >= kFixedRows && row < kFixedRows + kChartAxes)
        SetPwmAxis(row - kFixedRows);
}

void CDlgChartsProp::SelectAll()
{
    for (int i = 0; i < kChartAxes; ++i) {
        SetChecked(kFixedRows + i, 1, true);
        SetChecked(kFixedRows + i, 2, true);
    }
    // The PWM column allows one axis at a time, so selecting everything puts it on the first.
    SetPwmAxis(0);
}

void CDlgChartsProp::ClearAll()
{
    for (int i = 0; i < kChartAxes; ++i) {
        SetChecked(kFixedRows + i, 1, false);
        SetChecked(kFixedRows + i, 2, false);
    }
    ClearPwm();
}

void CDlgChartsProp::ClearPwm() { SetPwmAxis(-1); }

void CDlgChartsProp::DefaultRange()
{
    for (int i = 0; i < kChartAxes; ++i) {
        // The limits must be read before the cells are filled, as the new values are taken from
        // the view's chart. The check cells and the PWM choice stay as they are.
        m_view.ReadAxisLimits(i);
        const ChartCtrl &c = m_view.chart(i);
        const int32_t ranges[3] = {c.yMax, c.errorMax, c.pwmMax};
        for (int k = 0; k < 3; ++k)
            m_grid->item(kFixedRows + i, kFirstRangeColumn + k)
                ->setText(QString::number(ranges[k]));
    }
}

void CDlgChartsProp::ToggleExpanded()
{
    m_expanded = !m_expanded;
    ShowExpanded();
}

void CDlgChartsProp::ShowExpanded()
{
    m_advanced->setText(Q(Text(m_expanded ? "Advanced2" : "Advanced1")));
    // Columns are hidden or shown before anything is measured, since the width summed below counts
    // the visible ones alone. Hidden range cells keep their text.
    for (int col = kFirstRangeColumn; col < 7; ++col)
        m_grid->setColumnHidden(col, !m_expanded);
    m_grid->resizeColumnsToContents();
    m_grid->resizeRowsToContents();
    // The merged header cell of column 0 is not measured with the column.
    const int headerWidth = m_grid->fontMetrics().horizontalAdvance(m_grid->item(0, 0)->text());
    m_grid->setColumnWidth(0, std::max(m_grid->columnWidth(0), headerWidth + 12));
    int width = 4;
    for (int col = 0; col < 7; ++col)
        if (!m_grid->isColumnHidden(col))
            width += m_grid->columnWidth(col);
    // Equal minimum and maximum pin the grid to the width of its visible columns, so it neither
    // scrolls sideways nor leaves an empty strip. The height gets a minimum only and may grow.
    m_grid->setMinimumWidth(width);
    m_grid->setMaximumWidth(width);
    int height = 4;
    for (int row = 0; row < m_grid->rowCount(); ++row)
        height += m_grid->rowHeight(row);
    m_grid->setMinimumHeight(height);
    adjustSize();
}

void CDlgChartsProp::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    connect(menu.addAction(Q(Text("SelectAll"))), &QAction::triggered, this, [this] { SelectAll(); });
    connect(menu.addAction(Q(Text("ClearAll"))), &QAction::triggered, this, [this] { ClearAll(); });
    connect(menu.addAction(Q(Text("ClearPWM"))), &QAction::triggered, this, [this] { ClearPwm(); });
    connect(menu.addAction(Q(Text("DefaultRange"))), &QAction::triggered, this,
            [this] { DefaultRange(); });
    // Runs until the menu closes, so the menu can live on the stack. The actions change the grid's
    // cells, and the show flags reach the charts through Apply.
    menu.exec(event->globalPos());
}

bool CDlgChartsProp::Apply()
{
    // A negative number or one beyond what a range can hold is said, in the
    // cell's words, and nothing is applied; text that is no number stays a
    // range of 1.
    for (int i = 0; i < kChartAxes; ++i) {
        // The range columns are checked even while they are collapsed, because their values are
        // stored below either way.
        for (int column = kFirstRangeColumn; column < 7; ++column) {
            const platform::typed::Integer typed = platform::typed::ReadInteger(
                m_grid->item(kFixedRows + i, column)->text(), kLowestRange, INT32_MAX);
            if (typed.fault != platform::typed::Fault::OutOfRange)
                continue;
            m_grid->setCurrentCell(kFixedRows + i, column);
            const std::string what = "The range of axis " + std::to_string(i + 1);
            m_host.messageBox(this,
                              platform::typed::Why(typed, what.c_str(), kLowestRange, INT32_MAX),
                              ChartsIcon::Error, kChartsOk);
            return false;
        }
    }
    // The name is a path as the file system spells it: the file that is
    // asked about is the one that is written.
    const QString typed = m_fileName->text();
    const std::string name = paths::FromQt(typed);
    // The file a typed name stands for, as the recording will write it.
    const std::string file = charts::RecordingPath(name, m_host.recordingFolder());
    // Only a file is overwritten: a device or a pipe is written through, and
    // what cannot be written at all is said once when the recording opens it.
    if (m_record->isChecked() && !name.empty() && QFile::exists(paths::ToQt(file))
        && files::NotAFile(file).empty()) {
        // Any answer other than yes, closing the box included, counts as a refusal and leaves
        // charts and settings untouched.
        if (m_host.messageBox(this, paths::ForMessage(file) + Text("OverWrite"),
                              ChartsIcon::Question, kChartsYesNo)
            != kChartsAnswerYes)
            return false;
    }
    // Everything that can refuse has returned by now, so a refused Apply never interrupts the
    // charts. They stand still while their settings change and start again once all axes and the
    // history settings are in place.
    m_view.StopCharts();
    for (int i = 0; i < kChartAxes; ++i) {
        ChartCtrl &c = m_view.chart(i);
        const int row = kFixedRows + i;
        c.showEncoder = Checked(row, 1) ? 1 : 0;
        c.showError = Checked(row, 2) ? 1 : 0;
        c.showPWM = i == m_pwmAxis ? 1 : 0;
        // A typed 250 gives a chart from -250 to 250. RangeValue returns 1 to INT32_MAX, so the
        // negation cannot overflow.
        c.yMax = RangeValue(m_grid->item(row, 4)->text());
        c.yMin = -c.yMax;
        c.errorMax = RangeValue(m_grid->item(row, 5)->text());
        c.errorMin = -c.errorMax;
        c.pwmMax = RangeValue(m_grid->item(row, 6)->text());
    }
    // The name is kept as typed; the full path worked out above served only the overwrite
    // question.
    m_history.fileName = name;
    m_history.recordHistory = m_record->isChecked() ? 1 : 0;
    m_history.optionsExpanded = m_expanded ? 1 : 0;
    m_view.StartCharts();
    return true;
}

// --- Chart to print ------------------------------------------------------------------

CDlgChartToPrint::CDlgChartToPrint(ChartsHost &host, const CChartsView *view, QWidget *parent)
    : QDialog(parent)
    , m_host(host)
{
    const char *section = "ChartToPrintDialog";
    setWindowTitle(Q(host.text(section, "Caption")));
    auto *group = new QGroupBox(Q(host.text(section, "SelectChart")), this);
    auto *groupLayout = new QVBoxLayout(group);
    for (int i = 0; i < kChartAxes; ++i) {
        const std::string key = "Axis" + std::to_string(i + 1);
        m_buttons[size_t(i)] = new QRadioButton(Q(host.text(section, key.c_str())), group);
        groupLayout->addWidget(m_buttons[size_t(i)]);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    if (!view)
        return;
    bool first = true;
    for (int i = 0; i < kChartAxes; ++i) {
        // A chart can be chosen if it has a surface and shows at least one series. The first such
        // chart is preselected: with axes 2 and 4 shown, those two buttons are enabled and axis 2
        // is checked.
        const bool shown = view->surface(i) && view->chart(i).shown();
        m_buttons[size_t(i)]->setEnabled(shown);
        if (shown && first) {
            m_buttons[size_t(i)]->setChecked(true);
            first = false;
        }
    }
    // Still true here when no chart could be chosen, which makes exec refuse to open.
    m_empty = first;
}

int CDlgChartToPrint::exec()
{
    // With nothing to choose from, the user gets a message instead of the dialog, and the caller
    // sees the same result as after Cancel.
    if (m_empty) {
        m_host.messageBox(this, "Empty Charts View!", ChartsIcon::None, kChartsOk);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

// Returns the axis counted from 0, so the button for axis 2 gives 1, or -1 when none is checked.
int CDlgChartToPrint::chosen() const
{
    for (int i = 0; i < kChartAxes; ++i)
        if (m_buttons[size_t(i)]->isChecked())
            return i;
    return -1;
}

// --- Legend ----------------------------------------------------------------------------

DlgChatrsLegend::DlgChatrsLegend(ChartsHost &host, QWidget *parent)
    : QDialog(parent)
{
    const char *section = "ChartsLegendDialog";
    setWindowTitle(Q(host.text(section, "Caption")));
    auto *grid = new QGridLayout;
    // Texts and colours are paired by position, so a change to the order of one list must be made
    // in the other.
    const char *keys[3] = {"Encoders", "Error", "PWM"};
    const QColor colours[3] = {QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 255, 0)};
    for (int k = 0; k < 3; ++k) {
        auto *label = new QLabel(Q(host.text(section, keys[k])), this);
        auto *bar = new QLabel(this);
        QPixmap pixmap(100, 4);
        pixmap.fill(colours[k]);
        bar->setPixmap(pixmap);
        grid->addWidget(label, k, 0);
        grid->addWidget(bar, k, 1);
    }
    auto *close = new QPushButton(Q(host.text(section, "Close")), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(close, 0, Qt::AlignRight);
}

// --- Notice box ------------------------------------------------------------------------

CDlgMyMsgBox::CDlgMyMsgBox(QWidget *parent, const QString &message, const QString &title)
    : QDialog(parent)
    , m_message(message)
{
    // The box deletes itself when closed, so it must be created with new, and a pointer kept to it
    // dangles afterwards. Being non-modal, it leaves the other windows usable.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(title);
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto *text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("1278"));
    text->setWordWrap(true);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    auto *row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(ok, 0, Qt::AlignCenter);
}
