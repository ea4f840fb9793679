#pragma once
// The move dialog: one dialog for the fourteen move commands; the command
// code follows from the path and the speed kind chosen.
#include "programs/CommandDialog.h"

class ProgramServices;
class QLabel;
class QRadioButton;

class CDlgMove final : public CommandDialog
{
    Q_OBJECT
public:
    enum ControlId {
        IdJoint = 1046,
        IdLinear = 1047,
        IdCircular = 1048,
        IdSpline = 1049,
        IdFast = 1014,
        IdSpeedKind = 1010,
        IdMetricKind = 1016,
        IdDuration = 1011,
        IdTarget = 1005,
        IdTargetLabel = 1008,
        IdVia = 1007,
        IdViaLabel = 1009,
        IdSpeed = 1012,
        IdMetricSpeed = 1013,
        IdDurationValue = 1015,
    };
    enum Path { Joint, Linear, Circular, Spline };
    enum Kind { Fast, Speed, MetricSpeed, Duration };

    // services may be null: no positions, user level 2.
    CDlgMove(ProgramLine *copy, QWidget *parent, ProgramServices *services);

    // The command of a path and speed kind; -1 when there is none.
    static int CodeOf(int path, int kind);
    // The path and speed kind of a move command; false for other codes.
    static bool PathAndKindOf(int code, int *path, int *kind);

    int SelectedPath() const { return m_path; }
    int SelectedKind() const { return m_kind; }
    // What a click on a radio does.
    void ClickPath(int path);
    void ClickKind(int kind);

    QRadioButton *PathRadio(int path) const { return m_paths[path]; }
    QRadioButton *KindRadio(int kind) const { return m_kinds[kind]; }
    QComboBox *Target() const { return m_target; }
    QComboBox *Via() const { return m_via; }
    QLineEdit *SpeedEdit() const { return m_speed; }
    QLineEdit *MetricSpeedEdit() const { return m_metricSpeed; }
    QLineEdit *DurationEdit() const { return m_duration; }

protected:
    bool OnOK() override;

private:
    void ApplyDisplayRules();

    int16_t m_systemType;
    int16_t m_userLevel;
    int m_path = Joint;
    int m_kind = Fast;
    QRadioButton *m_paths[4];
    QRadioButton *m_kinds[4];
    QLabel *m_viaLabel;
    QComboBox *m_target;
    QComboBox *m_via;
    QLineEdit *m_speed;
    QLineEdit *m_metricSpeed;
    QLineEdit *m_duration;
};
