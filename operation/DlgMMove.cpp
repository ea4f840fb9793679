/*
 * Jogs the robot by hand from two windows: one switches between joint and Cartesian buttons, the
 * other shows both sets beside a robot picture. Pressing a JogButton calls its window's StartJog,
 * which looks up axis and direction by control id, enters manual mode and sends the first move. A
 * timer repeats that move until StopJog closes manual mode. Each window has its own jog state,
 * which ties these steps together. Release, hiding, disabling and loss of focus or activation all
 * lead to StopJog, so that a jog does not outlast the press.
 */
#include "operation/DlgMMove.h"

#include "operation/OperationDriver.h"
#include "operation/OperationHost.h"
#include "operation/OperationTexts.h"

#include "platform/core/Cp1252.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <array>

using operation::Text;

namespace {

// The motion behind one button. The axis counts from 0, so 6 here is axis 7 in the connection
// check. The sign times the speed gives the signed velocity sent to the driver.
struct JogRow
{
    int control;
    int axis;
    int sign;
};

// Jog Control, joint mode. The arm's "-" buttons jog with positive velocity.
constexpr std::array<JogRow, 16> kJointRows = {{
    {1133, 0, +1}, {1135, 0, -1}, {1136, 1, +1}, {1137, 1, -1}, {1138, 2, +1}, {1139, 2, -1},
    {1142, 3, +1}, {1143, 3, -1}, {1144, 4, +1}, {1145, 4, -1}, {1146, 5, +1}, {1147, 5, -1},
    {1140, 6, -1}, {1141, 6, +1}, {1148, 7, -1}, {1149, 7, +1},
}};
// Jog Control, Cartesian mode; the Xr axis differs for robot type 141.
constexpr std::array<JogRow, 12> kXyzRows = {{
    {1156, 0, -1}, {1157, 0, +1}, {1158, 1, -1}, {1159, 1, +1}, {1160, 2, -1}, {1161, 2, +1},
    {1180, 3, -1}, {1181, 3, +1}, {1182, 4, -1}, {1183, 4, +1}, {1184, 5, -1}, {1185, 5, +1},
}};
// Robot Movement: joint rows (odd id positive) and Cartesian rows.
constexpr std::array<JogRow, 12> kPictureJointRows = {{
    {1115, 0, +1}, {1116, 0, -1}, {1117, 1, +1}, {1118, 1, -1}, {1119, 2, +1}, {1120, 2, -1},
    {1121, 3, +1}, {1122, 3, -1}, {1123, 4, +1}, {1124, 4, -1}, {1125, 5, +1}, {1126, 5, -1},
}};
// The constructor takes these rows in pairs, "+" at entry 2i and "-" at 2i + 1, and puts both into
// grid row i. Entries 2 and 3, controls 1235 and 1240, are thus the two directions of axis 1.
constexpr std::array<JogRow, 10> kPictureXyzRows = {{
    {1234, 0, +1}, {1239, 0, -1}, {1235, 1, +1}, {1240, 1, -1}, {1236, 2, +1}, {1241, 2, -1},
    {1237, 3, +1}, {1242, 3, -1}, {1238, 4, +1}, {1243, 4, -1},
}};

// Gives a pointer into the constant table, which stays valid, or nullptr for an id the table does
// not hold. StartJog uses nullptr to refuse a control, and CDlgImage also uses it to tell joint
// from Cartesian buttons.
template <size_t N>
const JogRow *FindRow(const std::array<JogRow, N> &rows, int control)
{
    for (const JogRow &row : rows)
        if (row.control == control)
            return &row;
    return nullptr;
}

// Used for showing and hiding as a set, so the order is free here; the constructor has its own
// pairs for placing the buttons.
constexpr int kJointButtons[] = {1133, 1135, 1136, 1137, 1138, 1139, 1142, 1143,
                                 1144, 1145, 1146, 1147, 1140, 1141, 1148, 1149};
// The constructor reads this list in pairs, "-" first, so the order matters: entries 6 and 7,
// controls 1180 and 1181, become "Xr-" and "Xr+".
constexpr int kXyzButtons[] = {1156, 1157, 1158, 1159, 1160, 1161,
                               1180, 1181, 1182, 1183, 1184, 1185};

// The speed picture: the level's letter beside a bar graph of 0 to 3 bars.
QPixmap SpeedPicture(int level)
{
    // The thresholds match the steps of the speed buttons: 1 gives "I" and no bar, 33 "L" and one,
    // 66 "M" and two, 100 "H" and three.
    const int bars = level >= 100 ? 3 : level >= 66 ? 2 : level >= 33 ? 1 : 0;
    const char letter = level >= 100 ? 'H' : level >= 66 ? 'M' : level >= 33 ? 'L' : 'I';
    QPixmap picture(64, 24);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(11);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 18, 24), Qt::AlignCenter, QString(QChar(letter)));
    for (int i = 0; i < 3; ++i) {
        // Each bar is 6 pixels taller than the one before and starts 6 higher, so they share a
        // base line: the first spans 18 + 4 = 22, the third 6 + 16 = 22.
        const QRect bar(22 + i * 14, 18 - i * 6, 10, 4 + i * 6);
        painter.setPen(Qt::darkGray);
        painter.setBrush(i < bars ? QColor(40, 140, 40) : QColor(Qt::white));
        painter.drawRect(bar);
    }
    return picture;
}

