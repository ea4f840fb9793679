/*
 * Lets editor tests drive real program windows without the application's main frame. FakeHost
 * answers the window's questions from plain fields that a test sets, and stores the calls it gets
 * in counters and lists that the test reads afterwards. ScriptedDialog takes the place of the
 * command dialogs and fills in its line from a static script instead of a user's input. EditorTest
 * ties them together: SetUp builds the settings service, then the program services over the host,
 * then registers the dialogs; Open makes a window on given lines; TearDown takes things apart in
 * the opposite direction.
 */
#pragma once
// Program windows over a fake main frame: the settings service, the program
// services with their command list, and the message boxes recorded.
#include "ProgramLineBuilder.h"
#include "ProgramsFixture.h"

#include "platform/core/MessageBoxService.h"
#include "programs/CommandDialog.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace testing_programs {

// QApplication keeps references to argc and argv, so they are static and last as long as the
// application object. The object is created on the first call and is not deleted here. If some
// other code had already made one, the result is null, so use qApp rather than the return value to
// reach the application.
inline QApplication *App()
{
    static int argc = 1;
    static char name[] = "test_programs";
    static char *argv[] = {name, nullptr};
    static QApplication *app = qApp ? nullptr : new QApplication(argc, argv);
    return app;
}

class FakeHost : public ProgramHost
{
public:
    // Clearing hasWindow makes the host report no main window while the pointer itself stays set
    // for later.
    QWidget *mainWindow() const override { return hasWindow ? window : nullptr; }
    bool isBusy() const override { return busy; }
    int16_t userLevel() const override { return level; }
    bool isInsertMode() const override { return insert; }
    // Flips the state first, so insertModes holds the new mode after each toggle: starting from
    // false, two calls record true, false.
    void toggleInsertMode() override
    {
        insert = !insert;
        insertModes.push_back(insert);
    }
    // Text for panes other than 0 is dropped, so a test that checks status sees pane 0 and the
    // text from showVariableInStatus.
    void setStatusText(int pane, const std::string &text) override
    {
        if (pane == 0)
            status = text;
    }
    void setProjectModified() override { ++modified; }
    // The two fields are filled in even when configOk is false; the other fields of out stay as
    // the caller left them.
    int getConfig(ConfigData &out) const override
    {
        out.rangeMM = 80;
        out.digitalOutputs = digitalOutputs;
        return configOk;
    }
    int deletePoints(const char *vector) const override
    {
        deleted.push_back(vector);
        return 1;
    }
    int nextPoint(const char *, int16_t, int16_t *) const override { return 0; } // no points
    bool isStationDriverMode() const override { return stationDriver; }
    std::string commandHint(int, bool) const override { return {}; }
    void beep() const override { ++beeps; }
    void taskWindowClosed(CProgramView *) override { ++tasksClosed; }
    void mainProgramWindowMoved() override { ++moves; }
    // Records repeated values too, so busyChanges shows unbalanced or doubled calls that the busy
    // flag alone would hide.
    void setBusy(bool on) override
    {
        busy = on;
        busyChanges.push_back(on);
    }
    bool isRobotHomed() const override { return homed; }
    void logMessage(int level, const std::string &text) override
    {
        log.push_back(std::to_string(level) + " " + text);
    }
    void subProgramEnded(int runMode) override { subProgramEnds.push_back(runMode); }
    void refreshPositions() override { ++positionRefreshes; }
    void sendStopCommand() override { ++stopCommands; }
    void clearOpenAndRunRequest() override { ++openAndRunCleared; }
    int setDigitalOutput(int16_t output, bool on) override
    {
        outputs.push_back({output, on});
        return 1;
    }
    void postFrameMessage(uint32_t message, const std::string &text) override
    {
        frameMessages.push_back({message, text});
    }
    platform::ScriptHost *scriptHost() const override { return script; }
    // The request is recorded before gripperOk is looked at, so a refused operation still shows in
    // gripperOps while gripperState keeps its old value. On success a nonzero open gives -1 and
    // zero gives 0.
    int operateGripper(int open) override
    {
        gripperOps.push_back(open);
        if (!gripperOk)
            return 0;
        gripperState = open ? -1 : 0;
        return 1;
    }
    void setGripperState(int16_t state) override { gripperState = state; }
    void setHomingKind(int16_t kind) override { homingKind = kind; }
    bool isVirtualCellMismatch() const override { return cellMismatch; }
    bool hasConnectedPeripheral() const override { return peripheral; }
    void cellSetAxisToZero(int axis) override { cellZeroed.push_back(axis); }
    // An empty outsideError means success. The caller's error text is overwritten in both cases,
    // so an old message does not survive a successful call.
    bool sendOutsideControlState(int on, std::string &error) override
    {
        outsideControl.push_back(on);
        error = outsideError;
        return outsideError.empty();
    }
    // The index counts from 0: with inputs = 5, indexes 0 and 2 read 1 and index 1 reads 0. The
    // range check also keeps the shift below 32, beyond which it would be undefined for a 32-bit
    // value.
    int digitalInput(int index) const override
    {
        return index >= 0 && index < 32 ? int((inputs >> index) & 1u) : 0;
    }
    bool isHomeSwitchWatchRunning() const override { return homeSwitchWatch; }
    int32_t homeSwitch(int index) const override
    {
        return index >= 0 && index < 8 ? homeSwitches[size_t(index)] : 0;
    }
    void readHomeSwitchesOnce() override { ++homeSwitchReads; }
    // Shares status with setStatusText, so the later of the two calls wins. Name X with value 5
    // gives "X  =  5", with two spaces on both sides of the sign.
    void showVariableInStatus(const std::string &name, int32_t value) override
    {
        status = name + "  =  " + std::to_string(value);
    }
    void bringToForeground() override { ++foregrounds; }
    void tone(int hertz, int milliseconds) const override
    {
        tones.push_back({hertz, milliseconds});
    }
    void runSubroutineAsTask(const std::string &name) override { taskRuns.push_back(name); }
    // Motion commands.
    void stopAllPrograms() override { ++stopAlls; }
    void forwardErrorToCellManager(const std::string &text, int16_t runMode, int code) override
    {
        forwardedErrors.push_back(text + "|" + std::to_string(runMode) + "|"
                                  + std::to_string(code));
    }
    // Counts the request even when positionsVisible makes it answer false.
    bool reloadVisiblePositions() override
    {
        ++positionReloads;
        return positionsVisible;
    }
    // flow2
    void addMessageLine(const std::string &date, const std::string &time,
                        const std::string &text) override
    {
        messageLines.push_back(date + " " + time + " " + text);
    }
    // Logs into the same list as setParameterValue, so a test can check the order in which the two
    // kinds of call arrive.
    int useParameterSet(const std::string &name) override
    {
        parameterCalls.push_back("UseParameterSet(" + name + ")");
        return parameterResult;
    }
    int setParameterValue(const std::string &axis, const std::string &key,
                          const std::string &value) override
    {
        parameterCalls.push_back("SetParameterValue(" + axis + "," + key + "," + value + ")");
        return parameterResult;
    }
    // Keeps the number of lines and not their content: kind 2, name SUB and three lines become "2
    // SUB 3".
    void sendRunRequest(int runKind, const ProgramRunRequest &request) override
    {
        runRequests.push_back(std::to_string(runKind) + " " + request.name + " "
                              + std::to_string(request.lines.size()));
    }
    void editScriptFile(const std::string &path) override { editedScripts.push_back(path); }
    int defineVectors(const char *vectorA, const char *vectorB) override
    {
        definedVectors.push_back(std::string(vectorA) + " " + vectorB);
        return 1;
    }
    // The names pile up in subPrograms, but subProgramLines is replaced by each call and so holds
    // the lines of the latest one.
    int runSubProgram(int runKind, const std::string &name, const std::string &vectorPrefix,
                      const ProgramLineList &lines) override
    {
        subPrograms.push_back(std::to_string(runKind) + " " + name + " " + vectorPrefix);
        subProgramLines = lines;
        return subProgramResult;
    }
    std::vector<std::string> definedVectors;
    std::vector<std::string> subPrograms;
    ProgramLineList subProgramLines;
    int subProgramResult = 1;
    std::string documentsFolder() const override { return documents; }

