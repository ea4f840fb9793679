#pragma once
// The teach panel: pick a position number, see its values, record the
// robot's current pose under it, teach it from typed Cartesian values (the
// Teach Position dialog), remove it, and move to it by a joint, linear or
// circular move. It works on the driver's vectors "LDRXA" (robot) and
// "LDRXB" (peripheral axes) and has the positions document reloaded after
// each change.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class CDlgTeachOnePos;
class OperationDriver;
class OperationHost;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

class CDlgEditPosition final : public QWidget
{
    Q_OBJECT
public:
    CDlgEditPosition(OperationDriver &driver, OperationHost &host, QWidget *parent = nullptr);
    ~CDlgEditPosition() override;

    // The positions document reloads (marking the project modified) when
    // its window exists.
    void SetDocumentReload(std::function<void()> reload) { m_reloadDocument = std::move(reload); }
    // Height of the Jog Control window, which the panel's layout follows.
    void SetJogWindowHeight(std::function<int()> height) { m_jogHeight = std::move(height); }

    void InitPanel();
    void ArrangeLayout();
    void ReloadPositions();
    void OnTeachDialogClosed(bool saved, int number);
    // A number that both vectors hold, else Rec's refusal is shown.
    bool AcceptPositionNumber(long number);
    // The one check of a typed position number, for every field and command
    // of the panel and its Teach Position dialog: the number when the text
    // names one within both vectors, else 0 (with Rec's refusal when tell).
    long PositionNumber(const QString &text, bool tell);

    void FillPositionLists();
    int LoadPosition(int number);
    // how: 1 edit text, 2 selected entry, 3 value, 4 first entry, 5 value or
    // the first entry, 6 entry at index value (lists refilled).
    void SelectPosition(int how, int value);
    void UpdatePeripheralsEnable();
    void UpdateTabLayout();
    void ShowValues();
    // The shown position's values read again, its selection and boxes kept.
    void RefreshValues();

    void OnTeach();
    void OnRecord();
    void OnRemove();
    void OnGoToPosition();
    void OnGoLinear();
    void OnGoCircular();
    void OnRobotClicked();
    void OnPeripheralsClicked();
    void OnTabChanged(int tab);
    void OnJointSpeedEdited();
    void OnLinearSpeedEdited();
    void OnCircularSpeedEdited();

    // For the tests and the screenshots.
    QComboBox *NumberBox() const { return m_number; }
    QComboBox *ViaBox() const { return m_via; }
    QString FieldText(int field) const; // 1..8
    QWidget *Control(int id) const;
    bool IncludeRobot() const { return m_includeRobot; }
    bool IncludePeripherals() const { return m_includePeripherals; }
    int JointSpeed() const { return m_jointSpeed; }
    int LinearSpeed() const { return m_linearSpeed; }
    int CurrentTab() const { return m_tab; }
    int PanelMode() const { return m_mode; }
    CDlgTeachOnePos *TeachDialog() const { return m_teachDialog; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The panel's window takes the panel's size and the Jog Control's height,
    // keeping its right edge.
    void FitWindow();
    int ListIndexOf(QComboBox *box, int number) const;
    // The position a move goes to or through: the selected entry, or the
    // entry the typed number names; 0 when there is none (a typed one
    // refused with a box).
    long TargetNumber(QComboBox *box);
    // The smaller dimension of the two vectors; 0 when unreadable.
    long VectorDimension() const;
    bool InVectors(long number) const;
    static void RangeBox(long dimension);
    // Linear, Circular, their speeds and the via list as the Robot box is.
    void EnableRobotMoves();
    void ReloadDocument();
    // groups: the motion groups of the move, "A", "B" or "AB".
    void MoveStarted(int done, const char *groups);

    OperationDriver &m_driver;
    OperationHost &m_host;
    std::function<void()> m_reloadDocument;
    std::function<int()> m_jogHeight;
    QLabel *m_jointNote = nullptr;

    int m_jointSpeed = 25;  // [%]
    int m_linearSpeed = 23; // [mm/s]
    int m_circularSpeed = 23;
    int m_tab = 0;
    bool m_includeRobot = true;
    bool m_includePeripherals = false;
    bool m_robotValues = false;
    bool m_peripheralValues = false;
    bool m_peripheralsAvailable = false;
    int32_t m_enc[2][8] = {}, m_joint[2][8] = {}, m_xyz[2][8] = {};
    int32_t m_kind[2] = {};
    int m_lastShown = -1;
    int m_teachNumber = 0;
    int m_teachOpen = -1;
    int m_mode = 2;
    bool m_ready = false;
    bool m_initialised = false;
    int m_rowGap = 0;

    QWidget *m_controls = nullptr;
    QComboBox *m_number = nullptr;
    QComboBox *m_via = nullptr;
    QTabBar *m_tabs = nullptr;
    QLineEdit *m_fields[8] = {};
    QLabel *m_labels[8] = {};
    QCheckBox *m_robot = nullptr;
    QCheckBox *m_peripherals = nullptr;
    QLineEdit *m_jointEdit = nullptr;
    QLineEdit *m_linearEdit = nullptr;
    QLineEdit *m_circularEdit = nullptr;
    std::map<int, QWidget *> m_byId;
    CDlgTeachOnePos *m_teachDialog = nullptr;
};
