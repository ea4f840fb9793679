#pragma once
// What the random scenarios of both programs type: a table of hostile texts,
// typed letter by letter into a field of the open dialog or panel (pasted
// where a keyboard cannot type them), then Enter or one of the dialog's
// buttons; and the rules on what is stored afterwards: what the field
// showed, or nothing with a box.
#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace scenario::typing {

namespace fs = std::filesystem;

struct Hostile
{
    QString text;
    const char *name; // for the report
};

// Numbers past their type, digits of other scripts, letters outside
// Windows-1252, control characters, very long texts, blanks, the files'
// separators; and a few plain ones, so that accepted values are stored too.
inline const std::vector<Hostile> &Texts()
{
    static const std::vector<Hostile> texts = {
        {QStringLiteral("65536"), "65536"},
        {QStringLiteral("65538"), "65538"},
        {QStringLiteral("-65534"), "-65534"},
        {QStringLiteral("2147483648"), "2147483648"},
        {QStringLiteral("-32769"), "-32769"},
        {QString::fromUtf16(u"\u0665\u0660"), "Arabic-Indic 50"},
        {QString::fromUtf16(u"\uFF15\uFF10"), "fullwidth 50"},
        {QString::fromUtf16(u"\u03A9"), "Omega"},
        {QString::fromUtf16(u"\u4E2D"), "a Chinese letter"},
        {QString::fromUtf16(u"A\u03A9"), "A Omega"},
        {QString::fromUtf16(u"Ventil_\u03A9"), "Ventil_Omega"},
        {QStringLiteral("A\tB"), "A tab B"},
        {QStringLiteral("A\nB"), "A line break B"},
        {QStringLiteral("A\x01"
                        "B"),
         "A, control 01, B"},
        {QString(300, QLatin1Char('W')), "300 letters"},
        {QString(300, QLatin1Char('9')), "300 digits"},
        {QStringLiteral("   "), "blanks"},
        {QString(), "nothing"},
        {QStringLiteral("="), "="},
        {QStringLiteral("["), "["},
        {QStringLiteral("]"), "]"},
        {QStringLiteral(","), ","},
        {QStringLiteral("A=B"), "A=B"},
        {QStringLiteral("[X]"), "[X]"},
        {QStringLiteral("1,5"), "1,5"},
        {QString::fromUtf16(u"Zelle_\u00FC \u00E9"), "Zelle_u-umlaut e-acute"},
        {QStringLiteral("2"), "2"},
        {QStringLiteral("3"), "3"},
        {QStringLiteral("50"), "50"},
        {QStringLiteral("12.5"), "12.5"},
    };
    return texts;
}

inline const Hostile &TextOf(int pick) { return Texts()[size_t(pick) % Texts().size()]; }

inline bool HasControl(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// A grid's cells that the user edits in place.
inline std::vector<QTableWidgetItem *> EditableCells(const QTableWidget *grid)
{
    std::vector<QTableWidgetItem *> cells;
    if (grid->editTriggers() == QAbstractItemView::NoEditTriggers)
        return cells;
    for (int row = 0; row < grid->rowCount(); ++row)
        for (int column = 0; column < grid->columnCount(); ++column)
            if (QTableWidgetItem *item = grid->item(row, column);
                item && (item->flags() & Qt::ItemIsEditable) && (item->flags() & Qt::ItemIsEnabled)
                && !grid->isRowHidden(row) && !grid->isColumnHidden(column))
                cells.push_back(item);
    return cells;
}

// The fields a user can type into below root: line edits shown, enabled and
// not read-only, and grids with cells edited in place.
inline std::vector<QWidget *> Fields(const QWidget *root)
{
    std::vector<QWidget *> fields;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // A grid's open cell editor counts with its grid.
            bool inGrid = false;
            for (QWidget *p = w->parentWidget(); p && !inGrid; p = p->parentWidget())
                inGrid = qobject_cast<QTableWidget *>(p) != nullptr;
            if (!edit->isReadOnly() && !inGrid)
                fields.push_back(edit);
        } else if (auto *grid = qobject_cast<QTableWidget *>(w)) {
            if (!EditableCells(grid).empty())
                fields.push_back(grid);
        }
    }
    return fields;
}

