/*
 * Edits a print line: its text and where the text goes. The constructor picks the radio through
 * Radio() from the command code, and OnOK works the code out again from the radio's position.
 * Before that, OnOK passes the text through ConvertQuoted and checks its length, so a refused text
 * leaves the line untouched.
 */
#include "programs/DlgPrint.h"

#include "platform/core/Cp1252.h"
#include "programs/ParameterEvaluation.h"
#include "services/INIFileService.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cctype>

namespace {

constexpr int16_t kFirstCode = 66; // PrintToScreen; then the log, then both
// Longer than what can be stored, so OnOK has to check the length itself.
constexpr int kTypedLength = 511;  // [characters] the field takes
constexpr int kStoredLength = 127; // [characters] the parameter holds

} // namespace

CDlgPrint::CDlgPrint(ProgramLine *copy, QWidget *parent)
    : CommandDialog(copy, parent)
{
    auto *layout = new QVBoxLayout(this);
    QLabel *label = dlgkit::Label(this, IdTextLabel);
    m_text = dlgkit::Edit(this, IdText, false);
    m_text->setMaxLength(kTypedLength);
    m_text->setMinimumWidth(420);
    label->setBuddy(m_text);
    layout->addWidget(label);
    layout->addWidget(m_text);
    auto *group = new QGroupBox(this);
    // The group box carries its id as the other controls do, so that its title is found among the
    // language texts.
    group->setProperty("controlId", IdPrintTo);
    auto *radios = new QHBoxLayout(group);
    const int ids[3] = {IdScreen, IdLog, IdScreenLog};
    for (int i = 0; i < 3; ++i) {
        m_radios[i] = dlgkit::Radio(group, ids[i]);
        radios->addWidget(m_radios[i]);
    }
    radios->addStretch(1);
    layout->addWidget(group);
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {{IdTextLabel, "Text"},  {IdScreen, "Screen"},
                                             {IdLog, "LogFile"},     {IdScreenLog, "ScreenLog"},
                                             {IdPrintTo, "PrintTo"}, {0, nullptr}};
    SetTexts("PrintDialog", kTexts);
    QRadioButton *chosen = copy ? Radio(copy->code) : nullptr;
    (chosen ? chosen : m_radios[0])->setChecked(true);
    if (copy)
        dlgkit::SetText(m_text, copy->Parameter(0));
    m_text->setFocus();
}

// Code 66 gives the first radio and 68 the third; other codes give null, and the constructor then
// falls back to the first.
QRadioButton *CDlgPrint::Radio(int16_t code) const
{
    const int index = code - kFirstCode;
    return index >= 0 && index < 3 ? m_radios[index] : nullptr;
}

// The quotes themselves stay in the text: Part 'ab' ok becomes Part 'AB' ok. Each quote flips the
// state, so an odd number of them leaves it open and the result is false.
bool CDlgPrint::ConvertQuoted(const std::string &text, std::string &converted)
{
    converted.clear();
    bool quoted = false;
    for (char c : text) {
        if (c == '\'')
            quoted = !quoted;
        else if (quoted)
            c = char(platform::UpperCase1252(static_cast<unsigned char>(c)));
        converted += c;
    }
    return !quoted;
}

bool CDlgPrint::OnOK()
{
    // A character the program cannot store was refused, naming it, before
    // OnOK (CommandDialog::accept).
    const std::string typed = dlgkit::Text(m_text);
    std::string converted;
    if (!ConvertQuoted(typed, converted)) {
        dlgkit::ShowMessage(
            FormatLanguageText(dlgkit::LanguageText("ApplicationStrings", "SyntErr"), {typed}));
        return false;
    }
    // The parameter holds 127 characters; a longer text is refused rather
    // than printed cut short.
    if (converted.size() > size_t(kStoredLength)) {
        dlgkit::ShowMessage(FormatLanguageText(dlgkit::LanguageText("PrintDialog", "TooLong"),
                                               {int64_t(kStoredLength)}));
        return false;
    }
    // Shows the user the capitals that are about to be stored.
    dlgkit::SetText(m_text, converted);
    ProgramLine *line = Copy();
    if (!line)
        return true;
    for (int i = 0; i < 3; ++i)
        if (m_radios[i]->isChecked())
            line->code = int16_t(kFirstCode + i);
    WriteParameter(*line, 0, converted, Whole);
    line->count = 1;
    return true;
}
