// The station-driver window and the pick-and-place dialog over a driver with
// a recorded host.
#include "CellNetworkFakeHost.h"
#include "CellNetworkSupport.h"
#include "CellStationSimulator.h"
#include "network/PickAndPlaceDialog.h"
#include "network/StationDriver.h"
#include "network/StationWindow.h"
#include "platform/core/MessageBoxService.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using Sim = CellStationSimulator;

namespace {

// Drives the station window and the pick-and-place dialog through their widgets and checks what
// reaches the driver's history, the fake host, the simulated station and the message boxes. SetUp
// prepares the settings, a part table and a listening simulator, but builds no driver. A test
// first adjusts settings or the station number, then calls Make, which creates the driver and the
// window on it. The window refers to the driver and the driver to the host, so they must go in the
// order window, driver, host.
class StationWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Widgets need a QApplication; this one is created once and shared by the tests of the
        // process.
        celltest::App();
        // Answers each box at once with 1, so no modal box stops a test, and keeps its text for
        // the checks. The lambda holds this fixture's address, which is why TearDown replaces it.
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.push_back(r.text);
            return 1;
        });
        const std::string root = dir.path().toStdString();
        QDir(dir.path()).mkpath("RUN");
        QDir(dir.path()).mkpath("SETUP");
        QDir(dir.path()).mkpath("DATA");
        host.folder = root + "/RUN/";
        host.mapIni = root + "/SETUP/MAP.INI";
        // A station number whose listening port (number + 700) is free:
        // other test programs may run stations at the same time.
        {
            // Port 0 lets the system choose a free port; the station number is that port less the
            // base, so port 40700 gives station 40000. The probe closes at the end of the block,
            // leaving the port free for the driver.
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::AnyIPv4, 0));
            host.table[0] = probe.serverPort() - StationDriver::kStationNumberBase;
        }
        // The simulator must be started before its port is written to the settings below, and both
        // come before Make builds the driver.
        ASSERT_TRUE(station.Start());
        ini::WriteString(host.mapIni, "COMMMANAGER", "RemoteIP", "127.0.0.1");
        ini::WriteString(host.mapIni, "COMMMANAGER", "RemotePort", std::to_string(station.Port()));
        const std::string settings = host.SettingsPath();
        // Three entries with the second one blank: the dialog test expects that gap to be left out
        // of the device list. In "CONV 5 6" the 5 is the device id and the 6 its highest index.
        ini::WriteString(settings, "DKLDriverDefinitions", "PNP_DevNumber", "3");
        ini::WriteString(settings, "DKLDriverDefinitions", "PNP_Device1", "CONV 5 6");
        ini::WriteString(settings, "DKLDriverDefinitions", "PNP_Device2", "");
        ini::WriteString(settings, "DKLDriverDefinitions", "PNP_Device3", "TABLE 7 1");
        celltest::WriteFile(
            root + "/DATA/PART_DEF.DBF",
            celltest::DbfBytes({{"PART", 20}, {"ID", 4}},
                               {{"GEAR", "3"}, {"SHAFT", "4"}, {"LAST PART", "9"}}));
        cimData = root + "/DATA";
    }
    void TearDown() override
    {
        // The window goes first because it was built on a reference to the driver. The empty
        // backend then drops the lambda that points into this fixture.
        window.reset();
        driver.reset();
        platform::MessageBoxService::instance().setBackend({});
    }
    // Builds driver and window for one operation mode. On a second call in the same test the old
    // window must be reset first: assigning the new driver destroys the old one, which the old
    // window still refers to.
    void Make(int mode)
    {
        // Set before the driver and the window exist, so that both start in this mode.
        host.mode = mode;
        driver = std::make_unique<StationDriver>(host);
        driver->InitStation();
        window = std::make_unique<StationWindow>(*driver, cimData);
        window->resize(700, 450);
        window->show();
    }

    // Members are destroyed in reverse order, so the window goes before the driver, the driver
    // before the host, and the scratch folder last. Keep this order when adding members.
    QTemporaryDir dir;
    FakeHost host;
    Sim station;
    std::string cimData;
    std::unique_ptr<StationDriver> driver;
    std::unique_ptr<StationWindow> window;
    std::vector<std::string> boxes;
};

