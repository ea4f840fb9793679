// Qt's file dialogs read their settings (QtProject.conf in the user's
// configuration folder) as they are made: a named pipe in that file's place
// holds neither File > Open Project nor File > Save Project As; one box
// names it, and the dialogs come up without their settings.
#include "SampleSession.h"
#include "../common/FileDialogPick.h"
#include "../common/KeepGlDriversLoaded.h"
#include "../common/ReaderRescue.h"

#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QFileDialog>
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

TEST_F(FileDialogSettingsTest, APipeInPlaceOfQtsDialogSettingsHoldsNeitherOpenNorSaveAs)
{
    if (test_support::FileDialogSettingsMovedAway())
        GTEST_SKIP() << "an earlier test of this process moved the dialogs' settings away";
    const fs::path config = fs::path(home.path()) / "config";
    fs::create_directories(config);
    const std::string settings = (config / "QtProject.conf").string();
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    ReaderRescue rescue(settings);

    EXPECT_EQ(RunAndCancel(cmd::ID_FILE_OPEN), 1);
    EXPECT_FALSE(rescue.Rescued()) << "File > Open Project waited on the pipe";
    ASSERT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
    EXPECT_NE(boxes.texts().front().find(settings + ": it is not a file but a named pipe"),
              std::string::npos)
        << boxes.texts().front();

    // Said once: the next dialog comes up without a word.
    EXPECT_EQ(RunAndCancel(cmd::ID_FILE_SAVE_AS_PROJ), 1);
    EXPECT_FALSE(rescue.Rescued()) << "File > Save Project As waited on the pipe";
    EXPECT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
    EXPECT_TRUE(fs::is_fifo(settings)) << "the pipe was replaced";
}

// Qt's writer of those settings reads their lock file first: a pipe there
// holds no dialog either. File > View File goes the same way.
TEST_F(FileDialogSettingsTest, APipeInPlaceOfTheSettingsLockHoldsNoViewFile)
{
    if (test_support::FileDialogSettingsMovedAway())
        GTEST_SKIP() << "an earlier test of this process moved the dialogs' settings away";
    const fs::path config = fs::path(home.path()) / "config";
    fs::create_directories(config);
    const std::string lock = (config / "QtProject.conf.lock").string();
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    ReaderRescue rescue(lock);

    EXPECT_EQ(RunAndCancel(cmd::ID_FILE_VIEW_FILE), 1);
    EXPECT_FALSE(rescue.Rescued()) << "File > View File waited on the pipe";
    ASSERT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
    EXPECT_NE(boxes.texts().front().find(lock + ": it is not a file but a named pipe"),
              std::string::npos)
        << boxes.texts().front();
    EXPECT_TRUE(fs::is_fifo(lock)) << "the pipe was replaced";
}

} // namespace
