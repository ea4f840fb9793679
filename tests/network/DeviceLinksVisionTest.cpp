// The vision link: the command texts of the vision lines, the reading of the
// vision program's answers, and the texts going both ways over the local
// channel with the simulated vision program.
#include "network/VisionLink.h"

#include "VisionSimulator.h"
#include "platform/core/LocalChannel.h"
#include "services/AppMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Checks the vision link in two layers. The plain tests run tables of cases through the functions
// that build commands and read answers, without any channel. The VisionChannel tests send the same
// kind of texts between a listening server, which stands for the main program, and the vision
// simulator. Those need the application object made here and a running event loop, which
// WaitForAnswers provides. App() creates the object once, and returns null if the process already
// had one.
QCoreApplication *App()
{
    static int argc = 1;
    static char name[] = "test_device_links";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = qApp ? nullptr : new QCoreApplication(argc, argv);
    return app;
}

TEST(VisionLink, CommandTextsOfTheVisionLines)
{
    struct Case
    {
        int code;
        std::vector<std::string> params;
        std::vector<int32_t> values;
        int count;
        const char *text;
    };
    // Where a line names variables, their values are sent: SETPOSITION gives 12,-3,40 instead of
    // P,R,Z. The last field of CHANGETABLE depends on its text: the number "12.5" stays as written
    // although the value is 99, the name V becomes 41, and an empty field stays empty. Unused
    // places keep their commas, and code 70 gives no text.
    const Case cases[] = {
        {71, {"", "", ""}, {0, 0, 0}, 0, "SNAP(,,)"},
        {71, {"2", "", ""}, {0, 0, 0}, 1, "SNAP(2,,)"},
        {72, {"MODEL", "N", ""}, {0, 0, 0}, 2, "FINDOBJECT(MODEL,N,)"},
        {73, {"B", "N", ""}, {0, 0, 0}, 2, "FINDBLOBS(B,N,)"},
        {74, {"P", "R", "Z"}, {12, -3, 40}, 3, "SETPOSITION(12,-3,40)"},
        {75, {"S", "F", "X Y"}, {0, 0, 0}, 4, "RUNFUNCTION(S,F,X Y)"},
        {76, {"V", "R", "COL"}, {0, 7, 0}, 3, "GETVALUE(V,7,COL)"},
        {77, {"R", "COL", "12.5"}, {7, 0, 99}, 3, "CHANGETABLE(7,COL,12.5)"},
        {77, {"R", "COL", "V"}, {7, 0, 41}, 3, "CHANGETABLE(7,COL,41)"},
        {77, {"R", "COL", ""}, {7, 0, 41}, 3, "CHANGETABLE(7,COL,)"},
        {70, {"", "", ""}, {0, 0, 0}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // BuildCommand takes a plain array of strings, so the three parameters are copied out of
        // the vector.
        const std::string params[3] = {c.params[0], c.params[1], c.params[2]};
        EXPECT_EQ(vision::BuildCommand(c.code, params, c.values.data(), c.count), c.text);
    }
}

TEST(VisionLink, AnswersAreReadByKeywordWithRoundedNumbers)
{
    struct Case
    {
        std::string text;
        int kind;
        std::vector<int32_t> values;
    };
    // Halves round away from zero: 3.5 gives 4 and -3.5 gives -4. Numbers beyond 32 bits stop at
    // the limits, and those after the tenth are dropped. The keyword must match whole and in its
    // case; otherwise the kind is 0, though the numbers are still read.
    const Case cases[] = {
        {"FINDOBJECT 3.5", 72, {4}},
        {"FINDOBJECT -3.5", 72, {-4}},
        {"FINDBLOBS 2.49 7", 73, {2, 7}},
        {"SETPOSITION 1  3", 74, {1, 0, 3}}, // an empty field reads 0
        {"GETVALUE x", 76, {0}},
        {"SNAP", 71, {}},
        {"CHANGETABLE 1", 77, {1}},
        {"RUNFUNCTION 1e3", 75, {1000}},
        {"HERE 1", 78, {1}},
        {"SENDXYZ", 79, {}},
        {"SENDENC", 80, {}},
        {"findobject 1", 0, {1}},
        {"FINDOBJECTS 1", 0, {1}},
        {"", 0, {}},
        {"GETVALUE 1e30 -1e30", 76, {2147483647, -2147483647 - 1}},
        {"GETVALUE 1 2 3 4 5 6 7 8 9 10 11 12", 76, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int32_t values[vision::kMaxReplyNumbers];
        // Starts at -1 so that an answer without numbers proves that the count was set to 0.
        int count = -1;
        EXPECT_EQ(vision::ParseReply(c.text, values, &count), c.kind);
        // Stops the case on a wrong count, because the loop below reads just the entries that were
        // filled.
        ASSERT_EQ(count, int(c.values.size()));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(values[i], c.values[size_t(i)]) << i;
    }
    // Only the first 255 characters count.
    std::string longAnswer = "GETVALUE " + std::string(246, '1') + " 5";
    int32_t values[vision::kMaxReplyNumbers];
    int count = 0;
    // The keyword with its space takes 9 characters and the ones 246, together 255, so the " 5" is
    // cut off and a single number remains.
    EXPECT_EQ(vision::ParseReply(longAnswer, values, &count), 76);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(vision::PositionAnswer("XYZ", std::vector<int32_t>{1, -2, 3, 4, 5, 6, 7, 8}.data()),
              "XYZ 1 -2 3 4 5 6 7 8");
}

class VisionChannel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        // Process id and a running count make the channel names differ between test programs
        // running at once and between the tests of this one.
        const QString tag = QString::number(::getpid()) + QString::number(++s_count);
        visionChannel = platform::UserChannelName("VisionTest" + tag);
        mainChannel = platform::UserChannelName("MainTest" + tag);
        main.setHandler([this](uint32_t code, const QByteArray &data) {
            appmsg::CopyDataRequest request;
            if (appmsg::DecodeCopyData(code, data, &request))
                answers.push_back(request.text);
            return appmsg::CopyDataReply(1);
        });
        // Listens before a simulator starts, so that its first answer finds the channel open.
        ASSERT_TRUE(main.listen(mainChannel));
    }
    // Waits for n answers in total since the test began, not n more. It gives up after three
    // seconds without failing; the comparison that follows then reports what is missing.
    void WaitForAnswers(size_t n)
    {
        QElapsedTimer clock;
        clock.start();
        while (answers.size() < n && clock.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    static inline int s_count = 0;
    QString visionChannel;
    QString mainChannel;
    platform::ChannelServer main;
    std::vector<std::string> answers;
};

TEST_F(VisionChannel, CommandsReachTheVisionProgramAndItsAnswersComeBack)
{
    peers::VisionSimulator simulator(mainChannel);
    ASSERT_TRUE(simulator.start(visionChannel));
    // Sets the reply for this keyword; SNAP has none set and is answered with its bare keyword.
    simulator.setAnswer("FINDOBJECT", "FINDOBJECT 2.5");
    EXPECT_TRUE(vision::Send("SNAP(,,)", visionChannel));
    EXPECT_TRUE(vision::Send("FINDOBJECT(M,N,)", visionChannel));
    WaitForAnswers(2);
    EXPECT_EQ(simulator.received(), (std::vector<std::string>{"SNAP(,,)", "FINDOBJECT(M,N,)"}));
    EXPECT_EQ(answers, (std::vector<std::string>{"SNAP", "FINDOBJECT 2.5"}));
    // The program's own request and the position answer.
    ASSERT_TRUE(simulator.sendToMain("SENDXYZ"));
    // Three, because the two earlier answers are still in the list.
    WaitForAnswers(3);
    EXPECT_EQ(answers.back(), "SENDXYZ");
    const int32_t pose[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(vision::Send(vision::PositionAnswer("XYZ", pose), visionChannel));
    // Checked without running the event loop again: the text has to be with the simulator by the
    // time Send returns true.
    EXPECT_EQ(simulator.received().back(), "XYZ 1 2 3 4 5 6 7 8");
}

TEST_F(VisionChannel, AVisionProgramThatDoesNotRunRefusesTheCommand)
{
    EXPECT_FALSE(vision::Send("SNAP(,,)", visionChannel, 500));
    peers::VisionSimulator simulator(mainChannel);
    ASSERT_TRUE(simulator.start(visionChannel));
    // Started and then stopped, so the channel name has been in use: a program that has gone must
    // be refused just like one that never ran.
    simulator.stop();
    EXPECT_FALSE(vision::Send("SNAP(,,)", visionChannel, 500));
}

} // namespace
