#pragma once
// The kill of a program of the scenarios at a step of its guarded save: the
// process ends by SIGKILL as it is about to rename a file of the project, or
// a save journal, for the nth time, and tells the test which file that was.
#include "LineChannel.h"

#include "platform/files/FileFaults.h"

#include <csignal>
#include <string>

#include <unistd.h>

namespace beside {

class KillAtGuardedRename final : public files::FaultPlan
{
public:
    KillAtGuardedRename(std::string projectFolder, int nth)
        : m_folder(std::move(projectFolder))
        , m_nth(nth)
    {
        if (!m_folder.empty() && m_folder.back() != '/')
            m_folder += '/';
    }
    int Decide(files::FileStep step, const std::string &path) override
    {
        if (step != files::FileStep::Rename || m_nth <= 0)
            return 0;
        const std::string name = path.substr(path.find_last_of('/') + 1);
        const bool guarded =
            path.compare(0, m_folder.size(), m_folder) == 0 || name.rfind(".SaveAs-", 0) == 0;
        if (guarded && ++m_seen == m_nth) {
            line_channel::Say("killed before renaming for " + path);
            ::kill(::getpid(), SIGKILL);
        }
        return 0;
    }

private:
    std::string m_folder;
    int m_nth;
    int m_seen = 0;
};

} // namespace beside
