// Start-up of the application object against a recording driver.
#include "DesktopOpener.h"
#include "FrameTestSupport.h"
#include "../common/FailingDisk.h"
#include "../common/SmallDisk.h"

#include "platform/core/LocalChannel.h"
#include "platform/script/ScriptControl.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/SingleInstance.h"
#include "shell/ToolWindows.h"
#include "shell/WorkspaceSheet.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QDir>
#include <QFileInfo>

#include <QScreen>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <fstream>

#include <sys/stat.h>

namespace {

class StartUpTest : public ::testing::Test
{
protected:
    void SetUp() override { widgetApp(); }

    // The first run's copy, then one setting of the main INI file changed.
    void PresetMainIni(const char *section, const char *key, const char *value)
    {
        DataFolders folders;
        ASSERT_TRUE(SetUpDataFolders(folders));
        ini::WriteString(folders.data + "KSTR.INI", section, key, value);
    }

    std::vector<std::string> BoxTextsAfterPump()
    {
        Pump(50);
        return boxes.texts();
    }

    HermeticHome home;
    BoxRecorder boxes;
    RecordingDriver driver;
};

TEST_F(StartUpTest, StartsInOrderAndPostsTheFirstModeCommandOnce)
{
    driver.mode = 0; // no mode before the first start-up
    CKestraneApp app(&driver);
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
    EXPECT_EQ(app.ExitCode(), 0);

    // Folders and settings come first: the data folder holds the INI copy.
    EXPECT_TRUE(std::filesystem::exists(app.Folders().data + "KSTR.INI"));
    EXPECT_NE(g_iniService, nullptr);
    // The single-instance channel listens.
    ASSERT_NE(app.InstanceChannel(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(instance::ChannelName()));

    // The control-state and homing watches come once the frame is shown.
    const std::vector<std::string> expected = {
        "DeletePoint LDRXA -1",     "DeletePoint LDRXB -1", "GetConfig",
        "DefineVector A LDRXA 400", "AttachPosit A LDRXA",  "DefineVector B LDRXB 300",
        "AttachPosit B LDRXB",      "WatchControl",         "WatchHoming"};
    EXPECT_EQ(driver.calls, expected);

    std::vector<std::string> names;
    for (const auto &t : app.Templates())
        names.push_back(std::to_string(t.id) + " " + t.documentName);
    EXPECT_EQ(names, (std::vector<std::string>{"101 Program", "102 Pos", "103 3D", "104 Charts"}));
    EXPECT_EQ(app.GetCIMDDTemplate(), nullptr);

    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_TRUE(app.MainFrame()->isVisible());
    EXPECT_TRUE(app.IsMainFrameReady());
    EXPECT_EQ(app.MainFrame()->windowTitle().toStdString(), g_iniService->GetCaption());
    // The mode command is posted, so it runs from the message loop, once.
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_TRUE(BoxTextsAfterPump().empty());
    const auto calls = [&](const std::string &call) {
        return std::count(driver.calls.begin(), driver.calls.end(), call);
    };
    EXPECT_EQ(calls("SimulClearDigIO 1 1"), 1);
    EXPECT_EQ(calls("Initialization 2 100"), 1);
    EXPECT_TRUE(app.MainFrame()->IsInitInProgress()) << "waits for the driver's end notice";
    ASSERT_NE(app.ScriptControl(), nullptr);
    EXPECT_EQ(app.ScriptControl()->Timeout(), -1);
}

struct ModeCase
{
    std::vector<std::string> switches;
    const char *initMode;
    int expected;
};

TEST_F(StartUpTest, FirstModeCommandFollowsSwitchesThenInitMode)
{
    const ModeCase cases[] = {
        {{}, "1", cmd::IDM_ONLINE},
        {{}, "2", cmd::IDM_SIMULATION},
        {{"/S"}, "1", cmd::IDM_SIMULATION},
        {{"/O"}, "2", cmd::IDM_ONLINE},
        // On-line only for the robot type the settings have.
        {{"/O", "/A:2"}, "1", cmd::IDM_SIMULATION},
    };
    for (const ModeCase &c : cases) {
        PresetMainIni("GENERAL", "InitMode", c.initMode);
        std::vector<std::string> arguments{"kestrane"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        CKestraneApp app(&driver);
        ASSERT_TRUE(app.InitInstance(arguments));
        EXPECT_EQ(app.FirstModeCommand(), c.expected)
            << (c.switches.empty() ? "" : c.switches[0]) << " InitMode " << c.initMode;
        app.ExitInstance();
    }
}

// /P: places the window as asked; a place off the screen is moved only so
// far that the top of the window, its title bar, is on the screen.
TEST_F(StartUpTest, APlacementOffTheScreenKeepsTheTitleBarOnIt)
{
    struct Case
    {
        const char *placement;
        bool asAsked;
    };
    const Case cases[] = {
        {"/P:10,20,300,200", true},
        {"/P:-3000,-3000,300,200", false},
        {"/P:5000,5000,300,200", false},
        {"/P:99999999999,-99999999999,300,200", false},
        {"/P:2147483647,2147483647,2147483647,2147483647", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.placement);
        CKestraneApp app(&driver);
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S", c.placement}));
        CMainFrame *frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        const QRect placed = frame->geometry();
        const QRect area = frame->screen()->availableVirtualGeometry();
        if (c.asAsked) {
            EXPECT_EQ(placed.topLeft(), QPoint(10, 20));
        }
        const int titleWidth = std::min(placed.width(), area.width());
        EXPECT_TRUE(area.contains(QRect(placed.topLeft(), QSize(titleWidth, 1))))
            << "the title bar is off the screen at " << placed.x() << "," << placed.y() << " "
            << placed.width() << "x" << placed.height() << " of " << area.width() << "x"
            << area.height();
        app.ExitInstance();
    }
}

TEST_F(StartUpTest, VectorsFallBackAndFailuresOnlyShowTheirBoxes)
{
    driver.configResult = 0;
    driver.defineResult = 0;
    CKestraneApp app(&driver);
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
    const std::vector<std::string> expected = {"DeletePoint LDRXA -1", "DeletePoint LDRXB -1",
                                               "GetConfig", "DefineVector A LDRXA 1000",
                                               "DefineVector B LDRXB 1000", "WatchControl",
                                               "WatchHoming"};
    EXPECT_EQ(driver.calls, expected);
    const std::vector<std::string> texts = boxes.texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Cannot define vector A");
    EXPECT_EQ(texts[1], "Cannot define vector B");
}

TEST_F(StartUpTest, ScriptSettingsAreCheckedAndABadOneEndsWithAnErrorCode)
{
    PresetMainIni("Scripting", "Language", "jscript");
    PresetMainIni("Scripting", "Timeout", "-5");
    {
        CKestraneApp app(&driver);
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        EXPECT_EQ(app.ScriptControl()->Timeout(), -1);
    }
    PresetMainIni("Scripting", "Language", "Perl");
    CKestraneApp app(&driver);
    EXPECT_FALSE(app.InitInstance({"kestrane", "/S"}));
    EXPECT_NE(app.ExitCode(), 0);
    EXPECT_EQ(app.MainFrame(), nullptr);
    EXPECT_EQ(boxes.texts().back(), "Invalid Script language definition!");
}

TEST_F(StartUpTest, MissingMainIniEndsWithAnErrorCodeBeforeTheDriver)
{
    CKestraneApp app(&driver);
    EXPECT_FALSE(app.InitInstance({"kestrane", "NOSUCHINI"}));
    EXPECT_NE(app.ExitCode(), 0);
    EXPECT_TRUE(driver.calls.empty());
}

// A plain argument names the settings file; a project's file given there
// (a program, from a file manager) was looked for as settings, and the box
// said a configuration file was not found. One box says what was meant.
TEST_F(StartUpTest, AProjectFileGivenAsTheSettingsFileIsSaidSo)
{
    for (const char *named : {"Sample.KRP", "/home/u/Projects/Sample/sample.krp",
                              "Sample.WS", "Cell.3DC"}) {
        SCOPED_TRACE(named);
        boxes.boxes.clear();
        driver.calls.clear();
        CKestraneApp app(&driver);
        EXPECT_FALSE(app.InitInstance({"kestrane", named}));
        EXPECT_NE(app.ExitCode(), 0);
        EXPECT_TRUE(driver.calls.empty());
        ASSERT_EQ(boxes.texts().size(), 1u);
        EXPECT_EQ(boxes.texts()[0].rfind(std::string("The start-up argument ") + named
                                              + " is a project's file, not a settings file.",
                                          0),
                  0u)
            << boxes.texts()[0];
        EXPECT_NE(boxes.texts()[0].find("/L:"), std::string::npos);
    }
}

// A folder in the place of the main settings file is said as such, in the
// start's one box, not as a file that is missing.
TEST_F(StartUpTest, AMainIniThatIsAFolderIsSaidSo)
{
    DataFolders folders;
    ASSERT_TRUE(SetUpDataFolders(folders));
    const std::string mainIni = folders.data + "KSTR.INI";
    std::filesystem::remove(mainIni);
    std::filesystem::create_directories(mainIni + "/x");
    CKestraneApp app(&driver);
    EXPECT_FALSE(app.InitInstance({"kestrane", "/S"}));
    EXPECT_NE(app.ExitCode(), 0);
    EXPECT_TRUE(driver.calls.empty());
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{"Main configuration file: " + mainIni
                                       + " cannot be used: it is not a file but a folder"});
}

// A file where the user's documents folder, or a folder above it, must be:
// one box names the file and says it is one, with no advice to reinstall,
// and the start ends before the driver.
TEST_F(StartUpTest, AFileInPlaceOfTheDocumentsFolderIsSaidSo)
{
    namespace fs = std::filesystem;
    DataFolders folders;
    ASSERT_TRUE(SetUpDataFolders(folders));
    const std::string documents = folders.documents;
    const fs::path folder = fs::path(documents).parent_path();
    for (const fs::path &blocked : {folder, folder.parent_path()}) {
        SCOPED_TRACE(blocked.string());
        fs::remove_all(blocked);
        std::ofstream(blocked, std::ios::binary) << std::string(100, 'x');
        boxes.boxes.clear();
        driver.calls.clear();
        CKestraneApp app(&driver);
        EXPECT_FALSE(app.InitInstance({"kestrane", "/S"}));
        EXPECT_NE(app.ExitCode(), 0);
        EXPECT_TRUE(driver.calls.empty());
        EXPECT_EQ(boxes.texts(),
                  std::vector<std::string>{"The folder " + documents + " cannot be made: "
                                           + blocked.string() + " is not a folder but a file."
                                           + "\nMove it away, then start the program again."});
        fs::remove(blocked);
    }
}

// The first start of a user whose data folder lies on a full disk: the copy
// of the user's data fails, and one box says which file, why, and that the
// program does not start; nothing reaches the driver.
TEST_F(StartUpTest, AFirstStartOnAFullDiskSaysWhyInOneBox)
{
    SmallDisk disk;
    if (!disk.Problem().empty())
        GTEST_SKIP() << disk.Problem();
    const std::string data = (disk.Path() / "data").string();
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    CKestraneApp app(&driver);
    EXPECT_FALSE(app.InitInstance({"kestrane", "/S"}));
    EXPECT_NE(app.ExitCode(), 0);
    EXPECT_TRUE(driver.calls.empty());
    failing_disk::ExpectOneBoxSaying(boxes.texts(), {data + "/",
                                                     std::string(": ") + std::strerror(ENOSPC),
                                                     "cannot start"});
}

// Starts under a disk that fails its 1st, 2nd, 3rd ... write step below a
// folder (a full, failing or read-only disk): the first start's copy of the
// user's documents, its stamp of the copy, and a second start with the
// user's data in place. A start that fails, or a step it could not do, is
// said in one box naming the file and the system's reason, and no file of
// the user's is left cut; the start that goes through asks nothing.
class StartUnderFaultsTest : public StartUpTest
{
protected:
    void UnderEveryStep(const std::string &root, const std::function<void()> &prepare)
    {
        using namespace failing_disk;
        for (const Failure &failure : kFailures) {
            SCOPED_TRACE(failure.name);
            bool through = false;
            for (int nth = 1; nth <= kMostSteps && !through; ++nth) {
                SCOPED_TRACE("failing step " + std::to_string(nth));
                prepare();
                boxes.boxes.clear();
                FailAt plan(root, nth, failure.error, failure.lasting);
                bool started = false;
                {
                    CKestraneApp app(&driver);
                    {
                        PlanInForce inForce(plan);
                        started = app.InitInstance({"kestrane", "/S"});
                        Pump(20);
                    }
                    if (started)
                        app.MainFrame()->close();
                }
                const std::vector<std::string> texts = boxes.texts();
                if (!plan.Hit()) {
                    EXPECT_TRUE(started);
                    EXPECT_EQ(texts, std::vector<std::string>{});
                    through = true;
                    continue;
                }
                SCOPED_TRACE(plan.First());
                ASSERT_NO_FATAL_FAILURE(ExpectOneBoxSaying(texts, failure, plan));
                ExpectNothingCut();
                if (::testing::Test::HasFailure())
                    return;
            }
            EXPECT_TRUE(through) << "the start never went through";
        }
    }

    // Each installed file in the user's folders is whole, or not there.
    void ExpectNothingCut()
    {
        namespace fs = std::filesystem;
        const fs::path installed = GetCommonFilesAppFolder(kAppFolderName);
        const std::pair<fs::path, fs::path> trees[] = {{data, installed / "AppData"},
                                                       {documents, installed / "Documents"}};
        for (const auto &[copy, shipped] : trees) {
            std::error_code none;
            for (const auto &entry : fs::recursive_directory_iterator(copy, none)) {
                const fs::path relative = fs::relative(entry.path(), copy);
                if (!entry.is_regular_file() || !fs::exists(shipped / relative))
                    continue;
                const std::string name = relative.filename().string();
                EXPECT_EQ(failing_disk::Take(entry.path().parent_path()).at(name),
                          failing_disk::Take((shipped / relative).parent_path()).at(name))
                    << relative << " was cut";
            }
        }
    }

    std::filesystem::path AppFolder(const std::filesystem::path &under) const
    {
        return under / "Halvornex" / kAppFolderName;
    }

    const std::filesystem::path data = std::filesystem::path(home.path()) / "data";
    const std::filesystem::path documents = std::filesystem::path(home.path()) / "Documents";
};

TEST_F(StartUnderFaultsTest, TheFirstStartsCopyOfTheDocuments)
{
    UnderEveryStep(documents.string(), [this] {
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(documents);
    });
}

TEST_F(StartUnderFaultsTest, TheFirstStartsStampOfItsCopy)
{
    UnderEveryStep((AppFolder(data) / "Install.dat").string(), [this] {
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(documents);
    });
}

TEST_F(StartUnderFaultsTest, ASecondStart)
{
    DataFolders folders;
    ASSERT_TRUE(SetUpDataFolders(folders));
    UnderEveryStep(home.path(), [] {});
}

TEST_F(StartUpTest, StationDriverModeNeedsItsSettingsStationsAndSwitch)
{
    {
        CKestraneApp app(&driver);
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S", "/I:cim.ini", "/N:3,4"}));
        EXPECT_FALSE(app.IsStationDriverMode());
        EXPECT_EQ(app.GetCIMDDTemplate(), nullptr);
    }
    CKestraneApp app(&driver);
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S", "/I:cim.ini", "/N:3,4", "/CIMDD_SIMUL_AUTO"}));
    EXPECT_TRUE(app.IsStationDriverMode());
    EXPECT_EQ(app.StationSubMode(), CKestraneApp::CimddSimulAuto);
    ASSERT_NE(app.GetCIMDDTemplate(), nullptr);
    EXPECT_EQ(app.GetCIMDDTemplate()->id, 105);
    const int32_t *ids = app.StationIds();
    EXPECT_EQ(std::count(ids, ids + 10, -1), 8);
    EXPECT_EQ(std::count(ids, ids + 10, 3) + std::count(ids, ids + 10, 4), 2);
}

TEST_F(StartUpTest, ApplicationKeysPostTheirCommands)
{
    DesktopOpener desktop;
    CKestraneApp app(&driver);
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S", "/T"}));
    EXPECT_TRUE(app.MainFrame()->IsAlwaysOnTop());
    EXPECT_EQ(app.CommandLine().m_bTopMostOn, 0) << "the switch is used up";
    Pump(50);
    boxes.boxes.clear();

    const bool insert = app.MainFrame()->IsInsertMode();
    EXPECT_TRUE(app.OnKey(Qt::Key_Insert));
    EXPECT_NE(app.MainFrame()->IsInsertMode(), insert);
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8, Qt::Key_F1})
        EXPECT_TRUE(app.OnKey(key));
    EXPECT_FALSE(app.OnKey(Qt::Key_F4));
    EXPECT_TRUE(boxes.boxes.empty()) << "posted, not run at once";
    // Control on and the runs do nothing without a controller or a program.
    // Help opens the manual the installation ships in the program folder.
    EXPECT_EQ(BoxTextsAfterPump(), std::vector<std::string>{});
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(desktop.opened[0]).filename(), "TavMorenForMHJF.pdf");
}

