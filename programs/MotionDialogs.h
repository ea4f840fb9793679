#pragma once
// The motion, teach-position, wait-condition and run-subroutine dialogs
// register with the command-dialog dispatcher here.

void RegisterMotionDialogs();
