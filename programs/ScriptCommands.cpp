#include "programs/LineExecutor.h"
#include "programs/ProgramView.h"

int CProgramView::ExecuteScripting(ProgramLine &line)
{
    return Todo(line, lineexec::HandlerName(lineexec::Family::Scripting));
}
