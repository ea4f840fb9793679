// The plan that decides whether a write step of the file layer fails.
#include "platform/files/FileFaults.h"

#include <atomic>
#include <cerrno>

namespace files {

namespace {
std::atomic<FaultPlan *> g_plan{nullptr};
} // namespace

void SetFaultPlan(FaultPlan *plan)
{
    g_plan.store(plan, std::memory_order_release);
}

int InjectedFault(FileStep step, const std::string &path)
{
    FaultPlan *plan = g_plan.load(std::memory_order_acquire);
    if (!plan)
        return 0;
    const int error = plan->Decide(step, path);
    if (error != 0)
        errno = error;
    return error;
}

const char *FileStepName(FileStep step)
{
    switch (step) {
    case FileStep::OpenForWrite: return "open for write";
    case FileStep::Write: return "write";
    case FileStep::Sync: return "sync";
    case FileStep::Rename: return "rename";
    case FileStep::Remove: return "remove";
    case FileStep::MakeFolder: return "make folder";
    case FileStep::Link: return "link";
    }
    return "?";
}

} // namespace files