// Three combo entries cover modes 0 to 3: entry 0 is mode 0, entry 1 is mode 1 or 2 depending on
// the Automatic and Manual buttons, and entry 2 is mode 3. In mode 4 the combo is locked.
TEST_F(StationWindowTest, OperationModeControls)
{
    Make(1);
    EXPECT_EQ(window->ModeCombo()->currentIndex(), 1);
    EXPECT_TRUE(window->Automatic()->isChecked());
    EXPECT_FALSE(window->Action(StationWindow::IdEnterPnp)->isEnabled());
    window->Manual()->click();
    EXPECT_EQ(host.mode, 2);
    window->ModeCombo()->setCurrentIndex(2);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it to run the window's handler.
    emit window->ModeCombo()->activated(2);
    EXPECT_EQ(host.mode, 3);
    EXPECT_FALSE(window->Automatic()->isVisible());
    EXPECT_TRUE(window->Action(StationWindow::IdEnterPnp)->isEnabled());
    EXPECT_TRUE(window->Action(StationWindow::IdConnection)->isEnabled());
    EXPECT_FALSE(window->Action(StationWindow::IdSendError)->isEnabled())
        << "standalone without Enable TCP/IP";
    window->ModeCombo()->setCurrentIndex(0);
    emit window->ModeCombo()->activated(0);
    EXPECT_EQ(host.mode, 0);
    // Make replaces the driver, so the window built on the old one has to go first.
    window.reset();
    Make(4);
    EXPECT_FALSE(window->ModeCombo()->isEnabled());
}

TEST_F(StationWindowTest, SimulatedCompletionDoesNotBlock)
{
    Make(2);
    driver->CurrentTask().SetTaskId(40);
    driver->CurrentTask().SetProgram("PCPLC");
    driver->CurrentTask().SetParameterCount(6);
    driver->CurrentTask().SetParameters("1,2,3,4,5,0");
    // Without a task argument the driver works on CurrentTask(), which was filled in above; the
    // history then shows one entry.
    driver->OnTaskMessage(nullptr);
    ASSERT_TRUE(station.WaitForFrames(0, 0));
    ASSERT_EQ(window->HistoryList()->count(), 1);
    // Started before the double click, so that the time measured covers the whole way to the last
    // frame.
    QElapsedTimer t;
    t.start();
    emit window->HistoryList()->itemDoubleClicked(window->HistoryList()->item(0));
    // A handler that waited for END on the GUI thread would have sent it
    // before returning; a timer cannot send it while the event loop stands.
    EXPECT_FALSE(station.WaitForFrames(3, 1000)) << "no wait on the GUI thread";
    // START (when the task arrived), FINISH, then END more than a second later.
    ASSERT_TRUE(celltest::RunUntil([&] { return station.Frames().size() >= 3; }, 60000));
    // Index 0 is the START sent on arrival, so FINISH is expected at 1 and END at 2.
    const auto frames = station.Frames();
    EXPECT_EQ(frames[1].idwm, 2529);
    EXPECT_EQ(frames[2].idwm, 2527);
    EXPECT_GT(t.elapsed(), 1000);
}

// Each OnPlayFromFile call sends one task of the file, and the call after the last one ends the
// replay. The empty line in the file is no step of its own: three tasks give a progress of 33, 66
// and 100 in whole numbers.
TEST_F(StationWindowTest, ReplayFromThePickAndPlaceFile)
{
    Make(3);
    celltest::WriteFile(driver->CommandFilePath(),
                        "PCPLC 1 1,2,1,3,1,0\n\nPCPLC 2 1,2,1,3,2,0\nPCPLC 3 1,2,1,3,3,0\n");
    for (int step = 1; step <= 3; ++step) {
        window->OnPlayFromFile();
        EXPECT_TRUE(window->IsReplaying());
        EXPECT_EQ(window->HistoryList()->count(), step);
        EXPECT_EQ(window->Progress()->value(), step * 100 / 3);
        EXPECT_FALSE(window->Action(StationWindow::IdSavePnp)->isEnabled());
        EXPECT_TRUE(window->Action(StationWindow::IdClosePnp)->isEnabled());
    }
    EXPECT_EQ(driver->History().back(), "PP PCPLC ID=3 \"1,2,1,3,3,0\"");
    // The fourth call finds no task left: it sends nothing, keeps the three list entries and sets
    // the progress back to 0.
    window->OnPlayFromFile();
    EXPECT_FALSE(window->IsReplaying());
    EXPECT_EQ(window->HistoryList()->count(), 3);
    EXPECT_EQ(window->Progress()->value(), 0);

    // Removed only after the replay has ended, so the next call has to open the file again and
    // reports that it is missing.
    QFile::remove(QString::fromStdString(driver->CommandFilePath()));
    window->OnPlayFromFile();
    ASSERT_FALSE(boxes.empty());
    // rfind with position 0 tests for a prefix; whatever the box says after it is not compared.
    EXPECT_EQ(boxes.back().rfind("Pick and Place File not found.", 0), 0u);
}