    // Not owned. It points at the widget held by EditorTest, which is declared before the host
    // there and so outlives it.
    QWidget *window = nullptr;
    bool hasWindow = true;
    bool busy = false;
    int16_t level = 2;
    bool insert = false;
    std::vector<bool> insertModes;
    bool configOk = true;
    int16_t digitalOutputs = 16; // what the output waits are checked against
    std::string status;
    int modified = 0;
    int tasksClosed = 0;
    int moves = 0;
    bool stationDriver = false;
    // Mutable, like deleted and tones, because the host method that records here is const.
    mutable int beeps = 0;
    std::vector<bool> busyChanges;
    bool homed = true;
    std::vector<std::string> log;
    std::vector<int> subProgramEnds;
    int positionRefreshes = 0;
    int stopCommands = 0;
    int openAndRunCleared = 0;
    std::vector<std::pair<int, bool>> outputs;
    std::vector<std::pair<uint32_t, std::string>> frameMessages;
    mutable std::vector<std::string> deleted;
    std::vector<int> gripperOps;
    bool gripperOk = true;
    int16_t gripperState = 0;
    // Stays -1 until setHomingKind is called, provided that no test passes -1 itself.
    int16_t homingKind = -1;
    bool cellMismatch = false;
    bool peripheral = false;
    std::vector<int> cellZeroed;
    std::vector<int> outsideControl;
    std::string outsideError;
    uint32_t inputs = 0; // bit n: input n+1
    bool homeSwitchWatch = false;
    std::array<int32_t, 8> homeSwitches{};
    int homeSwitchReads = 0;
    int foregrounds = 0;
    mutable std::vector<std::pair<int, int>> tones;
    std::vector<std::string> taskRuns;
    int positionReloads = 0;
    bool positionsVisible = false;
    // flow2
    platform::ScriptHost *script = nullptr;
    std::vector<std::string> messageLines; // "date time text"
    std::vector<std::string> parameterCalls;
    int parameterResult = 1;
    std::vector<std::string> runRequests; // "kind name lineCount"
    std::vector<std::string> editedScripts;
    std::string documents;
    // Motion commands.
    int stopAlls = 0;
    std::vector<std::string> forwardedErrors; // "text|run mode|code"
};

