// Sends every line of the input to a small cell as host text lines, with time
// passing between them.
#include "Sim3dFuzzCell.h"
#include "platform/sim3d/Lx3DSimControl.h"

#include <cstring>

namespace {

class NullHost : public sim3d::Lx3DSimHost
{
public:
    void ControlTextLine(const std::string &) override {}
    int32_t ControlNotice(uint32_t, int32_t, const std::string &) override { return 1; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, so the cell is written once per process and later inputs open the same file.
    static const std::string cell =
        sim3dfuzz::WriteFile("Cell.3DC", sim3dfuzz::kCell, std::strlen(sim3dfuzz::kCell));
    // Declared before the control, so it is destroyed after it and the pointer given to SetHost
    // stays valid.
    NullHost host;
    sim3d::Lx3DSimControl control;
    control.SetHost(&host);
    control.SetProgramFolder(sim3dfuzz::Folder());
    const uint32_t window = control.OpenCell(4, cell, 0);
    if (window == 0)
        std::abort();
    const std::string input(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    while (start < input.size()) {
        // Without a further newline find gives npos, and min cuts that to the input's size: the
        // last line is still sent, and end + 1 then ends the loop.
        const size_t end = std::min(input.find('\n', start), input.size());
        control.SendCopyData(window, 32868, input.substr(start, end - start));
        control.Advance(0.05);
        start = end + 1;
    }
    return 0;
}
