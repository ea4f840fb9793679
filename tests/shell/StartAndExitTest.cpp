#include "platform/core/LocalChannel.h"
#include "services/AppMessages.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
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
        // Offscreen, on no desktop: one channel per user, as the tests name it.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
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

    // The running program's channel on that X display, as it names it.
    QString ChannelOn(const QString &display) const
    {
        const QByteArray keptDisplay = qgetenv("DISPLAY");
        const QByteArray keptRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("DISPLAY", display.toUtf8());
        qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toUtf8());
        const QString name = platform::DesktopChannelName(QStringLiteral("Kestrane"));
        keptDisplay.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", keptDisplay);
        keptRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR")
                             : qputenv("XDG_RUNTIME_DIR", keptRuntime);
        return name;
    }
    // Asks the program on the channel until it answers (it listens once its
    // window is built, however loaded the machine is).
    static bool WaitForListening(const QString &channel)
    {
        static int argc = 1;
        static char name[] = "test_shell";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             std::chrono::steady_clock::now() < deadline;) {
            // Level 0 asks nothing: it only tells that the program listens.
            if (platform::ChannelSend(channel, appmsg::COPYDATA_NEW_PROJECT, QByteArray(8, '\0'),
                                      5000, nullptr))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string Boxes() const
    {
        std::ifstream journal((home.path() + "/boxes.txt").toStdString());
        std::stringstream boxes;
        boxes << journal.rdbuf();
        return boxes.str();
    }
    // The project the program wrote back as the last one when it closed.
    std::string LastProject() const
    {
        std::ifstream in((home.path() + "/data/Halvornex/Tavmoren V10/KSTR.INI").toStdString(),
                         std::ios::binary);
        std::string line, last;
        while (std::getline(in, line)) {
            if (line.rfind("LastProject=", 0) == 0)
                last = line.substr(12, line.find_last_not_of('\r') - 11);
        }
        return last;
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

// A second start hands over a project path of any length the file system
// opens; one longer than that is refused, and the second start says so.
TEST_F(StartAndExitTest, ASecondStartHandsOverALongProjectPathOrSaysWhyNot)
{
    // A folder path well over 259 bytes, each name within the file system's.
    std::string folder = (home.path() + "/work").toStdString();
    for (int i = 0; i < 6; ++i)
        folder += "/" + std::string(50, char('a' + i));
    const std::string project = folder + "/Long.WS";
    fs::create_directories(folder);
    std::ofstream(project, std::ios::binary)
        << "[General]\r\nSystemType=100\r\n[Programs]\r\nProgram1=\r\n[Positions]\r\n"
           "Positions1=\r\n";
    ASSERT_GT(project.size(), 300u);

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {"/S"});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(WaitForListening(ChannelOn(QString()))) << "the first instance never listened";

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {QString::fromStdString("/L:" + project)});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);

    // Longer than any path the file system opens: refused, and said.
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(program, {QString::fromStdString("/L:" + folder + "/" + std::string(4100, 'x'))});
    ASSERT_TRUE(third.waitForFinished(60000));
    EXPECT_NE(third.exitCode(), 0);
    // In the user's words: what was refused, with the end of the path that names it.
    EXPECT_NE(Boxes().find("did not take over"), std::string::npos) << Boxes();
    EXPECT_NE(Boxes().find("refused to open the project \"..."), std::string::npos) << Boxes();
    EXPECT_NE(Boxes().find(std::string(100, 'x') + "\")"), std::string::npos) << Boxes();
    EXPECT_EQ(Boxes().find("request"), std::string::npos) << Boxes();

    QProcess close;
    close.setProcessEnvironment(env);
    close.start(program, {"/C"});
    ASSERT_TRUE(close.waitForFinished(60000));
    ASSERT_TRUE(first.waitForFinished(60000)) << "the first instance did not close";
    EXPECT_EQ(Boxes().find("Cannot open"), std::string::npos) << Boxes();
    EXPECT_EQ(LastProject(), project);
}

