#pragma once
// A small cell with one of each kind of device, in a hermetic folder, for the
// fuzz targets of the 3D component.
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace sim3dfuzz {

inline const char *kCell =
    "[Scene]\nObjectCount=6\nFloorSize=3.000 2.500\nShowOrigin=1\n"
    "[SceneObject1]\nName=ROBOT1\nType=MHJF\nPlace=0 0 0 0\nData=1 0 0 0 0 633 0 0 0 0 0 0\n"
    "[SceneObject2]\nName=TABLE1\nType=TABLE\nPlace=0 0 0.6 0\n"
    "Data=2 1.0 0.5 1.0 0 0 0 0 1 0 3 12500670\n"
    "[SceneObject3]\nName=BOX1\nType=BOX\nPlace=0.4 0 0 0\n"
    "Data=3 0.04 0.04 0.04 0 0 0 0 0 0 2 255\n"
    "[SceneObject4]\nName=SENSOR1\nType=SENSOR\nPlace=0.45 0 -0.1 0\n"
    "Data=4 0.02 0 0 0 0 0 0 0 0 -1 -1\n"
    "[SceneObject5]\nName=FEEDER1\nType=FEEDER\nPlace=-0.4 0 0 0\n"
    "Data=5 0 0 0 0 2 0 0 0 0 1 65280\n"
    "[SceneObject6]\nName=BELTCVG1\nType=BELTCVG\nPlace=0 0 -0.35 0\n"
    "Data=6 0 0 0 1.2 0 0 0 0 0 1 8421504\n"
    "[Axes1]\nRobot=ROBOT1\nAxis7=\nAxFile7=NOC\n"
    "[DigitalI/O1]\nNumDChannels=4\nIN1=SENSOR1 1\nIN2=FEEDER1 1\nIN3=\nIN4=\n"
    "OUT1=GRIPPER 1\nOUT2=\n"
    "[ROBOT1_Gripper]\nType=1\nCheck=00100\nDim=20 60 10 80 20\n"
    "[General]\nSystemType=100\nFloorColor=8421504\n"
    "[CAMERAPOS]\nCount=1\nPOS1=FRONT 0.00 0.60 0.00 3.00 20.00 30.00\n";

// The folder, made once per process; the user folders point into it so that
// nothing of the machine's own settings is read.
inline const std::string &Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/sim3dfuzz.XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        const std::string path = std::string(name) + "/";
        setenv("XDG_DATA_HOME", path.c_str(), 1);
        setenv("KESTRANE_COMMON_FILES", (path + "common").c_str(), 1);
        return path;
    }();
    return folder;
}

inline std::string WriteFile(const std::string &name, const void *data, size_t size)
{
    const std::string path = Folder() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), std::streamsize(size));
    return path;
}

} // namespace sim3dfuzz
