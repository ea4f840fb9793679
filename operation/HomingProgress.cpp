/*
 * Shows homing as nine check boxes and one line of text, driven by the driver's status bytes. The
 * start byte resets the rows and hides those not taking part. Each axis byte then ticks the axis
 * before it, which m_lastAxis remembers, and the end byte ticks the last one. Captions and ticks
 * both depend on the robot type and the gripper, so the row positions in Relabel and
 * OnHomingStatus must be changed together.
 */
#include "operation/HomingProgress.h"

#include "platform/core/Cp1252.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Default captions for rows 1 to 9. Gripper and RobTxt take rows 6 and 7, which is why axis 7 is
// found in row 8 and axis 8 in row 9.
const char *const kRowKeys[9] = {"Ax1Txt", "Ax2Txt", "Ax3Txt", "Ax4Txt", "Ax5Txt",
                                 "Gripper", "RobTxt", "Ax7Txt", "Ax8Txt"};

} // namespace

CDlgHoming::CDlgHoming(HomingHost host, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_host(std::move(host))
{
    setObjectName(QStringLiteral("HomingProgress"));
    setWindowTitle(platform::FromCp1252(m_host.text("HomingDialog", "Caption")));
    auto *layout = new QVBoxLayout(this);
    for (int i = 0; i < 9; ++i) {
        m_rows[i] = new QCheckBox(platform::FromCp1252(m_host.text("HomingDialog", kRowKeys[i])),
                                  this);
        // The boxes only display: a click puts the old state back.
        QCheckBox *box = m_rows[i];
        // Qt emits clicked for user actions but not for setChecked, so this handler neither calls
        // itself again nor undoes the ticks set by SetRowCheck.
        connect(box, &QCheckBox::clicked, box, [box](bool checked) { box->setChecked(!checked); });
        layout->addWidget(box);
    }
    m_axisText = new QLabel(this);
    layout->addWidget(m_axisText);
    auto *emergency = new QLabel(platform::FromCp1252(m_host.text("HomingDialog", "EmerTxt")), this);
    emergency->hide();
    layout->addWidget(emergency);
    m_axisFormat = m_host.text("HomingDialog", "HomAx");
}

QString CDlgHoming::AxisText() const { return m_axisText->text(); }

void CDlgHoming::showEvent(QShowEvent *event)
{
    Relabel();
    QWidget::showEvent(event);
}

void CDlgHoming::Relabel()
{
    ConfigData config{};
    // Without a configuration the captions stay as they were.
    if (!m_host.config(config))
        return;
    const char *labels[9];
    std::copy(std::begin(kRowKeys), std::end(kRowKeys), labels);
    const bool gripper = config.gripperAxis != 0;
    // Rows 1 to 5 keep their captions and rows 6 to 9 are replaced. With a gripper RobTxt stands
    // in row 7, without one in row 6, and row 7 then shows Ax6Txt.
    if (config.systemType == 92) {
        const char *tail[4] = {gripper ? "Gripper" : "RobTxt", gripper ? "RobTxt" : "Ax6Txt",
                               "Ax7Txt", "Ax8Txt"};
        std::copy(tail, tail + 4, labels + 5);
    } else if (config.systemType == 141) {
        // Here the replacement starts one row earlier, at row 5: RobTxt stands in row 6 with a
        // gripper and in row 5 without.
        const char *tail[5] = {gripper ? "Gripper" : "RobTxt", gripper ? "RobTxt" : "Ax5Txt",
                               "Ax6Txt", "Ax7Txt", "Ax8Txt"};
        std::copy(tail, tail + 5, labels + 4);
    }
    for (int i = 0; i < 9; ++i)
        m_rows[i]->setText(platform::FromCp1252(m_host.text("HomingDialog", labels[i])));
}

void CDlgHoming::ResetRows()
{
    // Zero means that no axis has been searched yet, so the first axis byte ticks nothing.
    m_lastAxis = 0;
    for (QCheckBox *row : m_rows) {
        row->setVisible(true);
        row->setChecked(false);
    }
    m_axisText->clear();
}

void CDlgHoming::SetRowCheck(int row, bool checked)
{
    // Row returns null outside 1 to 9, so callers may pass a computed row, even 0, without
    // checking it.
    if (QCheckBox *box = Row(row))
        box->setChecked(checked);
}

void CDlgHoming::OnHomingStatus(uint8_t status)
{
    ConfigData config{};
    if (!m_host.config(config))
        return;
    int16_t arm = 0, gripperAxis = 0, firstPeripheral = 0;
    ConfigData::GetAxisLayout(config.systemType, config.gripperType, &arm, &gripperAxis,
                              &firstPeripheral);
    const bool gripper = config.gripperAxis != 0;
    const int type = config.systemType;
    const int kind = m_host.homingKind();
    if (status == 255) {
        // Resetting first makes all rows visible again, so rows hidden for an earlier homing do
        // not stay hidden.
        ResetRows();
        m_axisText->setText(platform::FromCp1252(m_host.text("HomingDialog", "Hom")));
        if (kind == 1) {
            Row(8)->hide();
            Row(9)->hide();
        } else if (kind == 2) {
            for (int row = 1; row <= 7; ++row)
                Row(row)->hide();
        }
        if (kind != 1) {
            // Must run after the hiding above, because it can show rows 6 and 7 again. With the
            // first peripheral at axis 6 and 8 axes, rows 7, 8 and 9 follow their connection
            // state. The limit of 8 keeps Row(axis + 1) from returning null.
            for (int axis = std::max<int>(firstPeripheral, 5); axis <= config.noOfAxis && axis <= 8;
                 ++axis)
                Row(axis + 1)->setVisible(m_host.peripheralConnected(axis));
        }
        return;
    }
    if (status == 64) {
        // No further axis byte will follow, so the last axis is ticked here. A peripheral sits one
        // row below its number; for types 141 and 92 the extra tick goes to the row where Relabel
        // put RobTxt.
        const int n = m_lastAxis;
        if (firstPeripheral > 0 && n >= firstPeripheral) {
            SetRowCheck(n + 1, true);
        } else {
            SetRowCheck(n, true);
            if (type == 141)
                SetRowCheck(gripper ? 6 : 5, true);
            else if (type == 92)
                SetRowCheck(gripper ? 7 : 6, true);
        }
        return;
    }
    if (status >= 1 && status <= 8) {
        const int n = status;
        // For an unconnected axis 7 or 8 the old text stays, but the ticks and m_lastAxis below
        // still advance.
        if (!((n == 7 || n == 8) && !m_host.peripheralConnected(n))) {
            // The language text is not used as a format: only its %d is filled.
            std::string text = m_axisFormat;
            if (const auto at = text.find("%d"); at != std::string::npos)
                text = text.substr(0, at) + std::to_string(n) + text.substr(at + 2);
            m_axisText->setText(platform::FromCp1252(text));
        }
        // A new axis means that the previous one is done: when 4 arrives after 3, row 3 is ticked.
        // Axis 6 ticks rows 6 and 7 together, and axis 7 ticks row 8.
        const int p = m_lastAxis;
        if (p >= 1 && p <= 5) {
            SetRowCheck(p, true);
            if (p == 5 && ((type == 92 && !gripper) || (type == 141 && gripper)))
                SetRowCheck(6, true);
        } else if (p == 6) {
            SetRowCheck(6, true);
            SetRowCheck(7, true);
        } else if (p == 7 || p == 8) {
            SetRowCheck(p + 1, true);
        }
        m_lastAxis = n;
    }
}
