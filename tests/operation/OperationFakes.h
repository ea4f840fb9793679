/*
 * Lets the operation windows run in a test without a robot, a main frame or a user. A window
 * receives the driver and the host through their base classes, works on them as usual, and the
 * test then reads the logs and the stored points. Answers and refusals are steered by public
 * fields, which a test sets before the window acts. Commands are logged in call order, also when
 * they are refused, while plain queries such as GetMode leave no entry. The message boxes go
 * through one service for the whole process, so a recorder must be alive whenever a box may open,
 * and the application must exist before the first widget.
 */
#pragma once
// A fake driver that keeps points in memory and logs the calls the windows
// make, a fake frame, and a message-box recorder with scripted answers.
#include "operation/OperationDriver.h"
#include "operation/OperationHost.h"

#include "platform/core/MessageBoxService.h"

#include <QApplication>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// A new point is all zeros with no base, so subscripting the map with an unused number already
// makes a valid point.
struct FakePoint
{
    int32_t kind = 0;
    int32_t enc[8] = {};
    int32_t joint[8] = {};
    int32_t xyz[8] = {};
    int16_t base = 0; // a point defined relative to this one, 0 none
};

// The set-up calls of the parameter, homing and calibration windows, logged;
// each refusal is switched on by a field.
class RecordingSetupDriver final : public SetupDriver
{
public:
    // The value is logged without its fraction: 2.7 on axis 3 ends in "@3=2". A test that cares
    // about decimals cannot see them here.
    int SetParameter(const char *name, uint8_t axis, double value) override
    {
        calls.push_back(std::string(name) + "@" + std::to_string(axis) + "="
                        + std::to_string(int64_t(value)));
        return acceptParameter;
    }
    int SetParameterFolder(const char *folder) override
    {
        folders.push_back(folder);
        return acceptFolder;
    }
    // Fills the encoders with 1000, 2000 up to 8000, also when positionResult says failure. The
    // joint and pose arrays are left as the caller had them.
    int GetCurrentPosition(int32_t (*encoders)[8], int32_t (*)[8], int32_t (*)[8]) override
    {
        for (int i = 0; i < 8; ++i)
            (*encoders)[i] = 1000 * (i + 1);
        return positionResult;
    }
    int SaveWorkspaceLimitsParameters(uint8_t which) override
    {
        saved.push_back(which);
        return 1;
    }
    // Records the five inputs in the order of the parameters, then hands out the prepared
    // positions. They are written whatever searchResult is, so the caller has to look at the
    // result to tell a find from a failure.
    int SearchHomeSwitchAndIndexPulse(int16_t axis, int32_t velocity, int32_t &switchPos,
                                      int32_t &indexPos, int32_t switchState, int32_t indexState,
                                      int32_t united) override
    {
        searches.push_back({axis, velocity, switchState, indexState, united});
        switchPos = foundSwitch;
        indexPos = foundIndex;
        return searchResult;
    }
    // Only the third value is logged, as "vector:value", so the caller must pass at least three.
    int SetEncoders(const char *vector, int16_t, const int32_t *values, int16_t) override
    {
        targets.push_back(std::string(vector) + ":" + std::to_string(values[2]));
        return 1;
    }
    int ReadIndexPulses(int32_t (&flags)[8]) override
    {
        for (int i = 0; i < 8; ++i)
            flags[i] = pulses[i];
        return 1;
    }
    // Counts down one poll per call: movingPolls = 2 answers true, true, then false. The test for
    // > 0 comes first, so the counter stops at 0 and a waiting loop ends.
    bool IsMoving(uint8_t) override { return movingPolls > 0 && movingPolls--; }
    // Returns at once and only counts, which lets a test see that a waiting loop kept the messages
    // going.
    void PumpMessages() override { ++pumps; }

