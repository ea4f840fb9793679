/*
 * Runs one text field in two modes, chosen by the constructor. Over a program line, the line's
 * code picks a row of kRows, which supplies the language section, the width limit and whether an
 * empty text is refused; the field is loaded from parameter 0 and OK writes it back there. With no
 * line, the caller sets section, number and text and reads Text() after OK, which then checks the
 * text just when a name length was set. Both modes share Build() for the controls and
 * ShowSectionTexts() for the labels and the refusal message.
 */
#include "programs/DlgEdit1.h"

#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"
#include "platform/ui/TypedValidator.h"
#include "programs/ParameterEvaluation.h"
#include "services/INIFileService.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The width serves twice, as the field's limit in the constructor and again for the write in OnOK,
// so typing and storing agree.
struct Edit1Row
{
    int16_t code;
    const char *section;
    CommandDialog::Width width;
    bool emptyRefused;
};

// A code with no row here gets a dialog without texts, and OK leaves its line unchanged.
const Edit1Row kRows[] = {
    {16, "JawDialog", CommandDialog::Long127, false},
    {18, "RecordPosDialog", CommandDialog::Short32, false},
    {19, "SetAxisDialog", CommandDialog::Long127, false},
    {27, "StopConvDialog", CommandDialog::Short32, false},
    {42, "WaitDialog", CommandDialog::Long127, true},
    {51, "SetSubrDialog", CommandDialog::Long127, false},
    {53, "CallSubrDialog", CommandDialog::Long127, false},
    {62, "LabelDialog", CommandDialog::Short32, false},
    {71, "SnapDialog", CommandDialog::Short32, false},
    {91, "AddScriptDialog", CommandDialog::Short32, true},
    {200, "StartJobDialog", CommandDialog::Long127, true},
    {201, "JobWaitDialog", CommandDialog::Long127, true},
};

// The result points into the static table, so it stays valid; it is null for an unknown code,
// which callers must check.
const Edit1Row *RowOf(int16_t code)
{
    for (const Edit1Row &row : kRows)
        if (row.code == code)
            return &row;
    return nullptr;
}

} // namespace

CDlgEdit1::CDlgEdit1(ProgramLine *copy, QWidget *parent, const DialogEnvironment &env)
    : CommandDialog(copy, parent)
{
    Build();
    // The controls are built before this test, so the accessors work even when there is no row.
    const Edit1Row *row = copy ? RowOf(copy->code) : nullptr;
    if (!row)
        return; // no section: no texts and the line is not read
    // Must be set first: ShowSectionTexts() and the Str2 lookup below both read m_section.
    m_section = row->section;
    ShowSectionTexts();
    LimitTo(m_edit, row->width);
    // Jaw, Record Position, Set Axis, Stop Conveyor, Wait and Snap take a number
    // (or a variable); the others a name or a text.
    for (int16_t code : {16, 18, 19, 27, 42, 71})
        if (row->code == code)
            TakesNumbers(m_edit);
    // The Jaw section's Str2 is a format that takes env.rangeMM. It is filled in after
    // ShowSectionTexts(), which would otherwise put the raw format back.
    if (row->code == 16) {
        m_str2->setText(platform::FromCp1252(FormatLanguageText(
            dlgkit::LanguageText(m_section.c_str(), "Str2"), {int64_t(env.rangeMM)})));
    } else if (row->code == 53) {
        m_example->setText("SCRIPT.MY_SUBROUTINE( 2, 4, 5 )");
    }
    // Loaded after LimitTo, because SetText makes room for a stored text longer than the limit.
    dlgkit::SetText(m_edit, copy->Parameter(0));
    TidyLabels();
}

// The base gets no line, and OnOK tells the prompt from a command by that.
CDlgEdit1::CDlgEdit1(QWidget *parent)
    : CommandDialog(nullptr, parent)
{
    Build();
}

