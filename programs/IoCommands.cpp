#include "programs/LineExecutor.h"
#include "programs/ProgramView.h"

int CProgramView::ExecuteInputsOutputs(ProgramLine &line)
{
    return Todo(line, lineexec::HandlerName(lineexec::Family::InputsOutputs));
}
