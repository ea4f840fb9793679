// The scripting commands start the configured editor with the script file as
// one argument of its own, whatever characters the file name holds.
#include "FrameTestSupport.h"

#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace {

class ScriptingCommandsTest : public ::testing::Test
{
protected:
    ScriptingCommandsTest()
    {
        widgetApp();
        frame = std::make_unique<CMainFrame>(driver);
        EXPECT_TRUE(frame->OnCreate());
        // An editor that writes each argument it gets on a line of its own.
        recorder = dir.filePath("editor.sh").toStdString();
        output = dir.filePath("arguments.txt").toStdString();
        std::ofstream(recorder) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                << output << ".part' && mv '" << output << ".part' '" << output
                                << "'\n";
        std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    }
    ~ScriptingCommandsTest() override { frame.reset(); }

    void SetEditor(const std::string &editor)
    {
        ASSERT_TRUE(ini::WriteString(settings.settings->GetMainIniPath(), "Scripting", "Editor",
                                     editor));
    }
    std::vector<std::string> Arguments()
    {
        QElapsedTimer timer;
        timer.start();
        while (!std::filesystem::exists(output) && timer.elapsed() < 10000)
            Pump(20);
        std::vector<std::string> lines;
        std::ifstream in(output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    SettingsFixture settings;
    BoxRecorder boxes;
    RecordingDriver driver;
    QTemporaryDir dir;
    std::string recorder, output;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(ScriptingCommandsTest, TheScriptPathReachesTheEditorAsOneArgument)
{
    SetEditor(recorder + " --new-window");
    const std::string path = dir.filePath("my script $(touch pwned) \"q\".vbs").toStdString();
    frame->EditScriptFile(path);
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"--new-window", path}));
    EXPECT_FALSE(std::filesystem::exists(dir.filePath("pwned").toStdString()));
    EXPECT_TRUE(boxes.texts().empty());
}

// New Script's file and editor are tested with the whole program
// (FrameDetailsTest), which gives it its folders.
TEST_F(ScriptingCommandsTest, AMissingEditorIsReported)
{
    SetEditor("/nonexistent/editor");
    frame->EditScriptFile("/tmp/a.vbs");
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0], "(2)Error to launch /nonexistent/editor /tmp/a.vbs");
}

// Each launch failure tells its own cause, not always "not found".
TEST_F(ScriptingCommandsTest, LaunchFailuresTellTheirCause)
{
    const std::string notExecutable = dir.filePath("plain.txt").toStdString();
    std::ofstream(notExecutable) << "no program\n";
    SetEditor(notExecutable);
    frame->EditScriptFile("/tmp/a.vbs");

    // Scripting Help: no file set, then a file that is not there.
    ASSERT_TRUE(ini::WriteString(settings.settings->GetMainIniPath(), "Scripting", "HelpFile", ""));
    ASSERT_TRUE(frame->Router().execute(cmd::ID_HELP_SCRIPTING));
    ASSERT_TRUE(ini::WriteString(settings.settings->GetMainIniPath(), "Scripting", "HelpFile",
                                 "NoSuchHelp.pdf"));
    ASSERT_TRUE(frame->Router().execute(cmd::ID_HELP_SCRIPTING));

    const std::string folder = settings.settings->GetProgramFolder();
    const std::string helpPath =
        QDir(QString::fromStdString(folder)).filePath("NoSuchHelp.pdf").toStdString();
    EXPECT_EQ(boxes.texts(),
              (std::vector<std::string>{
                  "(13)Error to launch " + notExecutable + " /tmp/a.vbs",
                  "No scripting help file is set (setting HelpFile of the section Scripting).",
                  "(2)Error to launch " + helpPath}));
}

} // namespace
