#include "programs/CommandDialog.h"

#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"
#include "platform/ui/TypedValidator.h"
#include "programs/ProgramHost.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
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
// The characters the parameter that a limited field writes holds.
constexpr const char *kStoredWidth = "storedWidth";

// Qt cuts a pasted or dropped text to the field's maximum without a word;
// the limited field is widened first, so that the text stays whole and OK
// refuses it by name.
class WholeInsert : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (!edit)
            return false;
        qsizetype adding = 0;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
                adding = QGuiApplication::clipboard()->text(QClipboard::Clipboard).size();
            break;
        case QEvent::ContextMenu: // for its Paste entry
            adding = QGuiApplication::clipboard()->text(QClipboard::Clipboard).size();
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton)
                adding = QGuiApplication::clipboard()->text(QClipboard::Selection).size();
            break;
        case QEvent::Drop:
            if (const QMimeData *data = static_cast<QDropEvent *>(event)->mimeData())
                adding = data->text().size();
            break;
        default:
            break;
        }
        if (adding > 0)
            CommandDialog::MakeRoom(edit, edit->text().size() + adding);
        return false;
    }
};

// A long text shown in a box: its start is enough to find it.
std::string Quoted(const std::string &text)
{
    constexpr size_t kShown = 48; // [characters]
    return "\"" + (text.size() > kShown ? text.substr(0, kShown) + "..." : text) + "\"";
}

void RefuseTooLong(const std::string &text, size_t width)
{
    platform::typed::Name reading;
    reading.fault = platform::typed::Fault::TooLong;
    AppMessageBox(platform::typed::Why(reading, ("The text " + Quoted(text)).c_str(), width),
                  g_iniService ? g_iniService->GetApplicationName() : std::string(),
                  BoxIcon::Stop);
}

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
    // A text longer than its parameter holds would be stored cut: another
    // condition, label or value than the one shown.
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        const int width = edit->property(kStoredWidth).toInt();
        if (width <= 0 || !edit->isVisibleTo(this) || !edit->isEnabled())
            continue;
        const std::string text = platform::ToCp1252(edit->text());
        if (text.size() <= size_t(width))
            continue;
        RefuseTooLong(text, size_t(width));
        edit->setFocus();
        edit->setSelection(width, int(edit->text().size()) - width); // what does not fit
        return;
    }
    const ProgramLine before = m_copy ? *m_copy : ProgramLine();
    m_tooLong.clear();
    m_tooLongWidth = 0;
    if (!OnOK())
        return;
    // A text the fields do not hold themselves (a list entry, a text the
    // dialog puts together): nothing is written cut.
    if (m_tooLongWidth > 0) {
        if (m_copy)
            *m_copy = before;
        RefuseTooLong(m_tooLong, m_tooLongWidth);
        return;
    }
    QDialog::accept();
}

void CommandDialog::StoreParameter(ProgramLine &line, int n, const std::string &text, Width width)
{
    line.SetParameter(n, text.substr(0, Capacity(width)));
}

void CommandDialog::WriteParameter(ProgramLine &line, int n, const std::string &text, Width width)
{
    if (text.size() > Capacity(width) && m_tooLongWidth == 0) {
        m_tooLong = text;
        m_tooLongWidth = Capacity(width);
    }
    StoreParameter(line, n, text, width);
}

void CommandDialog::LimitTo(QLineEdit *edit, Width width)
{
    if (!edit)
        return;
    if (!edit->property(kStoredWidth).isValid())
        edit->installEventFilter(new WholeInsert(edit));
    const int capacity = int(Capacity(width));
    edit->setProperty(kStoredWidth, capacity);
    edit->setMaxLength(std::max(capacity, int(edit->text().size())));
}

void CommandDialog::LimitTo(QComboBox *combo, Width width)
{
    if (combo && combo->lineEdit())
        LimitTo(combo->lineEdit(), width);
}

void CommandDialog::MakeRoom(QLineEdit *edit, qsizetype length)
{
    constexpr qsizetype kMost = 32767; // what a line edit takes at all
    if (!edit || !edit->property(kStoredWidth).isValid() || edit->maxLength() >= length)
        return;
    // A new maximum sets the text anew, which drops the selection that a
    // paste is to replace.
    const int start = edit->selectionStart();
    const int selected = int(edit->selectedText().size());
    const int cursor = edit->cursorPosition();
    edit->setMaxLength(int(std::min(length, kMost)));
    if (selected > 0)
        edit->setSelection(cursor == start ? start + selected : start,
                           cursor == start ? -selected : selected);
    else
        edit->setCursorPosition(cursor);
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
    if (!expression)
        return;
    const QString text = expression->text() + platform::FromCp1252(" " + op + " ");
    MakeRoom(expression, text.size());
    expression->setText(text);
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