TEST_F(StartUpTest, ClosingWritesTheStateBackAndEndsTheDriver)
{
    CKestraneApp app(&driver);
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
    Pump(50);
    driver.calls.clear();
    ASSERT_TRUE(app.MainFrame()->Router().execute(cmd::ID_OPTIONS_STARTUP_PROJ));
    EXPECT_TRUE(app.MainFrame()->close());
    const std::string mainIni = g_iniService->GetMainIniPath();
    EXPECT_EQ(ini::ReadString(mainIni, "GENERAL", "StartUpProject", ""), "YES");
    EXPECT_EQ(ini::ReadString(mainIni, "GENERAL", "LastProject", "x"), "");
    EXPECT_EQ(ini::ReadString(mainIni, "GENERAL", "InitMode", ""), "2");
    EXPECT_EQ(ini::ReadString(app.Folders().appIni, "GENERAL", "ProjectDir", ""),
              app.Folders().project);
    EXPECT_EQ(driver.calls.back(), "CloseVTLK");
}

// The close's write of App.Ini refused by the file itself is said once, in
// the file's own words.
TEST_F(StartUpTest, AnAppIniTheCloseCannotWriteIsSaidWithItsOwnReason)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char *what;
        std::function<void(const std::string &)> make;
        const char *reason;
    } cases[] = {
        {"a folder",
         [](const std::string &at) {
             fs::remove(at);
             fs::create_directory(at);
         },
         "Is a directory"},
        {"read-only", [](const std::string &at) { fs::permissions(at, fs::perms::none); },
         "Permission denied"},
        // Read at the start without a word: the close is the only one to say it.
        {"a named pipe",
         [](const std::string &at) {
             fs::remove(at);
             ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
         },
         "it is not a file but a named pipe"},
        {"a device",
         [](const std::string &at) {
             fs::remove(at);
             fs::create_symlink("/dev/zero", at);
         },
         "it is not a file but a device"},
        // Above the settings engine's size limit, said as other files say it.
        {"too large", [](const std::string &at) { fs::resize_file(at, 100u * 1024u * 1024u); },
         "it is too large (100.0 MB; at most 16.0 MB)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CKestraneApp app(&driver);
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        Pump(50);
        const std::string appIni = app.Folders().appIni;
        c.make(appIni);
        boxes.boxes.clear();
        EXPECT_TRUE(app.MainFrame()->close());
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{"The settings cannot be saved to "
                                                          + appIni + ": " + c.reason + "."});
        fs::remove_all(appIni);
    }
}

