#include "programs/LineExecutor.h"
#include "programs/ProgramView.h"

int CProgramView::ExecutePositions(ProgramLine &line)
{
    return Todo(line, lineexec::HandlerName(lineexec::Family::Positions));
}