// A file handed over with /F: is not opened by the running program: the
// second start says so, naming the file, and fails; the running program
// shows only its unfinished-feature box.
TEST_F(StartAndExitTest, ASecondStartWithAFileIsRefusedAndSaysWhichFile)
{
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {"/S"});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(WaitForListening(ChannelOn(QString()))) << "the first instance never listened";

    const std::string file = (home.path() + "/work/Cell/Weld.KRP").toStdString();
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {QString::fromStdString("/F:" + file)});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_NE(second.exitCode(), 0);

    QProcess close;
    close.setProcessEnvironment(env);
    close.start(program, {"/C"});
    ASSERT_TRUE(close.waitForFinished(60000));
    ASSERT_TRUE(first.waitForFinished(60000)) << "the first instance did not close";
    EXPECT_NE(Boxes().find("did not take over"), std::string::npos) << Boxes();
    // The switch's value is read without case, as its keywords are.
    std::string named = file;
    std::transform(named.begin(), named.end(), named.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    EXPECT_NE(Boxes().find("refused to open the file \"" + named + "\""), std::string::npos)
        << Boxes();
    EXPECT_NE(Boxes().find("TODO in CMainFrame::OnCopyData"), std::string::npos) << Boxes();
}

// One program per user and desktop: a start on another X display runs a
// program of its own there, a start on the same display (any screen of it)
// hands over to the program on it.
TEST_F(StartAndExitTest, OneProgramPerUserAndDesktop)
{
    QProcessEnvironment onFirst = env;
    onFirst.insert("DISPLAY", ":91");
    QProcessEnvironment onSecond = env;
    onSecond.insert("DISPLAY", ":92");
    QProcessEnvironment onFirstScreen1 = env;
    onFirstScreen1.insert("DISPLAY", "unix:91.1");

    QProcess first;
    first.setProcessEnvironment(onFirst);
    first.start(program, {"/S"});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(WaitForListening(ChannelOn(":91"))) << "the first program never listened";

    QProcess other;
    other.setProcessEnvironment(onSecond);
    other.start(program, {"/S"});
    ASSERT_TRUE(other.waitForStarted(5000));
    EXPECT_TRUE(WaitForListening(ChannelOn(":92")))
        << "the start on the other display ran no program there";
    EXPECT_EQ(other.state(), QProcess::Running);

    // /C on the first display, from another screen of it, closes only the first.
    QProcess close;
    close.setProcessEnvironment(onFirstScreen1);
    close.start(program, {"/C"});
    ASSERT_TRUE(close.waitForFinished(60000));
    EXPECT_EQ(close.exitCode(), 0);
    EXPECT_TRUE(first.waitForFinished(60000)) << "the first program did not close";
    EXPECT_EQ(other.state(), QProcess::Running);

    QProcess closeOther;
    closeOther.setProcessEnvironment(onSecond);
    closeOther.start(program, {"/C"});
    ASSERT_TRUE(closeOther.waitForFinished(60000));
    EXPECT_TRUE(other.waitForFinished(60000)) << "the other program did not close";
    if (other.state() == QProcess::Running)
        other.kill();
}

