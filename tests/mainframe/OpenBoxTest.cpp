// What a second start, a close request and the driver's start-up do while a
// box or dialog of the program waits for the user, in the shipped program
// with the real driver in simulation and the shipped sample: each waits
// until the box or dialog has closed, and then runs as if it had come then.
#include "SampleSession.h"
#include "../common/KeepGlDriversLoaded.h"

#include "operation/DlgEditPosition.h"
#include "operation/DlgTeachOnePos.h"
#include "platform/core/MessageBoxService.h"
#include "platform/ui/QtMessageBoxBackend.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"
#include "platform/ui/CommandRouter.h"
#include "shell/NeighbourServices.h"
#include "shell/SingleInstance.h"

#include "platform/core/TickClock.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "services/INIFileService.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QLineEdit>
#include <QCryptographicHash>
#include <QFile>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using real_driver::PumpUntil;

// Generous: the driver starts again for the sample's cell. [ms]
constexpr int kDeadlineMs = 60000;

std::string Sha(const fs::path &path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return "unreadable";
    const QByteArray hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    return hash.toHex().toStdString();
}

class OpenBoxTest : public ::testing::Test, protected SampleSession
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL())
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        DataFolders folders;
        ASSERT_TRUE(SetUpDataFolders(folders));
        folder = fs::path(home.path()) / "work" / "Sample";
        fs::create_directories(folder.parent_path());
        fs::copy(fs::path(folders.project) / "Sample", folder, fs::copy_options::recursive);
        sample = folder / "Sample.WS";
    }
    void TearDown() override
    {
        platform::TickClock::global().setManual(false);
        platform::MessageBoxService::instance().setBackend({});
        platform::MessageBoxService::instance().clearScript();
        // A closed main window ends every message loop; the next test's
        // boxes need theirs.
        if (frame && frame->IsClosing())
            AllowModalLoops();
    }

    // A new project, and the Teach Position dialog for its point 1 opened
    // from the teach panel.
    void OpenTeachPositionDialog(CDlgEditPosition *&panel, CDlgTeachOnePos *&dialog)
    {
        app.OnNewProject();
        ASSERT_TRUE(app.IsProjectOpen());
        const int teach = static_cast<int>(NeighbourWindow::TeachPanel);
        frame->ShowToolWindow(teach, true);
        panel = qobject_cast<CDlgEditPosition *>(frame->ToolWindow(teach));
        ASSERT_NE(panel, nullptr);
        panel->NumberBox()->setEditText(QStringLiteral("1"));
        panel->OnTeach();
        dialog = panel->TeachDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
    }

    fs::path folder;
    fs::path sample;
};

// A new project, its Teach Position dialog open: a second start with /L:
// (a double click on a .WS) waits until the dialog has closed, so the
// dialog's Save teaches into the project the dialog was opened for; the
// sample opens afterwards, its points as shipped.
TEST_F(OpenBoxTest, AHandOverWaitsForTheTeachPositionDialog)
{
    const fs::path points = folder / "Sample.PNT";
    const std::string shipped = Sha(points);
    ASSERT_TRUE(Start({"kestrane", "/S"}));
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }, kDeadlineMs));
    CDlgEditPosition *panel = nullptr;
    CDlgTeachOnePos *dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTeachPositionDialog(panel, dialog));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Teach Position #1"));

    SecondStart({"/L:" + sample.string()});
    Pump(500);
    EXPECT_EQ(app.ProjectPath(), "") << "the sample opened under the dialog";
    EXPECT_EQ(panel->TeachDialog(), dialog);

    // Saved where the robot stands.
    int32_t encoders[8], joints[8], xyz[8];
    ASSERT_EQ(::GetCurrentPosition(&encoders, &joints, &xyz), 1);
    for (int i = 0; i < 6; ++i) {
        dialog->Edit(i)->setText(QString::number(xyz[i] / 1000.0, 'f', 3));
        dialog->OnCoordinateChange(i);
    }
    dialog->OnSave();
    EXPECT_EQ(::IsPointExist("LDRXA", 1), 1) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(app.ProjectPath(), "");

    // Closed, the hand-over comes; the new project is not kept.
    platform::MessageBoxService::instance().scriptAnswers({platform::IDNO});
    ASSERT_TRUE(OpensProject(sample, kDeadlineMs))
        << "the sample did not open: " << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(Sha(points), shipped);
}

