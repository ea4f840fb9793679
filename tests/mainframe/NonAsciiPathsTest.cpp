// A user whose home folder and project folder hold letters outside ASCII:
// the shipped program (real driver in simulation, every service of main())
// copies its data into that home on the first start, and the shipped sample,
// copied into such a folder, opens by /L:, by a second start and through the
// Open dialog, runs its cycle and saves. The settings files go on holding
// Windows-1252 text.
#include "FrameTestSupport.h"
#include "RealDriverPacing.h"
#include "VirtualDisplay.h"
#include "../common/FileDialogPick.h"

#include "platform/core/TickClock.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/CommandRouter.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "shell/CellServices.h"
#include "shell/CommandLine.h"
#include "shell/DeviceServices.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"
#include "shell/OutsideServices.h"
#include "shell/SingleInstance.h"

#include "driver/MonitorThread.h"
#include "driver/ZR700.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using real_driver::Pass;
using real_driver::PumpUntil;
using virtual_display::AppWithOpenGL;

const char kHomeName[] = "j\xC3\xBCrgen";             // "jürgen" in UTF-8
const char kFolderName[] = "Zelle_\xC3\xBC \xC3\xA9"; // "Zelle_ü é"
constexpr int kPassLimit = 6000;                      // [monitoring periods]

std::string Bytes(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files of a folder by name, with their bytes.
std::map<std::string, std::string> Contents(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = Bytes(entry.path());
    return files;
}

// A fresh home whose name is not ASCII, as HermeticHome makes one.
class UmlautHome
{
public:
    UmlautHome()
    {
        EXPECT_TRUE(m_root.isValid());
        m_home = m_root.path().toStdString() + "/" + kHomeName;
        fs::create_directories(m_home + "/run");
        fs::permissions(m_home + "/run", fs::perms::owner_all);
        setenv("HOME", m_home.c_str(), 1);
        setenv("XDG_DATA_HOME", (m_home + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_home + "/config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (m_home + "/Documents").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_home + "/run").c_str(), 1);
    }
    std::string path() const { return m_home; }

private:
    QTemporaryDir m_root;
    std::string m_home;
};

class NonAsciiPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL())
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        // The first start's copy of the user data, into the home named jürgen.
        DataFolders folders;
        ASSERT_TRUE(SetUpDataFolders(folders));
        const fs::path installed = fs::path(folders.project) / "Sample";
        ASSERT_TRUE(fs::exists(installed / "Sample.WS")) << installed;
        project = fs::path(home.path()) / kFolderName;
        fs::copy(installed, project, fs::copy_options::recursive);
        sample = (project / "Sample.WS").string();
        shipped = Contents(project);
    }
    void TearDown() override
    {
        if (frame && frame->IsBusy())
            frame->OnStop();
        driver::SetMonitorManualPacing(false);
        platform::TickClock::global().setManual(false);
        Pump(100);
    }

    // Starts the program as main() does, with these arguments as the bytes
    // the system hands over.
    bool Start(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "kestrane");
        std::vector<char *> argv;
        for (std::string &a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (!app.InitInstance(int(arguments.size()), argv.data()))
            return false;
        frame = app.MainFrame();
        return frame && PumpUntil([this] { return Settled(); });
    }
    bool Settled() const
    {
        return !frame->IsInitInProgress() && !frame->IsBusy() && frame->IsRobotHomed()
               && ::GetMode() == 2;
    }
    // The sample is the open project, with its program, points and cell.
    bool SampleOpen()
    {
        return PumpUntil([this] {
            CProgramView *view = app.Programs() ? app.Programs()->GetProgramView() : nullptr;
            return Settled() && app.IsProjectOpen() && app.ProjectPath() == sample
                   && cells.IsCellWindowOpen() && view && !view->Lines().empty();
        });
    }
    // A second start of the program with these switches hands them over.
    void SecondStart(std::vector<std::string> switches)
    {
        switches.insert(switches.begin(), "kestrane");
        std::vector<char *> argv;
        for (std::string &a : switches)
            argv.push_back(a.data());
        CMyCommandLineInfo info;
        ParseCommandLine(info, int(argv.size()), argv.data());
        for (const instance::Frame &f : instance::ForwardingFrames(info))
            frame->OnChannelFrame(f.code, f.data);
    }

    UmlautHome home;
    BoxRecorder boxes;
    OperationServices operations;
    CellServices cells;
    OutsideServices outsideControllers;
    DeviceServices devices;
    CKestraneApp app;
    CMainFrame *frame = nullptr;
    fs::path project;
    std::string sample;
    std::map<std::string, std::string> shipped;
};

