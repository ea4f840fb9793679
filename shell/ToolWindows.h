#pragma once
// The main window's small windows: Movement Information, Test Go, the wait
// notice, Properties, the floating Workspace frame and the TCP/IP status box.
// The frame creates the modeless ones hidden and only shows and hides them.
#include "shell/ToolDriver.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;

// The tag that screen layouts use to recognise a modeless window.
void SetWindowTag(QWidget *window, const char *tag);
std::string GetWindowTag(const QWidget *window);

// Movement Information: position errors, home switches, index pulses and the
// torque of one axis, fed by the driver watches.
class CMotionInfo : public QDialog
{
    Q_OBJECT
public:
    CMotionInfo(QWidget *parent, ToolDriver &driver);

    void SetPositionErrors(const int32_t values[8]);
    void SetHomeSwitches(const int32_t values[8]);
    void SetIndexPulses(const int32_t values[8]);
    void SetTorque(int32_t value);
    // Axis of the axis box minus 1: 0-7, -1 when empty (other text: its value - 1).
    int GetTorqueAxis() const;
    void LockTorqueAxis(int lock, int axis);
    // Home-switch and index-pulse rows are hidden for system types 21, 36, 236.
    void UpdateHomeSwitchRows();

    // The program side's torque callback given to ShowTorque.
    void SetTorqueCallback(DriverCallback callback) { m_torqueCallback = callback; }
    // Runs after a close: the frame ends its watches and clears its note.
    void SetOnClosed(std::function<void()> onClosed) { m_onClosed = std::move(onClosed); }

    QString FieldText(int controlId) const;
    QLineEdit *AxisBox() const { return m_axis; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnAxisChanged(const QString &text);
    void SetRow(int firstId, const int32_t values[8]);

    ToolDriver &m_driver;
    DriverCallback m_torqueCallback = nullptr;
    std::function<void()> m_onClosed;
    QLineEdit *m_axis = nullptr;
    QLineEdit *m_value = nullptr;
};

// Test Go: moves to eight typed encoder values, drives the gripper or applies
// torques, switches control on and off.
class CGoTest : public QDialog
{
    Q_OBJECT
public:
    CGoTest(QWidget *parent, ToolDriver &driver);

    // True when the cell has a connected peripheral axis.
    void SetPeripheralCheck(std::function<bool()> check) { m_hasPeripheral = std::move(check); }

    void OnGo();
    void OnControlOn();
    void OnControlOff();
    void OnTorqueMode();

    QLineEdit *AxisEdit(int axis) const { return m_axisEdit[axis]; }
    QLineEdit *SpeedEdit() const { return m_speed; }
    QLineEdit *JawEdit() const { return m_jaw; }
    QCheckBox *TorqueMode() const { return m_torque; }

private:
    // False (after telling the user) when a number field holds no number.
    bool ReadFields();
    void ShowAxisValues();

    ToolDriver &m_driver;
    std::function<bool()> m_hasPeripheral;
    int32_t m_axisValues[8] = {};
    int32_t m_speedValue = 100;
    bool m_torqueMode = false;
    QString m_jawText;
    QLineEdit *m_axisEdit[8] = {};
    QLineEdit *m_speed = nullptr;
    QLineEdit *m_jaw = nullptr;
    QCheckBox *m_torque = nullptr;
};

// The modeless notice shown during long operations; Escape never closes it.
class CDlgWait : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgWait(QWidget *parent = nullptr);
    // Key of [ApplicationStrings]: shown centred over the owner; empty: hidden.
    void ShowMessage(const char *key);
    QString Text() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    QLabel *m_text = nullptr;
};

// Properties: load last project on start, user agreement, picture.
class CDlgProperties : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgProperties(QWidget *parent = nullptr);
    void InitContents();

    // The load-last-project-on-start choice: read when the dialog opens and
    // written on each click. Its owner (the application) stores it.
    void SetStartUpChoice(std::function<int()> read, std::function<void(int)> write)
    {
        m_readChoice = std::move(read);
        m_writeChoice = std::move(write);
    }
    // Close button: the frame destroys the dialog and clears its open flag.
    void SetOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }
    // Opens a file with the desktop; the default asks the desktop services.
    void SetFileOpener(std::function<bool(const QString &)> open) { m_open = std::move(open); }

    QCheckBox *LoadLastProject() const { return m_loadLast; }
    void OnSeeUserAgreement();
    void OnCloseButton();

protected:
    // Escape and the title bar's close end it as its Close button does.
    void reject() override;

private:
    std::function<void()> m_onClose;
    std::function<bool(const QString &)> m_open;
    std::function<int()> m_readChoice;
    std::function<void(int)> m_writeChoice;
    QCheckBox *m_loadLast = nullptr;
    QLabel *m_picture = nullptr;
};

// The floating Workspace frame with the Project and Commands pages. Closing
// only hides it.
class CMiniFramePropSheet : public QWidget
{
    Q_OBJECT
public:
    explicit CMiniFramePropSheet(QWidget *parent = nullptr);
    // Puts the real pages in place of the empty ones (the frame keeps order).
    void SetPages(QWidget *projectPage, QWidget *commandsPage);
    QTabWidget *Sheet() const { return m_sheet; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QTabWidget *m_sheet = nullptr; // fills the client area through the layout
};

// TCP/IP status: one check box "Enable TCP/IP" over the caller's integer.
class CTcpStatus : public QDialog
{
    Q_OBJECT
public:
    explicit CTcpStatus(QWidget *parent = nullptr);
    // Runs modally with the box showing value (0 or 1); OK writes the check
    // state back, Cancel leaves it. Returns the dialog result.
    int EditEnableState(int &value);
    QCheckBox *EnableBox() const { return m_check; }

    void accept() override;

private:
    int *m_enable = nullptr;
    QCheckBox *m_check = nullptr;
};