TEST_F(StartUpTest, PropertiesChoiceOfReloadingSurvivesTheClose)
{
    // Once the dialog wrote the INI file and the close wrote the application's
    // stale copy over it.
    for (bool reload : {true, false}) {
        PresetMainIni("GENERAL", "StartUpProject", reload ? "NO" : "YES");
        CKestraneApp app(&driver);
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        Pump(50);
        CDlgProperties *properties = app.MainFrame()->PropertiesDialog();
        ASSERT_NE(properties, nullptr);
        properties->InitContents();
        EXPECT_EQ(properties->LoadLastProject()->isChecked(), !reload);
        properties->LoadLastProject()->click();
        EXPECT_EQ(app.ReloadAtStart(), reload ? 1 : 0);
        // The ribbon's check mark shows the same choice.
        EXPECT_EQ(app.MainFrame()->Router().refresh(cmd::ID_OPTIONS_STARTUP_PROJ).checked, reload);
        EXPECT_TRUE(app.MainFrame()->close());
        EXPECT_EQ(ini::ReadString(g_iniService->GetMainIniPath(), "GENERAL", "StartUpProject", ""),
                  reload ? "YES" : "NO");
    }
}

} // namespace

TEST_F(StartUpTest, ARelativeProjectPathMeansTheFolderTheProgramWasStartedIn)
{
    // A folder of mixed case: the path is used as it was written.
    const std::string work = home.path() + "/work";
    const std::string project = work + "/Proj/T41/T41.WS";
    std::filesystem::create_directories(work + "/Proj/T41");
    std::ofstream(project, std::ios::binary)
        << "[General]\r\nSystemType=100\r\n[Programs]\r\nProgram1=\r\n[Positions]\r\n"
           "Positions1=\r\n";
    const QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(work));
    CKestraneApp app(&driver);
    const bool started = app.InitInstance({"kestrane", "/S", "/L:Proj/T41/T41.WS"});
    QDir::setCurrent(before);
    ASSERT_TRUE(started);
    EXPECT_EQ(app.CommandLine().m_strProject, project);
    // The start-up's project opens when the first initialisation ends.
    app.RunStartUpActions(2);
    EXPECT_EQ(app.ProjectPath(), project);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    app.ExitInstance();
}