// The id stored here is what the press handler passes to StartJog and what the key filter reads.
void SetControlId(QWidget *widget, int id) { widget->setProperty("controlId", id); }

} // namespace

// --- jog button -------------------------------------------------------------

JogButton::JogButton(int controlId, const QString &text, JogWindow &window, QWidget *parent)
    : QPushButton(text, parent)
    , m_window(window)
{
    SetControlId(this, controlId);
    setAutoDefault(false);
    setMinimumSize(44, 30);
}

// The jog starts on the press and not on a click, because the motion lasts only while the button
// is held. Other mouse buttons get the normal handling alone.
void JogButton::mousePressEvent(QMouseEvent *event)
{
    QPushButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    // Held from here: every way the press can end stops the jog, even when
    // the window refused to start one.
    m_held = true;
    m_window.StartJog(property("controlId").toInt());
}

void JogButton::mouseReleaseEvent(QMouseEvent *event)
{
    QPushButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        Release();
}

// Several events can report the end of one press, for example the mouse release and then a loss of
// focus; m_held lets only the first reach StopJog. It is cleared before the call so that an event
// raised during StopJog cannot enter again.
void JogButton::Release()
{
    if (!m_held)
        return;
    m_held = false;
    m_window.StopJog();
}

void JogButton::hideEvent(QHideEvent *event)
{
    Release();
    QPushButton::hideEvent(event);
}

void JogButton::focusOutEvent(QFocusEvent *event)
{
    Release();
    QPushButton::focusOutEvent(event);
}

// Catches the ends of a press that bring no mouse release: the window loses activation, the mouse
// grab is taken away, or the button is disabled. The event still goes on to the base class.
bool JogButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowDeactivate:
    case QEvent::UngrabMouse:
    case QEvent::EnabledChange:
        // EnabledChange also comes when the button is enabled, and that must not end a press. The
        // other two types always release.
        if (event->type() != QEvent::EnabledChange || !isEnabled())
            Release();
        break;
    default:
        break;
    }
    return QPushButton::event(event);
}

// --- Jog Control ------------------------------------------------------------

