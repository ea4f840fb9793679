// Generated runs: the run request and its payload, the subroutine
// extraction, the direct path at the top of a stopped main program and the
// task windows, made on demand and reused, while the main program runs.
#include "../programs/FakeProgramDriver.h"
#include "FrameTestSupport.h"

#include "platform/core/LittleEndian.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/RunProgram.h"
#include "services/AppMessages.h"
#include "shell/KestraneApp.h"

#include <QComboBox>
#include <QMdiSubWindow>
#include <QPushButton>

#include <cstring>

namespace {

// Builds one program line from its code and texts. The count is taken from the list length, so an
// empty text still counts as a parameter, and a call without a list, such as Line(52), gives a
// line with count 0.
ProgramLine Line(int16_t code, std::vector<std::string> parameters = {})
{
    ProgramLine line;
    line.code = code;
    for (size_t i = 0; i < parameters.size(); ++i)
        line.SetParameter(int(i), parameters[i]);
    line.count = uint8_t(parameters.size());
    return line;
}

// SetVariableToComputation: name := expression.
ProgramLine SetVar(const std::string &name, const std::string &value)
{
    return Line(48, {name, value});
}

// "code:first parameter" of each line, to compare programs in one look.
std::vector<std::string> Shape(const ProgramLineList &lines)
{
    // A line without parameters shows an empty text after the colon, so a Return reads "52:". Only
    // the first parameter is compared, so a wrong second one (the value of a 48 line, say) goes
    // unseen here; the tests check such values through the variables the run leaves behind.
    std::vector<std::string> out;
    for (const ProgramLine &line : lines)
        out.push_back(std::to_string(line.code) + ":" + line.Parameter(0));
    return out;
}

// Each test starts with a running application and a stopped nine-line main program. The
// subroutines leave their mark in variables: SUB1 sets SUB1RAN to 7 and calls SUB2, which sets
// SUB2RAN to 9, while MAINRAN becomes 1 only if the main body itself runs. Reading the three
// together tells which part of the program was executed.
class GeneratedRunsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        Pump(50);
        // Drops whatever boxes the start raised, so that a later check for no texts speaks of the
        // test's own actions alone.
        boxes.boxes.clear();
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        programs = app.Programs();
        ASSERT_NE(programs, nullptr);
        programs->SetNextProgramKind(kMainProgram);
        ASSERT_NE(app.OpenProgramDocument(""), nullptr);
        frame->SetLevel(3, 0);
        // An unregistered code ends the setup here and names itself in the failure, instead of
        // surfacing later as a run that goes wrong.
        for (int code : {44, 48, 51, 52, 53, 62, 95})
            ASSERT_EQ(app.IsCommandRegistered(code), 1) << code;
        main = programs->MainProgramFrame()->View();
        ASSERT_NE(main, nullptr);
        // A main program of two lines (run continuously it goes on until
        // stopped), then two subroutines, the first calling the second.
        main->Lines() = {SetVar("MAINRAN", "1"), Line(62, {"L"}),        Line(51, {"SUB1"}),
                         SetVar("SUB1RAN", "7"), Line(53, {"SUB2"}),     Line(52),
                         Line(51, {"SUB2"}),     SetVar("SUB2RAN", "9"), Line(52)};
        // Lines() was written in place, so the view is told of the new list afterwards, and the
        // current line goes back to the first because RunCurrentLine starts from wherever it
        // stands.
        main->OnUpdate();
        main->SetCurrentLine(0);
        ASSERT_FALSE(frame->IsBusy());
    }

    void TearDown() override
    {
        // The pointer is null when a test has closed the main program window, or when the setup
        // ended before finding the view.
        if (main && main->IsRunning())
            main->Stop(1);
        // A test that failed halfway may leave the frame busy. The flag is reset and the remaining
        // events are delivered while the application and the recorders, which are members, still
        // exist.
        frame->SetBusy(false);
        Pump();
    }

    // Returns -1 for a variable that does not exist, which the tests read as "that line never
    // ran". This holds as long as no test program stores -1 itself.
    int32_t Variable(const char *name)
    {
        int32_t value = -1;
        return programs->Variables().Get(name, &value) ? value : -1;
    }

    // Gives null both for an index past the end and for a task whose view is not a program view,
    // so a test can assert on the pointer before using it.
    CProgramView *TaskView(size_t index)
    {
        const auto &tasks = programs->TaskManager().Tasks();
        return index < tasks.size() ? dynamic_cast<CProgramView *>(tasks[index].view) : nullptr;
    }

    // Goes through the request message, unlike RunSubroutine and RunSubProgram, which the tests
    // call directly when they need the return value. Left without lines, the request names a
    // subroutine of the main program.
    void Send(int kind, const std::string &name, const ProgramLineList &lines = {})
    {
        ProgramRunRequest request;
        request.name = name;
        request.lines = lines;
        frame->SendRunRequest(kind, request);
    }

    // The order matters: members are built from top to bottom and destroyed in reverse, so the
    // driver whose address the application receives exists before it and outlives it. The three
    // pointers below are borrowed from the application and are not deleted here.
    HermeticHome home;
    BoxRecorder boxes;
    RecordingDriver driver;
    CKestraneApp app{&driver};
    CMainFrame *frame = nullptr;
    ProgramServices *programs = nullptr;
    CProgramView *main = nullptr;
};

