/*
 * Gives the UI tests their surroundings: an application object, a temporary folder tree with
 * environment variables pointing into it, and a driver that records calls and moves nothing. A
 * test calls MakeService() before it builds windows; this publishes the service through
 * g_iniService, and TearDown() withdraws it and deletes the tree. The recorded lines are compared
 * as text, so their format is part of what the tests expect.
 */
#pragma once
// One QApplication for the run, and a hermetic program folder with the
// shipped English texts and a settings service over it.
#include "services/INIFileService.h"
#include "shell/ToolDriver.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

inline QApplication *uiApp()
{
    // QApplication keeps references to argc and argv, so both must live as long as it does.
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
        // The process id separates runs at the same time, and the serial separates calls within
        // one run, as in kestrane-ui-4711-2.
        root = fs::temp_directory_path()
               / ("kestrane-ui-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        // Process ids are reused, so an earlier run may have left a folder of this name.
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
        // Comes after the files and variables above, which must be in place when the service is
        // built.
        service = std::make_unique<INIFileService>("", data.c_str());
        ASSERT_TRUE(service->IsValid()) << service->FatalMessage();
        g_iniService = service.get();
    }

    void TearDown() override
    {
        // Cleared first, so the global pointer never refers to a deleted service.
        g_iniService = nullptr;
        service.reset();
        ::unsetenv("KESTRANE_PROGRAM_FOLDER");
        // The root is empty if the test was skipped before MakeService().
        if (!root.empty())
            std::filesystem::remove_all(root);
    }

    static void Write(const std::filesystem::path &file, const std::string &text)
    {
        // Binary mode writes the line ends as given. The temporary stream closes the file at the
        // end of the statement.
        std::ofstream(file, std::ios::binary) << text;
    }

    std::filesystem::path root, program, data;
    std::unique_ptr<INIFileService> service;
};

// Writes each driver call as one line of text.
class RecordingToolDriver : public ToolDriver
{
public:
    std::vector<std::string> calls;

    static std::string list(const int32_t *v, int16_t n)
    {
        // Joins n values with commas and no spaces: 1, -2, 3 gives 1,-2,3, and n of 0 gives an
        // empty text.
        std::ostringstream s;
        for (int i = 0; i < n; ++i)
            s << (i ? "," : "") << v[i];
        return s.str();
    }
    int DeletePoint(const char *v, int16_t p) override
    {
        return log("DeletePoint " + std::string(v) + " " + std::to_string(p));
    }
    int DefineVector(uint8_t g, const char *v, int16_t d) override
    {
        // The group is a character code: 65 is written as A, where to_string would give 65.
        return log("DefineVector " + std::string(1, char(g)) + " " + v + " " + std::to_string(d));
    }
    int JawMetric(int16_t mm) override { return log("JawMetric " + std::to_string(mm)); }
    int MoveTorque(const int32_t *pwm, int16_t n) override
    {
        return log("MoveTorque " + list(pwm, n));
    }
    int SetEncoders(const char *v, int16_t p, const int32_t *values, int16_t n,
                    int32_t type) override
    {
        return log("SetEncoders " + std::string(v) + " " + std::to_string(p) + " " + list(values, n)
                   + " " + std::to_string(type));
    }
    int Speed(uint8_t g, int32_t pc) override
    {
        return log("Speed " + std::string(1, char(g)) + " " + std::to_string(pc));
    }
    int MoveJoint(const char *v, int16_t p, const char *vb, int16_t pb) override
    {
        // A null second vector is written as a dash, since a null pointer must not be added to a
        // string.
        return log("MoveJoint " + std::string(v) + " " + std::to_string(p) + " " + (vb ? vb : "-")
                   + " " + std::to_string(pb));
    }
    int Control(uint8_t g, int32_t turn) override
    {
        return log("Control " + std::string(1, char(g)) + " " + std::to_string(turn));
    }
    int ShowTorque(uint8_t axis, DriverCallback) override
    {
        // The axis is written as a number. The callback is neither recorded nor called, so tests
        // pass in torque values themselves.
        return log("ShowTorque " + std::to_string(axis));
    }
    int CloseTorque() override { return log("CloseTorque"); }
    int CloseHomeSwitches() override { return log("CloseHomeSwitches"); }

private:
    int log(const std::string &line)
    {
        // Keeps the calls in order until a test clears them. Each call returns 1, so a window sees
        // the same result whatever it asks.
        calls.push_back(line);
        return 1;
    }
};
