#pragma once
// The coordinator of the program views that run at the same time: the task
// list, the table that lets an end-of-motion notice wake the right view, the
// views waiting for a digital output, and stop, pause and close of all
// programs. Everything here runs on the GUI thread: the driver callbacks
// queue their notices to it before they reach a wake-up.
#include "programs/ParameterEvaluation.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TaskView;

// States and changed bits of the 32 digital outputs (bit n = output n).
struct DigitalIOMasks
{
    uint32_t states = 0;
    uint32_t changes = 0;
};

// The main program window's active view; null without a window or a view.
using MainViewLookup = std::function<TaskView *()>;
// The configured number of digital outputs; 0 or less when it cannot be read.
using OutputCountSource = std::function<int()>;

// Who waits for the end of a group's or an axis's motion.
class MotionWaitTable
{
public:
    static constexpr int kSlots = 11;
    struct Slot
    {
        TaskView *waiter = nullptr;
        uint8_t key = 0;
        int32_t token = -1;    // the waiter's line when it booked
        uint32_t runToken = 0; // the waiter's run when it booked
    };

    MotionWaitTable() { Reset(); }
    // Keys in slot order: 'A', 'B', 'G', then the axes 0 to 7 as byte values.
    void Reset();
    // 1 booked or freed (view null), 0 refused.
    int Book(TaskView *view, char key, int token);
    // Takes the waiter of key out. The view to continue, or null when nobody
    // waited, the view still waits for another group, or it has moved on.
    TaskView *Wake(char key);
    // The view gives up every slot it holds (stopped or gone).
    void Forget(const TaskView *view);
    const Slot *Find(char key) const;
    bool Holds(const TaskView *view) const;
    // Every view that waits for a motion to end, each once.
    std::vector<TaskView *> Waiters() const;

private:
    Slot *FindSlot(char key);
    std::array<Slot, kSlots> m_slots;
};

// Who waits for a digital output to reach a level.
class OutputWaitList
{
public:
    struct Entry
    {
        TaskView *view = nullptr;
        int16_t index = 0; // output bit, from 0
        int32_t state = 0; // wanted level, 1 on
        int32_t line = 0;  // the view's line when it booked
        uint32_t runToken = 0;
    };

    explicit OutputWaitList(OutputCountSource outputs)
        : m_outputs(std::move(outputs))
    {}
    // 1 added; 0 when the index is not an output of the configuration.
    int Book(TaskView *view, int index, int32_t state);
    // Removes the entries the notice satisfies; fills the views still
    // standing in the line that booked. True when any entry matched.
    bool Wake(const DigitalIOMasks &masks, std::vector<TaskView *> &toContinue);
    void Forget(const TaskView *view);
    void Clear() { m_entries.clear(); }
    const std::vector<Entry> &Entries() const { return m_entries; }

private:
    int OutputCount();

    OutputCountSource m_outputs;
    int m_outputCount = 0; // read on first use; a failed read is tried again
    std::vector<Entry> m_entries;
};

class CTaskManager
{
public:
    struct Task
    {
        TaskView *view = nullptr;
        int32_t running = 0;
    };

    CTaskManager(MainViewLookup mainView, OutputCountSource outputs);
    virtual ~CTaskManager();

    CTaskManager(const CTaskManager &) = delete;
    CTaskManager &operator=(const CTaskManager &) = delete;

    // The owner may learn the main view or the output count only later.
    void SetMainViewLookup(MainViewLookup mainView) { m_mainView = std::move(mainView); }

    // Motion waits. A null view frees the key's slot (a failed motion call).
    int BookMotionWait(TaskView *view, char key, int token);
    // 1 when a view was posted the continue message.
    int WakeMotionWaiter(char key);
    int BookOutputWait(TaskView *view, int index, int32_t state);
    int WakeOutputWaiters(const DigitalIOMasks *masks);
    void ResetMotionWaits() { m_motion.Reset(); }

    // The controller command a line waits for: its completion notice
    // continues that view only, and only while it stands in that line.
    void BookCommandNotification(TaskView *view, int token);
    int WakeCommandNotifier(int32_t status);

    // Task list.
    int AddTask(TaskView *view);
    TaskView *FindIdleTask() const;
    int SetTaskRunning(TaskView *view, int32_t flag);
    int SetTaskIdle(TaskView *view) { return SetTaskRunning(view, 0); }
    const std::vector<Task> &Tasks() const { return m_tasks; }

    int StopAll();
    int PauseAll();
    int CloseAll(int withMain);
    void PumpTaskMessages();
    void DiscardTaskMessages();

    // A view is stopped or about to go: drop its waits, so that no later
    // notice continues it or reaches a view that no longer exists.
    void DropWaitsOf(const TaskView *view);
    // A view is destroyed: also leave the task list.
    void ForgetView(const TaskView *view);

    const MotionWaitTable &MotionWaits() const { return m_motion; }
    const OutputWaitList &OutputWaits() const { return m_outputs; }

private:
    bool IsListed(const TaskView *view) const;

    MainViewLookup m_mainView;
    std::vector<Task> m_tasks;
    MotionWaitTable m_motion;
    OutputWaitList m_outputs;
    struct CommandNotice
    {
        TaskView *view = nullptr;
        int32_t token = -1;
        uint32_t runToken = 0;
    } m_command;
};

// Run mode of a paused view: it stops after the line under way.
constexpr int16_t kRunModeSingleLine = 3;
constexpr int16_t kRunModeStopped = 1;
// The error of a motion wait that another wait already holds.
constexpr int kMotionWaitConflict = 911;

// What the refusal of a motion wait does besides its message.
class MotionConflictActions
{
public:
    virtual ~MotionConflictActions() = default;
    // Driver Stop of every group, outputs left as they are.
    virtual void StopAllMotion() = 0;
    // The main frame's stop-all of every program.
    virtual void StopAllPrograms() = 0;
    // The cell manager's error forwarder; it skips run mode 1 itself.
    virtual void ForwardError(const std::string &text, int16_t runMode, int code) = 0;
    virtual void BringMainWindowForward() = 0;
    virtual void ShowErrorBox(const std::string &text) = 0;
};

// Error 911: stops the whole cell and shows why. Returns the text shown.
std::string ReportMotionWaitConflict(MotionConflictActions &actions,
                                     const LanguageTextLookup &texts, int16_t runMode);

// The executor's front end: books key for the view at its current line
// (null frees the slot) and reports a refusal. 1 booked, 0 refused.
int BookMotionWaitOrReport(CTaskManager &manager, TaskView *view, char key,
                           MotionConflictActions &actions, const LanguageTextLookup &texts);
