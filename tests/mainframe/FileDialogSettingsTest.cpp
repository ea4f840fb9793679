// Qt's file dialogs read their settings (QtProject.conf in the user's
// configuration folder) as they are made: a named pipe in that file's place
// holds neither File > Open Project nor File > Save Project As; one box
// names it, and the dialogs come up without their settings.
#include "SampleSession.h"
#include "../common/FileDialogPick.h"
#include "../common/KeepGlDriversLoaded.h"

#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QFileDialog>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A reader held on the pipe past a deadline is let through by a writer that
// opens and closes it at once: the test then fails on the wait, not hangs.
class ReaderRescue
{
public:
    explicit ReaderRescue(std::string path)
        : m_path(std::move(path))
        , m_thread([this] {
            std::unique_lock lock(m_mutex);
            while (!m_done) {
                if (m_wake.wait_for(lock, std::chrono::seconds(20), [this] { return m_done; }))
                    break;
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_rescued = true;
                    ::close(fd);
                }
            }
        })
    {}
    ~ReaderRescue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    bool Rescued() const { return m_rescued; }

private:
    std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_rescued{false};
    std::thread m_thread;
};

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

} // namespace
