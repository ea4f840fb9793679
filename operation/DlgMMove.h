#pragma once
// Jogging: the Jog Control window (joint and Cartesian buttons, four speed
// levels, the gripper) and the Robot Movement picture window. A held button
// jogs: EnterManual on the press, MoveManual at once and every 300 ms, and
// CloseManual when the jog ends. The jog ends on the release, and also when
// the release can no longer come: the button or window hidden, the window
// deactivated, the mouse grab or the focus lost.
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>

class OperationDriver;
class OperationHost;
class QComboBox;
class QLabel;

// A window whose buttons jog while held.
class JogWindow
{
public:
    virtual ~JogWindow() = default;
    virtual void StartJog(int controlId) = 0;
    virtual void StopJog() = 0;
};

class JogButton final : public QPushButton
{
    Q_OBJECT
public:
    JogButton(int controlId, const QString &text, JogWindow &window, QWidget *parent);
    bool IsHeld() const { return m_held; }
    // The window ended the jog itself: the release has nothing left to end.
    void Forget() { m_held = false; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void Release();
    JogWindow &m_window;
    bool m_held = false;
};

// The state of one window's jog, shared by both windows.
struct JogState
{
    static constexpr uint8_t kNoAxis = 255;
    static constexpr int kRepeatMs = 300; // [ms] between presses and repeats
    int mode = 2;                         // 2 joint, 4 Cartesian
    int32_t signedSpeed = 0;              // [%]
    uint8_t activeAxis = kNoAxis;
    int pressedControl = 0;
    int held = 0;
    uint32_t lastPress = 0; // [ms] tick of the last press
};

class CDlgMMove final : public QWidget, public JogWindow
{
    Q_OBJECT
public:
    CDlgMMove(OperationDriver &driver, OperationHost &host, QWidget *parent = nullptr);
    ~CDlgMMove() override;

    void StartJog(int controlId) override;
    void StopJog() override;
    void OnTimer();

    void SetJointMode();
    void SetXYZMode();
    void ToggleMode();
    void ResetMode() { SetJointMode(); }
    void ShowJointSet(bool show);
    void ShowJointButtons(bool show);
    void UpdateButtons();
    void DisableRotationButtons();

    void OnOpenGripper();
    void OnCloseGripper();
    void OnIncreaseSpeed();
    void OnDecreaseSpeed();

    int JogMode() const { return m_state.mode; }
    int SpeedLevel() const { return m_level; }
    const JogState &State() const { return m_state; }
    bool IsRepeating() const { return m_timer.isActive(); }
    QPushButton *Button(int controlId) const;

protected:
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowSpeedLevel();
    void SetCaption(const char *key);

    OperationDriver &m_driver;
    OperationHost &m_host;
    JogState m_state;
    int m_level = 66; // [%] 1, 33, 66 or 100
    QTimer m_timer;
    QWidget *m_controls = nullptr; // the frame enables and disables this
    std::map<int, QPushButton *> m_buttons;
    QLabel *m_speedPicture = nullptr;
};

class CDlgImage final : public QWidget, public JogWindow
{
    Q_OBJECT
public:
    CDlgImage(OperationDriver &driver, OperationHost &host, QWidget *parent = nullptr);
    ~CDlgImage() override;

    void StartJog(int controlId) override;
    void StopJog() override;
    void OnTimer();
    void UpdateRobotPicture();
    void OnOpenGripper();
    void OnCloseGripper();

    const JogState &State() const { return m_state; }
    QComboBox *SpeedBox() const { return m_speed; }
    QPushButton *Button(int controlId) const;

protected:
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    OperationDriver &m_driver;
    OperationHost &m_host;
    JogState m_state;
    QTimer m_timer;
    QWidget *m_controls = nullptr;
    std::map<int, QPushButton *> m_buttons;
    QComboBox *m_speed = nullptr;
    QLabel *m_picture = nullptr;
};
