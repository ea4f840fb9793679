// The command line from the main program and the hand-back of a saved cell.
#include "CellEditorFixture.h"

#include "platform/core/LocalChannel.h"
#include "services/AppMessages.h"
#include "tests/common/EventLoopWait.h"
#include "tests/common/FileDialogPick.h"
#include "tests/common/PipeRescue.h"

#include <QFileDialog>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

using Refusal = TolVanderCommandLine::Refusal;

// The main program's channel, in a runtime folder of the test's own.
class MainProgram
{
public:
    explicit MainProgram(const TempDir &dir)
    {
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        server.setHandler([this](uint32_t code, const QByteArray &data) {
            received.emplace_back(code, data.toStdString());
            return appmsg::CopyDataReply(1);
        });
    }
    bool listen()
    {
        return server.listen(platform::DesktopChannelName(QStringLiteral("Kestrane")));
    }
    platform::ChannelServer server;
    std::vector<std::pair<uint32_t, std::string>> received;
};

// What may stand in place of a file of the program's.
struct NotAFile
{
    const char *what;
    std::function<void(const std::string &)> make; // none: a named pipe
};

const NotAFile kNotAFile[] = {
    {"a named pipe", nullptr},
    {"a folder", [](const std::string &at) { std::filesystem::create_directory(at); }},
    {"a symbolic link loop",
     [](const std::string &at) { std::filesystem::create_symlink(at, at); }},
    {"a device", [](const std::string &at) { std::filesystem::create_symlink("/dev/zero", at); }},
};

} // namespace

