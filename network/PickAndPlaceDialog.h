#pragma once
// The pick-and-place dialog: the operator composes a "PCPLC" task from the
// configured devices and the cell manager's parts and hands it to the
// station driver, as if the cell manager had sent it.
#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class StationDriver;

struct PNPListItem
{
    std::string name; // at most 15 characters
    int32_t deviceId = 0;
    int32_t indexCount = 1;
};

struct PartListItem
{
    std::string name; // at most 15 characters
    int32_t partId = 0;
};

class CPCPLCSingle final : public QDialog
{
    Q_OBJECT
public:
    enum {
        IdPartCombo = 1000, IdSourceCombo = 1001, IdTargetCombo = 1002, IdPartId = 1003,
        IdSourceIndex = 1004, IdTargetId = 1005, IdSourceId = 1006, IdTargetIndex = 1007,
        IdNote = 1008, IdSourceRange = 1011, IdTargetRange = 1012
    };

    // settingsPath: the station driver's settings file; cimDataDir: the cell
    // manager's data folder (may be empty).
    CPCPLCSingle(StationDriver &driver, const std::string &settingsPath,
                 const std::string &cimDataDir, QWidget *parent = nullptr);

    static std::vector<PNPListItem> LoadDevices(const std::string &settingsPath);
    static std::vector<PartListItem> LoadParts(const std::string &cimDataDir);
    // "1" for a one-place device, else "1 - n".
    static std::string RangeText(int32_t indexCount);
    // The six fields joined with ','.
    std::string ParameterText() const;

    QLineEdit *Edit(int id) const;
    QComboBox *Combo(int id) const;
    QLabel *Range(int id) const;
    const std::vector<PNPListItem> &Devices() const { return m_devices; }
    const std::vector<PartListItem> &Parts() const { return m_parts; }

    // A combo box got the focus: it shows the entry of the id beside it.
    void ShowEntryOfId(int comboId);
    void accept() override;

private:
    void ChoosePart(int index);
    void ChooseDevice(bool source, int index);
    bool eventFilter(QObject *watched, QEvent *event) override;

    StationDriver &m_driver;
    std::vector<PNPListItem> m_devices;
    std::vector<PartListItem> m_parts;
    QComboBox *m_partCombo, *m_sourceCombo, *m_targetCombo;
    QLineEdit *m_partId, *m_sourceId, *m_sourceIndex, *m_targetId, *m_targetIndex, *m_note;
    QLabel *m_sourceRange, *m_targetRange;
};
