/*
 * Builds the small windows around the main frame: the live motion readout, the manual move tester,
 * the wait notice, the properties box, the tabbed workspace window and the TCP/IP switch. Controls
 * carry a numeric id as a Qt property; the lookups here and the text tables handed to the settings
 * service go by that id. The settings service may be absent, and then built-in texts or the bare
 * text keys are shown. The motion and test windows reach the hardware through the ToolDriver
 * passed to their constructors, while the owner's hooks are tested for being set before they are
 * called here. The two windows that override closeEvent only hide, so their contents outlive a
 * close.
 */
#include "shell/ToolWindows.h"

#include "services/INIFileService.h"
#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/TypedText.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/QtMessageBoxBackend.h"
#include "platform/ui/TypedValidator.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// SetWindowTag and GetWindowTag must use the same property name, so it is kept in one place.
const char kTagProperty[] = "windowTag";

void setId(QWidget *control, int id) { control->setProperty("controlId", id); }

// Searches children at any depth and returns the first match, or null. A widget without the
// property reads as 0, so 0 cannot serve as an id: it would match some unrelated child.
QWidget *findControl(const QWidget *dialog, int id)
{
    for (QWidget *child : dialog->findChildren<QWidget *>()) {
        if (child->property("controlId").toInt() == id)
            return child;
    }
    return nullptr;
}

QLineEdit *readOnlyField(QWidget *parent, int id)
{
    auto *field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignRight);
    field->setMinimumWidth(64);
    // Without focus the readouts are skipped by Tab and by clicks, so typing stays in the axis
    // box.
    field->setFocusPolicy(Qt::NoFocus);
    setId(field, id);
    return field;
}

QLabel *label(QWidget *parent, int id, const QString &text)
{
    auto *l = new QLabel(text, parent);
    setId(l, id);
    return l;
}

QString number(long value)
{
    // 24 bytes hold the longest 64-bit value: a sign, 19 digits and the terminator make 21.
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    return QString::fromLatin1(text);
}

// The current system type; the default when no settings service exists.
int systemType() { return g_iniService ? g_iniService->GetSystemType() : 100; }

} // namespace

void SetWindowTag(QWidget *window, const char *tag)
{
    // The byte array holds its own copy, so the caller's string need not outlive the call.
    window->setProperty(kTagProperty, QByteArray(tag));
}

// A null window and a window that was never tagged both give an empty string.
std::string GetWindowTag(const QWidget *window)
{
    return window ? window->property(kTagProperty).toByteArray().toStdString() : std::string();
}

// --- Movement Information --------------------------------------------------------

namespace {
// First ids of three rows of eight; axis i (from 0) has the id first + i. The rows take 1192-1199,
// 1200-1207 and 1209-1216, and the value field's 1208 sits in the gap, so no two fields of this
// window share an id.
constexpr int kPositionErrorIds = 1192;
constexpr int kHomeSwitchIds = 1200;
constexpr int kIndexPulseIds = 1209;
constexpr int kAxisBox = 1139;
constexpr int kValueField = 1208;
} // namespace

