#pragma once
// The Cartesian calibration window: per arm axis the encoder count that the
// Cartesian coordinates take as the axis's zero ("HorizPos"), taken from the
// robot or from the delivered defaults and written into the delivered sets,
// "$CURRENT" and the driver.
#include "operation/ParameterSet.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

class QTableWidget;
class SetupDriver;

struct CalibrationHost
{
    std::function<std::string()> folder;
    std::function<bool(int tab, std::string &name)> fileName;
    std::function<int()> systemType;
    std::function<void(const std::string &text)> report;
    // A run or a move is going on; the refusal of Apply is said as a warning.
    std::function<bool()> busy;
    std::function<void(const std::string &text)> warn;
    // A language text.
    std::function<std::string(const char *section, const char *key)> text;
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
    // 1 when every set was written and the driver took every value; 0 while
    // a run or a move goes on, with a word, and nothing is touched. A file
    // that cannot be written is said, and the driver and the set in use keep
    // their values; the sets written before it are given their old files.
    int OnApply();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What an Apply did so far.
    struct Written
    {
        std::string path, bytes; // a set's file as it was before
        mode_t mode = 0644;
        bool existed = true; // else it is removed again
    };
    struct Apply
    {
        std::vector<Written> written;
        std::vector<std::string> applied;              // sets whose files took the values
        std::vector<ParameterSets::FileValue> current; // for the set in use
        bool driverChanged = false;
        std::string failedFile;
        int reason = 0;
    };
    int ApplyToSet(const std::string &set, Apply &apply);
    void Refit();
    std::string Cell(int row, int column) const;
    void SetCell(int row, int column, const std::string &text, bool editable);

    SetupDriver &m_driver;
    ParameterSets &m_sets;
    CalibrationHost m_host;
    QTableWidget *m_grid = nullptr;
};
