/*
 * Builds the Teach Panel and runs its work on stored positions: showing one, recording, teaching
 * and removing it, and moving to it. A number from the box goes through SelectPosition to
 * LoadPosition, which reads the driver's points into cached arrays, index 0 for LDRXA and 1 for
 * LDRXB; UpdateTabLayout and ShowValues then print from that cache. The include flags and the "has
 * values" flags filled on the way decide which groups a later record or move addresses. m_ready is
 * the shared guard: while it is false, signals raised by the panel's own changes to the lists are
 * ignored. InitPanel raises it, so a selection does nothing before that has run.
 */
#include "operation/DlgEditPosition.h"

#include "operation/DlgTeachOnePos.h"
#include "operation/OperationDriver.h"
#include "operation/OperationHost.h"
#include "operation/OperationTexts.h"

#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"
#include "platform/ui/TypedValidator.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using operation::Box;
using operation::Icon;
using operation::Text;

namespace {

// Entry i is the control id of field i + 1, and kLabelIds runs in the same order, so field 2 has
// id 1564 and its label id 1573.
constexpr int kFieldIds[8] = {1562, 1564, 1566, 1563, 1565, 1567, 1568, 1570};
constexpr int kLabelIds[8] = {1571, 1573, 1091, 1574, 1572, 1575, 1578, 1579};
// Value n of a form goes to field kValueField[n] (1, 3, 5 in the first
// row; 2, 4, 6 in the second).
constexpr int kValueField[6] = {1, 3, 5, 2, 4, 6};

void SetId(QWidget *widget, int id) { widget->setProperty("controlId", id); }

void ErrorBox(const char *section, const char *key) { Box(Text(section, key), Icon::Error); }

} // namespace

