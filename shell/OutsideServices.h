#pragma once
// The KRC and Fanuc controller links as the frame and the program lines
// reach them: connecting when going on-line, control state and stop, the
// sends of the program lines and their waits, and what the links need of the
// program (log, subroutines, variables, Messages window, cell manager).
// main() makes one; it installs itself for the programs and the links and
// releases the links when it goes.
#include "network/OutsideTcpClient.h"
#include "programs/RobotLinkServices.h"
#include "shell/NeighbourServices.h"

#include <string>

class QWidget;

class OutsideServices final : public RobotLinkServices, public outside::LinkHost
{
public:
    OutsideServices();
    ~OutsideServices() override;
    OutsideServices(const OutsideServices &) = delete;
    OutsideServices &operator=(const OutsideServices &) = delete;

    // What the frame asks through its neighbour services.
    int Connect(OutsideLink link, QWidget *frame);
    bool IsConnected(OutsideLink link) const;
    void Disconnect(OutsideLink link);
    int SendControlState(OutsideLink link, int on, std::string &error);
    int SendStop(OutsideLink link);
    void CloseSocket(OutsideLink link);
    void Release();

    // DeviceWaitLinks
    bool KrcConnected() const override;
    bool TakeKrcNotification(int32_t code) override;
    int32_t KrcTaskId() const override;
    bool FanucConnected() const override;
    bool TakeFanucAcknowledge() override;
    bool TakeFanucNotification(int32_t code) override;
    int32_t FanucTaskId() const override;
    int32_t FanucAcknowledgeTimeoutMs() const override;
    // RobotLinkServices
    int KrcPickOrPlace(const RobotTask &task) override;
    int KrcRunSubprogram(const RobotTask &task) override;
    int FanucPickOrPlace(const RobotTask &task) override;
    int FanucRunSubprogram(const RobotTask &task) override;

    // outside::LinkHost
    void log(int level, const std::string &text) override;
    int runSubroutine(const std::string &name) override;
    void setVariable(const std::string &name, int32_t value) override;
    void addMessageLine(const std::string &text) override;
    void forwardError(const std::string &text, int code) override;

private:
    int KrcSend(const std::string &request, int32_t taskId);
    int FanucSend(const std::string &command, int32_t taskId);
};

// The installed services, or null.
OutsideServices *TheOutsideServices();
