/*
 * Tests how the program's folders are set up from an installation: copying templates to the user's
 * folders, the time stamps that decide whether to copy, the boxes shown on failure, and the
 * helpers for folder trees, paths and versions. The fixture points environment variables into a
 * temporary folder, writes a small installation there and records message boxes. Tests change one
 * part of that state, run the set-up, then compare its result, the files and the recorded box
 * texts. SetUpUserData gives 1 for a copy made, 0 for nothing to do and -1 for a failure.
 */
#include "platform/files/FolderUtils.h"

#include "platform/core/MessageBoxService.h"
#include "platform/files/IniFile.h"

#include "TestDir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>

namespace {

namespace fs = std::filesystem;

const std::string kError1 = "Error #0001. Failure to initialize the application.\n"
                            "This is usually caused by installation problems.\n"
                            "Please reinstall the software.";

// The four digits start at index 7, right behind "Error #", and the number is padded with zeros:
// NumberedError(6) begins with "Error #0006." while the rest of kError1 stays as it is.
std::string NumberedError(int number)
{
    std::string text = kError1;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", number);
    return text.replace(7, 4, digits);
}

// Sets variables for one test and puts the old values back.
class ScopedEnv
{
public:
    void set(const std::string &name, const std::string &value)
    {
        // Only the first set of a name saves the old value. Saving again on a second set would
        // keep a value this object had put there itself, and the destructor would bring that back.
        if (!m_saved.count(name)) {
            const char *old = std::getenv(name.c_str());
            // The text is copied at once because setenv may invalidate the pointer from getenv. An
            // empty optional marks a variable that was not set, which the destructor has to unset
            // and not leave as an empty text.
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // A ScopedEnv local to a test is destroyed before the fixture's m_env, so the fixture's value
    // comes back first and the process's own value after it.
    ~ScopedEnv()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// An installation (program folder and templates) and empty user folders,
// all inside one temporary folder; message boxes are recorded.
class Folders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_env.set("KESTRANE_PROGRAM_FOLDER", program());
        m_env.set("KESTRANE_COMMON_FILES", m_dir / "common/");
        m_env.set("XDG_DOCUMENTS_DIR", m_dir / "docs/");
        m_env.set("XDG_DATA_HOME", m_dir / "share/");
        m_env.set("KESTRANE_COMMON_DOCUMENTS", m_dir / "alldocs/");
        m_env.set("KESTRANE_COMMON_APPDATA", m_dir / "alldata/");
        // AllUsers=0 selects the folders of the single user; AllUsersFoldersMustExist overwrites
        // this file to get the shared ones.
        WriteFile(program() + "Tavmoren.ini", "[GENERAL]\r\nAllUsers=0\r\n");
        // The stamp lies 100 seconds back because one in the future is refused as an error, and
        // because the user stamp written by the first copy must come out newer, so that a second
        // start copies nothing.
        SetInstallStamp(std::to_string(Now() - 100));
        WriteFile(templates() + "Documents/Projects/MHJF/Sample.WS", "sample");
        WriteFile(templates() + "AppData/KSTR.INI", "[GENERAL]\r\nLanguage=ENG\r\n");
        WriteFile(templates() + "AppData/App.Ini", "[GENERAL]\r\nProjectDir=\r\n");
        WriteFile(templates() + "AppData/Par/MHJF/Set1.par", "p");
        // Answers every box with OK, so no test waits for a user, and keeps the request for the
        // checks.
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            m_boxes.push_back(r);
            return int(platform::IDOK);
        });
    }
    // The backend holds a pointer to this fixture while the service is a shared instance, so it
    // has to be taken out before the fixture is destroyed.
    void TearDown() override { platform::MessageBoxService::instance().setBackend(nullptr); }

    static int64_t Now() { return static_cast<int64_t>(::time(nullptr)); }
    std::string program() const { return m_dir / "program/"; }
    // What lies below Documents/ in here is copied to docs(), and what lies below AppData/ to
    // data().
    std::string templates() const { return m_dir / "common/Halvornex/Tavmoren V10/"; }
    std::string docs() const { return m_dir / "docs/Halvornex/Tavmoren V10/"; }
    std::string data() const { return m_dir / "share/Halvornex/Tavmoren V10/"; }
    // Takes text and not a number, so that tests can also write stamps that do not parse, such as
    // "soon".
    void SetInstallStamp(const std::string &lTime)
    {
        WriteFile(program() + "Install.dat", "[Time]\r\nlTime=" + lTime + "\r\n");
    }
    // Comparing the whole list checks the number of boxes, their order and their wording at once;
    // an empty list means that no box was shown.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto &b : m_boxes)
            out.push_back(b.text);
        return out;
    }

    TempDir m_dir;
    ScopedEnv m_env;
    std::vector<platform::BoxRequest> m_boxes;
};

