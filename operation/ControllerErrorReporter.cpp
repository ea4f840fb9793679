#include "operation/ControllerErrorReporter.h"

#include "operation/TextFormat.h"
#include "services/AppBoxes.h"

#include <QByteArray>
#include <QThread>

#include <cstring>

namespace {

constexpr uint32_t kQueuedReport = platform::WM_APP + 1;
// The longest message the reporter forms, as its one buffer always held.
constexpr size_t kMessageLimit = 767; // [characters]

const char *const kErrors = "ApplicationErrors";
const char *const kStrings = "ApplicationStrings";

// How a code's language text is filled in.
enum class Args { None, Axis, DriverText, Values };

struct CodeText
{
    int code;
    const char *key;
    Args args;
    bool endsHoming;
};

// The codes whose message is "(code)  text" with the common display.
constexpr CodeText kCommonCodes[] = {
    {5, "NoMoveSpecPath", Args::None, false},
    {11, "KinCfgPar", Args::None, false},
    {62, "NotRemoteMode", Args::None, false},
    {63, "NoResponseZR700", Args::None, false},
    {522, "FileNotFound", Args::None, false},
    {533, "InvalPar", Args::None, false},
    {561, "NoTimeHome", Args::Axis, true},
    {563, "HomeSwitchNotFound", Args::Axis, true},
    {569, "HomeAborted", Args::None, true},
    {581, "InvalAccPar", Args::None, false},
    {582, "InvalIncAccPar", Args::None, false},
    {583, "InvalVel", Args::None, false},
    {586, "InvalMoveDur", Args::None, false},
    {610, "IndexPulseNotFound", Args::Axis, true},
    {611, "HomingPositionChange", Args::Axis, true},
    {612, "PneuGripperAssigned", Args::DriverText, false},
    {613, "WarnLightAssigned", Args::DriverText, false},
    {614, "MoveToInvalidPosition", Args::None, false},
    {903, "ContrDis", Args::None, false},
    {906, "PosNoEncWorksp", Args::Axis, false},
    {907, "PosNoJointWorksp", Args::Axis, false},
    {908, "PosNoCartWorksp", Args::None, false},
    {909, "InvalMotDur", Args::None, false},
    {910, "InvalAxType", Args::Axis, false},
    {911, "MotProgress", Args::None, false},
    {912, "UnableExecMove", Args::None, false},
    {913, "ExcesSpeed", Args::None, false},
    {914, "ExcesAccl", Args::None, false},
    {916, "RelMore32Pos", Args::None, false},
    {924, "InvalGroup", Args::None, false},
    {925, "UndefPos", Args::None, false},
    {930, "PosNoPerWorksp", Args::None, false},
    {935, "PathNearBase", Args::None, false},
    {937, "RobNotHomed", Args::None, false},
    {938, "PerNotHomed", Args::None, false},
    {939, "UndefRobPos", Args::None, false},
    {940, "UndefPerPos", Args::None, false},
    {950, "ErrorCharTemplLib", Args::None, false},
    {961, "PosNoCartWorksp", Args::None, false},
    {962, "CartWorkspace2", Args::None, false},
    {963, "CartWorkspace1", Args::None, false},
    {973, "PeriphConf", Args::None, false},
    {974, "ErrDelAbsPos", Args::Values, false},
    {975, "NoLinearMovementForPeriph", Args::None, false},
    {976, "NoCircularMovementForPeriph", Args::None, false},
};

const CodeText *FindCode(int code)
{
    for (const CodeText &entry : kCommonCodes)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

std::string DriverText(const ErrorRecord &error)
{
    return std::string(error.text, strnlen(error.text, sizeof error.text));
}

// The record's axis is a signed byte.
long AxisOf(const ErrorRecord &error) { return static_cast<int8_t>(error.axis); }

std::string Bounded(std::string text)
{
    if (text.size() > kMessageLimit)
        text.resize(kMessageLimit);
    return text;
}

std::string Prefixed(int code, const std::string &text)
{
    return charts::FormatText("(%d)  %s", {long(code), text});
}

// A controller report (64) whose second value is 1 only warns: the driver's
// start or run that made it goes on.
bool OnlyWarns(const ErrorRecord &error) { return error.code == 64 && error.value2 == 1; }

// The controller cannot be used: the main window goes on in simulation.
bool SwitchesToSimulation(const ErrorRecord &error) { return error.code == 62 || error.code == 63; }

QByteArray RecordBytes(const ErrorRecord &error)
{
    return QByteArray(reinterpret_cast<const char *>(&error), sizeof error);
}

} // namespace

ControllerErrorReporter::ControllerErrorReporter(ErrorReporterHost &host, QObject *parent)
    : platform::MessageTarget(parent)
    , m_host(host)
{}

ControllerErrorReporter::~ControllerErrorReporter() = default;

size_t ControllerErrorReporter::PendingReports() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.size();
}

