#pragma once
// The unit of the cell network and the records it carries. Every record is
// kept as its exact wire bytes (little-endian, packed) with typed accessors,
// so that what goes out is byte for byte what the cell manager expects.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace cell {

constexpr size_t kMessageSize = 520;   // [bytes] id, data, length, flag
constexpr size_t kDataSize = 512;      // [bytes]
constexpr size_t kHeaderSize = 64;     // [bytes] binary frame header
constexpr size_t kMaxFrameSize = 1024; // [bytes] the most a frame may carry

// Record sizes [bytes].
constexpr size_t kTaskRecordSize = 98;
constexpr size_t kCommandTextRecordSize = 36;
constexpr size_t kDeviceTextRecordSize = 128;
constexpr size_t kStationNoticeRecordSize = 33;
constexpr size_t kTaskStepRecordSize = 16;
// Four words, an 80-byte text and 31 reserved bytes, rounded up to the
// alignment of its words.
constexpr size_t kErrorReportRecordSize = 124;
constexpr size_t kQcRecordSize = 54;

// Message ids inside this program.
enum MessageId : uint16_t {
    kTask = 2032,
    kCommandText = 2033,
    kCloseDriver = 2124,
    kDeviceText = 2137,
    kCncRequest = 2138,
    kQcRequest = 2194,
    kQcResult = 2195,
    kNewSession = 2324,
    kRegister = 2358,
    kUnregister = 2359,
    kTaskEnd = 2527,
    kTaskStart = 2528,
    kTaskFinish = 2529,
    kError = 2530,
};

