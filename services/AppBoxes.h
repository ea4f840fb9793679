#pragma once
// Message boxes of the main program, through the platform's message-box service.
#include <string>

enum class BoxIcon { None, Stop, Question, Warning, Information };

// Button sets and answers keep the numbers the rest of the program uses.
enum BoxButtons { kBoxOk = 0, kBoxOkCancel = 1, kBoxYesNoCancel = 3, kBoxYesNo = 4 };
enum BoxAnswer { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

int AppMessageBox(const std::string &text, const std::string &title, BoxIcon icon,
                  int buttons = kBoxOk);
