// Qt's file dialogs read their settings (QtProject.conf in the user's
// configuration folder) as they are made: a named pipe in that file's place
// holds neither File > Open Project nor File > Save Project As, nor the print
// dialog's button for an output file; one box names it, and the dialogs come
// up without their settings.
#include "SampleSession.h"
#include "../common/FileDialogPick.h"
#include "../common/KeepGlDriversLoaded.h"
#include "../common/ReaderRescue.h"

#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QToolButton>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class FileDialogSettingsTest : public ::testing::Test, protected SampleSession
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL())
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        ASSERT_EQ(OpenSample(), "");
        boxes.boxes.clear();
    }

    // Runs the command with Qt's own dialog, which is cancelled as soon as
    // it shows; the number of dialogs that showed.
    int RunAndCancel(int command)
    {
        int shown = 0;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QFileDialog *dialog = test_support::OpenQtFileDialog()) {
                ++shown;
                dialog->reject();
            }
        });
        closer.start(20);
        // Qt's own dialog, whatever the desktop offers, so that the test can answer it.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        frame->Router().execute(command);
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
        closer.stop();
        return shown;
    }
};

// A pipe in place of one of the settings' files, and the command whose
// dialog meets it first; a second command after it, when not 0, comes up
// without a second word. Qt's writer of the settings reads their lock file
// first: a pipe there holds no dialog either.
struct PipeCase
{
    const char *name; // of the case
    const char *file; // in the configuration folder
    int command;
    const char *commandName;
    int thenCommand;
    const char *thenName;
};

class FileDialogSettingsPipe : public FileDialogSettingsTest,
                               public ::testing::WithParamInterface<PipeCase>
{};

TEST_P(FileDialogSettingsPipe, HoldsNoDialogAndIsNamedOnce)
{
    const PipeCase &c = GetParam();
    if (test_support::FileDialogSettingsMovedAway())
        GTEST_SKIP() << "an earlier test of this process moved the dialogs' settings away";
    const fs::path config = fs::path(home.path()) / "config";
    fs::create_directories(config);
    const std::string pipe = (config / c.file).string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ReaderRescue rescue(pipe);

    EXPECT_EQ(RunAndCancel(c.command), 1);
    EXPECT_FALSE(rescue.Rescued()) << c.commandName << " waited on the pipe";
    ASSERT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
    EXPECT_NE(boxes.texts().front().find(pipe + ": it is not a file but a named pipe"),
              std::string::npos)
        << boxes.texts().front();
    if (c.thenCommand != 0) {
        EXPECT_EQ(RunAndCancel(c.thenCommand), 1);
        EXPECT_FALSE(rescue.Rescued()) << c.thenName << " waited on the pipe";
        EXPECT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
    }
    EXPECT_TRUE(fs::is_fifo(pipe)) << "the pipe was replaced";
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileDialogSettingsPipe,
    ::testing::Values(PipeCase{"SettingsHoldNeitherOpenNorSaveAs", "QtProject.conf",
                               cmd::ID_FILE_OPEN, "File > Open Project", cmd::ID_FILE_SAVE_AS_PROJ,
                               "File > Save Project As"},
                      PipeCase{"SettingsLockHoldsNoViewFile", "QtProject.conf.lock",
                               cmd::ID_FILE_VIEW_FILE, "File > View File", 0, ""}),
    [](const ::testing::TestParamInfo<PipeCase> &info) { return std::string(info.param.name); });

// File > Print Program, then the print dialog's "..." for the output file:
// that opens Qt's file dialog from inside the print dialog.
TEST_F(FileDialogSettingsTest, SettingsHoldNotThePrintDialogsFileButton)
{
    if (test_support::FileDialogSettingsMovedAway())
        GTEST_SKIP() << "an earlier test of this process moved the dialogs' settings away";
    const fs::path config = fs::path(home.path()) / "config";
    fs::create_directories(config);
    const std::string pipe = (config / "QtProject.conf").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ReaderRescue rescue(pipe);

    enum class Step { Print, Browse, FileDialog, Done } step = Step::Print;
    bool browsed = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (QFileDialog *files = test_support::OpenQtFileDialog()) {
            step = Step::FileDialog;
            files->reject();
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *print = qobject_cast<QPrintDialog *>(w);
            if (!print || !print->isVisible())
                continue;
            auto *browse = print->findChild<QToolButton *>(QStringLiteral("fileBrowser"));
            if (!browsed && browse && browse->isEnabled()) {
                browsed = true;
                step = Step::Browse;
                // Queued: the click runs the file dialog's own loop.
                QMetaObject::invokeMethod(browse, &QToolButton::click, Qt::QueuedConnection);
            } else if (!browsed && !browse) {
                ADD_FAILURE() << "the print dialog has no button for an output file";
                print->reject();
            } else if (step == Step::FileDialog) {
                step = Step::Done;
                print->reject();
            }
        }
    });
    driver.start(20);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    frame->Router().execute(cmd::ID_FILE_PRINT_PROG);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    driver.stop();

    EXPECT_EQ(step, Step::Done);
    EXPECT_FALSE(rescue.Rescued()) << "the print dialog's file dialog waited on the pipe";
    ASSERT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
    EXPECT_NE(boxes.texts().front().find(pipe + ": it is not a file but a named pipe"),
              std::string::npos)
        << boxes.texts().front();
    EXPECT_TRUE(fs::is_fifo(pipe)) << "the pipe was replaced";
}

} // namespace
