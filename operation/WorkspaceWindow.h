#pragma once
// The Determine Workspace window: per robot axis the range the driver just
// found, the standard range and their difference; the user picks which set
// of limits the driver writes into the parameter files.
#include "driver/ZR700.h"

#include <QWidget>

#include <functional>
#include <string>

class QTableWidget;
class SetupDriver;

class CDetermineRobotWorkspace : public QWidget
{
    Q_OBJECT
public:
    CDetermineRobotWorkspace(SetupDriver &driver, std::function<bool(ConfigData &)> config,
                             QWidget *parent = nullptr);

    // A copy of the driver's result; shown the next time the window is shown.
    void SetResult(const WorkspaceRecord &record) { m_result = record; }
    const WorkspaceRecord &Result() const { return m_result; }
    QTableWidget *Grid() const { return m_grid; }
    void FillGrid();

    void OnActual();
    void OnStandard();
    void OnCancel();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void HideWindow();

    SetupDriver &m_driver;
    std::function<bool(ConfigData &)> m_config;
    QTableWidget *m_grid = nullptr;
    WorkspaceRecord m_result{};
};
