#pragma once
// The write steps of the file layer, and a plan that tests set to make one of
// them fail as a full, broken or read-only disk would. The shipped programs set
// no plan: each step then asks one null pointer and goes on.
#include <string>

namespace files {

enum class FileStep {
    OpenForWrite, // a new or temporary file made or opened to be written
    Write,
    Sync,
    Rename,
    Remove,
    MakeFolder,
    Link, // a second name for a file that is there
};

// What a test decides for each step: an errno to fail it with, or 0.
class FaultPlan
{
public:
    virtual ~FaultPlan() = default;
    virtual int Decide(FileStep step, const std::string &path) = 0;
};

// The plan in force (null: none). Set and cleared by tests only, while no
// save is under way.
void SetFaultPlan(FaultPlan *plan);

// 0 to go on; else the errno that the step fails with (and errno is set to it).
int InjectedFault(FileStep step, const std::string &path);

const char *FileStepName(FileStep step);

} // namespace files
