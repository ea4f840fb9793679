#pragma once
// Registers the dialogs of the program-flow, text, input/output, variable and
// parameter commands with the command-dialog dispatcher.
class ProgramServices;

void RegisterFlowAndIoDialogs(ProgramServices &services);
