#include "services/AppMessages.h"

#include "platform/core/LittleEndian.h"

#include <cstring>

namespace appmsg {

namespace {

std::string TextUpToZero(const QByteArray &data, int offset, int size)
{
    const char *begin = data.constData() + offset;
    return std::string(begin, strnlen(begin, static_cast<size_t>(size)));
}

int32_t Int32At(const QByteArray &data, int offset)
{
    return static_cast<int32_t>(platform::GetU32(data, offset));
}

} // namespace

bool DecodeCopyData(uint32_t code, const QByteArray &data, CopyDataRequest *out)
{
    const int size = static_cast<int>(data.size());
    CopyDataRequest request;
    request.code = code;
    switch (code) {
    case COPYDATA_CELL_CLOSED:
        if (size > kMaxCellReportBytes)
            return false;
        request.text = TextUpToZero(data, 0, size);
        break;
    case COPYDATA_LOAD_PROJECT:
    case COPYDATA_RUN_PROJECT:
        // The path goes into a fixed path buffer: a longer one is refused
        // rather than cut, since a cut path names some other file.
        if (size > kMaxPathBytes || (code == COPYDATA_LOAD_PROJECT && size == 0))
            return false;
        request.text = TextUpToZero(data, 0, size);
        break;
    case COPYDATA_FILE: {
        if (size != kFileRecordBytes)
            return false;
        constexpr int path = 260;
        constexpr int robotType = 5;
        request.file = TextUpToZero(data, 0, path);
        request.robotType = TextUpToZero(data, path, robotType);
        request.projectDir = TextUpToZero(data, path + robotType, path);
        break;
    }
    case COPYDATA_NEW_PROJECT:
        if (size != kNewProjectRecordBytes)
            return false;
        request.level = Int32At(data, 0);
        request.systemType = Int32At(data, 4);
        break;
    case COPYDATA_VISION_REPLY:
        request.text = TextUpToZero(data, 0, std::min(size, kMaxVisionReplyBytes));
        break;
    default:
        return false;
    }
    *out = std::move(request);
    return true;
}

QByteArray TextPayload(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string PayloadText(const QByteArray &payload)
{
    return TextUpToZero(payload, 0, static_cast<int>(payload.size()));
}

QByteArray CopyDataReply(int32_t result)
{
    QByteArray reply;
    platform::PutU32(reply, static_cast<uint32_t>(result));
    return reply;
}

} // namespace appmsg
