#pragma once
// The Teach Position dialog: one robot position taught from typed Cartesian
// values (X, Y, Z in millimetres, Rx, Ry, Rz in degrees) through the
// driver's Teach into "LDRXA". The teach panel opens it and hears of its
// end.
#include <QWidget>

#include <cstdint>

class CDlgEditPosition;
class OperationDriver;
class QLineEdit;

class CDlgTeachOnePos final : public QWidget
{
    Q_OBJECT
public:
    // The largest value that a position holds: [mm] or [deg] whose
    // thousandths still fit the driver's 32-bit values.
    static constexpr double kLargestValue = 2147483.0;

    CDlgTeachOnePos(OperationDriver &driver, CDlgEditPosition &panel, QWidget *parent = nullptr);

    void SetPositionNumber(int number);
    // values: the driver's Cartesian values [1/1000 mm, 1/1000 deg].
    void SetValues(const int32_t (&values)[8], bool robotValues);

    void OnSave();
    void OnCancelButton();
    void OnClear();
    void OnCoordinateChange(int index); // 0..5
    void OnNumberChange();

    int PositionNumber() const { return m_number; }
    double Value(int index) const { return m_values[index]; }
    QLineEdit *Edit(int index) const { return m_edits[index]; } // 0..5
    QLineEdit *NumberEdit() const { return m_numberEdit; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    OperationDriver &m_driver;
    CDlgEditPosition &m_panel;
    QLineEdit *m_edits[6] = {};
    QLineEdit *m_numberEdit = nullptr;
    QString m_texts[6];
    double m_values[6] = {};
    int m_number = 0;
    bool m_robotValues = false;
    bool m_writing = false;
    bool m_closing = false;
};
