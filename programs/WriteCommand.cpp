// The Write line: the text expanded into a generated program and the driver's
// character points, then run in a task window of its own vectors.
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramDriver.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/WriteExpansion.h"

#include <cstdlib>

namespace {
constexpr int16_t kOffLineMode = 3;
constexpr int16_t kWriteDimension = 6;
constexpr int kRunOneCycle = 5;
} // namespace

int CProgramView::WriteText(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    const std::string text = line.Parameter(0);
    const int16_t scale = int16_t(std::atoi(line.Parameter(1).c_str()));
    const auto cannotWrite = [this, &text] {
        Beep();
        ShowErrorBox(FormatLanguageText(Text("ApplicationStrings", "CannotWrText"), {text}), false);
        return 0;
    };

    // The welding output's variable is read in the main program's view.
    CProgramView *mainView = m_services.GetProgramView();
    const writetext::Evaluate evaluate = [mainView](const std::string &name, int32_t *value) {
        return mainView && mainView->EvaluateParameter(name, value, false) != 0;
    };
    ProgramLineList lines;
    std::vector<WriteStruct> chars;
    std::string unset;
    if (!writetext::ExpandWriteText(text, scale, m_services.Settings(), evaluate, lines, chars,
                                    &unset)) {
        // The program must set the welding output's number first: say so,
        // or the user hunts for a fault in the text.
        if (!unset.empty()) {
            Beep();
            ShowErrorBox(FormatLanguageText(Text("ApplicationStrings", "WrTextOutputUnset"),
                                            {text, unset}),
                         false);
            return 0;
        }
        return cannotWrite();
    }

    ProgramDriver &driver = m_services.Driver();
    if (driver.GetMode() == kOffLineMode) {
        PostContinue();
        return 1;
    }
    ProgramHost &host = m_services.Host();
    host.defineVectors(writetext::kVectorA, writetext::kVectorB);
    if (!driver.BuildPositForWrite(scale, chars.data(), int32_t(chars.size()), writetext::kVectorA,
                                   kWriteDimension))
        return cannotWrite();

    // The text is written once, whatever this view's run mode; the end of
    // the written program moves this view on to its next line.
    const std::string name = Text("ApplicationStrings", "SubWrite") + text;
    m_services.SetTaskCaller(this);
    const int started = host.runSubProgram(kRunOneCycle, name, writetext::kVectorPrefix, lines);
    m_services.TakeTaskCaller();
    if (!started) {
        Beep();
        return 0;
    }
    return 1;
}
