// The shipped program's smaller windows and commands as a user meets them:
// the ribbon's hints, View File's dialog, New Script, Advanced Options and
// the Data Dashboard's encoder cells.
#include "DesktopOpener.h"
#include "../common/FileDialogPick.h"
#include "FrameTestSupport.h"
#include "RealDriverPacing.h"

#include "cell3d/DataDashboard.h"
#include "operation/WorkspaceAdvOptions.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Ribbon.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/MonitorWindows.h"
#include "shell/NeighbourServices.h"
#include "shell/OperationServices.h"
#include "shell/ToolWindows.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FrameDetailsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        AllowModalLoops();
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(real_driver::StartedInSimulation(*frame)) << "the driver did not start";
        boxes.boxes.clear();
    }

    // Runs the command; while its modal dialog of type T is open, inspect
    // sees it and then it is cancelled. False when no such dialog came.
    template <class T>
    bool WithModalDialog(int command, const std::function<void(T &)> &inspect)
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
                poll.stop();
                seen = true;
                inspect(*dialog);
                dialog->reject();
            }
        });
        poll.start();
        frame->Router().execute(command);
        poll.stop();
        return seen;
    }

    HermeticHome home;
    BoxRecorder boxes;
    OperationServices operations; // made before the frame, as main() does
    CKestraneApp app;
    CMainFrame *frame = nullptr;
};

} // namespace

// Hovering the ribbon's Level1, Level2, Position List and Data Dashboard
// shows their hints in the status bar, not the look-up's "String not found".
TEST_F(FrameDetailsTest, RibbonOnlyButtonsShowTheirHints)
{
    platform::ui::CommandRouter &router = frame->Router();
    router.refresh();
    QString shown;
    QObject::connect(&router, &platform::ui::CommandRouter::hintChanged,
                     [&shown](const QString &hint) { shown = hint; });
    const struct
    {
        int id;
        const char *key;
    } buttons[] = {{cmd::ID_LEVEL1, "Level1"},
                   {cmd::ID_LEVEL2, "Pro"},
                   {cmd::ID_POSITION_LIST, "ListPosit"},
                   {cmd::ID_DATA_DASHBOARD, "DataDashboard"}};
    for (const auto &b : buttons) {
        QToolButton *button = frame->RibbonBar()->buttonFor(b.id);
        ASSERT_NE(button, nullptr) << b.id;
        shown.clear();
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(button, &enter);
        EXPECT_EQ(shown.toStdString(), g_iniService->GetText("HintText", b.key)) << b.id;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        const std::string mini = std::string("Mini") + b.key;
        EXPECT_EQ(router.action(b.id)->toolTip().toStdString(),
                  g_iniService->GetText("HintText", mini.c_str()))
            << b.id;
    }
}

