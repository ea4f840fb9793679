#pragma once
// One QApplication for the run, and a hermetic program folder with the
// shipped English texts and a settings service over it.
#include "services/INIFileService.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

inline QApplication *uiApp()
{
    static int argc = 1;
    static char name[] = "test_ui";
    static char *argv[] = {name, nullptr};
    static QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance())
                                   ? qobject_cast<QApplication *>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    return app;
}

class TextsFixture : public ::testing::Test
{
protected:
    // mainIni: the body of the main INI file KSTR.INI.
    void MakeService(const std::string &mainIni = "[GENERAL]\r\n")
    {
        uiApp();
        namespace fs = std::filesystem;
        static int serial = 0;
        root = fs::temp_directory_path()
               / ("kestrane-ui-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        fs::remove_all(root);
        program = root / "bin";
        data = root / "data";
        fs::create_directories(program / "CHARS");
        fs::create_directories(data);
        ::setenv("KESTRANE_PROGRAM_FOLDER", program.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "xdg-data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "xdg-config").c_str(), 1);
        ::setenv("HOME", root.c_str(), 1);
        Write(program / "LANGUAGE.INI", "[GENERAL]\r\nApplicationLanguage=ENG\r\n");
        fs::copy_file(KESTRANE_TEXTS_FILE, program / "KSTR.ENG");
        Write(data / "KSTR.INI", mainIni);
        service = std::make_unique<INIFileService>("", data.c_str());
        ASSERT_TRUE(service->IsValid()) << service->FatalMessage();
        g_iniService = service.get();
    }

    void TearDown() override
    {
        g_iniService = nullptr;
        service.reset();
        ::unsetenv("KESTRANE_PROGRAM_FOLDER");
        if (!root.empty())
            std::filesystem::remove_all(root);
    }

    static void Write(const std::filesystem::path &file, const std::string &text)
    {
        std::ofstream(file, std::ios::binary) << text;
    }

    std::filesystem::path root, program, data;
    std::unique_ptr<INIFileService> service;
};
