#include "link/MotomanBSC.h"
#include "link/CommandText.h"
#include "link/FileTypeTable.h"
#include "link/MotomanEServer.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace tandrix {

using namespace ctl;

namespace {

constexpr int kReplySize = 260;    // [bytes]
constexpr int kIoReplySize = 300;  // [bytes]
const char kCommandHeader[] = "01,000";
const char kIoReadHeader[] = "04,051";
const char kIoWriteHeader[] = "04,001";

// Status, position, job-name and alarm readers keep -16 and turn every other
// failure into -1.
int readerFailure(int result)
{
    return result == -16 ? -16 : -1;
}

void copyBounded(char *target, int targetSize, const std::string &text)
{
    if (!target || targetSize <= 0)
        return;
    const size_t n = std::min(text.size(), size_t(targetSize - 1));
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

std::string withoutFolder(const std::string &name)
{
    size_t cut = name.find_last_of("\\/");
    if (cut == std::string::npos)
        cut = name.rfind(':');
    return cut == std::string::npos ? name : name.substr(cut + 1);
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

std::string replyText(const std::string &reply)
{
    return reply.size() > 8 ? reply.substr(8) : std::string();
}

int replyKind(const std::string &reply)
{
    if (reply.size() < 7)
        return -1;
    int value = 0;
    for (size_t i = 4; i < 7; ++i) {
        if (reply[i] < '0' || reply[i] > '9')
            return -1;
        value = value * 10 + (reply[i] - '0');
    }
    return value;
}

void CMotomanBSC::ClearCaches()
{
    status1Flags = 0;
    status2Flags = 0;
    lastError = 0;
    selectedJob.clear();
    alarmReadPosition = 0;
}

CMotomanEServer *CMotomanBSC::server() const
{
    return static_cast<CMotomanEServer *>(transport.get());
}

int CMotomanBSC::CommandTransaction(const char *header, const std::string &text)
{
    TransactionScope scope(*this);
    if (scope.state() == -16)
        return -16;
    if (scope.state() != 0 || !transport || !transport->isOpen)
        return -1;
    int result = 0;
    if (serverMode) {
        result = std::strcmp(header, kIoWriteHeader) == 0 ? server()->IoWriteRequest(text)
                                                          : server()->CommandRequest(text);
    } else {
        if (SendCommandMessage(header, text) != 0)
            return -1;
        std::string block;
        if (ReceiveReply(block, kReplySize) != 0 || block.empty() || uint8_t(block[0]) == EOT)
            return -1;
        const int kind = replyKind(block);
        result = kind == 0 || kind == 1 ? int(fieldInteger(replyText(block))) : 0;
        std::string end;
        if (ReceiveNext(end, kReplySize) != 0 || end.empty() || uint8_t(end[0]) != EOT)
            return -1;
    }
    lastError = short(result);
    return result;
}

int CMotomanBSC::SerialDataExchange(const char *header, const std::string &text,
                                    std::string &reply, int size, bool longWait)
{
    int r = SendCommandMessage(header, text);
    if (r != 0)
        return r;
    std::string block;
    r = longWait ? ReceiveReplyLong(block, size) : ReceiveReply(block, size);
    if (r != 0)
        return r;
    if (block.empty() || uint8_t(block[0]) == EOT)
        return 0;
    reply = block.substr(0, block.find_first_of("\x03\x17"));
    int last = 0;
    for (;;) {
        last = ReceiveNext(block, size);
        if (last != 0 || block.empty() || uint8_t(block[0]) == EOT)
            break;
        const size_t stx = block.find(char(STX));
        const size_t end = block.find_first_of("\x03\x17");
        if (stx == std::string::npos || end == std::string::npos || end < stx)
            continue;
        // Frames are appended only while they fit; later ones are still read
        // to the closing EOT so the line stays in step.
        const size_t room = size_t(size - 1) - std::min(reply.size(), size_t(size - 1));
        reply.append(block, stx + 1, std::min(end - stx - 1, room));
    }
    lastError = short(last);
    return last;
}

int CMotomanBSC::DataTransaction(const char *header, const std::string &text,
                                 std::string &reply, int size, bool longWait)
{
    reply.clear();
    TransactionScope scope(*this);
    if (scope.state() != 0)
        return scope.state();
    if (!transport || !transport->isOpen)
        return -1;
    if (serverMode) {
        return std::strcmp(header, kIoReadHeader) == 0
                   ? server()->IoReadRequest(text, size, reply)
                   : server()->StatusRequest(text, size, reply);
    }
    return SerialDataExchange(header, text, reply, size, longWait);
}

int CMotomanBSC::GetStatus(short *status1, short *status2)
{
    std::string reply;
    const int r = DataTransaction(kCommandHeader, "RSTATS\r", reply, kReplySize, false);
    if (r != 0)
        return readerFailure(r);
    const auto fields = replyFields(replyText(reply));
    const long word1 = fields.size() > 0 ? fieldInteger(fields[0]) : 0;
    const long word2 = fields.size() > 1 ? fieldInteger(fields[1]) : 0;
    status1Flags = uint8_t(word1 & 0xFF);
    status2Flags = uint8_t(word2 & 0x7F);
    if (status1)
        *status1 = short(word1);
    if (status2)
        *status2 = short(word2);
    return 0;
}

int CMotomanBSC::IsRemoteMode()
{
    const int r = GetStatus(nullptr, nullptr);
    if (r != 0)
        return r;
    return (status1Flags & 0x80) ? 1 : 0;
}

int CMotomanBSC::IsServo()
{
    const int r = GetStatus(nullptr, nullptr);
    if (r != 0)
        return r;
    return (status2Flags & 0x40) ? 1 : 0;
}

int CMotomanBSC::SelectJob(const char *jobName)
{
    if (!jobName)
        return 2;
    // The extension is looked for after the folder part, so a point in a
    // folder name does not hide it.
    const std::string base = withoutFolder(jobName);
    const size_t point = base.find_first_of(".\r\n");
    if (point == std::string::npos || base[point] != '.')
        return 2;
    const std::string extension = base.substr(point + 1, base.find_first_of(". \r\n",
                                                                            point + 1)
                                                             - point - 1);
    if (strcasecmp(extension.c_str(), "JBI") != 0 && strcasecmp(extension.c_str(), "JBR") != 0
        && strcasecmp(extension.c_str(), "DAT") != 0)
        return 2;
    selectedJob = base.substr(0, std::min(base.find_first_of(". \r\n"), size_t(259)));
    return 0;
}

int CMotomanBSC::StartJob()
{
    if (selectedJob.empty())
        return 1;
    return CommandTransaction(kCommandHeader, "START " + selectedJob + "\r");
}

int CMotomanBSC::DeleteJob()
{
    if (selectedJob.empty())
        return 1;
    return CommandTransaction(kCommandHeader, "DELETE " + selectedJob + "\r");
}

int CMotomanBSC::Command(const std::string &text)
{
    return CommandTransaction(kCommandHeader, text);
}

int CMotomanBSC::JobWait(short time)
{
    std::string reply;
    const int r = DataTransaction(kCommandHeader, "JWAIT " + std::to_string(time) + "\r",
                                  reply, kReplySize, true);
    if (r != 0)
        return -2;
    const auto fields = replyFields(replyText(reply));
    if (fields.empty())
        return -2;
    return int(fieldInteger(fields[0]));
}

int CMotomanBSC::IsJobName(char *name, short size)
{
    std::string reply;
    const int r = DataTransaction(kCommandHeader, "RJSEQ\r", reply, kReplySize, false);
    if (r != 0)
        return readerFailure(r);
    const auto fields = replyFields(replyText(reply));
    if (!fields.empty() && !fields[0].empty())
        copyBounded(name, size, fields[0]);
    return 0;
}

int CMotomanBSC::GetPulsePos(double *pulses, int capacity)
{
    std::string reply;
    const int r = DataTransaction(kCommandHeader, "RPOSJ\r", reply, kReplySize, false);
    if (r != 0)
        return readerFailure(r);
    const auto fields = replyFields(replyText(reply));
    for (size_t i = 0; pulses && i < fields.size() && int(i) < capacity; ++i)
        pulses[i] = fieldReal(fields[i]);
    return 0;
}

int CMotomanBSC::GetVarData(short type, short number, double *values, int capacity)
{
    std::string reply;
    const std::string text = "SAVEV " + std::to_string(type) + "," + std::to_string(number)
                             + "\r";
    const int r = DataTransaction(kCommandHeader, text, reply, kReplySize, false);
    if (r != 0)
        return r;
    const auto fields = replyFields(replyText(reply));
    if (replyKind(reply) != 1)
        return fields.empty() ? 1 : int(fieldInteger(fields[0]));
    if (!values || capacity <= 0)
        return 0;
    const std::string first = fields.empty() ? std::string() : fields[0];
    if (type == 3) {
        values[0] = fieldReal(first);
    } else if (type >= 4 && type <= 6) {
        values[0] = fieldReal(first);
        for (size_t i = 1; i < fields.size() && int(i) < capacity; ++i)
            values[i] = fieldReal(fields[i]);
    } else {
        values[0] = double(fieldInteger(first));
    }
    return 0;
}

int CMotomanBSC::PutVarData(short type, short number, const double *values)
{
    if (!values)
        return -1;
    std::string data;
    if (type == 0) {
        data = std::to_string(integerPart(values[0]) & 0xFF);
    } else if (type == 3) {
        data = realNumberText(values[0]);
    } else if (type >= 4 && type <= 6) {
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
    return CommandTransaction(kCommandHeader, "LOADV " + std::to_string(type) + ","
                                                  + std::to_string(number) + "," + data
                                                  + "\r");
}

int CMotomanBSC::PMovj(double speed, short tool, const double *pulses)
{
    if (!pulses)
        return -1;
    std::string data = fixedText(speed, 2) + ",";
    for (int i = 0; i < 6; ++i)
        data += fixedText(pulses[i], 0) + ",";
    data += std::to_string(tool) + ",";
    for (int i = 6; i < 12; ++i)
        data += fixedText(pulses[i], 0) + (i < 11 ? "," : "");
    return CommandTransaction(kCommandHeader, "PMOVJ " + data + "\r");
}

int CMotomanBSC::ReadIO2(int32_t address, short count, short *values)
{
    char text[48];
    std::snprintf(text, sizeof text, "%5d,%d\r", int(address), int(count));
    std::string reply;
    const int r = DataTransaction(kIoReadHeader, text, reply, kIoReplySize, false);
    if (r != 0 || count <= 0)
        return r;
    const auto fields = replyFields(replyText(reply));
    const long first = fields.empty() ? 0 : fieldInteger(fields[0]);
    if (values)
        values[0] = short(first);
    if (replyKind(reply) == 0)
        return uint16_t(first);
    for (size_t i = 1; values && i < fields.size() && int(i) < count; ++i)
        values[i] = short(fieldInteger(fields[i]));
    return 0;
}

int CMotomanBSC::GetError2()
{
    std::string reply;
    const int r = DataTransaction(kCommandHeader, "RALARM\r", reply, kReplySize, false);
    if (r != 0)
        return readerFailure(r);
    const auto fields = replyFields(replyText(reply));
    for (size_t i = 0; i < firstAlarm.size(); ++i)
        firstAlarm[i] = i < fields.size() ? fieldInteger(fields[i]) : 0;
    lastError = short(firstAlarm[0]);
    return int(firstAlarm[0]);
}

int CMotomanBSC::ReadAlarmS(short *subCode, char *text, int textSize)
{
    std::string reply;
    const int r = DataTransaction(kCommandHeader, "RALARMS\r", reply, kReplySize, false);
    if (r != 0)
        return readerFailure(r);
    const auto items = alarmItems(replyText(reply));
    auto number = [&](size_t i) -> short {
        return i < items.size() && !items[i].isText ? short(items[i].number) : 0;
    };
    auto textOf = [&](size_t i) -> std::string {
        return i < items.size() && items[i].isText ? items[i].text : std::string();
    };
    alarmHeadCode = number(0);
    alarmHeadSubCode = number(1);
    copyBounded(alarmHeadText, sizeof alarmHeadText, textOf(2));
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
        return 1;
    if (!(fileTypeOrDefault(fileName).flags & 1))
        return 1;
    TransactionScope scope(*this);
    if (scope.state() == -16)
        return -16;
    if (scope.state() != 0 || !transport)
        return -1;
    if (serverMode)
        return server()->FilePut(nativeFolder(workingFolder), fileName);
    if (!transport->isOpen)
        return 1;
    return DownLoadSerial(fileName);
}

int CMotomanBSC::DownLoadSerial(const std::string &name)
{
    FILE *file = std::fopen((nativeFolder(workingFolder) + name).c_str(), "rb");
    if (!file)
        return 1;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0) {
        std::fclose(file);
        return 2;
    }
    std::rewind(file);

    const FileTypeRow *row = findFileType(name);
    const FileTypeRow &type = fileTypeOrDefault(name);
    std::string nameText = withoutFolder(name);
    nameText = nameText.substr(0, nameText.find(row ? '.' : ' ')) + "\r";
    if (SendFileHeader(type.downloadHeader, nameText) != 0) {
        std::fclose(file);
        return 1;
    }
    const bool binary = type.downloadHeader == std::string("02,003");
    long total = 0;
    int result = 0;
    bool ended = false;
    for (;;) {
        uint8_t raw[256];
        const size_t got = std::fread(raw, 1, sizeof raw, file);
        if (got == 0)
            break;
        uint8_t chunk[256];
        int count = 0;
        for (size_t i = 0; i < got; ++i) {
            if (raw[i] != 0 || binary)
                chunk[count++] = raw[i];
        }
        total += count;
        if (total >= size) {
            result = SendLastDataBlock(chunk, count, binary);
            ended = true;
            break;
        }
        result = SendDataBlock(chunk, count, binary);
        if (result != 0) {
            ended = true;
            break;
        }
    }
    std::fclose(file);
    if (!ended)
        result = SendLastText(" ");
    if (result != 0)
        return result;

    RestartSendToggle();
    std::string block;
    if (ReceiveReply(block, kReplySize) != 0 || block.empty() || uint8_t(block[0]) == EOT)
        return 1;
    const std::string text = replyText(block);
    result = int(fieldInteger(text.substr(0, text.find('\r'))));
    std::string end;
    if (ReceiveNext(end, kReplySize) != 0 || end.empty() || uint8_t(end[0]) != EOT)
        return 1;
    return result;
}

} // namespace tandrix
