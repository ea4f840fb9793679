#pragma once
// One router from command ids to QActions. Every menu item, ribbon button and
// shortcut of a command shares the command's one action, so its enabled and
// checked states are set in one place: the update callbacks that refresh()
// runs (every 100 ms and on demand).
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QKeySequence;

namespace platform::ui {

struct CommandState
{
    bool enabled = true;
    bool checked = false;
};

class CommandRouter : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    // Fills the state; it starts as {enabled, not checked} on every call.
    using Updater = std::function<void(CommandState &)>;
    // The hint of a command (Windows-1252); mini asks for the short tooltip form.
    using HintSource = std::function<std::string(int id, bool mini)>;

    explicit CommandRouter(QObject *parent = nullptr);
    ~CommandRouter() override;

    // The command's action, made on first use; one per id, owned by the router.
    QAction *action(int id);
    QAction *findAction(int id) const;
    std::vector<int> ids() const;
    // The id of an action made here, 0 for any other.
    static int idOf(const QAction *action);

    void setHandler(int id, Handler handler);
    void setUpdate(int id, Updater update);
    // A checkable command shows its checked state as a check mark.
    void setCheckable(int id, bool checkable = true);
    bool hasHandler(int id) const;
    // Commands of one group (a number other than 0) show one state together,
    // such as the modes of which one is in force: executing one refreshes them all.
    void setGroup(int id, int group);

    // Texts are Windows-1252. The caption may hold a '&' mnemonic.
    void setCaption(int id, const std::string &caption);
    void setToolTip(int id, const std::string &tip);
    void setHint(int id, const std::string &hint);
    QString hint(int id) const;
    // Fills tooltip (mini form) and hint of every action, now and for actions
    // made later.
    void setHintSource(HintSource source);

    // An application-wide key for the command.
    void setShortcut(int id, const QKeySequence &key);

    // Runs every update callback; a command without a handler is disabled.
    void refresh();
    CommandState refresh(int id);

    // Runs the handler after refreshing the command; false when the command
    // has no handler or is disabled (unless evenWhenDisabled: a key that must
    // always act, whatever the menu item shows). Afterwards the command and
    // its group are refreshed.
    bool execute(int id, bool evenWhenDisabled = false);

    // Widgets other than menus report hovering here (0 or negative: left).
    void hover(int id);

signals:
    // The hint of the hovered command, empty when the pointer left it: the
    // status bar's message pane shows it.
    void hintChanged(const QString &hint);
    // Just before the command's handler runs (which may open a modal window).
    void aboutToExecute(int id);
    void executed(int id);

private:
    struct Entry;
    Entry *entry(int id);
    void applyHints(int id, Entry &e);

    std::map<int, Entry *> m_entries;
    HintSource m_hintSource;
};

} // namespace platform::ui