// A minimise is no close: with the Teach Position dialog open and a hand-over
// held for it, the user minimises the program (a second start with /M; the
// window manager then minimises the dialog with the main window) and restores
// it: the project stays the one the dialog teaches into until the dialog has
// closed.
TEST_F(OpenBoxTest, AMinimiseDoesNotReleaseAHandOverHeldForTheTeachPositionDialog)
{
    ASSERT_TRUE(Start({"kestrane", "/S"}));
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }, kDeadlineMs));
    CDlgEditPosition *panel = nullptr;
    CDlgTeachOnePos *dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTeachPositionDialog(panel, dialog));
    SecondStart({"/L:" + sample.string()});
    Pump(300);
    ASSERT_EQ(app.ProjectPath(), "");

    SecondStart({"/M"});
    dialog->setWindowState(dialog->windowState() | Qt::WindowMinimized);
    Pump(500);
    EXPECT_EQ(app.ProjectPath(), "") << "the sample opened under the minimised dialog";
    EXPECT_EQ(panel->TeachDialog(), dialog);
    EXPECT_FALSE(frame->Router().refresh(cmd::ID_FILE_OPEN).enabled);

    SecondStart({"/E"});
    dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
    Pump(300);
    EXPECT_EQ(app.ProjectPath(), "");
    ASSERT_EQ(panel->TeachDialog(), dialog);

    dialog->OnCancelButton();
    platform::MessageBoxService::instance().scriptAnswers({platform::IDNO});
    ASSERT_TRUE(OpensProject(sample, kDeadlineMs))
        << "the hand-over was lost: " << ::testing::PrintToString(boxes.texts());
}

// A project handed over while the close asks whether to save: the close goes
// on, so the project could never be opened; the second start is told so
// (refused) instead of "taken", and says that the program is closing.
TEST_F(OpenBoxTest, AHandOverWhileTheClosesQuestionIsOpenIsRefused)
{
    ASSERT_TRUE(Start({"kestrane", "/S"}));
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }, kDeadlineMs));
    app.OnNewProject();
    frame->SetProjectModified(1);
    std::vector<std::string> asked;
    bool handedOver = true;
    std::string why;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        asked.push_back(r.text);
        // A second start on the channel, as it runs in a process of its own.
        CMyCommandLineInfo info;
        ParseCommandLine(info, {"/L:" + sample.string()});
        handedOver = instance::ForwardToRunningInstance(info, instance::ChannelName(),
                                                        kDeadlineMs, &why);
        Pump(200);
        return int(platform::IDNO);
    });
    frame->OnChannelFrame(instance::ChannelClose, {});
    ASSERT_TRUE(PumpUntil([this] { return frame->IsClosing(); }, kDeadlineMs))
        << ::testing::PrintToString(asked);
    ASSERT_EQ(asked.size(), 1u) << ::testing::PrintToString(asked);
    EXPECT_FALSE(handedOver) << "the second start heard \"taken\"";
    EXPECT_NE(why.find("refused to open the project"), std::string::npos) << why;
    EXPECT_NE(why.find("it is closing"), std::string::npos) << why;
}