CMotionInfo::CMotionInfo(QWidget *parent, ToolDriver &driver)
    : QDialog(parent, Qt::Tool)
    , m_driver(driver)
{
    setWindowTitle(QStringLiteral("Movement Information"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->addWidget(label(this, 1399, QStringLiteral("Axis")), 0, 0);
    for (int axis = 0; axis < 8; ++axis) {
        // Axes count from 0 in the code and from 1 on screen; column 0 is taken by the row labels,
        // hence axis + 1 for both the text and the column.
        auto *head = new QLabel(QString::number(axis + 1), this);
        head->setAlignment(Qt::AlignCenter);
        grid->addWidget(head, 0, axis + 1);
    }
    grid->addWidget(label(this, 1401, QStringLiteral("Position error")), 1, 0);
    grid->addWidget(label(this, 1369, QStringLiteral("Home switches")), 2, 0);
    grid->addWidget(label(this, 1370, QStringLiteral("Index pulse")), 3, 0);
    for (int axis = 0; axis < 8; ++axis) {
        grid->addWidget(readOnlyField(this, kPositionErrorIds + axis), 1, axis + 1);
        grid->addWidget(readOnlyField(this, kHomeSwitchIds + axis), 2, axis + 1);
        grid->addWidget(readOnlyField(this, kIndexPulseIds + axis), 3, axis + 1);
    }

    auto *pwm = new QGroupBox(QStringLiteral("PWM"), this);
    setId(pwm, 1398);
    auto *pwmRow = new QHBoxLayout(pwm);
    pwmRow->addWidget(label(pwm, 1400, QStringLiteral("Axis")));
    m_axis = new QLineEdit(QStringLiteral("1"), pwm);
    // One character is enough for axes 1 to 8 and keeps GetTorqueAxis within one digit.
    m_axis->setMaxLength(1);
    m_axis->setFixedWidth(32);
    setId(m_axis, kAxisBox);
    pwmRow->addWidget(m_axis);
    pwmRow->addSpacing(12);
    pwmRow->addWidget(label(pwm, 1329, QStringLiteral("Value")));
    m_value = new QLineEdit(pwm);
    m_value->setReadOnly(true);
    m_value->setAlignment(Qt::AlignRight);
    m_value->setFixedWidth(96);
    setId(m_value, kValueField);
    pwmRow->addWidget(m_value);
    pwmRow->addStretch(1);

    auto *column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addWidget(pwm);

    // Pairs a control id with its text key; the entry with 0 and a null key ends the table.
    // Without the settings service the English texts set above stay.
    static const DialogTextEntry kTexts[] = {
        {1399, "AxisNum1"}, {1401, "PositionError"}, {1369, "HomeSwitches"}, {1398, "PWM"},
        {1400, "AxisNum2"}, {1329, "Value"},         {1370, "IndexPulse"},   {0, nullptr}};
    if (g_iniService)
        g_iniService->SetDialogTexts(this, "MotionInfoDialog", kTexts);
    SetWindowTag(this, "MINFO");
    // Has to follow the creation of the rows, because it uses the controls it looks up without a
    // null test.
    UpdateHomeSwitchRows();

    // The filter reaches just the children that exist at this point, so a control added to the
    // window later needs its own installEventFilter call.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
    // Connected last, so that filling the box with 1 during construction does not start a torque
    // watch.
    connect(m_axis, &QLineEdit::textChanged, this, &CMotionInfo::OnAxisChanged);
}

// Gives an empty text for an unknown id and also for a control that is not a line edit, such as a
// label; a caller cannot tell these from an empty field.
QString CMotionInfo::FieldText(int controlId) const
{
    if (auto *edit = qobject_cast<QLineEdit *>(findControl(this, controlId)))
        return edit->text();
    return {};
}

// The array must hold eight values, in axis order. An id without a line edit is skipped.
void CMotionInfo::SetRow(int firstId, const int32_t values[8])
{
    for (int axis = 0; axis < 8; ++axis) {
        if (auto *edit = qobject_cast<QLineEdit *>(findControl(this, firstId + axis)))
            edit->setText(number(values[axis]));
    }
}

void CMotionInfo::SetPositionErrors(const int32_t values[8]) { SetRow(kPositionErrorIds, values); }

void CMotionInfo::SetHomeSwitches(const int32_t values[8]) { SetRow(kHomeSwitchIds, values); }

void CMotionInfo::SetIndexPulses(const int32_t values[8]) { SetRow(kIndexPulseIds, values); }

// Shows the value for the axis named in the box. When the box names none, the field is cleared, so
// a late report after the watch ended leaves no stale number.
void CMotionInfo::SetTorque(int32_t value)
{
    const int axis = GetTorqueAxis();
    m_value->setText(axis >= 0 && axis < 8 ? number(value) : QString());
}

// The axis counted from 0: "3" gives 2. Blank or unreadable text counts as 0 and gives -1, as does
// a typed 0, while "9" gives 8. Callers therefore have to check for 0 to 7 before using the result
// as an axis.
int CMotionInfo::GetTorqueAxis() const
{
    // The one reading of typed numbers: a digit of any script is its number.
    const platform::typed::Integer typed = platform::typed::ReadInteger(m_axis->text(), 0, 9);
    return (typed.ok() ? int(typed.value) : 0) - 1;
}

// Lock 0 frees the box and any other value disables it, but only 1 also writes the axis: axis 2
// puts "3" in the box. If that changes the text, textChanged fires even on a disabled box, and
// OnAxisChanged switches the driver's watch to the new axis.
void CMotionInfo::LockTorqueAxis(int lock, int axis)
{
    m_axis->setEnabled(lock == 0);
    if (lock == 1)
        m_axis->setText(number(axis + 1));
}

void CMotionInfo::UpdateHomeSwitchRows()
{
    // System types 21, 36 and 236 are shown without home switches; the position errors stay
    // visible for every type.
    const int type = systemType();
    const bool show = type != 21 && type != 36 && type != 236;
    findControl(this, 1369)->setVisible(show);
    for (int axis = 0; axis < 8; ++axis) {
        findControl(this, kHomeSwitchIds + axis)->setVisible(show);
        findControl(this, kIndexPulseIds + axis)->setVisible(show);
    }
}

void CMotionInfo::OnAxisChanged(const QString &)
{
    // The box minus 1 as an unsigned byte: 0-7 pick an axis, all else ends the watch.
    const auto axis = static_cast<uint8_t>(GetTorqueAxis());
    // A blank box gives -1, which becomes 255 in a byte and so ends the watch, and a 9 gives 8
    // with the same effect. This runs on each text change: deleting a 1 and typing 2 first calls
    // CloseTorque, then ShowTorque for axis 1.
    if (axis < 8)
        m_driver.ShowTorque(axis, m_torqueCallback);
    else
        m_driver.CloseTorque();
}

// Returning true swallows the key. Escape is held back so that QDialog does not take it as a
// reject, and 0 and 9 because no axis has those numbers. Other characters still get into the box,
// where GetTorqueAxis reads them as no axis.
bool CMotionInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_0 || key == Qt::Key_9)
            return true;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter leaves the axis box for the value field. The focus moves on the press alone,
            // but press and release are both consumed, so QDialog sees neither.
            if (event->type() == QEvent::KeyPress)
                m_value->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The window is not among its own children, so the filter installed in the constructor does not
// cover it and is called by hand here.
void CMotionInfo::keyPressEvent(QKeyEvent *event)
{
    // Keys that reach the window itself: the same rules as for its controls.
    if (eventFilter(this, event))
        return;
    QDialog::keyPressEvent(event);
}

void CMotionInfo::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps Qt from closing the window itself; it is hidden instead and can be
    // shown again with its fields intact. The owner's hook runs last, when the window is already
    // hidden and the driver has been told.
    event->ignore();
    hide();
    m_driver.CloseHomeSwitches();
    if (m_onClosed)
        m_onClosed();
}

