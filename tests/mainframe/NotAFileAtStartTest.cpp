// Something else than a file in place of a file the start reads or writes
// beside its settings (the program's log, the driver's trace log, the
// language choice): the start goes on without it and says once what is there.
#include "FrameTestSupport.h"
#include "RealDriverPacing.h"
#include "../common/PipeRescue.h"

#include "driver/TraceLog.h"
#include "platform/files/FolderUtils.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"

#include <filesystem>
#include <functional>
#include <optional>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Kind
{
    const char *what;
    std::function<void(const std::string &)> make; // none: a named pipe
};

const Kind kKinds[] = {
    {"a named pipe", nullptr},
    {"a folder", [](const std::string &at) { fs::create_directory(at); }},
    {"a symbolic link loop", [](const std::string &at) { fs::create_symlink(at, at); }},
    {"a device", [](const std::string &at) { fs::create_symlink("/dev/zero", at); }},
};

TEST(NotAFileAtStartTest, TheStartSaysWhatStandsInALogsPlaceAndGoesOn)
{
    widgetApp();
    struct Log
    {
        const char *name;
        std::string DataFolders::*folder;
    } logs[] = {{"Kestrane.log", &DataFolders::documents}, {"ZR700.LOG", &DataFolders::data}};
    for (const Log &log : logs) {
        for (const Kind &kind : kKinds) {
            SCOPED_TRACE(std::string(log.name) + " as " + kind.what);
            // A home of its own: the driver says a refused log once per path.
            HermeticHome home;
            BoxRecorder boxes;
            OperationServices operations;
            DataFolders folders;
            ASSERT_TRUE(SetUpDataFolders(folders));
            const std::string at = folders.*log.folder + log.name;
            fs::remove_all(at);
            std::optional<PipeRescue> pipe;
            if (kind.make)
                kind.make(at);
            else
                ASSERT_TRUE(pipe.emplace(at).made);
            AllowModalLoops();
            real_driver::ForgetEarlierStarts();
            // The trace log of an earlier start of this process, in another
            // home: each start of the program opens its own.
            driver::TraceLog::global().Close();
            CKestraneApp app;
            ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
            ASSERT_NE(app.MainFrame(), nullptr);
            EXPECT_TRUE(real_driver::StartedInSimulation(*app.MainFrame()));
            Pump(50);
            EXPECT_FALSE(pipe && pipe->Rescued()) << "the start waited on the pipe";
            EXPECT_EQ(boxes.texts(),
                      std::vector<std::string>{"The log cannot be written to " + at
                                               + ": it is not a file but " + kind.what + "."});
            // Closed as the user closes it, which ends the driver for the next start.
            EXPECT_TRUE(app.MainFrame()->close());
        }
    }
}

// The file that chooses the language and the 3D cell's text file, in a copy
// of the program folder.
TEST(NotAFileAtStartTest, TheStartSaysWhatStandsInPlaceOfALanguageFile)
{
    widgetApp();
    const fs::path installed = GetProgramFolder();
    const fs::path program =
        fs::temp_directory_path() / ("kestrane-choice-" + std::to_string(::getpid()));
    fs::remove_all(program);
    fs::create_directories(program);
    for (const fs::directory_entry &entry : fs::directory_iterator(installed))
        fs::create_symlink(entry.path(), program / entry.path().filename());
    ::setenv("KESTRANE_PROGRAM_FOLDER", program.c_str(), 1);
    struct File
    {
        const char *name;
        const char *said; // the box's words before the path
        const char *after;
    } files[] = {{"LANGUAGE.INI", "The language choice ", ". The texts are shown in ENG."},
                 {"Lx3DSim.ENG", "The 3D cell's text file ", ". Its texts are shown in English."}};
    for (const File &file : files) {
        for (const Kind &kind : kKinds) {
            SCOPED_TRACE(std::string(file.name) + " as " + kind.what);
            HermeticHome home;
            BoxRecorder boxes;
            OperationServices operations;
            const std::string at = (program / file.name).string();
            fs::remove_all(at);
            std::optional<PipeRescue> pipe;
            if (kind.make)
                kind.make(at);
            else
                ASSERT_TRUE(pipe.emplace(at).made);
            AllowModalLoops();
            real_driver::ForgetEarlierStarts();
            {
                CKestraneApp app;
                ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
                ASSERT_NE(app.MainFrame(), nullptr);
                EXPECT_TRUE(real_driver::StartedInSimulation(*app.MainFrame()));
                Pump(50);
                EXPECT_FALSE(pipe && pipe->Rescued()) << "the start waited on the pipe";
                EXPECT_EQ(boxes.texts(),
                          std::vector<std::string>{file.said + at + " cannot be read: it is not a "
                                                   + "file but " + kind.what + file.after});
                // The texts of the default language serve.
                EXPECT_EQ(g_iniService->GetText("ApplicationStrings", "Simul"), "Simulation");
                EXPECT_TRUE(app.MainFrame()->close());
            }
            pipe.reset();
            fs::remove_all(at);
            fs::create_symlink(installed / file.name, at);
        }
    }
    ::unsetenv("KESTRANE_PROGRAM_FOLDER");
    fs::remove_all(program);
}

} // namespace
