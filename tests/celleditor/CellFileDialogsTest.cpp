// The cell-setup program's own Open and Save As dialogs: a named pipe in
// place of Qt's file-dialog settings (QtProject.conf in the user's
// configuration folder) or their lock holds neither; one box names it, and
// the dialogs come up without their settings.
#include "CellEditorFixture.h"

#include "tests/common/FileDialogPick.h"
#include "tests/common/ReaderRescue.h"

#include <QFileDialog>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class CellFileDialogs : public ShippedCatalogue, public ::testing::WithParamInterface<const char *>
{
protected:
    // Runs a dialog of the program, which is cancelled as soon as it shows;
    // the number of dialogs that showed.
    static int RunAndCancel(const std::function<std::string()> &dialog)
    {
        int shown = 0;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QFileDialog *d = test_support::OpenQtFileDialog()) {
                ++shown;
                static_cast<QDialog *>(d)->reject();
            }
        });
        closer.start(20);
        // Qt's own dialog, whatever the desktop offers, so that the test can answer it.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        const std::string chosen = dialog();
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
        closer.stop();
        EXPECT_EQ(chosen, "");
        return shown;
    }
};

TEST_P(CellFileDialogs, APipeInPlaceOfQtsDialogSettingsHoldsNeitherOpenNorSaveAs)
{
    // Before Qt reads any settings, as at a start.
    const fs::path config = fs::path(dir.path()) / "config";
    fs::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (test_support::FileDialogSettingsMovedAway())
        GTEST_SKIP() << "an earlier test of this process moved the dialogs' settings away";
    const std::string pipe = (config / GetParam()).string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ReaderRescue rescue(pipe);

    // The shipped program's dialogs, not the fixture's stand-ins.
    CTolVanderApp shipped;
    theApp = &app;
    EXPECT_EQ(RunAndCancel([&] { return shipped.openCellDialog(dir.path()); }), 1);
    EXPECT_FALSE(rescue.Rescued()) << "File > Open waited on the pipe";
    ASSERT_EQ(boxes.boxes.size(), 1u) << ::testing::PrintToString(boxes.boxes);
    EXPECT_NE(boxes.boxes.front().find(pipe + ": it is not a file but a named pipe"),
              std::string::npos)
        << boxes.boxes.front();

    // Said once: the next dialog comes up without a word.
    EXPECT_EQ(RunAndCancel([&] { return shipped.saveCellDialog(dir.path(), "Zelle.3DC"); }), 1);
    EXPECT_FALSE(rescue.Rescued()) << "File > Save As waited on the pipe";
    EXPECT_EQ(boxes.boxes.size(), 1u) << ::testing::PrintToString(boxes.boxes);
    EXPECT_TRUE(fs::is_fifo(pipe)) << "the pipe was replaced";
}

INSTANTIATE_TEST_SUITE_P(SettingsAndLock, CellFileDialogs,
                         ::testing::Values("QtProject.conf", "QtProject.conf.lock"));

} // namespace
