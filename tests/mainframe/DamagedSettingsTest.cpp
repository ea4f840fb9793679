// The shipped program started on damaged settings or driver files: one box
// that names the file and what is wrong with it, then the program in a mode
// that its mode pane shows, no start-up left going, and a close that works.
#include "tests/common/ShippedProgramTest.h"

#include "platform/core/MessageBoxService.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"
#include "shell/SingleInstance.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using real_driver::PumpUntil;

constexpr int kDeadlineMs = 60000; // [ms] generous: the time limit is 15 s

struct Damage
{
    const char *file;   // in the data folder
    const char *kind;   // what is done to it
    const char *reason; // a word of the box's reason
};

void PrintTo(const Damage &d, std::ostream *out) { *out << d.file << " " << d.kind; }

class DamagedSettingsTest : public ::testing::TestWithParam<Damage>
{
protected:
    void SetUp() override { widgetApp(); }

    // The shipped file, damaged as the case says.
    static void DamageFile(const std::string &path, const std::string &kind)
    {
        if (kind == "folder") {
            fs::remove(path);
            fs::create_directories(path + "/x");
            return;
        }
        std::string bytes;
        if (kind == "random") {
            std::mt19937 random(69);
            for (int i = 0; i < 4000; ++i)
                bytes += char(random() % 256);
        } else if (kind == "utf16") {
            std::ifstream in(path, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            bytes = "\xff\xfe";
            for (char c : text)
                bytes += std::string{c, '\0'};
        } else if (kind == "huge") {
            bytes.assign(20u * 1024u * 1024u, 'x');
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    HermeticHome home;
    BoxRecorder boxes;
    OperationServices operations; // made before the frame, as main() does
    CKestraneApp app;
};

TEST_P(DamagedSettingsTest, OneBoxNamingTheFileThenAModeShownAndAClose)
{
    const Damage &damage = GetParam();
    DataFolders folders;
    ASSERT_TRUE(SetUpDataFolders(folders));
    const std::string damaged = folders.data + damage.file;
    DamageFile(damaged, damage.kind);
    const auto bytes = [&damaged] {
        if (!fs::is_regular_file(damaged))
            return std::string("not a file");
        std::ifstream in(damaged, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string before = bytes();

    ASSERT_TRUE(app.InitInstance({"kestrane"}));
    CMainFrame *frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    const auto settled = [&] {
        return !boxes.boxes.empty() && !frame->IsInitInProgress() && !frame->IsBusy()
               && !frame->StatusText(2).empty();
    };
    EXPECT_TRUE(PumpUntil(settled, kDeadlineMs))
        << "boxes " << ::testing::PrintToString(boxes.texts()) << ", mode pane \""
        << frame->StatusText(2) << "\"";
    // The mode the program is in, as the driver has it.
    const char *mode = ::GetMode() == 2 ? "Simul" : ::GetMode() == 1 ? "OnLine" : "OffLine";
    EXPECT_EQ(frame->StatusText(2), g_iniService->GetText("ApplicationStrings", mode));

    ASSERT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
    const std::string text = boxes.texts()[0];
    EXPECT_NE(text.find(damage.file), std::string::npos) << text;
    EXPECT_NE(text.find(damage.reason), std::string::npos) << text;

    // The user can close it: no start-up holds it.
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
    // What the program could not read is left as the user has it.
    EXPECT_TRUE(bytes() == before) << damage.file << " was written";
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSettingsTest,
    ::testing::Values(Damage{"KSTR.INI", "empty", "no [General] section"},
                      Damage{"KSTR.INI", "random", "not a text file"},
                      Damage{"KSTR.INI", "utf16", "not a text file"},
                      Damage{"KSTR.INI", "huge", "too large"},
                      Damage{"ZR700.INI", "empty", "no [General] section"},
                      Damage{"ZR700.INI", "random", "not a text file"},
                      Damage{"ZR700.INI", "folder", "cannot be read"},
                      Damage{"MHJF_CONF.INI", "empty", "no [General] section"},
                      Damage{"MHJF_CONF.INI", "utf16", "not a text file"},
                      // Files of the delivered set, which the set's own check at the
                      // start and the driver's start-up both read.
                      Damage{"Par/MHJF/$DEFAULT/MHJF.INI", "empty", "no [Servo] section"},
                      Damage{"Par/MHJF/$DEFAULT/DigitalOutputDrivenDevices.ini", "empty",
                             "no [SpeedEndlessMotionDevices] section"},
                      Damage{"Par/MHJF/$DEFAULT/DigitalOutputDrivenDevices.ini", "random",
                             "not a text file"},
                      Damage{"Par/MHJF/$DEFAULT/PERIPH.INI", "random", "not a text file"}));

// An error at the start drops what the start line asked for; a project it
// named is then said not to be open, after the error's own box, so the user
// does not take it for open.
TEST(DamagedSettingsStartTest, AProjectAskedForIsSaidNotOpenedAfterTheErrorsBox)
{
    widgetApp();
    HermeticHome home;
    BoxRecorder boxes;
    OperationServices operations;
    CKestraneApp app;
    DataFolders folders;
    ASSERT_TRUE(SetUpDataFolders(folders));
    std::ofstream(folders.data + "KSTR.INI", std::ios::binary | std::ios::trunc) << "";
    const std::string sample = folders.project + "Sample/Sample.WS";
    ASSERT_TRUE(fs::is_regular_file(sample));

    // Each box is answered in turn; none opens over another.
    int open = 0;
    bool stacked = false;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        boxes.boxes.push_back(r);
        stacked |= open > 0;
        ++open;
        Pump(50);
        --open;
        return int(platform::IDOK);
    });
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S", "/L:" + sample}));
    CMainFrame *frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(PumpUntil(
        [&] { return boxes.boxes.size() >= 2 && !frame->IsInitInProgress(); }, kDeadlineMs))
        << ::testing::PrintToString(boxes.texts());
    Pump(100);
    const std::vector<std::string> texts = boxes.texts();
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_NE(texts[0].find("KSTR.INI"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find(sample), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("was not opened"), std::string::npos) << texts[1];
    EXPECT_FALSE(stacked) << "the word came over the error's box";
    EXPECT_EQ(app.ProjectPath(), "");
    EXPECT_TRUE(frame->close());
}

// A close handed over while the start's error box is open: once the box is
// answered the program closes, with no word on opening the project later.
TEST(DamagedSettingsStartTest, ACloseHandedOverDuringTheErrorsBoxClosesWithoutAnotherBox)
{
    widgetApp();
    HermeticHome home;
    BoxRecorder boxes;
    OperationServices operations;
    CKestraneApp app;
    DataFolders folders;
    ASSERT_TRUE(SetUpDataFolders(folders));
    std::ofstream(folders.data + "KSTR.INI", std::ios::binary | std::ios::trunc) << "";
    const std::string sample = folders.project + "Sample/Sample.WS";
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        boxes.boxes.push_back(r);
        if (boxes.boxes.size() == 1 && app.MainFrame())
            app.MainFrame()->OnChannelFrame(instance::ChannelClose, {});
        Pump(50);
        return int(platform::IDOK);
    });
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S", "/L:" + sample}));
    CMainFrame *frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return frame->IsClosing(); }, kDeadlineMs))
        << ::testing::PrintToString(boxes.texts());
    Pump(100);
    const std::vector<std::string> texts = boxes.texts();
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    EXPECT_NE(texts[0].find("KSTR.INI"), std::string::npos) << texts[0];
}

} // namespace