// Every file the programs read at a start or an open, with a named pipe, a
// folder, a loop of symbolic links and a link to /dev/zero in its place: the
// program never waits on it or reads it without end, its one box names the
// file and what stands there instead, and no first-start copy runs. The
// programs are given a program folder of their own, so that the language
// texts in it can be replaced too.
TEST_F(StartAndExitTest, WhatStandsInAFilesPlaceIsNamedInOneBoxAndNeverWaitedOn)
{
    const fs::path installed = fs::path(program.toStdString()).parent_path();
    const fs::path folder = fs::path(home.path().toStdString()) / "programs";
    fs::create_directories(folder);
    for (const fs::directory_entry &entry : fs::directory_iterator(installed)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("test_", 0) == 0)
            continue;
        if (name == "KSTR.ENG")
            fs::copy_file(entry.path(), folder / name);
        else
            fs::create_symlink(entry.path(), folder / name);
    }
    env.insert("KESTRANE_PROGRAM_FOLDER", QString::fromStdString(folder.string()));
    const QString kestrane = program;
    const QString boxJournal = home.path() + "/boxes.txt";
    const auto close = [&](QProcess &running) {
        QProcess closing;
        closing.setProcessEnvironment(env);
        closing.start(kestrane, {"/C"});
        closing.waitForFinished(60000);
        return running.waitForFinished(60000);
    };
    // The first start lays out the user's data.
    {
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(kestrane, {"/S"});
        ASSERT_TRUE(first.waitForStarted(5000));
        ASSERT_TRUE(WaitForListening(
            QDir(home.path() + "/run").filePath("Kestrane" + QString::number(geteuid()))));
        ASSERT_TRUE(close(first));
    }
    const std::string data = home.path().toStdString() + "/data/Halvornex/Tavmoren V10/";
    const fs::path sample = fs::path(home.path().toStdString()) / "work" / "Sample";
    fs::create_directories(sample.parent_path());
    fs::copy(installed / "CommonFiles/Halvornex/Tavmoren V10/Documents/Projects/MHJF/Sample",
             sample, fs::copy_options::recursive);
    const std::string project = (sample / "Sample.WS").string();

    struct Case
    {
        const char *what;
        std::string file;
        const char *program;
        QStringList arguments;
        bool ends = false; // the start ends with its box; else the program goes on
    } cases[] = {
        {"main settings", data + "KSTR.INI", "kestrane", {"/S"}, true},
        {"installation stamp", data + "Install.dat", "kestrane", {"/S"}, true},
        {"installation stamp of the cell-setup program",
         data + "Install.dat",
         "tolvander",
         {QString::fromStdString((sample / "Sample.3DC").string())},
         true},
        {"language texts", (folder / "KSTR.ENG").string(), "kestrane", {"/S"}, true},
        {"controller settings", data + "ZR700.INI", "kestrane", {"/S"}},
        {"robot configuration", data + "MHJF_CONF.INI", "kestrane", {"/S"}},
        {"parameter set", data + "Par/MHJF/$DEFAULT/MHJF.INI", "kestrane", {"/S"}},
        {"project", project, "kestrane", {"/S", QString::fromStdString("/L:" + project)}},
        {"program", (sample / "Sample.KRP").string(), "kestrane",
         {"/S", QString::fromStdString("/L:" + project)}},
        {"points", (sample / "Sample.PNT").string(), "kestrane",
         {"/S", QString::fromStdString("/L:" + project)}},
        {"cell", (sample / "Sample.3DC").string(), "kestrane",
         {"/S", QString::fromStdString("/L:" + project)}},
        {"cell in the cell-setup program", (sample / "Sample.3DC").string(), "tolvander",
         {QString::fromStdString((sample / "Sample.3DC").string())}},
    };
    struct Kind
    {
        const char *what;
        std::function<void(const std::string &)> make;
    } kinds[] = {
        {"a named pipe", [](const std::string &at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
        {"a folder", [](const std::string &at) { fs::create_directory(at); }},
        {"a symbolic link loop",
         [](const std::string &at) { fs::create_symlink(fs::path(at).filename(), at); }},
        {"a device", [](const std::string &at) { fs::create_symlink("/dev/zero", at); }},
    };
    for (const Case &c : cases) {
        const std::string kept = c.file + ".kept";
        fs::rename(c.file, kept);
        for (const Kind &kind : kinds) {
            SCOPED_TRACE(std::string(c.what) + " is " + kind.what);
            kind.make(c.file);
            fs::remove(boxJournal.toStdString());
            QProcess run;
            run.setProcessEnvironment(env);
            run.start(QString::fromStdString((installed / c.program).string()), c.arguments);
            ASSERT_TRUE(run.waitForStarted(5000));
            // The box comes and the program ends or goes on after it, or
            // nothing ever comes: a program that waits on the file.
            const auto said = [&] { return Boxes().find(c.file) != std::string::npos; };
            for (int waited = 0; waited < 60000 && !said() && run.state() == QProcess::Running;
                 waited += 50)
                run.waitForFinished(50);
            bool ended = run.state() != QProcess::Running;
            if (!ended && c.ends)
                ended = run.waitForFinished(60000);
            else if (!ended && std::string(c.program) == "kestrane")
                ended = close(run);
            else if (!ended) {
                run.terminate();
                ended = run.waitForFinished(60000);
            }
            if (!ended) {
                run.kill();
                run.waitForFinished(5000);
            }
            EXPECT_TRUE(ended) << "the program waits on what is in the file's place";
            const std::string boxes = Boxes();
            EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 1) << boxes;
            EXPECT_NE(boxes.find(c.file), std::string::npos) << boxes;
            EXPECT_NE(boxes.find(std::string("it is not a file but ") + kind.what),
                      std::string::npos)
                << boxes;
            // No first-start copy ran: its templates go beside the user's own
            // files as <name>.new (removed, not to be blamed on the next case).
            std::vector<fs::path> copied;
            for (const fs::directory_entry &entry : fs::directory_iterator(data))
                if (entry.path().extension() == ".new")
                    copied.push_back(entry.path());
            EXPECT_EQ(copied, std::vector<fs::path>{});
            for (const fs::path &stray : copied)
                fs::remove(stray);
            fs::remove_all(c.file);
        }
        fs::rename(kept, c.file);
    }
}

