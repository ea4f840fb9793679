// The Cartesian calibration window: its grid, the encoders it takes from the
// robot or the delivered set, and its Apply into the sets and the driver.
#include "operation/CalibrationWindow.h"

#include "operation/GridFit.h"
#include "operation/OperationDriver.h"
#include "operation/ParameterSet.h"
#include "platform/files/FileKind.h"
#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

DlgCalibCartCoordParam::DlgCalibCartCoordParam(SetupDriver &driver, ParameterSets &sets,
                                               CalibrationHost host, QWidget *parent)
    : QWidget(parent, Qt::Tool)
    , m_driver(driver)
    , m_sets(sets)
    , m_host(std::move(host))
{
    setObjectName(QStringLiteral("CartesianCalibration"));
    setWindowTitle(QStringLiteral("Calibration cartesian coordinate parameters"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Encoder count offset from robot homing position"), this));
    m_grid = new QTableWidget(3, 6, this);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    SetCell(0, 0, "Axis Number", false);
    SetCell(1, 0, "Default Encoders", false);
    SetCell(2, 0, "Current Encoders", false);
    for (int column = 1; column <= 5; ++column)
        SetCell(0, column, std::to_string(column), false);
    gridfit::FitGrid(m_grid);
    layout->addWidget(m_grid);
    auto *buttons = new QHBoxLayout;
    auto *actual = new QPushButton(QStringLiteral("Get &Actual Encoders"), this);
    auto *apply = new QPushButton(QStringLiteral("A&pply"), this);
    auto *defaults = new QPushButton(QStringLiteral("Get &Default Encoders"), this);
    buttons->addWidget(actual);
    buttons->addWidget(apply);
    buttons->addWidget(defaults);
    layout->addLayout(buttons);
    connect(m_grid, &QTableWidget::itemChanged, this, [this] { Refit(); });
    connect(actual, &QPushButton::clicked, this, &DlgCalibCartCoordParam::OnGetActual);
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(defaults, &QPushButton::clicked, this, &DlgCalibCartCoordParam::OnGetDefault);
}

std::string DlgCalibCartCoordParam::Cell(int row, int column) const
{
    QTableWidgetItem *item = m_grid->item(row, column);
    return item ? platform::ToCp1252(item->text().trimmed()) : std::string();
}

void DlgCalibCartCoordParam::SetCell(int row, int column, const std::string &text, bool editable)
{
    auto *item = new QTableWidgetItem(platform::FromCp1252(text));
    item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                            : Qt::ItemIsEnabled);
    m_grid->setItem(row, column, item);
}

void DlgCalibCartCoordParam::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        Fill();
    QWidget::showEvent(event);
}

// The delivered set's values are read from its files: loaded into the
// parameter editor they would stand there under the name of the set the
// user has open, and its Save would write them into that set.
void DlgCalibCartCoordParam::Fill()
{
    std::string robotFile;
    if (!m_host.fileName(0, robotFile))
        return;
    const std::string folder = m_host.folder() + "$DEFAULT/";
    for (int axis = 1; axis <= 5; ++axis) {
        std::string value = ini::ReadString(folder + robotFile, "DefaultEncOffsetFromHome",
                                            "EncOffsetFromHomeAxis_" + std::to_string(axis), "0");
        SetCell(1, axis, value, false);
        std::string axisFile;
        if (m_host.fileName(axis, axisFile))
            value = ini::ReadString(folder + axisFile, "Cartesian", "HorizPos", value);
        SetCell(2, axis, value, true);
    }
    m_grid->setColumnHidden(5, m_host.systemType() == 141);
    Refit();
}

// Counts are wider than the axis numbers the grid first held: it and its
// window grow with every new value, typed ones too.
void DlgCalibCartCoordParam::Refit()
{
    gridfit::FitGrid(m_grid);
    gridfit::GrowToContents(this);
}

void DlgCalibCartCoordParam::OnGetActual()
{
    int32_t encoders[8] = {}, joints[8] = {}, pose[8] = {};
    if (m_driver.GetCurrentPosition(&encoders, &joints, &pose) != 1)
        return;
    for (int axis = 1; axis <= 5; ++axis)
        SetCell(2, axis, std::to_string(encoders[axis - 1]), true);
    Refit();
}

void DlgCalibCartCoordParam::OnGetDefault()
{
    for (int axis = 1; axis <= 5; ++axis)
        SetCell(2, axis, Cell(1, axis), true);
    Refit();
}

