// The station window: the task history, the mode controls and the message
// list of the station driver, with the list's colours and the window's place.
#include "network/StationWindow.h"

#include "network/CellTexts.h"
#include "network/PickAndPlaceDialog.h"
#include "network/StationDriver.h"
#include "platform/core/Cp1252.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/FileDialogSettings.h"
#include "services/AppBoxes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QRadioButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

QString Q(const std::string &text) { return platform::FromCp1252(text); }
QString Text(const char *key) { return Q(cell::LanguageText("CIMDriverForm", key)); }

// Windows colour values (0x00BBGGRR) as the settings file keeps them.
QColor FromColorRef(uint32_t v)
{
    return QColor(int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF));
}
uint32_t ToColorRef(const QColor &c)
{
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

} // namespace

StationWindow::StationWindow(StationDriver &driver, const std::string &cimDataDir, QWidget *parent)
    : QWidget(parent)
    , m_driver(driver)
    , m_cimDataDir(cimDataDir)
{
    setObjectName("StationWindow");
    resize(640, 420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new QToolBar(this);
    layout->addWidget(m_toolbar);
    struct Command
    {
        int id;
        const char *text;
        void (StationWindow::*run)();
    };
    const Command commands[] = {
        {IdSendError, "Send Error", &StationWindow::OnSendError},
        {0, nullptr, nullptr},
        {IdEnterPnp, "Enter P/P command", &StationWindow::OnEnterPickAndPlace},
        {IdSavePnp, "Save P/P commands", nullptr},
        {IdPlayPnp, "Play from P/P file", &StationWindow::OnPlayFromFile},
        {IdClosePnp, "Close P/P file", &StationWindow::OnClosePickAndPlaceFile},
        {0, nullptr, nullptr},
        {IdConnection, "Connection", &StationWindow::OnConnection},
    };
    for (const Command &c : commands) {
        if (!c.id) {
            m_toolbar->addSeparator();
            continue;
        }
        QAction *action = m_toolbar->addAction(QString::fromLatin1(c.text));
        action->setObjectName(QString::number(c.id));
        action->setToolTip(QString::fromLatin1(c.text));
        if (c.run)
            connect(action, &QAction::triggered, this, c.run);
    }
    connect(Action(IdSavePnp), &QAction::triggered, this,
            [this] { m_driver.SavePickAndPlaceCommands(); });

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter, 1);
    auto *view = new QWidget(splitter);
    auto *v = new QVBoxLayout(view);
    v->setContentsMargins(2, 0, 2, 0);
    v->setSpacing(0);
    v->addWidget(new QLabel(Text("OperationMode"), view));
    m_mode = new QComboBox(view);
    m_mode->setObjectName("1013");
    m_mode->addItems({Text("Online"), Text("Simulation"), Text("Standalone")});
    v->addWidget(m_mode);
    m_automatic = new QRadioButton(Text("Automatic"), view);
    m_manual = new QRadioButton(Text("Manual"), view);
    v->addWidget(m_automatic);
    v->addWidget(m_manual);
    v->addSpacing(15);
    v->addWidget(new QLabel(Text("TaskHistory"), view));
    m_history = new QListWidget(view);
    m_history->setObjectName("1020");
    v->addWidget(m_history, 1);
    v->addWidget(new QLabel(Text("CompleteFromFile"), view));
    m_progress = new QProgressBar(view);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    v->addWidget(m_progress);
    v->addSpacing(5);
    m_status = new QLabel(view);
    m_status->setObjectName("1028");
    m_status->setMinimumHeight(30);
    m_status->setWordWrap(true);
    m_status->setStyleSheet("color: rgb(255, 0, 0)");
    v->addWidget(m_status);

    auto *pane = new QWidget(splitter);
    auto *p = new QVBoxLayout(pane);
    p->setContentsMargins(2, 0, 2, 0);
    p->setSpacing(0);
    p->addWidget(new QLabel(Text("Messages"), pane));
    m_messages = new QListWidget(pane);
    m_messages->setObjectName("1030");
    // One line a row: a new line is laid out without measuring the others.
    m_messages->setUniformItemSizes(true);
    m_messages->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *textColour = new QAction("Message Box &Text Color", m_messages);
    textColour->setObjectName(QString::number(IdTextColor));
    auto *background = new QAction("Message Box &Background", m_messages);
    background->setObjectName(QString::number(IdBackground));
    m_messages->addAction(textColour);
    m_messages->addAction(background);
    connect(textColour, &QAction::triggered, this, [this] { ChooseColour(true); });
    connect(background, &QAction::triggered, this, [this] { ChooseColour(false); });
    p->addWidget(m_messages, 1);
    splitter->addWidget(view);
    splitter->addWidget(pane);
    splitter->setSizes({200, 300});

    setWindowTitle(Q(m_driver.Title()));
    connect(&m_driver, &StationDriver::historyChanged, this, &StationWindow::ShowHistory);
    connect(&m_driver, &StationDriver::messagesChanged, this, &StationWindow::ShowMessages);
    connect(&m_driver, &StationDriver::clearMessageSelection, m_messages,
            &QListWidget::clearSelection);
    connect(&m_driver, &StationDriver::linkStatusChanged, this,
            [this](bool info, const QString &text) {
                m_status->setStyleSheet(info ? "color: rgb(0, 0, 255)" : "color: rgb(255, 0, 0)");
                m_status->setText(text);
            });
    connect(&m_driver, &StationDriver::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
    connect(m_history, &QListWidget::currentRowChanged, this,
            [this](int row) { m_driver.SelectHistory(row); });
    connect(m_history, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        m_driver.SelectHistory(m_history->row(item));
        m_driver.CompleteHistoryLine();
    });
    connect(m_mode, &QComboBox::activated, this, &StationWindow::OnModeChanged);
    connect(m_automatic, &QRadioButton::clicked, this, &StationWindow::OnModeChanged);
    connect(m_manual, &QRadioButton::clicked, this, &StationWindow::OnModeChanged);

    ShowModeControls();
    ApplyColours();
    ShowHistory();
    ShowMessages();
    UpdateCommands();
}

