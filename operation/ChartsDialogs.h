#pragma once
// The small dialogs of the charts window: options, the chart to print, the
// legend, and the modeless notice box.
#include "operation/ChartsView.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QGroupBox;

// Per-axis series, ranges and the one PWM axis, and history recording.
class CDlgChartsProp final : public QDialog
{
    Q_OBJECT
public:
    // The most of a long name the edit makes room for [characters].
    static constexpr int kShownNameCharacters = 40;

    CDlgChartsProp(ChartsHost &host, CChartsView &view, ChartsHistorySettings &history,
                   QWidget *parent);

    QTableWidget *grid() const { return m_grid; }
    QCheckBox *recordHistory() const { return m_record; }
    QLineEdit *fileName() const { return m_fileName; }
    QPushButton *browse() const { return m_browse; }
    QPushButton *advanced() const { return m_advanced; }
    int pwmAxis() const { return m_pwmAxis; }
    bool expanded() const { return m_expanded; }

    // Grid commands (context menu 1272..1275) and a click on a PWM cell.
    void SelectAll();
    void ClearAll();
    void ClearPwm();
    void DefaultRange();
    void ClickPwmCell(int row);
    void ToggleExpanded();
    // OK: false when the dialog stays open.
    bool Apply();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void FillAxisRow(int axisIndex);
    void SetPwmAxis(int axisIndex);
    void ShowExpanded();
    void FitFileName();
    bool Checked(int row, int column) const;
    void SetChecked(int row, int column, bool on);
    std::string Text(const char *key) const;

    ChartsHost &m_host;
    CChartsView &m_view;
    ChartsHistorySettings &m_history;
    QTableWidget *m_grid = nullptr;
    QCheckBox *m_record = nullptr;
    QLineEdit *m_fileName = nullptr;
    QPushButton *m_browse = nullptr;
    QPushButton *m_advanced = nullptr;
    QGroupBox *m_historyBox = nullptr;
    int m_pwmAxis = -1;
    bool m_expanded = false;
    int m_fullWidth = 0;
};

// The one chart to print; chosen() is -1 until a choice.
class CDlgChartToPrint final : public QDialog
{
    Q_OBJECT
public:
    CDlgChartToPrint(ChartsHost &host, const CChartsView *view, QWidget *parent);
    int chosen() const;
    // No chart shown: the dialog said so and ends as cancelled.
    bool empty() const { return m_empty; }
    QRadioButton *button(int axisIndex) const { return m_buttons[size_t(axisIndex)]; }
    int exec() override;

private:
    ChartsHost &m_host;
    std::array<QRadioButton *, kChartAxes> m_buttons{};
    bool m_empty = false;
};

// Which colour belongs to which series.
class DlgChatrsLegend final : public QDialog
{
    Q_OBJECT
public:
    DlgChatrsLegend(ChartsHost &host, QWidget *parent);
};

// A modeless information box that deletes itself when closed.
class CDlgMyMsgBox final : public QDialog
{
    Q_OBJECT
public:
    CDlgMyMsgBox(QWidget *parent, const QString &message, const QString &title);
    QString message() const { return m_message; }

private:
    QString m_message;
};