CDlgMMove::CDlgMMove(OperationDriver &driver, OperationHost &host, QWidget *parent)
    : QWidget(parent)
    , m_driver(driver)
    , m_host(host)
{
    setProperty("windowTag", QStringLiteral("MMOVE"));
    m_timer.setInterval(JogState::kRepeatMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });

    auto *outer = new QGridLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    m_controls = new QWidget(this);
    outer->addWidget(m_controls, 0, 0);
    // The filter sees the frame disabling or enabling the whole panel, which eventFilter answers
    // by stopping a jog or restoring the window's own rules.
    m_controls->installEventFilter(this);
    auto *grid = new QGridLayout(m_controls);
    grid->setSpacing(3);
    grid->setContentsMargins(2, 2, 2, 2);

    // Joint and Cartesian buttons are put into the same grid cells. ShowJointSet keeps one set
    // hidden, so they do not overlap.
    const auto jog = [&](int id, const char *label, int row, int column) {
        auto *button = new JogButton(id, QString::fromLatin1(label), *this, m_controls);
        button->installEventFilter(this);
        grid->addWidget(button, row, column);
        m_buttons[id] = button;
    };
    const char *jointNames[] = {"S", "L", "U", "R", "B", "T", "E", "8"};
    // The first id of each pair gets the "-" label and column 0, the second "+" and column 1. The
    // direction of motion comes from kJointRows and not from the label.
    const int jointPairs[][2] = {{1133, 1135}, {1136, 1137}, {1138, 1139}, {1142, 1143},
                                 {1144, 1145}, {1146, 1147}, {1140, 1141}, {1148, 1149}};
    for (int i = 0; i < 8; ++i) {
        jog(jointPairs[i][0], (std::string(jointNames[i]) + "-").c_str(), i, 0);
        jog(jointPairs[i][1], (std::string(jointNames[i]) + "+").c_str(), i, 1);
    }
    const char *xyzNames[] = {"X", "Y", "Z", "Xr", "Yr", "Zr"};
    for (int i = 0; i < 6; ++i) {
        jog(kXyzButtons[2 * i], (std::string(xyzNames[i]) + "-").c_str(), i, 0);
        jog(kXyzButtons[2 * i + 1], (std::string(xyzNames[i]) + "+").c_str(), i, 1);
    }

    const auto plain = [&](int id, const char *label, const char *tip, int row,
                           std::function<void()> action) {
        auto *button = new QPushButton(QString::fromLatin1(label), m_controls);
        SetControlId(button, id);
        button->setToolTip(QString::fromLatin1(tip));
        button->setAutoDefault(false);
        button->installEventFilter(this);
        grid->addWidget(button, row, 2);
        connect(button, &QPushButton::clicked, this, std::move(action));
        m_buttons[id] = button;
    };
    plain(1538, "Joint", "Joint coordinate", 0, [this] { SetJointMode(); });
    plain(1539, "XYZ", "XYZ coordinate", 1, [this] { SetXYZMode(); });
    plain(1543, "Speed +", "Increase speed", 2, [this] { OnIncreaseSpeed(); });
    m_speedPicture = new QLabel(m_controls);
    SetControlId(m_speedPicture, 1599);
    m_speedPicture->setAlignment(Qt::AlignCenter);
    grid->addWidget(m_speedPicture, 3, 2);
    plain(1544, "Speed -", "Decrease speed", 4, [this] { OnDecreaseSpeed(); });
    plain(1131, "Open", "Open gripper", 6, [this] { OnOpenGripper(); });
    plain(1132, "Close", "Close gripper", 7, [this] { OnCloseGripper(); });
    // Checkable so that the button of the current mode stays down. A click toggles only the button
    // clicked, so the mode methods set both states themselves.
    for (int id : {1538, 1539})
        m_buttons[id]->setCheckable(true);

    // The window's own caption; the modes set theirs from the language texts.
    setWindowTitle(platform::FromCp1252(Text("ManualMoveDialog", "Caption")));
    // Has to come after all buttons are made: the mode methods index m_buttons directly, and a
    // missing id would give a null pointer.
    SetJointMode();
    // Repeated because ShowJointButtons returns before its own update when the configuration
    // cannot be read; the speed buttons are set here in that case too.
    UpdateButtons();
    ShowSpeedLevel();
}

CDlgMMove::~CDlgMMove()
{
    m_timer.stop();
}

