// Feeds arbitrary bytes to the program file reader; whatever it accepts must
// write back and read again to the same lines.
#include "programs/ExportImport.h"

#include <QBuffer>

#include <cstdlib>

namespace {

// What a line means: its fields and each parameter's text. The bytes after a
// parameter's terminator are padding: converting an old file's speed writes a
// shorter text over a longer one and leaves them behind.
bool SameMeaning(const ProgramLine &a, const ProgramLine &b)
{
    if (a.active != b.active || a.reserved != b.reserved || a.code != b.code
        || a.count != b.count)
        return false;
    for (int n = 0; n < ProgramLine::kMaxParameters; ++n)
        if (a.Parameter(n) != b.Parameter(n))
            return false;
    return true;
}

} // namespace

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
        if (!SameMeaning(lines[i], again[i]))
            std::abort();
    return 0;
}
