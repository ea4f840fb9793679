// Runs of the shipped sample that end in a refusal, and the texts that the
// user then reads: a run started inside a subroutine, and circles the driver
// refuses. Each text says what happened.
#include "SampleSession.h"
#include "../programs/ProgramLineBuilder.h"

#include "platform/core/TickClock.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include "driver/MonitorThread.h"

namespace {

using real_driver::Pass;

constexpr int kPassLimit = 6000; // [monitoring periods]

class SampleProgramRefusalsTest : public PacedSampleTest
{
protected:
    // Runs one cycle from the line (0-based) to its end; the boxes shown.
    std::vector<std::string> RunFrom(int line)
    {
        boxes.boxes.clear();
        view->SetCurrentLine(line);
        EXPECT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
        int passes = 0;
        for (; (frame->IsBusy() || view->IsRunning()) && passes < kPassLimit; ++passes)
            Pass();
        EXPECT_FALSE(view->IsRunning()) << "the run did not end; at line "
                                        << view->GetCurrentLine();
        // The driver's reports reach the frame from its thread.
        for (int i = 0; i < 20; ++i)
            Pass();
        return boxes.texts();
    }

    static std::string Text(const char *section, const char *key)
    {
        return g_iniService->GetText(section, key);
    }
};

// Run a single cycle from the cursor on the line inside the sample's
// subroutine (line 16): it runs to its Return Subroutine, which nothing
// called. The program's structure is sound, and the text says what did
// happen.
TEST_F(SampleProgramRefusalsTest, ARunStartedInsideASubroutineSaysNothingCalledIt)
{
    constexpr int16_t kSetSubroutine = 51;
    int start = -1;
    for (int i = 0; i < int(view->Lines().size()) && start < 0; ++i)
        if (view->Lines()[size_t(i)].code == kSetSubroutine)
            start = i;
    ASSERT_GE(start, 0) << "the sample's subroutine SETTLE";
    const std::vector<std::string> shown = RunFrom(start + 1);
    EXPECT_EQ(shown, std::vector<std::string>{Text("ApplicationStrings", "RetNoCall")});
    EXPECT_EQ(std::find(shown.begin(), shown.end(), Text("ApplicationStrings", "IllegSeq")),
              shown.end());
}

// Circles the driver refuses, on the sample's own points: a path speed of 0
// or below is refused as no speed (as for a straight move), and a circle
// back to where it starts names the circle.
TEST_F(SampleProgramRefusalsTest, RefusedCirclesSayWhy)
{
    struct Case
    {
        const char *name;
        std::string speed;
        const char *target;
        std::string expected;
    };
    const Case cases[] = {
        {"0 mm/s", "0", "3", "(583)  " + Text("ApplicationErrors", "InvalVel")},
        {"-20 mm/s", "-20", "3", "(583)  " + Text("ApplicationErrors", "InvalVel")},
        {"back to its start", "23", "1", "(5)  " + Text("ApplicationErrors", "NoMoveSpecPath")},
    };
    EXPECT_NE(Text("ApplicationErrors", "NoMoveSpecPath").find("circle"), std::string::npos);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view->Lines() = {testing_programs::Line(5, {"1", "50"}),
                         testing_programs::Line(103, {c.target, "2", c.speed})};
        view->OnUpdate();
        const std::vector<std::string> shown = RunFrom(0);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), c.expected);
        for (const std::string &text : shown)
            EXPECT_EQ(text.find(Text("ApplicationErrors", "InvalMoveDur")), std::string::npos)
                << text;
    }
}

} // namespace