// What the next scripted dialog answers.
struct DialogScript
{
    bool ok = true;
    int16_t code = -1;               // -1: keep the copy's code
    std::vector<std::string> params; // written on OK
    int count = -1;                  // -1: the number of params
};

// A dialog that answers as the test says, through the real OK path.
class ScriptedDialog : public CommandDialog
{
public:
    // Static because the dialog is created inside the factory, where a test has no instance to set
    // up. The script is not used up by a dialog: it answers each following one as well until the
    // test changes it or SetUp resets it.
    static inline DialogScript next;
    static inline std::vector<ProgramLine> seen; // the copies the dialogs opened on
    // Filled by the factory in SetUp when a dialog is created, whereas seen is filled by exec when
    // it runs.
    static inline std::vector<CommandDialogContext> contexts;

    ScriptedDialog(ProgramLine *copy, QWidget *parent)
        : CommandDialog(copy, parent)
    {}
    // Runs no event loop, so the test does not block. The line is copied into seen before accept,
    // so seen shows what the dialog was given, not what it wrote. Returning result() passes on
    // what the OK path decided instead of assuming success.
    int exec() override
    {
        seen.push_back(*Copy());
        if (!next.ok)
            return Rejected;
        accept();
        return result();
    }

protected:
    // Applies the script to the dialog's copy. Parameters are written from index 0 up, and the
    // loop does not touch the slots behind the last one.
    bool OnOK() override
    {
        if (next.code >= 0)
            Copy()->code = next.code;
        for (size_t i = 0; i < next.params.size(); ++i)
            WriteParameter(*Copy(), int(i), next.params[i], Long127);
        // Set apart from the writes, so a script can make the count differ from the parameters:
        // two params with count 1 leave both texts written but a count of 1.
        Copy()->count = uint8_t(next.count >= 0 ? next.count : int(next.params.size()));
        return true;
    }
};

