#pragma once
// Teach-position dialog: a point given by five coordinates, absolute or
// relative to another point, in joints or in XYZ.
#include "programs/CommandDialog.h"

#include <cstdint>

class ProgramServices;
class QLabel;
class QPushButton;
class QRadioButton;

// The stored points the dialog reads; the driver's, unless a test puts its own.
class TeachPointSource
{
public:
    virtual ~TeachPointSource() = default;
    virtual int isPointExist(const char *vector, int16_t point) const;
    // joints and xyz in thousandths [deg or mm]; kind as the driver gives it.
    virtual int getPointInfo(const char *vector, int16_t point, int32_t (*joints)[8],
                             int32_t (*xyz)[8], int32_t *kind) const;
};

class CTeachPositCmd final : public CommandDialog
{
    Q_OBJECT
public:
    enum ControlId {
        IdPosition = 1410,
        IdPositionLabel = 1411,
        IdAbsolute = 1412,
        IdRelative = 1413,
        IdBase = 1423,
        IdXYZ = 1134,
        IdJoints = 1417,
        IdGetPos = 1408,
        IdClear = 1161,
        IdCancel = 1424,
    };
    static constexpr int kValueIds[5] = {1171, 1140, 1141, 1149, 1150};
    static constexpr int kLabelIds[5] = {1421, 1420, 1422, 1418, 1419};

    // services may be null: no positions.
    CTeachPositCmd(ProgramLine *copy, QWidget *parent, ProgramServices *services);

    // Null puts the driver back.
    static void SetPointSource(const TeachPointSource *source);

    void OnAbsolute();
    void OnRelative();
    void OnCoordinateKind(bool xyz);
    void OnPositionChanged();
    void OnGetPosition();
    void OnClear();

    QComboBox *Position() const { return m_position; }
    QComboBox *Base() const { return m_base; }
    QLineEdit *Value(int n) const { return m_values[n]; }
    QLabel *ValueLabel(int n) const { return m_labels[n]; }
    QRadioButton *AbsoluteRadio() const { return m_absolute; }
    QRadioButton *RelativeRadio() const { return m_relative; }
    QRadioButton *XYZRadio() const { return m_xyz; }
    QRadioButton *JointsRadio() const { return m_joints; }

protected:
    bool OnOK() override;

private:
    void SetLabels();
    void ShowBase(bool relative);
    void ErrorBox(const char *key);

    int16_t m_systemType;
    QComboBox *m_position;
    QComboBox *m_base;
    QRadioButton *m_absolute;
    QRadioButton *m_relative;
    QRadioButton *m_xyz;
    QRadioButton *m_joints;
    QLineEdit *m_values[5];
    QLabel *m_labels[5];
};