// The widgets are built first, then the signals are connected, and InitPanel comes last. InitPanel
// sets the tab and the Robot box, whose handlers look controls up in m_byId, so every tracked
// control must be in the map by then.
CDlgEditPosition::CDlgEditPosition(OperationDriver &driver, OperationHost &host, QWidget *parent)
    : QWidget(parent)
    , m_driver(driver)
    , m_host(host)
{
    setWindowTitle(QStringLiteral("Teach Panel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    m_controls = new QWidget(this);
    // All controls sit in this one container, so enabling or disabling it reaches them together;
    // the filter lets the panel react to that change in eventFilter.
    m_controls->installEventFilter(this);
    outer->addWidget(m_controls);
    auto *main = new QHBoxLayout(m_controls);
    main->setContentsMargins(2, 2, 2, 2);
    main->setSpacing(4);
    // Gives a control its id both as a property and as the key of m_byId, and returns it so that
    // the call can stand inside addWidget. A control that is not tracked cannot be found through
    // Control.
    const auto track = [this](QWidget *w, int id) {
        SetId(w, id);
        m_byId[id] = w;
        return w;
    };

    // Number, tabs, values and the include boxes.
    auto *left = new QGridLayout;
    left->setSpacing(4);
    left->addWidget(track(new QLabel(QStringLiteral("Position number"), m_controls), 1602), 0, 0,
                    1, 2);
    m_number = new QComboBox(m_controls);
    m_number->setEditable(true);
    // The lists hold the vectors' numbers only: a typed number is looked up,
    // never added, or Enter would make an entry of any text.
    m_number->setInsertPolicy(QComboBox::NoInsert);
    m_number->setValidator(new platform::ui::TypedValidator(
        platform::ui::TypedValidator::Kind::Integer, true, 12, m_number));
    track(m_number, 1316);
    left->addWidget(m_number, 0, 2, 1, 2);
    m_tabs = new QTabBar(m_controls);
    m_tabs->addTab(QStringLiteral("    Cartesian    "));
    m_tabs->addTab(QStringLiteral("     Joint      "));
    m_tabs->addTab(QStringLiteral("     Pulses     "));
    track(m_tabs, 1569);
    left->addWidget(m_tabs, 1, 0, 1, 6);
    // Wide enough for the longest value a field shows (a signed count of
    // eight digits) in the panel's font, and no wider: the panel shares the
    // bottom row of the screen with the Jog Control and the Data Dashboard.
    const int fieldWidth =
        std::max(64, fontMetrics().horizontalAdvance(QStringLiteral("-0000000")) + 8);
    for (int i = 0; i < 8; ++i) {
        m_labels[i] = new QLabel(m_controls);
        track(m_labels[i], kLabelIds[i]);
        m_fields[i] = new QLineEdit(m_controls);
        m_fields[i]->setReadOnly(true);
        m_fields[i]->setFocusPolicy(Qt::NoFocus);
        m_fields[i]->setAlignment(Qt::AlignRight);
        m_fields[i]->setFixedWidth(fieldWidth);
        track(m_fields[i], kFieldIds[i]);
    }
    // Fields 1, 3, 5 (and 7) in the first row, 2, 4, 6 (and 8) in the second.
    const int order[2][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}};
    // The indexes in order are zero-based, so row 0 shows fields 1, 3, 5 and 7. Each label is
    // followed by its own field, and the stretch keeps the pairs to the left when fields 7 and 8
    // are hidden.
    for (int row = 0; row < 2; ++row) {
        auto *line = new QHBoxLayout;
        for (int i : order[row]) {
            line->addWidget(m_labels[i]);
            line->addWidget(m_fields[i]);
        }
        line->addStretch();
        left->addLayout(line, 2 + row, 0, 1, 6);
    }
    // The Joint tab shows the driver's joints as they are, which differ from
    // the robot's angles that the Position List and the Data Dashboard show.
    m_jointNote = new QLabel(m_controls);
    m_jointNote->setWordWrap(true);
    m_jointNote->setStyleSheet(QStringLiteral("color: #804000;"));
    m_jointNote->hide();
    left->addWidget(m_jointNote, 7, 0, 1, 6);
    left->setRowStretch(8, 1);
    left->addWidget(track(new QLabel(QStringLiteral("Include Axes"), m_controls), 1601), 4, 0,
                    1, 2);
    m_robot = new QCheckBox(QStringLiteral("Robot"), m_controls);
    track(m_robot, 1576);
    m_peripherals = new QCheckBox(QStringLiteral("Peripherals"), m_controls);
    track(m_peripherals, 1577);
    m_peripherals->setEnabled(false);
    left->addWidget(m_robot, 5, 0, 1, 2);
    left->addWidget(m_peripherals, 6, 0, 1, 2);
    const auto button = [&](int id, const char *text, const char *tip) {
        auto *b = new QPushButton(QString::fromLatin1(text), m_controls);
        b->setToolTip(QString::fromLatin1(tip));
        b->setAutoDefault(false);
        track(b, id);
        return b;
    };
    left->addWidget(button(1538, "Teach", "Teach Position"), 5, 2);
    left->addWidget(button(1539, "Rec", "Record Position"), 5, 3);
    left->addWidget(button(1540, "Remove", "Remove Position"), 5, 4);
    auto *picture = new QLabel(QStringLiteral("Teach Panel"), m_controls);
    picture->setFixedSize(147, 18);
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("color: #406080; font-weight: bold;"));
    track(picture, 1603);
    left->addWidget(picture, 6, 2, 1, 3);
    main->addLayout(left);

    // The three moves, each with its speed.
    const auto speedEdit = [&](int id, const QString &text) {
        auto *edit = new QLineEdit(text, m_controls);
        edit->setValidator(new platform::ui::TypedValidator(
            platform::ui::TypedValidator::Kind::Integer, false, 5, edit));
        edit->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 10);
        track(edit, id);
        return edit;
    };
    // Each move's speed unit under its edit, so that the three boxes fit
    // beside the values on a common screen.
    const auto group = [&](int id, QPushButton *go, int labelId, QLineEdit *edit, int unitId,
                           const char *unit) {
        auto *box = new QGroupBox(m_controls);
        track(box, id);
        auto *grid = new QGridLayout(box);
        // The button and the edit were made as children of m_controls; adding them to this grid
        // makes them children of the group box, so hiding the box hides them too.
        grid->addWidget(go, 0, 0);
        grid->addWidget(track(new QLabel(QStringLiteral("Speed"), box), labelId), 1, 0);
        grid->addWidget(edit, 2, 0);
        grid->addWidget(track(new QLabel(QString::fromLatin1(unit), box), unitId), 3, 0);
        // Rows 4 and 5 stay free for the circular box's Through label and list, which are added
        // later through the returned grid; the stretch lies below them.
        grid->setRowStretch(6, 1);
        main->addWidget(box, 0, Qt::AlignTop);
        return grid;
    };
    m_jointEdit = speedEdit(1141, QStringLiteral("25"));
    group(1600, button(1541, "Go 2 pos", "Go To Position"), 1604, m_jointEdit, 1605, "% [1-100]");
    m_linearEdit = speedEdit(1139, QStringLiteral("23"));
    group(1584, button(1543, "Linear", "Go Linear"), 1580, m_linearEdit, 1082, "mm/sec");
    m_circularEdit = speedEdit(1140, QStringLiteral("23"));
    QGridLayout *circular =
        group(1585, button(1542, "Circular", "Go Circular"), 1581, m_circularEdit, 1582, "mm/sec");
    auto *through = new QLabel(QStringLiteral("Through"), m_controls);
    track(through, 1583);
    m_via = new QComboBox(m_controls);
    m_via->setEditable(true);
    m_via->setInsertPolicy(QComboBox::NoInsert);
    track(m_via, 1317);
    m_via->setMaximumWidth(m_circularEdit->maximumWidth() + 24);
    circular->addWidget(through, 4, 0);
    circular->addWidget(m_via, 5, 0);

    // A pick from the list can raise both signals. Each ends in a load of the same number, so the
    // second one only repeats the first.
    connect(m_number, &QComboBox::editTextChanged, this, [this] { SelectPosition(1, 0); });
    connect(m_number, &QComboBox::currentIndexChanged, this, [this] { SelectPosition(2, 0); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) { OnTabChanged(tab); });
    connect(static_cast<QPushButton *>(m_byId[1538]), &QPushButton::clicked, this,
            [this] { OnTeach(); });
    connect(static_cast<QPushButton *>(m_byId[1539]), &QPushButton::clicked, this,
            [this] { OnRecord(); });
    connect(static_cast<QPushButton *>(m_byId[1540]), &QPushButton::clicked, this,
            [this] { OnRemove(); });
    connect(static_cast<QPushButton *>(m_byId[1541]), &QPushButton::clicked, this,
            [this] { OnGoToPosition(); });
    connect(static_cast<QPushButton *>(m_byId[1543]), &QPushButton::clicked, this,
            [this] { OnGoLinear(); });
    connect(static_cast<QPushButton *>(m_byId[1542]), &QPushButton::clicked, this,
            [this] { OnGoCircular(); });
    // The clicked signal comes from the user only, not from setChecked. Code that sets a box
    // itself must therefore also set m_includeRobot or m_includePeripherals, as LoadPosition and
    // SelectPosition do.
    connect(m_robot, &QCheckBox::clicked, this, [this] { OnRobotClicked(); });
    // The robot-only moves follow the box whoever sets it: a position loaded
    // after an untick checks it again.
    connect(m_robot, &QCheckBox::toggled, this, [this] { EnableRobotMoves(); });
    connect(m_peripherals, &QCheckBox::clicked, this, [this] { OnPeripheralsClicked(); });
    connect(m_jointEdit, &QLineEdit::editingFinished, this, [this] { OnJointSpeedEdited(); });
    connect(m_linearEdit, &QLineEdit::editingFinished, this, [this] { OnLinearSpeedEdited(); });
    connect(m_circularEdit, &QLineEdit::editingFinished, this,
            [this] { OnCircularSpeedEdited(); });

    InitPanel();
}

