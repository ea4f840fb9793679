#pragma once
// The property sheets of the cell's objects and their five page kinds: size,
// colour and material; machine settings; feeder settings; slide base and
// gripper of the robot; and the wiring of signals to the controller's inputs
// and outputs. Pages edit the cell model in place, and only when the sheet
// ends with OK (the robot page's slide-base list acts at once).
#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class CCellData;
class CCNCData;
class CObjectData;
struct CConnData;

// Up and down arrows that step the number of their edit within a range.
class CSpin : public QWidget
{
    Q_OBJECT
public:
    CSpin(QLineEdit *buddy, int id, QWidget *parent);
    void SetRange(int minimum, int maximum);
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }
    void Step(int delta);

private:
    QLineEdit *m_buddy;
    int m_min = 0, m_max = 100;
};

class CPropertyPage : public QWidget
{
    Q_OBJECT
public:
    explicit CPropertyPage(QWidget *parent = nullptr)
        : QWidget(parent)
    {}
    virtual void OnInitDialog() {}
    // Data exchange into the page's values; false keeps the sheet open.
    virtual bool UpdateData() { return true; }
    virtual void OnApply() {}
    std::string m_title;
    bool m_modified = false;
};

class CPropSheet : public QDialog
{
    Q_OBJECT
public:
    explicit CPropSheet(const std::string &caption, QWidget *parent = nullptr);

    void AddPage(CPropertyPage *page);
    // Initialises the pages, opens on the page and runs modal; Accepted on OK.
    int DoModal(int startPage = 0);
    // OK: every page's values must pass; then every page applies.
    void OnOK();
    QTabWidget *Tabs() const { return m_tabs; }
    CPropertyPage *Page(int i) const { return m_pages.at(size_t(i)); }
    int PageCount() const { return int(m_pages.size()); }

private:
    std::string m_caption;
    QTabWidget *m_tabs;
    std::vector<CPropertyPage *> m_pages;
};

// Size, colour and material of shapes, tables, sensors and weld plates.
class CPageBox : public CPropertyPage
{
    Q_OBJECT
public:
    explicit CPageBox(CObjectData &object, QWidget *parent = nullptr);
    void OnInitDialog() override;
    bool UpdateData() override;
    void OnApply() override;
    void OnColors();
    void OnAllColors();
    void OnAllMaterials();

    QLineEdit *SizeEdit(int i) const { return m_size[i]; }
    QLabel *SizeLabel(int i) const { return m_sizeLabel[i]; }
    CSpin *SizeSpin(int i) const { return m_spin[i]; }
    QComboBox *Material() const { return m_material; }
    QLabel *MaterialLabel() const { return m_materialLabel; }
    QRadioButton *Vertical() const { return m_vertical; }
    QRadioButton *Horizontal() const { return m_horizontal; }
    QCheckBox *AllColors() const { return m_allColors; }
    QCheckBox *AllMaterials() const { return m_allMaterials; }
    QToolButton *ColorButton() const { return m_colorButton; }
    QFrame *Swatch() const { return m_swatch; }

    CObjectData &m_object;
    int32_t m_orientation = 0; // 0 vertical, 1 horizontal
    int32_t m_color;           // COLORREF
    int32_t m_sizes[3];        // [mm]

private:
    void paintSwatch();
    QToolButton *m_colorButton;
    QFrame *m_swatch, *m_swatchFrame;
    QLabel *m_materialLabel;
    QComboBox *m_material;
    QGroupBox *m_group;
    QLabel *m_sizeLabel[3];
    QLineEdit *m_size[3];
    CSpin *m_spin[3];
    QRadioButton *m_vertical, *m_horizontal;
    QCheckBox *m_allColors, *m_allMaterials;
};

// A machine's cycle time and whether the controller drives its door.
class CPageCNC : public CPropertyPage
{
    Q_OBJECT
public:
    explicit CPageCNC(CCNCData &machine, QWidget *parent = nullptr);
    void OnInitDialog() override;
    bool UpdateData() override;
    void OnApply() override;

    QCheckBox *Door() const { return m_door; }
    QLineEdit *CycleTime() const { return m_cycle; }

    CCNCData &m_machine;
    int16_t m_cycleTime; // [s]
    int32_t m_doorFlag;

private:
    QCheckBox *m_door;
    QLabel *m_cycleLabel;
    QLineEdit *m_cycle;
    CSpin *m_spin;
};

