#pragma once
// The dialogs of the 3D cell window over data that the 3D control keeps or
// that the cell file holds: the options of the Send Robot commands, a
// sensor's data, the welding machine's settings, a weld segment and the
// cell's named camera positions. Each works on the scene control it is
// given; the Run functions are what the cell window calls.
#include "platform/sim3d/Lx3DSimControl.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

namespace cellobjects {

// A language text; a missing key gives the key itself.
std::string Text(const char *section, const char *key);

// The program's one-line prompt over a language section; false when
// cancelled. The main program hands in its own; without one a plain input
// box asks.
using TextPrompt = std::function<bool(const std::string &section, std::string &text)>;

// The Send Robot options the cell window keeps: for pitch, roll, Z offset
// and offset above point a selection 0 to 3 and four values, the fourth the
// user's own [deg] or [mm].
struct SendRobotOptions
{
    enum { Pitch, Roll, ZOffset, AboveOffset };
    static constexpr int kCurrent = 2;     // pitch and roll: the current pose
    static constexpr int kUserDefined = 3; // every option

    int32_t selection[4] = {0, 0, 1, 1};
    int32_t values[4][4] = {{-90, 0, 0, 0}, {0, -90, 0, 0}, {10, 20, 30, 0}, {50, 100, 150, 0}};

    // The record the control takes.
    sim3d::SendOptionsRecord Record() const;
    // The user values' ranges.
    static int32_t Minimum(int option) { return option <= Roll ? -360 : 0; }
    static int32_t Maximum(int option) { return option <= Roll ? 360 : 1000; }
};

class CDlgSendOpt final : public QDialog
{
    Q_OBJECT
public:
    CDlgSendOpt(const SendRobotOptions &options, QWidget *parent = nullptr);

    // The options as the dialog shows them (after OK, what is stored).
    const SendRobotOptions &Options() const { return m_options; }
    void Select(int option, int choice);
    void SetUserValue(int option, int32_t value);
    void OnDefault();
    bool IsUserValueShown(int option) const;
    void accept() override;

private:
    void ShowUserValues();
    SendRobotOptions m_options;
    QButtonGroup *m_groups[4] = {};
    QLineEdit *m_edits[4] = {};
    QLabel *m_units[4] = {};
};

class CDlgSensorData final : public QDialog
{
    Q_OBJECT
public:
    CDlgSensorData(const lxObjectData &record, QWidget *parent = nullptr);
    QString ColourText() const;   // "AllColors" or empty
    bool IsSwatchShown() const;
    QString MaterialText() const;
    QColor SwatchColour() const;

private:
    QLabel *m_allColours = nullptr;
    QWidget *m_swatch = nullptr;
    QLabel *m_material = nullptr;
};

class CDlgWeldSetting final : public QDialog
{
    Q_OBJECT
public:
    // Reads the control's settings at once.
    CDlgWeldSetting(sim3d::Lx3DSimControl &control, QWidget *parent = nullptr);
    const sim3d::WeldingSettings &Settings() const { return m_settings; }
    void SetVoltageTap(int tap);
    void SetWireDiameter(int diameter);
    void SetShieldingGas(int gas);
    void SetWireSpeedText(const QString &text);
    // Writes the four values and the fifth as read.
    void accept() override;

private:
    sim3d::Lx3DSimControl &m_control;
    sim3d::WeldingSettings m_settings;
    QButtonGroup *m_voltage = nullptr;
    QButtonGroup *m_wire = nullptr;
    QButtonGroup *m_gas = nullptr;
    QLineEdit *m_speed = nullptr;
};

class CDlgWeldSegment final : public QDialog
{
    Q_OBJECT
public:
    CDlgWeldSegment(sim3d::Lx3DSimControl &control, QWidget *parent = nullptr);
    const sim3d::WeldSegmentRecord &Record() const { return m_record; }
    // The shown texts: status, gas, voltage switch, wire diameter, wire
    // speed, gun speed.
    QString ShownText(int field) const;
    // However it closes, the record goes back to the control.
    void done(int result) override;

private:
    sim3d::Lx3DSimControl &m_control;
    sim3d::WeldSegmentRecord m_record;
    QLabel *m_values[6] = {};
};

class CDlgCamPos final : public QDialog
{
    Q_OBJECT
public:
    // cellFile: the cell file of the 3D window; openCamera: the camera the
    // document read when it opened the cell. Only the project's own window
    // writes the file back, as a guarded save with its journal in
    // journalFolder (the data folder, where the setup program's saves keep
    // theirs; empty: beside the cell).
    CDlgCamPos(sim3d::Lx3DSimControl &control, const std::string &cellFile,
               const sim3d::CameraRecord &openCamera, bool writable, TextPrompt prompt,
               QWidget *parent = nullptr, std::string journalFolder = {});

    // The whole texts of the entries, in list order.
    const std::vector<std::string> &Entries() const { return m_entries; }
    QListWidget *List() const { return m_list; }
    void OnLoad();
    void OnAdd();
    void OnDelete();
    void done(int result) override;

    // Splits "name v1 .. v6"; false when it does not split so.
    static bool SplitEntry(const std::string &text, std::string *name, float values[6]);
    static std::string EntryText(const std::string &name, const float values[6]);

private:
    void Fill();
    void WriteBack();

    sim3d::Lx3DSimControl &m_control;
    std::string m_cellFile;
    std::string m_journalFolder;
    bool m_writable;
    TextPrompt m_prompt;
    std::vector<std::string> m_entries;
    std::vector<std::string> m_stored; // as the file had them
    QListWidget *m_list = nullptr;
    bool m_written = false;
};

// What the cell window calls. Each returns the dialog's result.
int RunSendRobotOptions(QWidget *parent, sim3d::Lx3DSimControl &control,
                        SendRobotOptions &options);
int RunSensorDialog(QWidget *parent, const lxObjectData &record);
int RunWeldSetting(QWidget *parent, sim3d::Lx3DSimControl &control);
int RunWeldSegment(QWidget *parent, sim3d::Lx3DSimControl &control);
int RunCameraPositions(QWidget *parent, sim3d::Lx3DSimControl &control,
                       const std::string &cellFile, const sim3d::CameraRecord &openCamera,
                       bool projectWindow, const std::string &journalFolder,
                       TextPrompt prompt = {});

} // namespace cellobjects
