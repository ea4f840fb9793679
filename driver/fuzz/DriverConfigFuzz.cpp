// Reads the driver's configuration from a copy of the shipped data folder in
// which each configuration file in turn is replaced by the input: the main
// settings, the controller settings, the robot configuration, the robot
// parameter file, an axis file and the peripheral devices. What is taken must
// stay inside the ranges that the rest of the driver indexes and divides by.
#include "driver/DriverConfig.h"
#include "driver/DriverHost.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Host final : public driver::DriverHost
{
public:
    bool HasMainWindow() override { return false; }
    void PumpMessages() override {}
    int64_t TickMs() override { return 0; }
    void SleepMs(int) override {}
    int StartTimer(int, std::function<void()>) override { return 0; }
    void StopTimer(int) override {}
    bool AskYesNo(const std::string &, const std::string &) override { return false; }
    void PostMessageBox(const std::string &, const std::string &) override {}
    std::string ModuleFolder() override { return root + "program/"; }
    std::string ProgramFolder() override { return root + "program/"; }
    std::string ProgramBaseName() override { return "kestrane"; }
    std::string AppDataFolder(bool) override { return root + "appdata/"; }

    std::string root;
};

struct Slot
{
    std::string path;
    std::string shipped;
};

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<Slot> &Slots()
{
    static std::vector<Slot> slots = [] {
        static Host host;
        char shm[] = "/dev/shm/configfuzz.XXXXXX";
        char tmp[] = "/tmp/configfuzz.XXXXXX";
        char *folder = access("/dev/shm", W_OK) == 0 ? shm : tmp;
        if (!mkdtemp(folder))
            std::abort();
        host.root = std::string(folder) + "/";
        const std::string data = host.root + "appdata/Halvornex/Tavmoren V10/";
        fs::create_directories(host.root + "program");
        fs::create_directories(data);
        fs::copy(KESTRANE_DRIVER_DATA, data, fs::copy_options::recursive);
        driver::SetHost(&host);
        std::vector<Slot> files;
        for (const char *name :
             {"KSTR.INI", "ZR700.INI", "MHJF_CONF.INI", "Par/MHJF/$DEFAULT/MHJF.INI",
              "Par/MHJF/$DEFAULT/MHJF_S.INI", "Par/MHJF/$DEFAULT/PERIPH.INI"})
            files.push_back({data + name, ReadFile(data + name)});
        return files;
    }();
    return slots;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::vector<Slot> &slots = Slots();
    for (size_t replaced = 0; replaced < slots.size(); ++replaced) {
        // Reading writes the current parameter set back: every file starts
        // as shipped.
        for (size_t i = 0; i < slots.size(); ++i)
            WriteFile(slots[i].path, i == replaced ? input : slots[i].shipped);
        driver::DriverConfig config;
        config.SetUpFolders();
        const int read = config.ReadConfiguration();
        if (config.ReadMainSettings() == 1) {
            if (config.NoOfAxis < 1 || config.NoOfAxis > 8 || config.NoDoF < 1
                || config.NoDoF > config.NoOfAxis || config.First_B < 1
                || config.First_B > config.NoOfAxis || config.PCPeriod < 1 || config.Monitoring < 1
                || config.VTLKPeriod <= 0)
                std::abort();
        }
        if (read == 1)
            config.ReadPeripheralDevices();
        config.ReadEndlessDeviceSpeeds();
        ConfigData summary;
        config.FillConfigData(summary);
        char names[9][16];
        config.FillPeripheralNames(names);
    }
    return 0;
}