TEST_F(StationWindowTest, LinkStatusColours)
{
    Make(0);
    driver->LinkStatus(true, "Message was sent");
    EXPECT_EQ(window->StatusLine()->text(), "Message was sent");
    // The colour is looked up as text in the style sheet: blue for a good status, red for a failed
    // one.
    EXPECT_NE(window->StatusLine()->styleSheet().indexOf("0, 0, 255"), -1);
    driver->LinkStatus(false, "Cannot connect");
    EXPECT_NE(window->StatusLine()->styleSheet().indexOf("255, 0, 0"), -1);
}

TEST_F(StationWindowTest, PickAndPlaceDialog)
{
    Make(3);
    CPCPLCSingle dialog(*driver, host.SettingsPath(), cimData);
    const auto &devices = dialog.Devices();
    ASSERT_EQ(devices.size(), 3u) << "the blank entry, CONV and TABLE";
    const auto &parts = dialog.Parts();
    // The part list is framed by a blank entry at index 0 and TEMPLATE with part id 0 at the end,
    // so the table's three records stand at 1 to 3.
    ASSERT_EQ(parts.size(), 5u) << "blank, the three parts, TEMPLATE";
    EXPECT_EQ(parts[3].name, "LAST PART") << "the last record is listed too";
    EXPECT_EQ(parts[4].partId, 0);

    QComboBox *source = dialog.Combo(CPCPLCSingle::IdSourceCombo);
    // Index 1 is CONV, "5 6" in the settings: choosing it fills in id 5 and index 6 and shows the
    // range "1 - 6".
    source->setCurrentIndex(1);
    emit source->activated(1);
    EXPECT_EQ(dialog.Edit(CPCPLCSingle::IdSourceId)->text(), "5");
    EXPECT_EQ(dialog.Edit(CPCPLCSingle::IdSourceIndex)->text(), "6");
    EXPECT_EQ(dialog.Range(CPCPLCSingle::IdSourceRange)->text(), "1 - 6");
    QComboBox *target = dialog.Combo(CPCPLCSingle::IdTargetCombo);
    // Index 2 is TABLE, "7 1" in the settings. With a single place the range reads "1", not "1 -
    // 1".
    emit target->activated(2);
    EXPECT_EQ(dialog.Range(CPCPLCSingle::IdTargetRange)->text(), "1");

    // The other direction: a typed id selects its device in the combo. Id 7 is TABLE; 99 belongs
    // to no device and falls back to the blank entry, whose text is one space.
    dialog.Edit(CPCPLCSingle::IdSourceId)->setText("7");
    dialog.ShowEntryOfId(CPCPLCSingle::IdSourceCombo);
    EXPECT_EQ(source->currentText(), "TABLE");
    dialog.Edit(CPCPLCSingle::IdSourceId)->setText("99");
    dialog.ShowEntryOfId(CPCPLCSingle::IdSourceCombo);
    EXPECT_EQ(source->currentText(), " ");

    // Listed in the order in which the values appear in the parameter text: part, source id and
    // index, target id and index, note, giving "3,5,2,7,1,0".
    const struct
    {
        int id;
        const char *text;
    } edits[] = {{CPCPLCSingle::IdPartId, "3"},      {CPCPLCSingle::IdSourceId, "5"},
                 {CPCPLCSingle::IdSourceIndex, "2"}, {CPCPLCSingle::IdTargetId, "7"},
                 {CPCPLCSingle::IdTargetIndex, "1"}, {CPCPLCSingle::IdNote, "0"}};
    for (const auto &e : edits)
        dialog.Edit(e.id)->setText(e.text);
    dialog.accept();
    // The first task id of a station is its number times 10000. Even the highest port, 65535,
    // gives station 64835 and id 648350000, which still fits a 32-bit int.
    EXPECT_EQ(driver->History().back(),
              "PP PCPLC ID=" + std::to_string(host.table[0] * 10000) + " \"3,5,2,7,1,0\"");
    ASSERT_EQ(host.atTop.size(), 1u);
}