TEST(RunRequestPayload, CarriesTheRequestWholeAndRefusesAnythingElse)
{
    ProgramRunRequest request;
    request.name = "PICK";
    request.lines = {Line(48, {"A", "1"}), Line(53, {"PLACE"})};
    // These two fields get unusual values so that a copy that carried only the code and the texts
    // would be caught.
    request.lines[1].active = 0;
    request.lines[1].reserved = 0x1234;
    // Each parameter gets its own letter at the full 127 characters, so a swapped, shortened or
    // shifted field shows up.
    for (int i = 0; i < ProgramLine::kMaxParameters; ++i)
        request.lines[0].SetParameter(i, std::string(127, char('a' + i)));
    request.lines[0].count = 9;
    const QByteArray payload = appmsg::RunRequestPayload(request);

    ProgramRunRequest copy;
    ASSERT_TRUE(appmsg::DecodeRunRequest(payload, &copy));
    EXPECT_EQ(copy.name, "PICK");
    ASSERT_EQ(copy.lines.size(), 2u);
    // Compares every byte of the line, including the reserved field and whatever follows the end
    // of each text, not just what the accessors return.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(std::memcmp(&copy.lines[i], &request.lines[i], sizeof(ProgramLine)), 0) << i;

    ProgramRunRequest empty;
    ProgramRunRequest emptyCopy;
    ASSERT_TRUE(appmsg::DecodeRunRequest(appmsg::RunRequestPayload(empty), &emptyCopy));
    EXPECT_TRUE(emptyCopy.name.empty());
    EXPECT_TRUE(emptyCopy.lines.empty());

    // The length 0xFFFFFFF0 would read as -16 in a signed 32-bit number and so slip past a plain
    // "not larger than the payload" test.
    QByteArray hugeName;
    platform::PutU32(hugeName, 0xFFFFFFF0u);
    platform::PutU32(hugeName, 0);
    // The count 0x7FFFFFFF multiplied by the size of a line does not fit in 32 bits, so the
    // decoder must not trust a product computed in that width.
    QByteArray hugeCount;
    platform::PutU32(hugeCount, 0);
    platform::PutU32(hugeCount, 0x7FFFFFFFu);
    // The payload is a 32-bit name length, the name, a 32-bit line count and then the raw lines.
    // For "PICK" the first 8 bytes are the length (4) and the four letters, so left(8) ends just
    // before the count. The last case is four bytes holding 0x1234 in little-endian order: a name
    // length of 4660 with nothing behind it.
    const struct
    {
        const char *what;
        QByteArray bytes;
    } refused[] = {
        {"nothing", QByteArray()},
        {"a line cut short", payload.left(payload.size() - 1)},
        {"a byte too many", payload + QByteArray(1, '\0')},
        {"only the name", payload.left(8)},
        {"a name longer than the payload", hugeName},
        {"more lines than bytes", hugeCount},
        {"a number from outside", QByteArray::fromHex("34120000")},
    };
    for (const auto &c : refused) {
        // The target is filled first because a refused payload must leave it as it was; a decoder
        // that wrote the name before finding the lines damaged would fail here.
        ProgramRunRequest out;
        out.name = "untouched";
        EXPECT_FALSE(appmsg::DecodeRunRequest(c.bytes, &out)) << c.what;
        EXPECT_EQ(out.name, "untouched") << c.what;
    }

    // A damaged line keeps its texts inside their fields.
    ProgramRunRequest one;
    one.lines = {Line(44, {"x"})};
    QByteArray raw = appmsg::RunRequestPayload(one);
    // With an empty name the two 32-bit numbers take 8 bytes, so the first line starts at 8.
    // Within the line the parameter count is at offset 6 and the first text begins at 7.
    const int lineAt = 8;
    raw[lineAt + 6] = char(200); // parameter count
    // Fills the whole field, so no terminating zero is left. The decoder accepts the line but cuts
    // the text to 127 characters, and brings the count of 200 down to kMaxParameters.
    for (int i = 0; i < ProgramLine::kParameterSize; ++i)
        raw[lineAt + 7 + i] = 'z';
    ProgramRunRequest damaged;
    ASSERT_TRUE(appmsg::DecodeRunRequest(raw, &damaged));
    EXPECT_EQ(damaged.lines[0].count, ProgramLine::kMaxParameters);
    EXPECT_EQ(damaged.lines[0].Parameter(0), std::string(127, 'z'));
}

