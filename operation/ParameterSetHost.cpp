/*
 * Builds the host through which the parameter sets reach their folder, the settings service and
 * the message box. The function only fills in closures; each looks at g_iniService when it is
 * called, so the host may be made before the service exists, and without the service each has a
 * fallback answer.
 */
#include "operation/ParameterSetHost.h"

#include "platform/core/MessageBoxService.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "services/INIFileService.h"

ParameterSetHost ApplicationParameterSetHost(const std::string &parameterFolder)
{
    ParameterSetHost host;
    // The folder name is captured by value because the closure outlives the reference passed in. A
    // given folder wins and needs no service.
    host.folder = [parameterFolder] {
        // The stored folder name may differ in case from the one on disk.
        if (!parameterFolder.empty())
            return paths::AddSlash(paths::FindExisting(parameterFolder));
        return g_iniService ? paths::AddSlash(paths::FindExisting(g_iniService->GetRobotParameterFolder()))
                            : std::string();
    };
    host.fileName = [](int tab, std::string &name) {
        char buffer[300] = {};
        if (!g_iniService || !g_iniService->GetRobotIniFileName(tab, buffer, sizeof buffer))
            return false;
        name = buffer;
        return true;
    };
    host.fullAccess = [] {
        // Asked at each call; a missing key counts as 0, so full access has to be switched on.
        return g_iniService
               && ini::ReadInt("GENERAL", "ParamAccess", 0, g_iniService->GetMainIniPath()) != 0;
    };
    host.description = [](int tab, const std::string &key) {
        if (!g_iniService)
            return key;
        return ini::ReadString(g_iniService->GetParameterTextFile(),
                               tab == 0 ? "ROBOTPARAM" : "AXISPARAM", key,
                               "Parameters. String not found");
    };
    host.text = [](const char *section, const char *key) {
        return g_iniService ? g_iniService->GetText(section, key) : std::string(key);
    };
    host.report = [](const std::string &text) {
        platform::MessageBox(g_iniService ? g_iniService->GetApplicationName() : std::string(),
                             text, platform::BoxIcon::Stop);
    };
    return host;
}
