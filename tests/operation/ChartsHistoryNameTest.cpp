// The history file named in Chart Options, in a folder whose name is not
// ASCII: a typed name is recorded to that file, a browsed one is shown and
// asked about as it is on disk (an existing file is never truncated without
// the question), and a file that cannot be made is named in its box. The
// History command's dialog starts in the documents folder.
#include "../mainframe/FrameTestSupport.h"
#include "../mainframe/RealDriverPacing.h"
#include "../common/EventLoopWait.h"
#include "../common/FileDialogPick.h"
#include "../common/ReaderRescue.h"

#include "operation/ChartsDialogs.h"
#include "operation/ChartsFrame.h"
#include "operation/ChartsView.h"
#include "platform/core/MessageBoxService.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

constexpr int kOptions = 32938;

std::string Slurp(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

CDlgChartsProp *OpenOptions()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CDlgChartsProp *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

QFileDialog *OpenFileDialog() { return test_support::OpenQtFileDialog(); }

// Queued, so that a button that opens a modal window runs from the event
// loop and not inside the caller.
void Click(QAbstractButton *button)
{
    QTimer::singleShot(0, button, [button] { button->click(); });
}

class ChartsHistoryNameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        // Questions are answered No: the answer that must keep a file.
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.push_back(r.text);
            return r.buttons == platform::BoxButtons::YesNo ? int(platform::IDNO)
                                                            : int(platform::IDOK);
        });
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(real_driver::StartedInSimulation(*frame)) << "the driver did not start";
        boxes.clear();
        // The charts belong to the maker's controller.
        g_iniService->Settings().usingHalvornexRobotController = 1;
        ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
        charts = frame->findChild<CChartsFrame *>();
        ASSERT_NE(charts, nullptr);
        folder = fs::path(home.path()) / "Verlauf \xc3\xbc \xc3\xa9";
        fs::create_directories(folder);
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    }
    void TearDown() override
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
        if (charts)
            charts->OnStopChart();
        platform::MessageBoxService::instance().setBackend({});
    }

    // Runs the Options command; `step` is called on every turn of the event
    // loop while the dialog is open, with the dialog, until it returns true.
    bool RunOptions(const std::function<bool(CDlgChartsProp &)> &step)
    {
        bool finished = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (CDlgChartsProp *d = OpenOptions(); d && !finished && !OpenFileDialog())
                finished = step(*d);
        });
        driver.start(20);
        charts->action(kOptions)->trigger();
        driver.stop();
        return finished;
    }

    static QLineEdit *NameEdit(CDlgChartsProp &d) { return d.findChild<QLineEdit *>("1045"); }
    static QAbstractButton *Button(CDlgChartsProp &d, QDialogButtonBox::StandardButton which)
    {
        return d.findChild<QDialogButtonBox *>()->button(which);
    }

    HermeticHome home;
    std::vector<std::string> boxes;
    // Made before the application, as the program does.
    OperationServices operations;
    CKestraneApp app;
    CMainFrame *frame = nullptr;
    CChartsFrame *charts = nullptr;
    fs::path folder;
};

// Typed into the edit and confirmed with OK: the recording goes to that file.
TEST_F(ChartsHistoryNameTest, ATypedNameIsRecordedToThatFile)
{
    const fs::path file = folder / "Lauf 1.his";
    const bool done = RunOptions([&](CDlgChartsProp &d) {
        d.findChild<QCheckBox *>("1044")->setChecked(true);
        NameEdit(d)->setText(QString::fromStdString(file.string()));
        Click(Button(d, QDialogButtonBox::Ok));
        return true;
    });
    ASSERT_TRUE(done) << "no Chart Options";
    EXPECT_EQ(boxes, std::vector<std::string>{});
    ASSERT_EQ(charts->GetChartsView()->running(), 1) << "OK started no recording";
    ASSERT_TRUE(test_support::PumpUntil([&] { return fs::exists(file); }, 30000))
        << "nothing recorded under " << file;
    EXPECT_EQ(Slurp(file).rfind("ShowAxis,", 0), 0u) << Slurp(file);
}