// The fields of every window that is open, the main window's panels
// included, the main window's last: the application lists its windows in no
// fixed order, and a seed must pick the same field when it is replayed.
inline std::vector<QWidget *> OpenFields()
{
    std::vector<QWidget *> fields;
    QWidgetList windows = QApplication::topLevelWidgets();
    std::stable_partition(windows.begin(), windows.end(),
                          [](QWidget *w) { return !qobject_cast<QMainWindow *>(w); });
    for (QWidget *window : windows)
        if (window->isVisible()) {
            const std::vector<QWidget *> own = Fields(window);
            fields.insert(fields.end(), own.begin(), own.end());
        }
    return fields;
}

// The dialog or panel a field belongs to: its window, or the nearest widget
// with a title of its own inside the main window.
inline QWidget *PanelOf(QWidget *field)
{
    QWidget *w = field;
    while (w->parentWidget() && !w->isWindow() && w->windowTitle().isEmpty())
        w = w->parentWidget();
    return w;
}

// The boxes a scenario has met: its box answerer counts them, so that a
// typing sees a box come up under it.
inline int &BoxesMet()
{
    static int count = 0;
    return count;
}

// Clicks into the field and replaces its text: typed letter by letter, each
// key with its text as a keyboard sends it; pasted when it holds control
// characters, which no keyboard types. A box that comes up as a letter is
// typed takes the keyboard: the letters after it go to the box, not to the
// field.
inline void Type(QLineEdit *edit, const QString &text)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    if (HasControl(text)) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        return;
    }
    const int boxes = BoxesMet();
    for (QChar c : text) {
        if (BoxesMet() != boxes)
            break;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}

// What one typing did, for the report and the rules.
struct Typed
{
    std::string panel;  // the dialog's or panel's class
    std::string field;  // the field's control id, or its class and the text beside it
    std::string finish; // "Enter" or the button's text
    QString shown;      // the field's text when Enter or the button was pressed
};

// The windows whose buttons move the robot to what is typed in them, not
// to a stored position: Test Go's encoder counts, the Jog Control's jogs.
inline bool MovesAsTyped(const std::string &panel)
{
    return panel == "CGoTest" || panel == "CDlgMMove";
}

// Presses a dialog's button as the user does, and says which.
using Press = std::function<std::string()>;

// Types the text into the field numbered pick (of those below root, or of
// every open window when root is null), then calls beforeFinish (if any) and
// presses Enter in the field or one of its dialog's buttons (press, when
// given, presses the button). False when there is no field.
inline bool TypeAndFinish(QWidget *root, int pick, const QString &text, Typed &typed,
                          const std::function<void()> &beforeFinish = {}, const Press &press = {})
{
    const std::vector<QWidget *> fields = root ? Fields(root) : OpenFields();
    if (fields.empty())
        return false;
    QWidget *field = fields[size_t(pick) % fields.size()];
    QWidget *panel = PanelOf(field);
    typed.panel = panel->metaObject()->className();
    QPointer<QLineEdit> edit = qobject_cast<QLineEdit *>(field);
    if (auto *grid = qobject_cast<QTableWidget *>(field)) {
        // A cell opened for editing as a double click opens it.
        const std::vector<QTableWidgetItem *> cells = EditableCells(grid);
        QTableWidgetItem *cell = cells[size_t(pick / 3) % cells.size()];
        typed.field = std::string(grid->metaObject()->className()) + " cell "
                      + std::to_string(cell->row()) + "," + std::to_string(cell->column());
        grid->setCurrentItem(cell);
        grid->editItem(cell);
        for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                edit = e;
        if (!edit)
            return false;
    } else {
        QWidget *control = !edit->property("controlId").isValid() && edit->parentWidget()
                                   && edit->parentWidget()->property("controlId").isValid()
                               ? edit->parentWidget()
                               : edit.data();
        typed.field = control->property("controlId").isValid()
                          ? "control " + control->property("controlId").toString().toStdString()
                          : std::string(control->parentWidget()->metaObject()->className()) + "/"
                                + control->metaObject()->className() + " '"
                                + control->toolTip().toStdString() + "'";
    }
    Type(edit, text);
    if (!edit)
        return true;
    typed.shown = edit->text();
    if (beforeFinish)
        beforeFinish();
    if (press) {
        if (pick / 7 % 2) {
            typed.finish = press();
            return true;
        }
        typed.finish = "Enter";
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    }
    // Its push buttons and the buttons of its tool bar.
    std::vector<QAbstractButton *> buttons;
    if (!qobject_cast<QMainWindow *>(panel))
        for (QAbstractButton *b : panel->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->isEnabled()
                && (qobject_cast<QPushButton *>(b)
                    || (qobject_cast<QToolButton *>(b) && qobject_cast<QToolBar *>(b->parent()))))
                buttons.push_back(b);
    // A button, or Enter alone; in a list's field also Enter then a button,
    // as one takes a typed entry and then acts on it (a plain field's Enter
    // and button are two tries, each with its own box).
    const bool list = qobject_cast<QComboBox *>(edit->parentWidget()) != nullptr;
    const size_t choices = (list ? 2 : 1) * buttons.size() + 1;
    const size_t how = size_t(pick / 7) % choices;
    if (how >= buttons.size()) {
        typed.finish = "Enter";
        QTest::keyClick(edit, Qt::Key_Return);
    }
    if (how == choices - 1)
        return true;
    QPointer<QAbstractButton> button = buttons[how % buttons.size()];
    if (!button || !button->isVisible() || !button->isEnabled())
        return true;
    typed.finish += (typed.finish.empty() ? "" : ", then ") + button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// The text files below a folder (projects, cells, points, settings) and
// their bytes; the binary program files aside.
inline std::map<std::string, std::string> TextFiles(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return files;
    for (const auto &entry : fs::recursive_directory_iterator(folder, error)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
        if (!entry.is_regular_file() || ext == ".KRP" || entry.file_size(error) > 4 << 20)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), folder).string()].assign(
            std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// ASCII letters in capitals, as the files store many names.
inline std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return text;
}