StationWindow::~StationWindow() = default;

QAction *StationWindow::Action(int id) const { return findChild<QAction *>(QString::number(id)); }

void StationWindow::ShowModeControls()
{
    const int mode = m_driver.StationMode();
    m_mode->setCurrentIndex(mode == 0 ? 0 : mode <= 2 ? 1 : 2);
    m_automatic->setChecked(mode == 1);
    m_manual->setChecked(mode == 2);
    const bool simulation = mode == 1 || mode == 2;
    m_automatic->setVisible(simulation);
    m_manual->setVisible(simulation);
    m_mode->setEnabled(mode != 4);
}

void StationWindow::OnModeChanged()
{
    const int item = m_mode->currentIndex();
    if (item < 0)
        return;
    if (item == 1) {
        m_automatic->setVisible(true);
        m_manual->setVisible(true);
        if (!m_automatic->isChecked() && !m_manual->isChecked())
            m_automatic->setChecked(true);
        m_driver.ChangeStationMode(m_automatic->isChecked() ? 1 : 2);
    } else {
        m_automatic->setVisible(false);
        m_manual->setVisible(false);
        m_driver.ChangeStationMode(item == 0 ? 0 : 3);
    }
    UpdateCommands();
}

void StationWindow::ShowHistory()
{
    const QSignalBlocker block(m_history);
    m_history->clear();
    for (const std::string &line : m_driver.History())
        m_history->addItem(Q(cell::Printable(line)));
    if (m_driver.SelectedHistory() >= 0 && m_driver.SelectedHistory() < m_history->count())
        m_history->setCurrentRow(m_driver.SelectedHistory());
}