TEST(CommandLine, ArgumentsInTheirPlaces)
{
    TempDir dir("tolvcmd");
    WriteFile(dir / "Cells/Lower Case.3dc", "[General]\nSystemType=100\n");
    const std::string cell = dir / "Cells/Lower Case.3dc";
    const std::string longPath = dir.path() + std::string(300, 'x') + ".3DC";
    struct Case
    {
        std::vector<std::string> args;
        bool requested, newCell;
        std::string path;
        int64_t caller;
        int16_t systemType, catalogueSystemType;
        Refusal refusal;
    } cases[] = {
        {{}, false, false, "", 0, 0, 0, Refusal::None},
        {{"NEW", "HWND4711", "SYSTEMTYPE100"}, true, true, "", 4711, 100, 100, Refusal::None},
        {{"new"}, true, true, "", 0, 0, 0, Refusal::None},
        // The path keeps its case; only the extension is compared without it.
        {{cell, "HWND12"}, true, false, cell, 12, 0, 0, Refusal::None},
        {{dir / "Cells/Lower Case.txt"}, false, false, "", 0, 0, 0, Refusal::FileType},
        {{dir / "Cells/None.3DC"}, false, false, "", 0, 0, 0, Refusal::CannotOpen},
        {{longPath}, false, false, "", 0, 0, 0, Refusal::TooLong},
        {{"NEW", "HWNDx", "SYSTEMTYPE92"}, true, true, "", 0, 92, 91, Refusal::None},
        {{"NEW", "HWND1", "SYSTEMTYPE141"}, true, true, "", 1, 141, 141, Refusal::None},
        // Switches count only in their own places.
        {{"NEW", "SYSTEMTYPE100"}, true, true, "", 0, 0, 0, Refusal::None},
    };
    for (const Case &c : cases) {
        const TolVanderCommandLine r = ParseTolVanderCommandLine(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args[0].substr(0, 40);
        EXPECT_EQ(r.cellRequested, c.requested) << what;
        EXPECT_EQ(r.newCell, c.newCell) << what;
        EXPECT_EQ(r.cellPath, c.path) << what;
        EXPECT_EQ(r.callerWindow, c.caller) << what;
        EXPECT_EQ(r.systemType, c.systemType) << what;
        EXPECT_EQ(r.catalogueSystemType, c.catalogueSystemType) << what;
        EXPECT_EQ(r.refusal, c.refusal) << what;
    }
}

TEST_F(ShippedCatalogue, SystemTypeChecksOfCellsAndOfTheChosenRobot)
{
    struct Case
    {
        const char *general; // null: no file, the robot dialog answers
        int16_t chosen;
        int result;
        int16_t catalogueSystemType;
    } cases[] = {
        {"SystemType=100\n", 0, 1, 100}, {"", 0, 0, 100},       {"SystemType=91\n", 0, 0, 100},
        {nullptr, 100, 1, 100},          {nullptr, 41, 0, 100}, {nullptr, 0, 0, 55},
    };
    for (const Case &c : cases) {
        boxes.boxes.clear();
        AppState().catalogueSystemType = 55;
        std::string path;
        if (c.general) {
            path = dir / "cell.3DC";
            WriteFile(path, std::string("[General]\n") + c.general);
        }
        app.selectRobotDialog = [&] { return c.chosen; };
        EXPECT_EQ(app.CheckSystemType(path), c.result) << (c.general ? c.general : "dialog");
        EXPECT_EQ(AppState().catalogueSystemType, c.catalogueSystemType);
        const bool cancelled = !c.general && c.chosen == 0;
        EXPECT_EQ(boxes.saw("Invalid robot type!"), c.result == 0 && !cancelled);
    }
}

TEST_F(ShippedCatalogue, FileNewAsksForTheRobotOnlyWhereTheSystemTypeNeedsIt)
{
    CTolVanderDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    int asked = 0;
    app.selectRobotDialog = [&] {
        ++asked;
        return int16_t(41);
    };
    AppState().systemType = 100;
    app.OnFileNewCell();
    EXPECT_EQ(asked, 0);
    AppState().systemType = 41;
    app.OnFileNewCell();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(boxes.saw("Invalid robot type!"));
}

TEST_F(ShippedCatalogue, TheSavedCellIsHandedBackWhenTheProgramEnds)
{
    MainProgram main(dir);
    ASSERT_TRUE(main.listen());
    struct Case
    {
        int64_t caller;
        bool save;
        bool sent;
    } cases[] = {{4711, true, true}, {4711, false, false}, {0, true, false}};
    for (const Case &c : cases) {
        main.received.clear();
        app.m_commandLine.callerWindow = c.caller;
        CTolVanderDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        const std::string file = dir / "Mixed Case Cell.3DC";
        if (c.save) {
            ASSERT_TRUE(doc.OnSaveDocument(file));
        }
        doc.OnCloseDocument();
        if (!c.sent) {
            EXPECT_TRUE(main.received.empty()) << c.caller << c.save;
            continue;
        }
        ASSERT_EQ(main.received.size(), 1u);
        EXPECT_EQ(main.received[0].first, appmsg::COPYDATA_CELL_CLOSED);
        EXPECT_EQ(main.received[0].second, "ONCLOSE " + file);
        // The main program's own check of the record takes it.
        appmsg::CopyDataRequest request;
        EXPECT_TRUE(appmsg::DecodeCopyData(
            main.received[0].first, QByteArray::fromStdString(main.received[0].second), &request));
    }
}

TEST_F(ShippedCatalogue, TheCellOpenedLastIsHandedBackAndAGoneCallerIsNoError)
{
    MainProgram main(dir);
    ASSERT_TRUE(main.listen());
    app.m_commandLine.callerWindow = 1;
    CTolVanderDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_TRUE(doc.OnSaveDocument(dir / "first.3DC"));
    WriteFile(dir / "second.3DC", "[General]\r\nSystemType=100\r\n");
    ASSERT_TRUE(doc.OnOpenDocument(dir / "second.3DC"));
    doc.OnCloseDocument();
    ASSERT_EQ(main.received.size(), 1u);
    EXPECT_EQ(main.received[0].second, "ONCLOSE " + dir / "second.3DC");

    main.server.close();
    EXPECT_FALSE(app.HandBack(dir / "second.3DC"));
}

// The program a main window started on a cell answers on the channel named
// after the cell it has open: after Save As onto another project's cell only
// that cell's name finds it, so Edit 3D Model of the first cell no longer
// brings forward an editor of another file, and one of the other cell does.
TEST_F(ShippedCatalogue, TheCallersChannelFollowsTheCellThatIsOpen)
{
    MainProgram main(dir);
    const std::string sample = dir / "Sample/Sample.3DC";
    const std::string other = dir / "Other/Other.3DC";
    WriteFile(sample, ReadFile(ShippedSampleCell()));
    std::filesystem::create_directories(dir / "Other");
    const auto answers = [](const std::string &cell) {
        const QString channel =
            platform::DesktopChannelName(QString::fromStdString(appmsg::CellSetupChannelBase(cell)));
        std::atomic<bool> done{false};
        bool answered = false;
        QByteArray reply;
        // From a thread of its own, as from another program.
        std::thread asker([&] {
            answered = platform::ChannelSend(channel, appmsg::CELL_SETUP_IS_OPEN, {}, 5000, &reply);
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        asker.join();
        return answered && reply == "1";
    };
    ASSERT_TRUE(app.InitInstance({sample, "HWND4711", "SYSTEMTYPE100"}));
    ASSERT_NE(app.Document(), nullptr);
    EXPECT_TRUE(answers(sample));

    nextSavePath = other;
    ASSERT_TRUE(app.Document()->OnFileSaveCellAs());
    ASSERT_EQ(app.Document()->CellPath(), other);
    EXPECT_TRUE(answers(other));
    EXPECT_FALSE(answers(sample));
}

// An installed program folder belongs to root, and a user runs the program:
// starting it writes nothing there and shows no box about it. Runs the real
// program as the unprivileged user "nobody", so it needs root to start.
TEST(AnotherUser, StartingWritesNothingIntoTheProgramFolder)
{
    testApp();
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can start the program as another user";
    const char *setpriv = "/usr/bin/setpriv";
    const passwd *user = ::getpwnam("nobody");
    if (!user || ::access(setpriv, X_OK) != 0)
        GTEST_SKIP() << "needs the user nobody and setpriv";
    const std::string program = ShippedProgramFolder();
    struct stat folder = {};
    ASSERT_EQ(::stat(program.c_str(), &folder), 0);
    if (folder.st_uid == user->pw_uid || (folder.st_mode & S_IWOTH))
        GTEST_SKIP() << "the program folder is writable for nobody";
    // An installed program lies where every user can reach it; a checkout
    // in a private folder (a 0700 temporary one, say) is out of another
    // user's reach, and there the program cannot start at all.
    for (std::filesystem::path dir = program; !dir.empty() && dir != dir.root_path();
         dir = dir.parent_path()) {
        struct stat step = {};
        if (::stat(dir.c_str(), &step) == 0 && !(step.st_mode & S_IXOTH))
            GTEST_SKIP() << dir << " cannot be entered by other users";
    }
    const std::string stray = program + "TolVander.err";
    struct stat before = {};
    const bool strayBefore = ::stat(stray.c_str(), &before) == 0;

    // The user's home, with a cell of another robot type: its refusal comes
    // after the main window is made, so it marks the end of the start.
    TempDir home{"tolvuser"};
    std::string cell = ReadFile(ShippedSampleCell());
    const size_t at = cell.find("SystemType=100");
    ASSERT_NE(at, std::string::npos);
    cell.replace(at, 14, "SystemType=41");
    WriteFile(home / "Other.3DC", cell);
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(home.path()))
        ASSERT_EQ(::chown(entry.path().c_str(), user->pw_uid, user->pw_gid), 0);
    ASSERT_EQ(::chown(home.path().c_str(), user->pw_uid, user->pw_gid), 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString h = QString::fromStdString(home / "");
    env.insert("HOME", h);
    env.insert("XDG_DATA_HOME", h + "data");
    env.insert("XDG_CONFIG_HOME", h + "config");
    env.insert("XDG_DOCUMENTS_DIR", h + "Documents");
    env.insert("XDG_RUNTIME_DIR", h + "run");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KESTRANE_BOX_JOURNAL", h + "boxes.txt");
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QString::fromLatin1(setpriv),
              {"--reuid=" + QString::number(user->pw_uid),
               "--regid=" + QString::number(user->pw_gid), "--clear-groups", "--",
               QString::fromStdString(program + "tolvander"),
               QString::fromStdString(home / "Other.3DC")});
    ASSERT_TRUE(run.waitForStarted(60000));
    const std::string boxes = home / "boxes.txt";
    const bool started = test_support::PumpUntil(
        [&] {
            return run.state() != QProcess::Running
                   || ReadFile(boxes).find("Invalid robot type!") != std::string::npos;
        },
        120000);
    run.kill();
    run.waitForFinished(60000);
    ASSERT_TRUE(started) << "the program did not come up";

    // The one box is the refusal of the cell.
    const std::string journal = ReadFile(boxes);
    EXPECT_EQ(journal.find("Cannot"), std::string::npos) << journal;
    EXPECT_NE(journal.find("Invalid robot type!"), std::string::npos) << journal;
    struct stat after = {};
    const bool strayAfter = ::stat(stray.c_str(), &after) == 0;
    EXPECT_EQ(strayAfter, strayBefore);
    if (strayBefore && strayAfter) {
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    }
    // Every text it asked for on the way was found: no log of missing ones
    // in the user's data either.
    const std::string log = home / "data/Halvornex/Tavmoren V10/TolVander.err";
    EXPECT_FALSE(paths::FileExists(log)) << ReadFile(log);
}

// A cell in a folder whose name is not ASCII ("Zelle_ü é"): the path from
// the main program's command line, from the Open dialog and from the recent
// list names the file as it is on disk; the cell saves, is handed back by
// that path, and the settings keep the path as Windows-1252 text.
TEST_F(ShippedCatalogue, ACellInAFolderWhoseNameIsNotAsciiKeepsItsPath)
{
    MainProgram main(dir);
    ASSERT_TRUE(main.listen());
    app.m_commandLine.callerWindow = 1;
    const std::string folder = dir / "Zelle_\xC3\xBC \xC3\xA9";
    std::filesystem::create_directories(folder);
    const std::string cell = folder + "/Zelle.3DC";
    {
        CTolVanderDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        ASSERT_TRUE(doc.OnSaveDocument(cell));
        doc.OnCloseDocument();
    }
    main.received.clear();

    const TolVanderCommandLine line = ParseTolVanderCommandLine({cell, "HWND1", "SYSTEMTYPE100"});
    ASSERT_TRUE(line.cellRequested);
    EXPECT_EQ(line.cellPath, cell);

    // The program's own Open dialog, answered as a user does.
    std::function<std::string(const std::string &)> openDialog;
    {
        CTolVanderApp shipped;
        openDialog = shipped.openCellDialog;
    }
    theApp = &app;
    QTimer picker;
    bool picked = false;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        if (QFileDialog *dialog = test_support::OpenQtFileDialog(); dialog && !picked)
            picked = test_support::PickInFileDialog(*dialog, QString::fromUtf8(cell.c_str()));
    });
    picker.start(20);
    CTolVanderDoc doc;
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    const std::string chosen = openDialog(folder);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    picker.stop();
    ASSERT_TRUE(picked);
    EXPECT_EQ(chosen, cell);
    ASSERT_TRUE(doc.OnOpenDocument(chosen)) << ::testing::PrintToString(boxes.boxes);
    app.RememberCellFolder(chosen);
    app.AddToRecentFileList(chosen);
    ASSERT_TRUE(doc.OnSaveDocument(chosen));
    doc.OnCloseDocument();
    ASSERT_EQ(main.received.size(), 1u);
    EXPECT_EQ(main.received[0].second, "ONCLOSE " + cell);

    // "ü" is 0xFC and "é" 0xE9 in the settings file.
    const std::string stored = ini::ReadString(app.KstrIni(), "Recent File List", "File1", "");
    EXPECT_NE(stored.find("Zelle_\xFC \xE9/Zelle.3DC"), std::string::npos) << stored;
    EXPECT_NE(ini::ReadString(app.KstrIni(), "General", "TolvanderProjectDirectory", "")
                  .find("Zelle_\xFC \xE9"),
              std::string::npos);
    app.ReadRecentFileList();
    ASSERT_FALSE(app.RecentFiles().empty());
    EXPECT_EQ(app.RecentFiles().front(), cell);
}

