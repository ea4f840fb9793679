/*
 * Exercises INIFileService against real files. The fixture builds a fresh program folder with
 * language files and a data folder with a main INI file, then each test builds a service from a
 * base name and the data folder. From there the tests check the chosen paths, the fatal messages,
 * the settings, the text look-ups and the texts put into a dialog. The service finds the program
 * folder through an environment variable and makes it the current folder, so both are process-wide
 * state that has to be set before a service is built and put back after the test.
 */
#include "services/INIFileService.h"

#include "platform/files/IniFile.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class INIFileServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Remembered before a service exists, because a service changes the current folder to the
        // program folder.
        oldCwd = fs::current_path();
        // The process id keeps test programs running at the same time apart; the removal below
        // clears what an aborted run with the same id left behind.
        root = fs::temp_directory_path() / ("kestrane-ini-" + std::to_string(::getpid()));
        fs::remove_all(root);
        program = root / "bin";
        data = root / "data";
        fs::create_directories(program);
        fs::create_directories(data);
        fs::create_directories(program / "CHARS");
        ::setenv("KESTRANE_PROGRAM_FOLDER", program.c_str(), 1);
        Write(program / "LANGUAGE.INI", "[GENERAL]\r\nApplicationLanguage=ENG\r\n");
        // The doubled backslashes reach the file as single ones: TwoLines holds a backslash and an
        // n, not a line break, and Slashes holds two backslashes, which start a comment just as //
        // does. The look-up tests depend on these raw forms.
        Write(program / "KSTR.ENG",
              "[ApplicationStrings]\r\nTitErrBox=Robot error\r\nOK=Fine\r\nCancel=Back\r\n"
              "[Texts]\r\n"
              "TwoLines=Line one\\nLine two  // a comment\r\n"
              "Blanks=A\\sB\r\n"
              "Slashes=keep \\\\ this out\r\n"
              "Gap=\\n\r\n"
              "Empty=\r\n"
              "[Dlg]\r\nCaption=My dialog \x80\r\nLabel=\\n\r\n"
              "[WRITE_COMMAND]\r\nCharProgramPath=CHARS\r\nWeldingOutputVariable=WELD\r\n");
        Write(program / "KSTR1.ENG", "[Texts]\r\nOnlySecond=second file\r\n");
        // The section and key are spelled in unusual case on purpose, and "Other" is no known
        // output mode, so that the tests see case-blind matching and the fallback mode.
        Write(data / "KSTR.INI",
              "[general]\r\nTIMEINIT=30\r\nAdvComm=1\r\n[KRC]\r\nKRCIPAddress=10.0.0.1\r\n"
              "[Kestrane_Command_Options]\r\nTurn_on_output=Buffered\r\nTurn_off_output=Other\r\n");
    }
    void TearDown() override
    {
        // Must come before the removal: the current folder lies inside root, and the next SetUp
        // could not read a current folder that had been deleted.
        fs::current_path(oldCwd);
        ::unsetenv("KESTRANE_PROGRAM_FOLDER");
        fs::remove_all(root);
    }
    static void Write(const fs::path &file, const std::string &text)
    {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before a service reads it. An existing file is replaced.
        std::ofstream(file, std::ios::binary) << text;
    }

    fs::path oldCwd, root, program, data;
};

} // namespace

TEST_F(INIFileServiceTest, MainIniNameFromTheFirstArgument)
{
    Write(data / "ROBOT2.INI", "[GENERAL]\r\n");
    Write(data / "ROBOT2.CFG", "[GENERAL]\r\n");
    // Ends in a slash so that the expected path is plain concatenation; the other tests pass the
    // folder without one.
    const std::string folder = data.string() + "/";
    struct Case
    {
        const char *base;
        const char *file;
    };
    // A folder or drive part is dropped, whether it ends in a backslash, a colon or a slash, and
    // .INI is added only when there is no extension. "C:\X\ROBOT2.CFG" thus becomes ROBOT2.CFG in
    // the data folder, and an empty name means KSTR.INI.
    for (const Case &c : {Case{"", "KSTR.INI"}, Case{"ROBOT2", "ROBOT2.INI"},
                          Case{"C:\\X\\ROBOT2.CFG", "ROBOT2.CFG"}, Case{"C:ROBOT2", "ROBOT2.INI"},
                          Case{"/tmp/ROBOT2.CFG", "ROBOT2.CFG"}}) {
        INIFileService service(c.base, folder.c_str());
        ASSERT_TRUE(service.IsValid()) << service.FatalMessage();
        EXPECT_EQ(service.GetMainIniPath(), folder + c.file) << c.base;
    }
}

