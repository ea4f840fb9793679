#include "operation/DlgSetParamEx.h"

#include "driver/ZR700.h"

#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"
#include "platform/core/MessageBoxService.h"
#include "services/INIFileService.h"

#include <QAction>
#include <QHeaderView>
#include <QInputDialog>
#include <QListWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLocale>
#include <QTabBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

enum Command { kOpen, kSave, kSaveAs, kDefault, kApply, kView };
constexpr int kCommandIds[] = {32977, 32979, 32980, 32981, 32971, 32982};

std::string Text(const char *section, const char *key)
{
    return g_iniService ? g_iniService->GetText(section, key) : std::string(key);
}

QString Q(const std::string &text) { return platform::FromCp1252(text); }

// A refused set name as a box shows it: a long one is cut with an ellipsis,
// so that the box keeps a readable width; the reason says what is too long.
constexpr qsizetype kShownNameLength = 32; // [characters]

std::string ShownName(const QString &name)
{
    if (name.size() <= kShownNameLength)
        return platform::typed::Visible(name);
    const qsizetype cut = kShownNameLength - (name.at(kShownNameLength - 1).isHighSurrogate() ? 1 : 0);
    return platform::typed::Visible(name.left(cut)) + "\x85"; // the ellipsis
}

// The box for a set name that Save As refuses, with the reason where the
// name alone does not show it.
std::string RefusedName(const QString &name, const std::string &why = {})
{
    if (name.trimmed().isEmpty())
        return Text("ApplicationStrings", "InvalNameEmpty");
    std::string text = Text("ApplicationStrings", "InvalName") + ShownName(name);
    std::string tooLong;
    if (platform::ToCp1252(name).size() > ParameterSets::kMaxSetName) {
        tooLong = Text("ApplicationStrings", "InvalNameLong");
        if (const size_t at = tooLong.find("%d"); at != std::string::npos)
            tooLong.replace(at, 2, std::to_string(ParameterSets::kMaxSetName));
    }
    for (const std::string &line : {why, tooLong})
        if (!line.empty())
            text += "\n" + line;
    return text;
}

// A letter of Windows-1252, the program's text: one with a case partner, or
// one of those without (ß, ª, º, µ, ƒ).
bool IsLetter1252(unsigned char c)
{
    return std::isalpha(c) || platform::UpperCase1252(c) != c || platform::FoldCase1252(c) != c
           || c == 0xDF || c == 0xAA || c == 0xBA || c == 0xB5 || c == 0x83;
}

// A cell's value as it was last shown or taken: a refused edit puts it back,
// not the set's value, so an edit taken and not yet applied is kept.
constexpr int kTakenRole = Qt::UserRole + 1;

// A number typed in a value cell, read as every field of the program reads
// one (digits of any script, blanks around): its plain text, the one the
// set's file keeps; empty when the text holds no number of the kind. A whole
// number past 64 bits reads as the end it passed when saturate is set (for a
// range check to refuse with the range), else as none.
QString ReadNumber(const QString &text, bool whole, bool saturate = false)
{
    if (whole) {
        const platform::typed::Integer n = platform::typed::ReadInteger(text, LLONG_MIN, LLONG_MAX);
        return n.ok() || (saturate && n.fault == platform::typed::Fault::OutOfRange)
                   ? QString::number(n.value)
                   : QString();
    }
    const platform::typed::Decimal d = platform::typed::ReadDecimal(text, -HUGE_VAL, HUGE_VAL);
    return d.ok() ? QString::number(d.value, 'f', QLocale::FloatingPointShortest) : QString();
}

} // namespace