// The result begins with the named subroutine's lines without its own 51 and 52, followed by each
// subroutine of another name with both. Main program lines outside any subroutine, here 48:M and
// 95, are dropped. Calls such as 53:B therefore still find their target in the extracted list.
TEST_F(GeneratedRunsTest, ExtractSubroutineTakesTheBodyThenEveryOtherSubroutine)
{
    const ProgramLine body = SetVar("X", "1");
    // Success is told by the result, not by the size of the list: an empty body gives 1 with no
    // lines, a missing name gives 0 with no lines. In the last case B starts inside A, so its
    // lines come twice: first as part of A's body up to the first Return, then again as a
    // subroutine of its own.
    const struct
    {
        const char *what;
        ProgramLineList program;
        const char *name;
        int result;
        std::vector<std::string> shape;
    } cases[] = {
        {"body, then the other subroutines whole",
         {SetVar("M", "1"), Line(95), Line(51, {"A"}), body, Line(53, {"B"}), Line(52),
          Line(51, {"B"}), SetVar("Y", "2"), Line(52), Line(51, {"C"}), Line(52)},
         "A",
         1,
         {"48:X", "53:B", "51:B", "48:Y", "52:", "51:C", "52:"}},
        {"the last subroutine",
         {Line(51, {"A"}), body, Line(52), Line(51, {"B"}), SetVar("Y", "2"), Line(52)},
         "B",
         1,
         {"48:Y", "51:A", "48:X", "52:"}},
        {"no Return after the start", {Line(51, {"A"}), body}, "A", 0, {}},
        {"not there", {Line(51, {"A"}), body, Line(52)}, "B", 0, {}},
        {"names are case-sensitive", {Line(51, {"A"}), body, Line(52)}, "a", 0, {}},
        {"the first of two with the name runs; both are left out",
         {Line(51, {"A"}), body, Line(52), Line(51, {"A"}), SetVar("Z", "3"), Line(52),
          Line(51, {"B"}), Line(52)},
         "A",
         1,
         {"48:X", "51:B", "52:"}},
        {"an empty body", {Line(51, {"A"}), Line(52)}, "A", 1, {}},
        {"a SetSubroutine inside the body is copied",
         {Line(51, {"A"}), Line(51, {"B"}), body, Line(52)},
         "A",
         1,
         {"51:B", "48:X", "51:B", "48:X", "52:"}},
    };
    for (const auto &c : cases) {
        main->Lines() = c.program;
        // The stale line proves that the list is cleared on failure as well as on success, as long
        // as a main program exists.
        ProgramLineList out = {Line(44, {"stale"})};
        EXPECT_EQ(frame->ExtractSubroutine(c.name, out), c.result) << c.what;
        EXPECT_EQ(Shape(out), c.shape) << c.what;
    }

    // Without a main program window the list is left as it was.
    programs->MainProgramFrame()->close();
    Pump();
    ASSERT_EQ(programs->MainProgramFrame(), nullptr);
    // The view went away with its window, so the pointer is cleared to keep TearDown from using
    // it.
    main = nullptr;
    ProgramLineList kept = {Line(44, {"kept"})};
    EXPECT_EQ(frame->ExtractSubroutine("A", kept), 0);
    EXPECT_EQ(Shape(kept), std::vector<std::string>{"44:kept"});
}