// A project opened from a folder whose name the settings file's Windows-1252
// cannot spell, or that holds a line break: the recent list, the last
// project and App.Ini's project folder keep it so that the next start finds
// it again and reopens it. A name the code page holds stays as older
// versions read it. The title and the project tree spell the name as the
// file system has it, with its line break made visible.
TEST_F(StartUpTest, APathTheSettingsCannotSpellReopensAtTheNextStart)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char *folder, *file;
        bool plain;        // stored as Windows-1252 text
        const char *shown; // the project's name in the title and the tree
    } cases[] = {
        {"Zelle_\xCE\xA9", "\xCE\xA9mega.WS", false, "\xCE\xA9mega"}, // "Zelle_Ω/Ωmega.WS"
        {"Zwei\nZeilen", "Erste\nZweite.WS", false, "Erste\\nZweite"},
        {"Zelle_\xC3\xBC", "Sample.WS", true, "Sample"}, // "Zelle_ü"
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = home.path() + "/" + c.folder + "/";
        const std::string project = folder + c.file;
        fs::create_directories(folder);
        std::ofstream(project, std::ios::binary)
            << "[General]\r\nSystemType=100\r\n[Programs]\r\nProgram1=\r\n[Positions]\r\n"
               "Positions1=\r\n";
        {
            CKestraneApp app(&driver);
            ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
            Pump(50);
            app.SetFileDialog([&](bool, const std::string &, const std::string &,
                                  const std::string &) { return project; });
            ASSERT_TRUE(app.MainFrame()->Router().execute(cmd::ID_FILE_OPEN));
            ASSERT_EQ(app.ProjectPath(), project) << ::testing::PrintToString(boxes.texts());
            app.SetReloadAtStart(1);
            EXPECT_TRUE(app.MainFrame()->close());
            const std::string stored =
                ini::ReadString(g_iniService->GetMainIniPath(), "GENERAL", "LastProject", "");
            EXPECT_EQ(stored == paths::ToStored(project), c.plain) << stored;
            EXPECT_EQ(stored.find('?'), std::string::npos) << stored;
        }
        CKestraneApp app(&driver);
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        ASSERT_FALSE(app.RecentProjects().empty());
        EXPECT_EQ(app.RecentProjects().front(), project);
        EXPECT_EQ(app.LastProject(), project);
        EXPECT_EQ(app.Folders().project, folder);
        app.RunStartUpActions(2);
        EXPECT_EQ(app.ProjectPath(), project);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        const QString name = QString::fromUtf8(c.shown);
        EXPECT_TRUE(app.MainFrame()->windowTitle().endsWith(" - " + name))
            << app.MainFrame()->windowTitle().toStdString();
        CPropPageProj *tree = app.MainFrame()->Workspace()->Project();
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), name);
        app.ExitInstance();
    }
}

