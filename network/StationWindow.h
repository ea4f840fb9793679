#pragma once
// The station-driver window: a toolbar, the station-driver view (operation
// mode, task history, replay progress, link status) and the message pane
// with the driver's log lines. It shows and steers a StationDriver.
#include <QWidget>

#include <fstream>
#include <memory>
#include <string>

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QListWidget;
class QPalette;
class QProgressBar;
class QRadioButton;
class QToolBar;
class StationDriver;

class StationWindow final : public QWidget
{
    Q_OBJECT
public:
    enum {
        IdSendError = 33007,
        IdEnterPnp = 32999,
        IdSavePnp = 33001,
        IdPlayPnp = 33000,
        IdClosePnp = 33002,
        IdConnection = 33014,
        IdTextColor = 32781,
        IdBackground = 32780
    };

    StationWindow(StationDriver &driver, const std::string &cimDataDir, QWidget *parent = nullptr);
    ~StationWindow() override;

    StationDriver &Driver() { return m_driver; }
    QAction *Action(int id) const;
    QComboBox *ModeCombo() const { return m_mode; }
    QListWidget *HistoryList() const { return m_history; }
    QListWidget *MessageList() const { return m_messages; }
    QLabel *StatusLine() const { return m_status; }
    QProgressBar *Progress() const { return m_progress; }
    QRadioButton *Automatic() const { return m_automatic; }
    QRadioButton *Manual() const { return m_manual; }

    // The commands, as the toolbar runs them.
    void OnSendError();
    void OnEnterPickAndPlace();
    void OnPlayFromFile();
    void OnClosePickAndPlaceFile();
    void OnConnection();
    void OnModeChanged();
    bool IsReplaying() const { return m_replay != nullptr; }
    void UpdateCommands();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The window's placement under "DKL" and the station number in the
    // [Settings] of the program's own settings file.
    void SavePlacement();
    void ShowHistory();
    void ShowMessages();
    void ShowModeControls();
    void EndReplay();
    void ApplyColours();
    void ChooseColour(bool text);
    void ShowColours(const QPalette &palette);

    StationDriver &m_driver;
    std::string m_cimDataDir;
    QToolBar *m_toolbar = nullptr;
    QComboBox *m_mode = nullptr;
    QRadioButton *m_automatic = nullptr;
    QRadioButton *m_manual = nullptr;
    QListWidget *m_history = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QListWidget *m_messages = nullptr;
    uint64_t m_shownMessages = 0; // driver lines already in the list
    bool m_dialogOpen = false;
    std::unique_ptr<std::ifstream> m_replay;
    int m_replayCurrent = 0;
    int m_replayTotal = 0;
};