// The start-up's boxes name the cell argument as the file system spells it:
// letters past ASCII as themselves, a tab and a line break made visible
// rather than obeyed. The document's own "Can't open:" does the same.
TEST_F(ShippedCatalogue, TheStartUpBoxesNameTheCellAsItIsSpelled)
{
    const std::string odd = "Zelle_\xC3\xBC \xC3\xA9\tA\nB";
    const std::string shown = dir / "Zelle_\xFC \xE9\\tA\\nB.3DC"; // Windows-1252
    const std::pair<std::string, std::string> cases[] = {
        {odd + ".txt", "Error file type:ZELLE_\xDC \xC9\\tA\\nB.TXT"},
        {dir / (odd + ".3DC"), "Can't open:" + shown},
    };
    for (const auto &[argument, box] : cases) {
        boxes.boxes.clear();
        {
            CTolVanderApp started;
            ASSERT_TRUE(started.InitInstance({argument}));
        }
        EXPECT_TRUE(boxes.saw(box)) << ::testing::PrintToString(boxes.boxes);
    }
    theApp = &app;
    CTolVanderDoc doc;
    boxes.boxes.clear();
    EXPECT_FALSE(doc.OnOpenDocument(dir / (odd + ".3DC")));
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{"Can't open:" + shown});
}

