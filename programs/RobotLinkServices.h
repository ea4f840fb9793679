#pragma once
// The KRC and Fanuc controllers as the program lines see them. The shell
// installs the object that reaches the links; until then every controller
// reads as not connected and nothing is sent.
#include "programs/ProgramWaits.h"

#include <cstdint>
#include <string>

// A task for an outside controller, as a program line gives it.
struct RobotTask
{
    int32_t taskId = 0;
    int32_t partId = 0;
    int32_t deviceId = 0;
    int32_t positions[3] = {0, 0, 0};  // pick or place
    int32_t parameters[3] = {0, 0, 0}; // run subprogram
    std::string subprogram;            // GET or PUT, or the subprogram's name
};

class RobotLinkServices : public DeviceWaitLinks
{
public:
    // Both KRC sends: the link's notices are emptied and its task set, then
    // the request goes out when the controller is connected. 0 sent (or not
    // connected), else the socket error.
    virtual int KrcPickOrPlace(const RobotTask &) { return 0; }
    virtual int KrcRunSubprogram(const RobotTask &) { return 0; }
    // Both Fanuc sends (the controller connected): the command goes out with
    // its line end; once written, the link's notices are emptied, its task
    // set and the command's echo expected. 0 written, else the socket error.
    virtual int FanucPickOrPlace(const RobotTask &) { return 0; }
    virtual int FanucRunSubprogram(const RobotTask &) { return 0; }
};

// The installed services; a disconnected default until the shell installs
// its own. Not owned; null restores the default.
RobotLinkServices &RobotLinks();
void SetRobotLinkServices(RobotLinkServices *services);
