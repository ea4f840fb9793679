/*
 * Converts cell network messages to and from two wire forms: a binary frame of a 64-byte header
 * and a 520-byte message, and a text frame of slash-led keys. Received bytes gather in
 * FrameAssembler::Append, which cuts them into frames; ParseFrame then picks the form with
 * IsTextFrame and fills one ReceivedFrame for both. CouldBeginFrame and IsCutShort only judge
 * bytes: the first a frame still arriving, the second a binary frame that ended early. Apart from
 * the assembler, nothing here keeps state between calls.
 */
#include "network/CellMessage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace cell {

namespace {

constexpr size_t kMaxTextValue = 512; // [characters] a longer value reads as "0"

// atoi without its undefined overflow: the value is clamped.
int32_t DecimalOf(const std::string &text)
{
    // strtoll gives 0 for a text without a leading number and saturates on overflow, so
    // "99999999999" ends up as INT32_MAX.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

std::string Trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The value of a key of a received text frame.
std::string TextValue(const std::string &frame, const char *key)
{
    const size_t at = frame.find(key, 1);
    if (at == std::string::npos)
        return frame;
    const size_t begin = at + std::strlen(key);
    // The value ends at the next slash or at the frame's end: "/on 12/sch 5" gives "12" for the
    // key "/on". A value can therefore hold no slash itself.
    const size_t end = frame.find('/', begin);
    const std::string value =
        Trimmed(frame.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    return value.size() > kMaxTextValue ? std::string("0") : value;
}

// Item n (from 1) of a comma-separated text; the last item runs to the end.
std::string Item(const std::string &text, int n)
{
    size_t begin = 0;
    // Each pass steps over one comma: for item 2 of "7,12" begin moves to index 2 and the result
    // is "12". With too few commas the item is empty.
    for (int i = 1; i < n; ++i) {
        const size_t comma = text.find(',', begin);
        if (comma == std::string::npos)
            return {};
        begin = comma + 1;
    }
    const size_t comma = text.find(',', begin);
    return text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
}

// The limit shrinks with the offset, so a text without a NUL still stops at the end of the data.
// The offset must not exceed kDataSize.
std::string DataText(const CellMessage &m, size_t offset)
{
    return GetText(m.data.data() + offset, kDataSize - offset);
}

} // namespace

CellMessage CellMessage::Make(uint16_t id, const uint8_t *record, size_t length)
{
    CellMessage m;
    m.messageId = id;
    // A longer record is cut to 512 bytes, and dataLength then holds the cut length. After a
    // shorter one the rest of the data stays zero.
    length = std::min(length, kDataSize);
    std::memcpy(m.data.data(), record, length);
    m.dataLength = uint16_t(length);
    m.flag = 1;
    return m;
}

std::array<uint8_t, kMessageSize> CellMessage::Encode() const
{
    // Fixed layout: id at 0, data at 2, length at 514 (2 + 512), flag at 516, which makes 520
    // bytes.
    std::array<uint8_t, kMessageSize> b{};
    PutU16(&b[0], messageId);
    std::memcpy(&b[2], data.data(), kDataSize);
    PutU16(&b[514], dataLength);
    PutI32(&b[516], flag);
    return b;
}

CellMessage CellMessage::Decode(const uint8_t *bytes, size_t length)
{
    // Going through a zeroed buffer of full size lets the fixed offsets below be read whatever
    // length arrived; bytes past kMessageSize are ignored.
    std::array<uint8_t, kMessageSize> b{};
    std::memcpy(b.data(), bytes, std::min(length, kMessageSize));
    CellMessage m;
    m.messageId = GetU16(&b[0]);
    std::memcpy(m.data.data(), &b[2], kDataSize);
    m.dataLength = GetU16(&b[514]);
    m.flag = GetI32(&b[516]);
    return m;
}

std::array<uint8_t, kStationNoticeRecordSize> StationNotice(int32_t station)
{
    std::array<uint8_t, kStationNoticeRecordSize> b{};
    PutText(&b[16], 16, "dde_dkl");
    // The station takes the last of the 33 bytes and only its low byte is kept, so 0 to 255 are
    // the values that survive.
    b[32] = uint8_t(station);
    return b;
}

std::array<uint8_t, kDeviceTextRecordSize> DeviceText(const std::string &text)
{
    std::array<uint8_t, kDeviceTextRecordSize> b{};
    PutText(b.data(), b.size(), text);
    return b;
}

std::array<uint8_t, kHeaderSize> CellFrameHeader::Encode() const
{
    // The offsets leave gaps that stay zero: the name field covers bytes 8 to 37 and the next word
    // starts at 40; the id ends at 61 of 64.
    std::array<uint8_t, kHeaderSize> b{};
    PutI32(&b[0], on);
    PutI32(&b[4], cs);
    PutText(&b[8], 30, sname);
    PutI32(&b[40], sch);
    PutText(&b[44], 16, sip);
    PutU16(&b[60], idwm);
    return b;
}

// Reads up to offset 61 without knowing the length, so the caller must hold a whole header.
// ParseFrame and IsCutShort check kHeaderSize before they call it.
CellFrameHeader CellFrameHeader::Decode(const uint8_t *bytes)
{
    CellFrameHeader h;
    h.on = GetI32(bytes);
    h.cs = GetI32(bytes + 4);
    h.sname = GetText(bytes + 8, 30);
    h.sch = GetI32(bytes + 40);
    h.sip = GetText(bytes + 44, 16);
    h.idwm = GetU16(bytes + 60);
    return h;
}

int32_t KnotNumber(const std::string &knotName)
{
    const size_t first = knotName.find_first_of("0123456789");
    if (first == std::string::npos)
        return 0;
    int64_t value = 0;
    for (size_t i = first; i < knotName.size() && std::isdigit(uint8_t(knotName[i])); ++i) {
        value = value * 10 + (knotName[i] - '0');
        // Checked after each digit, so the 64-bit value never exceeds ten times INT32_MAX plus 9
        // and cannot overflow. "R12b3" gives 12: the second digit run is not reached.
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return int32_t(value);
}

std::string BuildTextFrame(const TextFrameFields &own, uint16_t wireId, const CellMessage &message)
{
    std::string text = "/cs 0/on " + std::to_string(own.counter) + "/sch "
                       + std::to_string(own.port) + "/sip " + own.ip + "/sname " + own.knotName
                       + "/idwm " + std::to_string(wireId);
    switch (wireId) {
    case 2194:
        text += "/mess /prog " + DataText(message, 4);
        break;
    case 2574:
    case 2584: {
        // The text at offset 32 carries two comma-separated items. With "T" at offset 0 and "P1,5"
        // at 32, id 2574 produces "/mess /tn T,/prog P1/prm 5", and 2584 the same with "/fn" and
        // "/ln" as keys.
        const std::string items = DataText(message, 32);
        const bool program = wireId == 2574;
        text += "/mess /tn " + DataText(message, 0) + "," + (program ? "/prog " : "/fn ")
                + Item(items, 1) + (program ? "/prm " : "/ln ") + Item(items, 2);
        break;
    }
    default:
        text += "/mess " + DataText(message, 0) + "&";
        break;
    }
    // The closing slash ends the last value for a reader that, like TextValue, stops at the next
    // slash.
    return text + "/";
}

bool IsTextFrame(const std::string &bytes)
{
    // A binary header whose counter reads "VB" (16982 + k * 65536) still has
    // zero bytes in its first 64: its counter's high bytes, its cs field and
    // the terminators of its name and address. A text frame is plain text.
    if (bytes.compare(0, 2, "VB") != 0)
        return false;
    // With fewer than 64 bytes the answer is provisional: a binary header that reads "VB" passes
    // as text until its first zero byte arrives. The callers here therefore wait for at least a
    // header.
    const size_t head = std::min(bytes.size(), kHeaderSize);
    return std::find(bytes.begin(), bytes.begin() + std::ptrdiff_t(head), '\0')
           == bytes.begin() + std::ptrdiff_t(head);
}

namespace {

// A zero-terminated text field of a binary header, as far as it arrived:
// printable characters up to its terminator, which lies within the field.
bool CouldBeTextField(const std::string &bytes, size_t offset, size_t size)
{
    // The size includes the terminator, so a 30-byte field passes with at most 29 characters
    // before its NUL.
    for (size_t i = offset; i < offset + size; ++i) {
        if (i >= bytes.size())
            return true; // not all here yet
        const uint8_t c = uint8_t(bytes[i]);
        if (c == 0)
            return true;
        // Bytes of 0x80 and above pass; only ASCII control characters refuse the field.
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return false; // no terminator within the field
}

} // namespace

bool CouldBeginFrame(const std::string &bytes)
{
    // A zero byte after "VB" is no refusal yet, since a binary counter may read the same; such
    // bytes go on to the binary check. Until byte 8 has arrived nothing is refused.
    if (bytes.size() >= 2 && bytes.compare(0, 2, "VB") == 0
        && bytes.find('\0') == std::string::npos)
        return true;
    return CouldBeTextField(bytes, 8, 30) && CouldBeTextField(bytes, 44, 16);
}

bool ParseFrame(const std::string &bytes, ReceivedFrame &out)
{
    if (bytes.size() < kHeaderSize)
        return false;
    // Cleared only after the length check: a frame that is too short leaves out as it was, and a
    // reused one keeps nothing of the frame before.
    out = ReceivedFrame();
    if (IsTextFrame(bytes)) {
        out.text = true;
        CellFrameHeader &h = out.header;
        h.cs = DecimalOf(TextValue(bytes, "/cs"));
        h.on = DecimalOf(TextValue(bytes, "/on"));
        h.sch = DecimalOf(TextValue(bytes, "/sch"));
        // Cut to the 15 and 29 characters that the binary header's fields can hold, so both forms
        // keep the same limits.
        h.sip = TextValue(bytes, "/sip").substr(0, 15);
        h.sname = TextValue(bytes, "/sname").substr(0, 29);
        h.idwm = uint16_t(DecimalOf(TextValue(bytes, "/idwm")));
        const std::string mess = TextValue(bytes, "/mess");
        CellMessage &m = out.message;
        m.messageId = h.idwm;
        // The text form brings just a verdict, so a whole record is made up around it: rescan word
        // 1, limits 0 and 1, measured value 1. Readers of the binary record then work unchanged;
        // "pass" in any case sets the pass word to 1, other texts to 0.
        if (h.idwm == kQcResult) {
            QcRecord qc;
            PutI32(&qc.bytes[10], 1);
            qc.SetLow(0.0f);
            qc.SetHigh(1.0f);
            qc.SetMeasured(1.0f);
            std::string upper = mess;
            for (char &c : upper)
                c = char(std::toupper(uint8_t(c)));
            qc.SetPass(upper == "PASS" ? 1 : 0);
            std::memcpy(m.data.data(), qc.bytes.data(), kQcRecordSize);
            m.dataLength = uint16_t(kQcRecordSize);
        } else {
            // At most four characters are taken, and the length is 4 even for fewer: "12" becomes
            // '1', '2' and two zero bytes.
            std::memcpy(m.data.data(), mess.data(), std::min<size_t>(mess.size(), 4));
            m.dataLength = 4;
        }
        return true;
    }
    out.header = CellFrameHeader::Decode(reinterpret_cast<const uint8_t *>(bytes.data()));
    // A binary frame that stops early is still accepted, its missing bytes read as zero. A caller
    // that cares has to ask IsCutShort itself.
    out.message = CellMessage::Decode(reinterpret_cast<const uint8_t *>(bytes.data()) + kHeaderSize,
                                      bytes.size() - kHeaderSize);
    return true;
}

bool IsCutShort(const std::string &bytes)
{
    if (bytes.size() < kHeaderSize || IsTextFrame(bytes))
        return false;
    const CellFrameHeader header =
        CellFrameHeader::Decode(reinterpret_cast<const uint8_t *>(bytes.data()));
    size_t record = 0;
    switch (header.idwm) {
    case kTask:
        record = kTaskRecordSize;
        break;
    case kCommandText:
        record = kCommandTextRecordSize;
        break;
    case kDeviceText:
        record = kDeviceTextRecordSize;
        break;
    case kQcRequest:
        record = kQcRecordSize;
        break;
    default:
        return false;
    }
    // The 2 is the message id ahead of the record. A task needs 64 + 2 + 98 = 164 bytes: 163 are
    // cut short, while 164 pass although the length and flag behind the data are missing.
    return bytes.size() < kHeaderSize + 2 + record;
}

bool FrameAssembler::Append(const char *bytes, size_t length)
{
    constexpr size_t kBinaryFrame = kHeaderSize + kMessageSize;
    size_t at = 0;
    while (at < length && !m_ended && m_count < kMaxFramesPerConnection) {
        // m_bytes is below kMaxFrameSize whenever the loop starts, so each pass takes at least one
        // byte and the loop ends.
        const size_t take = std::min(length - at, kMaxFrameSize - m_bytes.size());
        m_bytes.append(bytes + at, take);
        at += take;
        // Whether a frame is text shows in its first 64 bytes, which a
        // binary frame's size includes.
        while (m_bytes.size() >= kBinaryFrame && !IsTextFrame(m_bytes)
               && m_count < kMaxFramesPerConnection) {
            // Of 600 binary bytes the first 584 become a frame and 16 stay as the start of the
            // next.
            m_frames.push_back(m_bytes.substr(0, kBinaryFrame));
            m_bytes.erase(0, kBinaryFrame);
            ++m_count;
        }
        // Binary bytes do not get this far: at most 1024 are held, and taking one frame of 584
        // leaves no more than 440.
        if (m_bytes.size() >= kMaxFrameSize) {
            // A text frame at its size: the rest of it cannot be told from
            // the start of another.
            m_frames.push_back(std::move(m_bytes));
            m_bytes.clear();
            ++m_count;
            m_ended = true;
        }
    }
    if (m_ended || m_count >= kMaxFramesPerConnection) {
        // Counts both the unread rest and the started frame, so it has to run before the clear.
        // Once the connection has ended, later calls come straight here and count their whole
        // length.
        m_dropped += length - at + m_bytes.size();
        m_bytes.clear();
    }
    return IsComplete();
}

bool FrameAssembler::IsComplete() const
{
    // An empty buffer alone is not enough, as a fresh connection has one too. A text frame below
    // its maximum size does not make this true; it stays in Bytes() until the caller learns that
    // the sender closed.
    return m_ended || m_count >= kMaxFramesPerConnection || (m_count > 0 && m_bytes.empty());
}

} // namespace cell
