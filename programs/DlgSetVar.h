#pragma once
// The Set-Variable dialog: a program variable set to an expression, the
// timer, the sensor, an analog input or a coordinate of a position.
#include "programs/DlgKit.h"

class QComboBox;
class QLabel;
class QLineEdit;

class CDlgSetVar final : public CommandDialog
{
    Q_OBJECT
public:
    enum {
        IdFunction = 1316,
        IdFunctionLabel = 1385,
        IdName = 1023,
        IdNameLabel = 1024,
        IdValue = 1026,
        IdValueLabel = 1025,
        IdOperators = 1228,
        IdNote = 1028,
        IdExample = 1029,
        IdPosition = 1410,
        IdPositionLabel = 1027,
    };
    enum Function { Computation, Timer, Sensor, AnalogInput, JointPosition, CartesianPosition };

    CDlgSetVar(ProgramLine *copy, QWidget *parent, const DialogEnvironment &env);

    QComboBox *Functions() const { return m_function; }
    QLineEdit *Name() const { return m_name; }
    QLineEdit *Value() const { return m_value; }
    QLabel *ValueLabel() const { return m_valueLabel; }
    QComboBox *Operators() const { return m_operators; }
    QComboBox *Positions() const { return m_position; }
    // The chosen function, -1 for none.
    int ChosenFunction() const;
    // Chooses a function as the user would; false when it is not offered.
    bool ChooseFunction(Function function);

protected:
    bool OnOK() override;

private:
    void UpdateDisplay();
    void OnOperator(int index);

    std::string m_valueTexts[6];
    QComboBox *m_function = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_value = nullptr;
    QLabel *m_valueLabel = nullptr;
    QComboBox *m_operators = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_example = nullptr;
    QComboBox *m_position = nullptr;
    QLabel *m_positionLabel = nullptr;
};