// Projects handed over while Close Project asks whether to save (a
// double-clicked .WS, a new project asked for, a run): held until the
// answer, each asked the same question again after a Cancel. Each second
// start hears that it was refused and why; the user is asked once.
TEST_F(OpenBoxTest, HandOversWhileTheSaveQuestionIsOpenAreRefused)
{
    ASSERT_TRUE(Start({"kestrane", "/S"}));
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }, kDeadlineMs));
    app.OnNewProject();
    frame->SetProjectModified(1);
    std::vector<std::string> asked;
    std::vector<std::string> whys;
    int taken = 0;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        asked.push_back(r.text);
        if (asked.size() > 1)
            return int(platform::IDCANCEL);
        for (const std::string &s : {"/L:" + sample.string(), std::string("/F:NEW"),
                                    "/R:" + sample.string()}) {
            CMyCommandLineInfo info;
            ParseCommandLine(info, {s});
            std::string why;
            taken += instance::ForwardToRunningInstance(info, instance::ChannelName(),
                                                        kDeadlineMs, &why);
            whys.push_back(why);
        }
        Pump(200);
        return int(platform::IDCANCEL);
    });
    frame->Router().execute(cmd::ID_FILE_CLOSE_PROJ);
    Pump(500);
    EXPECT_EQ(asked, std::vector<std::string>{"Save the changes to the project Untitled?"});
    EXPECT_EQ(taken, 0) << "a second start heard \"taken\"";
    for (const std::string &why : whys)
        EXPECT_NE(why.find("it is asking whether to save the open project"), std::string::npos)
            << why;
    EXPECT_TRUE(app.IsProjectOpen());
    EXPECT_EQ(app.ProjectPath(), "");
}

// A logout or a shutdown (SIGTERM) while the user has a dialog open and the
// project changed: the program closes as Exit does, but asks nothing; the
// settings of the close are written, and the changed project is not saved
// unasked.
TEST_F(OpenBoxTest, ALogoutClosesAsExitDoesAskingNothing)
{
    ASSERT_TRUE(Start({"kestrane", "/S", "/L:" + sample.string()}));
    ASSERT_TRUE(OpensProject(sample, kDeadlineMs)) << ::testing::PrintToString(boxes.texts());
    const std::string shipped = Sha(folder / "Sample.WS");
    frame->SetProjectModified(1);
    boxes.boxes.clear();
    const std::string mainIni = g_iniService->GetMainIniPath();
    ASSERT_TRUE(ini::WriteString(mainIni, "GENERAL", "LastProject", "none"));

    bool signalled = false;
    QTimer::singleShot(0, [&] {
        ASSERT_NE(QApplication::activeModalWidget(), nullptr);
        signalled = ::raise(SIGTERM) == 0;
    });
    frame->Router().execute(cmd::ID_APP_ABOUT);
    ASSERT_TRUE(signalled);
    ASSERT_TRUE(PumpUntil([this] { return frame->IsClosing(); }, kDeadlineMs))
        << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_EQ(ini::ReadString(mainIni, "GENERAL", "LastProject", ""),
              paths::ToStored(sample.string()));
    EXPECT_EQ(Sha(folder / "Sample.WS"), shipped);
}

// A question that nobody is left to answer at a logout (the controller's
// "reset the alarm?", the script error's "open the editor?") is answered no:
// its default, yes, would act on the robot or start a program.
TEST_F(OpenBoxTest, ALogoutAnswersAnOpenYesNoQuestionNo)
{
    ASSERT_TRUE(Start({"kestrane", "/S"}));
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }, kDeadlineMs));
    platform::MessageBoxService::instance().setBackend([](const platform::BoxRequest &request) {
        return platform::ui::ShowQtMessageBox(request, nullptr);
    });
    bool signalled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!signalled && QApplication::activeModalWidget())
            signalled = ::raise(SIGTERM) == 0;
    });
    watch.start(10); // [ms]
    const int answer = platform::MessageBox(
        "Kestrane", "Reset the alarm?", platform::BoxIcon::Question, platform::BoxButtons::YesNo);
    ASSERT_TRUE(signalled);
    EXPECT_EQ(answer, platform::IDNO);
    EXPECT_TRUE(PumpUntil([this] { return frame->IsClosing(); }, kDeadlineMs));
}