CDlgSetParamEx::CDlgSetParamEx(ParameterSets &sets, QWidget *parent)
    : QWidget(parent, Qt::Tool)
    , m_sets(sets)
{
    setObjectName(QStringLiteral("SetParameters"));
    setWindowTitle(QStringLiteral("Set Parameters"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QToolBar(this);
    const char *names[] = {"Open", "Save", "Save As", "Default", "Apply", "View"};
    for (int i = 0; i < 6; ++i) {
        if (i == kSave || i == kApply || i == kView)
            bar->addSeparator();
        m_actions[i] = bar->addAction(QString::fromLatin1(names[i]));
        m_actions[i]->setData(kCommandIds[i]);
    }
    m_actions[kView]->setCheckable(true);
    connect(m_actions[kOpen], &QAction::triggered, this, &CDlgSetParamEx::OnOpen);
    connect(m_actions[kSave], &QAction::triggered, this, &CDlgSetParamEx::OnSave);
    connect(m_actions[kSaveAs], &QAction::triggered, this, &CDlgSetParamEx::OnSaveAs);
    connect(m_actions[kDefault], &QAction::triggered, this, &CDlgSetParamEx::OnDefault);
    connect(m_actions[kApply], &QAction::triggered, this, &CDlgSetParamEx::OnApply);
    connect(m_actions[kView], &QAction::triggered, this, &CDlgSetParamEx::OnView);
    layout->addWidget(bar);

    m_tabs = new QTabBar(this);
    for (int i = 0; i < ParameterSets::kTabs; ++i)
        m_tabs->addTab(Q(m_sets.TabNames()[i]));
    layout->addWidget(m_tabs);
    m_grid = new QTableWidget(1, 5, this);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked);
    connect(m_grid, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem *item) { OnValueEdited(item); });
    layout->addWidget(m_grid, 1);
    resize(560, 480);

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        ShowTab(m_shown, false);
        m_shown = tab;
        ShowTab(tab, true);
    });
    m_sets.readBack = [this] { ShowTab(m_shown, false); };
    m_sets.loaded = [this] {
        m_tabs->blockSignals(true);
        m_tabs->setCurrentIndex(0);
        m_tabs->blockSignals(false);
        m_shown = 0;
        ShowTab(0, true);
    };
    m_sets.recordChanged = [this](int tab) {
        if (tab == m_shown)
            ShowTab(tab, true);
    };
    m_sets.selectedChanged = [this](const std::string &name) { SetSetName(name); };
}

CDlgSetParamEx::~CDlgSetParamEx()
{
    // The grid outlives this object by a moment: an edit it commits as it
    // goes must not reach a window that is already gone.
    disconnect(m_grid, nullptr, this, nullptr);
}

QAction *CDlgSetParamEx::Action(int id) const
{
    for (QAction *action : m_actions)
        if (action->data().toInt() == id)
            return action;
    return nullptr;
}

void CDlgSetParamEx::Initialise()
{
    SetSetName(m_sets.Selected());
    // The sets are usually read already (the driver's start applies the
    // selected one): the window shows them as they are.
    if (!m_sets.ListsLoaded())
        m_sets.LoadSet(m_sets.Selected());
    else if (m_sets.loaded)
        m_sets.loaded();
}

void CDlgSetParamEx::SetSetName(const std::string &name)
{
    m_sets.SetSelected(name);
    setWindowTitle(Q(Text("ApplicationStrings", "CaptionParSet") + name));
    UpdateActions();
}

void CDlgSetParamEx::UpdateActions()
{
    m_actions[kSave]->setEnabled(!m_sets.SaveLocked());
    m_actions[kView]->setChecked(m_structureView);
}

void CDlgSetParamEx::ShowTab(int tab, bool fill)
{
    if (tab < 0 || tab >= ParameterSets::kTabs)
        return;
    std::vector<ParameterRecord> &list = m_sets.List(tab);
    if (!fill) {
        m_grid->setCurrentCell(0, 0);
        list.clear();
        for (int row = 1; row < m_grid->rowCount(); ++row) {
            auto cell = [&](int column) {
                QTableWidgetItem *item = m_grid->item(row, column);
                return item ? platform::ToCp1252(item->text()) : std::string();
            };
            ParameterRecord record{cell(2), cell(0), cell(1), cell(3), std::atoi(cell(4).c_str())};
            list.push_back(record);
        }
        return;
    }
    m_filling = true;
    m_grid->clearContents();
    m_grid->setRowCount(int(list.size()) + 1);
    const char *headers[] = {"SectionTxt", "KeyTxt", "DescriptionTxt", "ValueTxt", "ShowTxt"};
    for (int column = 0; column < 5; ++column) {
        auto *item = new QTableWidgetItem(
            Q(Text("ApplicationStrings", list.empty() ? "NotConnect" : headers[column])));
        item->setFlags(Qt::ItemIsEnabled);
        m_grid->setItem(0, column, item);
    }
    for (int i = 0; i < int(list.size()); ++i) {
        const ParameterRecord &record = list[i];
        const std::string texts[] = {record.section, record.key, record.description, record.value,
                                     std::to_string(record.flag)};
        for (int column = 0; column < 5; ++column) {
            auto *item = new QTableWidgetItem(Q(texts[column]));
            item->setData(kTakenRole, item->text());
            const bool editable = column == 3 && record.flag == 2;
            item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                    : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (column == 3)
                item->setBackground(editable ? QColor(255, 255, 255) : QColor(230, 230, 230));
            m_grid->setItem(i + 1, column, item);
        }
    }
    m_grid->setCurrentCell(0, 0);
    m_filling = false;
    ArrangeColumns();
}