// Uses find and not the index operator, which would add a null entry for an unknown id.
QPushButton *CDlgMMove::Button(int controlId) const
{
    const auto it = m_buttons.find(controlId);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CDlgMMove::SetCaption(const char *key)
{
    setWindowTitle(platform::FromCp1252(Text("JogControlDialog", key)));
}

// Refuses in driver mode 3, without a main window or a readable configuration, after too short a
// pause, for a control outside the current mode's table, for an unconnected peripheral axis and at
// level 0. A refused press sends nothing to the driver here, though the button's release still
// calls StopJog.
void CDlgMMove::StartJog(int controlId)
{
    if (m_driver.GetMode() == 3)
        return;
    ConfigData config;
    if (!m_host.mainWindow() || !m_driver.GetConfig(config))
        return;
    const uint32_t tick = m_host.tickCount();
    // A press within kRepeatMs of the last one is refused and moves lastPress on, so quick
    // repeated clicks stay refused until there is a pause. The unsigned difference survives a wrap
    // of the counter: from 0xFFFFFFF0 to 0x10 gives 32.
    if (tick - m_state.lastPress < uint32_t(JogState::kRepeatMs)) {
        m_state.lastPress = tick;
        return;
    }
    JogRow row{};
    if (m_state.mode == 2) {
        const JogRow *found = FindRow(kJointRows, controlId);
        if (!found) {
            m_state.lastPress = tick;
            return;
        }
        row = *found;
        // Axes 6 and 7 in the table are peripheral axes 7 and 8. They move only when the virtual
        // cell matches and a device is connected; the check counts axes from 1, hence the + 1.
        if (row.axis >= 6) {
            if (m_host.isVirtualCellMismatch()) {
                operation::Box(Text("ApplicationErrors", "VirtualCellConfigMismatch"),
                               operation::Icon::Warning);
                return;
            }
            if (!operation::IsPeripheralAxisConnected(m_driver, row.axis + 1))
                return;
        }
    } else {
        const JogRow *found = FindRow(kXyzRows, controlId);
        if (!found) {
            m_state.lastPress = tick;
            return;
        }
        row = *found;
        if ((controlId == 1180 || controlId == 1181) && operation::SystemType() == 141)
            row.axis = 4;
    }
    if (m_level == 0) {
        m_state.lastPress = tick;
        return;
    }
    // At level 66 the "S-" button (1133, sign +1) gives 66 and the "E-" button (1140, sign -1)
    // gives -66.
    m_state.signedSpeed = row.sign * m_level;
    // Manual mode is entered once per jog and before the first move, with 0 for joint and 1 for
    // Cartesian motion. The pressed control is noted so that StopJog can lift the right button.
    if (m_state.activeAxis == JogState::kNoAxis) {
        m_driver.EnterManual(m_state.mode == 2 ? 0 : 1);
        m_state.held = 1;
        m_state.pressedControl = controlId;
        if (QPushButton *button = Button(controlId)) {
            button->setDown(true);
            // With the focus on this button, a later loss of focus reaches its focusOutEvent and
            // ends the jog.
            button->setFocus();
        }
        m_state.activeAxis = uint8_t(row.axis);
        // The first move goes out at once; the timer would send it only after a full interval.
        m_driver.MoveManual(m_state.activeAxis, m_state.signedSpeed);
        m_timer.start();
    }
    m_state.lastPress = tick;
}

// Repeats the same axis and speed at each interval while a jog is active. With no active axis and
// nothing held, the timer stops itself.
void CDlgMMove::OnTimer()
{
    if (m_state.activeAxis != JogState::kNoAxis) {
        m_driver.MoveManual(m_state.activeAxis, m_state.signedSpeed);
    } else if (!m_state.held) {
        m_timer.stop();
        m_state.activeAxis = JogState::kNoAxis;
    }
}

// Clears the axis and stops the timer before CloseManual, so that no further move follows the
// close. It can run without a jog having started, as a held button calls it even after a refused
// press, and CloseManual is sent then as well.
void CDlgMMove::StopJog()
{
    m_state.activeAxis = JogState::kNoAxis;
    m_timer.stop();
    m_state.held = 0;
    m_driver.CloseManual();
    if (QPushButton *button = Button(m_state.pressedControl)) {
        button->setDown(false);
        if (auto *jogButton = qobject_cast<JogButton *>(button))
            jogButton->Forget();
    }
}

// The order matters. The mode is set first because UpdateButtons skips the joint rules in mode 4.
// ShowJointSet then shows every joint button and ShowJointButtons hides those the robot type
// lacks; the other way round they would reappear.
void CDlgMMove::SetJointMode()
{
    m_state.mode = 2;
    m_buttons[1538]->setChecked(true);
    m_buttons[1539]->setChecked(false);
    ShowJointSet(true);
    ShowJointButtons(true);
    SetCaption("Caption_Joint");
}

// In driver mode 1 Cartesian jogging needs a homed robot. The refusal leaves the mode as it was
// and takes back the check mark that the click has set on the XYZ button.
void CDlgMMove::SetXYZMode()
{
    if (m_driver.GetMode() == 1 && !m_host.isRobotHomed()) {
        operation::Box(Text("ApplicationStrings", "RobNotHomed"), operation::Icon::Error);
        m_buttons[1539]->setChecked(false);
        return;
    }
    m_buttons[1538]->setChecked(false);
    m_buttons[1539]->setChecked(true);
    m_state.mode = 4;
    ShowJointButtons(false);
    // All rotation buttons are turned off first; type 141 then gets back just the Yr pair, 1182
    // and 1183. The other types keep X, Y and Z only.
    DisableRotationButtons();
    if (operation::SystemType() == 141) {
        m_buttons[1182]->setEnabled(true);
        m_buttons[1183]->setEnabled(true);
    }
    UpdateButtons();
    ShowJointSet(false);
    SetCaption("Caption_XYZ");
}

// Going to Cartesian can be refused by SetXYZMode, and the window then stays in joint mode.
void CDlgMMove::ToggleMode()
{
    if (m_state.mode == 2)
        SetXYZMode();
    else
        SetJointMode();
}

// Exactly one of the two sets is shown. This ignores the robot type, so ShowJointButtons has to
// correct the joint set afterwards.
void CDlgMMove::ShowJointSet(bool show)
{
    for (int id : kJointButtons)
        m_buttons[id]->setVisible(show);
    for (int id : kXyzButtons)
        m_buttons[id]->setVisible(!show);
}

// Fits the joint and gripper buttons to the robot type. The listed types hide or disable pairs
// whatever show says; the T pair follows show only for other types, and the pairs of axes 7 and 8
// follow it for every type. Nothing changes when the configuration cannot be read.
void CDlgMMove::ShowJointButtons(bool show)
{
    ConfigData config;
    if (!m_driver.GetConfig(config))
        return;
    int16_t arm = 0, gripperAxis = 0, first = 0;
    ConfigData::GetAxisLayout(config.systemType, config.gripperType, &arm, &gripperAxis, &first);
    // Shown first because types 36 and 236 hide the gripper buttons again below.
    m_buttons[1131]->show();
    m_buttons[1132]->show();
    switch (config.systemType) {
    case 21:
        m_buttons[1146]->hide();
        m_buttons[1147]->hide();
        break;
    case 36:
    case 236:
        for (int id : {1144, 1145, 1146, 1147, 1131, 1132})
            m_buttons[id]->hide();
        break;
    case 141:
        // Without a gripper axis the B pair is turned off. The UpdateButtons call at the end can
        // turn it on again when there are four peripheral axes and axis 5 is connected.
        if (config.gripperAxis == 0) {
            m_buttons[1144]->setEnabled(false);
            m_buttons[1145]->setEnabled(false);
        }
        break;
    default:
        m_buttons[1146]->setVisible(show);
        m_buttons[1147]->setVisible(show);
        break;
    }
    for (int id : {1140, 1141, 1148, 1149})
        m_buttons[id]->setVisible(show);
    UpdateButtons();
}

// The speed buttons are set in both modes and stop at the ends, 1 and 100. The rest concerns joint
// buttons, so Cartesian mode returns early. It asks the driver and the host afresh, so it must be
// called again when their state changes.
void CDlgMMove::UpdateButtons()
{
    m_buttons[1543]->setEnabled(m_level < 100);
    m_buttons[1544]->setEnabled(m_level > 1);
    if (m_state.mode == 4)
        return;
    if (!m_host.mainWindow()) {
        operation::Box("Main Window object invalid");
        return;
    }
    ConfigData config;
    if (!m_driver.GetConfig(config))
        return;
    int16_t first = 0;
    ConfigData::GetAxisLayout(config.systemType, config.gripperType, nullptr, nullptr, &first);
    // The count tells which axes are peripheral. With noOfAxis 8, a first of 5 gives 4 and covers
    // axes 5 to 8, and a first of 6 gives 3 and covers 6 to 8. Only then do the B and T buttons
    // depend on a connected device.
    const int peripherals = first > 0 ? config.noOfAxis - first + 1 : 0;
    const auto connected = [this](int axis) {
        return operation::IsPeripheralAxisConnected(m_driver, axis);
    };
    if (peripherals == 4) {
        m_buttons[1144]->setEnabled(connected(5));
        m_buttons[1145]->setEnabled(connected(5));
    }
    if (peripherals == 4 || peripherals == 3) {
        m_buttons[1146]->setEnabled(connected(6));
        m_buttons[1147]->setEnabled(connected(6));
    }
    const bool created = m_host.isCreated();
    const bool busy = m_host.isBusy();
    // Axes 7 and 8 need more than a connection: the host must report that it is created and not
    // busy.
    for (int id : {1140, 1141})
        m_buttons[id]->setEnabled(created && connected(7) && !busy);
    for (int id : {1148, 1149})
        m_buttons[id]->setEnabled(created && connected(8) && !busy);
}

// Relies on the ids of the Xr, Yr and Zr buttons being consecutive, 1180 to 1185.
void CDlgMMove::DisableRotationButtons()
{
    for (int id = 1180; id <= 1185; ++id)
        m_buttons[id]->setEnabled(false);
}

void CDlgMMove::OnOpenGripper() { m_host.operateGripper(1); }
void CDlgMMove::OnCloseGripper() { m_host.operateGripper(0); }

// Goes up through 1, 33, 66 and 100 and stays at 100. A running jog keeps its speed, because
// StartJog fixes the signed speed at the press; the new level counts from the next one.
void CDlgMMove::OnIncreaseSpeed()
{
    m_level = m_level < 33 ? 33 : m_level < 66 ? 66 : 100;
    ShowSpeedLevel();
    UpdateButtons();
}

void CDlgMMove::OnDecreaseSpeed()
{
    // The lowest step is 1 and not 0, since StartJog refuses level 0: 100 goes to 66, 66 to 33 and
    // 33 to 1.
    m_level = m_level >= 100 ? 66 : m_level >= 66 ? 33 : 1;
    ShowSpeedLevel();
    UpdateButtons();
}

void CDlgMMove::ShowSpeedLevel() { m_speedPicture->setPixmap(SpeedPicture(m_level)); }

void CDlgMMove::hideEvent(QHideEvent *event)
{
    // A hidden window can no longer see the release.
    if (m_state.held)
        StopJog();
    QWidget::hideEvent(event);
}

// Another window becoming active can take the mouse release away. The test of held avoids a second
// StopJog when the button has already ended the jog.
void CDlgMMove::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_state.held)
        StopJog();
    QWidget::changeEvent(event);
}

