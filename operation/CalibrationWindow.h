#pragma once
// The Cartesian calibration window: per arm axis the encoder count that the
// Cartesian coordinates take as the axis's zero ("HorizPos"), taken from the
// robot or from the delivered defaults and written into the delivered sets,
// "$CURRENT" and the driver.
#include <QWidget>

#include <functional>
#include <string>

class ParameterSets;
class QTableWidget;
class SetupDriver;

struct CalibrationHost
{
    std::function<std::string()> folder;
    std::function<bool(int tab, std::string &name)> fileName;
    std::function<int()> systemType;
    std::function<void(const std::string &text)> report;
    // The driver may have taken new zero counts: what shows poses shows them
    // again.
    std::function<void()> applied;
};

class DlgCalibCartCoordParam : public QWidget
{
    Q_OBJECT
public:
    DlgCalibCartCoordParam(SetupDriver &driver, ParameterSets &sets, CalibrationHost host,
                           QWidget *parent = nullptr);

    QTableWidget *Grid() const { return m_grid; }
    void Fill();
    void OnGetActual();
    void OnGetDefault();
    // 1 when every set was written and the driver took every value.
    int OnApply();
    int ApplyToSet(const std::string &set);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Refit();
    std::string Cell(int row, int column) const;
    void SetCell(int row, int column, const std::string &text, bool editable);

    SetupDriver &m_driver;
    ParameterSets &m_sets;
    CalibrationHost m_host;
    QTableWidget *m_grid = nullptr;
};