// "kestrane /S /L:<…/jürgen/Zelle_ü é/Sample.WS>": the sample opens, its
// cycle runs to its end in the cell, and Save writes the project back just
// as it writes the sample in a folder of plain letters.
TEST_F(NonAsciiPathsTest, TheSampleOpensByLoadRunsAndSavesUnchanged)
{
    ASSERT_TRUE(Start({"/S", "/L:" + sample})) << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(SampleOpen()) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});

    driver::SetMonitorManualPacing(true);
    platform::TickClock::global().setManual(true);
    CProgramView *view = app.Programs()->GetProgramView();
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(view->IsRunning());
    for (int passes = 0; (frame->IsBusy() || view->IsRunning()) && passes < kPassLimit; ++passes)
        Pass();
    ASSERT_FALSE(view->IsRunning()) << "the run did not end; at line " << view->GetCurrentLine();
    EXPECT_EQ(view->GetCurrentLine(), int(view->Lines().size())) << "the run ended early";
    int32_t count = -1, index = 0;
    EXPECT_TRUE(app.Programs()->Variables().Find("COUNT", &count, &index));
    EXPECT_EQ(count, 3) << "three rounds";
    driver::SetMonitorManualPacing(false);
    platform::TickClock::global().setManual(false);

    ASSERT_EQ(app.SaveProject(), 1) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    const std::map<std::string, std::string> saved = Contents(project);

    // The same sample in a folder of plain letters, saved the same way, is
    // written byte for byte alike: the folder's name changed nothing.
    const fs::path plain = fs::path(home.path()) / "plain";
    fs::create_directories(plain);
    for (const auto &[name, bytes] : shipped)
        std::ofstream(plain / name, std::ios::binary) << bytes;
    ASSERT_EQ(app.OpenProject((plain / "Sample.WS").string()), 1)
        << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(PumpUntil([this] { return Settled() && cells.IsCellWindowOpen(); }));
    ASSERT_EQ(app.SaveProject(), 1) << ::testing::PrintToString(boxes.texts());
    const std::map<std::string, std::string> twin = Contents(plain);
    ASSERT_EQ(saved.size(), shipped.size());
    ASSERT_EQ(twin.size(), shipped.size());
    for (const auto &[name, bytes] : twin) {
        if (name != "Sample.WS") {
            EXPECT_TRUE(saved.at(name) == bytes) << name << " differs from the plain folder's";
        }
    }
    // The screen layout is the one each project was saved in: the run left
    // its own.
    const auto withoutLayout = [](std::string text) {
        const size_t at = text.find("ScreenPos=");
        return at == std::string::npos ? text : text.erase(at, text.find('\n', at) - at);
    };
    EXPECT_EQ(withoutLayout(saved.at("Sample.WS")), withoutLayout(twin.at("Sample.WS")));
}

// A second start with /L: hands the path over as it came; the project opens.
// Leaving the program keeps the project and its folder in the settings as
// Windows-1252 text, and the next start reads them back as the same paths.
TEST_F(NonAsciiPathsTest, ASecondStartOpensTheSampleAndTheSettingsKeepTheirEncoding)
{
    ASSERT_TRUE(Start({"/S"}));
    boxes.boxes.clear();
    SecondStart({"/L:" + sample});
    ASSERT_TRUE(SampleOpen()) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});

    app.SaveStateOnClose(0);
    const std::string mainIni = g_iniService->GetMainIniPath();
    // "ü" is one byte, 0xFC, in Windows-1252; "é" is 0xE9.
    const std::string stored = paths::ToStored(sample);
    EXPECT_NE(stored.find("j\xFCrgen/Zelle_\xFC \xE9/Sample.WS"), std::string::npos) << stored;
    EXPECT_EQ(ini::ReadString(mainIni, "Recent_Projects", "FileName1", ""), stored);
    EXPECT_EQ(ini::ReadString(mainIni, "GENERAL", "LastProject", ""), stored);
    EXPECT_EQ(g_iniService->GetLastProject(), sample);
    // The File menu names it as the user typed it.
    ASSERT_FALSE(app.RecentProjects().empty());
    EXPECT_EQ(app.RecentProjects().front(), sample);
    frame->Router().refresh(cmd::ID_FILE_MRU_FILE1);
    QAction *recent = frame->Router().findAction(cmd::ID_FILE_MRU_FILE1);
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->text().endsWith(QString::fromUtf8(sample.c_str())))
        << recent->text().toStdString();
}

// File > Open Project: the path picked in the dialog reaches the project.
TEST_F(NonAsciiPathsTest, TheOpenDialogOpensTheSample)
{
    ASSERT_TRUE(Start({"/S"}));
    boxes.boxes.clear();
    bool picked = false;
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        if (QFileDialog *dialog = test_support::OpenQtFileDialog(); dialog && !picked)
            picked = test_support::PickInFileDialog(*dialog, QString::fromUtf8(sample.c_str()));
    });
    picker.start(20);
    // Qt's own dialog, whatever the desktop offers, so that the test can answer it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    frame->Router().execute(cmd::ID_FILE_OPEN);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    picker.stop();
    ASSERT_TRUE(picked) << "no Open dialog";
    ASSERT_TRUE(SampleOpen()) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_EQ(app.Folders().project, project.string() + "/");
}

} // namespace