// Such a call inserts four lines at the top: a begin remark, the call, a 95 line and an end
// remark. The 95 ends the run after the subroutine returns, which is why MAINRAN stays unset
// although the main body follows directly.
TEST_F(GeneratedRunsTest, ACallWhileTheMainProgramStandsStoppedRunsAtItsTop)
{
    const size_t original = main->Lines().size();
    Send(5, "SUB1");
    Pump(100);
    EXPECT_EQ(Variable("SUB1RAN"), 7);
    EXPECT_EQ(Variable("SUB2RAN"), 9);
    EXPECT_EQ(Variable("MAINRAN"), -1); // the main body itself did not run
    EXPECT_FALSE(main->IsRunning());
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_TRUE(programs->TaskManager().Tasks().empty());
    EXPECT_TRUE(boxes.texts().empty());

    // The remark texts come from the ini service, so the expected block is built from the same
    // source instead of from fixed words.
    const std::string begin = g_iniService->GetRemarkBeginAutoCode();
    const std::string end = g_iniService->GetRemarkEndAutoCode();
    ASSERT_EQ(main->Lines().size(), original + 4);
    EXPECT_EQ(Shape(ProgramLineList(main->Lines().begin(), main->Lines().begin() + 4)),
              (std::vector<std::string>{"44:" + begin, "53:SUB1", "95:", "44:" + end}));
    const int counts[] = {1, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(int(main->Lines()[size_t(i)].active), 1) << i; // a packed field: by value
        EXPECT_EQ(main->Lines()[size_t(i)].count, counts[i]) << i;
    }

    // The next call replaces the block instead of adding a second one.
    programs->Variables().Clear();
    Send(5, "SUB2");
    Pump(100);
    EXPECT_EQ(Variable("SUB2RAN"), 9);
    EXPECT_EQ(Variable("SUB1RAN"), -1);
    ASSERT_EQ(main->Lines().size(), original + 4);
    EXPECT_EQ(main->Lines()[1].Parameter(0), "SUB2");

    // Kind 1 runs nothing; kind 9 never uses the top of the main program.
    EXPECT_EQ(frame->RunSubProgram(1, "SUB1", "LDRX", {}), 0);
    EXPECT_TRUE(programs->TaskManager().Tasks().empty());
    programs->Variables().Clear();
    // The block at the top still names SUB2 afterwards, which shows that the call went to a task
    // window. SUB2RAN is set as well because SUB1 calls SUB2.
    Send(9, "SUB1");
    Pump(100);
    EXPECT_EQ(main->Lines().size(), original + 4);
    EXPECT_EQ(main->Lines()[1].Parameter(0), "SUB2");
    ASSERT_EQ(programs->TaskManager().Tasks().size(), 1u);
    EXPECT_EQ(Variable("SUB1RAN"), 7);
    EXPECT_EQ(Variable("SUB2RAN"), 9);
}

