/*
 * Carries a second start's command-line switches to the program that is already running.
 * FindOtherInstance asks over the channel whether one answers; ForwardToRunningInstance then turns
 * the switches into an ordered list of code-and-bytes frames and sends them one at a time,
 * stopping at the first that fails or is refused. On the receiving side InstanceServer passes code
 * and data to the receiver set on it, and the Decode functions unpack the data. Both sides must
 * agree byte for byte, so each encoding here has to change together with its reader.
 */
#include "shell/SingleInstance.h"

#include "platform/core/LittleEndian.h"
#include "platform/core/LocalChannel.h"
#include "platform/core/TypedText.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace instance {

namespace {

// DecodeFileRecord accepts just this length, so a field size changed on one side alone stops the
// build instead of making records be rejected at run time.
static_assert(kFileRecordSize == appmsg::kFileRecordBytes);

QByteArray commandData(uint32_t id)
{
    QByteArray data;
    platform::PutU32(data, id);
    return data;
}

// The casts keep the bit pattern, so a negative parameter survives: -1 travels as 0xFFFFFFFF and
// DecodeMessage casts it back to -1.
QByteArray messageData(uint32_t id, int32_t wparam, int32_t lparam)
{
    QByteArray data;
    platform::PutU32(data, id);
    platform::PutU32(data, static_cast<uint32_t>(wparam));
    platform::PutU32(data, static_cast<uint32_t>(lparam));
    return data;
}

// A zero-terminated, zero-padded field; a longer text is cut so that the
// terminator always fits.
void putField(QByteArray &out, const std::string &text, int size)
{
    // One byte is held back for the terminator, so size must be at least 1. In the 5-byte robot
    // type field "ABCDE" becomes "ABCD" and a zero.
    const int length = std::min<int>(static_cast<int>(text.size()), size - 1);
    QByteArray field(size, '\0');
    std::memcpy(field.data(), text.data(), static_cast<size_t>(length));
    out.append(field);
}

// The caller must have checked that offset + size lies inside the data. strnlen stops at the
// field's end, so a field without a terminator does not run on into the next one.
std::string getField(const QByteArray &in, int offset, int size)
{
    const char *begin = in.constData() + offset;
    return std::string(begin, strnlen(begin, static_cast<size_t>(size)));
}

// A path for a box, as the file system names it; of one too long for a box
// line its end, where the name is.
std::string ShownPath(const QByteArray &path)
{
    // The limit is applied after decoding, so it counts characters of the QString and not bytes of
    // the path. A path of 200 characters is shown as "..." and its last 160, 163 in all.
    constexpr int kShownCharacters = 160;
    QString shown = QFile::decodeName(path);
    if (shown.size() > kShownCharacters)
        shown = QStringLiteral("...") + shown.right(kShownCharacters);
    return "\"" + platform::typed::Visible(shown) + "\"";
}

// What a frame asked of the running program, in the words of its switch.
std::string Asked(const Frame &frame)
{
    switch (frame.code) {
    case ChannelCommand:
        if (frame.data.size() == 4) {
            switch (static_cast<int32_t>(platform::GetU32(frame.data, 0))) {
            case cmd::IDM_STOP:
                return "to stop the robot";
            case cmd::IDM_ONLINE:
                return "to go on-line";
            case cmd::IDM_SIMULATION:
                return "to go to simulation";
            case cmd::IDM_SEARCH_HOME:
                return "to search the home position";
            default:
                break;
            }
        }
        // Reached for a command id not named above as well as for data of the wrong size, since
        // the inner break leaves only the inner switch.
        return "to carry out a command";
    case ChannelMessage:
        // Offset 4 is wparam, which messageData writes after the id: 1 for on top, 0 for not.
        return frame.data.size() == 12 && platform::GetU32(frame.data, 4) != 0
                   ? "to keep its window on top"
                   : "to stop keeping its window on top";
    case ChannelMinimize:
        return "to minimise its window";
    case ChannelRestore:
        return "to restore its window";
    case ChannelClose:
        return "to close";
    case appmsg::COPYDATA_LOAD_PROJECT:
        return "to open the project " + ShownPath(frame.data);
    case appmsg::COPYDATA_RUN_PROJECT:
        return frame.data.isEmpty() ? std::string("to run the open project")
                                    : "to run the project " + ShownPath(frame.data);
    case appmsg::COPYDATA_FILE:
        // Going through constData() ends the path at its first zero byte, which drops the padding
        // that putField added.
        return "to open the file " + ShownPath(frame.data.left(kFileRecordPath).constData());
    case appmsg::COPYDATA_NEW_PROJECT:
        return "to start a new project";
    case ChannelStation: {
        StationStart start;
        if (!DecodeStationStart(frame.data, &start))
            return "to start as a station";
        return "to start as station " + platform::typed::Visible(QString::fromLatin1(
                   start.stations.data(), qsizetype(start.stations.size())))
               + " with " + StationSwitch(start.mode);
    }
    default:
        return "to take over this start";
    }
}

} // namespace

