#pragma once
// The Data Dashboard: the robot's actual Cartesian position, its joints, the
// encoder counts and sixteen digital inputs and outputs, live from the
// driver; the operator renames, forces and switches the inputs and outputs
// from it. The main window makes it once and keeps it. Every show operation
// runs on the GUI thread: the driver's notices reach it through the program
// callbacks' queue, never from the monitor thread.
#include "driver/ZR700.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QMenu;
class QTableWidget;
namespace platform::ui {
class GridAdapter;
}

// What the dashboard needs of the main window and the driver.
class DashboardHost
{
public:
    virtual ~DashboardHost() = default;
    // The owner of the popups and the target of their commands.
    virtual QWidget *mainWindow() const = 0;
    // WM_COMMAND to the main window.
    virtual void postCommand(int id) = 0;
    // The main window's last input and output reports (bit n = I/O n+1).
    virtual uint32_t inputStates() const = 0;
    virtual uint32_t outputStates() const = 0;
    // Registers the encoder and Cartesian-position watches with the driver.
    virtual void registerWatches() = 0;
    virtual int getConfig(ConfigData &out) const = 0;
    // The program's one-line prompt with the texts of a language section for
    // a name of at most maxLength characters: it refuses a longer or a blank
    // one with a word and stays open. False when cancelled.
    virtual bool promptName(const std::string &section, std::string &text, int maxLength) = 0;
    // The driver's I/O calls, inputs and outputs from 0.
    virtual int setDigitalOutput(int16_t output, int on) = 0;
    virtual int forceStatusDigitalInput(int16_t input, int forced) = 0;
    virtual int forceDigitalInput(int16_t input, int on) = 0;
    virtual std::string text(const char *section, const char *key) const = 0;
    // A renamed input or output is saved with the project.
    virtual void markProjectModified() = 0;
};

class CDlgCtrlData : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTemplate = 376;
    static constexpr int kIoCount = 32;       // names and forced flags
    static constexpr int kShownIo = 16;       // columns of the I/O table
    static constexpr int kNameLimit = 126;    // [characters] of a stored name
    // The grids, by their control ids.
    enum { IdPositions = 1210, IdEncoders = 1211, IdIo = 1536 };

    CDlgCtrlData(DashboardHost &host, QWidget *parent = nullptr);
    ~CDlgCtrlData() override;

    // The driver's values [1/1000 mm or degree], [encoder counts].
    void ShowCartesianPosition(const std::array<int32_t, 8> &values);
    void ShowJointAngles(const std::array<int32_t, 8> &values);
    void ShowEncoders(const std::array<int32_t, 8> &values);
    void ShowDigitalOutputs(const DigitalIORecord &report);
    // With no report (after a force change) the inputs are only recoloured.
    void ShowDigitalInputs(const DigitalIORecord *report = nullptr);

    // [DIGITAL_IO_NAMES] of a project file.
    void LoadIONames(const std::string &projectFile);
    bool SaveIONames(const std::string &projectFile) const;

    // I/O n from 0.
    std::string InputName(int n) const;
    std::string OutputName(int n) const;
    bool InputForced(int n) const;
    int SelectedInput() const { return m_selectedInput; }
    int SelectedOutput() const { return m_selectedOutput; }

    // The main window's commands of the popups (32770 to 32776).
    static bool IsDashboardCommand(int id);
    void OnCommand(int id);
    bool IsCommandEnabled(int id) const;
    bool IsCommandChecked(int id) const;

    // A mouse press in the I/O table; the popup of a right click as built.
    void OnIoMouseDown(int row, int column, Qt::MouseButton button);
    std::unique_ptr<QMenu> MakeIoPopup(int row, int column);

    platform::ui::GridAdapter &PositionGrid() const { return *m_positions; }
    platform::ui::GridAdapter &IoGrid() const { return *m_io; }
    platform::ui::GridAdapter &EncoderGrid() const { return *m_encoders; }

    // The table layout for the client size; exposed for its test.
    void LayoutTables();
    // [px] The least width at which the encoder row shows every axis label
    // and a six-digit count beside it.
    int LeastWidth() const;
    // [px] The width at which, besides, no column of positions is behind a
    // scroll bar.
    int WholeWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildPositionTable();
    void BuildIoTable();
    void BuildEncoderTable();
    void ColourIoCell(int row, int column, bool on, bool forced);
    bool InputOn(int n) const { return (m_host.inputStates() >> n) & 1u; }
    bool OutputOn(int n) const { return (m_host.outputStates() >> n) & 1u; }
    void Rename(bool input);
    int ConfiguredCount(bool inputs, const ConfigData &config) const;

    DashboardHost &m_host;
    QTableWidget *m_positionTable = nullptr;
    QTableWidget *m_ioTable = nullptr;
    QTableWidget *m_encoderTable = nullptr;
    std::unique_ptr<platform::ui::GridAdapter> m_positions;
    std::unique_ptr<platform::ui::GridAdapter> m_io;
    std::unique_ptr<platform::ui::GridAdapter> m_encoders;
    std::string m_inputNames[kIoCount];
    std::string m_outputNames[kIoCount];
    int32_t m_forced[kIoCount] = {};
    int m_selectedInput = 0;  // from 1; 0 none
    int m_selectedOutput = 0; // from 1; 0 none
    DigitalIORecord m_lastInputs{};
    DigitalIORecord m_lastOutputs{};
};

// The homed-state bars of the main window (template 230): a banner across
// the window's whole width whose one centred text (control 1214) is red.
void StyleHomedStateBar(QWidget *bar);
