/*
 * Builds a fresh folder tree for a test, points the process environment at it and makes settings
 * services that read from it. The constructor must run before code that looks up these folders,
 * and as the environment belongs to the whole process, two of these objects must not be alive at
 * once.
 */
#pragma once
// A hermetic program folder with the installation's English texts and a main
// INI file, and the settings service over them.
#include "services/INIFileService.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace testing_programs {

namespace fs = std::filesystem;

class TempFolders
{
public:
    explicit TempFolders(const char *tag)
    {
        oldCwd = fs::current_path();
        // The process id keeps test programs running in parallel apart.
        root = fs::temp_directory_path()
               / ("kestrane-programs-" + std::string(tag) + "-" + std::to_string(::getpid()));
        fs::remove_all(root);
        program = root / "bin";
        data = root / "data";
        fs::create_directories(program);
        fs::create_directories(data);
        ::setenv("KESTRANE_PROGRAM_FOLDER", program.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "xdg-data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "xdg-config").c_str(), 1);
        ::setenv("HOME", root.c_str(), 1);
        Write(program / "LANGUAGE.INI", "[GENERAL]\r\nApplicationLanguage=ENG\r\n");
        fs::copy_file(fs::path(KESTRANE_SOURCE_DIR) / "data/program/KSTR.ENG",
                      program / "KSTR.ENG");
        Write(data / "KSTR.INI", "[GENERAL]\r\nCtrlType=VTLK\r\n");
    }
    ~TempFolders()
    {
        // Goes back before deleting, as the test may have changed into the tree.
        fs::current_path(oldCwd);
        ::unsetenv("KESTRANE_PROGRAM_FOLDER");
        // With an error code, remove_all doesn't report a failed deletion by throwing, which would
        // end the program in a destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    static void Write(const fs::path &file, const std::string &text)
    {
        std::ofstream(file, std::ios::binary) << text;
    }

    std::unique_ptr<INIFileService> MakeService() const
    {
        const std::string folder = data.string() + "/";
        return std::make_unique<INIFileService>("KSTR", folder.c_str());
    }

    fs::path oldCwd, root, program, data;
};

} // namespace testing_programs