// A text accepted without a box is stored as it was shown: no file takes
// its letters outside Windows-1252 as '?', nor its control characters raw
// (in any letter case, as names are often stored in capitals). Empty when
// that holds for every text in accepted.
inline std::string BrokenStoreRule(const std::map<std::string, std::string> &before,
                                   const std::map<std::string, std::string> &after,
                                   const std::vector<QString> &accepted)
{
    for (const QString &text : accepted) {
        const std::string bytes = Upper(platform::ToCp1252(text));
        const bool lossy = platform::FromCp1252(platform::ToCp1252(text)) != text;
        if ((!lossy && !HasControl(text)) || bytes.size() < 2)
            continue;
        for (const auto &[name, content] : after) {
            const auto old = before.find(name);
            if (old != before.end() && Upper(old->second).find(bytes) != std::string::npos)
                continue;
            if (Upper(content).find(bytes) != std::string::npos)
                return name + " holds the typed '" + platform::typed::Visible(text) + "' as "
                       + (lossy ? "'" + bytes + "'" : "its control characters raw");
        }
    }
    return {};
}

// The sub-folders of a folder, by name.
inline std::set<std::string> SubFolders(const fs::path &folder)
{
    std::set<std::string> names;
    std::error_code error;
    if (fs::is_directory(folder, error))
        for (const auto &entry : fs::directory_iterator(folder, error))
            if (entry.is_directory())
                names.insert(entry.path().filename().string());
    return names;
}

// A set folder made by an action bears a name typed in it, as shown (any
// letter case, blanks around it dropped). Empty when it does.
inline std::string BrokenSetFolderRule(const std::set<std::string> &before,
                                       const std::set<std::string> &after,
                                       const std::vector<QString> &typed)
{
    for (const std::string &name : after) {
        if (before.count(name))
            continue;
        const QString folder = QString::fromStdString(name);
        const bool named = std::any_of(typed.begin(), typed.end(), [&](const QString &t) {
            return folder.compare(t, Qt::CaseInsensitive) == 0
                   || folder.compare(t.trimmed(), Qt::CaseInsensitive) == 0;
        });
        if (!named) {
            std::string texts;
            for (const QString &t : typed)
                texts += " '" + platform::typed::Visible(t) + "'";
            return "a set folder '" + name + "' was made for the typed" + texts;
        }
    }
    return {};
}

// The typing action of a scenario, and what it watches over the scenario:
// the texts taken without a box, and the text files they may be stored in.
class Typist
{
public:
    explicit Typist(std::vector<fs::path> watched = {})
        : m_watched(std::move(watched))
    {}

    static std::string Describe(int arg)
    {
        return std::string("type '") + TextOf(arg).name + "' into field "
               + std::to_string(arg / int(Texts().size())) + " of the open dialog or panel";
    }