void CDlgEdit1::Build()
{
    auto *layout = new QVBoxLayout(this);
    m_str1 = dlgkit::Label(this, IdStr1);
    m_edit = dlgkit::Edit(this, IdEdit, true);
    m_str2 = dlgkit::Label(this, IdStr2);
    m_example = dlgkit::Label(this, IdExample);
    // As buddy, the field gets the focus when the label's mnemonic key is pressed.
    m_str1->setBuddy(m_edit);
    layout->addWidget(m_str1);
    layout->addWidget(m_edit);
    layout->addWidget(m_str2);
    layout->addWidget(m_example);
    dlgkit::AddOkCancel(this, layout);
    m_edit->setMinimumWidth(320);
    m_edit->setFocus();
    // The labels are still blank here and so are hidden; code that changes a label text later has
    // to tidy again to show it.
    TidyLabels();
}

void CDlgEdit1::ShowSectionTexts()
{
    // The zero entry ends the list. The example label is not in it, since its text is set in the
    // constructor for code 53 alone.
    static const DialogTextEntry kTexts[] = {{IdStr1, "Str1"}, {IdStr2, "Str2"}, {0, nullptr}};
    SetTexts(m_section.c_str(), kTexts);
    // The section's message for a refused empty text; 255 characters at most.
    m_error = dlgkit::LanguageText(m_section.c_str(), "Error").substr(0, 255);
}

void CDlgEdit1::TidyLabels()
{
    // A label whose text is a blank takes no room.
    for (QLabel *label : {m_str1, m_str2, m_example})
        label->setVisible(!label->text().trimmed().isEmpty());
}

// May be called before or after SetNumber: the number is kept in m_number and applied again at the
// end.
void CDlgEdit1::SetSection(const std::string &section)
{
    m_section = section;
    ShowSectionTexts();
    if (m_section == "GoToLine") {
        m_edit->setValidator(new platform::ui::TypedValidator(
            platform::ui::TypedValidator::Kind::Integer, false, 9, m_edit));
    }
    // Needed even when the number has not changed, because ShowSectionTexts() has just put the
    // unfilled format in the label.
    SetNumber(m_number);
}

// For sections other than "GoToLine" the number is stored but not shown.
void CDlgEdit1::SetNumber(int number)
{
    m_number = number;
    if (m_section == "GoToLine") {
        m_str1->setText(platform::FromCp1252(
            FormatLanguageText(dlgkit::LanguageText("GoToLine", "Str1"), {int64_t(m_number)})));
    }
    TidyLabels();
}

void CDlgEdit1::SetText(const std::string &text) { dlgkit::SetText(m_edit, text); }

std::string CDlgEdit1::Text() const { return dlgkit::Text(m_edit); }

QLabel *CDlgEdit1::Label(int id) const
{
    switch (id) {
    case IdStr1:
        return m_str1;
    case IdStr2:
        return m_str2;
    case IdExample:
        return m_example;
    default:
        return nullptr;
    }
}

bool CDlgEdit1::OnOK()
{
    ProgramLine *line = Copy();
    if (!line) {
        // The prompt only closes; its caller reads the text. A name it was
        // asked for is whole and not blank, not cut to fit afterwards.
        if (m_nameLength > 0) {
            // The message comes from the section, so a prompt with a name length needs SetSection
            // first or the box has no words.
            if (m_edit->text().trimmed().isEmpty()) {
                dlgkit::ShowMessage(m_error);
                return false;
            }
            const platform::typed::Name name =
                platform::typed::ReadName(m_edit->text(), size_t(m_nameLength));
            // With a length of 8, for example, a name of nine characters keeps the prompt open.
            if (name.fault == platform::typed::Fault::TooLong) {
                dlgkit::ShowMessage(platform::typed::Why(name, "The name", size_t(m_nameLength)));
                return false;
            }
        }
        return true;
    }
    const std::string text = Text();
    // A code without a row was never loaded into the field, so returning before the write keeps
    // its parameter from being replaced by an empty text.
    const Edit1Row *row = RowOf(line->code);
    if (!row)
        return true;
    // An empty field stops here for Wait (42), while for Label (62) the empty text is written.
    if (text.empty() && row->emptyRefused) {
        dlgkit::ShowMessage(m_error);
        return false;
    }
    WriteParameter(*line, 0, text, row->width);
    line->count = 1;
    return true;
}
