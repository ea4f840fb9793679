#pragma once
// A small cell for the 3D component's tests: the robot on the floor at the
// origin, a table, a loose part, a sensor, a feeder and a conveyor, wired the
// way the cell-setup program wires them.
#include "platform/sim3d/Lx3DSimControl.h"
#include "platform/sim3d/TextFormat.h"
#include "tests/common/TestDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

struct Notice
{
    uint32_t message;
    int32_t lParam;
    std::string text;
};

class RecordingHost : public sim3d::Lx3DSimHost
{
public:
    void ControlTextLine(const std::string &line) override { lines.push_back(line); }
    int32_t ControlNotice(uint32_t message, int32_t lParam, const std::string &text) override
    {
        notices.push_back({message, lParam, text});
        return 1;
    }
    std::vector<std::string> linesStartingWith(const std::string &word) const
    {
        std::vector<std::string> out;
        for (const auto &l : lines)
            if (l.rfind(word + " ", 0) == 0)
                out.push_back(l);
        return out;
    }
    void clear()
    {
        lines.clear();
        notices.clear();
    }
    std::vector<std::string> lines;
    std::vector<Notice> notices;
};

// Scene positions of the small cell [m]; the robot stands at the origin, so
// robot X = scene x, robot Y = -scene z, robot Z = scene y.
inline const char *kSmallCell =
    "[Scene]\n"
    "ObjectCount=6\n"
    "FloorSize=3.000 2.500\n"
    "ShowOrigin=1\n"
    "[SceneObject1]\n"
    "Name=ROBOT1\nType=MHJF\nPlace=0 0 0 0\nData=1 0 0 0 0 633 0 0 0 0 0 0\n"
    "[SceneObject2]\n"
    "Name=TABLE1\nType=TABLE\nPlace=0 0 0.6 0\nData=2 1.0 0.5 1.0 0 0 0 0 1 0 3 12500670\n"
    "[SceneObject3]\n"
    "Name=BOX1\nType=BOX\nPlace=0.4 0 0 0\nData=3 0.04 0.04 0.04 0 0 0 0 0 0 2 255\n"
    "[SceneObject4]\n"
    "Name=SENSOR1\nType=SENSOR\nPlace=0.45 0 -0.1 0\nData=4 0.02 0 0 0 0 0 0 0 0 -1 -1\n"
    "[SceneObject5]\n"
    "Name=FEEDER1\nType=FEEDER\nPlace=-0.4 0 0 0\nData=5 0 0 0 0 2 0 0 0 0 1 65280\n"
    "Carried=0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C\n"
    "[SceneObject6]\n"
    "Name=BELTCVG1\nType=BELTCVG\nPlace=0 0 -0.35 0\nData=6 0 0 0 1.2 0 0 0 0 0 1 8421504\n"
    "[Axes1]\nRobot=ROBOT1\nAxis7=\nAxFile7=NOC\n"
    "[DigitalI/O1]\nNumDChannels=4\nIN1=SENSOR1 1\nIN2=FEEDER1 1\nIN3=\nIN4=\n"
    "OUT1=GRIPPER 1\nOUT2=\n"
    "[ROBOT1_Gripper]\nType=1\nCheck=00100\nDim=20 60 10 80 20\n"
    "[General]\nSystemType=100\nFloorColor=8421504\nFloorTexture=Wood\n"
    "[CAMERAPOS]\nCount=1\nPOS1=FRONT 0.00 0.60 0.00 3.00 20.00 30.00\n";

class SmallCell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No robot lengths from the machine's own folders.
        setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
        setenv("KESTRANE_COMMON_FILES", (dir / "common").c_str(), 1);
        path = dir / "Small Cell.3DC";
        WriteFile(path, kSmallCell);
        control.SetHost(&host);
        control.SetProgramFolder(dir.path());
        window = control.OpenCell(4, path, 0);
        ASSERT_NE(window, 0u);
        // Looking straight down, nothing hides the objects from the mouse.
        sim3d::CameraRecord top;
        top.values[3] = 3;
        top.values[5] = 90;
        control.MoveCamera(&top);
    }

    void line(const std::string &text) { ASSERT_EQ(control.SendCopyData(window, 32868, text), 1); }

    // Joint line for joints [deg] as the host formats it.
    static std::string jointLine(const sim3d::RobotJoints &j, double a7 = 0, double a8 = 0)
    {
        std::string s = "JOINT 1";
        for (double v : j)
            s += " " + sim3d::FormatInt(std::llround(v * 1000));
        s += " " + sim3d::FormatInt(std::llround(a7 * 1000)) + " "
             + sim3d::FormatInt(std::llround(a8 * 1000)) + " 0 ";
        return s;
    }

    // Joints that put the tool point at a scene point, pointing down.
    sim3d::RobotJoints reach(const sim3d::Vec3 &scene, const sim3d::Vec3 &approach = {0, 0, -1})
    {
        const sim3d::Vec3 target{scene.x, -scene.z, scene.y};
        sim3d::RobotJoints j{};
        EXPECT_TRUE(sim3d::InverseKinematics(control.Geometry(), target, approach,
                                             {0, 30, -30, 0, 60, 0}, j));
        return j;
    }

    void moveTo(const sim3d::Vec3 &scene, const sim3d::Vec3 &approach = {0, 0, -1})
    {
        line(jointLine(reach(scene, approach)));
    }

    // Pixel of a scene point in the control's own pane.
    std::pair<int, int> pixelOf(const sim3d::Vec3 &p, sim3d::PaneHandle pane = 0)
    {
        const auto [w, h] = control.PaneSize(pane);
        const auto &cam = control.Camera(pane);
        const sim3d::Vec3 n = (cam.projection(double(w) / h) * cam.view()).transformPoint(p);
        return {int((n.x + 1) / 2 * w), int((1 - n.y) / 2 * h)};
    }

    TempDir dir;
    std::string path;
    RecordingHost host;
    sim3d::Lx3DSimControl control;
    uint32_t window = 0;
};
