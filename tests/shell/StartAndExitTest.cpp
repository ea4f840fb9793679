#include "platform/core/LocalChannel.h"
#include "services/AppMessages.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the real program in hermetic folders.
class StartAndExitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The tests are built beside the programs.
        const fs::path self = fs::read_symlink("/proc/self/exe");
        program = QString::fromStdString((self.parent_path() / "kestrane").string());
        ASSERT_TRUE(fs::exists(program.toStdString()));
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DOCUMENTS_DIR", home.path() + "/Documents");
        env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KESTRANE_BOX_JOURNAL", home.path() + "/boxes.txt");
        fs::create_directories((home.path() + "/run").toStdString());
        fs::permissions((home.path() + "/run").toStdString(), fs::perms::owner_all);
    }

    bool WaitFor(const fs::path &file, int ms)
    {
        for (int waited = 0; waited < ms; waited += 50) {
            if (fs::exists(file))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    QTemporaryDir home;
    QString program;
    QProcessEnvironment env;
};

} // namespace

TEST_F(StartAndExitTest, FirstRunSecondInstanceClosesTheFirst)
{
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {"/S"});
    ASSERT_TRUE(first.waitForStarted(5000));

    const fs::path data = (home.path() + "/data/Halvornex/Tavmoren V10").toStdString();
    const fs::path log =
        (home.path() + "/Documents/Halvornex/Tavmoren V10/Kestrane.log").toStdString();
    ASSERT_TRUE(WaitFor(log, 60000)) << "the program did not start";
    EXPECT_TRUE(fs::exists(data / "KSTR.INI"));
    EXPECT_TRUE(fs::exists(data / "Install.dat"));

    // The channel's client waits in an event loop of its own.
    static int argc = 1;
    static char name[] = "test_shell";
    static char *argv[] = {name, nullptr};
    // A widget application, as the other tests of this program may need one.
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);

    // Copy-data records from another program: a short one is refused, a good
    // one is answered at once and its work runs afterwards.
    const QString channel =
        QDir(home.path() + "/run").filePath("Kestrane" + QString::number(geteuid()));
    QByteArray reply;
    // The log is written before the channel listens: try until it answers,
    // however loaded the machine is.
    bool answered = false;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !answered && std::chrono::steady_clock::now() < deadline;) {
        answered = platform::ChannelSend(channel, appmsg::COPYDATA_NEW_PROJECT, QByteArray(4, '\0'),
                                         5000, &reply);
        if (!answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(answered) << "the first instance never listened";
    EXPECT_EQ(reply, QByteArray(4, '\0'));
    ASSERT_TRUE(platform::ChannelSend(channel, appmsg::COPYDATA_RUN_PROJECT, {}, 5000, &reply));
    EXPECT_EQ(reply, QByteArray("\x01\0\0\0", 4));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {"/C"});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(first.waitForFinished(60000)) << "the first instance did not close";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    // Headless, the boxes took their default answers and were journaled.
    std::ifstream journal((home.path() + "/boxes.txt").toStdString());
    std::stringstream boxes;
    boxes << journal.rdbuf();
    // The driver started in simulation, and a run without a program does
    // nothing: neither says it is unfinished.
    EXPECT_EQ(boxes.str().find("TODO in"), std::string::npos) << boxes.str();
}

TEST_F(StartAndExitTest, MissingLanguageFileEndsWithAnErrorCode)
{
    // A base name whose INI file does not exist stops the start-up.
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(program, {"NOSUCHINI"});
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_NE(run.exitCode(), 0);
    std::ifstream journal((home.path() + "/boxes.txt").toStdString());
    std::string line;
    std::getline(journal, line);
    EXPECT_NE(line.find("Main configuration file:"), std::string::npos) << line;
    EXPECT_NE(line.find("NOSUCHINI.INI  not found"), std::string::npos) << line;
}

TEST_F(StartAndExitTest, ARelativeProjectPathIsForwardedAsTheCallerMeantIt)
{
    // A project in a folder of mixed case, named relative to the second
    // start's folder, which is neither the program's nor the first's.
    const std::string work = (home.path() + "/work").toStdString();
    const std::string project = work + "/Proj/T41/T41.WS";
    fs::create_directories(work + "/Proj/T41");
    std::ofstream(project, std::ios::binary)
        << "[General]\r\nSystemType=100\r\n[Programs]\r\nProgram1=\r\n[Positions]\r\n"
           "Positions1=\r\n";

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {"/S"});
    ASSERT_TRUE(first.waitForStarted(5000));
    static int argc = 1;
    static char name[] = "test_shell";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    // Level 0 asks nothing: it only tells when the first instance listens.
    const QString channel =
        QDir(home.path() + "/run").filePath("Kestrane" + QString::number(geteuid()));
    bool answered = false;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !answered && std::chrono::steady_clock::now() < deadline;) {
        answered = platform::ChannelSend(channel, appmsg::COPYDATA_NEW_PROJECT,
                                         QByteArray(8, '\0'), 5000, nullptr);
        if (!answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(answered) << "the first instance never listened";

    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(QString::fromStdString(work));
    second.start(program, {"/L:Proj/T41/T41.WS"});
    ASSERT_TRUE(second.waitForFinished(60000));
    // The close comes after the opening, in the order the frames were sent;
    // the project then open is written back as the last one.
    QProcess close;
    close.setProcessEnvironment(env);
    close.start(program, {"/C"});
    ASSERT_TRUE(close.waitForFinished(60000));
    ASSERT_TRUE(first.waitForFinished(60000)) << "the first instance did not close";

    std::ifstream journal((home.path() + "/boxes.txt").toStdString());
    std::stringstream boxes;
    boxes << journal.rdbuf();
    EXPECT_EQ(boxes.str().find("Cannot open"), std::string::npos) << boxes.str();
    EXPECT_EQ(boxes.str().find("does not exist"), std::string::npos) << boxes.str();
    std::ifstream in((home.path() + "/data/Halvornex/Tavmoren V10/KSTR.INI").toStdString(),
                     std::ios::binary);
    std::string line, last;
    while (std::getline(in, line)) {
        if (line.rfind("LastProject=", 0) == 0)
            last = line.substr(12, line.find_last_not_of('\r') - 11);
    }
    EXPECT_EQ(last, project);
}
