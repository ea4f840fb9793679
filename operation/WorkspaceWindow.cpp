/*
 * Shows the joint ranges the driver found beside the standard ones and passes the user's choice
 * back to the driver. The constructor lays out the fixed captions; the numbers come from m_result,
 * which FillGrid writes into the cells each time the window is shown. SetResult therefore has to
 * run before the window is shown, or FillGrid be called afterwards. The two choice buttons save
 * through the driver and then hide the window, while Cancel only hides it.
 */
#include "operation/WorkspaceWindow.h"

#include "operation/GridFit.h"
#include "operation/OperationDriver.h"
#include "platform/core/Cp1252.h"
#include "services/INIFileService.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Without an INI service, or with an empty entry, the built-in text is used, so the window can be
// built before any language file is loaded.
QString Text(const char *key, const char *fallback)
{
    std::string text = g_iniService ? g_iniService->GetText("DetermineRobotWorkspaceDialog", key)
                                    : std::string();
    return text.empty() ? QString::fromLatin1(fallback) : platform::FromCp1252(text);
}

// setItem takes ownership and deletes the item that was in the cell, so the grid can be refilled
// any number of times. With only ItemIsEnabled set, a cell can be neither edited nor selected.
void SetCell(QTableWidget *grid, int row, int column, const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(Qt::ItemIsEnabled);
    grid->setItem(row, column, item);
}

} // namespace

CDetermineRobotWorkspace::CDetermineRobotWorkspace(SetupDriver &driver,
                                                   std::function<bool(ConfigData &)> config,
                                                   QWidget *parent)
    : QWidget(parent, Qt::Tool)
    , m_driver(driver)
    , m_config(std::move(config))
{
    setObjectName(QStringLiteral("RobotWorkspace"));
    setWindowTitle(Text("Caption", "Determine Workspace"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Text("RobotWorkspace", "Robot Workspace (degrees)"), this));
    // Both headers are hidden, so row 0 and column 0 carry the captions and axis s stands in
    // column s.
    m_grid = new QTableWidget(4, 6, this);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->hide();
    const char *rows[4][2] = {{"AxisNumber", "Axis Number"}, {"Actual", "Actual"},
                              {"Standard", "Standard"}, {"Difference", "Difference"}};
    for (int row = 0; row < 4; ++row)
        SetCell(m_grid, row, 0, Text(rows[row][0], rows[row][1]));
    for (int column = 1; column <= 5; ++column)
        SetCell(m_grid, 0, column, QString::number(column));
    gridfit::FitGrid(m_grid);
    layout->addWidget(m_grid);
    layout->addWidget(
        new QLabel(Text("WorkspaceLimits", "Which set of workspace limits do you want to use?"), this));
    auto *buttons = new QHBoxLayout;
    auto *actual = new QPushButton(Text("ButtonActual", "&Actual"), this);
    auto *standard = new QPushButton(Text("ButtonStandard", "&Standard"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    actual->setDefault(true);
    actual->setObjectName(QStringLiteral("actual"));
    standard->setObjectName(QStringLiteral("standard"));
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(actual);
    buttons->addWidget(standard);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(actual, &QPushButton::clicked, this, &CDetermineRobotWorkspace::OnActual);
    connect(standard, &QPushButton::clicked, this, &CDetermineRobotWorkspace::OnStandard);
    connect(cancel, &QPushButton::clicked, this, &CDetermineRobotWorkspace::OnCancel);
    // A plain QWidget has no Escape handling of its own as a QDialog has, hence the shortcut.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { OnCancel(); });
}

void CDetermineRobotWorkspace::FillGrid()
{
    // With an axis count outside 1 to 5, or no configuration, the cells stay as they were. The
    // check also keeps the indexes into the two range arrays below 5.
    const int n = m_result.axisCount;
    if (n < 1 || n > 5)
        return;
    ConfigData config{};
    if (!m_config(config))
        return;
    // Written in both cases, so that a caption left from another system type is replaced.
    SetCell(m_grid, 0, 3, config.systemType == 141 ? QStringLiteral("3(mm)") : QStringLiteral("3"));
    const QString notApplicable = Text("NotApplicable", "N/A");
    for (int s = 1; s <= 5; ++s) {
        // Columns past the last axis are overwritten as well: with 4 axes, column 5 shows "not
        // applicable" in all three rows and keeps no number from an earlier result.
        if (s > n) {
            for (int row = 1; row <= 3; ++row)
                SetCell(m_grid, row, s, notApplicable);
            continue;
        }
        const int64_t found = m_result.foundJointRange[s - 1];
        const int64_t standard = m_result.defaultJointRange[s - 1];
        char text[64];
        // The stored values are thousandths of the unit shown. Found 170500 and standard 170000
        // give 170.50, 170.00 and a difference of 0.50; a negative difference means the found
        // range is the smaller one.
        const int64_t values[3] = {found, standard, found - standard};
        for (int row = 1; row <= 3; ++row) {
            std::snprintf(text, sizeof text, "%7.2f", double(values[row - 1]) / 1000.0);
            SetCell(m_grid, row, s, QString::fromLatin1(text));
        }
    }
    gridfit::FitGrid(m_grid);
    gridfit::GrowToContents(this);
    raise();
}

void CDetermineRobotWorkspace::showEvent(QShowEvent *event)
{
    FillGrid();
    QWidget::showEvent(event);
}

// The argument selects the set to save: 1 for the found limits, 0 in OnStandard for the standard
// ones. The window is hidden only after the driver's call has returned.
void CDetermineRobotWorkspace::OnActual()
{
    m_driver.SaveWorkspaceLimitsParameters(1);
    HideWindow();
}

void CDetermineRobotWorkspace::OnStandard()
{
    m_driver.SaveWorkspaceLimitsParameters(0);
    HideWindow();
}

void CDetermineRobotWorkspace::OnCancel() { HideWindow(); }

// The whole window goes, not only its contents: inside the main window that
// is the sub-window's frame.
void CDetermineRobotWorkspace::HideWindow() { gridfit::HostOf(this)->hide(); }
