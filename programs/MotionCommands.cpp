#include "programs/LineExecutor.h"
#include "programs/ProgramView.h"

int CProgramView::ExecuteMotion(ProgramLine &line)
{
    return Todo(line, lineexec::HandlerName(lineexec::Family::Motion));
}
