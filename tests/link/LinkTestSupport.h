/*
 * Gives each test a link that is already connected to the controller simulator, over TCP or a
 * serial device as the test parameter says. SetUp starts the simulator first, because its port or
 * device path must be in the environment before the link connects, then opens, addresses and
 * connects the handle. Time-outs, pump hook and environment belong to the whole process, so
 * TearDown puts them back for the next test.
 */
#pragma once
// A link opened against the controller simulator over either transport.
#include "YaskawaSimulator.h"
#include "link/Tandrix32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace linktest {

enum class Transport { Tcp, Serial };

// GoogleTest appends this to the test name, so it must be unique per parameter and hold only
// letters, digits or underscores.
inline std::string transportName(const testing::TestParamInfo<Transport> &info)
{
    return info.param == Transport::Tcp ? "Tcp" : "Serial";
}

// Short time-outs keep the fault tests fast; the defaults stay as they are.
constexpr int kByteTimeoutMs = 300;   // [ms]
constexpr int kSocketWaitMs = 300;    // [ms]
constexpr int kDrainTimeoutMs = 1000; // [ms]

inline std::filesystem::path makeTempFolder()
{
    // mkdtemp writes the final name over the X's, so it needs a modifiable string. The caller
    // removes the folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "linktest-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
}

inline void writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    // Binary mode keeps every byte as given, and the temporary stream closes the file before the
    // function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline int64_t elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                 - since)
        .count();
}

class LinkFixture : public testing::TestWithParam<Transport>
{
protected:
    void SetUp() override
    {
        folder = makeTempFolder();
        Tandrix32SetTestTimeouts(kByteTimeoutMs, kSocketWaitMs, kDrainTimeoutMs);
        if (GetParam() == Transport::Tcp) {
            ASSERT_TRUE(sim.startServer());
            ::setenv("TANDRIX_PORT", std::to_string(sim.serverPort()).c_str(), 1);
            handle = BscOpen(folder.c_str(), TANDRIX_OPEN_ESERVER);
            ASSERT_GE(handle, 0);
            ASSERT_EQ(BscSetEServer(handle, "127.0.0.1"), 1);
        } else {
            ASSERT_TRUE(sim.startSerial());
            ::setenv("TANDRIX_COM3", sim.serialDevice().c_str(), 1);
            handle = BscOpen(folder.c_str(), TANDRIX_OPEN_SERIAL);
            ASSERT_GE(handle, 0);
            ASSERT_EQ(BscSetCom(handle, 3, 9600, 0, 8, 0), 1);
        }
        ASSERT_EQ(BscConnect(handle), 1);
    }

    void TearDown() override
    {
        // The hook goes first: its context may be a local of the test body, which no longer exists
        // when the link is closed below.
        Tandrix32SetPumpHook(nullptr, nullptr);
        // TearDown also runs after a failed assertion in SetUp, when the handle may still be -1.
        if (handle >= 0) {
            BscDisConnect(handle);
            BscClose(handle);
        }
        sim.stop();
        ::unsetenv("TANDRIX_PORT");
        ::unsetenv("TANDRIX_COM3");
        Tandrix32SetTestTimeouts(0, 0, 0);
        std::filesystem::remove_all(folder);
    }

    bool serial() const { return GetParam() == Transport::Serial; }

    peers::YaskawaSimulator sim;
    std::filesystem::path folder;
    short handle = -1;
};

} // namespace linktest
