/*
 * Searches the home switch and index pulse of one axis and shows the encoder values found. Go
 * starts RunSearch, which checks the axis and velocity, turns the check boxes into search
 * arguments and writes the result into the grid. When an index pulse was found, MoveAxisTo drives
 * the axis there and reads its pulse flag as confirmation. OnSimpleOperation fills the axis list,
 * without which no search passes the axis check, while UpdateUnited and OnUnited adjust which of
 * the three search choices can be used.
 */
#include "operation/HomingDiagnostic.h"

#include "operation/GridFit.h"
#include "operation/OperationDriver.h"
#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"
#include "platform/ui/TypedValidator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <climits>

namespace {

// Put into both counts before a search, so a count the driver leaves alone is recognised
// afterwards. It is the largest 32-bit value and so cannot be shown as a real encoder count.
constexpr int32_t kNotFound = 2147483647;
// A visit of the index pulse is a short move; a stuck one must not hang the window.
constexpr qint64 kMoveTimeoutMs = 120000;

} // namespace

DlgHomingDiag::DlgHomingDiag(OperationDriver &driver, SetupDriver &setup,
                             HomingDiagnosticHost host, QWidget *parent)
    : QWidget(parent, Qt::Tool)
    , m_driver(driver)
    , m_setup(setup)
    , m_host(std::move(host))
{
    setObjectName(QStringLiteral("HomingDiagnostic"));
    auto T = [this](const char *key, const char *fallback) {
        const std::string text = m_host.text("HomingDiagDialog", key);
        // An empty answer or the key itself means that no text was found: "LookingFor" answered by
        // "LookingFor" is shown as "Looking For".
        return text.empty() || text == key ? QString::fromLatin1(fallback)
                                           : platform::FromCp1252(text);
    };
    setWindowTitle(T("Caption", "Homing Diagnostic"));
    auto *layout = new QVBoxLayout(this);
    auto *operation = new QGroupBox(T("Operation", "Operation"), this);
    auto *operationLayout = new QVBoxLayout(operation);
    m_simple = new QRadioButton(T("SimpleOperation", "Simple Operation"), operation);
    operationLayout->addWidget(m_simple);
    layout->addWidget(operation);

    auto *form = new QFormLayout;
    m_axis = new QComboBox(this);
    form->addRow(T("AxisNumber", "Axis Number"), m_axis);
    m_velocity = new QComboBox(this);
    m_velocity->setEditable(true);
    m_velocity->addItem(QStringLiteral("10000"));
    m_velocity->lineEdit()->setValidator(new platform::ui::TypedValidator(
        platform::ui::TypedValidator::Kind::Integer, true, 0, m_velocity));
    form->addRow(T("Velocity", "Velocity"), m_velocity);
    layout->addLayout(form);

    auto *looking = new QGroupBox(T("LookingFor", "Looking For"), this);
    auto *lookingLayout = new QHBoxLayout(looking);
    m_homeSwitch = new QCheckBox(T("HomeSwitch", "Home Switch"), looking);
    m_indexPulse = new QCheckBox(T("IndexPulse", "Index Pulse"), looking);
    m_united = new QCheckBox(T("United", "United"), looking);
    lookingLayout->addWidget(m_homeSwitch);
    lookingLayout->addWidget(m_indexPulse);
    lookingLayout->addWidget(m_united);
    layout->addWidget(looking);

    auto *signal = new QGroupBox(T("HomeSwitchSignal", "Home Switch Signal"), this);
    auto *signalLayout = new QHBoxLayout(signal);
    m_on = new QRadioButton(T("On", "On"), signal);
    m_off = new QRadioButton(T("Off", "Off"), signal);
    m_on->setChecked(true);
    signalLayout->addWidget(m_on);
    signalLayout->addWidget(m_off);
    layout->addWidget(signal);

    // Both real headers are hidden, so row 0 carries the column titles and the results go into row
    // 1.
    m_grid = new QTableWidget(4, 4, this);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const QString headers[4] = {QStringLiteral("   "),
                                T("HomeSwitchFoundEncoder", "Home Switch Found Encoder"),
                                T("IndexPulseFoundEncoder", "Index Pulse Found Encoder"),
                                T("IndexPulseEncoderOffset", "Index Pulse Encoder Offset")};
    for (int column = 0; column < 4; ++column)
        m_grid->setItem(0, column, new QTableWidgetItem(headers[column]));
    // Called once the titles are in, because the widths are measured from the cell texts.
    gridfit::FitGrid(m_grid);
    layout->addWidget(new QLabel(T("Result", "Result"), this));
    layout->addWidget(m_grid);
    auto *go = new QPushButton(T("Go", "Go"), this);
    layout->addWidget(go);

    connect(go, &QPushButton::clicked, this, [this] { RunSearch(1); });
    connect(m_simple, &QRadioButton::clicked, this, &DlgHomingDiag::OnSimpleOperation);
    connect(m_homeSwitch, &QCheckBox::clicked, this, &DlgHomingDiag::UpdateUnited);
    connect(m_indexPulse, &QCheckBox::clicked, this, &DlgHomingDiag::UpdateUnited);
    connect(m_united, &QCheckBox::clicked, this, &DlgHomingDiag::OnUnited);
    m_simple->setChecked(true);
    // setChecked does not emit clicked, so the axis list has to be filled by a direct call here.
    OnSimpleOperation();
}