    std::vector<std::string> calls; // "name@axis=value"
    std::vector<std::string> folders;
    std::vector<int> saved;
    std::vector<std::array<int, 5>> searches;
    std::vector<std::string> targets;
    int32_t foundSwitch = 2147483647, foundIndex = 2147483647;
    int searchResult = 1;
    int32_t pulses[8] = {};
    int movingPolls = 0;
    int pumps = 0;
    int acceptParameter = 1;
    int acceptFolder = 1;
    int positionResult = 1;
};

// Points live in a map from vector name to numbered points. The calls that change them work on
// that map, so a window reads back what it stored or deleted earlier.
class FakeOperationDriver : public OperationDriver
{
public:
    // Six robot axes and two of group B make the eight of noOfAxis. The first peripheral place is
    // filled and the second is not, which the jog tests rely on.
    FakeOperationDriver()
    {
        config.systemType = 100;
        config.robotAxes = 6;
        config.groupBAxes = 2;
        config.noOfAxis = 8;
        config.sizeA = 100;
        config.sizeB = 100;
        std::strcpy(config.peripheralNames[0], "ROTTBL");
        std::strcpy(config.peripheralNames[1], "NOC");
        // The bare subscript creates the vector without a point: it exists for Here and
        // RenameVector, while GetNextPoint finds nothing in it.
        vectors["LDRXA"];
        vectors["LDRXB"];
    }

    // The inner map is sorted by point number, and GetNextPoint depends on that order.
    std::map<std::string, std::map<int, FakePoint>> vectors;
    ConfigData config;
    bool configReadable = true;
    int16_t mode = 2;
    std::vector<std::string> calls;
    std::vector<std::string> renameRefused; // "OLD>NEW"
    bool addPointsResult = true;
    std::map<int, FakePoint> fileA, fileB; // what AddPoints loads
    std::vector<int32_t> fileLinesNotLoaded;  // and what it leaves out
    bool savePointsResult = true;
    bool hereResult = true;
    bool teachResult = true;
    int32_t herePose[8] = {100, 200, 300, 400, 500, 600, 0, 0};
    std::vector<int32_t> taught;
    std::vector<std::string> periphKeys = {"NOC", "ROTTBL", "LINTRK"};
    std::vector<int16_t> defined; // dimensions given to DefineVector