// The run-subroutine dialog's Execute: the chosen subroutine runs at once
// in a task window; the dialog writes no line and the program stays as it is.
TEST_F(GeneratedRunsTest, TheRunSubroutineDialogExecutesTheChosenSubroutine)
{
    const ProgramLineList before = main->Lines();
    ProgramLine copy = Line(63, {"SUB1"});
    CRunProgram dialog(&copy, frame, programs);
    ASSERT_EQ(dialog.Subroutines()->count(), 2);
    // The choice differs from the SUB1 already in the line, so the run shows whether the dialog
    // used the selection or the line's old text.
    dialog.Subroutines()->setCurrentIndex(dialog.Subroutines()->findText("SUB2"));
    // open() returns at once, where exec() would block until the dialog closed and the click below
    // would never be reached.
    dialog.open();
    ASSERT_TRUE(dialog.ExecuteButton()->isEnabled());
    dialog.ExecuteButton()->click();
    // Rejected tells the caller that there is no edited line to take over, although the subroutine
    // has been started.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(copy.Parameter(0), "SUB1");
    Pump(100);
    EXPECT_EQ(Variable("SUB2RAN"), 9);
    EXPECT_EQ(Variable("SUB1RAN"), -1);
    EXPECT_EQ(Variable("MAINRAN"), -1);
    ASSERT_EQ(programs->TaskManager().Tasks().size(), 1u);
    EXPECT_FALSE(TaskView(0)->IsRunning());
    EXPECT_EQ(Shape(main->Lines()), Shape(before));
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_TRUE(boxes.texts().empty());
}

// Write runs the written text once in a task window of its own; the end of
// that run moves the writing program on to its next line, in a single cycle
// and in a continuous run alike.
TEST_F(GeneratedRunsTest, AWrittenTextEndsAndItsProgramGoesOn)
{
    testing_programs::FakeProgramDriver pen;
    // LDRXWA is the first vector of a window with the prefix LDRXW. Its points 1 to 200 are made
    // known to the fake driver for the moves of the written text.
    for (int n = 1; n <= 200; ++n)
        pen.points["LDRXWA"].insert(n);
    programs->SetDriver(pen);
    // Every move of the written text ends, and every output it switches
    // reports its new level, when the test says so.
    CTaskManager &tasks = programs->TaskManager();
    // Plays the machine for up to 5000 rounds: each round delivers events, ends the pending move
    // and answers the waiting outputs. The limit turns a program that hangs into a failed check,
    // and the condition is tested once more at the end so that success in the last round counts.
    const auto runUntil = [&](const std::function<bool()> &done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            tasks.WakeMotionWaiter('A');
            // Works on a copy, because waking a waiter can change the list while the loop goes
            // through it.
            const auto outputs = tasks.OutputWaits().Entries();
            for (const OutputWaitList::Entry &e : outputs) {
                DigitalIOMasks masks;
                // Reports one output per call, with the level its waiter wants. An entry with
                // index 3 that waits for on gives changes 8 and states 8; one that waits for off
                // gives changes 8 and states 0.
                masks.changes = 1u << e.index;
                masks.states = e.state ? masks.changes : 0;
                tasks.WakeOutputWaiters(&masks);
            }
        }
        return done();
    };
    // BuildPositForWrite is used as the count of texts begun, so a written program that started
    // over would raise it.
    const auto writes = [&] { return pen.Calls("BuildPositForWrite").size(); };
    std::string passes = "PASSES";
    // The program computes PASSES + 1, so the variable is given a starting value: after one pass
    // it reads 1.
    programs->Variables().Set(passes, 0);
    std::string welding = "WELDOUT"; // the output the text is written with
    programs->Variables().Set(welding, 7);
    driver.config.digitalOutputs = 16;
    main->Lines() = {Line(45, {"A", "5"}), SetVar("PASSES", "PASSES + 1")};
    main->OnUpdate();

    main->SetCurrentLine(0);
    main->RunCurrentLine(CProgramView::kSingleCycle);
    ASSERT_EQ(writes(), 1u) << ::testing::PrintToString(boxes.texts());
    ASSERT_EQ(programs->TaskManager().Tasks().size(), 1u);
    // Waits for both conditions, since the end of the main program and the release of the busy
    // flag are separate states.
    EXPECT_TRUE(runUntil([&] { return !main->IsRunning() && !frame->IsBusy(); }))
        << "the program stands at line " << main->GetCurrentLine();
    EXPECT_EQ(Variable("PASSES"), 1);
    EXPECT_FALSE(TaskView(0)->IsRunning());
    EXPECT_EQ(writes(), 1u);

    programs->Variables().Set(passes, 0);
    const size_t before = writes();
    main->SetCurrentLine(0);
    main->RunCurrentLine(CProgramView::kContinuous);
    // A continuous run returns to the first line after the last, writing one text and adding one
    // to PASSES each time. At PASSES 3 three texts are complete, and the same round may already
    // have begun the fourth.
    EXPECT_TRUE(runUntil([&] { return Variable("PASSES") >= 3; }))
        << "the program stands at line " << main->GetCurrentLine();
    EXPECT_TRUE(main->IsRunning());
    // One text per pass (the next pass may have begun its own): the written
    // program itself never starts again.
    const size_t texts = writes() - before;
    EXPECT_TRUE(texts == 3u || texts == 4u) << texts;
    frame->OnStop();
    EXPECT_FALSE(main->IsRunning());
    EXPECT_FALSE(TaskView(0)->IsRunning());
    EXPECT_TRUE(boxes.texts().empty()) << ::testing::PrintToString(boxes.texts());
}

