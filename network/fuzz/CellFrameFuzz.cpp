// Received frames: whatever arrives, in whatever pieces, is either refused or
// parsed within its bounds.
#include "network/CellMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace {

void Parse(const std::string &bytes)
{
    cell::ReceivedFrame frame;
    if (cell::ParseFrame(bytes, frame)) {
        (void)cell::KnotNumber(frame.header.sname);
        (void)cell::GetText(frame.message.data.data(), cell::kDataSize);
        // The fixed texts of a task, of a command and of a rescan's program:
        // one taken as whole must come through the station's re-writing
        // unchanged but for a blank in its last byte.
        const uint8_t *data = frame.message.data.data();
        static constexpr std::pair<size_t, size_t> kFields[] = {
            {12, 6}, {18, 80}, {4, 32}, {4, 6}};
        for (const auto &[offset, size] : kFields) {
            if (!cell::TextFitsField(data + offset, size))
                continue;
            const std::string text = cell::GetText(data + offset, size);
            uint8_t copy[80];
            cell::PutText(copy, size, text);
            const std::string kept = cell::GetText(copy, size);
            if (kept != text && kept + ' ' != text)
                __builtin_trap();
        }
        cell::TextFrameFields own{1, 701, "127.0.0.1", "DKL1"};
        (void)cell::BuildTextFrame(own, frame.header.idwm, frame.message);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cell::FrameAssembler assembler;
    size_t at = 0;
    // The first byte chooses the size of the pieces, as TCP might split them.
    const size_t piece = size ? size_t(data[0] % 97) + 1 : 1;
    while (at < size) {
        const bool complete = assembler.Append(reinterpret_cast<const char *>(data) + at,
                                               std::min(piece, size - at));
        for (const std::string &frame : assembler.TakeFrames())
            Parse(frame);
        if (complete)
            break;
        // As the station judges a sender while its frame is on its way.
        (void)cell::CouldBeginFrame(assembler.Bytes());
        (void)cell::IsCutShort(assembler.Bytes());
        at += piece;
    }
    // What the sender left when it closed.
    Parse(assembler.Bytes());
    return 0;
}
