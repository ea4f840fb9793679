// Loads the driver library the way the main program does: through its
// public header, every watch callback registered, the monitor thread on
// wall time. Each test runs in its own process (one driver per process).
#include "CallbackRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A hermetic home with the driver's data folder copied from the template.
class LibraryHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "khost.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern + "/";
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"}) {
            const std::string folder = root + name + "/";
            fs::create_directories(folder);
            ::setenv(name, folder.c_str(), 1);
        }
        data = root + "XDG_DATA_HOME/Halvornex/Tavmoren V10/";
        fs::create_directories(data);
        fs::copy(DRIVER_TEMPLATE_DIR, data, fs::copy_options::recursive);
        std::ofstream(data + "KSTR.INI", std::ios::binary | std::ios::trunc)
            << "[GENERAL]\r\nSystemType=100\r\n\r\n[YaskawaController]\r\n"
               "YaskawaControllerSupport=0\r\n";
        CallbackRecorder::instance().clear();
        ASSERT_EQ(Initialization(2, 100, &CallbackRecorder::OnInitEnd, &CallbackRecorder::OnError),
                  1);
        CallbackRecorder::registerEverything();
    }

    void TearDown() override
    {
        CallbackRecorder::closeEverything();
        CloseVTLK();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Waits on wall time, 15 s at most, for the motion ends seen so far to
    // reach count.
    static bool WaitForEnds(size_t count)
    {
        return CallbackRecorder::instance().waitFor(
            [count](const CallbackRecorder::Data &d) { return d.ends.size() >= count; }, 15000);
    }

    static Axes CurrentJoints()
    {
        int32_t joints[8] = {};
        EXPECT_EQ(GetCurrentPosition(nullptr, &joints, nullptr), 1);
        Axes a;
        std::copy_n(joints, 8, a.begin());
        return a;
    }

    std::string root;
    std::string data;
};

TEST_F(LibraryHost, MovesToATaughtPointAndHearsTheEnd)
{
    // Position 3 of "LDRXA": S L U R B T [1/1000 deg]. The simulated robot
    // stays where an earlier test in this process left it: the point is
    // taught on the other side when it stands there already.
    const int32_t side = std::abs(CurrentJoints()[0] - 20000) < 1000 ? -1 : 1;
    const int32_t taught[6] = {side * 20000, side * 10000, side * -15000,
                               side * 5000,  side * -10000, side * 30000};
    ASSERT_EQ(DefineVector('A', "LDRXA", 10), 1);
    ASSERT_EQ(SetJoints("LDRXA", 3, taught, 6, 0), 1);
    ASSERT_EQ(Speed('A', 50), 1);
    ASSERT_EQ(MoveJoint("LDRXA", 3, nullptr, 0), 1);
    ASSERT_TRUE(WaitForEnds(1));

    const CallbackRecorder::Data d = CallbackRecorder::instance().snapshot();
    EXPECT_EQ(d.ends, std::vector<char>{'A'});
    EXPECT_TRUE(d.errors.empty()) << (d.errors.empty() ? "" : d.errors[0].text);
    EXPECT_EQ(d.initEnds, 1);
    // Every registration reported at once, then the monitor fed them.
    EXPECT_GE(d.encoders.size(), 3u);
    EXPECT_GE(d.poses.size(), 3u);
    EXPECT_GE(d.watchedJoints.size(), 3u);
    EXPECT_EQ(d.controlMasks.front(), 255);
    ASSERT_EQ(d.inputs.size(), 1u);
    ASSERT_EQ(d.outputs.size(), 1u);
    // Within an encoder count of the taught joints [1/1000 deg].
    const Axes now = CurrentJoints();
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(now[size_t(i)], taught[i], 20) << i;
    EXPECT_EQ(d.watchedJoints.back(), now);

    // Standing still: the joint watch stays silent, the encoders do not.
    const size_t watched = d.watchedJoints.size();
    const size_t encoders = d.encoders.size();
    CallbackRecorder::instance().waitFor(
        [encoders](const CallbackRecorder::Data &r) { return r.encoders.size() >= encoders + 3; },
        2000);
    const CallbackRecorder::Data later = CallbackRecorder::instance().snapshot();
    EXPECT_EQ(later.watchedJoints.size(), watched);
    EXPECT_GE(later.encoders.size(), encoders + 3);
}

TEST_F(LibraryHost, StopsAMoveWhereItIs)
{
    const int32_t far[6] = {90000, 0, 0, 0, 0, 0};
    const int32_t start = CurrentJoints()[0]; // wherever an earlier test left it
    ASSERT_EQ(DefineVector('A', "LDRXB", 5), 1);
    ASSERT_EQ(SetJoints("LDRXB", 1, far, 6, 0), 1);
    ASSERT_EQ(Speed('A', 5), 1);
    ASSERT_EQ(MoveJoint("LDRXB", 1, nullptr, 0), 1);
    // Wait until it moves, then stop it.
    ASSERT_TRUE(CallbackRecorder::instance().waitFor(
        [start](const CallbackRecorder::Data &d) {
            return d.watchedJoints.size() >= 3 && d.watchedJoints.back()[0] > start;
        },
        10000));
    ASSERT_EQ(Stop('&', false), 1);
    const Axes stopped = CurrentJoints();
    EXPECT_LT(stopped[0], far[0]);
    // It stays where it stopped; a stopped move has no end to report.
    EXPECT_FALSE(CallbackRecorder::instance().waitFor(
        [](const CallbackRecorder::Data &d) { return !d.ends.empty(); }, 400));
    EXPECT_EQ(CurrentJoints()[0], stopped[0]);
}

TEST_F(LibraryHost, IoRoundTripThroughTheMonitor)
{
    ASSERT_EQ(ForceStatusDigitalInput(7, 1), 1);
    ASSERT_EQ(ForceDigitalInput(7, 1), 1);
    ASSERT_EQ(SetDigitalOutput(9, 1, 0), 1);
    ASSERT_TRUE(CallbackRecorder::instance().waitFor(
        [](const CallbackRecorder::Data &d) {
            return d.inputs.size() >= 2 && d.outputs.size() >= 2;
        },
        5000));
    const CallbackRecorder::Data d = CallbackRecorder::instance().snapshot();
    EXPECT_EQ(d.inputs[1].states, 1u << 7);
    EXPECT_EQ(d.inputs[1].changes, 1u << 7);
    EXPECT_EQ(d.outputs[1].states, 1u << 9);
    EXPECT_EQ(d.outputs[1].changes, 1u << 9);
}

} // namespace