// Default channel of the senders and of InstanceServer::listen alike, so a change of the name
// moves both ends together.
QString ChannelName() { return platform::DesktopChannelName(QStringLiteral("Kestrane")); }

int32_t InstanceMark(const std::string &applicationName)
{
    int32_t mark = 0;
    // The cast makes the sum the same whether the platform's char is signed or not. "AB" gives 65
    // + 66 = 131, while a byte 0xE9 counts as -23.
    for (char c : applicationName)
        mark += static_cast<int8_t>(c);
    return mark;
}

bool StationStartOf(const CMyCommandLineInfo &info, StationStart *start)
{
    // Simulation manual and standalone do not qualify a start by themselves; they only affect the
    // mode chosen below. On false, start is left untouched.
    if (info.m_strCimSettings.empty() || info.m_strStationWindows.empty()
        || !(info.m_bCimOnline || info.m_bCimSimulAuto || info.m_bCimStandaloneOnly))
        return false;
    // A null start asks only whether this is a station start. With standalone only and simulation
    // manual both set, the test above passes and the mode becomes 2, because manual is looked at
    // first.
    if (start) {
        // The first switch given in this order decides, as at a first start.
        start->mode = info.m_bCimOnline         ? 0
                      : info.m_bCimSimulAuto    ? 1
                      : info.m_bCimSimulManual  ? 2
                      : info.m_bCimStandalone   ? 3
                                                : 4;
        start->settings = info.m_strCimSettings;
        start->stations = info.m_strStationWindows;
    }
    return true;
}

std::string StationSwitch(int32_t mode)
{
    // Indexed by mode, so the order must match the numbers that StationStartOf assigns. The range
    // check matters because DecodeStationStart passes on whatever number it reads.
    static const char *const kSwitches[] = {"/CIMDD_ONLINE", "/CIMDD_SIMUL_AUTO",
                                            "/CIMDD_SIMUL_MANUAL", "/CIMDD_STANDALONE",
                                            "/CIMDD_STANDALONE_ONLY"};
    return mode >= 0 && mode <= 4 ? kSwitches[mode] : "another station mode";
}

int FindOtherInstance(const QString &channel, int timeoutMs, bool bringForward,
                      platform::ChannelError *error)
{
    // The result is turned round: a successful send gives 0, a failed one 1. The reply's content
    // is not needed, hence the null pointer.
    return platform::ChannelSend(channel, bringForward ? ChannelBringForward : ChannelFind, {},
                                 timeoutMs, nullptr, error)
               ? 0
               : 1;
}

bool BringsForward(const CMyCommandLineInfo &info) { return !info.m_bMinimize; }

