#include "platform/core/ShellFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace platform {

namespace {

std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    return path;
}

std::string folderOf(const std::string &file)
{
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string realPath(const char *path)
{
    char buffer[PATH_MAX];
    return ::realpath(path, buffer) ? std::string(buffer) : std::string();
}

// Only absolute values count: a relative folder would depend on the
// current folder, which the program changes when it opens projects.
std::string absoluteEnv(const char *name)
{
    const char *value = std::getenv(name);
    return value && value[0] == '/' ? withSlash(value) : std::string();
}

// The file of the module that holds this code (the executable, or the
// shared library that linked it in), as the loader names it; empty when it
// gives none. Asked while the module itself loads: later the loader's lock
// may be held by a thread loading a large library (the 3D driver at start),
// and the asking thread would wait for all of it.
std::string loadedFrom()
{
    Dl_info info{};
    link_map *map = nullptr;
    if (dladdr1(reinterpret_cast<void *>(&loadedFrom), &info, reinterpret_cast<void **>(&map),
                RTLD_DL_LINKMAP)
            != 0
        && map && map->l_name)
        return map->l_name;
    return {};
}
const std::string g_moduleFile = loadedFrom();

std::string moduleFolder()
{
    if (!g_moduleFile.empty()) {
        const std::string path = realPath(g_moduleFile.c_str());
        if (!path.empty())
            return folderOf(path);
    }
    return folderOf(realPath("/proc/self/exe"));
}

} // namespace

std::string ShellFolder(ShellFolderKind kind)
{
    switch (kind) {
    case ShellFolderKind::Program: {
        const std::string overridden = absoluteEnv("KESTRANE_PROGRAM_FOLDER");
        return overridden.empty() ? moduleFolder() : overridden;
    }
    case ShellFolderKind::CommonFiles: {
        const std::string overridden = absoluteEnv("KESTRANE_COMMON_FILES");
        if (!overridden.empty())
            return overridden;
        const std::string program = ShellFolder(ShellFolderKind::Program);
        return program.empty() ? std::string() : program + "CommonFiles/";
    }
    case ShellFolderKind::UserDocuments: {
        const std::string overridden = absoluteEnv("XDG_DOCUMENTS_DIR");
        if (!overridden.empty())
            return overridden;
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return docs.isEmpty() ? std::string() : withSlash(QFile::encodeName(docs).toStdString());
    }
    case ShellFolderKind::UserAppData: {
        const std::string overridden = absoluteEnv("XDG_DATA_HOME");
        if (!overridden.empty())
            return overridden;
        const std::string home = absoluteEnv("HOME");
        return home.empty() ? std::string() : home + ".local/share/";
    }
    case ShellFolderKind::CommonDocuments: {
        const std::string overridden = absoluteEnv("KESTRANE_COMMON_DOCUMENTS");
        return overridden.empty() ? std::string("/srv/") : overridden;
    }
    case ShellFolderKind::CommonAppData: {
        const std::string overridden = absoluteEnv("KESTRANE_COMMON_APPDATA");
        return overridden.empty() ? std::string("/var/lib/") : overridden;
    }
    }
    return {};
}

} // namespace platform