// --- Test Go ---------------------------------------------------------------------

namespace {
// The ids are not consecutive, since 1142 belongs to the Go button, so they need a table instead
// of a base number plus the axis.
constexpr int kAxisEditIds[8] = {1139, 1140, 1141, 1143, 1144, 1145, 1146, 1147};
}

CGoTest::CGoTest(QWidget *parent, ToolDriver &driver)
    : QDialog(parent, Qt::Tool)
    , m_driver(driver)
{
    setWindowTitle(QStringLiteral("Test Go"));
    auto *form = new QGridLayout;
    // One validator serves the eight axis fields and the speed; the dialog owns it. The jaw field
    // has none, so its text is first checked in ReadFields.
    auto *validator = new platform::ui::TypedValidator(platform::ui::TypedValidator::Kind::Integer,
                                                       true, 0, this);
    for (int axis = 0; axis < 8; ++axis) {
        form->addWidget(new QLabel(QStringLiteral("Axis %1").arg(axis + 1), this), axis, 0);
        m_axisEdit[axis] = new QLineEdit(QStringLiteral("0"), this);
        m_axisEdit[axis]->setValidator(validator);
        m_axisEdit[axis]->setAlignment(Qt::AlignRight);
        setId(m_axisEdit[axis], kAxisEditIds[axis]);
        form->addWidget(m_axisEdit[axis], axis, 1);
    }
    form->addWidget(new QLabel(QStringLiteral("Speed"), this), 8, 0);
    m_speed = new QLineEdit(QStringLiteral("100"), this);
    m_speed->setValidator(validator);
    m_speed->setAlignment(Qt::AlignRight);
    setId(m_speed, 1149);
    form->addWidget(m_speed, 8, 1);
    form->addWidget(new QLabel(QStringLiteral("Jaw"), this), 9, 0);
    m_jaw = new QLineEdit(this);
    m_jaw->setAlignment(Qt::AlignRight);
    setId(m_jaw, 1150);
    form->addWidget(m_jaw, 9, 1);
    m_torque = new QCheckBox(QStringLiteral("Torque Mode"), this);
    setId(m_torque, 1200);
    form->addWidget(m_torque, 10, 0, 1, 2);

    auto *go = new QPushButton(QStringLiteral("Go"), this);
    setId(go, 1142);
    auto *control = new QGroupBox(QStringLiteral("Control"), this);
    auto *controlRow = new QHBoxLayout(control);
    auto *on = new QPushButton(QStringLiteral("ON"), control);
    setId(on, 1151);
    auto *off = new QPushButton(QStringLiteral("OFF"), control);
    setId(off, 1148);
    controlRow->addWidget(on);
    controlRow->addWidget(off);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(go);
    buttons->addWidget(control);
    buttons->addStretch(1);
    auto *row = new QHBoxLayout(this);
    row->addLayout(form);
    row->addLayout(buttons);

    connect(go, &QPushButton::clicked, this, &CGoTest::OnGo);
    connect(on, &QPushButton::clicked, this, &CGoTest::OnControlOn);
    connect(off, &QPushButton::clicked, this, &CGoTest::OnControlOff);
    // The clicked signal comes from the user and not from setChecked. The ON and OFF handlers,
    // which clear the box in code, therefore call OnTorqueMode themselves, and it runs once per
    // action.
    connect(m_torque, &QCheckBox::clicked, this, &CGoTest::OnTorqueMode);
}