TEST_F(INIFileServiceTest, OldLogReplacesTheBackupAndGoes)
{
    Write(data / "KSTR.LOG", "old log");
    Write(data / "kstr.bak", "older backup");
    INIFileService service("", data.c_str());
    ASSERT_TRUE(service.IsValid());
    EXPECT_FALSE(fs::exists(data / "KSTR.LOG"));
    // The log's text has to land in the existing lower-case backup; on a case-sensitive file
    // system a second backup in upper case could otherwise appear beside it.
    EXPECT_FALSE(fs::exists(data / "KSTR.BAK"));
    std::ifstream backup(data / "kstr.bak");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(backup), {}), "old log");
}

TEST_F(INIFileServiceTest, FatalWhenFilesAreMissing)
{
    INIFileService noIni("MISSING", data.c_str());
    EXPECT_FALSE(noIni.IsValid());
    EXPECT_EQ(noIni.FatalMessage(),
              "Main configuration file: " + (data / "MISSING.INI").string() + "  not found");
    // KSTR1.ENG stays in place, which shows that the second language file cannot stand in for the
    // first.
    fs::remove(program / "KSTR.ENG");
    INIFileService noTexts("", data.c_str());
    EXPECT_FALSE(noTexts.IsValid());
    EXPECT_EQ(noTexts.FatalMessage(),
              "Language support text file  " + (program / "KSTR.ENG").string() + "  not found.");
}

