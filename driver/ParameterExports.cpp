// Parameter exports that read or keep values without changing the motion
// object: the current parameter folder and the tool offset.
#include "driver/ZR700.h"

#include "driver/DriverConfig.h"
#include "platform/files/BoundedCopy.h"

#include <mutex>
#include <shared_mutex>

using namespace driver;

int GetParameterFolder(char *out)
{
    DriverConfig &config = CONFIG();
    if (config.initialised == 0 || !out)
        return 0;
    std::shared_lock lock(config.readLock);
    bounded::Copy(out, 260, config.CurrentParFolder); // the caller's buffer holds 260
    return 1;
}

int SetToolOffset(int32_t offset1, int32_t offset2, int32_t offset3)
{
    // [1/100000 m]; nothing in the kinematics reads them.
    DriverConfig &config = CONFIG();
    std::unique_lock lock(config.readLock);
    config.toolOffset[0] = offset1;
    config.toolOffset[1] = offset2;
    config.toolOffset[2] = offset3;
    return 1;
}