// Reads the whole form or nothing: values are gathered in locals and copied to the members after
// the last check, so a refused field leaves the previous set untouched. On false the user has
// already seen a message, and the caller just has to stop.
bool CGoTest::ReadFields()
{
    using platform::typed::ReadInteger;
    // A field that is not a number, or one past its range, must not become a
    // target of 0 or of a saturated count: one box names the first such field.
    const auto refuse = [this](QLineEdit *field, const std::string &why) {
        platform::MessageBox(platform::ToCp1252(windowTitle()), why, platform::BoxIcon::Warning);
        // Focus and selection go to the refused field, so the next keystroke replaces the bad
        // text.
        field->setFocus();
        field->selectAll();
        return false;
    };
    int32_t values[8];
    for (int axis = 0; axis < 8; ++axis) {
        const platform::typed::Integer typed =
            ReadInteger(m_axisEdit[axis]->text(), INT32_MIN, INT32_MAX);
        if (!typed.ok()) {
            const std::string what = "Axis " + std::to_string(axis + 1);
            return refuse(m_axisEdit[axis],
                          platform::typed::Why(typed, what.c_str(), INT32_MIN, INT32_MAX));
        }
        // The cast loses nothing, because ReadInteger was given the int32_t limits.
        values[axis] = int32_t(typed.value);
    }
    const platform::typed::Integer speed = ReadInteger(m_speed->text(), INT32_MIN, INT32_MAX);
    if (!speed.ok())
        return refuse(m_speed, platform::typed::Why(speed, "The speed", INT32_MIN, INT32_MAX));
    // The jaw's opening [mm] as typed, or a word: a text it does not read
    // would close the jaw to 0.
    if (!m_jaw->text().trimmed().isEmpty()) {
        // The limits are those of int16_t, the type JawMetric takes: 40000 is refused here instead
        // of wrapping to a negative opening. A blank jaw field skips this check and means that no
        // jaw move is wanted.
        const platform::typed::Integer jaw = ReadInteger(m_jaw->text(), INT16_MIN, INT16_MAX);
        if (!jaw.ok()) {
            platform::MessageBox(platform::ToCp1252(windowTitle()),
                                 platform::typed::Why(jaw, "The jaw", INT16_MIN, INT16_MAX, "mm"),
                                 platform::BoxIcon::Warning);
            return false;
        }
    }
    std::copy(std::begin(values), std::end(values), m_axisValues);
    m_speedValue = int32_t(speed.value);
    m_torqueMode = m_torque->isChecked();
    // Stored trimmed, so that a field of spaces is empty for OnGo as well.
    m_jawText = m_jaw->text().trimmed();
    return true;
}

void CGoTest::ShowAxisValues()
{
    for (int axis = 0; axis < 8; ++axis)
        m_axisEdit[axis]->setText(number(m_axisValues[axis]));
}