// Something else than a file in place of the log of missing texts: the
// program, started as a user starts it, says once what stands there and goes
// on; a named pipe there must not hold it before its window.
TEST(StartAsAUser, ALogOfMissingTextsThatIsNoFileIsSaidAndPassedBy)
{
    namespace fs = std::filesystem;
    testApp();
    // The program folder as shipped, but with a language file cut short, so
    // that the start asks for texts it lacks.
    TempDir program{"tolvprog"};
    const std::string shipped = ShippedProgramFolder();
    for (const auto &entry : fs::directory_iterator(shipped))
        if (entry.path().filename() != "TolVander.ENG")
            fs::create_symlink(entry.path(), program / entry.path().filename().string());
    const std::string language = ReadFile(shipped + "TolVander.ENG");
    WriteFile(program / "TolVander.ENG", language.substr(0, 3000));
    for (const NotAFile &kind : kNotAFile) {
        SCOPED_TRACE(kind.what);
        TempDir home{"tolvhome"};
        const std::string data = home / "data/Halvornex/Tavmoren V10/";
        fs::create_directories(data);
        fs::create_directories(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all);
        const std::string log = data + "TolVander.err";
        std::optional<PipeRescue> pipe;
        if (kind.make)
            kind.make(log);
        else
            ASSERT_TRUE(pipe.emplace(log).made);
        WriteFile(home / "Sample.3DC", ReadFile(ShippedSampleCell()));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString h = QString::fromStdString(home / "");
        env.insert("HOME", h);
        env.insert("XDG_DATA_HOME", h + "data");
        env.insert("XDG_CONFIG_HOME", h + "config");
        env.insert("XDG_DOCUMENTS_DIR", h + "Documents");
        env.insert("XDG_RUNTIME_DIR", h + "run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KESTRANE_BOX_JOURNAL", h + "boxes.txt");
        env.insert("KESTRANE_PROGRAM_FOLDER", QString::fromStdString(program.path()));
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(QString::fromStdString(shipped + "tolvander"),
                  {QString::fromStdString(home / "Sample.3DC")});
        ASSERT_TRUE(run.waitForStarted(60000));
        const std::string boxes = home / "boxes.txt";
        // The box stays open: the program waits on the user there.
        const bool said = test_support::PumpUntil(
            [&] {
                return run.state() != QProcess::Running || (pipe && pipe->Rescued())
                       || ReadFile(boxes).find("TolVander.err") != std::string::npos;
            },
            60000);
        run.kill();
        run.waitForFinished(60000);
        EXPECT_FALSE(pipe && pipe->Rescued()) << "the start waited on the pipe";
        ASSERT_TRUE(said) << "no box about the log";
        EXPECT_EQ(ReadFile(boxes), "Tolvander V10 | stop | Cannot open file: " + log
                                       + ": it is not a file but " + kind.what + "\n");
    }
}

