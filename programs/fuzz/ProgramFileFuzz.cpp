// Feeds arbitrary bytes to the program file reader; whatever it accepts must
// write back and read again to the same lines.
#include "programs/ExportImport.h"

#include <QBuffer>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    ProgramLineList lines;
    if (!ExportImport(&input, "").Read(lines))
        return 0;
    QByteArray written;
    QBuffer output(&written);
    output.open(QIODevice::WriteOnly);
    if (!ExportImport(&output, kProgramSignature).Write(lines))
        std::abort();
    output.close();
    output.open(QIODevice::ReadOnly);
    ProgramLineList again;
    if (!ExportImport(&output, "").Read(again) || again.size() != lines.size())
        std::abort();
    for (size_t i = 0; i < lines.size(); ++i)
        if (std::memcmp(&lines[i], &again[i], sizeof(ProgramLine)) != 0)
            std::abort();
    return 0;
}