// A name longer than the 259 characters of older versions is recorded to
// that file, not to the one its first 259 characters name.
TEST_F(ChartsHistoryNameTest, ALongNameIsRecordedToThatFileWhole)
{
    fs::path deep = folder;
    for (int i = 0; i < 6; ++i)
        deep /= std::string(50, char('a' + i));
    fs::create_directories(deep);
    const fs::path file = deep / "Lauf.his";
    ASSERT_GT(file.string().size(), 300u);
    const bool done = RunOptions([&](CDlgChartsProp &d) {
        d.findChild<QCheckBox *>("1044")->setChecked(true);
        NameEdit(d)->setText(QString::fromStdString(file.string()));
        Click(Button(d, QDialogButtonBox::Ok));
        return true;
    });
    ASSERT_TRUE(done) << "no Chart Options";
    ASSERT_EQ(charts->GetChartsView()->running(), 1) << ::testing::PrintToString(boxes);
    ASSERT_TRUE(test_support::PumpUntil([&] { return fs::exists(file); }, 30000))
        << "nothing recorded under " << file << ": " << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

// Browse to an earlier recording: the edit shows its path as it is on disk,
// OK asks before overwriting it, and No leaves it as it was.
TEST_F(ChartsHistoryNameTest, ABrowsedFileIsAskedAboutAndKept)
{
    const fs::path file = folder / "alt.his";
    const std::string earlier = "ShowAxis,1,1,1,1,1,1,0,0\r\nearlier recording\r\n";
    std::ofstream(file, std::ios::binary) << earlier;
    const QString expected = QString::fromStdString(file.string());

    QTimer picker;
    bool picked = false;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        if (QFileDialog *dialog = OpenFileDialog(); dialog && !picked)
            picked = test_support::PickInFileDialog(*dialog, expected);
    });
    picker.start(20);
    int stage = 0;
    QString shown;
    const bool done = RunOptions([&](CDlgChartsProp &d) {
        switch (stage) {
        case 0:
            d.findChild<QCheckBox *>("1044")->setChecked(true);
            Click(d.findChild<QPushButton *>("1046"));
            stage = 1;
            return false;
        case 1:
            // The dialog's choice reaches the edit once the file dialog has returned.
            if (!picked || NameEdit(d)->text() == QStringLiteral("Untitled.his"))
                return false;
            shown = NameEdit(d)->text();
            Click(Button(d, QDialogButtonBox::Ok));
            stage = 2;
            return false;
        default:
            // No keeps the dialog open.
            if (boxes.empty())
                return false;
            Click(Button(d, QDialogButtonBox::Cancel));
            return true;
        }
    });
    picker.stop();
    ASSERT_TRUE(picked) << "no file dialog";
    ASSERT_TRUE(done) << "the dialog closed at stage " << stage;
    EXPECT_EQ(shown, expected);
    ASSERT_EQ(boxes.size(), 1u) << "no question before overwriting " << file;
    EXPECT_NE(boxes[0].find("alt.his"), std::string::npos) << boxes[0];
    EXPECT_EQ(Slurp(file), earlier);
    EXPECT_NE(charts->GetChartsView()->running(), 1);
}

// A name in a folder that does not exist: the box says which file and why.
TEST_F(ChartsHistoryNameTest, AFileThatCannotBeMadeIsNamedInItsBox)
{
    const fs::path file = folder / "fehlt" / "Lauf.his";
    const bool done = RunOptions([&](CDlgChartsProp &d) {
        d.findChild<QCheckBox *>("1044")->setChecked(true);
        NameEdit(d)->setText(QString::fromStdString(file.string()));
        Click(Button(d, QDialogButtonBox::Ok));
        return true;
    });
    ASSERT_TRUE(done) << "no Chart Options";
    ASSERT_TRUE(test_support::PumpUntil([&] { return !boxes.empty(); }, 30000));
    ASSERT_EQ(boxes.size(), 1u);
    // The box's text is Windows-1252: the folder's letters are single bytes there.
    EXPECT_NE(boxes[0].find("Verlauf \xfc \xe9/fehlt/Lauf.his: "), std::string::npos)
        << boxes[0];
    EXPECT_EQ(charts->GetChartsView()->running(), 1) << "the recording runs without a file";
}

// History: the file dialog starts in the documents folder, where the
// projects are, not wherever the program happens to run.
TEST_F(ChartsHistoryNameTest, TheHistoryDialogStartsInTheDocumentsFolder)
{
    constexpr int kHistory = 32988;
    QString shown;
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        if (QFileDialog *dialog = OpenFileDialog(); dialog && shown.isEmpty()) {
            shown = dialog->directory().absolutePath();
            static_cast<QDialog *>(dialog)->reject();
        }
    });
    picker.start(20);
    charts->action(kHistory)->trigger();
    picker.stop();
    ASSERT_FALSE(shown.isEmpty()) << "no file dialog";
    EXPECT_EQ(QDir(shown).canonicalPath(),
              QDir(QString::fromStdString(app.GetDataFolder())).canonicalPath());
}

// A pipe in place of Qt's file-dialog settings (QtProject.conf) holds no
// History dialog: one box names it and the dialog comes up without them.
TEST_F(ChartsHistoryNameTest, APipeInPlaceOfQtsDialogSettingsHoldsNoHistoryDialog)
{
    if (test_support::FileDialogSettingsMovedAway())
        GTEST_SKIP() << "an earlier test of this process moved the dialogs' settings away";
    constexpr int kHistory = 32988;
    const fs::path config = fs::path(home.path()) / "config";
    fs::create_directories(config);
    const std::string settings = (config / "QtProject.conf").string();
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    ReaderRescue rescue(settings);
    int shown = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QFileDialog *dialog = OpenFileDialog()) {
            ++shown;
            static_cast<QDialog *>(dialog)->reject();
        }
    });
    closer.start(20);
    charts->action(kHistory)->trigger();
    closer.stop();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(rescue.Rescued()) << "History waited on the pipe";
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find(settings + ": it is not a file but a named pipe"), std::string::npos)
        << boxes[0];
    EXPECT_TRUE(fs::is_fifo(settings)) << "the pipe was replaced";
}

} // namespace