TEST_F(Folders, FirstRunCopiesTemplatesAndStampsOnce)
{
    // With true as the last argument a finished copy is announced by a box. The other tests pass
    // false and expect a result of 1 to stay silent.
    EXPECT_EQ(SetUpUserData(kAppFolderName, program(), true), 1);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "The initialization was finished successfully!");
    EXPECT_EQ(m_boxes[0].icon, platform::BoxIcon::Information);
    EXPECT_EQ(ReadFile(docs() + "Projects/MHJF/Sample.WS"), "sample");
    EXPECT_EQ(ReadFile(data() + "Par/MHJF/Set1.par"), "p");
    const int64_t stamp = ReadInstallTime(data());
    // The user stamp is the time of the copy, not the installation's stamp, which is 100 seconds
    // older and would fall outside the tolerance of 5.
    EXPECT_NEAR(double(stamp), double(Now()), 5.0);
    struct stat st;
    ASSERT_EQ(::stat((data() + "Install.dat").c_str(), &st), 0);
    // The stamp is left readable by all and writable by none.
    EXPECT_EQ(st.st_mode & 0777, 0444u);

    m_boxes.clear();
    EXPECT_EQ(SetUpUserData(kAppFolderName, program(), true), 0);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(Folders, StampsDecideWhetherToCopy)
{
    struct Case
    {
        const char *name;
        std::optional<std::string> install; // lTime of the installation, none: no file
        std::optional<int64_t> userOffset;  // user stamp relative to now, none: no stamp
        int expected;
        bool error1;
    };
    const int64_t installed = Now() - 100;
    // A user stamp older than the installation's asks for a copy: offset -200 against an
    // installation at -100 gives 1, while -100 or 3600 gives 0. An unusable installation stamp
    // gives -1 even though those cases have a user stamp of the present moment.
    const Case cases[] = {
        {"no installation stamp", std::nullopt, 0, -1, true},
        {"installation stamp 0", "0", 0, -1, true},
        {"installation stamp not a number", "soon", 0, -1, true},
        {"installation stamp before 1970", "-5", 0, -1, true},
        {"installation stamp in the future", std::to_string(Now() + 3600), 0, -1, true},
        {"user stamp equal", std::to_string(installed), -100, 0, false},
        {"user stamp in the future", std::to_string(installed), 3600, 0, false},
        {"no user stamp", std::to_string(installed), std::nullopt, 1, false},
        {"newer installation", std::to_string(installed), -200, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(docs());
        // The folder must exist before the user stamp is written, since WriteInstallTime does not
        // make a missing one and returns 0.
        fs::create_directories(data());
        fs::remove(program() + "Install.dat");
        if (c.install)
            SetInstallStamp(*c.install);
        if (fs::exists(data() + "Install.dat"))
            fs::permissions(data() + "Install.dat", fs::perms::owner_write, fs::perm_options::add);
        // Removes the stamp left by the case before, or by its copy, so that it cannot decide this
        // one.
        fs::remove(data() + "Install.dat");
        if (c.userOffset) {
            // Now() is read again here, so the "user stamp equal" case may end up slightly later
            // than the installation. Its result is 0 either way, as a newer user stamp also means
            // no copy.
            ASSERT_EQ(WriteInstallTime(data(), Now() + *c.userOffset), 1);
        }
        m_boxes.clear();
        EXPECT_EQ(SetUpUserData(kAppFolderName, program(), false), c.expected);
        EXPECT_EQ(texts(),
                  c.error1 ? std::vector<std::string>{kError1} : std::vector<std::string>{});
        if (c.error1) {
            EXPECT_EQ(m_boxes[0].icon, platform::BoxIcon::Stop);
        }
    }
}

TEST_F(Folders, RecopyKeepsWhatTheUserChanged)
{
    ASSERT_EQ(SetUpUserData(kAppFolderName, program(), false), 1);
    WriteFile(data() + "KSTR.INI", "[GENERAL]\r\nLanguage=DEU\r\n");
    // A file the user deleted counts as missing and is copied again, unlike a changed one, which
    // is kept.
    fs::remove(docs() + "Projects/MHJF/Sample.WS");
    WriteFile(docs() + "Mine.txt", "mine");
    // The user stamp is older than a new installation.
    fs::permissions(data() + "Install.dat", fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(WriteInstallTime(data(), Now() - 500), 1);

    EXPECT_EQ(SetUpUserData(kAppFolderName, program(), false), 1);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(ReadFile(data() + "KSTR.INI"), "[GENERAL]\r\nLanguage=DEU\r\n");
    // The template's version of a changed file is put beside it with .new added, so neither text
    // is lost.
    EXPECT_EQ(ReadFile(data() + "KSTR.INI.new"), "[GENERAL]\r\nLanguage=ENG\r\n");
    EXPECT_EQ(ReadFile(docs() + "Projects/MHJF/Sample.WS"), "sample");
    EXPECT_EQ(ReadFile(docs() + "Mine.txt"), "mine");
    EXPECT_FALSE(fs::exists(data() + "Par/MHJF/Set1.par.new")); // unchanged file
    // The second copy renewed the stamp that was set 500 seconds back, so the next start has
    // nothing to copy.
    EXPECT_GE(ReadInstallTime(data()), Now() - 5);
}

TEST_F(Folders, FailedCopiesLeaveNoStampSoTheCopyIsRetried)
{
    // A folder where a template file should go cannot be replaced.
    fs::create_directories(data() + "KSTR.INI");
    fs::create_directories(docs());
    EXPECT_EQ(SetUpUserData(kAppFolderName, program(), false), -1);
    // The box gives the number of files that failed and names one with the system's reason.
    EXPECT_EQ(texts(), std::vector<std::string>{
                           "1 files could not be copied to your folders (" + data()
                           + "KSTR.INI: Is a directory).\nThe program cannot start until they"
                             " are. The copy will be tried again at the next start."});
    // ReadInstallTime gives 0 when there is no stamp. A stamp written despite the failure would
    // make the next start skip the copy, and KSTR.INI would stay missing.
    EXPECT_EQ(ReadInstallTime(data()), 0);

    // fs::remove takes a folder only if it is empty and throws otherwise, so this also relies on
    // the failed copy having put nothing inside.
    fs::remove(data() + "KSTR.INI");
    m_boxes.clear();
    EXPECT_EQ(SetUpUserData(kAppFolderName, program(), false), 1);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(ReadFile(data() + "KSTR.INI"), "[GENERAL]\r\nLanguage=ENG\r\n");
}

TEST_F(Folders, SetUpFailuresShowTheirNumberedMessage)
{
    ScopedEnv env;
    // Points the templates to a folder that does not exist, while the installation stamp stays
    // valid, so the set-up gets past the stamp check and fails with message 2.
    env.set("KESTRANE_COMMON_FILES", m_dir / "nothing/");
    EXPECT_EQ(SetUpUserData(kAppFolderName, program(), false), -1);
    EXPECT_EQ(texts(), std::vector<std::string>{NumberedError(2)});
}

// A file where a folder of the user's must be, or a folder above it: the
// box names it and says it is a file, not a broken installation.
TEST_F(Folders, AFileInAFoldersPlaceIsNamed)
{
    struct Case
    {
        const char *name;
        const char *variable;
        std::string value;
        std::string folder;  // the one that cannot be made
        std::string blocked; // the file in its way
    };
    WriteFile(m_dir / "file", "x");
    WriteFile(m_dir / "docs2/Halvornex/Tavmoren V10", "in the way");
    // In the first two cases the file sits higher up in the path, so the box must name two
    // different places: the folder wanted and the file above it. In the last one the file has the
    // folder's own name, and the two texts differ only by the closing slash.
    const Case cases[] = {
        {"documents root", "XDG_DOCUMENTS_DIR", m_dir / "file/docs/",
         m_dir / "file/docs/Halvornex/Tavmoren V10/", m_dir / "file"},
        {"data root", "XDG_DATA_HOME", m_dir / "file/share/",
         m_dir / "file/share/Halvornex/Tavmoren V10/", m_dir / "file"},
        {"documents folder", "XDG_DOCUMENTS_DIR", m_dir / "docs2/",
         m_dir / "docs2/Halvornex/Tavmoren V10/", m_dir / "docs2/Halvornex/Tavmoren V10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round, so that a case changes one variable and the next starts from
        // the fixture's values again.
        ScopedEnv env;
        env.set(c.variable, c.value);
        m_boxes.clear();
        EXPECT_EQ(SetUpUserData(kAppFolderName, program(), false), -1);
        EXPECT_EQ(texts(), std::vector<std::string>{"The folder " + c.folder + " cannot be made: "
                                                    + c.blocked + " is not a folder but a file."
                                                    + "\nMove it away, then start the program "
                                                      "again."});
    }
}

// Something that is no file in the installation stamp's place: the box
// names it and what it is, not a broken installation, the start waits on
// nothing, and nothing is copied or written, the thing in the stamp's place
// left as it is. A link loop read as a stamp looks like none at all.
TEST_F(Folders, AStampThatIsNoFileIsNamed)
{
    struct Case
    {
        // Serves as the trace name and also as the words expected in the box, so it must match the
        // message exactly.
        const char *what;
        std::function<void(const std::string &)> make;
    } cases[] = {
        {"a named pipe", [](const std::string &at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a device", [](const std::string &at) { fs::create_symlink("/dev/zero", at); }},
        {"a folder", [](const std::string &at) { fs::create_directories(at); }},
        {"a symbolic link loop",
         [](const std::string &at) { fs::create_symlink("Install.dat", at); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders go, so that files of an earlier case cannot pass for copied ones in the
        // checks below.
        fs::remove_all(m_dir / "share");
        fs::remove_all(m_dir / "docs");
        fs::create_directories(data());
        const std::string stamp = data() + "Install.dat";
        c.make(stamp);
        // symlink_status looks at the link itself. Following it would report the device behind the
        // second case and fail on the loop, and a link replaced by something else could go
        // unnoticed.
        const fs::file_type made = fs::symlink_status(stamp).type();
        m_boxes.clear();
        EXPECT_EQ(SetUpUserData(kAppFolderName, program(), false), -1);
        EXPECT_EQ(texts(),
                  std::vector<std::string>{"The installation stamp " + stamp
                                           + " cannot be written: it is not a file but " + c.what
                                           + ".\nMove it away, then start the program "
                                             "again."});
        EXPECT_EQ(fs::symlink_status(stamp).type(), made) << "the stamp's place was written";
        // The stamp's place must be checked before the first file is copied; a later check would
        // leave template files beside Install.dat.
        std::vector<std::string> inData;
        for (const auto &entry : fs::directory_iterator(data()))
            inData.push_back(entry.path().filename().string());
        EXPECT_EQ(inData, std::vector<std::string>{"Install.dat"}) << "files were copied";
        EXPECT_FALSE(fs::exists(docs())) << "the documents were copied";
    }
}

TEST_F(Folders, StartUpSchemePerUser)
{
    DataFolders f;
    ASSERT_TRUE(SetUpDataFolders(f));
    EXPECT_EQ(f.program, program());
    EXPECT_FALSE(f.allUsers);
    EXPECT_EQ(f.setUpResult, 1);
    EXPECT_EQ(f.documents, docs());
    EXPECT_EQ(f.data, data());
    EXPECT_EQ(f.appIni, data() + "App.Ini");
    EXPECT_EQ(f.parameter, data() + "Par/MHJF/");
    EXPECT_EQ(f.project, docs() + "Projects/MHJF/");
    // The copied App.Ini was replaced by one that only holds the project folder.
    EXPECT_EQ(ReadFile(f.appIni), "[GENERAL]\r\nProjectDir=" + f.project + "\r\n");

    // Next start: nothing copied, a stored existing folder is kept, App.Ini stays.
    fs::create_directories(m_dir / "Elsewhere");
    // The folder is stored in other letter case than on disk. The set-up finds it all the same and
    // returns the name as it is on disk, with a slash added.
    ASSERT_TRUE(ini::WriteString(f.appIni, "GENERAL", "ProjectDir", m_dir / "ELSEWHERE"));
    // This extra key would be lost if App.Ini were replaced again as on the first run.
    ASSERT_TRUE(ini::WriteString(f.appIni, "GENERAL", "Other", "1"));
    ASSERT_TRUE(SetUpDataFolders(f));
    EXPECT_EQ(f.setUpResult, 0);
    EXPECT_EQ(f.project, m_dir / "Elsewhere/");
    EXPECT_EQ(ini::ReadString(f.appIni, "GENERAL", "Other"), "1");

    // A stored folder that is gone, and no default project folder either.
    ASSERT_TRUE(ini::WriteString(f.appIni, "GENERAL", "ProjectDir", m_dir / "gone"));
    fs::remove_all(docs() + "Projects");
    ASSERT_TRUE(SetUpDataFolders(f));
    // With the stored folder and Projects/MHJF both gone, the documents folder itself is used and
    // written back to App.Ini.
    EXPECT_EQ(f.project, docs());
    EXPECT_EQ(ini::ReadString(f.appIni, "GENERAL", "ProjectDir"), docs());
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(Folders, AllUsersFoldersMustExist)
{
    // From here on the folders come from KESTRANE_COMMON_DOCUMENTS and KESTRANE_COMMON_APPDATA,
    // and nothing has made them yet.
    WriteFile(program() + "Tavmoren.ini", "[GENERAL]\r\nAllUsers=1\r\n");
    DataFolders f;
    EXPECT_FALSE(SetUpDataFolders(f));
    EXPECT_EQ(texts(), std::vector<std::string>{NumberedError(6)});
    EXPECT_FALSE(fs::exists(m_dir / "alldata/Halvornex")); // never created here
    EXPECT_EQ(CheckAllUsersData(kAppFolderName, false), 0);

    fs::create_directories(m_dir / "alldocs/Halvornex/Tavmoren V10");
    fs::create_directories(m_dir / "alldata/Halvornex/Tavmoren V10");
    m_boxes.clear();
    ASSERT_TRUE(SetUpDataFolders(f));
    EXPECT_TRUE(f.allUsers);
    EXPECT_EQ(f.data, m_dir / "alldata/Halvornex/Tavmoren V10/");
    // No Projects/MHJF exists below the shared documents, so the project folder falls back to the
    // documents folder.
    EXPECT_EQ(f.project, m_dir / "alldocs/Halvornex/Tavmoren V10/");
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(Folders, ShellFolderMissing)
{
    ScopedEnv env;
    // By the XDG rules the data folder has a default below HOME, so both variables have to be
    // overridden to leave no folder to find.
    env.set("XDG_DATA_HOME", "");
    env.set("HOME", "");
    EXPECT_EQ(GetDataAppFolder(kAppFolderName, false), "");
    EXPECT_EQ(texts(), std::vector<std::string>{"Cannot get Halvornex Data Folder!"});
}

TEST(InstallTime, RoundTripBeyond2038)
{
    TempDir dir;
    // The first value, 2147483648, is one more than a signed 32-bit time can hold, so a narrowing
    // on the way to the file or back would show.
    const int64_t cases[] = {int64_t(1) << 31, 4102444800LL, 253402300799LL};
    for (int64_t t : cases) {
        SCOPED_TRACE(t);
        // From the second round on this meets the read-only stamp of the round before and must
        // still replace it.
        ASSERT_EQ(WriteInstallTime(dir.path(), t), 1);
        EXPECT_EQ(ReadInstallTime(dir.path()), t);
        EXPECT_EQ(ini::ReadString(dir / "Install.dat", "Time", "lTime"), std::to_string(t));
        struct stat st;
        ASSERT_EQ(::stat((dir / "Install.dat").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0222, 0u);
    }
    // sTime holds the moment as a text of 24 characters with the year from index 20 on. Read after
    // the loop, it belongs to the last value, hence 9999.
    const std::string sTime = ini::ReadString(dir / "Install.dat", "Time", "sTime");
    EXPECT_EQ(sTime.size(), 24u) << sTime;
    EXPECT_EQ(sTime.substr(20), "9999");

    EXPECT_EQ(WriteInstallTime(dir.path(), 1234, "Other.dat"), 1);
    // The file was written as Other.dat, so the name is looked up without regard to case.
    EXPECT_EQ(ReadInstallTime(dir.path(), "other.DAT"), 1234);
    EXPECT_EQ(ReadInstallTime(dir.path(), "Missing.dat"), 0);
    EXPECT_EQ(WriteInstallTime(dir / "no/folder/", 1), 0);
}

TEST(FolderTree, CreatesEveryMissingFolder)
{
    TempDir dir;
    // Backslashes separate folders just as slashes do, and a closing one adds no folder.
    EXPECT_TRUE(CreateFolderTree(dir.path() + "a\\b\\c\\"));
    EXPECT_TRUE(IsDirectory(dir / "a/b/c"));
    EXPECT_TRUE(CreateFolderTree(dir / "A/B/d")); // existing parts found without case
    EXPECT_TRUE(IsDirectory(dir / "a/b/d"));
    // A file in the way ends the walk; the folders before it stay.
    WriteFile(dir / "x/file", "f");
    EXPECT_FALSE(CreateFolderTree(dir / "x/file/y/z"));
    EXPECT_TRUE(IsDirectory(dir / "x"));
    EXPECT_FALSE(CreateFolderTree(""));
    // CreateFolder makes one level only: an existing folder counts as success, but "two/three"
    // fails because "two" is missing, where CreateFolderTree would make both.
    EXPECT_TRUE(CreateFolder(dir / "one"));
    EXPECT_TRUE(CreateFolder(dir / "one"));
    EXPECT_FALSE(CreateFolder(dir / "two/three"));
}

TEST_F(Folders, CopyFolderTreeReplacesFilesAndKeepsExtras)
{
    const std::string src = m_dir / "src/";
    WriteFile(src + "noext", "1");
    WriteFile(src + "a.txt", "new");
    WriteFile(src + "Sub/Deep/b.bin", "b");
    const std::string dst = m_dir / "dst/";
    WriteFile(dst + "a.txt", "old");
    WriteFile(dst + "extra.txt", "mine");
    // The pattern *.* takes in names without a dot as well, so "noext" is copied too. Unlike the
    // set-up's copy, this one overwrites a differing file and writes no .new beside it.
    CopyFolderTree(m_dir / "src\\*.*", dst);
    EXPECT_EQ(ReadFile(dst + "noext"), "1");
    EXPECT_EQ(ReadFile(dst + "a.txt"), "new");
    EXPECT_EQ(ReadFile(dst + "Sub/Deep/b.bin"), "b");
    EXPECT_EQ(ReadFile(dst + "extra.txt"), "mine");
    EXPECT_TRUE(m_boxes.empty());

    // A sub-folder that cannot be made is reported and the copy goes on elsewhere.
    const std::string blocked = m_dir / "blocked/";
    WriteFile(blocked + "Sub", "a file");
    CopyFolderTree(m_dir / "src/*.*", blocked);
    // One box is shown for Sub alone: the walk does not go into a folder it could not make, so
    // Deep is not reported as well.
    ASSERT_EQ(m_boxes.size(), 1u);
    // rfind with position 0 gives 0 only if the text starts with these words; what follows "Error
    // #" is not compared.
    EXPECT_EQ(m_boxes[0].text.rfind("Cannot create " + blocked + "Sub/.\nError #", 0), 0u)
        << m_boxes[0].text;
    EXPECT_FALSE(fs::exists(blocked + "Sub/Deep"));
}

TEST(PathsAndVersions, SplitAndVersionTexts)
{
    // The folder part keeps its closing separator, so folder and name joined give the path again.
    // Without a separator the folder is empty, and with a closing one the name is.
    const struct
    {
        const char *path;
        const char *folder;
        const char *name;
    } cases[] = {
        {"C:\\Work\\Cell.WS", "C:\\Work\\", "Cell.WS"},
        {"/home/u/p/Cell.WS", "/home/u/p/", "Cell.WS"},
        {"Cell.WS", "", "Cell.WS"},
        {"/home/u/", "/home/u/", ""},
    };
    for (const auto &c : cases) {
        // Starting from "x" shows that an empty part is really written and not just left alone.
        std::string folder = "x";
        std::string name = "x";
        SplitPath(c.path, folder, &name);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(name, c.name);
        SplitPath(c.path, folder);
        EXPECT_EQ(folder, c.folder);
    }

    const std::string version = GetModuleVersionText();
    EXPECT_TRUE(::testing::internal::RE::FullMatch(version, "[0-9]+(\\.[0-9]+)+")) << version;
    std::string text = "x";
    // /proc/self/exe is the running test program, a file that does carry a version.
    EXPECT_EQ(GetFileVersionText("/proc/self/exe", text), VersionOk);
    // Reading the version of a file must not change what the module reports for itself.
    EXPECT_EQ(GetModuleVersionText(), version);
    EXPECT_FALSE(text.empty());
    TempDir dir;
    WriteFile(dir / "plain.txt", "x");
    EXPECT_EQ(GetFileVersionText(dir / "plain.txt", text), VersionInvalidArg);
    // The text still held the version read before, so a failed call has to clear it.
    EXPECT_EQ(text, "");
    EXPECT_EQ(GetFileVersionText(dir / "missing", text), VersionInvalidArg);
}

} // namespace