// The dialog is a child of the panel and was given a reference to it. Deleting it here takes it
// down while the panel is still whole, before the base class would delete its children. After a
// normal close the pointer is null and the delete does nothing.
CDlgEditPosition::~CDlgEditPosition() { delete m_teachDialog; }

// Gives null for an id that was never tracked, so callers test the result.
QWidget *CDlgEditPosition::Control(int id) const
{
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

// Fields are counted from 1 to 8 here, as in the tables; another number gives an empty text.
QString CDlgEditPosition::FieldText(int field) const
{
    return field >= 1 && field <= 8 ? m_fields[field - 1]->text() : QString();
}

// Runs at construction and again at each enable change of the controls. Only the first run sets
// the defaults, so speeds, tab and include flags that the user has changed survive a busy period;
// later runs just refresh the peripherals and raise m_ready.
void CDlgEditPosition::InitPanel()
{
    if (!m_initialised) {
        m_initialised = true;
        m_jointSpeed = 25;
        m_linearSpeed = m_circularSpeed = 23;
        m_jointEdit->setText(QStringLiteral("25"));
        m_linearEdit->setText(QStringLiteral("23"));
        m_circularEdit->setText(QStringLiteral("23"));
        for (QLineEdit *field : m_fields)
            field->clear();
        m_tab = 0;
        m_tabs->setCurrentIndex(0);
        m_includeRobot = true;
        m_robot->setChecked(true);
        // All controls are visible after construction, which matches any level but 1.
        // ArrangeLayout compares the user level with this value, so level 2 needs no new layout,
        // while level 1 hides controls at the first chance.
        m_mode = 2;
        m_teachOpen = -1;
        UpdateTabLayout();
    }
    UpdatePeripheralsEnable();
    m_ready = true;
}

// The result is kept in m_peripheralsAvailable because more than the check box depends on it: the
// two extra fields of the Pulses tab and the include flag use it too. One connected axis of 7 and
// 8 is enough, but level 2 or 3 and an idle host are also required.
void CDlgEditPosition::UpdatePeripheralsEnable()
{
    m_peripheralsAvailable = (operation::IsPeripheralAxisConnected(m_driver, 7)
                              || operation::IsPeripheralAxisConnected(m_driver, 8))
                             && (m_mode == 2 || m_mode == 3) && !m_host.isBusy();
    m_peripherals->setEnabled(m_peripheralsAvailable);
}

void CDlgEditPosition::ArrangeLayout()
{
    if (m_rowGap == 0)
        m_rowGap = 5;
    // m_mode changes only past this test, so a level change seen before homing is not lost: the
    // levels still differ when the controls are next enabled.
    if (!m_host.mainWindow() || !m_host.isRobotHomed() || m_host.userLevel() == m_mode)
        return;
    m_mode = m_host.userLevel();
    // Level 1 keeps Rec, Remove, the Robot box and the joint move; Teach, the linear and circular
    // boxes and the Peripherals box go. Any other level shows them all.
    const bool full = m_mode != 1;
    for (int id : {1538, 1543, 1542, 1139, 1140, 1317, 1577, 1580, 1082, 1581, 1582, 1583, 1584,
                   1585})
        if (QWidget *w = Control(id))
            w->setVisible(full);
    // The order matters: UpdateTabLayout reads the availability set here, FitWindow measures what
    // both have shown or hidden, and the host is told only when the new size stands.
    UpdatePeripheralsEnable();
    UpdateTabLayout();
    FitWindow();
    m_host.toolWindowResized();
}

void CDlgEditPosition::FitWindow()
{
    // Inside the main window the panel sits in a frame of its own: that
    // frame is what the screen layouts place and measure.
    QWidget *window = parentWidget() && parentWidget()->inherits("QMdiSubWindow")
                          ? parentWidget()
                          : this;
    // Controls just hidden or shown: the layouts measure them now.
    m_controls->layout()->invalidate();
    m_controls->layout()->activate();
    // The inner layout is settled first, because the outer one takes its size hint from it. With
    // the old hints the window would keep room for hidden controls.
    layout()->invalidate();
    layout()->activate();
    // The right edge stays where it is and the window grows or shrinks to the left. QRect's right
    // edge is x + width - 1: a window at x 600 and 400 wide has right 999, and at a new width of
    // 300 it goes to 999 - 300 + 1 = 700, which again ends at 999.
    const int right = window->geometry().right();
    const int frameWidth = window->width() - width();
    const int frameHeight = window->height() - height();
    // The height is never less than the one m_jogHeight gives; without that callback 0 is used and
    // the panel's own minimum decides.
    const int jog = m_jogHeight ? m_jogHeight() : 0;
    const int w = sizeHint().width() + frameWidth;
    const int h = std::max(minimumSizeHint().height() + frameHeight, jog);
    window->setGeometry(right - w + 1, window->y(), w, h);
}

// Drops all cached values, refills both lists from the driver and starts at the first position.
// The closing SelectPosition does the load, since the index changes above it happen with m_ready
// down; if m_ready was already false on entry, that call returns at once and nothing is loaded.
void CDlgEditPosition::ReloadPositions()
{
    for (QLineEdit *field : m_fields)
        field->clear();
    m_robotValues = m_peripheralValues = false;
    const bool ready = m_ready;
    m_ready = false; // refilling the lists notifies the panel
    FillPositionLists();
    // With no position stored, the boxes are set as for a new one: Robot in, Peripherals out.
    if (m_number->count() == 0) {
        m_robot->setChecked(true);
        m_peripherals->setChecked(false);
        m_includeRobot = true;
        m_includePeripherals = false;
    } else {
        m_number->setCurrentIndex(0);
    }
    if (m_via->count() > 0)
        m_via->setCurrentIndex(0);
    m_ready = ready;
    SelectPosition(1, 0);
}

// Lists the numbers found in either vector, each once and in ascending order: 1, 2, 5 in LDRXA and
// 2, 7 in LDRXB give 1, 2, 5, 7. A listed number may thus have only one of the two halves. No
// entry of the number box is selected afterwards, so callers choose one themselves.
void CDlgEditPosition::FillPositionLists()
{
    // The old state is put back at the end instead of true, because ReloadPositions and
    // SelectPosition call this with the guard already down and still need it down.
    const bool ready = m_ready;
    m_ready = false;
    const QString typed = m_number->currentText();
    m_number->clear();
    m_via->clear();
    std::vector<int> numbers;
    for (const char *vector : {"LDRXA", "LDRXB"}) {
        int16_t after = 0, next = 0;
        // The search goes on from the last number found. The test next > after ends it if the
        // driver gives no higher number, which would otherwise loop for ever.
        while (m_driver.GetNextPoint(vector, after, &next) && next > after) {
            if (std::find(numbers.begin(), numbers.end(), next) == numbers.end())
                numbers.push_back(next);
            after = next;
        }
    }
    std::sort(numbers.begin(), numbers.end());
    for (int n : numbers) {
        m_number->addItem(QString::number(n));
        m_via->addItem(QString::number(n));
    }
    // Qt selects the first item added to an empty box. Setting -1 undoes that but also clears the
    // edit, so the text the user had typed is put back afterwards.
    m_number->setCurrentIndex(-1);
    m_number->setEditText(typed);
    m_ready = ready;
}

// The entries are plain decimal numbers, so the search goes by value: a typed 007 that was read as
// 7 finds the entry 7. Gives -1 when there is none.
int CDlgEditPosition::ListIndexOf(QComboBox *box, int number) const
{
    return box->findText(QString::number(number), Qt::MatchExactly);
}

// Fills the cache for one position and sets the boxes to the halves it has. Returns the number if
// at least one half was read, -1 if neither was, and -2 for a number outside the vectors, in which
// case cache and boxes stay as they were.
int CDlgEditPosition::LoadPosition(int number)
{
    // The driver takes 16-bit numbers: one outside the vectors would wrap
    // onto another position.
    if (number <= 0 || !InVectors(number))
        return -2;
    const int16_t n = int16_t(number);
    // The Robot box follows whether the point exists, m_robotValues whether it could be read. The
    // moves therefore test both flags and not the box alone.
    if (m_driver.IsPointExist("LDRXA", n)) {
        m_robotValues =
            m_driver.GetPointInfo("LDRXA", n, &m_enc[0], &m_joint[0], &m_xyz[0], &m_kind[0]) != 0;
        m_robot->setChecked(true);
        m_includeRobot = true;
    } else {
        m_robotValues = false;
        m_robot->setChecked(false);
        m_includeRobot = false;
    }
    m_peripheralValues =
        m_driver.IsPointExist("LDRXB", n)
        && m_driver.GetPointInfo("LDRXB", n, &m_enc[1], &m_joint[1], &m_xyz[1], &m_kind[1]);
    m_peripherals->setChecked(m_peripheralValues);
    m_includePeripherals = m_peripheralValues;
    // Run after the box is set, this takes the include flag back when the peripherals are not
    // available. The box may then be checked and disabled: the position has that half, but no move
    // or record will use it.
    OnPeripheralsClicked();
    if (!m_robotValues && !m_peripheralValues)
        return -1;
    return number;
}

// Shows one position, and how says where its number comes from: 1 the typed text, 2 the list pick,
// 3 the given value, 4 the first entry, 5 the given value or else the first entry, 6 the entry at
// index value before the lists are refilled.
void CDlgEditPosition::SelectPosition(int how, int value)
{
    if (!m_ready)
        return;
    // setCurrentIndex and the refill below raise the signals that call this method. The guard
    // stops that nesting, so each way out must raise it again, the early return included.
    m_ready = false;
    bool has = false;
    long number = 0;
    switch (how) {
    case 1: {
        const QString text = m_number->currentText().trimmed();
        // Text that is no valid number still counts as given: it yields 0, is not found in the
        // list and blanks the values, without a message while the user types. Only an empty box
        // falls back to the first entry.
        has = !text.isEmpty();
        number = PositionNumber(text, false);
        break;
    }
    case 2:
        has = m_number->currentIndex() >= 0;
        number = has ? m_number->currentText().toLong() : 0;
        break;
    case 3:
        has = true;
        number = value;
        break;
    case 4:
        has = m_number->count() > 0;
        number = has ? m_number->itemText(0).toLong() : 0;
        break;
    case 5:
        has = value > 0 || m_number->count() > 0;
        number = value > 0 ? value : (m_number->count() > 0 ? m_number->itemText(0).toLong() : 0);
        break;
    case 6: {
        // The number is read before the refill, because the refill may shift the indexes. With 1,
        // 4, 9 listed, value 1 gives 4, which is then looked up afresh in the new list; a negative
        // value counts as 0.
        const int index = std::max(value, 0);
        has = index < m_number->count();
        number = has ? m_number->itemText(index).toLong() : 0;
        FillPositionLists();
        break;
    }
    default:
        break;
    }
    if (!has) {
        if (m_number->count() == 0) {
            m_ready = true;
            return;
        }
        number = m_number->itemText(0).toLong();
    }
    const int index = ListIndexOf(m_number, int(number));
    // The number is not stored yet. The values go blank and Robot is included, so that Rec and
    // Teach can make the position straight away.
    if (index < 0) {
        m_robotValues = m_peripheralValues = false;
        m_robot->setChecked(true);
        m_peripherals->setChecked(false);
        m_includeRobot = true;
        m_includePeripherals = false;
    } else {
        // For 1 and 2 the box already holds what the user typed or picked. Setting the index as
        // well would rewrite the text under the cursor, such as 007 into 7.
        if (how != 1 && how != 2)
            m_number->setCurrentIndex(index);
        // The index is remembered for OnTeachDialogClosed, which goes back to it when nothing was
        // saved.
        if (LoadPosition(int(number)) >= 0)
            m_lastShown = index;
    }
    UpdateTabLayout();
    m_ready = true;
}

void CDlgEditPosition::UpdateTabLayout()
{
    ShowValues();
    // The order follows the fields, not the rows: entries 1, 3, 5 stand in the first row, so X, Y,
    // Z lie above Rx, Ry, Rz. L and U change places between the Joint and the Pulses rows, so one
    // row cannot serve for both tabs.
    static const char *const kLabels[3][6] = {
        {"X(mm)", "Rx(deg)", "Y(mm)", "Ry(deg)", "Z(mm)", "Rz(deg)"},
        {"S", "R", "L", "B", "U", "T"},
        {"S", "R", "U", "B", "L", "T"},
    };
    // kLabels are in field order 1..6.
    for (int i = 0; i < 6; ++i) {
        m_labels[i]->setText(QString::fromLatin1(kLabels[m_tab][i]));
        // At least the panel's label widths; a wider font still fits.
        m_labels[i]->setMinimumWidth(m_tab == 0 ? 40 : 9);
    }
    // The note's texts are fetched once, when the Joint tab first shows; an empty label means that
    // this has not been done.
    if (m_tab == 1 && m_jointNote->text().isEmpty()) {
        m_jointNote->setText(platform::FromCp1252(Text("TeachPanelJoints", "Note")));
        m_jointNote->setToolTip(platform::FromCp1252(Text("TeachPanelJoints", "Mapping")));
    }
    m_jointNote->setVisible(m_tab == 1);
    // Fields 7 and 8 only ever hold pulse counts, so they appear on the Pulses tab alone, and only
    // while the peripherals are available.
    const bool extra = m_tab == 2 && m_peripheralsAvailable;
    m_labels[6]->setText(QStringLiteral("E"));
    m_labels[7]->setText(QStringLiteral("8"));
    for (int i = 6; i < 8; ++i) {
        m_labels[i]->setVisible(extra);
        m_fields[i]->setVisible(extra);
    }
}

// Prints from the cache without asking the driver, so a tab change is cheap and shows the same
// reading in another form. A half without values gives empty fields, not zeros or the previous
// position's numbers.
void CDlgEditPosition::ShowValues()
{
    const auto put = [this](int field, const QString &text) { m_fields[field - 1]->setText(text); };
    char text[32];
    for (int v = 0; v < 6; ++v) {
        // The loop runs in the order of the driver's values. On the Cartesian tab value 1 is Y and
        // goes to field 3, and value 3 is Rx and goes to field 2, below X.
        const int field = kValueField[v];
        if (!m_robotValues) {
            put(field, {});
            continue;
        }
        if (m_tab == 2) {
            std::snprintf(text, sizeof text, "%ld", long(m_enc[0][v]));
        } else {
            // The stored integers are thousandths of the unit shown: 123456 prints as 123.46.
            // Dividing by 1000.0 and not by 1000 keeps the decimals.
            const int32_t value = m_tab == 0 ? m_xyz[0][v] : m_joint[0][v];
            std::snprintf(text, sizeof text, "%0.2f", value / 1000.0);
        }
        put(field, QString::fromLatin1(text));
    }
    for (int i = 0; i < 2; ++i) {
        if (m_tab == 2 && m_peripheralValues) {
            std::snprintf(text, sizeof text, "%ld", long(m_enc[1][i]));
            put(7 + i, QString::fromLatin1(text));
        } else {
            put(7 + i, {});
        }
    }
}

// Reads the shown position again without touching the boxes or the lists. Only halves that already
// had values are read, and one that fails goes blank and stays so until LoadPosition runs again.
// Text that gives no valid number leaves the fields as they are.
void CDlgEditPosition::RefreshValues()
{
    const long number = PositionNumber(m_number->currentText(), false);
    if (number <= 0)
        return;
    const int16_t n = int16_t(number);
    if (m_robotValues)
        m_robotValues =
            m_driver.GetPointInfo("LDRXA", n, &m_enc[0], &m_joint[0], &m_xyz[0], &m_kind[0]) != 0;
    if (m_peripheralValues)
        m_peripheralValues =
            m_driver.GetPointInfo("LDRXB", n, &m_enc[1], &m_joint[1], &m_xyz[1], &m_kind[1]) != 0;
    ShowValues();
}

void CDlgEditPosition::OnTabChanged(int tab)
{
    // QTabBar reports -1 when it has no current tab; the clamp keeps m_tab a valid index into
    // kLabels.
    m_tab = std::clamp(tab, 0, 2);
    UpdateTabLayout();
}

void CDlgEditPosition::OnRobotClicked()
{
    m_includeRobot = m_robot->isChecked();
    EnableRobotMoves();
}

// The joint move is left out of this list because it can also move the peripherals alone.
void CDlgEditPosition::EnableRobotMoves()
{
    for (int id : {1543, 1542, 1139, 1140, 1317})
        if (QWidget *w = Control(id))
            w->setEnabled(m_robot->isChecked());
}

void CDlgEditPosition::OnPeripheralsClicked()
{
    m_includePeripherals = m_peripherals->isChecked() && m_peripheralsAvailable;
}

// Keeps m_jointSpeed between 1 and 100 whatever is typed. An emptied edit gets the last speed back
// silently; other bad input does too, but with a message.
void CDlgEditPosition::OnJointSpeedEdited()
{
    const platform::typed::Integer typed =
        platform::typed::ReadInteger(m_jointEdit->text(), 1, 100);
    if (typed.fault == platform::typed::Fault::Empty) {
        m_jointEdit->setText(QString::number(m_jointSpeed));
        return;
    }
    if (!typed.ok()) {
        // The valid text goes back before the message. If the box takes the focus, editingFinished
        // can come a second time, and it then finds a good value instead of raising another
        // message.
        m_jointEdit->setText(QString::number(m_jointSpeed));
        ErrorBox("ApplicationStrings", "Invalid Speed");
        return;
    }
    m_jointSpeed = int(typed.value);
}

namespace {

// A speed edit's value [mm/s] as its field shows it; the field keeps the
// last value when it shows none (the driver refuses a speed it cannot run).
void ReadSpeed(QLineEdit *edit, int &speed)
{
    const platform::typed::Integer typed = platform::typed::ReadInteger(edit->text(), 0, 99999);
    // The speed changes only on a good reading, so it and the edit agree after each call: 23
    // changed to an unreadable text shows 23 again.
    if (typed.ok())
        speed = int(typed.value);
    else
        edit->setText(QString::number(speed));
}

} // namespace

void CDlgEditPosition::OnLinearSpeedEdited() { ReadSpeed(m_linearEdit, m_linearSpeed); }

void CDlgEditPosition::OnCircularSpeedEdited() { ReadSpeed(m_circularEdit, m_circularSpeed); }

// Without a callback set, this does nothing.
void CDlgEditPosition::ReloadDocument()
{
    if (m_reloadDocument)
        m_reloadDocument();
}

// Stores the present place under the number for the included groups. The number need not be in the
// list, since recording is how a new position is made; it only has to lie within the vectors.
void CDlgEditPosition::OnRecord()
{
    if (!m_includeRobot && !m_includePeripherals) {
        ErrorBox("ApplicationStrings", "RecNothingChecked");
        return;
    }
    const long number = PositionNumber(m_number->currentText(), true);
    if (number <= 0)
        return;
    const int16_t n = int16_t(number);
    bool failed = false;
    if (m_includeRobot)
        failed = m_driver.Here("LDRXA", n, 0) != 1;
    // The peripherals are recorded only after the robot's part went well, or when Robot is not
    // included. Here counts as done only when it returns 1.
    if (m_includePeripherals && !failed)
        failed = m_driver.Here("LDRXB", n, 0) != 1;
    if (failed) {
        ErrorBox("ApplicationErrors", "PosNoWorksp");
        SelectPosition(4, 0);
    } else {
        // The position ends up with exactly the included halves. If 5 existed in both vectors and
        // only Robot is included, LDRXA gets the new point and LDRXB loses its old one, which
        // would otherwise move along on a later go-to. This waits until recording has succeeded.
        if (!m_includeRobot)
            m_driver.DeletePoint("LDRXA", n);
        if (!m_includePeripherals)
            m_driver.DeletePoint("LDRXB", n);
        // The lists are refilled first, because SelectPosition looks the number up in them and
        // would treat a new one as not stored. The selection then shows what the driver saved.
        FillPositionLists();
        SelectPosition(3, n);
    }
    ReloadDocument();
    setFocus();
}

// One number addresses both vectors, so the smaller one sets the limit: sizes of 1000 and 200
// allow 1 to 200. If the configuration cannot be read, the result is 0 and each number is refused.
long CDlgEditPosition::VectorDimension() const
{
    ConfigData config;
    if (!m_driver.GetConfig(config))
        return 0;
    return std::min<long>(config.sizeA, config.sizeB);
}

bool CDlgEditPosition::InVectors(long number) const
{
    // A vector holds the numbers 1 to its dimension; nothing above it may
    // reach the driver's 16-bit point number, where it would wrap.
    return number > 0 && number <= VectorDimension();
}

void CDlgEditPosition::RangeBox(long dimension)
{
    // A number past the vectors is refused with the range, not with "no such
    // position": Rec and Teach make the position.
    Box(operation::FormatInts("ApplicationStrings", "Maximal Point Number Is %d", dimension + 1),
        Icon::Error);
}

// The check of PositionNumber for a number that is already an integer, and always with a message.
// With a dimension of 200, 0 is undefined, 200 is accepted and 201 gets the range box. The
// dimension is tested first, so that an unread configuration is not reported as a range error.
bool CDlgEditPosition::AcceptPositionNumber(long number)
{
    const long dimension = VectorDimension();
    if (dimension <= 0) {
        ErrorBox("ApplicationStrings", "InvalPosNum");
        return false;
    }
    if (number <= 0) {
        ErrorBox("ApplicationStrings", "UndefPosNum");
        return false;
    }
    if (number > dimension) {
        RangeBox(dimension);
        return false;
    }
    return true;
}

// Gives a number within the vectors, or 0 for any refusal, so callers test for <= 0. Lookups that
// run while the user types pass false for tell; the buttons pass true.
long CDlgEditPosition::PositionNumber(const QString &text, bool tell)
{
    const long dimension = VectorDimension();
    const platform::typed::Integer typed =
        platform::typed::ReadInteger(text, 1, std::max(dimension, 0L));
    if (typed.ok())
        return long(typed.value);
    if (tell) {
        const bool outOfRange =
            typed.fault == platform::typed::Fault::OutOfRange && dimension > 0;
        // Nothing typed, zero and negative numbers count as undefined, and a number above the
        // dimension gets the range. The rest, including any non-empty number while the dimension
        // is 0, is invalid.
        if (typed.fault == platform::typed::Fault::Empty || (outOfRange && typed.value <= 0))
            ErrorBox("ApplicationStrings", "UndefPosNum");
        else if (outOfRange)
            RangeBox(dimension);
        else
            ErrorBox("ApplicationStrings", "InvalPosNum");
    }
    return 0;
}

void CDlgEditPosition::OnRemove()
{
    const long number = PositionNumber(m_number->currentText(), true);
    // The index is taken before the delete, while the list still holds the position.
    const int index = m_number->currentIndex();
    if (number <= 0)
        return;
    const int16_t n = int16_t(number);
    // Having one of the two halves is enough for a position to be removed.
    if (!m_driver.IsPointExist("LDRXA", n) && !m_driver.IsPointExist("LDRXB", n)) {
        ErrorBox("ApplicationStrings", "InvalPosNum");
        return;
    }
    int32_t baseA = 0, baseB = 0;
    int16_t relA = 0, relB = 0;
    // A position that the driver reports as a base in either vector is kept. The message carries
    // the number the driver gave along with it, from LDRXA first and from LDRXB only if LDRXA has
    // none.
    const bool a = m_driver.IsTheBasePosition("LDRXA", n, baseA, relA) && baseA;
    const bool b = m_driver.IsTheBasePosition("LDRXB", n, baseB, relB) && baseB;
    if (a || b) {
        Box(operation::FormatInts("ApplicationErrors", "ErrDelAbsPos", number, a ? relA : relB));
        return;
    }
    if (Box(operation::FormatInts("ApplicationStrings", "WantDelPos", number), Icon::None,
            operation::kOkCancel)
        != operation::kAnswerOk)
        return;
    // Two separate calls, because joining them with || would skip LDRXB whenever the delete in
    // LDRXA succeeds.
    const int deletedA = m_driver.DeletePoint("LDRXA", n);
    const int deletedB = m_driver.DeletePoint("LDRXB", n);
    if (deletedA || deletedB)
        m_host.setStatusText(Text("ApplicationStrings", "Done"));
    ReloadDocument();
    setFocus();
    SelectPosition(6, index - 1);
}

// Stricter than PositionNumber: with 1, 4, 9 listed, a typed 5 is a good number for Rec or Teach
// but is refused here, as there is nothing to move to. Returns 0 after its message.
long CDlgEditPosition::TargetNumber(QComboBox *box)
{
    if (box->currentIndex() >= 0 && box->itemText(box->currentIndex()) == box->currentText())
        return PositionNumber(box->currentText(), true);
    // A typed number moves only to a position of the list, and only when it
    // is read as the user typed it.
    const long number = PositionNumber(box->currentText(), true);
    if (number > 0 && box->findText(QString::number(number), Qt::MatchExactly) < 0) {
        ErrorBox("ApplicationStrings", "InvalPosNum");
        return 0;
    }
    return number;
}

// Shared end of the move buttons; done is the driver's answer to the move. The host goes busy only
// for a move that was accepted, so a refused one leaves the panel usable.
void CDlgEditPosition::MoveStarted(int done, const char *groups)
{
    if (!done)
        return; // the driver reported why
    // Busy until every group of the move has ended, not only the first.
    m_host.setBusyForGroups(groups);
    m_host.focusMainWindow();
}

void CDlgEditPosition::OnGoToPosition()
{
    const long number = TargetNumber(m_number);
    if (number <= 0)
        return;
    const int16_t n = int16_t(number);
    // A group moves only if it is included and its half of the position was read. With Robot
    // ticked on a position that has only a peripheral half, nothing is sent for the robot.
    const bool robot = m_includeRobot && m_robotValues;
    const bool peripheral = m_includePeripherals && m_peripheralValues;
    if (!robot && !peripheral) {
        ErrorBox("ApplicationStrings", "InvalPosNum");
        return;
    }
    // A refused speed leaves the move unsent: it would run at the old one.
    if (robot && peripheral) {
        // The speed calls come before the move and are chained: if group A refuses, group B is not
        // asked and no move goes out.
        if (m_driver.Speed('A', m_jointSpeed) && m_driver.Speed('B', m_jointSpeed))
            MoveStarted(m_driver.MoveJoint("LDRXA", n, "LDRXB", n), "AB");
    } else if (robot) {
        if (m_driver.Speed('A', m_jointSpeed))
            MoveStarted(m_driver.MoveJoint("LDRXA", n, nullptr, 0), "A");
    } else if (m_driver.Speed('B', m_jointSpeed)) {
        MoveStarted(m_driver.MoveJoint("LDRXB", n, nullptr, 0), "B");
    }
}

void CDlgEditPosition::OnGoLinear()
{
    const long number = TargetNumber(m_number);
    if (number <= 0)
        return;
    // The robot's values are required first, so a position with only a peripheral half gets its
    // own message here, with the number in it.
    if (!m_robotValues) {
        Box(operation::FormatInts("ApplicationStrings", "CannotExecMot", number), Icon::Error);
        return;
    }
    const int16_t n = int16_t(number);
    const bool robot = m_includeRobot && m_robotValues;
    const bool peripheral = m_includePeripherals && m_peripheralValues;
    if (!robot && !peripheral) {
        ErrorBox("ApplicationStrings", "InvalPosNum");
        return;
    }
    if (robot && peripheral) {
        // Group A takes its speed through SpeedLin for the straight path, while group B takes its
        // own through Speed.
        if (m_driver.SpeedLin('A', m_linearSpeed) && m_driver.Speed('B', m_linearSpeed))
            MoveStarted(m_driver.MoveLinear("LDRXA", n, "LDRXB", n), "AB");
    } else if (robot) {
        if (m_driver.SpeedLin('A', m_linearSpeed))
            MoveStarted(m_driver.MoveLinear("LDRXA", n, nullptr, 0), "A");
    } else if (m_driver.Speed('B', m_linearSpeed)) {
        // Group B on its own is moved with a joint move, since the straight path belongs to the
        // robot.
        MoveStarted(m_driver.MoveJoint("LDRXB", n, nullptr, 0), "B");
    }
}

void CDlgEditPosition::OnGoCircular()
{
    const long number = TargetNumber(m_number);
    if (number <= 0)
        return;
    const long viaNumber = TargetNumber(m_via);
    if (viaNumber <= 0)
        return;
    const int16_t n = int16_t(number);
    const int16_t via = int16_t(viaNumber);
    // The lists hold numbers from both vectors, so the through position may exist only in LDRXB.
    // The arc needs a robot point there, which is why LDRXA is asked for it apart from the
    // target's values.
    if (!m_robotValues || !m_driver.IsPointExist("LDRXA", via)) {
        ErrorBox("ApplicationErrors", "NoCircularMovementForPeriph");
        return;
    }
    const bool robot = m_includeRobot && m_robotValues;
    const bool peripheral = m_includePeripherals && m_peripheralValues;
    if (!robot && !peripheral) {
        ErrorBox("ApplicationStrings", "InvalPosNum");
        return;
    }
    if (robot && peripheral) {
        // The through point stands before the end point in the call; swapped, the arc would end at
        // the wrong one of the two.
        if (m_driver.SpeedLin('A', m_circularSpeed) && m_driver.Speed('B', m_circularSpeed))
            MoveStarted(m_driver.MoveCircularVect("LDRXA", via, n, "LDRXB", n), "AB");
    } else if (robot) {
        if (m_driver.SpeedLin('A', m_circularSpeed))
            MoveStarted(m_driver.MoveCircularVect("LDRXA", via, n, nullptr, 0), "A");
    } else if (m_driver.Speed('B', m_circularSpeed)) {
        MoveStarted(m_driver.MoveJoint("LDRXB", n, nullptr, 0), "B");
    }
}

// Opens the dialog for one position, and only one at a time: m_teachOpen is 1 while it is open, 0
// after it has closed and -1 before the first use. The number may be one that is not stored yet.
void CDlgEditPosition::OnTeach()
{
    if (m_teachOpen == 1)
        return;
    if (!m_includeRobot) {
        ErrorBox("ApplicationStrings", "TeachRobotUnchecked");
        return;
    }
    const long number = PositionNumber(m_number->currentText(), true);
    if (number <= 0)
        return;
    delete m_teachDialog;
    m_teachDialog = new CDlgTeachOnePos(m_driver, *this, this);
    m_teachDialog->move(mapToGlobal(QPoint(0, 0)));
    // eventFilter passes on only later changes, so the present state is copied here; otherwise the
    // dialog would start enabled over disabled controls.
    m_teachDialog->setEnabled(m_controls->isEnabled());
    m_teachDialog->show();
    m_teachNumber = int(number);
    m_teachDialog->SetPositionNumber(m_teachNumber);
    // The flag goes along because m_xyz keeps the numbers of an earlier position when the current
    // one has no robot values.
    m_teachDialog->SetValues(m_xyz[0], m_robotValues);
    m_teachOpen = 1;
}

// Takes the dialog down and brings the panel up to date. A call while no dialog is open does
// nothing, so a second notice for the same close has no effect.
void CDlgEditPosition::OnTeachDialogClosed(bool saved, int number)
{
    if (m_teachOpen != 1)
        return;
    m_teachOpen = 0;
    if (m_teachDialog) {
        m_teachDialog->hide();
        // The call may come from the dialog's own code, so the delete waits for the event loop.
        // Clearing the pointer at once keeps eventFilter and the destructor away from it.
        m_teachDialog->deleteLater();
        m_teachDialog = nullptr;
    }
    if (saved) {
        ReloadDocument();
        setFocus();
        // A newly taught number has to be in the list before it can be selected; without a
        // positive number, SelectPosition takes the first entry.
        FillPositionLists();
        SelectPosition(5, number);
    } else {
        // Nothing was saved, so the panel goes back to the position last shown. An index that no
        // longer fits the list becomes 0, and the index change itself loads the values through its
        // signal.
        const int index = m_lastShown >= 0 && m_lastShown < m_number->count() ? m_lastShown : 0;
        if (m_number->count() > 0)
            m_number->setCurrentIndex(index);
        // Reset last, because that load sets m_lastShown again.
        m_lastShown = -1;
    }
}

// The panel is hidden and not closed, so its values and speeds are still there when it is shown
// again. Inside the main window the frame is hidden, or an empty frame would remain.
void CDlgEditPosition::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (auto *host = parentWidget(); host && host->inherits("QMdiSubWindow"))
        host->hide();
    else
        hide();
}

void CDlgEditPosition::keyPressEvent(QKeyEvent *event)
{
    // Enter and Esc do nothing in the panel.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CDlgEditPosition::showEvent(QShowEvent *event)
{
    // Connected axes, user level and busy state may have changed while the panel was hidden.
    UpdatePeripheralsEnable();
    QWidget::showEvent(event);
}

bool CDlgEditPosition::eventFilter(QObject *watched, QEvent *event)
{
    // The frame enables and disables the controls as a whole with its busy
    // and homed states; each change runs the panel's start-up again.
    if (watched == m_controls && event->type() == QEvent::EnabledChange) {
        // The Teach Position dialog is a window of its own: it follows the
        // panel's controls, or it would teach while a run or a move goes on.
        if (m_teachDialog)
            m_teachDialog->setEnabled(m_controls->isEnabled());
        // The host's busy state goes into the availability of the peripherals, so it is worked out
        // again at each change, before ArrangeLayout uses it.
        InitPanel();
        // A new user level is taken over only when the controls come back, so the panel does not
        // change its shape while they are disabled.
        if (m_controls->isEnabled())
            ArrangeLayout();
    }
    // The event is only watched, not consumed: the container still handles its own enable change.
    return QWidget::eventFilter(watched, event);
}