// Numbers typed into the pick-and-place dialog opened by the window's
// command, as the operator enters a task: digits of other scripts were kept
// out by the key filter, so the field stayed empty and the task read 0; a
// sign alone was sent as it stood. Each is now taken as typed or refused with
// a word, and nothing is sent.
TEST_F(StationWindowTest, PickAndPlaceNumbersAreTakenAsTypedOrRefused)
{
    Make(3);
    // Sends each character as a key press with key code 0 and the character as its text, so digits
    // that no key code stands for reach the field the way typed input does. setText would bypass
    // the field's input filter.
    const auto type = [](QLineEdit *edit, const QString &text) {
        edit->setFocus();
        edit->selectAll();
        edit->del();
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    };
    struct Case
    {
        QString source;
        const char *sent; // nullptr: refused
    };
    // Digits of other scripts are sent as ASCII digits and a plus sign is dropped. Of the eight
    // digits 1 to 8 the field takes seven, hence 1234567. A sign without digits is refused, both
    // the ASCII minus and U+2212.
    const Case cases[] = {
        {QStringLiteral("\u0665"), "\"3,5,2,7,1,0\""}, // Arabic-Indic 5
        {QStringLiteral("\uFF17"), "\"3,7,2,7,1,0\""}, // fullwidth 7
        {QStringLiteral("+5"), "\"3,5,2,7,1,0\""},
        {QStringLiteral("\u06F1\u06F2\u06F3\u06F4\u06F5\u06F6\u06F7\u06F8"),
         "\"3,1234567,2,7,1,0\""},
        {QStringLiteral("-"), nullptr},
        {QStringLiteral("\u2212"), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        // Emptied for each case, so that a refusal can be checked as exactly one box.
        boxes.clear();
        const size_t sentBefore = driver->History().size();
        QString shownSource;
        bool stayedOpen = false;
        // Has to be queued before the command is triggered: trigger() returns only when the modal
        // dialog has closed, and the timer fires in the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<CPCPLCSingle *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            type(dialog->Edit(CPCPLCSingle::IdPartId), QStringLiteral("3"));
            type(dialog->Edit(CPCPLCSingle::IdSourceId), c.source);
            type(dialog->Edit(CPCPLCSingle::IdSourceIndex), QStringLiteral("2"));
            type(dialog->Edit(CPCPLCSingle::IdTargetId), QStringLiteral("7"));
            type(dialog->Edit(CPCPLCSingle::IdTargetIndex), QStringLiteral("1"));
            type(dialog->Edit(CPCPLCSingle::IdNote), QStringLiteral("0"));
            dialog->ShowEntryOfId(CPCPLCSingle::IdSourceCombo);
            // Read before OK is clicked, because an accepted dialog closes and cannot be asked
            // afterwards.
            shownSource = dialog->Combo(CPCPLCSingle::IdSourceCombo)->currentText();
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            ASSERT_NE(buttons, nullptr);
            buttons->button(QDialogButtonBox::Ok)->click();
            // Still visible after OK means the input was refused. The dialog is then rejected by
            // hand, or trigger() would not return and the test would hang.
            stayedOpen = dialog->isVisible();
            if (stayedOpen)
                dialog->reject();
        });
        window->Action(StationWindow::IdEnterPnp)->trigger();
        if (c.sent) {
            EXPECT_FALSE(stayedOpen);
            EXPECT_TRUE(boxes.empty()) << boxes.front();
            ASSERT_EQ(driver->History().size(), sentBefore + 1);
            const std::string &sent = driver->History().back();
            // Only the end of the entry is compared, since the task id before it differs from case
            // to case.
            EXPECT_EQ(sent.substr(sent.size() - std::strlen(c.sent)), c.sent) << sent;
            // Picks the cases whose source id became 5, the id of CONV; the results with 7 and
            // 1234567 do not contain ",5,".
            if (std::string(c.sent).find(",5,") != std::string::npos) {
                EXPECT_EQ(shownSource, "CONV") << "the source combo shows the device of the id";
            }
        } else {
            EXPECT_TRUE(stayedOpen);
            ASSERT_EQ(boxes.size(), 1u);
            // The field's label (its key where no language file is loaded).
            EXPECT_NE(boxes[0].find("Source"), std::string::npos) << boxes[0];
            // A refused entry must leave the history as long as it was before.
            EXPECT_EQ(driver->History().size(), sentBefore) << driver->History().back();
        }
    }
}