std::vector<Frame> ForwardingFrames(const CMyCommandLineInfo &info)
{
    std::vector<Frame> frames;
    StationStart station;
    const bool asksForStation = StationStartOf(info, &station);
    // A station start is handed over even when HasSwitches reports nothing.
    if (!info.HasSwitches() && !asksForStation)
        return frames;
    if (asksForStation)
        frames.push_back({ChannelStation, EncodeStationStart(station)});
    if (info.m_bStop)
        frames.push_back({ChannelCommand, commandData(cmd::IDM_STOP)});
    // Close ends the list, since nothing after it could count on a running program. Stop, close
    // and home together give just the stop and the close frame.
    if (info.m_bClose) {
        frames.push_back({ChannelClose, {}});
        return frames;
    }
    // On and off are tested separately; with both given, both are sent and off comes last.
    if (info.m_bTopMostOn)
        frames.push_back({ChannelMessage, messageData(appmsg::WM_APP_TOPMOST, 1, 0)});
    if (info.m_bTopMostOff)
        frames.push_back({ChannelMessage, messageData(appmsg::WM_APP_TOPMOST, 0, 0)});
    if (info.m_bMinimize)
        frames.push_back({ChannelMinimize, {}});
    if (info.m_bRestore)
        frames.push_back({ChannelRestore, {}});
    if (info.m_bOnLine)
        frames.push_back({ChannelCommand, commandData(cmd::IDM_ONLINE)});
    if (info.m_bSimulation)
        frames.push_back({ChannelCommand, commandData(cmd::IDM_SIMULATION)});
    if (info.m_bHome)
        frames.push_back({ChannelCommand, commandData(cmd::IDM_SEARCH_HOME)});

    // At most one of these is sent: load before run, then file, then new project. A file switch
    // with an empty name falls through to the new project test. An empty project name travels as
    // an empty frame, which for a run Asked words as running the open project.
    if (info.m_bLoad || info.m_bRun) {
        const uint32_t code =
            info.m_bLoad ? appmsg::COPYDATA_LOAD_PROJECT : appmsg::COPYDATA_RUN_PROJECT;
        frames.push_back({code, QByteArray::fromStdString(info.m_strProject)});
    } else if (info.m_bFile && !info.m_strFile.empty()) {
        QByteArray record;
        putField(record, info.m_strFile, kFileRecordPath);
        putField(record, info.m_strRobotType, kFileRecordRobotType);
        putField(record, info.m_strProjectDir, kFileRecordPath);
        frames.push_back({appmsg::COPYDATA_FILE, record});
    } else if (info.m_nNewProjectLevel != 0) {
        // Zero is sent as system type when no robot type was given.
        const int32_t systemType =
            info.m_bRobotType ? RobotTypeToSystemType(info.m_strRobotType) : 0;
        QByteArray data;
        platform::PutU32(data, static_cast<uint32_t>(info.m_nNewProjectLevel));
        platform::PutU32(data, static_cast<uint32_t>(systemType));
        frames.push_back({appmsg::COPYDATA_NEW_PROJECT, data});
    }
    return frames;
}

bool ForwardToRunningInstance(const CMyCommandLineInfo &info, const QString &channel,
                              int timeoutMs, std::string *why)
{
    for (const Frame &frame : ForwardingFrames(info)) {
        QByteArray reply;
        platform::ChannelError error = platform::ChannelError::None;
        const bool answered =
            platform::ChannelSend(channel, frame.code, frame.data, timeoutMs, &reply, &error);
        // A copy-data record is answered with 1 taken, 0 refused, 2 refused
        // as the program closes or 3 refused while it asks whether to save;
        // a station start with 1 or with 4 and why; the other frames with
        // nothing.
        const int32_t result =
            answered && reply.size() >= 4 ? int32_t(platform::GetU32(reply, 0)) : 1;
        // A reply that is absent or shorter than four bytes was read as 1 above, so frames
        // answered with nothing count as taken. This can therefore be true only when an answer
        // came.
        const bool refused = result == 0 || result == kCopyDataRefusedClosing
                             || result == kCopyDataRefusedAsking
                             || result == kCopyDataRefusedStation;
        if (answered && !refused)
            continue;
        // A refusal reads "it refused to stop the robot"; a failed send reads "to stop the robot:
        // " and the channel's error text.
        if (why) {
            *why = refused ? "it refused " + Asked(frame)
                           : Asked(frame) + ": " + platform::ChannelErrorText(error);
            if (result == kCopyDataRefusedClosing)
                *why += ": it is closing";
            else if (result == kCopyDataRefusedAsking)
                *why += ": it is asking whether to save the open project";
            else if (result == kCopyDataRefusedStation)
                *why += ": " + platform::typed::Visible(QString::fromLatin1(reply.mid(4)));
            else if (refused && frame.code == appmsg::COPYDATA_FILE)
                *why += ": a running program opens no file given with /F:";
        }
        // Frames already sent are not taken back, so a false result can still mean that earlier
        // switches were carried out.
        return false;
    }
    // Also reached when there was nothing to send, in which case the channel was not used at all.
    return true;
}