class EditorTest : public ::testing::Test
{
protected:
    // The application object has to exist before the first QWidget is made. A failed ASSERT leaves
    // SetUp early; the test body is then skipped, but TearDown still runs.
    void SetUp() override
    {
        App();
        service = folders.MakeService();
        ASSERT_TRUE(service->IsValid()) << service->FatalMessage();
        // A raw global pointer to an object this fixture owns, set before the program services are
        // built and cleared again in TearDown.
        g_iniService = service.get();
        mainWindow = std::make_unique<QWidget>();
        host.window = mainWindow.get();
        services = std::make_unique<ProgramServices>(*service, host);
        services->BuildCommandList();
        // Answers each box with OK at once, so no modal window stops the test. The lambda holds
        // this and the service is a singleton, so the backend must be removed before the fixture
        // dies.
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.push_back(r.text);
            return int(platform::IDOK);
        });
        // The dialog's statics outlive a test, so without this reset one test would see the script
        // and records of the one before.
        ScriptedDialog::next = {};
        ScriptedDialog::seen.clear();
        ScriptedDialog::contexts.clear();
        // Commands whose dialog has one of these names open a ScriptedDialog. The factory captures
        // nothing from the fixture, so it may stay registered after the test ends.
        for (const char *name : {"CDlgMove", "CDlgEdit1", "CDlgIf", "CDlgNoUprEdit1", "CDlgTool",
                                 "CDlgOutput", "CDlgSetVar", "CDlgInput"}) {
            ProgramServices::RegisterDialog(
                name, [](ProgramLine *copy, QWidget *parent, const CommandDialogContext &context) {
                    ScriptedDialog::contexts.push_back(context);
                    return std::make_unique<ScriptedDialog>(copy, parent);
                });
        }
    }
    // Windows go first, while the services that created them and the host are still there. The
    // global pointer is cleared before the settings service itself is destroyed with the members.
    void TearDown() override
    {
        frames.clear();
        services.reset();
        g_iniService = nullptr;
        platform::MessageBoxService::instance().setBackend({});
    }

    // The fixture takes ownership of the frame, so the returned pointer is good until TearDown and
    // must not be deleted by the test. Null is handed on when no frame could be created.
    CProgramFrame *Open(int16_t kind, std::vector<ProgramLine> lines = {})
    {
        CProgramFrame *frame = services->CreateProgramFrame(kind);
        if (!frame)
            return nullptr;
        frames.emplace_back(frame);
        frame->setWindowTitle("MAIN.KRP");
        // The list is replaced directly and not through editing commands, so the view has to be
        // told by hand with OnUpdate before it is shown.
        frame->View()->Lines() = std::move(lines);
        frame->View()->OnUpdate();
        frame->show();
        return frame;
    }

    static ProgramLine Line(int code, std::vector<std::string> parameters = {}, int active = 1)
    {
        // The qualified name is needed: a plain Line here would find this member and call itself.
        return testing_programs::Line(code, parameters, active);
    }
    static std::vector<int> Codes(const ProgramLineList &lines)
    {
        std::vector<int> codes;
        for (const ProgramLine &line : lines)
            codes.push_back(int(line.code));
        return codes;
    }
    // Lines of Wait with parameters 1..n, easy to tell apart.
    static ProgramLineList Waits(int n)
    {
        ProgramLineList lines;
        for (int i = 1; i <= n; ++i)
            lines.push_back(Line(42, {std::to_string(i)}));
        return lines;
    }
    // Goes with Waits: Firsts(Waits(3)) is "1", "2", "3", so a moved, deleted or copied line shows
    // up as a change in that sequence.
    static std::vector<std::string> Firsts(const ProgramLineList &lines)
    {
        std::vector<std::string> firsts;
        for (const ProgramLine &line : lines)
            firsts.push_back(line.Parameter(0));
        return firsts;
    }

    // Members are destroyed in reverse order, so the folders outlast the settings service made
    // from them, and the host outlasts the services that refer to it.
    TempFolders folders{"editor"};
    std::unique_ptr<INIFileService> service;
    std::unique_ptr<QWidget> mainWindow;
    FakeHost host;
    std::unique_ptr<ProgramServices> services;
    std::vector<std::unique_ptr<CProgramFrame>> frames;
    std::vector<std::string> boxes;
};

} // namespace testing_programs