    // Starts an action that types the text that arg picks.
    void Start(int arg)
    {
        m_armed = false;
        m_done = false;
        m_pick = arg / int(Texts().size());
        m_text = TextOf(arg).text;
        m_typed = {};
        m_nested = {};
        m_nestedDone = false;
        if (m_accepted.empty())
            m_files = WatchedFiles();
        m_folders = WatchedFolders();
    }
    // Into a field of a window that is open; false when none has one.
    // A dialog that its button opens is typed into too.
    bool IntoOpenField(const std::function<void()> &beforeFinish = {})
    {
        m_armed = true;
        m_done = TypeAndFinish(nullptr, m_pick, m_text, m_typed, beforeFinish);
        m_armed = false;
        return m_done;
    }
    // The next dialog that opens is typed into.
    void Arm() { m_armed = true; }
    // For the dialog answerer: true when it typed into the dialog.
    bool IntoDialog(QWidget *dialog, const std::function<void()> &beforeFinish = {},
                    const Press &press = {})
    {
        if (!m_armed)
            return false;
        m_armed = false;
        Typed &into = m_done ? m_nested : m_typed;
        const bool typed = TypeAndFinish(dialog, m_pick, m_text, into, beforeFinish, press);
        m_nestedDone = m_nestedDone || (typed && m_done);
        m_done = m_done || typed;
        return typed;
    }
    void Disarm() { m_armed = false; }
    // After the scenario damaged a file itself: the bytes it wrote were
    // stored by no typing.
    void Rebase() { m_files = WatchedFiles(); }
    bool Armed() const { return m_armed; }
    bool Done() const { return m_done; }
    const Typed &What() const { return m_typed; }
    // What was typed into a dialog that the first typing's button opened.
    const Typed *Nested() const { return m_nestedDone ? &m_nested : nullptr; }

    // After every action: what was typed and taken without a box is stored
    // as shown, and a set folder made is named as typed. Empty when both
    // hold.
    std::string Check(bool boxShown, const fs::path &setFolder)
    {
        std::vector<QString> typed;
        if (m_done)
            typed.push_back(m_typed.shown);
        if (m_nestedDone)
            typed.push_back(m_nested.shown);
        if (!typed.empty() && !setFolder.empty()) {
            const std::string broken =
                BrokenSetFolderRule(m_folders[setFolder], SubFolders(setFolder), typed);
            if (!broken.empty())
                return broken;
        }
        if (!boxShown)
            m_accepted.insert(m_accepted.end(), typed.begin(), typed.end());
        m_done = m_nestedDone = false;
        if (m_accepted.empty())
            return {};
        const auto now = WatchedFiles();
        const std::string broken = BrokenStoreRule(m_files, now, m_accepted);
        m_files = now;
        return broken;
    }

private:
    std::map<std::string, std::string> WatchedFiles() const
    {
        std::map<std::string, std::string> files;
        for (const fs::path &folder : m_watched)
            for (auto &[name, bytes] : TextFiles(folder))
                files[(folder / name).string()] = std::move(bytes);
        return files;
    }
    std::map<fs::path, std::set<std::string>> WatchedFolders() const
    {
        std::map<fs::path, std::set<std::string>> folders;
        for (const fs::path &folder : m_watched)
            folders[folder] = SubFolders(folder);
        return folders;
    }

    std::vector<fs::path> m_watched;
    std::vector<QString> m_accepted;
    std::map<std::string, std::string> m_files;
    std::map<fs::path, std::set<std::string>> m_folders;
    QString m_text;
    Typed m_typed;
    Typed m_nested;
    bool m_nestedDone = false;
    int m_pick = 0;
    bool m_armed = false;
    bool m_done = false;
};

// The main program's robot positions (TypedTexts.cpp, linked with its
// scenarios only).
namespace robot {

// Group A's positions: number, then X, Y, Z [1/1000 mm].
using Positions = std::map<int, std::array<int32_t, 3>>;
Positions Read();

// What the Teach Panel and its Teach Position dialog show of positions:
// the numbers their fields name and the dialog's X, Y and Z as typed.
struct PanelTexts
{
    std::vector<QString> numbers;
    bool teachOpen = false;
    int teachNumber = 0; // the position the open dialog teaches
    std::array<QString, 3> teachXyz;
};
PanelTexts ReadPanel();

// The position numbers of the vectors that the texts name.
std::set<int> Named(const std::vector<QString> &texts, const Positions &positions);

// The robot, moved by a typing, stands at a position that the user named:
// empty when it does. xyz [1/1000 mm].
std::string BrokenMoveRule(const std::array<int32_t, 3> &xyz, const std::set<int> &named,
                           const Positions &positions);

// Positions changed by a typing: named ones only, and a position saved by
// Teach Position holds what its fields showed. Empty when that holds.
std::string BrokenPositionRule(const Positions &before, const Positions &after,
                               const std::set<int> &named, const PanelTexts &panel);

} // namespace robot

} // namespace scenario::typing
