// The shipped main language file cut short at several points, under the real
// start-up: the program starts with the texts the file still holds, and one
// box names the file and what it lacks.
#include "tests/mainframe/FrameTestSupport.h"
#include "tests/mainframe/RealDriverPacing.h"

#include "platform/files/FolderUtils.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using real_driver::PumpUntil;

struct Cut
{
    const char *name;
    const char *at;   // the line the cut is made in
    size_t into;      // [bytes] into that line
    bool zeros;       // the rest is zero bytes, not gone (a tail lost in a crash)
    const char *said; // how the box says the file ends; empty: it ends whole
    const char *first; // the first text the box names as missing; empty: none
    const char *tail = ""; // put after the cut (a line end given back)
};

void PrintTo(const Cut &cut, std::ostream *out) { *out << cut.name; }

class DamagedLanguageFileTest : public ::testing::TestWithParam<Cut>
{
protected:
    // One copy of the installation's program folder for every case (what the
    // driver reads from it is found once per process); its language file is
    // cut anew for each.
    static void SetUpTestSuite()
    {
        installed = GetProgramFolder();
        program = fs::temp_directory_path() / ("kestrane-texts-" + std::to_string(::getpid()));
        fs::remove_all(program);
        fs::create_directories(program);
        for (const fs::directory_entry &entry : fs::directory_iterator(installed))
            if (entry.path().filename() != "KSTR.ENG")
                fs::create_symlink(entry.path(), program / entry.path().filename());
    }
    static void TearDownTestSuite() { fs::remove_all(program); }

    void SetUp() override
    {
        widgetApp();
        std::ifstream in(installed / "KSTR.ENG", std::ios::binary);
        std::stringstream read;
        read << in.rdbuf();
        const std::string shipped = read.str();
        ASSERT_GT(shipped.size(), 50000u);
        const size_t line = shipped.find(std::string("\n") + GetParam().at);
        ASSERT_NE(line, std::string::npos) << GetParam().at;
        const size_t cut = line + 1 + GetParam().into;
        std::string damaged = shipped.substr(0, cut);
        if (GetParam().zeros)
            damaged.append(shipped.size() - cut, '\0');
        damaged += GetParam().tail;
        std::ofstream(program / "KSTR.ENG", std::ios::binary | std::ios::trunc) << damaged;
        ::setenv("KESTRANE_PROGRAM_FOLDER", program.c_str(), 1);
    }
    void TearDown() override
    {
        // Closed as the user closes it, which ends the driver for the next start.
        if (app && app->MainFrame()) {
            EXPECT_TRUE(app->MainFrame()->close());
        }
        app.reset();
        ::unsetenv("KESTRANE_PROGRAM_FOLDER");
    }

    static inline fs::path installed, program;
    HermeticHome home;
    BoxRecorder boxes;
    OperationServices operations; // made before the application, as main() does
    std::optional<CKestraneApp> app;
};

TEST_P(DamagedLanguageFileTest, StartsWithTheTextsItHoldsAndOneBoxSaysWhatIsLacking)
{
    app.emplace();
    ASSERT_TRUE(app->InitInstance({"kestrane"})) << ::testing::PrintToString(boxes.texts());
    CMainFrame *frame = app->MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !frame->IsInitInProgress() && !frame->IsBusy(); }));
    Pump(100);
    // A text before every cut is the file's own, not its key.
    EXPECT_EQ(g_iniService->GetText("ApplicationStrings", "Simul"), "Simulation");

    const std::vector<std::string> texts = boxes.texts();
    const Cut &cut = GetParam();
    if (!*cut.said && !*cut.first) {
        EXPECT_TRUE(texts.empty()) << ::testing::PrintToString(texts);
        return;
    }
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    const std::string &text = texts[0];
    EXPECT_EQ(text.find("Language support text file  " + (program / "KSTR.ENG").string()
                        + "  is damaged: " + cut.said),
              0u)
        << text;
    if (*cut.first) {
        EXPECT_NE(text.find(" of the program's "), std::string::npos) << text;
    }
    EXPECT_NE(text.find(std::string(cut.first) + ". The program goes on with the texts it "
                        "holds; the others show as their keys."),
              std::string::npos)
        << text;
}

INSTANTIATE_TEST_SUITE_P(
    CutPoints, DamagedLanguageFileTest,
    ::testing::Values(
        Cut{"Whole", "ERR_MOV_PROGR=", 34, false, "", ""},
        Cut{"BeforeASection", "[MainMenu]", 0, false, "", "[MainMenu] PopupMenuFile"},
        Cut{"InASectionName", "[HintText]", 5, false, "it ends in the middle of a line",
            "[HintText] NewProj"},
        Cut{"InAKey", "SetParam=Edit", 3, false, "it ends in the middle of a line",
            "[HintText] SetParam"},
        Cut{"InAText", "SetParam=Edit", 12, false, "it ends in the middle of a line",
            "[HintText] MiniSetParam"},
        Cut{"BeforeALineOfTheLastSection", "ERR_XYZ_SPACE=", 0, false, "",
            "[TPMessages] ERR_XYZ_SPACE"},
        Cut{"InTheLastText", "ERR_MOV_PROGR=", 23, false, "it ends in the middle of a line", ""},
        Cut{"InTheLastTextEndingItsLine", "ERR_MOV_PROGR=", 23, false,
            "its last text [TPMessages] ERR_MOV_PROGR is cut short", "", "\r\n"},
        Cut{"InAnEarlierTextEndingItsLine", "MiniSetParam=", 16, false,
            "its last text [HintText] MiniSetParam is cut short", "[HintText] LineNum", "\r\n"},
        Cut{"ZerosFromASection", "[MainMenu]", 0, true, "from byte ", "[MainMenu] PopupMenuFile"}));

} // namespace
