/*
 * Turns the driver's C-style callbacks into data a test can wait for and inspect. Each callback
 * copies its record into a local value, then passes a small lambda to update(), which appends it
 * to the shared Data under one mutex and wakes waiters. Tests typically clear(), trigger
 * something, block in waitFor() and read a snapshot(). Everything goes through a single instance,
 * so what one test recorded stays there until clear() is called.
 */
#pragma once
// Records what the driver's callbacks receive, in order, from whichever
// thread calls them. Uses only the driver's public header, so the same
// recorder serves the tests linked to the driver's code and the host that
// loads the shared library.
#include "driver/ZR700.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Axes = std::array<int32_t, 8>;

class CallbackRecorder
{
public:
    // The callbacks are plain functions whose only argument is the record, so they need a global
    // way to reach the recorder. The function-local static is constructed on first use, and C++
    // makes that initialisation thread-safe.
    static CallbackRecorder &instance()
    {
        static CallbackRecorder recorder;
        return recorder;
    }

    void clear()
    {
        // Replaces the whole Data, including the initEnds counter. Registrations are untouched, so
        // a callback arriving afterwards is recorded into the fresh Data.
        std::lock_guard lock(mutex);
        *this->data() = Data();
    }

    struct Data
    {
        // Holds only errors, motion ends and control changes, so relative order can be checked
        // among these three kinds but not against starts or positions.
        std::vector<std::string> events; // "end A", "error 201 2", "control 255", ...
        std::vector<ErrorRecord> errors;
        std::vector<char> ends;
        std::vector<MotionStartRecord> starts;
        std::vector<Axes> encoders, joints, watchedJoints, poses, positionErrors;
        std::vector<DigitalIORecord> inputs, outputs;
        std::vector<AnalogIORecord> analogInputs, analogOutputs;
        std::vector<int32_t> controlMasks;
        std::vector<EndlessMotionRecord> endless;
        int initEnds = 0;
    };

    // A consistent copy.
    Data snapshot()
    {
        std::lock_guard lock(mutex);
        return m_data;
    }

    // Waits up to timeoutMs [ms] until done(snapshot) holds.
    bool waitFor(const std::function<bool(const Data &)> &done, int timeoutMs)
    {
        // The predicate runs with the mutex held, so it must look only at its argument; calling
        // snapshot() or clear() from it would lock the same non-recursive mutex again. A condition
        // that already holds returns at once, and on timeout the result is its final evaluation.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return done(m_data); });
    }

    template <typename F>
    void update(F &&f)
    {
        {
            // The inner scope releases the mutex before notify_all, so a woken waiter need not
            // block on it.
            std::lock_guard lock(mutex);
            f(m_data);
        }
        changed.notify_all();
    }

    // Registers every watch callback of the driver; each registration that
    // reports at once is recorded too.
    static void registerEverything()
    {
        // Init-end and error callbacks are not registered here; a test hands over OnInitEnd and
        // OnError itself.
        ShowEnco(&OnEncoders);
        ShowJoint(&OnJoints);
        ShowXYZ(&OnPose);
        WatchJoint(&OnWatchedJoints);
        ShowPositErr(&OnPositionErrors);
        WatchDigitalInp(&OnInputs);
        WatchDigitalOut(&OnOutputs);
        WatchAnalogInp(&OnAnalogInputs);
        WatchAnalogOut(&OnAnalogOutputs);
        WatchEndlessMotionPeriph(&OnEndless);
        WatchMotion(&OnMotionEnd, &OnMotionStart);
        WatchControl(&OnControl);
    }

    // Unregisters every watch callback again.
    static void closeEverything()
    {
        CloseEnco();
        CloseJoint();
        CloseXYZ();
        CloseWatchJoint();
        ClosePositErr();
        CloseWatchDigitalInp();
        CloseWatchDigitalOut();
        CloseWatchAnalogInp();
        CloseWatchAnalogOut();
        CloseWatchEndlessMotionPeriph();
        // Motion callbacks are removed by passing two null pointers, not by a separate close call.
        WatchMotion(nullptr, nullptr);
        CloseWatchControl();
    }

    static Axes axes(void *record)
    {
        // The record must hold at least eight int32_t values, since exactly eight are copied.
        Axes a;
        std::copy_n(static_cast<const int32_t *>(record), 8, a.begin());
        return a;
    }

    static void OnInitEnd(void *)
    {
        instance().update([](Data &d) { ++d.initEnds; });
    }
    static void OnError(void *record)
    {
        const ErrorRecord e = *static_cast<ErrorRecord *>(record);
        instance().update([&](Data &d) {
            d.errors.push_back(e);
            d.events.push_back("error " + std::to_string(e.code) + " "
                               + std::to_string(int(e.axis)));
        });
    }
    static void OnMotionEnd(void *record)
    {
        const char c = *static_cast<char *>(record);
        instance().update([&](Data &d) {
            d.ends.push_back(c);
            // Values 0 to 7 become digits, so 3 gives "end 3", while a letter such as 'A' is kept
            // and gives "end A". The ends vector keeps the raw value.
            d.events.push_back(std::string("end ") + (c >= 0 && c < 8 ? char('0' + c) : c));
        });
    }
    static void OnMotionStart(void *record)
    {
        const MotionStartRecord r = *static_cast<MotionStartRecord *>(record);
        instance().update([&](Data &d) { d.starts.push_back(r); });
    }
    static void OnEncoders(void *r)
    {
        const Axes a = axes(r);
        instance().update([&](Data &d) { d.encoders.push_back(a); });
    }
    static void OnJoints(void *r)
    {
        const Axes a = axes(r);
        instance().update([&](Data &d) { d.joints.push_back(a); });
    }
    static void OnWatchedJoints(void *r)
    {
        const Axes a = axes(r);
        instance().update([&](Data &d) { d.watchedJoints.push_back(a); });
    }
    static void OnPose(void *r)
    {
        const Axes a = axes(r);
        instance().update([&](Data &d) { d.poses.push_back(a); });
    }
    static void OnPositionErrors(void *r)
    {
        const Axes a = axes(r);
        instance().update([&](Data &d) { d.positionErrors.push_back(a); });
    }
    static void OnInputs(void *r)
    {
        const DigitalIORecord io = *static_cast<DigitalIORecord *>(r);
        instance().update([&](Data &d) { d.inputs.push_back(io); });
    }
    static void OnOutputs(void *r)
    {
        const DigitalIORecord io = *static_cast<DigitalIORecord *>(r);
        instance().update([&](Data &d) { d.outputs.push_back(io); });
    }
    static void OnAnalogInputs(void *r)
    {
        const AnalogIORecord io = *static_cast<AnalogIORecord *>(r);
        instance().update([&](Data &d) { d.analogInputs.push_back(io); });
    }
    static void OnAnalogOutputs(void *r)
    {
        const AnalogIORecord io = *static_cast<AnalogIORecord *>(r);
        instance().update([&](Data &d) { d.analogOutputs.push_back(io); });
    }
    static void OnControl(void *r)
    {
        const int32_t mask = *static_cast<int32_t *>(r);
        instance().update([&](Data &d) {
            d.controlMasks.push_back(mask);
            d.events.push_back("control " + std::to_string(mask));
        });
    }
    static void OnEndless(void *r)
    {
        const EndlessMotionRecord e = *static_cast<EndlessMotionRecord *>(r);
        instance().update([&](Data &d) { d.endless.push_back(e); });
    }

private:
    // Takes no lock; the caller must hold the mutex.
    Data *data() { return &m_data; }

    std::mutex mutex;
    std::condition_variable changed;
    Data m_data;
};
