/*
 * Checks the host that driver::Host() hands out once SetHost(nullptr) has left none installed: its
 * folders follow the running executable and XDG_DATA_HOME, and without an application it has no
 * main window, starts no timer and pumps no messages.
 */
#include "driver/DriverHost.h"

#include "driver/ZR700.h"
#include "DriverTestSupport.h"

TEST(DefaultDriverHost, FoldersAndNoMainWindowWithoutAnApplication)
{
    TempFolder temp;
    setenv("XDG_DATA_HOME", (temp.path() + "data").c_str(), 1);
    driver::SetHost(nullptr);
    driver::DriverHost &host = driver::Host();
    const std::string program = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(host.ProgramFolder(), program);
    EXPECT_EQ(host.ProgramBaseName(), "test_driver");
    // The driver is linked into this program, so its module is the program.
    EXPECT_EQ(host.ModuleFolder(), program);
    EXPECT_EQ(host.AppDataFolder(false), temp.path() + "data/");
    EXPECT_FALSE(host.HasMainWindow());
    EXPECT_EQ(host.StartTimer(50, [] {}), 0);
    EXPECT_EQ(MyPumpMessages(), 0);
    unsetenv("XDG_DATA_HOME");
}
