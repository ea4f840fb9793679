#pragma once
// The homing progress window: one row per axis, ticked off as the driver's
// progress bytes arrive (255 start, 1-8 the axis now searched, 64 the end).
#include "driver/ZR700.h"

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;

struct HomingHost
{
    // The driver's configuration; false when it cannot be read.
    std::function<bool(ConfigData &)> config;
    // 0 all axes, 1 robot, 2 peripherals, -1 none.
    std::function<int()> homingKind;
    std::function<bool(int axis)> peripheralConnected;
    std::function<std::string(const char *section, const char *key)> text;
};

class CDlgHoming : public QWidget
{
    Q_OBJECT
public:
    explicit CDlgHoming(HomingHost host, QWidget *parent = nullptr);

    void OnHomingStatus(uint8_t status);
    void ResetRows();
    void SetRowCheck(int row, bool checked);
    // The rows follow the robot type: called each time the window is shown.
    void Relabel();

    QCheckBox *Row(int row) const { return row >= 1 && row <= 9 ? m_rows[row - 1] : nullptr; }
    QString AxisText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    HomingHost m_host;
    QCheckBox *m_rows[9] = {};
    QLabel *m_axisText = nullptr;
    std::string m_axisFormat;
    int m_lastAxis = 0;
};
