/*
 * Walks the arguments in order; the first recognised switch decides the output and the exit code.
 */
#include "platform/files/InfoSwitches.h"

#include "platform/files/FolderUtils.h"

#include <cstdio>
#include <cstring>

namespace platform {

int AnswerInfoSwitches(int argc, char **argv, const char *name, const char *usage)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            // Flushing now reveals a failed write, such as on a full disk, in time to return 1.
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            // Without a version text, this prints the name and a trailing space.
            std::printf("%s %s\n", name, GetModuleVersionText().c_str());
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return -1;
}

} // namespace platform