void StationWindow::ShowMessages()
{
    const auto &messages = m_driver.Messages();
    const uint64_t added = m_driver.MessagesAdded();
    if (added < m_shownMessages) { // a new session emptied the log
        m_messages->clear();
        m_shownMessages = 0;
    }
    const size_t fresh = size_t(std::min<uint64_t>(added - m_shownMessages, messages.size()));
    if (fresh == 0)
        return;
    if (fresh >= StationDriver::kMaxMessageLines)
        m_messages->clear();
    for (size_t i = messages.size() - fresh; i < messages.size(); ++i)
        m_messages->addItem(Q(messages[i]));
    m_shownMessages = added;
    // The list keeps what the driver keeps; the oldest rows go.
    while (size_t(m_messages->count()) > StationDriver::kMaxMessageLines)
        delete m_messages->takeItem(0);
    m_messages->setCurrentRow(m_messages->count() - 1);
}

void StationWindow::UpdateCommands()
{
    const int mode = m_driver.StationMode();
    const bool standalone = mode == 3 || mode == 4;
    Action(IdEnterPnp)->setEnabled(standalone && !m_dialogOpen);
    Action(IdSavePnp)->setEnabled(standalone && !IsReplaying());
    Action(IdPlayPnp)->setEnabled(standalone);
    Action(IdClosePnp)->setEnabled(standalone && IsReplaying());
    Action(IdSendError)->setEnabled(!(mode == 4 || (mode == 3 && !m_driver.EnableTcpIp())));
    Action(IdConnection)->setEnabled(mode == 3);
}

void StationWindow::OnSendError()
{
    QApplication::beep();
    m_driver.SendManualError();
}

void StationWindow::OnEnterPickAndPlace()
{
    m_dialogOpen = true;
    UpdateCommands();
    CPCPLCSingle dialog(m_driver, m_driver.SettingsPath(), m_cimDataDir, this);
    dialog.exec();
    m_dialogOpen = false;
    UpdateCommands();
}

void StationWindow::OnPlayFromFile()
{
    if (!m_replay) {
        auto file = std::make_unique<std::ifstream>(m_driver.CommandFilePath());
        if (!*file) {
            AppMessageBox("Pick and Place File not found.\nMake sure you have saved the "
                          "protocol.\n",
                          "Error", BoxIcon::Stop);
            return;
        }
        m_driver.ClearHistory();
        std::string line;
        int total = 0;
        while (std::getline(*file, line))
            total += line.find_first_not_of(" \t\r") != std::string::npos;
        m_replay = std::make_unique<std::ifstream>(m_driver.CommandFilePath());
        m_replayCurrent = 0;
        m_replayTotal = total;
        m_progress->setValue(0);
    }
    std::string program, id, parameters;
    *m_replay >> program >> id >> parameters;
    if (m_replayCurrent < m_replayTotal) {
        ++m_replayCurrent;
        m_progress->setValue(m_replayCurrent * 100 / m_replayTotal);
        cell::TaskRecord &task = m_driver.CurrentTask();
        task.SetTaskId(int32_t(std::strtol(id.c_str(), nullptr, 10)));
        task.SetProgram(program.substr(0, 5));
        task.SetParameterCount(6);
        task.SetParameters(parameters.substr(0, 79));
        UpdateCommands();
        m_driver.OnTaskMessage(nullptr);
    } else {
        EndReplay();
        QApplication::beep();
    }
    UpdateCommands();
}

void StationWindow::EndReplay()
{
    m_replay.reset();
    m_replayCurrent = m_replayTotal = 0;
    m_progress->setValue(0);
}

void StationWindow::OnClosePickAndPlaceFile()
{
    EndReplay();
    m_driver.DeleteCommandFile();
    QApplication::beep();
    UpdateCommands();
}

void StationWindow::OnConnection()
{
    QDialog dialog(this);
    dialog.setWindowTitle("TCP/IP Status");
    auto *layout = new QVBoxLayout(&dialog);
    auto *enable = new QCheckBox("Enable TCP/IP", &dialog);
    enable->setObjectName("1033");
    enable->setChecked(m_driver.EnableTcpIp());
    layout->addWidget(enable);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() == QDialog::Accepted)
        m_driver.SetEnableTcpIp(enable->isChecked());
    UpdateCommands();
}