    void Log(const std::string &call) { calls.push_back(call); }
    // Counts the entries that begin with the prefix, so "MoveManual" finds each jog whatever its
    // axis and velocity. "Speed" also counts the SpeedLin entries; add a blank to separate them.
    int Count(const std::string &prefix) const
    {
        int n = 0;
        for (const std::string &c : calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
    // Compares the whole entry, so "MoveManual 0 6" does not match "MoveManual 0 66".
    bool Has(const std::string &call) const
    {
        for (const std::string &c : calls)
            if (c == call)
                return true;
        return false;
    }
    // Makes or overwrites a point with values that tell the three sets apart: seed 2 gives enc[1]
    // = 2001, joint[1] = 21000 and xyz[1] = 201000. The base is left alone. The reference stays
    // valid until the point is deleted, so a test can go on to set the base through it.
    FakePoint &Put(const char *vector, int n, int32_t kind = 0, int32_t seed = 1)
    {
        FakePoint &p = vectors[vector][n];
        p.kind = kind;
        for (int i = 0; i < 8; ++i) {
            p.enc[i] = seed * 1000 + i;
            p.joint[i] = seed * 10000 + i * 1000;
            p.xyz[i] = seed * 100000 + i * 1000;
        }
        return p;
    }

    // Leaves out untouched when the configuration is set to be unreadable.
    int GetConfig(ConfigData &out) override
    {
        if (!configReadable)
            return 0;
        out = config;
        return 1;
    }
    int16_t GetMode() override { return mode; }
    // The index counts from 1 and the type must equal the configured system type. With the default
    // keys 1 gives NOC, 3 gives LINTRK and 4 gives 0, which ends an enumeration.
    int EnumPeriph(int16_t index, int16_t type, char *name, uint32_t size) override
    {
        if (type != config.systemType || index < 1 || size_t(index) > periphKeys.size())
            return 0;
        std::strncpy(name, periphKeys[size_t(index) - 1].c_str(), size - 1);
        return 1;
    }
    int SetHomingFlag(uint8_t flags) override
    {
        Log("SetHomingFlag " + std::to_string(flags));
        return 1;
    }
    // Finds the first number greater than point. With points 1 and 5, a walk from 0 gives 1, then
    // 5, then returns 0 and leaves next as it was.
    int GetNextPoint(const char *vector, int16_t point, int16_t *next) override
    {
        auto v = vectors.find(vector);
        if (v == vectors.end())
            return 0;
        auto it = v->second.upper_bound(point);
        if (it == v->second.end())
            return 0;
        *next = int16_t(it->first);
        return 1;
    }
    int GetPointInfo(const char *vector, int16_t point, int32_t (*e)[8], int32_t (*j)[8],
                     int32_t (*x)[8], int32_t *kind) override
    {
        // Looked up with find, because a subscript would create the vector that is being asked
        // for.
        auto v = vectors.find(vector);
        if (v == vectors.end() || !v->second.count(point))
            return 0;
        const FakePoint &p = v->second.at(point);
        std::memcpy(*e, p.enc, sizeof p.enc);
        std::memcpy(*j, p.joint, sizeof p.joint);
        std::memcpy(*x, p.xyz, sizeof p.xyz);
        *kind = p.kind;
        return 1;
    }
    int IsPointExist(const char *vector, int16_t point) override
    {
        auto v = vectors.find(vector);
        return v != vectors.end() && v->second.count(point) ? 1 : 0;
    }
    int IsTheBasePosition(const char *vector, int16_t point, int32_t &isBase,
                          int16_t &ref) override
    {
        if (!IsPointExist(vector, point))
            return 0;
        // The check above has proved that both vector and point exist, so these subscripts create
        // nothing.
        const FakePoint &p = vectors[vector][point];
        // Set when the point asked for is itself defined relative to another one, whose number
        // goes to ref.
        isBase = p.base != 0;
        ref = p.base;
        return 1;
    }
    int DeletePoint(const char *vector, int16_t point) override
    {
        Log(std::string("DeletePoint ") + vector + " " + std::to_string(point));
        auto v = vectors.find(vector);
        if (v == vectors.end())
            return 0;
        // Point -1 removes the vector with all its points, so it no longer exists afterwards.
        // Deleting single points leaves an empty vector behind, even after the last one.
        if (point == -1) {
            vectors.erase(v);
            return 1;
        }
        return v->second.erase(point) ? 1 : 0;
    }
    // A vector that exists keeps its points. The group is logged as its letter, and the dimension
    // goes to defined, not into the log text.
    int DefineVector(uint8_t group, const char *vector, int16_t dimension) override
    {
        Log(std::string("DefineVector ") + char(group) + " " + vector);
        defined.push_back(dimension);
        vectors[vector];
        return 1;
    }
    int AttachPosit(uint8_t, const char *) override { return 1; }
    int RenameVector(const char *from, const char *to) override
    {
        Log(std::string("RenameVector ") + from + " " + to);
        for (const std::string &refused : renameRefused)
            if (refused == std::string(from) + ">" + to)
                return 0;
        auto v = vectors.find(from);
        // The source must exist and the new name must be free, so renaming a vector to its own
        // name fails as well.
        if (v == vectors.end() || vectors.count(to))
            return 0;
        vectors[to] = v->second;
        vectors.erase(from);
        return 1;
    }
    // The file is not opened; its name is only logged. The prepared points are merged in: equal
    // numbers are overwritten, other points stay, and a vector deleted before is created again.
    int AddPoints(const char *file) override
    {
        Log(std::string("AddPoints ") + file);
        if (!addPointsResult)
            return 0;
        for (auto &[n, p] : fileA)
            vectors["LDRXA"][n] = p;
        for (auto &[n, p] : fileB)
            vectors["LDRXB"][n] = p;
        return 1;
    }
    // Returns the full count even if fewer entries fit, so a caller can first ask with a null
    // array and then fetch the lines.
    int32_t GetPointsNotLoaded(int32_t *lines, int32_t size) override
    {
        const int32_t count = int32_t(fileLinesNotLoaded.size());
        for (int32_t i = 0; lines && i < size && i < count; ++i)
            lines[i] = fileLinesNotLoaded[size_t(i)];
        return count;
    }
    // There is never a reason to give: the text is made empty if there is room for its end mark,
    // and the result is 0.
    int32_t GetPointsRefusal(char *reason, uint32_t size) override
    {
        if (reason && size > 0)
            reason[0] = '\0';
        return 0;
    }
    int SavePoints(const char *file) override
    {
        Log(std::string("SavePoints ") + file);
        return savePointsResult ? 1 : 0;
    }
    int Here(const char *vector, int16_t point, int32_t kind) override
    {
        Log(std::string("Here ") + vector + " " + std::to_string(point));
        // Needs an existing vector and a number above 0. Teach checks neither and creates the
        // vector if it has to.
        if (!hereResult || !vectors.count(vector) || point <= 0)
            return 0;
        FakePoint &p = vectors[vector][point];
        p.kind = kind;
        // Only the pose is stored; encoders and joints keep what they held, zeros for a new point.
        std::memcpy(p.xyz, herePose, sizeof herePose);
        return 1;
    }
    int Teach(const char *vector, int16_t point, const int32_t *xyz, int16_t count,
              int32_t kind) override
    {
        Log(std::string("Teach ") + vector + " " + std::to_string(point));
        if (!teachResult)
            return 0;
        // Holds the values of the last accepted call only. The count must be from 0 to 8, as the
        // point has room for eight; values beyond the count stay as they were.
        taught.assign(xyz, xyz + count);
        FakePoint &p = vectors[vector][point];
        p.kind = kind;
        std::memcpy(p.xyz, xyz, sizeof(int32_t) * size_t(count));
        return 1;
    }
    int Speed(uint8_t group, int32_t percent) override
    {
        Log(std::string("Speed ") + char(group) + " " + std::to_string(percent));
        // 1 and 100 are accepted, 0 and 101 refused, and the log has the call either way.
        return percent >= 1 && percent <= 100 ? 1 : 0;
    }
    int SpeedLin(uint8_t group, int32_t mm) override
    {
        Log(std::string("SpeedLin ") + char(group) + " " + std::to_string(mm));
        // Linear speed is accepted for group A only.
        return group == 'A' ? 1 : 0;
    }
    // The second vector is optional: null leaves it out, otherwise its name follows the point, as
    // in "MoveJoint LDRXA 3 LDRXB". Its point number is not logged.
    int MoveJoint(const char *v, int16_t p, const char *vb, int16_t pb) override
    {
        Log(std::string("MoveJoint ") + v + " " + std::to_string(p) + (vb ? std::string(" ") + vb : ""));
        (void)pb;
        return 1;
    }
    int MoveLinear(const char *v, int16_t p, const char *vb, int16_t) override
    {
        Log(std::string("MoveLinear ") + v + " " + std::to_string(p) + (vb ? std::string(" ") + vb : ""));
        return 1;
    }
    int MoveCircularVect(const char *v, int16_t via, int16_t p, const char *vb, int16_t) override
    {
        // The intermediate point is logged before the target, in the order of the parameters.
        Log(std::string("MoveCircularVect ") + v + " " + std::to_string(via) + " "
            + std::to_string(p) + (vb ? std::string(" ") + vb : ""));
        return 1;
    }
    int EnterManual(int16_t type) override
    {
        Log("EnterManual " + std::to_string(type));
        return 1;
    }
    int MoveManual(uint8_t axis, int32_t velocity) override
    {
        Log("MoveManual " + std::to_string(axis) + " " + std::to_string(velocity));
        return 1;
    }
    int CloseManual() override
    {
        Log("CloseManual");
        return 1;
    }
};

// The state a window asks about is held in plain fields, and what it reports is counted or
// appended to events in the order it came.
class FakeOperationHost : public OperationHost
{
public:
    QWidget *window = nullptr; // the "main window"; null: none
    bool created = true;
    bool busy = false;
    bool homed = true;
    int level = 2;
    bool mismatch = false;
    // Stands still until a test moves it, so spacings are exact. It starts far enough from 0 that
    // a first press is not taken as too close to the start of the clock.
    uint32_t now = 10000; // [ms]
    int modified = 0;
    int busyMoves = 0;
    std::vector<std::string> events;
    HardwareSetupData lastSetup;
    std::string status;

    QWidget *mainWindow() const override { return window; }
    bool isCreated() const override { return created; }
    bool isBusy() const override { return busy; }
    // Only counts; busy stays as it is, and a test that needs a busy frame sets that field itself.
    void setBusyForMotion() override { ++busyMoves; }
    bool isRobotHomed() const override { return homed; }
    int userLevel() const override { return level; }
    void setProjectModified() override { ++modified; }
    bool isVirtualCellMismatch() const override { return mismatch; }
    int operateGripper(int open) override
    {
        events.push_back(open ? "open gripper" : "close gripper");
        return 1;
    }
    void setStatusText(const std::string &text) override { status = text; }
    void focusMainWindow() override {}
    uint32_t tickCount() const override { return now; }
    void addChildWindow(QWidget *) override {}
    void childWindowMoved() override {}
    void toolWindowResized() override {}
    void initializeFromHardwareSetup(int16_t mode, const HardwareSetupData &setup) override
    {
        events.push_back("initialize " + std::to_string(mode));
        // Keeps the last set-up only, while events shows how often and in what order initializing
        // happened.
        lastSetup = setup;
    }
    void setHomedState(int homedState) override
    {
        events.push_back("homed " + std::to_string(homedState));
    }
    void setRobotChangeConfirmed(bool c) override
    {
        events.push_back(std::string("confirmed ") + (c ? "1" : "0"));
    }
    void setPeripheralsChanged(bool c) override
    {
        events.push_back(std::string("peripherals changed ") + (c ? "1" : "0"));
    }
    void closeChartsWindow() override { events.push_back("close charts"); }
};

// Every box is recorded and answered from a script (OK or the first button
// when the script is empty).
class BoxRecorder
{
public:
    BoxRecorder()
    {
        // The service keeps a callback that points to this object, so the recorder must stay where
        // it is while it lives. A second recorder takes the boxes over from the first.
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.push_back(r);
            if (answers.empty())
                return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
            const int answer = answers.front();
            // Each answer serves one box, front first. Once they are used up, later boxes get the
            // default answer again.
            answers.erase(answers.begin());
            return answer;
        });
    }
    // Removes the callback before the object it points to is gone; a box opened later would
    // otherwise write into a destroyed recorder.
    ~BoxRecorder() { platform::MessageBoxService::instance().setBackend({}); }
    std::vector<platform::BoxRequest> boxes;
    std::vector<int> answers;
    // Looks for a part of the box text, so a message key is enough even if more text surrounds it.
    bool Shown(const std::string &text) const
    {
        for (const auto &b : boxes)
            if (b.text.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// Returns the one application of the process, creating it on the first call unless there is one
// already. It is not deleted here, so widgets can use it to the end of the program.
inline QApplication &OperationTestApp()
{
    // Static because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "test_operation_windows";
    static char *argv[] = {name, nullptr};
    static QApplication *app =
        qobject_cast<QApplication *>(QCoreApplication::instance())
            ? qobject_cast<QApplication *>(QCoreApplication::instance())
            : new QApplication(argc, argv);
    return *app;
}
