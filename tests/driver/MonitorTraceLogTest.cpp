// Where the monitor's trace lines go when the log is kept in the temporary
// folder and neither TMP nor TEMP names one.
#include "driver/TraceLog.h"

#include "DriverTestSupport.h"

#include <cstdlib>

namespace {

TEST(MonitorTraceLog, TemporaryFolderFallsBackToTheSystemOne)
{
    TempFolder temp;
    const char *savedTmp = std::getenv("TMP");
    const char *savedTemp = std::getenv("TEMP");
    const std::string tmp = savedTmp ? savedTmp : "";
    const std::string tempVar = savedTemp ? savedTemp : "";
    const char *savedTmpDir = std::getenv("TMPDIR");
    const std::string tmpDir = savedTmpDir ? savedTmpDir : "";
    ::unsetenv("TMP");
    ::unsetenv("TEMP");
    ::setenv("TMPDIR", temp.path().c_str(), 1);

    driver::TraceLog log;
    ASSERT_EQ(log.Open("monitor.log", driver::TraceLog::InTempFolder, 0, 10), 0);
    log.Write("Notification. End of Robot movement", 3);
    log.Close();
    // Not relative to the current folder: in the system's temporary folder.
    EXPECT_EQ(fs::path(log.GetPath()).parent_path(), fs::path(temp.path()).parent_path());
    EXPECT_TRUE(fs::exists(temp.path() + "monitor.log"));

    if (savedTmp)
        ::setenv("TMP", tmp.c_str(), 1);
    if (savedTemp)
        ::setenv("TEMP", tempVar.c_str(), 1);
    if (savedTmpDir)
        ::setenv("TMPDIR", tmpDir.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

} // namespace
