/*
 * Turns calls on one link into controller command text, and the answers into numbers, text and
 * cached state. Plain commands run through CommandTransaction and questions through
 * DataTransaction; both enter the link's guard before they use the transport's table. A data
 * answer is a frame that replyText and replyKind take apart before its fields are parsed. Some
 * calls lean on earlier ones: StartJob and DeleteJob need a job from SelectJob, and GetFirstAlarmS
 * serves the list that ReadAlarmS last stored.
 */
#include "link/MotomanBSC.h"
#include "link/CommandText.h"
#include "link/FileTypeTable.h"
#include "link/LinkResults.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace tandrix {

namespace {

constexpr int kIoReplySize = 300; // [bytes]

// Status, position, job-name and alarm readers keep kBusy and kGaveWay (the
// link is sound: nothing was sent) and turn every other failure into
// kCommFailure.
int readerFailure(int result)
{
    return result == kBusy || result == kGaveWay ? result : kCommFailure;
}

// A status word as the controller writes it: digits, perhaps signed and
// padded with blanks.
bool isNumberField(const std::string &field)
{
    size_t i = field.find_first_not_of(" \t");
    if (i != std::string::npos && (field[i] == '+' || field[i] == '-'))
        ++i;
    const size_t digits = field.find_first_not_of("0123456789", i);
    // A blank field leaves `i` at npos, and one such as "x" stops at its very first character;
    // neither has a digit.
    if (i == std::string::npos || digits == i)
        return false;
    return digits == std::string::npos || field.find_first_not_of(" \t\r\n", digits) == std::string::npos;
}

void copyBounded(char *target, int targetSize, const std::string &text)
{
    if (!target || targetSize <= 0)
        return;
    // One byte is kept for the closing zero, so "HELLO" in a buffer of 4 becomes "HEL".
    const size_t n = std::min(text.size(), size_t(targetSize - 1));
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

// Folders stored on the controller's home system may use '\\' separators.
std::string nativeFolder(std::string folder)
{
    for (char &c : folder) {
        if (c == '\\')
            c = '/';
    }
    return folder;
}

} // namespace

std::string withoutFolder(const std::string &name)
{
    size_t cut = name.find_last_of("\\/");
    // A colon separates only when there is no slash: "C:A.JBI" gives "A.JBI". With a slash
    // present, the cut is at the last slash.
    if (cut == std::string::npos)
        cut = name.rfind(':');
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string replyText(const std::string &reply)
{
    // SOH, six header characters and STX take the first 8 bytes; a frame of just those has empty
    // text.
    return reply.size() > 8 ? reply.substr(8) : std::string();
}

int replyKind(const std::string &reply)
{
    if (reply.size() < 7)
        return kNoReplyKind;
    int value = 0;
    // The header starts at index 1, so in "90,001" the second number fills indexes 4 to 6 and
    // gives 1. Anything but three digits there means no kind.
    for (size_t i = 4; i < 7; ++i) {
        if (reply[i] < '0' || reply[i] > '9')
            return kNoReplyKind;
        value = value * 10 + (reply[i] - '0');
    }
    return value;
}

void CMotomanBSC::ClearCaches()
{
    status1Flags = 0;
    status2Flags = 0;
    lastError = 0;
    // From here on StartJob and DeleteJob refuse until SelectJob has stored a name again.
    selectedJob.clear();
    alarmReadPosition = 0;
}

int CMotomanBSC::CommandTransaction(Request request, const std::string &text)
{
    TransactionScope scope(*this);
    if (scope.state() == kBusy)
        return kBusy;
    // The transport is looked at only once the guard is entered. A guard time-out is turned into
    // kCommFailure, because its own number, 1, would read as a command result.
    if (scope.state() != kEntered || !transport || !transport->isOpen)
        return kCommFailure;
    transport->requestStarted();
    return ops->command(*this, request, text);
}

int CMotomanBSC::DataTransaction(Request request, const std::string &text, std::string &reply,
                                 int size, bool longWait)
{
    // Cleared before the guard is tried, so a call that is turned away leaves no older answer in
    // `reply`.
    reply.clear();
    TransactionScope scope(*this);
    if (scope.state() != kEntered)
        return scope.state();
    if (!transport || !transport->isOpen)
        return kCommFailure;
    transport->requestStarted();
    return ops->query(*this, request, text, reply, size, longWait);
}

int CMotomanBSC::GetStatus(short *status1, short *status2)
{
    std::string reply;
    const int r = DataTransaction(Request::Command, "RSTATS\r", reply, kReplySize, false);
    if (r != kDone)
        return readerFailure(r);
    const auto fields = replyFields(replyText(reply));
    // A reply without both status words is no status: read as zeros it would
    // say "not in remote mode" and "servo off" of a peer that said neither.
    if (fields.size() < 2 || !isNumberField(fields[0]) || !isNumberField(fields[1])) {
        // Leaving here keeps the cached flags and the caller's words as they were.
        transport->foreignAnswer = 1;
        return kCommFailure;
    }
    const long word1 = fieldInteger(fields[0]);
    const long word2 = fieldInteger(fields[1]);
    // The caches keep the low 8 bits of the first word and the low 7 of the second, while the
    // caller gets 16 bits of each. An answer of "192,64" sets bit 0x80 in the first and 0x40 in
    // the second, so IsRemoteMode and IsServo would both say yes.
    status1Flags = uint8_t(word1 & 0xFF);
    status2Flags = uint8_t(word2 & 0x7F);
    if (status1)
        *status1 = short(word1);
    if (status2)
        *status2 = short(word2);
    return kDone;
}

int CMotomanBSC::IsRemoteMode()
{
    // Asks the controller each time instead of trusting the cached flags. Every failure of
    // GetStatus is negative, so it cannot be taken for kNo.
    const int r = GetStatus(nullptr, nullptr);
    if (r != kDone)
        return r;
    return (status1Flags & 0x80) ? kYes : kNo;
}

int CMotomanBSC::IsServo()
{
    const int r = GetStatus(nullptr, nullptr);
    if (r != kDone)
        return r;
    return (status2Flags & 0x40) ? kYes : kNo;
}

// Sends nothing; it only stores the name for StartJob and DeleteJob, so "JOBS/WELD.JBI" selects
// "WELD". A refused name leaves the earlier selection standing, and a later StartJob would still
// start that job.
int CMotomanBSC::SelectJob(const char *jobName)
{
    if (!jobName)
        return kNotAJobName;
    // The extension is looked for after the folder part, so a point in a
    // folder name does not hide it.
    const std::string base = withoutFolder(jobName);
    // Line breaks are searched for along with the point, so a name broken before its point is
    // refused.
    const size_t point = base.find_first_of(".\r\n");
    if (point == std::string::npos || base[point] != '.')
        return kNotAJobName;
    // When nothing follows the extension the search gives npos and the length becomes huge; substr
    // cuts it to the end of the name.
    const std::string extension =
        base.substr(point + 1, base.find_first_of(". \r\n", point + 1) - point - 1);
    if (strcasecmp(extension.c_str(), "JBI") != 0 && strcasecmp(extension.c_str(), "JBR") != 0
        && strcasecmp(extension.c_str(), "DAT") != 0)
        return kNotAJobName;
    selectedJob = base.substr(0, std::min(base.find_first_of(". \r\n"), size_t(259)));
    return kDone;
}

int CMotomanBSC::StartJob()
{
    if (selectedJob.empty())
        return kNoJobSelected;
    return CommandTransaction(Request::Command, "START " + selectedJob + "\r");
}

int CMotomanBSC::DeleteJob()
{
    if (selectedJob.empty())
        return kNoJobSelected;
    // The selection outlives the delete, so a second call names the same job again.
    return CommandTransaction(Request::Command, "DELETE " + selectedJob + "\r");
}

int CMotomanBSC::Command(const std::string &text)
{
    return CommandTransaction(Request::Command, text);
}

int CMotomanBSC::JobWait(short time)
{
    std::string reply;
    const int r = DataTransaction(Request::Command, "JWAIT " + std::to_string(time) + "\r", reply,
                                  kReplySize, true);
    // Every failure, a busy link included, becomes the one code -2 here; readerFailure is not
    // used.
    if (r != kDone)
        return kJobWaitFailure;
    const auto fields = replyFields(replyText(reply));
    if (fields.empty())
        return kJobWaitFailure;
    return int(fieldInteger(fields[0]));
}

int CMotomanBSC::IsJobName(char *name, short size)
{
    std::string reply;
    const int r = DataTransaction(Request::Command, "RJSEQ\r", reply, kReplySize, false);
    if (r != kDone)
        return readerFailure(r);
    const auto fields = replyFields(replyText(reply));
    // With no name in the answer the call still succeeds and leaves the caller's buffer untouched,
    // so the caller should fill it beforehand to tell the two apart.
    if (!fields.empty() && !fields[0].empty())
        copyBounded(name, size, fields[0]);
    return kDone;
}

int CMotomanBSC::GetPulsePos(double *pulses, int capacity)
{
    std::string reply;
    const int r = DataTransaction(Request::Command, "RPOSJ\r", reply, kReplySize, false);
    if (r != kDone)
        return readerFailure(r);
    const auto fields = replyFields(replyText(reply));
    // Stops at the shorter of answer and array; entries the answer does not reach keep their old
    // values.
    for (size_t i = 0; pulses && i < fields.size() && int(i) < capacity; ++i)
        pulses[i] = fieldReal(fields[i]);
    return kDone;
}

int CMotomanBSC::GetVarData(short type, short number, double *values, int capacity)
{
    std::string reply;
    const std::string text = "SAVEV " + std::to_string(type) + "," + std::to_string(number) + "\r";
    const int r = DataTransaction(Request::Command, text, reply, kReplySize, false);
    if (r != kDone)
        return r;
    const auto fields = replyFields(replyText(reply));
    // An answer that is not a data reply carries a number instead of the value. It becomes the
    // result, and `values` stays untouched.
    if (replyKind(reply) != kDataReply)
        return fields.empty() ? kNoAnswer : int(fieldInteger(fields[0]));
    if (!values || capacity <= 0)
        return kDone;
    const std::string first = fields.empty() ? std::string() : fields[0];
    // Type 3 is one real number and types 4 to 6 are a list of them, cut at `capacity`; other
    // types are read as one integer.
    if (type == 3) {
        values[0] = fieldReal(first);
    } else if (type >= 4 && type <= 6) {
        values[0] = fieldReal(first);
        for (size_t i = 1; i < fields.size() && int(i) < capacity; ++i)
            values[i] = fieldReal(fields[i]);
    } else {
        values[0] = double(fieldInteger(first));
    }
    return kDone;
}

int CMotomanBSC::PutVarData(short type, short number, const double *values)
{
    if (!values)
        return kCommFailure;
    std::string data;
    if (type == 0) {
        // Only the low 8 bits go out: an integer part of 300 is sent as 44.
        data = std::to_string(integerPart(values[0]) & 0xFF);
    } else if (type == 3) {
        data = realNumberText(values[0]);
    } else if (type >= 4 && type <= 6) {
        // The first value picks the layout, and with it how long the caller's array must be. Zero
        // sends eight integers, values[0] to values[7]. Anything else sends ten fields, values[0]
        // to values[9]: two integers, six reals, two integers.
        if (values[0] == 0) {
            data = "0,";
            for (int i = 1; i <= 6; ++i)
                data += std::to_string(integerPart(values[i])) + ",";
            data += std::to_string(integerPart(values[7]));
        } else {
            data = std::to_string(integerPart(values[0])) + ","
                   + std::to_string(integerPart(values[1])) + ",";
            for (int i = 2; i <= 7; ++i)
                data += realNumberText(values[i]) + ",";
            data += std::to_string(integerPart(values[8])) + ","
                    + std::to_string(integerPart(values[9]));
        }
    } else {
        data = std::to_string(integerPart(values[0]));
    }
    return CommandTransaction(Request::Command, "LOADV " + std::to_string(type) + ","
                                                    + std::to_string(number) + "," + data + "\r");
}

int CMotomanBSC::PMovj(double speed, short tool, const double *pulses)
{
    if (!pulses)
        return kCommFailure;
    std::string data = fixedText(speed, 2) + ",";
    // `pulses` must hold 12 entries. The tool number goes between the sixth and the seventh, and
    // the last one has no comma after it.
    for (int i = 0; i < 6; ++i)
        data += fixedText(pulses[i], 0) + ",";
    data += std::to_string(tool) + ",";
    for (int i = 6; i < 12; ++i)
        data += fixedText(pulses[i], 0) + (i < 11 ? "," : "");
    return CommandTransaction(Request::Command, "PMOVJ " + data + "\r");
}

int CMotomanBSC::ReadIO2(int32_t address, short count, short *values)
{
    char text[48];
    // The address is padded with blanks to five columns: address 10 and count 8 give "   10,8".
    std::snprintf(text, sizeof text, "%5d,%d\r", int(address), int(count));
    std::string reply;
    const int r = DataTransaction(Request::IoRead, text, reply, kIoReplySize, false);
    // With a count of zero or less the request has still been sent, but its answer is not parsed.
    if (r != kDone || count <= 0)
        return r;
    const auto fields = replyFields(replyText(reply));
    const long first = fields.empty() ? 0 : fieldInteger(fields[0]);
    if (values)
        values[0] = short(first);
    // A status number is returned as unsigned 16 bits, so -1 comes back as 65535 and cannot be
    // mistaken for a negative failure code. It has already been stored in values[0] as well.
    if (replyKind(reply) == kStatusReply)
        return uint16_t(first);
    for (size_t i = 1; values && i < fields.size() && int(i) < count; ++i)
        values[i] = short(fieldInteger(fields[i]));
    return kDone;
}

int CMotomanBSC::GetError2()
{
    std::string reply;
    const int r = DataTransaction(Request::Command, "RALARM\r", reply, kReplySize, false);
    if (r != kDone)
        return readerFailure(r);
    const auto fields = replyFields(replyText(reply));
    // Fields missing from the answer are set to zero, so nothing of an earlier alarm remains. A
    // failed question returns above and keeps the old data.
    for (size_t i = 0; i < firstAlarm.size(); ++i)
        firstAlarm[i] = i < fields.size() ? fieldInteger(fields[i]) : 0;
    lastError = short(firstAlarm[0]);
    return int(firstAlarm[0]);
}

int CMotomanBSC::ReadAlarmS(short *subCode, char *text, int textSize)
{
    std::string reply;
    const int r = DataTransaction(Request::Command, "RALARMS\r", reply, kReplySize, false);
    if (r != kDone)
        return readerFailure(r);
    // The items come in threes of code, sub-code and text. Items 0 to 2 are the head alarm, and
    // list entry 0 starts at item 3, entry 1 at item 6.
    const auto items = alarmItems(replyText(reply));
    // An item that is missing or of the wrong kind reads as 0 here and as empty text in textOf, so
    // an incomplete last group still gives a usable entry.
    auto number = [&](size_t i) -> short {
        return i < items.size() && !items[i].isText ? short(items[i].number) : 0;
    };
    auto textOf = [&](size_t i) -> std::string {
        return i < items.size() && items[i].isText ? items[i].text : std::string();
    };
    alarmHeadCode = number(0);
    alarmHeadSubCode = number(1);
    copyBounded(alarmHeadText, sizeof alarmHeadText, textOf(2));
    // Emptied first, because a shorter answer than the last one would otherwise leave old entries
    // behind it.
    alarmList = {};
    for (size_t entry = 0; entry < alarmList.size(); ++entry) {
        const size_t at = 3 * (entry + 1);
        if (at >= items.size())
            break;
        alarmList[entry].code = number(at);
        alarmList[entry].subCode = number(at + 1);
        copyBounded(alarmList[entry].text, sizeof alarmList[entry].text, textOf(at + 2));
    }
    if (subCode)
        *subCode = alarmHeadSubCode;
    copyBounded(text, textSize, alarmHeadText);
    lastError = alarmHeadCode;
    return alarmHeadCode;
}

int CMotomanBSC::GetFirstAlarmS(short *subCode, char *text, int textSize)
{
    // Sends nothing: it rewinds to the start of the stored list, hands out entry 0 and leaves the
    // position at 1. The head alarm is not part of that list.
    alarmReadPosition = 0;
    AlarmEntry entry;
    if (alarmReadPosition < int(alarmList.size()))
        entry = alarmList[size_t(alarmReadPosition++)];
    if (subCode)
        *subCode = entry.subCode;
    copyBounded(text, textSize, entry.text);
    return entry.code;
}

int CMotomanBSC::DownLoad(const char *fileName)
{
    if (!fileName || !*fileName)
        return kNotDownloaded;
    // The file type is checked before the guard, so a name that may not be downloaded is refused
    // even while the link is busy.
    if (!(fileTypeOrDefault(fileName).flags & kDownloadAllowed))
        return kNotDownloaded;
    TransactionScope scope(*this);
    if (scope.state() == kBusy)
        return kBusy;
    // Unlike the other transactions this one does not test isOpen, since each transport answers
    // for a closed link in its own download.
    if (scope.state() != kEntered || !transport)
        return kCommFailure;
    transport->requestStarted();
    return ops->download(*this, nativeFolder(workingFolder), fileName);
}

} // namespace tandrix
