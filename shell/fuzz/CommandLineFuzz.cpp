// Parses arbitrary arguments (one per line of the input), checks that the
// frames handed to a running instance decode to what was parsed, and feeds the
// raw input to every frame decoder.
#include "shell/CommandLine.h"
#include "shell/SingleInstance.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What a fixed field of the hand-over record can hold.
std::string Clipped(const std::string &text, size_t size)
{
    return text.substr(0, std::min(text.find('\0'), size - 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const QByteArray raw = QByteArray::fromStdString(input);
    uint32_t id = 0;
    int32_t a = 0, b = 0;
    std::string file, type, dir;
    instance::DecodeCommand(raw, &id);
    instance::DecodeMessage(raw, &id, &a, &b);
    instance::DecodeFileRecord(raw, &file, &type, &dir);
    instance::DecodeNewProject(raw, &a, &b);

    std::vector<std::string> arguments;
    size_t start = 0;
    while (start <= input.size() && arguments.size() < 32) {
        const size_t end = std::min(input.find('\n', start), input.size());
        arguments.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    CMyCommandLineInfo info;
    ParseCommandLine(info, arguments);
    RobotTypeToSystemType(info.m_strRobotType);
    // A project path travels as plain text and may have any size.
    const bool project = info.m_bLoad || info.m_bRun;
    for (const instance::Frame &frame : instance::ForwardingFrames(info)) {
        if (project)
            continue;
        if (frame.data.size() == instance::kFileRecordSize) {
            if (!instance::DecodeFileRecord(frame.data, &file, &type, &dir))
                std::abort();
            if (file != Clipped(info.m_strFile, instance::kFileRecordPath)
                || type != Clipped(info.m_strRobotType, instance::kFileRecordRobotType)
                || dir != Clipped(info.m_strProjectDir, instance::kFileRecordPath))
                std::abort();
        } else if (frame.data.size() == 8) {
            if (!instance::DecodeNewProject(frame.data, &a, &b) || a != info.m_nNewProjectLevel)
                std::abort();
        }
    }
    return 0;
}