namespace {

class DeletedParameterSetTest : public ShippedProgramTest
{
protected:
    DeletedParameterSetTest()
        : ShippedProgramTest({.cellWindows = true, .forgetStartBoxes = true})
    {
    }
};

} // namespace

// The parameter set in use was removed since it was chosen; On-Line starts
// the driver again: one box says the set is gone, and the user reading it
// does not use up the start-up's time.
TEST_F(DeletedParameterSetTest, ItsBoxSaysTheSetIsGoneAndNoTimeOutFollows)
{
    g_iniService->Settings().timeInit = 1; // [s]
    const fs::path sets = paths::FindExisting(app.GetUserParameterFolder());
    fs::copy(sets / "$DEFAULT", sets / "MYSET", fs::copy_options::recursive);
    ASSERT_EQ(frame->UseParameterSet("MYSET"), 1) << ::testing::PrintToString(boxes.texts());
    fs::remove_all(sets / "MYSET");
    boxes.boxes.clear();
    platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
        boxes.boxes.push_back(r);
        // The user reads it for longer than the start-up may take.
        if (r.text.find("MYSET") != std::string::npos)
            Pump(2500);
        return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });

    // The shipped settings have no controller link: the on-line start is
    // refused with a box of its own, and the program goes on in simulation.
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_ONLINE));
    EXPECT_TRUE(PumpUntil([this] { return Settled() && boxes.boxes.size() >= 2; }));
    const std::vector<std::string> shown = boxes.texts();
    const auto count = [&](const char *part) {
        return std::count_if(shown.begin(), shown.end(), [&](const std::string &t) {
            return t.find(part) != std::string::npos;
        });
    };
    EXPECT_EQ(count("MYSET no longer exists"), 1) << ::testing::PrintToString(shown);
    EXPECT_EQ(count("MYSET"), 1) << ::testing::PrintToString(shown);
    EXPECT_EQ(count("start-up within"), 0) << ::testing::PrintToString(shown);
    EXPECT_EQ(frame->StatusText(2), g_iniService->GetText("ApplicationStrings", "Simul"));
}