void DlgHomingDiag::OnSimpleOperation()
{
    ConfigData config{};
    // Cleared first, or another click on the radio button would list the axes twice. If the
    // configuration cannot be read the list stays empty, and RunSearch then warns of an invalid
    // axis.
    m_axis->clear();
    if (m_driver.GetConfig(config))
        for (int axis = 1; axis <= config.noOfAxis && axis <= 8; ++axis)
            m_axis->addItem(QString::number(axis));
    m_on->setEnabled(true);
    m_off->setEnabled(true);
}

void DlgHomingDiag::UpdateUnited()
{
    // A box that is disabled does not count, even if checked. Either single choice blocks United;
    // with both cleared it can be chosen again.
    const bool one = (m_homeSwitch->isEnabled() && m_homeSwitch->isChecked())
                     || (m_indexPulse->isEnabled() && m_indexPulse->isChecked());
    m_united->setEnabled(!one);
}

void DlgHomingDiag::OnUnited()
{
    if (!m_united->isEnabled())
        return;
    const bool united = m_united->isChecked();
    // United replaces the two single choices: turning it on clears and locks them, turning it off
    // checks and frees both.
    m_homeSwitch->setChecked(!united);
    m_indexPulse->setChecked(!united);
    m_homeSwitch->setEnabled(!united);
    m_indexPulse->setEnabled(!united);
}

