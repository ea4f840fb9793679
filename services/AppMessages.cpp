/*
 * Turns raw message bytes into checked requests and builds such bytes for sending. DecodeCopyData
 * checks a record's size against the bounds of its code before reading a field. A run request
 * makes a round trip, written by RunRequestPayload and read back by DecodeRunRequest, so the two
 * must change together. Both decoders fill a local object and move it to the caller only at the
 * end, so a refused input leaves the caller's object as it was.
 */
#include "services/AppMessages.h"

#include "platform/core/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace appmsg {

namespace {

// Reads a field that may lack a terminator: strnlen stops at the first zero byte or after size
// bytes. The caller must have made sure that offset + size lies inside data.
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
        // A path longer than the file system opens is refused rather than
        // cut, since a cut path names some other file.
        if (size > kMaxPathBytes || (code == COPYDATA_LOAD_PROJECT && size == 0))
            return false;
        // Empty data gets this far only for COPYDATA_RUN_PROJECT and gives an empty text.
        request.text = TextUpToZero(data, 0, size);
        break;
    case COPYDATA_FILE: {
        if (size != kFileRecordBytes)
            return false;
        // The fields take 260 + 5 + 260 = 525 bytes, so the last one starts at 265 and ends
        // exactly at kFileRecordBytes.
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

// Layout: int32 name length, the name's bytes, int32 line count, then each
// line's record as the program line keeps it.
QByteArray RunRequestPayload(const ProgramRunRequest &request)
{
    QByteArray out;
    platform::PutU32(out, static_cast<uint32_t>(request.name.size()));
    out.append(request.name.data(), static_cast<qsizetype>(request.name.size()));
    platform::PutU32(out, static_cast<uint32_t>(request.lines.size()));
    for (const ProgramLine &line : request.lines)
        out.append(reinterpret_cast<const char *>(&line), sizeof(ProgramLine));
    return out;
}

bool DecodeRunRequest(const QByteArray &payload, ProgramRunRequest *out)
{
    const qsizetype size = payload.size();
    if (!out || size < 8)
        return false;
    const uint32_t nameLength = platform::GetU32(payload, 0);
    // The 8 bytes are the two counts. With size 20 the name may take up to 12 bytes, which keeps
    // the line count at countAt inside the payload.
    if (nameLength > uint32_t(size - 8))
        return false;
    const int countAt = 4 + int(nameLength);
    const uint32_t count = platform::GetU32(payload, countAt);
    const qsizetype linesAt = countAt + 4;
    // Dividing first bounds count before it is multiplied. The second test refuses left-over
    // bytes, so the lines must fill the rest exactly.
    if (count > uint32_t((size - linesAt) / qsizetype(sizeof(ProgramLine)))
        || linesAt + qsizetype(count) * qsizetype(sizeof(ProgramLine)) != size)
        return false;
    ProgramRunRequest request;
    request.name.assign(payload.constData() + 4, nameLength);
    request.lines.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        ProgramLine &line = request.lines[i];
        // The name can have any length, so a record may start at an unaligned address; memcpy
        // allows that where a cast pointer would not.
        std::memcpy(&line, payload.constData() + linesAt + qsizetype(i) * sizeof(ProgramLine),
                    sizeof(ProgramLine));
        // Every text stays terminated inside its field, whatever came in.
        line.count = std::min<uint8_t>(line.count, ProgramLine::kMaxParameters);
        for (auto &parameter : line.parameters)
            parameter[ProgramLine::kParameterSize - 1] = '\0';
    }
    *out = std::move(request);
    return true;
}

} // namespace appmsg