void ControllerErrorReporter::Report(const ErrorRecord &error)
{
    if (QThread::currentThread() != thread()) {
        // Widgets and the frame belong to the GUI thread: the copy goes there.
        post(kQueuedReport, 0, 0, RecordBytes(error));
        return;
    }
    // A warning of a start that goes on keeps the start's switches.
    if (!OnlyWarns(error))
        m_host.clearStartUpFlags(SwitchesToSimulation(error) && m_host.hasMainWindow());
    if (!m_host.hasMainWindow())
        return;
    const int16_t runMode = m_host.runMode();
    FirstAction(error);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (error.code == 609) {
            // One empty-motion-buffer prompt at a time, however many come.
            bool waiting = m_promptOpen;
            for (const Pending &p : m_pending)
                waiting = waiting || p.error.code == 609;
            if (waiting)
                return;
        }
        m_pending.push_back(Pending{error, runMode});
    }
    Drain();
}

void ControllerErrorReporter::ReportRepeat(const ErrorRecord &error)
{
    if (!OnlyWarns(error))
        m_host.clearStartUpFlags(SwitchesToSimulation(error) && m_host.hasMainWindow());
    if (m_host.hasMainWindow())
        FirstAction(error);
}

intptr_t ControllerErrorReporter::onMessage(const platform::Message &message)
{
    if (message.id == kQueuedReport && message.payload.size() == int(sizeof(ErrorRecord))) {
        ErrorRecord error{};
        std::memcpy(&error, message.payload.constData(), sizeof error);
        error.text[sizeof error.text - 1] = '\0';
        Report(error);
    }
    return 0;
}

void ControllerErrorReporter::Drain()
{
    // A box opened by one report runs the event loop; a report that arrives
    // meanwhile has stopped everything already and shows its text after.
    if (m_reporting)
        return;
    m_reporting = true;
    for (;;) {
        Pending next{};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_pending.empty())
                break;
            next = m_pending.front();
            m_pending.pop_front();
        }
        Handle(next.error, next.runMode);
    }
    m_reporting = false;
}

void ControllerErrorReporter::FirstAction(const ErrorRecord &error)
{
    switch (error.code) {
    case 65:
    case 911:
        m_host.stopCommand();
        break;
    case 62:
    case 63:
        // Posted: the driver is started again in simulation after this report.
        m_host.postSimulationCommand();
        break;
    default:
        if (!OnlyWarns(error))
            m_host.stopAll();
        break;
    }
}

std::string ControllerErrorReporter::MessageText(const ErrorRecord &error) const
{
    const int code = error.code;
    switch (code) {
    case 20:
    case 605:
        return Bounded(Prefixed(code, Text(kErrors, "ContrNotRespondFull")));
    case 64:
        if (error.value == 4406 || m_host.isDownloadingPositions())
            return Bounded(Text(kErrors, "VirtualCellConfigMismatch"));
        return Bounded(Prefixed(code, DriverText(error)));
    case 65:
    case 300:
    case 301:
    case 970:
    case 971:
        return {};
    case 201: {
        if (m_host.driverMode() != 1)
            return Bounded(Text(kErrors, "ImpactMes"));
        const std::string text = charts::FormatText(
            Text(kStrings, "ErrAxis"), {Text(kErrors, "ImpactMes"), AxisOf(error)});
        return Bounded(charts::FormatText("(%d)  %s.\n\n%s",
                                          {long(code), text, Text(kStrings, "CoffWantCon")}));
    }
    case 202:
        return Bounded(Prefixed(code, charts::FormatText(Text(kErrors, "ThermOver"),
                                                         {AxisOf(error)})));
    case 302:
        return Bounded(Text(kErrors, "CollisiontMes"));
    case 63:
        // Value 1: a peer that answered, but not as a controller does. It is
        // no silent controller, and is named: the settings may point at
        // another server.
        if (error.value == 1 && !DriverText(error).empty())
            return Bounded(Prefixed(
                code, charts::FormatText(Text(kErrors, "ForeignAnswerZR700"), {DriverText(error)})));
        // Value 2: the link said why it failed (refused, no answer in time,
        // not a serial port), naming the peer.
        if (error.value == 2 && !DriverText(error).empty())
            return Bounded(Prefixed(
                code, charts::FormatText(Text(kErrors, "NoReachZR700"), {DriverText(error)})));
        break;
    case 533:
        // A refused parameter file is named, with what is wrong with it.
        if (!DriverText(error).empty())
            return Bounded(Prefixed(
                code, charts::FormatText(Text(kErrors, "InvalPar2"), {DriverText(error)})));
        break;
    case 609:
        return Bounded(charts::FormatText("(%d)  %s%s", {long(code),
                                                         Text(kStrings, "EmptyMotBuffer"),
                                                         Text(kStrings, "CoffWantCon")}));
    default:
        break;
    }
    // A move refused for one axis of its path names that axis.
    if (AxisOf(error) > 0 && (code == 912 || code == 913))
        return Bounded(Prefixed(
            code,
            charts::FormatText(Text(kErrors, code == 912 ? "PathSingularAxis" : "PathSpeedAxis"),
                               {AxisOf(error)})));
    if (const CodeText *entry = FindCode(code)) {
        const std::string text = Text(kErrors, entry->key);
        switch (entry->args) {
        case Args::None:
            return Bounded(Prefixed(code, text));
        case Args::Axis:
            return Bounded(Prefixed(code, charts::FormatText(text, {AxisOf(error)})));
        case Args::DriverText:
            // The code and the language text make the format of the driver's text.
            return Bounded(charts::FormatText(Prefixed(code, text), {DriverText(error)}));
        case Args::Values:
            return Bounded(
                Prefixed(code, charts::FormatText(text, {long(error.value), long(error.value2)})));
        }
    }
    if (AxisOf(error) != 0)
        return Bounded(charts::FormatText("(%d)  Axis No %d   %s",
                                          {long(code), AxisOf(error), DriverText(error)}));
    return Bounded(Prefixed(code, DriverText(error)));
}