// Sends exactly one kind of command, chosen in this order: a jaw opening, a torque output, a joint
// move. With 40 in the jaw field the axis values and the torque box have no effect on that click.
// Nothing reaches the driver if a field is refused.
void CGoTest::OnGo()
{
    if (!ReadFields())
        return;
    m_driver.DeletePoint("LDRXA2", -1);
    m_driver.DeletePoint("LDRXB2", -1);
    m_driver.DefineVector('A', "LDRXA2", 2);
    m_driver.DefineVector('B', "LDRXB2", 2);
    if (!m_jawText.isEmpty()) {
        // This second reading cannot fail: ReadFields accepted the same text with the same limits.
        m_driver.JawMetric(
            int16_t(platform::typed::ReadInteger(m_jawText, INT16_MIN, INT16_MAX).value));
    } else if (m_torqueMode) {
        // In torque mode the eight axis fields are sent as PWM values, not as encoder targets.
        m_driver.MoveTorque(m_axisValues, 8);
    } else {
        // The point has to be filled before MoveJoint names it, and the speed is set ahead of the
        // move it is meant for.
        m_driver.SetEncoders("LDRXA2", 1, m_axisValues, 8, 0);
        m_driver.Speed('A', m_speedValue);
        m_driver.MoveJoint("LDRXA2", 1, nullptr, 0);
        // Group B repeats the move with the same eight values and the same speed, but only if the
        // hook is set and reports a peripheral.
        if (m_hasPeripheral && m_hasPeripheral()) {
            m_driver.SetEncoders("LDRXB2", 1, m_axisValues, 8, 0);
            m_driver.Speed('B', m_speedValue);
            m_driver.MoveJoint("LDRXB2", 1, nullptr, 0);
        }
    }
    // The same two calls as at the start, so the scratch vectors do not keep the target between
    // clicks.
    m_driver.DeletePoint("LDRXA2", -1);
    m_driver.DeletePoint("LDRXB2", -1);
}

void CGoTest::OnControlOn()
{
    // Goes to the driver before the form is read, so a bad number in a field does not stop the
    // switching; it only brings up the message from OnTorqueMode afterwards.
    m_driver.Control('&', 1);
    m_torque->setChecked(false);
    OnTorqueMode();
}

void CGoTest::OnControlOff()
{
    m_driver.Control('&', 0);
    m_torque->setChecked(false);
    OnTorqueMode();
}

// Takes over the form, including the state of the torque box, which ReadFields stores in
// m_torqueMode. If a field is refused, the presets below are not applied.
void CGoTest::OnTorqueMode()
{
    if (!ReadFields())
        return;
    if (systemType() == 92) {
        // System type 92 gets a preset in all eight fields: 1300 when torque mode is ticked, 0
        // when it is not. This replaces whatever was typed; for other types the fields keep their
        // numbers.
        std::fill(std::begin(m_axisValues), std::end(m_axisValues), m_torqueMode ? 1300 : 0);
        ShowAxisValues();
    }
}

// --- wait notice -----------------------------------------------------------------

CDlgWait::CDlgWait(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    // The style sheet below selects by this name, so the two must change together. Selecting by
    // name also keeps the border off the labels inside.
    setObjectName(QStringLiteral("waitNotice"));
    // It goes when the start-up ends: a box that comes meanwhile must stay.
    setProperty(platform::ui::kTransientNotice, true);
    setStyleSheet(QStringLiteral("#waitNotice { background: white; border: 1px solid #1979ca; }"));
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    m_text = new QLabel(this);
    // Message texts are shown literally, even if they contain something that looks like markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(280);
    setId(m_text, 1176);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 20, 14);
    row->setSpacing(14);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

// Takes a text key, not the text itself; a null or empty key clears and hides the notice. Without
// the settings service the key is displayed as it is.
void CDlgWait::ShowMessage(const char *key)
{
    if (!key || !*key) {
        m_text->clear();
        hide();
        return;
    }
    char text[512] = {};
    if (g_iniService)
        g_iniService->GetText("ApplicationStrings", key, text, sizeof text);
    else
        std::snprintf(text, sizeof text, "%s", key);
    m_text->setText(platform::FromCp1252(text));
    // The new text may change the size, so the notice is resized before its width and height are
    // used for centring. A notice of 320 by 64 over a frame centred at 800, 500 gets its corner at
    // 640, 468.
    adjustSize();
    if (QWidget *owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    // Draws at once. After show alone the painting would wait for the event loop, and work that
    // does not return to it would leave the notice blank.
    repaint();
    raise();
}

QString CDlgWait::Text() const { return m_text->text(); }

void CDlgWait::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        return; // the notice goes away when the work is done, not before
    QDialog::keyPressEvent(event);
}

