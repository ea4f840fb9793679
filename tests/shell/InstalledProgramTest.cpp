// The programs as a user gets them: their information switches, and an
// installation into a prefix of its own that starts and opens the sample.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Hermetic folders for the programs it starts.
class InstalledProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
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

    // Runs a program to its end; false when it did not end within the limit.
    bool Run(const fs::path &program, const QStringList &arguments, int *exitCode,
             std::string *output)
    {
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(QString::fromStdString(program.string()), arguments);
        if (!run.waitForStarted(60000) || !run.waitForFinished(120000))
            return false;
        *exitCode = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
        *output = run.readAllStandardOutput().toStdString();
        return true;
    }

    fs::path Home() const { return home.path().toStdString(); }

    // cmake --install of this build tree into a prefix of the home folder.
    fs::path Install()
    {
        const fs::path prefix = Home() / "prefix";
        QProcess install;
        install.start(QStringLiteral(KESTRANE_CMAKE_COMMAND),
                      {"--install", KESTRANE_BINARY_DIR, "--prefix",
                       QString::fromStdString(prefix.string())});
        EXPECT_TRUE(install.waitForFinished(300000));
        EXPECT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
        return prefix;
    }

    // Waits until the main settings name the project as the newest recent one
    // or the program ends.
    bool WaitUntilOpened(QProcess &program, const std::string &project)
    {
        const fs::path settings = Home() / "data" / "Halvornex" / "Tavmoren V10" / "KSTR.INI";
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
             program.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline;) {
            if (ReadAll(settings).find(project) != std::string::npos)
                return true;
            program.waitForFinished(100);
        }
        return false;
    }

    // Closes a running first instance the way a user does, by a second start.
    void CloseFirst(const fs::path &prefix, QProcess &first)
    {
        int code = -1;
        std::string output;
        ASSERT_TRUE(Run(prefix / "bin" / "kestrane", {"/C"}, &code, &output));
        EXPECT_EQ(code, 0);
        ASSERT_TRUE(first.waitForFinished(120000)) << "the installed program did not close";
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0);
    }

    QTemporaryDir home;
    QProcessEnvironment env;
    const fs::path bin = fs::path(KESTRANE_BINARY_DIR) / "bin";
};

TEST_F(InstalledProgramTest, HelpAndVersionAnswerOnStandardOutputAndStartNothing)
{
    struct Case
    {
        const char *program;
        const char *switchName;
        const char *expected; // a line the answer holds
    };
    const Case cases[] = {
        {"kestrane", "--help", "  /L:<project>"},
        {"kestrane", "--help", "  /C "},
        {"kestrane", "--version", "kestrane " KESTRANE_VERSION "\n"},
        {"tolvander", "--help", "  NEW "},
        {"tolvander", "--version", "tolvander " KESTRANE_VERSION "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.switchName);
        int code = -1;
        std::string output;
        ASSERT_TRUE(Run(bin / c.program, {c.switchName}, &code, &output));
        EXPECT_EQ(code, 0);
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    }
    // Nothing started: no user folders were made and no box was shown.
    EXPECT_FALSE(fs::exists(Home() / "data"));
    EXPECT_FALSE(fs::exists(Home() / "Documents"));
    EXPECT_FALSE(fs::exists(Home() / "boxes.txt"));
}

// Every switch the command line reads is listed by --help and by the README.
TEST_F(InstalledProgramTest, HelpAndReadmeListEverySwitch)
{
    int code = -1;
    std::string help;
    ASSERT_TRUE(Run(bin / "kestrane", {"--help"}, &code, &help));
    EXPECT_EQ(code, 0);
    const std::string readme = ReadAll(fs::path(KESTRANE_SOURCE_DIR) / "README.md");
    for (const char *option : {"/O", "/S", "/A:", "/D:", "/L:", "/R:", "/H", "/F:NEW", "/F:NEWP",
                               "/F:NEW1", "/F:NEW2", "/P:", "/T", "/U", "/M", "/E", "/B", "/C",
                               "/N:", "/I:", "/CIMDD_ONLINE", "/CIMDD_SIMUL_AUTO",
                               "/CIMDD_SIMUL_MANUAL", "/CIMDD_STANDALONE",
                               "/CIMDD_STANDALONE_ONLY"}) {
        const std::string name(option);
        // A switch with a value is listed with it; one without stands alone.
        const std::string helpEntry = "  " + name + (name.back() == ':' ? "" : " ");
        EXPECT_NE(help.find(helpEntry), std::string::npos) << name << "\n" << help;
        const std::string readmeEntry = "`" + name + (name.back() == ':' ? "" : "`");
        EXPECT_NE(readme.find(readmeEntry), std::string::npos) << name;
    }
}

TEST_F(InstalledProgramTest, AnInstallationStartsOnTheUsersCopyOfTheSampleAndCloses)
{
    const fs::path prefix = Install();
    const fs::path folder = prefix / "lib" / "tavmoren";
    for (const fs::path &file :
         {prefix / "bin" / "kestrane", prefix / "bin" / "tolvander", folder / "libZR700.so",
          folder / "libTandrix32.so", prefix / "lib" / "libZR700.so",
          prefix / "include" / "ZR700.h", prefix / "include" / "Tandrix32.h",
          folder / "LANGUAGE.INI", folder / "Tavmoren.ini",
          folder / "Textures" / "Floor" / "FloorDefault.bmp",
          prefix / "share" / "applications" / "kestrane.desktop",
          prefix / "share" / "applications" / "tolvander.desktop",
          prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "kestrane.svg",
          prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "tolvander.svg"})
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_NE(ReadAll(prefix / "share" / "applications" / "kestrane.desktop").find("Exec=kestrane"),
              std::string::npos);

    // The first start copies the templates into the user's documents; the
    // sample is opened there.
    const fs::path documents = Home() / "Documents" / "Halvornex" / "Tavmoren V10";
    const fs::path sample = documents / "Projects" / "MHJF" / "Sample" / "Sample.WS";
    const QString program = QString::fromStdString((prefix / "bin" / "kestrane").string());
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {"/S", QString::fromStdString("/L:" + sample.string())});
    ASSERT_TRUE(first.waitForStarted(60000));

    // Opened: the project is the newest of the recent ones.
    EXPECT_TRUE(WaitUntilOpened(first, "Sample.WS")) << ReadAll(Home() / "boxes.txt");
    EXPECT_TRUE(fs::exists(sample));

    CloseFirst(prefix, first);
    EXPECT_EQ(ReadAll(Home() / "boxes.txt"), "");
}