// The File menu's recent entries spell each project's path as the file
// system has it: a letter past Windows-1252 as itself, a line break made
// visible rather than breaking the entry, an '&' as itself rather than a
// shortcut. Each entry reopens the exact path.
TEST_F(StartUpTest, TheRecentEntriesSpellThePathAndReopenIt)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char *folder, *file;
        const char *shown; // the entry's text past "&N "
    } cases[] = {
        {"Zelle_Î©", "Î©mega.WS", "Zelle_Î©/Î©mega.WS"}, // Ω
        {"Zwei\nZeilen", "Erste\nZweite.WS", "Zwei\\nZeilen/Erste\\nZweite.WS"},
        {"A & B", "C&D.WS", "A && B/C&&D.WS"},
    };
    std::vector<std::string> projects;
    CKestraneApp app(&driver);
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
    Pump(50);
    std::string next;
    app.SetFileDialog(
        [&](bool, const std::string &, const std::string &, const std::string &) { return next; });
    for (const Case &c : cases) {
        const std::string folder = home.path() + "/" + c.folder + "/";
        projects.push_back(folder + c.file);
        fs::create_directories(folder);
        std::ofstream(projects.back(), std::ios::binary)
            << "[General]\r\nSystemType=100\r\n[Programs]\r\nProgram1=\r\n[Positions]\r\n"
               "Positions1=\r\n";
        next = projects.back();
        ASSERT_TRUE(app.MainFrame()->Router().execute(cmd::ID_FILE_OPEN));
        ASSERT_EQ(app.ProjectPath(), next) << ::testing::PrintToString(boxes.texts());
    }
    const int entries[] = {cmd::ID_FILE_MRU_FILE1, cmd::ID_FILE_MRU_FILE2, cmd::ID_FILE_MRU_FILE3};
    for (int i = 0; i < 3; ++i) {
        // Newest first.
        const Case &c = cases[2 - i];
        SCOPED_TRACE(c.folder);
        app.MainFrame()->Router().refresh(entries[i]);
        QAction *entry = app.MainFrame()->Router().findAction(entries[i]);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text().toStdString(),
                  "&" + std::to_string(i + 1) + " " + home.path() + "/" + c.shown);
    }
    // The oldest entry each time: it opens its own project and comes first.
    for (int round = 0; round < 3; ++round) {
        const std::string wanted = projects[size_t(round)];
        SCOPED_TRACE(wanted);
        ASSERT_TRUE(app.MainFrame()->Router().execute(cmd::ID_FILE_MRU_FILE3));
        EXPECT_EQ(app.ProjectPath(), wanted);
        ASSERT_FALSE(app.RecentProjects().empty());
        EXPECT_EQ(app.RecentProjects().front(), wanted);
    }
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    app.ExitInstance();
}