void CDlgMMove::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window: the frame keeps it for its whole life.
    event->ignore();
    // Inside an MDI area the surrounding subwindow has to be hidden, or its empty frame would stay
    // on the screen.
    if (auto *host = parentWidget(); host && host->inherits("QMdiSubWindow"))
        host->hide();
    else
        hide();
}

bool CDlgMMove::eventFilter(QObject *watched, QEvent *event)
{
    // Disabling the panel ends a running jog. The event itself is passed on in both cases, so the
    // widget still handles it.
    if (watched == m_controls && event->type() == QEvent::EnabledChange) {
        if (!m_controls->isEnabled()) {
            if (m_state.held)
                StopJog();
        } else {
            // The frame enabled the controls again: the window's own rules
            // come back.
            DisableRotationButtons();
            if (m_state.mode == 4 && operation::SystemType() == 141) {
                m_buttons[1182]->setEnabled(true);
                m_buttons[1183]->setEnabled(true);
            }
            UpdateButtons();
        }
        return false;
    }
    // Swallows key events for the panel and its buttons, so that Space, for example, does not
    // click a button that has the focus. Tab, Backtab and F4 pass through, which keeps moving the
    // focus by Tab working.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_F4)
            return false;
        // Enter and Return work on the two gripper buttons alone, on the key press. On other
        // buttons they are swallowed without effect.
        if (event->type() == QEvent::KeyPress
            && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            const int id = watched->property("controlId").toInt();
            if (id == 1131)
                OnOpenGripper();
            else if (id == 1132)
                OnCloseGripper();
        }
        // Keys never press a jog button: only the mouse jogs.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Robot Movement ---------------------------------------------------------

CDlgImage::CDlgImage(OperationDriver &driver, OperationHost &host, QWidget *parent)
    : QWidget(parent)
    , m_driver(driver)
    , m_host(host)
{
    setProperty("windowTag", QStringLiteral("RMOVE"));
    m_timer.setInterval(JogState::kRepeatMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    auto *outer = new QGridLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    m_controls = new QWidget(this);
    outer->addWidget(m_controls, 0, 0);
    auto *grid = new QGridLayout(m_controls);
    m_picture = new QLabel(m_controls);
    SetControlId(m_picture, 1357);
    m_picture->setMinimumSize(160, 200);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFrameShape(QFrame::Box);
    grid->addWidget(m_picture, 0, 0, 7, 1);
    const char *jointLabels[][2] = {{"->", "<-"}, {"->", "<-"}, {"->", "<-"},
                                    {"->", "<-"}, {"<-", "->"}, {"<>", "><"}};
    // Entry 2i + k of the table is direction k of joint i: i = 4 and k = 1 gives entry 9, control
    // 1124, which is put into row 4, column 2.
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 2; ++k) {
            const int id = kPictureJointRows[2 * i + k].control;
            auto *button = new JogButton(id, QString::fromLatin1(jointLabels[i][k]), *this,
                                         m_controls);
            grid->addWidget(button, i, 1 + k);
            m_buttons[id] = button;
        }
    }
    for (int i = 0; i < 5; ++i) {
        const int plus = kPictureXyzRows[2 * i].control;
        const int minus = kPictureXyzRows[2 * i + 1].control;
        auto *p = new JogButton(plus, QStringLiteral("+"), *this, m_controls);
        auto *m = new JogButton(minus, QStringLiteral("-"), *this, m_controls);
        grid->addWidget(p, i, 3);
        grid->addWidget(m, i, 4);
        m_buttons[plus] = p;
        m_buttons[minus] = m;
    }
    m_speed = new QComboBox(m_controls);
    SetControlId(m_speed, 1153);
    // The entries run from 1 to 100, so index 49 selects a speed of 50. StartJog reads the number
    // back from the text.
    for (int i = 1; i <= 100; ++i)
        m_speed->addItem(QString::number(i));
    m_speed->setCurrentIndex(49);
    grid->addWidget(m_speed, 6, 1, 1, 2);
    const auto gripper = [&](int id, const char *key, int column, std::function<void()> action) {
        auto *button = new QPushButton(
            platform::FromCp1252(Text("RobotMoveDialog", key)), m_controls);
        SetControlId(button, id);
        button->setAutoDefault(false);
        grid->addWidget(button, 6, column);
        connect(button, &QPushButton::clicked, this, std::move(action));
        m_buttons[id] = button;
    };
    gripper(1257, "OpenPBtn", 3, [this] { OnOpenGripper(); });
    gripper(1258, "ClosePBtn", 4, [this] { OnCloseGripper(); });
    setWindowTitle(platform::FromCp1252(Text("RobotMoveDialog", "Caption")));
    // Comes last because it shows or hides buttons 1125 and 1126, which must already be in the
    // map.
    UpdateRobotPicture();
}