// Follows a single task window through three uses. The pointers to the view and its host are kept
// throughout, so a window that was closed and made anew would not pass for a reused one.
TEST_F(GeneratedRunsTest, RequestsWhileTheMainProgramRunsGoToReusedTaskWindows)
{
    main->RunCurrentLine(CProgramView::kContinuous);
    Pump();
    ASSERT_EQ(Variable("MAINRAN"), 1);
    ASSERT_TRUE(main->IsRunning());
    ASSERT_TRUE(frame->IsBusy());

    EXPECT_EQ(frame->RunSubroutine("SUB1"), 1);
    ASSERT_EQ(programs->TaskManager().Tasks().size(), 1u);
    CProgramView *task = TaskView(0);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->Frame().Kind(), kTaskWindow);
    EXPECT_EQ(task->Frame().windowTitle(), QStringLiteral("SUB1"));
    EXPECT_EQ(task->VectorName(0), "LDRXA");
    EXPECT_EQ(task->VectorName(1), "LDRXB");
    // Read before events are pumped, because the window is emptied as soon as its run ends.
    EXPECT_EQ(Shape(task->Lines()),
              (std::vector<std::string>{"48:SUB1RAN", "53:SUB2", "51:SUB2", "48:SUB2RAN", "52:"}));
    QWidget *host = frame->ArrangedHost(&task->Frame());
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->isHidden());
    Pump(100);
    EXPECT_EQ(Variable("SUB1RAN"), 7);
    EXPECT_EQ(Variable("SUB2RAN"), 9);
    // The task ended beside the main program: its window is emptied, hidden
    // and idle; the main program goes on.
    EXPECT_TRUE(main->IsRunning());
    EXPECT_TRUE(frame->IsBusy());
    EXPECT_FALSE(task->IsRunning());
    EXPECT_TRUE(task->Lines().empty());
    EXPECT_TRUE(host->isHidden());
    // Being found idle is what lets the next request take this window instead of opening another.
    EXPECT_EQ(programs->TaskManager().FindIdleTask(), task);

    // Lines of another prefix reuse the window with that prefix's vectors...
    EXPECT_EQ(frame->RunSubProgram(5, "WRITE", "LDRXW", {SetVar("W", "3")}), 1);
    EXPECT_EQ(programs->TaskManager().Tasks().size(), 1u);
    EXPECT_EQ(TaskView(0), task);
    EXPECT_EQ(task->Frame().windowTitle(), QStringLiteral("WRITE"));
    EXPECT_EQ(task->VectorName(0), "LDRXWA");
    EXPECT_EQ(task->VectorName(1), "LDRXWB");
    EXPECT_FALSE(host->isHidden());
    Pump(100);
    EXPECT_EQ(Variable("W"), 3);
    EXPECT_EQ(programs->TaskManager().FindIdleTask(), task);

    // ...and the next subroutine moves to the project's points again.
    programs->Variables().Clear();
    EXPECT_EQ(frame->RunSubroutine("SUB2"), 1);
    EXPECT_EQ(TaskView(0), task);
    EXPECT_EQ(task->VectorName(0), "LDRXA");
    EXPECT_EQ(task->VectorName(1), "LDRXB");
    Pump(100);
    EXPECT_EQ(Variable("SUB2RAN"), 9);
    EXPECT_TRUE(main->IsRunning());
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(GeneratedRunsTest, TwoTasksAtOnceGetTwoWindows)
{
    main->RunCurrentLine(CProgramView::kContinuous);
    Pump();
    // Loaded and stopped: the first window is still taken.
    EXPECT_EQ(frame->RunSubProgram(3, "LOADED", "LDRX", {SetVar("L", "1")}), 1);
    CProgramView *loaded = TaskView(0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->IsRunning());
    EXPECT_EQ(Shape(loaded->Lines()), std::vector<std::string>{"48:L"});
    // Loading stays stopped and so stops the caller with it.
    EXPECT_FALSE(main->IsRunning());
    EXPECT_FALSE(frame->IsBusy());
    // Gives a start that was merely queued the chance to happen, so the unset variable really
    // shows that the lines were not run.
    Pump();
    EXPECT_EQ(Variable("L"), -1);

    // The main program is stopped by now, yet this request goes to a task window and not to the
    // top of the main program, because it brings its own lines.
    EXPECT_EQ(frame->RunSubProgram(5, "SECOND", "LDRX", {SetVar("S", "2")}), 1);
    ASSERT_EQ(programs->TaskManager().Tasks().size(), 2u);
    EXPECT_NE(TaskView(1), loaded);
    Pump(100);
    EXPECT_EQ(Variable("S"), 2);
}