void CDlgSetParamEx::OnValueEdited(QTableWidgetItem *item)
{
    if (m_filling || !item || item->column() != 3 || item->row() < 1)
        return;
    const std::vector<ParameterRecord> &list = m_sets.List(m_shown);
    const size_t index = size_t(item->row() - 1);
    if (index >= list.size())
        return;
    const QString was = item->data(kTakenRole).toString();
    const QString typed = item->text();
    // A text value is written to a Windows-1252 file: a letter it lacks or a
    // control character is refused here, not stored as a '?'.
    const platform::typed::Name asText =
        platform::typed::ReadName(typed, size_t(typed.size()) * 2 + 1);
    // A ranged key is checked as its kind and range, the ones the driver
    // checks its files with: a decimal limit that happens to be whole still
    // takes 170.5, and nothing out of range reaches Save or Apply. Keys
    // without a range go by what the set holds.
    const ParameterRecord &record = list[index];
    const uint8_t axisFile = m_shown == 0 ? 0 : 1;
    const int kind = GetParameterKind(axisFile, record.section.c_str(), record.key.c_str());
    const QString setValue = Q(record.value);
    const bool whole = kind == 1 || (kind == 0 && !ReadNumber(setValue, true).isEmpty());
    const bool number = kind != 0 || !ReadNumber(setValue, false).isEmpty();
    const QString read = number ? ReadNumber(typed, whole, kind != 0) : QString();
    bool refused = number ? read.isEmpty() : !asText.ok() && !typed.isEmpty();
    char range[96] = {};
    if (!refused && kind != 0)
        refused = !CheckParameterRange(axisFile, record.section.c_str(), record.key.c_str(),
                                       platform::ToCp1252(read).c_str(), range);
    if (!refused) {
        // The set keeps the number read, in plain digits, not the text as typed.
        m_filling = true;
        if (number)
            item->setText(read);
        item->setData(kTakenRole, item->text());
        m_filling = false;
        return;
    }
    std::string text = Text("ApplicationErrors", "InvalPar2");
    const std::string what = record.key + "=" + platform::typed::Visible(typed);
    const size_t at = text.find("%s");
    text = at == std::string::npos ? text + what : text.replace(at, 2, what);
    if (range[0])
        text += "\n" + record.description + ": " + range;
    // Back to the cell's value before the box, so that nothing else reads
    // the refused text meanwhile.
    m_filling = true;
    item->setText(was);
    m_filling = false;
    // A box raised as the program ends would run over windows being torn
    // down, and nobody is left to retype the value.
    if (m_closing && m_closing())
        return;
    platform::MessageBox(g_iniService ? g_iniService->GetApplicationName() : std::string(), text,
                         platform::BoxIcon::Stop);
}

void CDlgSetParamEx::ArrangeColumns()
{
    m_grid->resizeColumnsToContents();
    m_grid->setColumnHidden(4, true);
    m_grid->setColumnHidden(0, !m_structureView);
    m_grid->setColumnHidden(1, !m_structureView);
}