// The number of parts of a feeder; the two heights of a gravity feeder.
class CPageFeeder : public CPropertyPage
{
    Q_OBJECT
public:
    CPageFeeder(int mode, CObjectData &object, QWidget *parent = nullptr);
    void OnInitDialog() override;
    bool UpdateData() override;
    void OnApply() override;

    QLineEdit *Parts() const { return m_partsEdit; }
    QLineEdit *Front() const { return m_frontEdit; }
    QLineEdit *Back() const { return m_backEdit; }

    int m_mode; // 0 feeder, 1 gravity feeder
    CObjectData &m_object;
    int32_t m_parts;
    int32_t m_front = 200; // [mm]
    int32_t m_back = 280;  // [mm]

private:
    QLabel *m_partsLabel, *m_frontLabel, *m_backLabel;
    QLineEdit *m_partsEdit, *m_frontEdit, *m_backEdit;
    CSpin *m_partsSpin, *m_frontSpin, *m_backSpin;
};

// The robot's slide base, its angle and height, and its gripper.
class CPageLSB : public CPropertyPage
{
    Q_OBJECT
public:
    // mode 1: the robot is being added; 2: edited from its menu.
    CPageLSB(CCellData &cell, int mode, QWidget *parent = nullptr);
    void OnInitDialog() override;
    bool UpdateData() override;
    void OnApply() override;
    void OnSlideBaseChanged(int entry);
    void OnGripperKind();

    QComboBox *SlideBases() const { return m_list; }
    QCheckBox *Stand() const { return m_stand; }
    QLineEdit *Height() const { return m_heightEdit; }
    QLineEdit *Angle() const { return m_angleEdit; }
    QRadioButton *Pneumatic() const { return m_pneumatic; }
    QRadioButton *Servo() const { return m_servo; }
    QCheckBox *UpdateGripper() const { return m_update; }
    QComboBox *Output() const { return m_output; }
    QRadioButton *On() const { return m_on; }
    QRadioButton *Off() const { return m_off; }
    QLineEdit *Duration() const { return m_duration; }

    CCellData &m_cell;
    CObjectData &m_object;
    int m_mode;
    int32_t m_height = 0; // [mm]
    int32_t m_angle = 0;  // [deg]
    int32_t m_gripperDelay = 8; // [1/10 s]

private:
    void showSlideBaseControls(bool shown);
    double catalogueLength(const std::string &label); // [mm]
    QComboBox *m_list;
    QCheckBox *m_stand;
    QLabel *m_heightLabel, *m_angleLabel;
    QLineEdit *m_heightEdit, *m_angleEdit;
    CSpin *m_heightSpin, *m_angleSpin;
    QRadioButton *m_pneumatic, *m_servo;
    QCheckBox *m_update;
    QLabel *m_outputLabel, *m_closedLabel, *m_durationLabel;
    QComboBox *m_output;
    QFrame *m_closedFrame;
    QRadioButton *m_on, *m_off;
    QLineEdit *m_duration;
    // Editing a robot whose slide base the catalogue no longer knows: its
    // stored placement is kept as it is.
    bool m_unknownSlideBase = false;
};

// The wiring of the objects' signals to the controller's inputs or outputs.
class CPageConn : public CPropertyPage
{
    Q_OBJECT
public:
    enum Kind { Inputs = 57346, Outputs = 57347 };
    CPageConn(CCellData &cell, Kind kind, QWidget *parent = nullptr);
    void OnInitDialog() override;
    void OnApply() override;

    // The drag of a row, as the mouse makes it: press on a row, move over a
    // row (inside: within the grid's rows), release. Rows count the title row.
    void OnButtonDown(int row);
    // The cursor the move shows: 150 release, 136 connect, 137 renumber, 0 refused.
    int OnMouseMove(int row, bool inside);
    void OnButtonUp();

    QTableWidget *Grid() const { return m_grid; }
    std::string Cell(int row, int column) const;
    QSize sizeHint() const override;
    int SourceRow() const { return m_source; }
    int TargetRow() const { return m_target; }

    // Called when the page has applied (the document marks itself modified).
    std::function<void()> applied;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setCell(int row, int column, const std::string &text);
    int appendRow();
    void copyRow(int from, int to);
    void clearRow(int row);
    void move();
    int firstChangeable() const { return m_kind == Outputs ? 2 : 1; }
    int highestTarget() const;

    CCellData &m_cell;
    Kind m_kind;
    int m_n = 0;
    std::vector<CConnData *> m_list;
    int m_source = 0;
    int m_target = 0;
    std::string m_notConnected;
    QTableWidget *m_grid;
};