// Something else than a file in place of the catalogue or the language file
// of the program folder: the start names what is there, not "not found".
TEST(StartAsAUser, SomethingElseInPlaceOfAProgramFileIsNamed)
{
    namespace fs = std::filesystem;
    testApp();
    TempDir program{"tolvfiles"};
    const std::string shipped = ShippedProgramFolder();
    for (const auto &entry : fs::directory_iterator(shipped))
        fs::create_symlink(entry.path(), program / entry.path().filename().string());
    ::setenv("KESTRANE_PROGRAM_FOLDER", program.path().c_str(), 1);
    struct File
    {
        const char *name;
        std::string said; // what the box calls it
    } files[] = {{"TolVander.ENG", "Language support text file " + (program / "TolVander.ENG")},
                 {"TolVander.ini", program / "TolVander.ini"}};
    for (const File &file : files) {
        for (const NotAFile &kind : kNotAFile) {
            SCOPED_TRACE(std::string(file.name) + " as " + kind.what);
            const std::string at = program / file.name;
            fs::remove_all(at);
            std::optional<PipeRescue> pipe;
            if (kind.make)
                kind.make(at);
            else
                ASSERT_TRUE(pipe.emplace(at).made);
            BoxRecorder boxes;
            {
                CTolVanderApp app;
                EXPECT_FALSE(app.InitInstance({}));
            }
            EXPECT_FALSE(pipe && pipe->Rescued()) << "the start waited on the pipe";
            EXPECT_EQ(boxes.boxes,
                      std::vector<std::string>{file.said + " cannot be used: it is not a file but "
                                               + kind.what + "."});
            pipe.reset();
            fs::remove_all(at);
            fs::create_symlink(shipped + file.name, at);
        }
    }
    ::unsetenv("KESTRANE_PROGRAM_FOLDER");
    CProfile::SetProgramFolder(shipped);
}