// Returns 1 only when an index pulse was found and confirmed by the move. A result of 0 can still
// leave a home switch count in the grid, for instance when only the switch was looked for.
int DlgHomingDiag::RunSearch(int)
{
    if (!m_host.hasMainWindow())
        return 0;
    bool ok = false;
    const int axis = m_axis->currentText().toInt(&ok);
    if (!ok || axis < 1 || axis > 8) {
        m_host.warn("Invalid axis number");
        return 0;
    }
    // Read as the box shows it: digits of other scripts are digits too.
    const platform::typed::Integer typed =
        platform::typed::ReadInteger(m_velocity->currentText(), INT32_MIN, INT32_MAX);
    // A text that is no number or lies outside 32 bits becomes 0 and is refused below along with a
    // typed 0: 3000000000 is refused, -5000 goes through.
    const auto velocity = int32_t(typed.ok() ? typed.value : 0);
    if (velocity == 0) {
        m_host.warn("Invalid velocity");
        return 0;
    }
    const bool united = m_united->isChecked();
    if (!m_simple->isChecked())
        return 0;
    // For both arguments -1 leaves that search out. The home switch alone with Off gives switch 0
    // and index -1; United with On gives switch 1 and index 0, and the last argument of the call
    // is then 1.
    const int32_t indexArgument = m_indexPulse->isChecked() || united ? 0 : -1;
    const int32_t switchArgument =
        m_homeSwitch->isChecked() || united ? (m_on->isChecked() ? 1 : 0) : -1;
    // New items wipe the previous result and make sure that item(1, column) is not null when the
    // texts are set below. The grid owns them and deletes the old ones.
    for (int column = 0; column < 4; ++column)
        m_grid->setItem(1, column, new QTableWidgetItem());
    int32_t switchCount = kNotFound, indexCount = kNotFound;
    if (m_setup.SearchHomeSwitchAndIndexPulse(int16_t(axis - 1), velocity, switchCount,
                                              indexCount, switchArgument, indexArgument,
                                              united ? 1 : 0)
        != 1)
        return 0;
    m_grid->item(1, 0)->setText(QStringLiteral("1"));
    if (switchCount != kNotFound)
        m_grid->item(1, 1)->setText(QString::number(switchCount));
    if (indexCount == kNotFound)
        return 0;
    // Written before the move, so the count found stays visible even if the axis does not reach
    // the pulse or the flag is not set there.
    m_grid->item(1, 2)->setText(QString::number(indexCount));
    if (MoveAxisTo(axis - 1, indexCount) != 1)
        return 0;
    m_grid->item(1, 3)->setText(QString::number(indexCount));
    gridfit::FitGrid(m_grid);
    return 1;
}

// Polls until the group stands still and pumps messages in between, so the window goes on
// responding. The time limit counts for each call, so waiting for A and then B can take twice as
// long.
bool DlgHomingDiag::WaitForStop(uint8_t group)
{
    QElapsedTimer clock;
    clock.start();
    while (m_setup.IsMoving(group)) {
        if (clock.elapsed() > kMoveTimeoutMs)
            return false;
        m_setup.PumpMessages();
    }
    return true;
}

// Takes the axis counted from 0, where the combo box counts from 1. Returns 1 only if the pulse
// flag of this axis is set after the motion has ended.
int DlgHomingDiag::MoveAxisTo(int axisIndex, int32_t encoder)
{
    if (!m_host.hasMainWindow() || axisIndex < 0 || axisIndex > 7)
        return 0;
    // Both vectors are removed and defined again before position 1 is written into them.
    m_driver.DeletePoint("LDRXA2", -1);
    m_driver.DeletePoint("LDRXB2", -1);
    m_driver.DefineVector('A', "LDRXA2", 2);
    m_driver.DefineVector('B', "LDRXB2", 2);
    int32_t encoders[8] = {}, joints[8] = {}, pose[8] = {};
    if (m_setup.GetCurrentPosition(&encoders, &joints, &pose) == 1) {
        // Only this axis gets a new target; the others keep the encoder values just read and so
        // are sent to where they already stand. For axis 3 and a pulse at 15200, encoders[2]
        // becomes 15200.
        encoders[axisIndex] = encoder;
        m_setup.SetEncoders("LDRXA2", 1, encoders, 8);
        m_driver.Speed('A', 10);
        m_driver.MoveJoint("LDRXA2", 1, nullptr, 0);
        // With a connected peripheral, group B is sent to the same encoder values through a vector
        // of its own.
        if (m_host.hasConnectedPeripheral()) {
            m_setup.SetEncoders("LDRXB2", 1, encoders, 8);
            m_driver.Speed('B', 10);
            m_driver.MoveJoint("LDRXB2", 1, nullptr, 0);
        }
    }
    // The flags mean something only once the axis stands at the pulse.
    if (!WaitForStop('A') || !WaitForStop('B'))
        return 0;
    int32_t flags[8] = {};
    if (!m_setup.ReadIndexPulses(flags))
        return 0;
    // Flags of other axes are ignored, as those axes may happen to stand on a pulse too.
    return flags[axisIndex] != 0 ? 1 : 0;
}
