#include "programs/CommandDialog.h"

#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"
#include "platform/ui/TypedValidator.h"
#include "programs/ProgramHost.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QLineEdit>
#include <QValidator>

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace {

class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // Letter by letter as the program's code has it: QString's own rules
        // turn ß into SS and µ into a capital the code has not got.
        input = platform::UpperCase1252(input);
        return Acceptable;
    }
};

long NumberOf(const std::string &text) { return std::strtol(text.c_str(), nullptr, 10); }

constexpr const char *kTakesNumbers = "takesNumbers";

bool IsAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

CommandDialog::CommandDialog(ProgramLine *copy, QWidget *parent)
    : QDialog(parent)
    , m_copy(copy)
{}

void CommandDialog::accept()
{
    // A number in the digits of another script is read as the one reading of
    // typed numbers reads it and shown and written in ASCII digits; the
    // dialog's own checks and the program then read it as it was typed.
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        if (!edit->isVisibleTo(this) || !edit->isEnabled()
            || !edit->property(kTakesNumbers).toBool() || IsAscii(edit->text()))
            continue;
        const platform::typed::Integer number =
            platform::typed::ReadInteger(edit->text(), INT32_MIN, INT32_MAX);
        if (number.fault == platform::typed::Fault::OutOfRange) {
            AppMessageBox(platform::typed::Why(number, "The number", INT32_MIN, INT32_MAX),
                          g_iniService ? g_iniService->GetApplicationName() : std::string(),
                          BoxIcon::Stop);
            edit->setFocus();
            return;
        }
        if (number.ok())
            edit->setText(QString::number(number.value));
    }
    // What the fields hold is stored in Windows-1252: a letter the code page
    // lacks, or a control character, is refused by name here, once for every
    // command dialog, not stored as '?'.
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        if (!edit->isVisibleTo(this) || !edit->isEnabled())
            continue;
        // A number field is read by the one reading of typed numbers, which
        // takes digits of every script.
        if (dynamic_cast<const platform::ui::TypedValidator *>(edit->validator()))
            continue;
        const platform::typed::Name name =
            platform::typed::ReadName(edit->text(), size_t(edit->text().size()) * 2 + 1);
        if (name.fault == platform::typed::Fault::Letter
            || name.fault == platform::typed::Fault::Control) {
            AppMessageBox(platform::typed::Why(name, "The text", 0),
                          g_iniService ? g_iniService->GetApplicationName() : std::string(),
                          BoxIcon::Stop);
            edit->setFocus();
            return;
        }
    }
    if (!OnOK())
        return;
    QDialog::accept();
}

void CommandDialog::WriteParameter(ProgramLine &line, int n, const std::string &text, Width width)
{
    const size_t limit = width == Short32 ? 32 : 127;
    line.SetParameter(n, text.substr(0, limit));
}

std::string CommandDialog::RemoveSpaces(const std::string &text)
{
    std::string result;
    for (char c : text)
        if (c != ' ')
            result += c;
    return result;
}

void CommandDialog::MakeUpperCase(QLineEdit *edit)
{
    if (edit)
        edit->setValidator(new UpperCaseValidator(edit));
}

void CommandDialog::MakeUpperCase(QComboBox *combo)
{
    if (combo && combo->lineEdit())
        combo->lineEdit()->setValidator(new UpperCaseValidator(combo));
}

void CommandDialog::TakesNumbers(QLineEdit *edit)
{
    if (edit)
        edit->setProperty(kTakesNumbers, true);
}

void CommandDialog::TakesNumbers(QComboBox *combo)
{
    if (combo && combo->lineEdit())
        combo->lineEdit()->setProperty(kTakesNumbers, true);
}

void CommandDialog::AppendOperator(QLineEdit *expression, const std::string &op)
{
    if (expression)
        expression->setText(expression->text() + platform::FromCp1252(" " + op + " "));
}

std::vector<std::string> CommandDialog::PositionNumbers(const ProgramHost &host, const char *vector)
{
    std::vector<std::string> numbers;
    int16_t point = 0;
    int16_t next = 0;
    // The driver hands out its points in its own order; a bound keeps a
    // confused driver from looping.
    for (int guard = 0; guard < 100000 && host.nextPoint(vector, point, &next); ++guard) {
        numbers.push_back(std::to_string(next));
        point = next;
    }
    return numbers;
}

std::vector<std::string> CommandDialog::MergePositions(std::vector<std::string> a,
                                                       const std::vector<std::string> &b)
{
    for (const std::string &number : b) {
        if (std::find(a.begin(), a.end(), number) != a.end())
            continue;
        const long value = NumberOf(number);
        auto at = std::find_if(a.begin(), a.end(),
                               [&](const std::string &s) { return NumberOf(s) > value; });
        a.insert(at, number);
    }
    return a;
}

std::vector<std::string> CommandDialog::NumberList(int count)
{
    std::vector<std::string> list;
    for (int i = 1; i <= count; ++i)
        list.push_back(std::to_string(i));
    return list;
}

std::vector<std::string> CommandDialog::SubroutineNames(const ProgramLineList &mainProgram)
{
    std::vector<std::string> names;
    for (const ProgramLine &line : mainProgram)
        if (line.code == 51)
            names.push_back(line.Parameter(0));
    return names;
}

std::vector<std::string> CommandDialog::ParameterSets(const std::string &userParameterFolder)
{
    std::vector<std::string> sets;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(userParameterFolder, error)) {
        if (!entry.is_directory())
            continue;
        const std::string name = entry.path().filename().string();
        if (name != "$BACKUP" && name != "$CURRENT")
            sets.push_back(name);
    }
    std::sort(sets.begin(), sets.end());
    return sets;
}

std::vector<std::string> CommandDialog::ComparisonOperators()
{
    return {"==", "<>", ">", ">=", "<", "<="};
}

void CommandDialog::SetTexts(const char *section, const DialogTextEntry *table)
{
    if (g_iniService)
        g_iniService->SetDialogTexts(this, section, table);
}

void CommandDialog::ShowCheckMessage(const char *section, const char *key)
{
    const std::string text = g_iniService ? g_iniService->GetText(section, key) : key;
    const std::string title = g_iniService ? g_iniService->GetApplicationName() : "";
    AppMessageBox(text, title, BoxIcon::None);
}