void ControllerErrorReporter::Handle(const ErrorRecord &error, int16_t runMode)
{
    const int code = error.code;
    switch (code) {
    case 65:
        return;
    case 300:
    case 301:
        m_host.emergency(code == 300);
        return;
    case 970:
    case 971:
        m_host.pendantMode(code == 970);
        return;
    case 20:
    case 605: {
        const std::string message = MessageText(error);
        m_host.clearFullHomingDone();
        if (m_host.driverMode() == 1) {
            m_host.forwardToCellManager(message, runMode, code);
            m_host.postNotResponding(AxisOf(error), message);
        }
        ErrorBox(message);
        return;
    }
    case 64: {
        if (error.value == 4406 || m_host.isDownloadingPositions())
            m_host.setCellConfigMismatch();
        CommonDisplay(MessageText(error), runMode, code);
        return;
    }
    case 201: {
        if (m_host.driverMode() != 1) {
            ErrorBox(MessageText(error));
            return;
        }
        if (m_host.isTeachMode())
            return;
        if (m_host.homingKind() == 0 || m_host.homingKind() == 1)
            m_host.setNotHomed();
        const std::string message = MessageText(error);
        m_host.forwardToCellManager(message, runMode, code);
        // The main window asks whether to switch the control on again.
        m_host.postImpact(AxisOf(error), message);
        return;
    }
    case 202:
        ErrorBox(MessageText(error), false, true);
        return;
    case 302:
        ErrorBox(MessageText(error));
        return;
    case 609: {
        if (m_promptOpen)
            return;
        m_promptOpen = true;
        const std::string message = MessageText(error);
        m_host.forwardToCellManager(message, runMode, code);
        if (ErrorBox(message, true) == kAnswerOk)
            m_host.controlOn();
        m_promptOpen = false;
        return;
    }
    default:
        break;
    }
    const CodeText *entry = FindCode(code);
    if (entry && entry->endsHoming)
        EndOfHoming();
    CommonDisplay(MessageText(error), runMode, code);
}

void ControllerErrorReporter::EndOfHoming()
{
    // A homing of the peripherals alone is ended by the homing window.
    if (m_host.homingKind() == 0 || m_host.homingKind() == 1)
        m_host.setNotHomed();
}

void ControllerErrorReporter::CommonDisplay(const std::string &message, int16_t runMode, int code)
{
    m_host.forwardToCellManager(message, runMode, code);
    // The operator at the pendant in teach mode does not see the screen.
    if (m_host.driverMode() == 1 && m_host.isTeachMode())
        return;
    m_host.bringToTop();
    AppMessageBox(message, Text(kStrings, "TitErrBox"), BoxIcon::Warning);
}

int ControllerErrorReporter::ErrorBox(const std::string &message, bool okCancel, bool topmost)
{
    if (topmost)
        m_host.bringToTop();
    return AppMessageBox(message, Text(kStrings, "TitErrBox"), BoxIcon::Stop,
                         okCancel ? kBoxOkCancel : kBoxOk);
}