TEST_F(StationWindowTest, Screenshot)
{
    // Runs only on request: without a folder in the environment the test is skipped, not failed.
    const QByteArray folder = qgetenv("KESTRANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "KESTRANE_SCREENSHOT_DIR not set";
    Make(3);
    for (int i = 1; i <= 3; ++i) {
        driver->CurrentTask().SetTaskId(100 + i);
        driver->CurrentTask().SetProgram(i == 2 ? "PCPLC" : "DRILL");
        driver->CurrentTask().SetParameterCount(2);
        driver->CurrentTask().SetParameters(i == 2 ? "3,5,1,7,1,0" : "12,4");
        driver->OnTaskMessage(nullptr);
    }
    driver->LinkStatus(true, "Message was sent");
    // Gives the event loop time to lay out and paint before the picture is taken.
    celltest::RunFor(300);
    window->grab().save(QString::fromLatin1(folder) + "/station-window.png");
    CPCPLCSingle dialog(*driver, host.SettingsPath(), cimData);
    dialog.show();
    celltest::RunFor(300);
    dialog.grab().save(QString::fromLatin1(folder) + "/pick-and-place.png");
}

} // namespace

namespace {

// A manager that keeps sending: the log and its list keep the newest lines
// only (the protocol file has them all), and the newest is selected.
TEST_F(StationWindowTest, TheLogKeepsItsNewestLinesFromABusyPeer)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // This port replaces the number chosen in SetUp and must be set before Make. The probe is
    // closed first so that the driver can listen there.
    const uint16_t listen = probe.serverPort();
    probe.close();
    host.table[0] = listen - StationDriver::kStationNumberBase;
    Make(0);
    // At two lines a frame, 520 frames make 1040 log lines, meant to pass the limit so that old
    // lines have to be dropped.
    constexpr int kFrames = 520; // each logs its data and that it was dropped
    std::atomic<int> sent{0};
    // Sends from a second thread, so the GUI thread can keep running the event loop while the
    // frames arrive. The counter is atomic because both threads use it.
    std::thread manager([&] {
        for (int i = 0; i < kFrames; ++i)
            sent += Sim::Send(listen, Sim::MakeFrame(0x10, "line " + std::to_string(i)));
    });
    const std::string last = "line " + std::to_string(kFrames - 1);
    const bool arrived = celltest::RunUntil(
        [&] {
            const auto &log = driver->Messages();
            return std::find(log.begin(), log.end(), last) != log.end();
        },
        30000);
    // Joined before the assertion: a failed ASSERT_TRUE returns from the test, and destroying a
    // thread that was not joined ends the whole program.
    manager.join();
    ASSERT_TRUE(arrived) << sent << " frames sent";
    celltest::RunFor(100);
    EXPECT_GT(driver->MessagesAdded(), uint64_t(StationDriver::kMaxMessageLines));
    EXPECT_EQ(driver->Messages().size(), StationDriver::kMaxMessageLines);
    QListWidget *list = window->MessageList();
    ASSERT_EQ(size_t(list->count()), StationDriver::kMaxMessageLines);
    EXPECT_EQ(list->currentRow(), list->count() - 1);
    // First, middle and last row are compared with the same index of the log, which shows that the
    // list and the log drop their oldest lines in step.
    for (int row : {0, list->count() / 2, list->count() - 1})
        EXPECT_EQ(list->item(row)->text().toStdString(), driver->Messages()[size_t(row)]) << row;
}

TEST_F(StationWindowTest, PlacementIsKeptWhenTheWindowCloses)
{
    // With an off delay the main window goes before the delay ends, and the
    // station window with it: the first close of the shut-down saves.
    for (const char *delay : {"0", "5"}) {
        SCOPED_TRACE(delay);
        ini::WriteString(host.SettingsPath(), "Networking", "OffDelay", delay);
        const std::string knot = "DKL" + std::to_string(host.table[0]);
        // Clears the entry, so the second pass cannot succeed on the text saved by the first.
        ini::WriteString(host.ProfilePath(), "Settings", knot, "");
        host.shuttingDown = false;
        Make(3);
        window->setGeometry(40, 30, 640, 420);
        celltest::RunFor(50);
        // Taken before closing, and used instead of the requested numbers because the window
        // system may place the window differently.
        const QRect r = window->normalGeometry();
        host.shuttingDown = true;
        // With delay 0 the close is accepted; with 5 it is refused for now, yet the placement must
        // already be saved in both cases.
        EXPECT_EQ(window->close(), std::string(delay) == "0");
        // The last four numbers are left, top, right and bottom, with right as left plus width;
        // QRect::right() would be one less. A window left at 40, 30 with 640 x 420 is saved as
        // "0,1,-1,-1,-1,-1,40,30,680,450".
        EXPECT_EQ(ini::ReadString(host.ProfilePath(), "Settings", knot),
                  "0,1,-1,-1,-1,-1," + std::to_string(r.left()) + "," + std::to_string(r.top())
                      + "," + std::to_string(r.left() + r.width()) + ","
                      + std::to_string(r.top() + r.height()));
        window.reset();
        driver.reset();
    }
}