int DlgCalibCartCoordParam::OnApply()
{
    // The driver takes new zero counts only at rest: under a run it stops the
    // arm between two positions and ends the run. Apply waits for the run, as
    // the parameter sets' Apply does.
    if (m_host.busy && m_host.busy()) {
        if (m_host.warn)
            m_host.warn(m_host.text("ApplicationStrings", "MustStop"));
        return 0;
    }
    // A typed value goes into the delivered sets: only whole counts pass,
    // read as every field reads numbers, and are written as the program
    // writes them ("+05" as 5), in the grid too.
    long long counts[6] = {};
    for (int axis = 1; axis <= 5; ++axis) {
        QTableWidgetItem *item = m_grid->item(2, axis);
        const QString typed = item ? item->text() : QString();
        const platform::typed::Integer count =
            platform::typed::ReadInteger(typed, INT32_MIN, INT32_MAX);
        if (!count.ok()) {
            m_host.report("Invalid encoder count for axis " + std::to_string(axis) + ": "
                          + platform::typed::Visible(typed.trimmed()));
            return 0;
        }
        counts[axis] = count.value;
    }
    for (int axis = 1; axis <= 5; ++axis)
        SetCell(2, axis, std::to_string(counts[axis]), true);
    std::vector<std::string> sets = {"$DEFAULT", "$3kg"};
    if (m_host.systemType() == 92)
        sets.push_back("$4kg");
    // What the driver holds now: the set in use's values, given back to it
    // when the new ones cannot be kept there.
    std::string oldValues[6];
    for (int axis = 1; axis <= 5; ++axis) {
        std::string axisFile;
        if (m_host.fileName(axis, axisFile))
            oldValues[axis] = ini::ReadString(m_sets.SetPath("$CURRENT") + "/" + axisFile,
                                              "Cartesian", "HorizPos", "0");
    }
    Apply apply;
    int done = 1;
    for (const std::string &set : sets) {
        done &= ApplyToSet(set, apply);
        if (!apply.failedFile.empty())
            break;
    }
    // The set in use takes the values last, all in one step, so that a disk
    // that refuses any of them leaves it and the driver as they were.
    if (apply.failedFile.empty() && !apply.current.empty()
        && !m_sets.WriteCurrentValues(apply.current, apply.failedFile))
        apply.reason = errno != 0 ? errno : EIO;
    if (!apply.failedFile.empty() || apply.current.empty()) {
        for (auto it = apply.written.rbegin(); it != apply.written.rend(); ++it) {
            if (it->existed)
                files::WriteReplacing(it->path, it->bytes, it->mode);
            else
                ::unlink(it->path.c_str());
        }
        if (apply.driverChanged)
            for (int axis = 1; axis <= 5; ++axis)
                m_driver.SetParameter("HorizPos", uint8_t(axis),
                                      std::atof(oldValues[axis].c_str()));
    }
    if (!apply.failedFile.empty()) {
        std::string text = m_host.text("ApplicationErrors", "CalibrationNotWritten");
        for (const std::string &part :
             {paths::ForMessage(apply.failedFile), std::string(std::strerror(apply.reason))})
            if (const size_t at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, part);
        m_host.report(text);
        return 0;
    }
    // The editor shows the last set written, with its new values.
    for (const std::string &set : apply.applied) {
        m_sets.LoadSet(set);
        m_sets.SelectSet(set);
    }
    for (const ParameterSets::FileValue &value : apply.current)
        m_sets.SetRecordValue(value.tab, value.key, value.value);
    if (m_host.applied)
        m_host.applied();
    return done;
}

int DlgCalibCartCoordParam::ApplyToSet(const std::string &set, Apply &apply)
{
    // A missing set is never selected: every later start of the driver
    // would copy it over "$CURRENT" and fail.
    if (!m_sets.SetExists(set)) {
        std::string axisFile;
        m_host.fileName(1, axisFile);
        m_host.report("Couldn't write file: " + set + "/" + axisFile);
        return 0;
    }
    std::vector<ParameterSets::FileValue> values;
    for (int axis = 1; axis <= 5; ++axis) {
        const std::string value = Cell(2, axis);
        std::string axisFile;
        if (!m_host.fileName(axis, axisFile))
            return 0;
        // The driver first: a value it refuses is written nowhere.
        apply.driverChanged = true;
        if (!m_driver.SetParameter("HorizPos", uint8_t(axis), std::atof(value.c_str()))) {
            m_host.report("The robot refused HorizPos " + value + " of axis "
                          + std::to_string(axis) + " (" + set + ")");
            return 0;
        }
        values.push_back({axis, "Cartesian", "HorizPos", value});
    }
    for (const ParameterSets::FileValue &value : values) {
        std::string axisFile;
        m_host.fileName(value.tab, axisFile);
        const std::string path = m_sets.SetPath(set) + "/" + axisFile;
        // Kept to be put back should a later file be refused.
        Written old{path, {}, 0644, false};
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
            old.existed = true;
            old.mode = st.st_mode & 07777;
            files::ReadWhole(path, &old.bytes);
        }
        errno = 0;
        if (!ini::WriteString(path, value.section, value.key, value.value)) {
            apply.failedFile = path;
            apply.reason = errno != 0 ? errno : EIO;
            return 0;
        }
        apply.written.push_back(std::move(old));
    }
    apply.applied.push_back(set);
    apply.current = values;
    return 1;
}