// What a file manager does with a double-clicked project: it asks the desktop
// for the file's type and that type's program, and starts the program's entry.
TEST_F(InstalledProgramTest, TheInstalledDesktopEntryOpensAProjectFromTheFileManager)
{
    const fs::path prefix = Install();
    const fs::path applications = prefix / "share" / "applications";

    // The entries as the desktop's own checker sees them.
    for (const char *entry : {"kestrane.desktop", "tolvander.desktop"}) {
        SCOPED_TRACE(entry);
        QProcess validate;
        validate.start("desktop-file-validate",
                       {QString::fromStdString((applications / entry).string())});
        ASSERT_TRUE(validate.waitForFinished(60000)) << "desktop-file-validate is missing";
        EXPECT_EQ(validate.exitCode(), 0);
        EXPECT_EQ(validate.readAll().toStdString(), "");
    }

    // A copy of the shipped sample outside the user's folders, in a folder
    // whose name has a blank.
    const fs::path shipped = fs::path(KESTRANE_SOURCE_DIR) / "data" / "CommonFiles" / "Halvornex"
                             / "Tavmoren V10" / "Documents" / "Projects" / "MHJF" / "Sample";
    const fs::path folder = Home() / "Shared projects" / "Line 2";
    fs::create_directories(folder);
    fs::copy(shipped, folder, fs::copy_options::recursive);
    const fs::path project = folder / "Sample.WS";

    // The desktop lists only entries whose program it finds on the PATH, as
    // an installation into ~/.local has its bin/ there.
    QProcessEnvironment desktop = env;
    desktop.insert("PATH",
                   QString::fromStdString((prefix / "bin").string()) + ":" + env.value("PATH"));
    desktop.insert("XDG_DATA_DIRS", QString::fromStdString((prefix / "share").string())
                                        + ":/usr/local/share:/usr/share");
    auto gio = [&](const QStringList &arguments) {
        QProcess run;
        run.setProcessEnvironment(desktop);
        run.start("gio", arguments);
        EXPECT_TRUE(run.waitForFinished(60000)) << "gio is missing";
        return run.readAllStandardOutput().toStdString();
    };
    struct Case
    {
        fs::path file;
        const char *type;
        const char *entry;
    };
    for (const Case &c :
         {Case{project, "application/x-kestrane-project", "kestrane.desktop"},
          Case{folder / "Sample.3DC", "application/x-kestrane-cell", "tolvander.desktop"}}) {
        SCOPED_TRACE(c.file.string());
        EXPECT_NE(
            gio({"info", "-a", "standard::content-type", QString::fromStdString(c.file.string())})
                .find(std::string("standard::content-type: ") + c.type + "\n"),
            std::string::npos);
        EXPECT_NE(gio({"mime", c.type}).find(std::string(": ") + c.entry + "\n"),
                  std::string::npos);
    }

    // The entry's command with the file put in for %f, one argument per word.
    std::string exec;
    {
        std::istringstream entry(ReadAll(applications / "kestrane.desktop"));
        for (std::string line; std::getline(entry, line);)
            if (line.rfind("Exec=", 0) == 0)
                exec = line.substr(5);
    }
    QStringList words = QString::fromStdString(exec).split(' ', Qt::SkipEmptyParts);
    ASSERT_FALSE(words.isEmpty());
    for (QString &word : words)
        word.replace("%f", QString::fromStdString(project.string()));
    ASSERT_EQ(words.front(), "kestrane");
    words.front() = QString::fromStdString((prefix / "bin" / "kestrane").string());

    QProcess first;
    first.setProcessEnvironment(desktop);
    first.start(words.front(), words.mid(1));
    ASSERT_TRUE(first.waitForStarted(60000));
    EXPECT_TRUE(WaitUntilOpened(first, "Line 2/Sample.WS")) << ReadAll(Home() / "boxes.txt");
    CloseFirst(prefix, first);
    EXPECT_EQ(ReadAll(Home() / "boxes.txt"), "");
}

} // namespace