void StationWindow::ApplyColours()
{
    const std::string settings = m_driver.SettingsPath();
    const int64_t background = ini::ReadInt(settings, "WINCOLOR", "BACKGROUND", 0);
    const int64_t text = ini::ReadInt(settings, "WINCOLOR", "TEXTCOLOR", 0);
    QPalette palette = m_messages->palette();
    if (background != 0)
        palette.setColor(QPalette::Base, FromColorRef(uint32_t(background)));
    palette.setColor(QPalette::Text, FromColorRef(uint32_t(text)));
    ShowColours(palette);
}

void StationWindow::ShowColours(const QPalette &palette)
{
    m_messages->setPalette(palette);
    // The application's style sheet paints over a palette: the list's own
    // sheet is what shows.
    m_messages->setStyleSheet(
        QStringLiteral("QListWidget { background-color: %1; color: %2; }")
            .arg(palette.color(QPalette::Base).name(), palette.color(QPalette::Text).name()));
}

void StationWindow::ChooseColour(bool text)
{
    const QPalette::ColorRole role = text ? QPalette::Text : QPalette::Base;
    // The dialog keeps its own colours in Qt's settings.
    platform::SayFileDialogSettingsProblem(QCoreApplication::applicationName().toStdString());
    const QColor colour = QColorDialog::getColor(m_messages->palette().color(role), this);
    if (!colour.isValid())
        return;
    QPalette palette = m_messages->palette();
    palette.setColor(role, colour);
    ShowColours(palette);
    errno = 0;
    if (!ini::WriteString(m_driver.SettingsPath(), "WINCOLOR", text ? "TEXTCOLOR" : "BACKGROUND",
                          std::to_string(ToColorRef(colour)))) {
        // The list keeps the colour for this session; the next start would
        // show the old one without a word.
        AppMessageBox(cell::Format(cell::LanguageText("CIMDriverForm", "ColourNotSaved"),
                                   {paths::ForMessage(m_driver.SettingsPath()),
                                    std::string(std::strerror(errno != 0 ? errno : EIO))}),
                      "", BoxIcon::Warning);
    }
}

void StationWindow::SavePlacement()
{
    const std::string profile = m_driver.ProfilePath();
    if (profile.empty())
        return;
    // The frame around the window when it lives in the main window's area.
    QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
    const QRect r = frame->isWindow() && frame->normalGeometry().isValid() ? frame->normalGeometry()
                                                                           : frame->geometry();
    const unsigned show = frame->isMinimized() ? 2u : frame->isMaximized() ? 3u : 1u;
    // Flags, show command, minimised and maximised corners (none), then the
    // normal rectangle's left, top, right and bottom.
    char text[128];
    std::snprintf(text, sizeof text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", 0u, show, -1, -1, -1, -1,
                  r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    errno = 0;
    if (!ini::WriteString(profile, "Settings", "DKL" + std::to_string(m_driver.StationNumber()),
                          text)) {
        // Only the window's look is lost, at the close: a line in the
        // station's log rather than a box.
        m_driver.AddLogLine(cell::Format(
            cell::LanguageText("CIMDriverForm", "PlacementNotSaved"),
            {paths::ForMessage(profile), std::string(std::strerror(errno != 0 ? errno : EIO))}));
    }
}

void StationWindow::closeEvent(QCloseEvent *event)
{
    // Saved at the first close of the shut-down: the main window does not
    // wait for the off delay, and the window goes with it.
    if (m_driver.IsShuttingDown())
        SavePlacement();
    if (m_driver.OnClose()) {
        EndReplay();
        event->accept();
        return;
    }
    event->ignore();
    // While the program runs a close only hides the window, with the frame
    // around it in the main window (the cell-manager screen shows it again);
    // at shut-down it waits for the off delay, after which the driver closes it.
    if (!m_driver.IsShuttingDown()) {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
            frame->hide();
        hide();
    }
}