TEST_F(GeneratedRunsTest, AMissingSubroutineIsReportedOnlyByTheRequest)
{
    main->RunCurrentLine(CProgramView::kContinuous);
    Pump();
    // The direct call only returns 0 and leaves the reporting to its caller; the same name sent as
    // a request ends in a box.
    EXPECT_EQ(frame->RunSubroutine("NOPE"), 0);
    EXPECT_TRUE(boxes.texts().empty());

    Send(5, "NOPE");
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{g_iniService->GetText("ApplicationStrings", "IllegSeq")});
    EXPECT_EQ(boxes.boxes.back().icon, platform::BoxIcon::Stop);
    EXPECT_TRUE(programs->TaskManager().Tasks().empty());
    EXPECT_TRUE(main->IsRunning());

    // A payload that is not a request is dropped, whatever lparam says.
    boxes.boxes.clear();
    // Kind 5 is one that does run things, so only the payload can be the reason for doing nothing.
    // Both ways in are tried: send() with bytes that do not decode, and post() with no payload,
    // which waits for the pump below.
    frame->Target().send(appmsg::WM_APP_RUN_GENERATED, 5, 0x1234, QByteArray("junk"));
    frame->Target().post(appmsg::WM_APP_RUN_GENERATED, 5, 0x1234);
    Pump();
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_TRUE(programs->TaskManager().Tasks().empty());
}

// ON_STOP is an ordinary subroutine of the main program, found by its name when the run is
// stopped. It runs in a task window although the main program is already standing, and the frame
// is free again once it has ended.
TEST_F(GeneratedRunsTest, StopRunsTheOnStopSubroutineInATaskWindow)
{
    main->Lines().push_back(Line(51, {"ON_STOP"}));
    main->Lines().push_back(SetVar("STOPPED", "5"));
    main->Lines().push_back(Line(52));
    main->OnUpdate();
    main->RunCurrentLine(CProgramView::kContinuous);
    Pump();
    frame->OnStop();
    // Checked before any events are pumped: the main program has stopped by the time OnStop
    // returns, while the subroutine's effect is only looked for after the pump.
    EXPECT_FALSE(main->IsRunning());
    ASSERT_EQ(programs->TaskManager().Tasks().size(), 1u);
    Pump(100);
    EXPECT_EQ(Variable("STOPPED"), 5);
    EXPECT_FALSE(frame->IsBusy());
}

} // namespace