// The same with the user's own File commands: while the Teach Position
// dialog is open, Open, New, Close and the recent projects are not offered,
// so the project stays the one the dialog teaches into; closed, Open opens.
TEST_F(OpenBoxTest, TheUsersOwnOpenWaitsForTheTeachPositionDialog)
{
    ASSERT_TRUE(Start({"kestrane", "/S", "/L:" + sample.string()}));
    ASSERT_TRUE(PumpUntil([this] { return Settled() && cells.IsCellWindowOpen(); },
                          kDeadlineMs));
    CDlgEditPosition *panel = nullptr;
    CDlgTeachOnePos *dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTeachPositionDialog(panel, dialog));
    ASSERT_FALSE(app.RecentProjects().empty());

    app.SetFileDialog([this](bool, const std::string &, const std::string &,
                             const std::string &) { return sample.string(); });
    platform::MessageBoxService::instance().scriptAnswers({platform::IDNO});
    for (int id : {cmd::ID_FILE_OPEN, cmd::ID_FILE_MRU_FILE1, cmd::ID_FILE_NEW,
                   cmd::ID_FILE_CLOSE_PROJ}) {
        EXPECT_FALSE(frame->Router().execute(id)) << "command " << id;
        Pump(100);
        EXPECT_TRUE(app.IsProjectOpen());
        EXPECT_EQ(app.ProjectPath(), "") << "command " << id << " swapped the project";
        EXPECT_EQ(panel->TeachDialog(), dialog);
    }

    dialog->close();
    Pump(50);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_OPEN));
    ASSERT_TRUE(OpensProject(sample, kDeadlineMs))
        << "the sample did not open: " << ::testing::PrintToString(boxes.texts());
}

// Last: the program it starts closes for good, its driver with it.
// The sample's program is not a program: "Cannot read program file" comes
// while the program starts with it. The user leaves the box open past the
// start-up's time limit and then asks the program to close (kestrane /C):
// the time limit does not run out behind the box, the close waits for it,
// and once the box is answered the program closes cleanly, with no other box.
TEST_F(OpenBoxTest, ACloseAndTheTimeLimitWaitForTheStartUpsBox)
{
    const fs::path program = folder / "Sample.KRP";
    {
        std::mt19937 random(69);
        std::string bytes(4096, '\0');
        for (char &c : bytes)
            c = char(random() & 0xFF);
        std::ofstream(program, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::vector<std::string> shown;
    bool answered = false;
    bool closedInside = false;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        shown.push_back(r.text);
        if (answered || r.text.rfind("Cannot read program file", 0) != 0)
            return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
        // The box's own loop runs what comes meanwhile.
        Pump(300);
        platform::TickClock &clock = platform::TickClock::global();
        clock.setManual(true);
        const int seconds = CMainFrame::IniSettings()->timeInit;
        clock.advance(int64_t(seconds + 5) * 1000);
        Pump(300);
        frame->OnChannelFrame(instance::ChannelClose, {});
        Pump(300);
        closedInside = frame->IsClosing();
        answered = true;
        return int(platform::IDOK);
    });

    ASSERT_TRUE(Start({"kestrane", "/S", "/L:" + sample.string()}));
    ASSERT_TRUE(PumpUntil([&] { return answered; }, kDeadlineMs))
        << "no box for the program file: " << ::testing::PrintToString(shown);
    EXPECT_FALSE(closedInside) << "the program closed under the open box";
    ASSERT_TRUE(PumpUntil([&] { return frame->IsClosing(); }, kDeadlineMs))
        << "the close was lost: " << ::testing::PrintToString(shown);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().rfind("Cannot read program file:\n" + program.string() + ": ", 0),
              0u)
        << shown.front();
    EXPECT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
}

} // namespace

namespace {

// A second start's /F:NEW with a level, cancelled at the save question: the
// open project keeps its level as well as its edits.
TEST_F(OpenBoxTest, ANewHandedOverAndCancelledKeepsTheProjectsLevel)
{
    ASSERT_TRUE(Start({"kestrane", "/S", "/L:" + sample.string()}));
    ASSERT_TRUE(OpensProject(sample, kDeadlineMs)) << ::testing::PrintToString(boxes.texts());
    frame->SetLevel(2, 1);
    frame->SetProjectModified(1);
    std::vector<std::string> asked;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        asked.push_back(r.text);
        return int(platform::IDCANCEL);
    });
    SecondStart({"/F:NEW1"});
    ASSERT_TRUE(PumpUntil([&] { return !asked.empty(); }, kDeadlineMs));
    Pump(200);
    EXPECT_EQ(asked.size(), 1u) << ::testing::PrintToString(asked);
    EXPECT_EQ(app.ProjectPath(), sample.string());
    EXPECT_TRUE(frame->IsProjectModified());
    EXPECT_EQ(frame->Level(), 2);
}

} // namespace