// A station's task ids reach eight digits (station number x 10000): Save P/P
// writes them whole, and the replay gives them back unchanged.
TEST_F(StationWindowTest, SavedPickAndPlaceTasksKeepTheirWholeIds)
{
    Make(3);
    // The two ids differ in their last digit alone, so an id cut short or rounded would show up in
    // the file.
    for (int32_t id : {87110000, 87110001}) {
        cell::TaskRecord task;
        task.SetTaskId(id);
        task.SetParameterCount(6);
        task.SetProgram("PCPLC");
        task.SetParameters("1,2,1,3,1,0");
        driver->OnTaskMessage(&task);
    }
    window->Action(StationWindow::IdSavePnp)->trigger();
    EXPECT_EQ(celltest::ReadFile(driver->CommandFilePath()),
              "PCPLC 87110000 1,2,1,3,1,0\nPCPLC 87110001 1,2,1,3,1,0\n");
    // Emptied so that the last entry checked below can come only from the replay, whose first step
    // is the first line of the file.
    driver->ClearHistory();
    window->OnPlayFromFile();
    ASSERT_FALSE(driver->History().empty());
    EXPECT_EQ(driver->History().back(), "PP PCPLC ID=87110000 \"1,2,1,3,1,0\"");
}

// Typed into a field, the separator of the task's parameter text is
// refused: "7,7" in Part ID cannot shift the fields after it.
TEST_F(StationWindowTest, PickAndPlaceFieldsTakeOnlyTheirNumber)
{
    Make(3);
    CPCPLCSingle dialog(*driver, host.SettingsPath(), cimData);
    const struct
    {
        int id;
        const char *typed;
        const char *kept;
    } fields[] = {
        {CPCPLCSingle::IdPartId, "7,7", "77"},     {CPCPLCSingle::IdSourceId, "5x;", "5"},
        {CPCPLCSingle::IdSourceIndex, "-2", "-2"}, {CPCPLCSingle::IdTargetId, "7 7", "7 "},
        {CPCPLCSingle::IdTargetIndex, "1,", "1"},  {CPCPLCSingle::IdNote, "\"0\"", "0"},
    };
    // Typed as key clicks because the filter acts on input, not on setText. Refused characters are
    // skipped and the rest is kept: "7,7" becomes "77". In "7 7" the space is taken, but no digit
    // after it.
    for (const auto &f : fields) {
        QLineEdit *edit = dialog.Edit(f.id);
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(f.typed));
        EXPECT_EQ(edit->text().toStdString(), f.kept) << f.typed;
    }
    // The space left behind the target id does not reach the task: "7 " is sent as 7, while the
    // negative index -2 goes out as typed.
    dialog.accept();
    EXPECT_EQ(driver->History().back(),
              "PP PCPLC ID=" + std::to_string(host.table[0] * 10000) + " \"77,5,-2,7,1,0\"");
}

// The message list's colours show under the program's own style sheet.
TEST_F(StationWindowTest, MessageBoxColoursShow)
{
    // The style sheet belongs to the application and outlives this test, so it is put back before
    // the first assertion that could leave the test early.
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("QMainWindow, QMdiArea { background: #f3f3f3; }"
                                       "QMenu { background: #f3f3f3; }"));
    // A Windows colour value holds red in its lowest byte: 0x00FFFF is red 255, green 255, blue 0.
    // Read as RGB it would come out as cyan.
    ini::WriteString(host.SettingsPath(), "WINCOLOR", "BACKGROUND",
                     std::to_string(0x00FFFF)); // yellow as a Windows colour value
    Make(3);
    celltest::RunFor(50);
    QWidget *viewport = window->MessageList()->viewport();
    const QImage shot = viewport->grab().toImage();
    qApp->setStyleSheet(before);
    ASSERT_FALSE(shot.isNull());
    // Sampled four pixels in from the lower right corner, where the background shows and no text
    // of a line is expected.
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 4, shot.height() - 4)), QColor(255, 255, 0));
}

} // namespace
