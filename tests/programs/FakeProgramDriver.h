/*
 * Stands in for a program driver so that a test can set the answers beforehand and read the calls
 * afterwards. Most methods turn their arguments into text with N, S and G and hand them to Record,
 * which appends the call to `calls` and returns the answer that Result finds for its name. Here
 * and DeletePoint change `points` when that answer is not 0, and IsPointExist and GetPointInfo
 * read the set back. GetConfig, IsPointExist, GetDigitalOutputs and GetMode leave no entry in
 * `calls`. Positions, jaw, analog and output values are public fields that a test fills before the
 * call.
 */
#pragma once
// A driver for the command families' tests: every call is recorded as
// "Name(arg,arg)", answers come from `results` by name (1 when absent), and
// the stored points are a set per vector.
#include "programs/ProgramDriver.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace testing_programs {

class FakeProgramDriver : public ProgramDriver
{
public:
    std::vector<std::string> calls;
    // An entry of 0 makes the named method fail: with results["Here"] = 0 the call is still
    // recorded, but no point is stored.
    std::map<std::string, int> results;
    std::map<std::string, std::set<int>> points;
    ConfigData config{};
    int32_t joints[8] = {}; // [1/1000 degree] the present position's joints
    int32_t pose[8] = {};   // [1/1000 mm or degree] its Cartesian pose
    // The key is the point number alone, so points of the same number in two vectors share one
    // entry here, unlike in `points`.
    std::map<int, std::vector<int32_t>> pointJoints; // by point number
    std::map<int, std::vector<int32_t>> pointPose;
    int16_t jawPercent = 0;
    int16_t jawMillimetres = 0; // [mm]
    uint32_t analogValue = 0;
    uint32_t outputs = 0; // what GetDigitalOutputs reads
    std::vector<int32_t> lastValues; // the array of the last SetJoints or Teach

    FakeProgramDriver()
    {
        config.digitalInputs = 16;
        config.digitalOutputs = 16;
        config.analogInputs = 4;
        config.analogOutputs = 4;
        config.rangeMM = 80;
        config.sizeA = 100;
        config.sizeB = 100;
        config.systemType = 100;
    }