CDlgImage::~CDlgImage() { m_timer.stop(); }

QPushButton *CDlgImage::Button(int controlId) const
{
    const auto it = m_buttons.find(controlId);
    return it == m_buttons.end() ? nullptr : it->second;
}

// Both button sets are visible together here, so the mode is found anew at each press from the
// table that holds the control. These tables cover axes 0 to 5 at most, so there is no check of
// peripheral devices.
void CDlgImage::StartJog(int controlId)
{
    if (m_driver.GetMode() == 3)
        return;
    ConfigData config;
    if (!m_host.mainWindow() || !m_driver.GetConfig(config))
        return;
    const uint32_t tick = m_host.tickCount();
    if (tick - m_state.lastPress < uint32_t(JogState::kRepeatMs)) {
        m_state.lastPress = tick;
        return;
    }
    const JogRow *row = FindRow(kPictureJointRows, controlId);
    m_state.mode = 2;
    if (!row) {
        row = FindRow(kPictureXyzRows, controlId);
        m_state.mode = 4;
    }
    const int speed = m_speed->currentText().toInt();
    // Text that is not a number reads as 0 and is refused, like an unknown control.
    if (!row || speed <= 0) {
        m_state.lastPress = tick;
        return;
    }
    m_state.signedSpeed = row->sign * speed;
    // As long as an axis is active a further press does not enter manual mode again or change the
    // axis.
    if (m_state.activeAxis == JogState::kNoAxis) {
        m_driver.EnterManual(m_state.mode == 2 ? 0 : 1);
        m_state.held = 1;
        m_state.pressedControl = controlId;
        if (QPushButton *button = Button(controlId)) {
            button->setDown(true);
            button->setFocus();
        }
        m_state.activeAxis = uint8_t(row->axis);
        m_driver.MoveManual(m_state.activeAxis, m_state.signedSpeed);
        m_timer.start();
    }
    m_state.lastPress = tick;
}