namespace {

// Keeps every place of a program's channel taken: a connection the program
// closes is opened again at once, and a few more knock all the time.
class ChannelFlood
{
public:
    explicit ChannelFlood(const std::string &path)
        : m_thread([this, path] { Run(path); })
    {
    }
    ~ChannelFlood()
    {
        m_stop = true;
        m_thread.join();
    }
    int Opened() const { return m_opened; }
    // Woken as connections are opened; false when fewer than `count` came.
    bool WaitOpened(int count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_more.wait_for(lock, limit, [&] { return m_opened >= count; });
    }

private:
    void Run(const std::string &path)
    {
        std::vector<int> held;
        while (!m_stop) {
            while (held.size() < size_t(platform::kChannelMaxConnections) + 4) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
                ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
                held.push_back(fd);
                {
                    std::lock_guard lock(m_mutex);
                    ++m_opened;
                }
                m_more.notify_all();
            }
            std::vector<pollfd> fds;
            for (const int fd : held)
                fds.push_back({fd, POLLIN | POLLRDHUP, 0});
            ::poll(fds.data(), fds.size(), 20);
            std::vector<int> kept;
            for (const pollfd &p : fds) {
                if (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
                    ::close(p.fd);
                else
                    kept.push_back(p.fd);
            }
            held = std::move(kept);
        }
        for (const int fd : held)
            ::close(fd);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opened{0};
    std::mutex m_mutex;
    std::condition_variable m_more;
    std::thread m_thread;
};

} // namespace

// A sender keeps every place of the running program's channel taken with
// silent connections, renewing each as soon as it is closed: they pay for
// the bound, not a second start, which hands over and ends.
TEST_F(StartAndExitTest, ASecondStartHandsOverWhileASenderHoldsTheChannelWithSilentConnections)
{
    bool handedOver = false;
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {"/S"});
    ASSERT_TRUE(first.waitForStarted(5000));
    const QString channel = ChannelOn(QString());
    ASSERT_TRUE(WaitForListening(channel)) << "the first instance never listened";
    {
        ChannelFlood flood(channel.toStdString());
        // Every place taken, and places the program closed taken again.
        ASSERT_TRUE(flood.WaitOpened(2 * (platform::kChannelMaxConnections + 4),
                                     std::chrono::minutes(1)))
            << flood.Opened() << " connections opened";

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(program, {"/C"});
        const bool ended = second.waitForFinished(120000);
        if (!ended)
            second.kill();
        ASSERT_TRUE(ended) << "the second start runs as a program of its own";
        handedOver = second.exitCode() == 0;
        EXPECT_TRUE(handedOver) << Boxes();
    }
    // A close that got through is on its way, and the program may still be
    // running while it closes: a second close then could find no one and
    // start a program of its own.
    if (!handedOver) {
        QProcess close;
        close.setProcessEnvironment(env);
        close.start(program, {"/C"});
        ASSERT_TRUE(close.waitForFinished(60000));
    }
    EXPECT_TRUE(first.waitForFinished(60000)) << "the first program did not close";
    if (first.state() == QProcess::Running)
        first.kill();
}

// The running program hangs (here stopped by a signal): a second start does
// not wait for it on and on in silence, nor run beside it. Within its retry
// limit it says that it could not hand over, and ends.
TEST_F(StartAndExitTest, ASecondStartToAHungProgramSaysSoWithinItsRetryLimit)
{
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {"/S"});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(WaitForListening(ChannelOn(QString()))) << "the first instance never listened";
    const pid_t hung = pid_t(first.processId());
    ASSERT_EQ(::kill(hung, SIGSTOP), 0);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {QString::fromStdString("/L:" + (home.path() + "/x/X.WS").toStdString())});
    // The limit is 15 s after the first try of 5 s; far less than a minute
    // on any machine, and a wait of a minute per try is what went wrong.
    const bool ended = second.waitForFinished(60000);
    ::kill(hung, SIGCONT);
    if (!ended)
        second.kill();
    EXPECT_TRUE(ended) << "the second start still waits";
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_NE(Boxes().find("cannot be reached"), std::string::npos) << Boxes();

    QProcess close;
    close.setProcessEnvironment(env);
    close.start(program, {"/C"});
    ASSERT_TRUE(close.waitForFinished(60000));
    EXPECT_TRUE(first.waitForFinished(60000)) << "the first program did not close";
    if (first.state() == QProcess::Running)
        first.kill();
}