// Little-endian field access inside a byte buffer; the caller keeps the
// offsets inside the buffer.
inline void PutI32(uint8_t *at, int32_t value)
{
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}
inline int32_t GetI32(const uint8_t *at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(at[i]) << (8 * i);
    return int32_t(v);
}
inline void PutU16(uint8_t *at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}
inline uint16_t GetU16(const uint8_t *at) { return uint16_t(at[0] | at[1] << 8); }
inline void PutF32(uint8_t *at, float value)
{
    uint32_t v;
    std::memcpy(&v, &value, 4);
    PutI32(at, int32_t(v));
}
inline float GetF32(const uint8_t *at)
{
    const uint32_t v = uint32_t(GetI32(at));
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
// A text of a fixed field: at most size - 1 characters and always its NUL.
inline void PutText(uint8_t *at, size_t size, const std::string &text)
{
    std::memset(at, 0, size);
    std::memcpy(at, text.data(), std::min(text.size(), size - 1));
}
// Whether the text of a fixed field is whole when read as PutText keeps it:
// it ends inside the field, or only a blank in its last byte is lost. A
// field filled to its end lost its NUL; its text cut would be another one.
inline bool TextFitsField(const uint8_t *at, size_t size)
{
    return std::memchr(at, 0, size) != nullptr || at[size - 1] == ' ';
}
// The text of a field up to its NUL or the field's end, never beyond.
inline std::string GetText(const uint8_t *at, size_t size)
{
    size_t n = 0;
    while (n < size && at[n])
        ++n;
    return std::string(reinterpret_cast<const char *>(at), n);
}

struct CellMessage
{
    uint16_t messageId = 0;
    std::array<uint8_t, kDataSize> data{};
    uint16_t dataLength = 0;
    int32_t flag = 0;

    // A message of the station driver: the record copied to the data.
    static CellMessage Make(uint16_t id, const uint8_t *record, size_t length);
    std::array<uint8_t, kMessageSize> Encode() const;
    // Bytes beyond the given ones read as zero.
    static CellMessage Decode(const uint8_t *bytes, size_t length);
};

// A task (2032 in, 2527 out).
struct TaskRecord
{
    std::array<uint8_t, kTaskRecordSize> bytes{};

    int32_t Reserved() const { return GetI32(&bytes[0]); }
    int32_t TaskId() const { return GetI32(&bytes[4]); }
    void SetTaskId(int32_t id) { PutI32(&bytes[4], id); }
    int32_t ParameterCount() const { return GetI32(&bytes[8]); }
    void SetParameterCount(int32_t n) { PutI32(&bytes[8], n); }
    std::string Program() const { return GetText(&bytes[12], 6); }
    void SetProgram(const std::string &name) { PutText(&bytes[12], 6, name); }
    std::string Parameters() const { return GetText(&bytes[18], 80); }
    void SetParameters(const std::string &text) { PutText(&bytes[18], 80, text); }
    // Only the END report carries it; it overlays the parameter text.
    void SetResult(float value) { PutF32(&bytes[78], value); }
    float Result() const { return GetF32(&bytes[78]); }
};

struct TaskStepRecord
{
    int32_t taskId = 0;
    int32_t partId = 0;
    int32_t deviceId = 0;
    int32_t deviceIndex = 0;
    std::array<uint8_t, kTaskStepRecordSize> Encode() const
    {
        std::array<uint8_t, kTaskStepRecordSize> b{};
        PutI32(&b[0], taskId);
        PutI32(&b[4], partId);
        PutI32(&b[8], deviceId);
        PutI32(&b[12], deviceIndex);
        return b;
    }
};

struct ErrorReportRecord
{
    int32_t code = 0;
    int32_t kind = 1;
    int32_t line = 0;
    std::string text; // at most 79 characters arrive
    std::array<uint8_t, kErrorReportRecordSize> Encode() const
    {
        std::array<uint8_t, kErrorReportRecordSize> b{};
        PutI32(&b[0], code);
        PutI32(&b[4], kind);
        PutI32(&b[8], line);
        PutText(&b[12], 80, text);
        return b;
    }
};

struct QcRecord
{
    std::array<uint8_t, kQcRecordSize> bytes{};

    std::string RescanProgram() const { return GetText(&bytes[4], 6); }
    int32_t Rescan() const { return GetI32(&bytes[10]); }
    float Low() const { return GetF32(&bytes[14]); }
    float High() const { return GetF32(&bytes[18]); }
    float Measured() const { return GetF32(&bytes[22]); }
    int32_t Pass() const { return GetI32(&bytes[26]); }
    void SetLow(float v) { PutF32(&bytes[14], v); }
    void SetHigh(float v) { PutF32(&bytes[18], v); }
    void SetMeasured(float v) { PutF32(&bytes[22], v); }
    void SetPass(int32_t v) { PutI32(&bytes[26], v); }
};

// 2358 registration, 2359 unregistration.
std::array<uint8_t, kStationNoticeRecordSize> StationNotice(int32_t station);
// 2137 and 2138: one 128-byte text.
std::array<uint8_t, kDeviceTextRecordSize> DeviceText(const std::string &text);

// The header of a binary frame.
struct CellFrameHeader
{
    int32_t on = 0;
    int32_t cs = 0;
    std::string sname; // at most 29 characters
    int32_t sch = 0;
    std::string sip; // at most 15 characters
    uint16_t idwm = 0;

    std::array<uint8_t, kHeaderSize> Encode() const;
    static CellFrameHeader Decode(const uint8_t *bytes);
};

// The number that begins at a knot name's first digit; 0 without digits.
int32_t KnotNumber(const std::string &knotName);

// Text frames, for peers marked "VB".
struct TextFrameFields
{
    int32_t counter = 0;
    int32_t port = 0;
    std::string ip;
    std::string knotName;
};
std::string BuildTextFrame(const TextFrameFields &own, uint16_t wireId, const CellMessage &message);

// A frame as received: its header and message.
struct ReceivedFrame
{
    CellFrameHeader header;
    CellMessage message;
    bool text = false;
};
// A text frame begins with "VB" and is plain text; a binary frame whose
// counter happens to read "VB" is still binary.
bool IsTextFrame(const std::string &bytes);
// False when the bytes received so far cannot be the start of a frame: a
// binary header's knot name and address are terminated printable texts, a
// text frame holds no zero byte.
bool CouldBeginFrame(const std::string &bytes);
// False for a frame that must not be delivered (shorter than a header).
bool ParseFrame(const std::string &bytes, ReceivedFrame &out);
// True for a binary frame whose sender stopped inside the record that
// messages of its wire id carry (a task, a command or device text, a
// quality-control request): taken as it is, its fields would be cut.
bool IsCutShort(const std::string &bytes);

// Collects the frames of one connection across reads. A binary frame ends
// after its header and one message, and the bytes after it begin the next
// one, so that frames written together are all taken; a text frame ends when
// its sender closes. A frame never grows beyond kMaxFrameSize, and a
// connection carries at most kMaxFramesPerConnection frames: what comes
// after them, or after a text frame cut at its size, is only counted.
class FrameAssembler
{
public:
    static constexpr size_t kMaxFramesPerConnection = 64;

    // Takes what fits; true once the connection has nothing more to give:
    // a frame is complete and no other one has begun after it, or nothing
    // more can be taken.
    bool Append(const char *bytes, size_t length);
    bool IsComplete() const;
    // The frames completed since the last call, in the order they came.
    std::vector<std::string> TakeFrames() { return std::exchange(m_frames, {}); }
    // Frames completed so far, taken or not.
    size_t FrameCount() const { return m_count; }
    // The bytes of the frame on its way.
    const std::string &Bytes() const { return m_bytes; }
    // [bytes] arrived past what the connection may carry, thrown away.
    size_t DroppedBytes() const { return m_dropped; }

private:
    std::string m_bytes;
    std::vector<std::string> m_frames;
    size_t m_count = 0;
    size_t m_dropped = 0;
    bool m_ended = false; // a text frame reached its size: nothing follows it
};

} // namespace cell
