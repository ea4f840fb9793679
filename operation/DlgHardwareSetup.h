#pragma once
// The hardware set-up: the record that the driver is initialised from, built
// from the current configuration, and the Hardware Setup dialog in which the
// user chooses the robot, the gripper, the warning light and the devices of
// the peripheral axes 5 to 8.
#include "driver/ZR700.h"

#include <QDialog>

#include <string>
#include <vector>

class OperationDriver;
class OperationHost;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace operation {
// 1 when one of the first count names differs.
int CompareDeviceNames(int count, const char (*names)[16], const char (*others)[16]);
} // namespace operation

class CDlgHardwareSetup final : public QDialog
{
    Q_OBJECT
public:
    CDlgHardwareSetup(OperationDriver &driver, OperationHost &host, QWidget *parent = nullptr);

    // False when the configuration cannot be read (the dialog is not shown).
    bool OnInitDialog();
    void OnOK();
    void OnRobotChange();
    void OnGripperTypeChange();
    void EnablePneumaticControls(bool enable);
    void ShowAxisCombos(int robot, int gripper);
    void FillEmptyAxisCombos();
    int FindDeviceKey(const std::string &key) const;
    QComboBox *GetAxisCombo(int axis) const;

    // The record that OK handed to the frame (valid after an accepted OK).
    const HardwareSetupData &Record() const { return m_record; }
    QComboBox *Combo(int id) const;
    QRadioButton *ClosedOn() const { return m_on; }
    QRadioButton *ClosedOff() const { return m_off; }
    QLineEdit *DurationEdit() const { return m_duration; }
    QWidget *Control(int id) const;

private:
    int SelectedData(QComboBox *box) const;

    OperationDriver &m_driver;
    OperationHost &m_host;
    std::vector<std::string> m_keys;
    std::string m_robotName;
    QComboBox *m_warningLight = nullptr; // 1364
    QRadioButton *m_on = nullptr;        // 1052
    QRadioButton *m_off = nullptr;       // 1053
    QButtonGroup *m_closedState = nullptr;
    QLineEdit *m_duration = nullptr;     // 1015
    QComboBox *m_robot = nullptr;        // 1225
    QComboBox *m_gripperType = nullptr;  // 1319
    QComboBox *m_gripperOutput = nullptr; // 1363
    QComboBox *m_axis[4] = {};           // 1318, 1320, 1316, 1317: axes 5..8
    QLabel *m_axisLabel[4] = {};         // 1224, 1226, 1222, 1223
    HardwareSetupData m_record;
};