void CDlgSetParamEx::OnOpen()
{
    QDialog dialog(this);
    dialog.setWindowTitle(Q(Text("OpenParameterSetDialog", "Caption")));
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    for (const std::string &name : m_sets.ListSets())
        list->addItem(Q(name));
    auto *open = new QPushButton(Q(Text("OpenParameterSetDialog", "Open")), &dialog);
    layout->addWidget(list);
    layout->addWidget(open);
    auto choose = [&] {
        if (list->currentItem() && !list->currentItem()->text().isEmpty())
            dialog.accept();
    };
    connect(open, &QPushButton::clicked, &dialog, choose);
    connect(list, &QListWidget::itemDoubleClicked, &dialog, choose);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::string name = platform::ToCp1252(list->currentItem()->text());
    // Read before it is selected: a set that cannot be read leaves the
    // editor on the set it showed, caption and values alike.
    if (!m_sets.LoadLists(name, false)) {
        if (!m_sets.LoadProblem().empty()) {
            std::string text = Text("ParameterSetCheck", "OpenFailed");
            for (const std::string *part : {&name, &m_sets.LoadProblem()})
                if (const size_t at = text.find("%s"); at != std::string::npos)
                    text.replace(at, 2, *part);
            platform::MessageBox(g_iniService ? g_iniService->GetApplicationName()
                                              : std::string(),
                                 text, platform::BoxIcon::Stop);
        }
        return;
    }
    m_sets.SelectSet(name);
    if (m_sets.loaded)
        m_sets.loaded();
}

void CDlgSetParamEx::OnSave() { m_sets.SaveSet(m_sets.Selected()); }

void CDlgSetParamEx::OnSaveAs()
{
    bool ok = false;
    const QString typed =
        QInputDialog::getText(this, Q(Text("SaveAsParSetDialog", "Caption")),
                              Q(Text("SaveAsParSetDialog", "Text")), QLineEdit::Normal, {}, &ok);
    if (!ok)
        return;
    // The set's name is kept in Windows-1252: one the code page cannot hold
    // is refused naming the letter, never made a folder with a '?'.
    const platform::typed::Name name =
        platform::typed::ReadName(typed, size_t(typed.size()) * 2 + 1);
    if (name.fault == platform::typed::Fault::Letter
        || name.fault == platform::typed::Fault::Control) {
        platform::MessageBox(g_iniService ? g_iniService->GetApplicationName() : std::string(),
                             RefusedName(typed, platform::typed::Why(name, "The name", 0)));
        return;
    }
    SaveAs(platform::ToCp1252(typed));
}

void CDlgSetParamEx::SaveAs(const std::string &typed)
{
    const std::string title = g_iniService ? g_iniService->GetApplicationName() : std::string();
    // A set name is one plain folder name beginning with a letter.
    if (typed.empty() || !IsLetter1252(static_cast<unsigned char>(typed[0]))
        || !ParameterSets::IsPlainSetName(typed)) {
        platform::MessageBox(title, RefusedName(platform::FromCp1252(typed)));
        return;
    }
    const std::string name = m_sets.SetFolderName(typed);
    if (m_sets.SetExists(name)
        && platform::MessageBox(title, Text("ApplicationStrings", "OverWriteParam") + typed,
                                platform::BoxIcon::Question, platform::BoxButtons::OkCancel)
               != platform::IDOK)
        return;
    ShowTab(m_shown, false);
    // All or nothing: a new set that could not be written whole is not left
    // behind, and the selection stays on the set the user had.
    const bool existed = m_sets.SetExists(name);
    const std::string previous = m_sets.Selected();
    if (m_sets.CopySet(previous, name)) {
        m_sets.SelectSet(name);
        if (m_sets.SaveSet(name))
            return;
        m_sets.SelectSet(previous);
    }
    if (!existed)
        m_sets.RemoveSet(name);
}

void CDlgSetParamEx::OnDefault() { m_sets.LoadSet("$DEFAULT"); }

void CDlgSetParamEx::OnApply()
{
    // The driver refuses a new parameter folder under a move, and stops the
    // move as it refuses: the run or move goes on, and nothing is touched.
    if (m_busy && m_busy()) {
        platform::MessageBox(g_iniService ? g_iniService->GetApplicationName() : std::string(),
                             Text("ApplicationStrings", "MustStop"), platform::BoxIcon::Warning);
        return;
    }
    m_sets.UseParameterSet("");
}

void CDlgSetParamEx::OnView()
{
    m_structureView = !m_structureView;
    ArrangeColumns();
    UpdateActions();
}
