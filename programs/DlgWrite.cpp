/*
 * Edits a line made of a text, parameter 0, and a scale from 1 to 10, parameter 1. The constructor
 * loads both, with a default scale where none is stored. OnOK checks the text first and touches
 * the line only when it is accepted, so a refused text leaves the line unchanged.
 */
#include "programs/DlgWrite.h"

#include "programs/ParameterEvaluation.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

constexpr int kScales = 10;
constexpr int kDefaultScale = 5;
constexpr int kStoredLength = 127; // [characters] the parameter holds

} // namespace

CDlgWrite::CDlgWrite(ProgramLine *copy, QWidget *parent)
    : CommandDialog(copy, parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    QLabel *textLabel = dlgkit::Label(this, IdTextLabel);
    m_text = dlgkit::Edit(this, IdText, true);
    m_text->setMinimumWidth(320);
    QLabel *scaleLabel = dlgkit::Label(this, IdScaleLabel);
    m_scale = dlgkit::Combo(this, IdScale, false, false);
    dlgkit::Fill(m_scale, NumberList(kScales));
    textLabel->setBuddy(m_text);
    scaleLabel->setBuddy(m_scale);
    grid->addWidget(textLabel, 0, 0);
    grid->addWidget(m_text, 0, 1);
    grid->addWidget(scaleLabel, 1, 0);
    grid->addWidget(m_scale, 1, 1, Qt::AlignLeft);
    layout->addLayout(grid);
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {
        {IdTextLabel, "TextTxt"}, {IdScaleLabel, "ScaleTxt"}, {0, nullptr}};
    SetTexts("WriteDialog", kTexts);
    int scale = kDefaultScale;
    if (copy) {
        dlgkit::SetText(m_text, copy->Parameter(0));
        const std::string stored = copy->Parameter(1);
        // An empty parameter keeps the default of 5, which selects index 4. A text without leading
        // digits is read as 0 by strtol, lies outside 1 to 10 and so selects nothing.
        if (!stored.empty())
            scale = int(std::strtol(stored.c_str(), nullptr, 10));
    }
    // A scale outside the list chooses no entry.
    m_scale->setCurrentIndex(scale >= 1 && scale <= kScales ? scale - 1 : -1);
    m_text->setFocus();
}

bool CDlgWrite::OnOK()
{
    const std::string text = dlgkit::Text(m_text);
    if (text.empty()) {
        // The section's message, in a 64-byte text.
        dlgkit::ShowMessage(dlgkit::LanguageText("WriteDialog", "UndefText").substr(0, 63));
        // Returning false reports that the input was not taken over; the line has not been written
        // at this point.
        return false;
    }
    // The parameter holds 127 characters; a longer text is refused rather
    // than written cut short.
    if (text.size() > size_t(kStoredLength)) {
        dlgkit::ShowMessage(FormatLanguageText(dlgkit::LanguageText("WriteDialog", "TooLong"),
                                               {int64_t(kStoredLength)}));
        return false;
    }
    ProgramLine *line = Copy();
    if (!line)
        return true;
    WriteParameter(*line, 0, text, Whole);
    // List positions start at 0 and scales at 1, so index 4 is stored as "5". With no entry chosen
    // the index is -1 and "0" is stored, which again selects nothing when the line is reopened.
    WriteParameter(*line, 1, std::to_string(m_scale->currentIndex() + 1), Short32);
    line->count = 2;
    return true;
}