// QDialog turns a close request into a reject, so doing nothing here keeps the user from
// dismissing the notice. ShowMessage takes it down with hide, which does not pass through here.
void CDlgWait::reject() {}

// --- Properties ----------------------------------------------------------------

namespace {

// The picture of the Properties dialog.
QPixmap propertiesPicture()
{
    QPixmap pixmap(320, 96);
    pixmap.fill(QColor(25, 121, 202));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 70), 10, Qt::SolidLine, Qt::RoundCap));
    // A stylised arm: base, two links and a gripper.
    p.drawLine(40, 84, 70, 50);
    p.drawLine(70, 50, 112, 34);
    p.drawLine(112, 34, 124, 52);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    // Sizes in pixels, not points, keep the lettering in proportion to the fixed 320 by 96 picture
    // whatever the screen resolution.
    font.setPixelSize(26);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(136, 14, 180, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Tavmoren"));
    font.setPixelSize(14);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRect(138, 50, 180, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("V10 robot work cell"));
    return pixmap;
}

} // namespace

CDlgProperties::CDlgProperties(QWidget *parent)
    : QDialog(parent)
{
    // It stays above the main window while it is open.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Tavmoren Properties"));
    // Stays empty until InitContents supplies the picture.
    m_picture = new QLabel(this);
    setId(m_picture, 1598);
    m_loadLast = new QCheckBox(QStringLiteral("Load last project on start"), this);
    setId(m_loadLast, 1586);
    auto *agreement = new QPushButton(QStringLiteral("See user agreement"), this);
    setId(agreement, 1547);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    setId(close, 1587);
    close->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(agreement);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *column = new QVBoxLayout(this);
    column->addWidget(m_picture);
    column->addWidget(m_loadLast);
    column->addSpacing(8);
    column->addLayout(buttons);

    // Never written to the INI file from here: the application writes its
    // own copy of the choice when it closes, which would undo this one.
    connect(m_loadLast, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_writeChoice)
            m_writeChoice(checked ? 1 : 0);
    });
    connect(agreement, &QPushButton::clicked, this, &CDlgProperties::OnSeeUserAgreement);
    connect(close, &QPushButton::clicked, this, &CDlgProperties::OnCloseButton);
}

// Call it after the hooks are set: without m_readChoice the box is simply unticked. setChecked
// does not emit clicked, so loading the choice does not write it back through m_writeChoice.
void CDlgProperties::InitContents()
{
    m_loadLast->setChecked(m_readChoice && m_readChoice() != 0);
    m_picture->setPixmap(propertiesPicture());
}

void CDlgProperties::OnSeeUserAgreement()
{
    const QString folder = g_iniService ? platform::FromCp1252(g_iniService->GetProgramFolder())
                                        : QApplication::applicationDirPath();
    // Found without letter case, as every file of the program folder.
    const QString path = paths::ToQt(
        paths::FindExisting(paths::FromQt(QDir(folder).filePath(QStringLiteral("License.rtf")))));
    const QFileInfo file(path);
    // An empty reason means success. The tests below run in order and the first failure decides
    // the text; the last condition performs the opening itself, so it is reached only for an
    // existing, readable file that is not a folder. A set m_open takes the place of the desktop's
    // opener.
    std::string reason;
    if (!file.exists())
        reason = std::strerror(ENOENT);
    else if (file.isDir())
        reason = std::strerror(EISDIR);
    else if (!file.isReadable())
        reason = std::strerror(EACCES);
    else if (!(m_open ? m_open(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path))))
        reason = g_iniService ? g_iniService->GetText("ApplicationErrors", "NoOpenerForFile")
                              : std::string("NoOpenerForFile");
    if (reason.empty())
        return;
    // A click that does nothing would leave the user guessing.
    std::string text = g_iniService
                           ? g_iniService->GetText("ApplicationErrors", "AgreementNotOpened")
                           : std::string("AgreementNotOpened");
    // The path is named together with the cause, in the form "path: reason".
    const std::string what = paths::ForMessage(paths::FromQt(path)) + ": " + reason;
    const size_t at = text.find("%s");
    // The first %s in the message is replaced; a message without one gets the path and reason
    // appended, so the cause is shown either way. "Cannot open %s" becomes "Cannot open path:
    // reason".
    text = at == std::string::npos ? text + " " + what : text.replace(at, 2, what);
    platform::MessageBox(g_iniService ? g_iniService->GetApplicationName() : std::string(), text,
                         platform::BoxIcon::Stop);
}

