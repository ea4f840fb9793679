/*
 * Keeps one entry per command id, holding its action, callbacks and texts, and runs commands
 * through it. The setters make a missing entry through entry(), while the lookups leave the map as
 * it is. A triggered action goes to execute(), which refreshes the state, runs the handler and
 * refreshes again; a hovered one goes to hover(), which sends out the hint. Nothing removes an
 * entry before the router is destroyed.
 */
#include "platform/ui/CommandRouter.h"

#include "platform/core/Cp1252.h"

#include <QAction>
#include <QKeySequence>
#include <QPointer>

namespace platform::ui {

namespace {
// Ties an action back to its command: entry() writes the id here and idOf() reads it.
const char kIdProperty[] = "commandId";
// The short description of a command, for widgets that compose their own tips.
const char kDescription[] = "description";
} // namespace

struct CommandRouter::Entry
{
    // A child of the router, not owned by the entry.
    QAction *action = nullptr;
    Handler handler;
    Updater update;
    QString hint;
    int group = 0;
    bool ownToolTip = false; // a tooltip set by hand wins over the hint source
};

CommandRouter::CommandRouter(QObject *parent)
    : QObject(parent)
{}

CommandRouter::~CommandRouter()
{
    // Only the entries are deleted here; their actions go afterwards with the router's other
    // children, in QObject's destructor.
    for (auto &[id, e] : m_entries)
        delete e;
}

CommandRouter::Entry *CommandRouter::entry(int id)
{
    auto it = m_entries.find(id);
    if (it != m_entries.end())
        return it->second;
    auto *e = new Entry;
    e->action = new QAction(this);
    e->action->setProperty(kIdProperty, id);
    // The slots capture the id and not the entry, so they find whatever handler and hint are set
    // when the action fires.
    connect(e->action, &QAction::triggered, this, [this, id] { execute(id); });
    connect(e->action, &QAction::hovered, this, [this, id] { hover(id); });
    m_entries.emplace(id, e);
    applyHints(id, *e);
    return e;
}

QAction *CommandRouter::action(int id) { return entry(id)->action; }

QAction *CommandRouter::findAction(int id) const
{
    auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : it->second->action;
}

std::vector<int> CommandRouter::ids() const
{
    std::vector<int> out;
    out.reserve(m_entries.size());
    for (const auto &[id, e] : m_entries)
        out.push_back(id);
    return out;
}

int CommandRouter::idOf(const QAction *action)
{
    return action ? action->property(kIdProperty).toInt() : 0;
}

void CommandRouter::setHandler(int id, Handler handler) { entry(id)->handler = std::move(handler); }

void CommandRouter::setUpdate(int id, Updater update) { entry(id)->update = std::move(update); }

void CommandRouter::setCheckable(int id, bool checkable)
{
    entry(id)->action->setCheckable(checkable);
}

void CommandRouter::setGroup(int id, int group) { entry(id)->group = group; }

bool CommandRouter::hasHandler(int id) const
{
    auto it = m_entries.find(id);
    return it != m_entries.end() && bool(it->second->handler);
}

void CommandRouter::setCaption(int id, const std::string &caption)
{
    entry(id)->action->setText(FromCp1252(caption));
}

void CommandRouter::setToolTip(int id, const std::string &tip)
{
    Entry *e = entry(id);
    // Stays set, so a later setHintSource() leaves this tooltip alone. A hint from setHint() has
    // no such mark and is replaced by the next source.
    e->ownToolTip = true;
    e->action->setToolTip(FromCp1252(tip));
    e->action->setProperty(kDescription, FromCp1252(tip));
}

void CommandRouter::setHint(int id, const std::string &hint)
{
    Entry *e = entry(id);
    e->hint = FromCp1252(hint);
    e->action->setStatusTip(e->hint);
}

QString CommandRouter::hint(int id) const
{
    auto it = m_entries.find(id);
    return it == m_entries.end() ? QString() : it->second->hint;
}

void CommandRouter::setHintSource(HintSource source)
{
    m_hintSource = std::move(source);
    for (auto &[id, e] : m_entries)
        applyHints(id, *e);
}

void CommandRouter::applyHints(int id, Entry &e)
{
    // Without a source the texts already on the actions stay, also when a source is taken away
    // again.
    if (!m_hintSource)
        return;
    e.hint = FromCp1252(m_hintSource(id, false));
    e.action->setStatusTip(e.hint);
    if (!e.ownToolTip) {
        const QString tip = FromCp1252(m_hintSource(id, true));
        e.action->setToolTip(tip);
        e.action->setProperty(kDescription, tip);
    }
}

void CommandRouter::setShortcut(int id, const QKeySequence &key)
{
    QAction *a = entry(id)->action;
    // The key triggers the action and so arrives at execute() without evenWhenDisabled.
    a->setShortcut(key);
    a->setShortcutContext(Qt::ApplicationShortcut);
}

CommandState CommandRouter::refresh(int id)
{
    CommandState state;
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return {false, false};
    Entry &e = *it->second;
    // The callback runs even for a command without a handler, so its mark is still shown; only the
    // enabled state is overruled below.
    if (e.update)
        e.update(state);
    // A command nobody handles cannot be chosen.
    if (!e.handler)
        state.enabled = false;
    if (e.action->isEnabled() != state.enabled)
        e.action->setEnabled(state.enabled);
    // A command that reports a mark becomes checkable, so menus and buttons show it.
    if (state.checked && !e.action->isCheckable())
        e.action->setCheckable(true);
    // Asked again, so that an action made checkable just above gets its mark in the same call.
    if (e.action->isCheckable() && e.action->isChecked() != state.checked)
        e.action->setChecked(state.checked); // toggles, never triggers the command
    return state;
}

void CommandRouter::refresh()
{
    // A callback may use a new id and so add an entry during this loop: inserting into a std::map
    // leaves its iterators valid.
    for (const auto &[id, e] : m_entries)
        refresh(id);
}

bool CommandRouter::execute(int id, bool evenWhenDisabled)
{
    // Decides on the state as it is now, not on the one last shown. An enabled result also means
    // there is a handler, since refresh() disables a command without one; the forced path has to
    // test for it itself.
    if (!refresh(id).enabled) {
        const auto it = m_entries.find(id);
        if (!evenWhenDisabled || it == m_entries.end() || !it->second->handler)
            return false;
    }
    // The handler may replace itself; run a copy.
    const Handler handler = m_entries.at(id)->handler;
    // The handler may delete this router. The copy above lives on the stack and outlasts that, and
    // no member may be touched before this pointer has been tested.
    const QPointer<CommandRouter> alive(this);
    emit aboutToExecute(id);
    handler();
    if (!alive)
        return true; // the handler closed the window that owned us
    emit executed(id);
    // A checkable action toggles itself on trigger; put back what the command
    // says, and what the others of its group say now that it has run.
    refresh(id);
    // Looked up only now, so a group the handler has just changed counts. With two modes in one
    // group, choosing the second also refreshes the first, which then loses its mark if its
    // callback no longer reports one.
    const auto it = m_entries.find(id);
    const int group = it == m_entries.end() ? 0 : it->second->group;
    if (group != 0)
        for (const auto &[other, e] : m_entries)
            if (other != id && e->group == group)
                refresh(other);
    return true;
}

// An id without an entry sends an empty hint too, which clears the text of the command hovered
// before.
void CommandRouter::hover(int id) { emit hintChanged(id > 0 ? hint(id) : QString()); }

} // namespace platform::ui