    // Calls whose text starts with prefix.
    std::vector<std::string> Calls(const std::string &prefix) const
    {
        std::vector<std::string> out;
        // Only the start is compared, so "Speed" also finds "SpeedLin(A,100)"; "Speed(" finds the
        // one method. The order of the calls is kept.
        for (const auto &c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }

    // Copies the configuration even when the answer is set to 0.
    int GetConfig(ConfigData &out) override
    {
        out = config;
        return Result("GetConfig");
    }
    int IsOnLineOk() override { return Record("IsOnLineOk", {}); }
    int WaitVTLKCommunication() override { return Record("WaitVTLKCommunication", {}); }
    // The callback is dropped, so code that waits for it hears nothing from this driver.
    int Home(uint8_t group, DriverCallback) override { return Record("Home", {G(group)}); }
    int SetHome(uint8_t axis) override { return Record("SetHome", {N(axis)}); }
    int Control(uint8_t group, int32_t turn) override
    {
        return Record("Control", {G(group), N(turn)});
    }
    int Stop(uint8_t group, bool outputsOff) override
    {
        return Record("Stop", {G(group), N(outputsOff)});
    }
    int Speed(uint8_t group, int32_t percent) override
    {
        return Record("Speed", {G(group), N(percent)});
    }
    int Time(uint8_t group, int32_t ms) override { return Record("Time", {G(group), N(ms)}); }
    int SpeedLin(uint8_t group, int32_t mms) override
    {
        return Record("SpeedLin", {G(group), N(mms)});
    }
    // A null second vector shows as "-", as in MoveJoint(V,3,-,0).
    int MoveJoint(const char *v, int16_t p, const char *vb, int16_t pb) override
    {
        return Record("MoveJoint", {S(v), N(p), S(vb), N(pb)});
    }
    int MoveLinear(const char *v, int16_t p, const char *vb, int16_t pb) override
    {
        return Record("MoveLinear", {S(v), N(p), S(vb), N(pb)});
    }
    int MoveCircularVect(const char *v, int16_t via, int16_t t, const char *vb, int16_t pb) override
    {
        return Record("MoveCircularVect", {S(v), N(via), N(t), S(vb), N(pb)});
    }
    int Velocity(uint8_t axis, int16_t percent) override
    {
        return Record("Velocity", {N(axis), N(percent)});
    }
    int SetToolOffset(int32_t l, int32_t o, int32_t a) override
    {
        return Record("SetToolOffset", {N(l), N(o), N(a)});
    }
    int OpenGripper() override { return Record("OpenGripper", {}); }
    int CloseGripper() override { return Record("CloseGripper", {}); }
    int JawMetric(int16_t mm) override { return Record("JawMetric", {N(mm)}); }
    // Both pointers are written before the answer is looked up, so neither may be null, and the
    // values arrive even when the answer is 0.
    int GetJaw(int16_t *percent, int16_t *mm) override
    {
        *percent = jawPercent;
        *mm = jawMillimetres;
        return Record("GetJaw", {});
    }
    // Depends on the stored points alone: an entry in `results` has no effect. Using find keeps a
    // question about an unknown vector from creating it.
    int IsPointExist(const char *v, int16_t p) override
    {
        const auto it = points.find(S(v));
        return it != points.end() && it->second.count(p) ? 1 : 0;
    }
    int DeletePoint(const char *v, int16_t p) override
    {
        // Erasing a point that is not stored changes nothing, and the answer is still the one from
        // Result.
        const int r = Record("DeletePoint", {S(v), N(p)});
        if (r)
            points[S(v)].erase(p);
        return r;
    }
    int Here(const char *v, int16_t p, int32_t type) override
    {
        const int r = Record("Here", {S(v), N(p), N(type)});
        if (r)
            points[S(v)].insert(p);
        return r;
    }
    int SetJoints(const char *v, int16_t p, const int32_t *values, int16_t count,
                  int32_t type) override
    {
        // The values are copied because the caller's array may be gone when the test looks.
        // Neither this method nor Teach adds the point to `points`; a test that needs it there
        // inserts it.
        lastValues.assign(values, values + count);
        return Record("SetJoints", {S(v), N(p), N(count), N(type)});
    }
    int Teach(const char *v, int16_t p, const int32_t *xyz, int16_t count, int32_t type) override
    {
        lastValues.assign(xyz, xyz + count);
        return Record("Teach", {S(v), N(p), N(count), N(type)});
    }
    int GetPointInfo(const char *v, int16_t p, int32_t (*enc)[8], int32_t (*j)[8],
                     int32_t (*xyz)[8], int32_t *info) override
    {
        // Recorded before the checks, so a question about a missing point shows in `calls` too.
        // When the answer is 0 or the point is not stored, the arrays are left untouched.
        const int r = Record("GetPointInfo", {S(v), N(p)});
        if (!r || !IsPointExist(v, p))
            return 0;
        Fill(*enc, {});
        // Indexing the map adds an empty entry for a point without data, which Fill then turns
        // into eight zeros.
        Fill(*j, pointJoints[p]);
        Fill(*xyz, pointPose[p]);
        if (info)
            *info = 0;
        return 1;
    }
    int GetCurrentPosition(int32_t (*enc)[8], int32_t (*j)[8], int32_t (*p)[8]) override
    {
        const int r = Record("GetCurrentPosition", {});
        // On a failing answer the three arrays keep what the caller had in them.
        if (r) {
            Fill(*enc, {});
            Fill(*j, std::vector<int32_t>(joints, joints + 8));
            Fill(*p, std::vector<int32_t>(pose, pose + 8));
        }
        return r;
    }
    int SetDigitalOutput(int16_t o, int32_t on, int32_t immediate) override
    {
        return Record("SetDigitalOutput", {N(o), N(on), N(immediate)});
    }
    // A read changes nothing: not recorded.
    int GetDigitalOutputs(uint32_t *mask) override
    {
        if (mask)
            *mask = outputs;
        return 1;
    }
    int SetAnalogOutput(int16_t o, uint32_t value) override
    {
        return Record("SetAnalogOutput", {N(o), N(int64_t(value))});
    }
    int GetAnalogInput(int16_t i, uint32_t *value) override
    {
        const int r = Record("GetAnalogInput", {N(i)});
        if (r)
            *value = analogValue;
        return r;
    }
    int SetDigitalInputInterruptAvailability(int16_t i, int32_t enable) override
    {
        return Record("SetDigitalInputInterruptAvailability", {N(i), N(enable)});
    }
    int DigitalInputInterruptMotionStopover(int16_t i, int32_t change) override
    {
        return Record("DigitalInputInterruptMotionStopover", {N(i), N(change)});
    }
    int ShowHomeSwitches(DriverCallback) override { return Record("ShowHomeSwitches", {}); }
    int CloseHomeSwitches() override { return Record("CloseHomeSwitches", {}); }
    int16_t GetMode() override { return mode; }
    int BuildPositForWrite(int16_t scale, const WriteStruct *chars, int32_t count,
                           const char *vector, int16_t dimension) override
    {
        written.assign(chars, chars + count);
        return Record("BuildPositForWrite", {N(scale), N(count), S(vector), N(dimension)});
    }
    std::vector<WriteStruct> written; // the records of the last BuildPositForWrite
    int16_t mode = 2;                 // 3 off-line

private:
    // A missing name has to mean 1; indexing the map would insert a 0 instead, and a const method
    // cannot do it.
    int Result(const std::string &name) const
    {
        const auto it = results.find(name);
        return it == results.end() ? 1 : it->second;
    }
    // Record("Speed", {G(65), N(50)}) stores "Speed(A,50)"; an empty list gives "OpenGripper()".
    int Record(const std::string &name, const std::vector<std::string> &args)
    {
        std::string text = name + "(";
        for (size_t i = 0; i < args.size(); ++i)
            text += (i ? "," : "") + args[i];
        calls.push_back(text + ")");
        return Result(name);
    }
    static std::string N(int64_t v) { return std::to_string(v); }
    static std::string S(const char *v) { return v ? v : "-"; }
    // Codes from 32 up are written as their character and lower ones as a number: 65 gives "A", 3
    // gives "3".
    static std::string G(uint8_t g) { return g >= 32 ? std::string(1, char(g)) : N(g); }
    // Writes all eight places: {10, 20} becomes 10, 20 and six zeros, and values past the eighth
    // are ignored.
    static void Fill(int32_t (&out)[8], const std::vector<int32_t> &values)
    {
        for (size_t i = 0; i < 8; ++i)
            out[i] = i < values.size() ? values[i] : 0;
    }
};

} // namespace testing_programs