// No button of the ribbon, shown or not, hovers without its hint.
TEST_F(FrameDetailsTest, EveryRibbonButtonHasItsHint)
{
    platform::ui::CommandRouter &router = frame->Router();
    router.refresh();
    QString shown;
    QObject::connect(&router, &platform::ui::CommandRouter::hintChanged,
                     [&shown](const QString &hint) { shown = hint; });
    const QString notFound = QStringLiteral("String not found");
    std::vector<int> missing;
    for (int id : frame->RibbonBar()->commandIds()) {
        QToolButton *button = frame->RibbonBar()->buttonFor(id);
        if (!button)
            continue;
        shown.clear();
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(button, &enter);
        const QAction *action = router.action(id);
        if (shown.contains(notFound) || (action && action->toolTip().contains(notFound)))
            missing.push_back(id);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// View File asks for a file of the kinds it can show, in the projects.
TEST_F(FrameDetailsTest, ViewFileAsksInTheProjectFolderForTheKindsItShows)
{
    QString title, directory, suffix;
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    ASSERT_TRUE(WithModalDialog<QFileDialog>(cmd::ID_FILE_VIEW_FILE, [&](QFileDialog &d) {
        title = d.windowTitle();
        filters = d.nameFilters();
        directory = d.directory().absolutePath();
        suffix = d.defaultSuffix();
        mode = d.fileMode();
    }));
    EXPECT_EQ(title.toStdString(), "View Files");
    ASSERT_EQ(filters.size(), 1) << filters.join(';').toStdString();
    for (const char *kind : {"*.krp", "*.pnt"})
        EXPECT_TRUE(filters[0].contains(QLatin1String(kind))) << filters[0].toStdString();
    EXPECT_EQ(filters[0].contains(QLatin1String("*.3dc")), Neighbours().isVirtualCellEnabled());
    EXPECT_EQ(
        fs::path(directory.toStdString()),
        fs::path(QDir::cleanPath(QString::fromStdString(app.Folders().project)).toStdString()));
    EXPECT_EQ(suffix.toStdString(), "KRP");
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// View File names its window after the file as the file system spells it:
// every letter as itself (Ω, not U+03A9), a line break made visible.
TEST_F(FrameDetailsTest, ViewFileNamesItsWindowAsTheFileIsSpelled)
{
    const fs::path sample = app.Folders().project + "Sample/Sample.PNT";
    const fs::path folder = fs::path(app.Folders().project) / "Ansicht";
    fs::create_directories(folder);
    const fs::path file = folder / "\xCE\xA9mega\nZwei.PNT"; // "Ωmega", a line break
    fs::copy_file(sample, file);
    QTimer picker;
    bool picked = false;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        if (QFileDialog *dialog = test_support::OpenQtFileDialog(); dialog && !picked)
            picked = test_support::PickInFileDialog(*dialog, QString::fromStdString(file.string()));
    });
    picker.start(20);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    frame->Router().execute(cmd::ID_FILE_VIEW_FILE);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    picker.stop();
    ASSERT_TRUE(picked) << "no View File dialog";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    bool found = false;
    for (QWidget *w : frame->findChildren<QWidget *>())
        if (w->windowTitle().endsWith(QString::fromUtf8("\xCE\xA9mega\\nZwei.PNT")))
            found = true;
    EXPECT_TRUE(found) << "no window named \xCE\xA9mega\\nZwei.PNT";
}

// New Script makes a new script file beside the others, never over one that
// is there, and hands it to the editor as one argument; the shipped editor
// is one the installation sets up.
TEST_F(FrameDetailsTest, NewScriptOpensTheEditorOnANewScriptFile)
{
    const std::string shipped =
        ini::ReadString(g_iniService->GetMainIniPath(), "Scripting", "Editor", "");
    EXPECT_FALSE(QStandardPaths::findExecutable(QString::fromStdString(shipped)).isEmpty())
        << "the shipped editor \"" << shipped << "\" is not installed (scripts/install-deps.sh)";

    // An editor that writes each argument it gets on a line of its own.
    const fs::path dir = fs::path(home.path()) / "editor";
    fs::create_directories(dir);
    const fs::path recorder = dir / "editor.sh";
    const fs::path output = dir / "arguments.txt";
    std::ofstream(recorder) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                            << output.string() << ".part' && mv '" << output.string() << ".part' '"
                            << output.string() << "'\n";
    fs::permissions(recorder, fs::perms::owner_all);
    ASSERT_TRUE(
        ini::WriteString(g_iniService->GetMainIniPath(), "Scripting", "Editor", recorder.string()));

    const fs::path projects = app.Folders().project;
    std::ofstream(projects / "Script1.vbs", std::ios::binary) << "MsgBox 1\r\n";
    ASSERT_TRUE(frame->Router().execute(cmd::ID_NEW_SCRIPT));
    ASSERT_TRUE(test_support::PumpUntil([&] { return fs::exists(output); }, 20000))
        << "the editor was not started; boxes " << ::testing::PrintToString(boxes.texts());
    const std::string arguments = ReadAll(output);
    EXPECT_EQ(arguments, (projects / "Script2.vbs").string() + "\n");
    EXPECT_TRUE(fs::exists(projects / "Script2.vbs"));
    EXPECT_EQ(fs::file_size(projects / "Script2.vbs"), 0u);
    EXPECT_EQ(ReadAll(projects / "Script1.vbs"), "MsgBox 1\r\n");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// Advanced Options opens wide enough for its caption beside the title bar's
// buttons.
TEST_F(FrameDetailsTest, AdvancedOptionsShowsItsWholeCaption)
{
    int width = 0, needed = 0;
    ASSERT_TRUE(WithModalDialog<CDlgAdvOptions>(cmd::ID_OPTIONS_ADVANCED, [&](CDlgAdvOptions &d) {
        width = d.width();
        // The caption, the window icon and three title-bar buttons.
        constexpr int kTitleBarButtons = 4 * 24; // [px]
        needed = d.fontMetrics().horizontalAdvance(d.windowTitle()) + kTitleBarButtons;
    }));
    EXPECT_GE(width, needed);
}

// At the default layout without a project the dashboard's encoder cells
// show six-digit counts whole.
TEST_F(FrameDetailsTest, DashboardEncoderCellsShowSixDigitCounts)
{
    // As the program starts on a screen of this size.
    frame->showNormal();
    frame->setGeometry(0, 0, 1600, 1000);
    Pump(100);
    frame->ApplyDefaultScreen();
    Pump(200);
    CDlgCtrlData *dashboard = TheDataDashboard();
    ASSERT_NE(dashboard, nullptr);
    if (!dashboard->isVisible()) {
        ASSERT_TRUE(frame->Router().execute(cmd::ID_DATA_DASHBOARD));
        Pump(200);
    }
    ASSERT_TRUE(dashboard->isVisible());
    // Read at once: the dashboard's own refresh would show the robot's counts.
    dashboard->ShowEncoders({-123456, 987654, -999999, 888888, 100000, -555555, 777777, 654321});
    auto *table =
        dashboard->findChild<QTableWidget *>(QString::number(int(CDlgCtrlData::IdEncoders)));
    ASSERT_NE(table, nullptr);
    int shown = 0;
    for (int c = 1; c < table->columnCount(); c += 2) {
        QTableWidgetItem *item = table->item(1, c);
        ASSERT_NE(item, nullptr) << c;
        const QString text = item->text();
        ASSERT_GE(text.size(), 6) << c;
        // The text and the margins of three pixels a side that the cell keeps.
        const int needs = table->fontMetrics().horizontalAdvance(text) + 6;
        EXPECT_GE(table->visualItemRect(item).width(), needs)
            << "column " << c << " cuts " << text.toStdString();
        ++shown;
    }
    EXPECT_EQ(shown, 8);
    int columns = 0;
    for (int c = 0; c < table->columnCount(); ++c)
        columns += table->columnWidth(c);
    EXPECT_LE(columns, table->viewport()->width()) << "the encoder columns leave the window";
}

// Help, Scripting Help and See user agreement open what the installation
// ships in the program folder: a manual and a scripting reference as PDF,
// the agreement as RTF; nothing is left without an answer.
TEST_F(FrameDetailsTest, HelpScriptingHelpAndTheAgreementOpenTheShippedFiles)
{
    DesktopOpener desktop;
    const fs::path program = g_iniService->GetProgramFolder();
    struct Case
    {
        std::function<void()> click;
        const char *file, *head;
    };
    const Case cases[] = {
        {[this] { frame->Router().execute(cmd::ID_HELP_TAVMOREN); }, "TavMorenForMHJF.pdf",
         "%PDF"},
        {[this] { frame->Router().execute(cmd::ID_HELP_SCRIPTING); }, "ScriptingReference.pdf",
         "%PDF"},
        {[this] { frame->PropertiesDialog()->OnSeeUserAgreement(); }, "License.rtf", "{\\rtf1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        desktop.opened.clear();
        boxes.boxes.clear();
        c.click();
        Pump(20);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        ASSERT_EQ(desktop.opened.size(), 1u);
        EXPECT_EQ(fs::canonical(desktop.opened[0]), fs::canonical(program / c.file));
        const std::string text = ReadAll(desktop.opened[0]);
        EXPECT_EQ(text.rfind(c.head, 0), 0u) << "not a document of its kind";
        EXPECT_GT(text.size(), 1000u) << "a document with something in it";
    }
}