// With a hook set, closing is left entirely to the owner; otherwise the window closes itself.
void CDlgProperties::OnCloseButton()
{
    if (m_onClose)
        m_onClose();
    else
        close();
}

void CDlgProperties::reject()
{
    // Through the frame, which clears its open flag: else the Properties
    // command would never open the window again.
    if (m_onClose)
        m_onClose();
    else
        QDialog::reject();
}

// --- Workspace mini-frame -----------------------------------------------------

CMiniFramePropSheet::CMiniFramePropSheet(QWidget *parent)
    : QWidget(parent, Qt::Tool)
{
    // These defaults name the tabs when there is no settings service.
    char project[128] = "Project";
    char commands[128] = "Commands";
    if (g_iniService) {
        g_iniService->GetText("WorkspaceDialog", "Commands", commands, sizeof commands);
        g_iniService->GetText("WorkspaceDialog", "Project", project, sizeof project);
    }
    m_sheet = new QTabWidget(this);
    // Empty pages hold the places until SetPages brings the real ones. The order matters: SetPages
    // takes tab 0 as the project and tab 1 as the commands.
    m_sheet->addTab(new QWidget, platform::FromCp1252(project));
    m_sheet->addTab(new QWidget, platform::FromCp1252(commands));
    m_sheet->setCurrentIndex(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
    SetWindowTag(this, "PROJ");
    resize(300, 480);
}

// Swaps in the real pages; a null leaves that tab as it is. The tab widget becomes the parent of a
// page passed in, and the page it replaces is deleted, so a caller must not pass the page already
// in that tab or keep a pointer to the old one.
void CMiniFramePropSheet::SetPages(QWidget *projectPage, QWidget *commandsPage)
{
    const int current = m_sheet->currentIndex();
    const QWidget *pages[2] = {projectPage, commandsPage};
    for (int i = 0; i < 2; ++i) {
        if (!pages[i])
            continue;
        // The title is saved first because removeTab discards it. removeTab does not delete the
        // page, hence the delete after the new one is in place.
        const QString title = m_sheet->tabText(i);
        QWidget *old = m_sheet->widget(i);
        m_sheet->removeTab(i);
        m_sheet->insertTab(i, const_cast<QWidget *>(pages[i]), title);
        delete old;
    }
    // Removing the current tab makes Qt select another one: with Project in front, replacing it
    // would bring Commands forward. The user's tab is restored here.
    m_sheet->setCurrentIndex(current);
}

void CMiniFramePropSheet::closeEvent(QCloseEvent *event)
{
    // It lives as long as the main window; closing only hides it.
    event->ignore();
    hide();
}

// --- TCP/IP status -------------------------------------------------------------

CTcpStatus::CTcpStatus(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("TCP/IP Status"));
    m_check = new QCheckBox(QStringLiteral("Enable TCP/IP"), this);
    setId(m_check, 1033);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    // The ids 1 and 2 of these buttons match the results EditEnableState returns for them.
    setId(ok, 1);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    setId(cancel, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *column = new QVBoxLayout(this);
    column->addWidget(m_check);
    column->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CTcpStatus::accept);
    connect(cancel, &QPushButton::clicked, this, &CTcpStatus::reject);

    static const DialogTextEntry kTexts[] = {{1033, "EnableTCP"}, {0, nullptr}};
    if (g_iniService)
        g_iniService->SetDialogTexts(this, "TcpStatusDialog", kTexts);
}

// Runs the dialog modally and changes the value on OK only. A value of 5 starts ticked; OK with
// the tick left on stores 1, while Cancel leaves the 5 and returns 2.
int CTcpStatus::EditEnableState(int &value)
{
    m_enable = &value;
    m_check->setChecked(value != 0);
    const int result = exec();
    // The pointer refers to the caller's variable, so it is dropped as soon as the dialog ends; a
    // later accept then has nothing to write to.
    m_enable = nullptr;
    return result == QDialog::Accepted ? 1 : 2; // IDOK / IDCANCEL
}

// Stores the choice before the base class ends the dialog, as EditEnableState clears the pointer
// once exec returns. Cancel does not come through here, which is why it leaves the value alone.
void CTcpStatus::accept()
{
    if (m_enable)
        *m_enable = m_check->isChecked() ? 1 : 0;
    QDialog::accept();
}
