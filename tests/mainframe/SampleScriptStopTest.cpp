// A script that never ends, called from a program of the shipped sample, in
// both script languages, by a Call or a Set Variable line: F9, Stop, a second
// start's /C and a logout (a real SIGTERM) each end it, and the run stops
// with one box that says so, but for the logout, which shows none; /C and the
// logout then close the program. The real driver in simulation.
#include "SampleSession.h"
#include "../programs/ProgramLineBuilder.h"

#include "platform/script/ScriptControl.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <fstream>

namespace {

using real_driver::Pass;
using testing_programs::Line;

enum class Trigger { F9, Stop, Close, Logout };

struct Case
{
    const char *name;
    const char *language;
    const char *file;
    const char *code;
    Trigger trigger;
    bool computation = false; // Set Variable A = SCRIPT.Spin() rather than a Call
};

constexpr const char *kVbLoop = "Function Spin()\r\n  Do While True\r\n  Loop\r\nEnd Function\r\n";
constexpr const char *kJsLoop = "function Spin() {\r\n  while (true) {}\r\n}\r\n";

const Case kCases[] = {
    {"VBScriptF9", "VBScript", "Spin.vbs", kVbLoop, Trigger::F9},
    {"VBScriptStop", "VBScript", "Spin.vbs", kVbLoop, Trigger::Stop},
    {"VBScriptClose", "VBScript", "Spin.vbs", kVbLoop, Trigger::Close},
    {"JScriptF9", "JScript", "Spin.js", kJsLoop, Trigger::F9},
    {"JScriptStop", "JScript", "Spin.js", kJsLoop, Trigger::Stop},
    {"JScriptClose", "JScript", "Spin.js", kJsLoop, Trigger::Close},
    {"VBScriptLogout", "VBScript", "Spin.vbs", kVbLoop, Trigger::Logout},
    {"JScriptLogout", "JScript", "Spin.js", kJsLoop, Trigger::Logout},
    {"VBScriptLogoutComputation", "VBScript", "Spin.vbs", kVbLoop, Trigger::Logout, true},
    {"JScriptLogoutComputation", "JScript", "Spin.js", kJsLoop, Trigger::Logout, true},
    {"JScriptF9Computation", "JScript", "Spin.js", kJsLoop, Trigger::F9, true},
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class SampleScriptStopTest : public PacedSampleTest, public ::testing::WithParamInterface<Case>
{};

TEST_P(SampleScriptStopTest, EndsTheScriptAndTheRunWithOneBoxButAtALogout)
{
    const Case &c = GetParam();
    std::ofstream(app.GetDataFolder() + c.file, std::ios::binary) << c.code;
    // The language of the application's script control, as the user sets it.
    ASSERT_TRUE(app.ScriptControl()->SetLanguage(c.language));
    constexpr int kCallLine = 2;
    view->Lines() = {Line(91, {c.file}), Line(5, {"1", "50"}),
                     c.computation ? Line(48, {"A", "SCRIPT.Spin()"}) : Line(53, {"SCRIPT.Spin"}),
                     Line(5, {"2", "50"})};
    view->OnUpdate();
    view->SetCurrentLine(0);
    frame->SetProjectModified(0);

    // The user acts once the program stands in the script's call: the
    // program is alive meanwhile, or this timer would never run.
    bool acted = false;
    // A script the trigger did not end would hold the test for good: a
    // generous while later F9 ends it, and the test fails.
    bool rescued = false;
    QElapsedTimer sinceActed;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (acted && !rescued && sinceActed.elapsed() > 30000) {
            rescued = true;
            QTest::keyClick(frame, Qt::Key_F9);
        }
        if (acted || view->GetCurrentLine() != kCallLine || !view->IsRunning())
            return;
        sinceActed.start();
        acted = true;
        switch (c.trigger) {
        case Trigger::F9:
            QTest::keyClick(frame, Qt::Key_F9);
            break;
        case Trigger::Stop:
            frame->Router().execute(cmd::IDM_STOP);
            break;
        case Trigger::Close:
            SecondStart({"/C"});
            break;
        case Trigger::Logout:
            ASSERT_EQ(::raise(SIGTERM), 0);
            break;
        }
    });
    user.start(0);

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    for (int i = 0; i < 6000 && view->IsRunning(); ++i)
        Pass();
    user.stop();
    EXPECT_TRUE(acted);
    EXPECT_FALSE(rescued) << "the script went on until F9";
    EXPECT_FALSE(view->IsRunning()) << "the run goes on at line " << view->GetCurrentLine();
    EXPECT_EQ(view->GetCurrentLine(), kCallLine) << "the run went on after the script";
    for (int i = 0; i < 20; ++i)
        Pass();
    if (c.trigger == Trigger::Logout) {
        // Nobody is left to answer it: the close asks nothing.
        EXPECT_TRUE(boxes.texts().empty()) << ::testing::PrintToString(boxes.texts());
    } else {
        ASSERT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
        EXPECT_NE(boxes.texts()[0].find("The script was stopped"), std::string::npos)
            << boxes.texts()[0];
    }
    if (c.trigger == Trigger::Close || c.trigger == Trigger::Logout) {
        EXPECT_TRUE(real_driver::PumpUntil([this] { return frame->IsClosing(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndStops, SampleScriptStopTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