void CDlgImage::OnTimer()
{
    if (m_state.activeAxis != JogState::kNoAxis) {
        m_driver.MoveManual(m_state.activeAxis, m_state.signedSpeed);
    } else if (!m_state.held) {
        m_timer.stop();
        m_state.activeAxis = JogState::kNoAxis;
    }
}

// Clears the axis and stops the timer first, so that CloseManual is the last command of the jog.
void CDlgImage::StopJog()
{
    m_state.activeAxis = JogState::kNoAxis;
    m_timer.stop();
    m_state.held = 0;
    m_driver.CloseManual();
    if (QPushButton *button = Button(m_state.pressedControl)) {
        button->setDown(false);
        if (auto *jogButton = qobject_cast<JogButton *>(button))
            jogButton->Forget();
    }
}

// Type 21 loses the pair of joint 5, controls 1125 and 1126; types 41, 91 and 92 show it. The
// picture appears as a text with its number.
void CDlgImage::UpdateRobotPicture()
{
    const int16_t type = operation::SystemType();
    QString name;
    switch (type) {
    case 21:
        name = QStringLiteral("293");
        m_buttons[1125]->hide();
        m_buttons[1126]->hide();
        break;
    case 41:
        name = QStringLiteral("294");
        m_buttons[1125]->show();
        m_buttons[1126]->show();
        break;
    case 91:
    case 92:
        name = QStringLiteral("332");
        m_buttons[1125]->show();
        m_buttons[1126]->show();
        break;
    default:
        // For a type not listed, such as 141, a picture already chosen stays. Only the first call,
        // when the label is still empty, falls back to 293, and the buttons are left as they are.
        if (!m_picture->text().isEmpty())
            return;
        name = QStringLiteral("293");
        break;
    }
    m_picture->setText(QStringLiteral("Robot %1").arg(name));
}

void CDlgImage::OnOpenGripper() { m_host.operateGripper(1); }
void CDlgImage::OnCloseGripper() { m_host.operateGripper(0); }

// Once hidden, the window may not see the mouse release, so a held jog ends here.
void CDlgImage::hideEvent(QHideEvent *event)
{
    if (m_state.held)
        StopJog();
    QWidget::hideEvent(event);
}

// Ends a held jog when the window stops being the active one, since the release may then go
// elsewhere.
void CDlgImage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_state.held)
        StopJog();
    QWidget::changeEvent(event);
}
