// Turns Mesa's shader disk cache off when its folder's file system is full.
#include "ShaderCacheRoom.h"

#include <cstdlib>
#include <string>

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sim3d {

namespace {

// [bytes] The driver's index holds 65536 keys of 20 bytes; with room for its
// first entries besides. Less than that free and a write may find no page.
constexpr unsigned long long kCacheRoom = 8ull << 20;

std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The folder the driver puts its cache below, found as the driver finds it:
// its own variables first, then the XDG cache folder, then the account's
// home (not $HOME).
std::string CacheBase()
{
    for (const char *name : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "XDG_CACHE_HOME"})
        if (std::string folder = Variable(name); !folder.empty())
            return folder;
    if (const passwd *account = ::getpwuid(::getuid()); account && account->pw_dir)
        return std::string(account->pw_dir) + "/.cache";
    return {};
}

// Free bytes on the file system of the folder or of its nearest existing
// parent (the driver makes the folders it misses); -1 when unknown.
long long RoomBelow(std::string folder)
{
    for (;;) {
        struct statvfs info = {};
        if (::statvfs(folder.c_str(), &info) == 0)
            return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
        const size_t slash = folder.find_last_of('/', folder.size() > 1 ? folder.size() - 2 : 0);
        if (slash == std::string::npos || folder.size() <= 1)
            return -1;
        folder = slash == 0 ? "/" : folder.substr(0, slash);
    }
}

} // namespace

bool KeepShaderCacheOffAFullDisk()
{
    const std::string base = CacheBase();
    if (base.empty())
        return false;
    const long long room = RoomBelow(base);
    if (room < 0 || static_cast<unsigned long long>(room) >= kCacheRoom)
        return false;
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return true;
}

} // namespace sim3d