// A language file the program cannot take its texts from stops the start
// with the file and the reason, instead of raw keys on every line and button.
TEST_F(INIFileServiceTest, FatalWhenTheLanguageFileCannotServeItsTexts)
{
    const fs::path texts = program / "KSTR.ENG";
    std::ifstream in(texts, std::ios::binary);
    const std::string shipped((std::istreambuf_iterator<char>(in)), {});
    // Computed from the index, so the bytes are the same on every run; the first one is zero.
    std::string random(2048, '\0');
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = char((i * 2654435761u) >> 13);
    struct Case {
        std::string name;
        std::function<void()> damage;
        std::string reason;
    };
    const Case cases[] = {
        {"empty", [&] { std::ofstream(texts, std::ios::binary | std::ios::trunc); }, "it is empty"},
        {"random", [&] { std::ofstream(texts, std::ios::binary) << random; },
         "it is damaged: it is not a text file"},
        {"no texts", [&] { std::ofstream(texts, std::ios::binary) << "Robot texts\r\n"; },
         "it is damaged: it holds no texts"},
        {"folder", [&] { fs::create_directory(texts); }, "it is not a file but a folder"},
        {"link loop", [&] { fs::create_symlink(texts, texts); },
         "it is not a file but a symbolic link loop"},
        {"too large",
         [&] {
             // Starts with the good texts and grows to 17 MB, so the expected reason is the size
             // and not the content.
             std::ofstream(texts, std::ios::binary) << shipped;
             fs::resize_file(texts, 17u * 1024u * 1024u);
         },
         "it is too large (17.0 MB; at most 16.0 MB)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each damage needs the path free: creating a folder or a link over an existing file would
        // throw. remove_all deletes a link itself without following it, so the loop is cleared
        // too.
        fs::remove_all(texts);
        c.damage();
        INIFileService service("", data.c_str());
        EXPECT_FALSE(service.IsValid());
        EXPECT_EQ(service.FatalMessage(), "Language support text file  " + texts.string()
                                              + "  cannot be used: " + c.reason + ".");
    }
    // With the good file back the service is valid again, so the failures above came from the
    // damage alone.
    fs::remove_all(texts);
    std::ofstream(texts, std::ios::binary) << shipped;
    EXPECT_TRUE(INIFileService("", data.c_str()).IsValid());
}

TEST_F(INIFileServiceTest, SettingsAreReadOnce)
{
    INIFileService service("", data.c_str());
    ASSERT_TRUE(service.IsValid());
    const MainIniSettings &s = service.Settings();
    EXPECT_EQ(s.timeInit, 30); // section and key matched without case
    EXPECT_EQ(s.advComm, 1);
    EXPECT_EQ(s.msgLines, 1000); // default
    EXPECT_EQ(s.ctrlType, "VTLK");
    EXPECT_EQ(s.krcIpAddress, "10.0.0.1");
    EXPECT_EQ(service.GetTurnOnOutputMode(), kOutputBuffered);
    EXPECT_EQ(service.GetTurnOffOutputMode(), kOutputBufferedOnWrite);
    EXPECT_EQ(service.GetSystemType(), 100);
    EXPECT_EQ(service.GetErrorBoxTitle(), "Robot error");
    // This folder is not created by the fixture; the path is expected all the same, with a closing
    // slash.
    EXPECT_EQ(service.GetRobotParameterFolder(), program.string() + "/PAR/MHJF/");
    EXPECT_EQ(service.GetCharacterProgramFolder(), program.string() + "/CHARS/");
    EXPECT_EQ(fs::current_path(), program);

    // Unlike section and key names, mode values are matched with case: "buffered" falls back just
    // as an empty value does.
    EXPECT_EQ(INIFileService::ParseOutputMode("Immediate"), kOutputImmediate);
    EXPECT_EQ(INIFileService::ParseOutputMode(""), kOutputBufferedOnWrite);
    EXPECT_EQ(INIFileService::ParseOutputMode("buffered"), kOutputBufferedOnWrite);
}

TEST_F(INIFileServiceTest, TextLookupCommentsEscapesAndFallback)
{
    INIFileService service("", data.c_str());
    ASSERT_TRUE(service.IsValid());
    struct Case
    {
        const char *key;
        int found;
        const char *text;
    };
    // When nothing is found the result is 0 and the key itself is handed back. A key with an empty
    // value counts as not found, while one holding only a line break is found. Each \s gives two
    // blanks, and OnlySecond comes from KSTR1.ENG.
    const Case cases[] = {
        {"TwoLines", 1, "Line one\nLine two"},
        {"Blanks", 1, "A  B"},
        {"Slashes", 1, "keep"},
        {"Gap", 1, "\n"},
        {"Empty", 0, "Empty"},
        {"OnlySecond", 1, "second file"},
        {"Nowhere", 0, "Nowhere"},
    };
    for (const Case &c : cases) {
        char out[64];
        EXPECT_EQ(service.GetText("Texts", c.key, out, sizeof out), c.found) << c.key;
        EXPECT_STREQ(out, c.text) << c.key;
    }
    // Room for four characters and the terminator, so the text is cut to "Line".
    char small[5];
    service.GetText("Texts", "TwoLines", small, sizeof small);
    EXPECT_STREQ(small, "Line");
}

TEST_F(INIFileServiceTest, ListFieldsAndPlaceholders)
{
    char out[64];
    // Fields count from 1 and empty ones are skipped, which makes Mnemonic the second field here.
    EXPECT_EQ(INIFileService::GetListField("Name,,Mnemonic", 2, out, sizeof out, ','), 1);
    EXPECT_STREQ(out, "Mnemonic");
    EXPECT_EQ(INIFileService::GetListField(" a , b ", 2, out, sizeof out, ','), 1);
    EXPECT_STREQ(out, "b");
    EXPECT_EQ(INIFileService::GetListField("a,b", 3, out, sizeof out, ','), 0);
    // A field of blanks does count, unlike an empty one, but gives 0 and leaves a single blank in
    // the buffer.
    EXPECT_EQ(INIFileService::GetListField("a,   ,b", 2, out, sizeof out, ','), 0);
    EXPECT_STREQ(out, " ");

    int position = -1;
    // Only the marker with the given number is replaced, so |1 stays. The position is where the
    // new text begins: "Move |1 speed " is 14 characters long. Without a matching marker the
    // result is 0 and the text is copied unchanged.
    EXPECT_EQ(
        INIFileService::ReplacePlaceholder(out, sizeof out, &position, "Move |1 speed |2", 2, "50"),
        1);
    EXPECT_STREQ(out, "Move |1 speed 50");
    EXPECT_EQ(position, 14);
    EXPECT_EQ(INIFileService::ReplacePlaceholder(out, sizeof out, &position, "No |x here", 1, "9"),
              0);
    EXPECT_STREQ(out, "No |x here");
}

TEST_F(INIFileServiceTest, RunTimeKeysAndInitMode)
{
    INIFileService service("", data.c_str());
    ASSERT_TRUE(service.IsValid());
    EXPECT_EQ(service.IsStartUpProject(), 0);
    service.SetStartUpProject(1);
    EXPECT_EQ(service.IsStartUpProject(), 1);
    ini::WriteString("GENERAL", "StartUpProject", "yes", service.GetMainIniPath());
    EXPECT_EQ(service.IsStartUpProject(), 1);
    service.SetLastProject("/p/a.WS");
    EXPECT_EQ(service.GetLastProject(), "/p/a.WS");
    service.SetLastProject("");
    EXPECT_EQ(service.GetLastProject(), "");

    EXPECT_EQ(service.GetInitMode(), 1);
    service.SetInitMode(3);
    EXPECT_EQ(service.GetInitMode(), 3);
    // 7 is out of range, so reading it back gives the default 1 instead of the stored 3.
    service.SetInitMode(7);
    EXPECT_EQ(service.GetInitMode(), 1);

    char weld[33] = "unchanged";
    EXPECT_EQ(service.GetWeldingOutputVariable(weld, sizeof weld), 1);
    EXPECT_STREQ(weld, "WELD");
}

TEST_F(INIFileServiceTest, CharacterProgramsNeedBothFiles)
{
    Write(program / "CHARS" / "A.KRP", "x");
    Write(program / "CHARS" / "A.PNT", "x");
    // B has no .PNT file, so looking it up must fail although its program exists.
    Write(program / "CHARS" / "B.KRP", "x");
    INIFileService service("", data.c_str());
    std::string programPath, pointsPath;
    EXPECT_EQ(service.FindCharacterProgram("A", programPath, pointsPath), 1);
    EXPECT_EQ(pointsPath, (program / "CHARS" / "A.PNT").string());
    EXPECT_EQ(service.FindCharacterProgram("B", programPath, pointsPath), 0);
}

TEST_F(INIFileServiceTest, DialogTexts)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    static QApplication *app = qApp ? nullptr : new QApplication(argc, argv);
    (void)app;
    INIFileService service("", data.c_str());
    QWidget dialog;
    auto *label = new QLabel(&dialog);
    // The controlId property ties a widget to its table entry. Ids 1 and 2 are not in the table
    // and still get the OK and Cancel texts of [ApplicationStrings].
    label->setProperty("controlId", 100);
    auto *ok = new QPushButton(&dialog);
    ok->setProperty("controlId", 1);
    auto *cancel = new QPushButton(&dialog);
    cancel->setProperty("controlId", 2);
    // The entry with id 0 and a null key ends the table.
    const DialogTextEntry table[] = {{100, "Label"}, {0, nullptr}};
    EXPECT_EQ(service.SetDialogTexts(&dialog, "Dlg", table), 1);
    // The language file is Windows-1252: 0x80 is the euro sign, not a C1 control.
    EXPECT_EQ(dialog.windowTitle(), QString("My dialog ") + QChar(0x20AC));
    // GetText returns a lone line break as it is, but in a dialog it becomes one blank.
    EXPECT_EQ(label->text(), " ");
    EXPECT_EQ(ok->text(), "Fine");
    EXPECT_EQ(cancel->text(), "Back");
    // A missing key makes the result 0, yet the label is still set and shows the key.
    const DialogTextEntry missing[] = {{100, "NoSuchKey"}, {0, nullptr}};
    EXPECT_EQ(service.SetDialogTexts(&dialog, "Dlg", missing), 0);
    EXPECT_EQ(label->text(), "NoSuchKey");
    EXPECT_EQ(service.SetDialogTexts(nullptr, "Dlg", table), 0);
}
