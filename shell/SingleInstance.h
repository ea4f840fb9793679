#pragma once
// One main program per user. The running instance listens on the user's
// channel "Kestrane<uid>"; a second start finds it there, brings it forward,
// hands over its switches as frames and ends.
#include "shell/CommandLine.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {
class ChannelServer;
enum class ChannelError;
}

namespace instance {

// Frame codes on the instance channel besides the copy-data codes, which
// travel under their own numbers (1001-1005, 555, 999). Clear of all of them.
constexpr uint32_t ChannelCommand = 0x4B530001;  // data: uint32 command id
constexpr uint32_t ChannelMessage = 0x4B530002;  // data: uint32 id, int32 wparam, lparam
constexpr uint32_t ChannelMinimize = 0x4B530003; // no data
constexpr uint32_t ChannelRestore = 0x4B530004;  // no data
// The receiver posts the close to itself, so the sender still gets its reply.
constexpr uint32_t ChannelClose = 0x4B530005; // no data
// Restore the window when it is minimised, else raise it.
constexpr uint32_t ChannelBringForward = 0x4B530006; // no data
// Only answered: the running instance is found and left as it is.
constexpr uint32_t ChannelFind = 0x4B530007; // no data
// A start as a station driver: the running program is the station it was
// started as, so it takes only a start as that station in its mode, and
// refuses any other with kCopyDataRefusedStation and why. Sent before the
// other frames: a station start refused hands over nothing else.
constexpr uint32_t ChannelStation = 0x4B530008; // data: EncodeStationStart

// Time limit of each frame of the hand-over [ms].
constexpr int kForwardTimeoutMs = 5000;
// The same for an instance that is still starting: it answers once its
// window is built, which takes longer on a busy machine [ms].
constexpr int kStartingTimeoutMs = 60000;

// Reply to a copy-data record: refused because the running program is
// closing (0 is refused for another reason, 1 taken).
constexpr int32_t kCopyDataRefusedClosing = 2;
// Refused because the running program asks whether to save its project:
// the user's answer to that question decides, and the project handed over
// would ask it once more.
constexpr int32_t kCopyDataRefusedAsking = 3;
// Refused because the running program runs as another station, or as none;
// the reply's text after the code says as what.
constexpr int32_t kCopyDataRefusedStation = 4;

// Sizes of the fields of the record that a file switch is handed over in.
constexpr int kFileRecordPath = 260;    // [bytes]
constexpr int kFileRecordRobotType = 5; // [bytes]
constexpr int kFileRecordSize = 2 * kFileRecordPath + kFileRecordRobotType;
static_assert(kFileRecordSize == 525);

struct Frame
{
    uint32_t code = 0;
    QByteArray data;
    bool operator==(const Frame &) const = default;
};

QString ChannelName();

// What a start as a station driver asks for: the mode (0 on-line, 1
// simulation automatic, 2 manual, 3 standalone, 4 standalone only), the
// settings file (/I:) and the station list (/N:).
struct StationStart
{
    int32_t mode = 0;
    std::string settings;
    std::string stations;
};
// False when the switches ask for no station: /I: and /N: with one of the
// switches on-line, simulation automatic or standalone only.
bool StationStartOf(const CMyCommandLineInfo &info, StationStart *start = nullptr);
// The switch that asks for the mode, as the user writes it.
std::string StationSwitch(int32_t mode);

// Value that the main frame stamps on its window: the sum of the name's
// characters as signed 8-bit numbers.
int32_t InstanceMark(const std::string &applicationName);

// A second start that finds the name held by a running instance it cannot
// reach (its channel kept full) tries this long before it gives up. Longer
// than a held connection lasts, so a flood that stops is outlived [ms].
constexpr int kBusyChannelRetryMs = 15000;

// 0 when another instance answered (asked to come forward when bringForward),
// 1 when none answered; error (when given) tells why not.
int FindOtherInstance(const QString &channel = ChannelName(), int timeoutMs = kForwardTimeoutMs,
                      bool bringForward = true, platform::ChannelError *error = nullptr);

// Whether a second start with these switches brings the running instance
// forward: not when it minimises it. The window system carries out the raise
// and activation of the window apart from the minimise, and may do so after
// it, which shows the window again.
bool BringsForward(const CMyCommandLineInfo &info);

// The frames that hand the switches over, in the order they must arrive;
// none without switches.
std::vector<Frame> ForwardingFrames(const CMyCommandLineInfo &info);

// Sends ForwardingFrames; false when a frame did not get its reply or the
// running instance refused it, so later frames are not sent. why (when
// given) then tells what was asked, in the words of its switch, and what
// went wrong.
bool ForwardToRunningInstance(const CMyCommandLineInfo &info,
                              const QString &channel = ChannelName(),
                              int timeoutMs = kForwardTimeoutMs, std::string *why = nullptr);

// Readers of the frames' data for the receiving window; false when the data
// has the wrong size.
bool DecodeCommand(const QByteArray &data, uint32_t *commandId);
bool DecodeMessage(const QByteArray &data, uint32_t *id, int32_t *wparam, int32_t *lparam);
bool DecodeFileRecord(const QByteArray &data, std::string *file, std::string *robotType,
                      std::string *projectDir);
bool DecodeNewProject(const QByteArray &data, int32_t *level, int32_t *systemType);
// A station start: uint32 mode, uint32 length of the settings file name, the
// name, then the station list.
QByteArray EncodeStationStart(const StationStart &start);
bool DecodeStationStart(const QByteArray &data, StationStart *start);

// The running instance's end of the channel.
class InstanceServer : public QObject
{
public:
    // Returns the reply bytes; the sender only waits for the reply, so a
    // receiver that needs long should queue the work and answer at once.
    using Receiver = std::function<QByteArray(uint32_t code, const QByteArray &data)>;

    explicit InstanceServer(QObject *parent = nullptr);
    ~InstanceServer() override;

    void setReceiver(Receiver receiver);
    // False when another instance already listens under the name.
    bool listen(const QString &channel = ChannelName());
    void close();
    QString errorString() const;

private:
    platform::ChannelServer *m_server;
    Receiver m_receiver;
};

} // namespace instance
