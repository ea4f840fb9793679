#pragma once
// Command layer: builds every controller command text, runs it as one
// transaction through the link's table of transport operations and reads the
// reply.
#include "link/MotomanBSC2.h"

#include <array>
#include <cstdint>
#include <string>

namespace tandrix {

constexpr int kReplySize = 260; // [bytes] the reply buffer of a command

struct AlarmEntry
{
    short code = 0;
    short subCode = 0;
    char text[129] = {};
};

class CMotomanBSC final : public CMotomanBSC2
{
public:
    int GetStatus(short *status1, short *status2);
    int IsRemoteMode();
    int IsServo();
    int SelectJob(const char *jobName);
    int StartJob();
    int DeleteJob();
    int JobWait(short time);
    int IsJobName(char *name, short size);
    int Command(const std::string &text);
    // Readers of values stop at `capacity` entries.
    int GetPulsePos(double *pulses, int capacity);
    int GetVarData(short type, short number, double *values, int capacity);
    int PutVarData(short type, short number, const double *values);
    int PMovj(double speed, short tool, const double *pulses);
    int ReadIO2(int32_t address, short count, short *values);
    int GetError2();
    // `text` receives at most textSize bytes including the NUL.
    int ReadAlarmS(short *subCode, char *text, int textSize);
    int GetFirstAlarmS(short *subCode, char *text, int textSize);
    int DownLoad(const char *fileName);

    // Caches (cleared by Reset).
    uint8_t status1Flags = 0;
    uint8_t status2Flags = 0;
    short lastError = 0;
    std::string selectedJob;
    short alarmHeadCode = 0;
    short alarmHeadSubCode = 0;
    char alarmHeadText[128] = {};
    std::array<AlarmEntry, 4> alarmList{};
    int alarmReadPosition = 0;
    std::array<long, 10> firstAlarm{};

protected:
    void ClearCaches() override;

private:
    int CommandTransaction(Request request, const std::string &text);
    int DataTransaction(Request request, const std::string &text, std::string &reply, int size,
                        bool longWait);
};

// The reply text of a reply frame (from offset 8), and its header's second
// number (kStatusReply, kDataReply or kNoReplyKind).
std::string replyText(const std::string &reply);
int replyKind(const std::string &reply);
// The name without its folder ('/', '\\' or a drive's ':').
std::string withoutFolder(const std::string &name);

} // namespace tandrix
