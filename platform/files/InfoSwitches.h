#pragma once
// --help and --version, answered on standard output before a program makes its
// application: they start nothing and need no display.

namespace platform {

// -1 when neither switch is among the arguments; otherwise prints the usage
// (--help) or "<name> <version>" (--version) and returns the exit code, 0.
int AnswerInfoSwitches(int argc, char **argv, const char *name, const char *usage);

} // namespace platform