bool DecodeCommand(const QByteArray &data, uint32_t *commandId)
{
    // The exact size is required, and the output is written only after the check, so on false the
    // caller's variable keeps its value.
    if (data.size() != 4)
        return false;
    *commandId = platform::GetU32(data, 0);
    return true;
}

bool DecodeMessage(const QByteArray &data, uint32_t *id, int32_t *wparam, int32_t *lparam)
{
    if (data.size() != 12)
        return false;
    *id = platform::GetU32(data, 0);
    *wparam = static_cast<int32_t>(platform::GetU32(data, 4));
    *lparam = static_cast<int32_t>(platform::GetU32(data, 8));
    return true;
}

bool DecodeFileRecord(const QByteArray &data, std::string *file, std::string *robotType,
                      std::string *projectDir)
{
    // The three fields start at 0, 260 and 265 and end at 525, so this one check covers the reads
    // that getField does unchecked.
    if (data.size() != kFileRecordSize)
        return false;
    *file = getField(data, 0, kFileRecordPath);
    *robotType = getField(data, kFileRecordPath, kFileRecordRobotType);
    *projectDir = getField(data, kFileRecordPath + kFileRecordRobotType, kFileRecordPath);
    return true;
}

bool DecodeNewProject(const QByteArray &data, int32_t *level, int32_t *systemType)
{
    // Level first, then system type, in the order ForwardingFrames writes them.
    if (data.size() != 8)
        return false;
    *level = static_cast<int32_t>(platform::GetU32(data, 0));
    *systemType = static_cast<int32_t>(platform::GetU32(data, 4));
    return true;
}

// Only the settings name carries a length; the station list is whatever follows. Settings "A.INI"
// and stations "12" give 4 + 4 + 5 + 2 = 15 bytes.
QByteArray EncodeStationStart(const StationStart &start)
{
    QByteArray data;
    platform::PutU32(data, static_cast<uint32_t>(start.mode));
    platform::PutU32(data, static_cast<uint32_t>(start.settings.size()));
    data.append(start.settings.data(), qsizetype(start.settings.size()));
    data.append(start.stations.data(), qsizetype(start.stations.size()));
    return data;
}

bool DecodeStationStart(const QByteArray &data, StationStart *start)
{
    if (data.size() < 8)
        return false;
    const uint32_t length = platform::GetU32(data, 4);
    // The size check above keeps the subtraction from going below zero. In the 15-byte example 5
    // is compared with 7; a larger length than the data holds is rejected before start is written.
    if (length > uint32_t(data.size() - 8))
        return false;
    start->mode = static_cast<int32_t>(platform::GetU32(data, 0));
    start->settings = data.mid(8, qsizetype(length)).toStdString();
    // An empty remainder is accepted and gives an empty station list.
    start->stations = data.mid(8 + qsizetype(length)).toStdString();
    return true;
}

InstanceServer::InstanceServer(QObject *parent)
    : QObject(parent)
    , m_server(new platform::ChannelServer(this))
{
    // The receiver is looked up at each call, so it can be set or replaced after construction.
    // Until one is set the reply is empty, which ForwardToRunningInstance takes as accepted, so
    // setReceiver belongs before listen.
    m_server->setHandler([this](uint32_t code, const QByteArray &data) {
        return m_receiver ? m_receiver(code, data) : QByteArray();
    });
}

InstanceServer::~InstanceServer() = default;

void InstanceServer::setReceiver(Receiver receiver) { m_receiver = std::move(receiver); }

bool InstanceServer::listen(const QString &channel) { return m_server->listen(channel); }

void InstanceServer::close() { m_server->close(); }

QString InstanceServer::errorString() const { return m_server->errorString(); }

} // namespace instance
