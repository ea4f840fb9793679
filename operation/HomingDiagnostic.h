/*
 * Declares a window that reaches the robot through two driver interfaces and the rest of the
 * program through callbacks given at construction. The search and the move can be called directly
 * as well as from the controls, and the accessors expose those controls to outside code.
 */
#pragma once
// The homing diagnostic: searches one axis's home switch and index pulse,
// shows the encoder counts found and visits the index pulse.
#include <QWidget>

#include <functional>
#include <string>

class OperationDriver;
class SetupDriver;
class QCheckBox;
class QComboBox;
class QRadioButton;
class QTableWidget;

// An empty std::function throws std::bad_function_call when called, so the host must fill every
// callback that the window uses.
struct HomingDiagnosticHost
{
    std::function<bool()> hasMainWindow;
    std::function<bool()> hasConnectedPeripheral;
    std::function<std::string(const char *section, const char *key)> text;
    std::function<void(const std::string &text)> warn;
};

class DlgHomingDiag : public QWidget
{
    Q_OBJECT
public:
    DlgHomingDiag(OperationDriver &driver, SetupDriver &setup, HomingDiagnosticHost host,
                  QWidget *parent = nullptr);

    int RunSearch(int count);
    int MoveAxisTo(int axisIndex, int32_t encoder);
    // The axis list follows the configured axes.
    void OnSimpleOperation();
    void UpdateUnited();
    void OnUnited();

    QTableWidget *Grid() const { return m_grid; }
    QComboBox *Axis() const { return m_axis; }
    QComboBox *Velocity() const { return m_velocity; }
    QCheckBox *United() const { return m_united; }
    QCheckBox *IndexPulse() const { return m_indexPulse; }
    QCheckBox *HomeSwitch() const { return m_homeSwitch; }
    QRadioButton *On() const { return m_on; }

private:
    bool WaitForStop(uint8_t group);

    // Both drivers are held by reference and not owned, so they must outlive the window; the host
    // callbacks are held by value.
    OperationDriver &m_driver;
    SetupDriver &m_setup;
    HomingDiagnosticHost m_host;
    // The widget pointers start as null, and the accessors above hand them out unchecked.
    QTableWidget *m_grid = nullptr;
    QComboBox *m_velocity = nullptr;
    QCheckBox *m_united = nullptr;
    QCheckBox *m_indexPulse = nullptr;
    QCheckBox *m_homeSwitch = nullptr;
    QRadioButton *m_simple = nullptr;
    QComboBox *m_axis = nullptr;
    QRadioButton *m_on = nullptr;
    QRadioButton *m_off = nullptr;
};
