#pragma once
// The random scenarios' inner event loops, as a user leaves them: a box or a
// modal dialog left open with its own loop running while later actions go
// on inside it (answered later, or only when the scenario ends), a right-click
// menu or a drop-down list left open, the main window minimised and restored,
// and work of another process (a second start) done while the loop pumps.
// The actions run from the innermost loop open at their time; a loop ends
// once the action that closed it has been checked.
#include "ScenarioRules.h"

#include "platform/core/MessageBoxService.h"
#include "platform/ui/QtMessageBoxBackend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace scenario {

class NestedLoops
{
public:
    // Does action i and checks the rules: empty when they held.
    using Act = std::function<std::string(size_t i)>;
    // Runs the actions of an inner loop with the outer action's own state
    // (its boxes, answers, seed) kept aside and put back after them.
    using Aside = std::function<void(const std::function<void()> &inner)>;

    // Runs count actions, each from the innermost loop open at its time,
    // until one breaks a rule or over() holds. Every loop left open is closed
    // before this returns. The first broken rule, or empty.
    std::string Run(size_t count, Act act, std::function<bool()> over, Aside aside)
    {
        m_count = count;
        m_next = 0;
        m_act = std::move(act);
        m_over = std::move(over);
        m_aside = std::move(aside);
        m_broken.clear();
        m_depth = QThread::currentThread()->loopLevel();
        m_loops.clear();
        m_lists.clear();
        m_pending = 0;
        m_chose = false;
        m_inPump = false;
        m_actsDone = 0;
        Continue({}, true);
        // A program closed meanwhile ended its loops: nothing more runs here.
        while (!m_loops.empty())
            CloseAtEnd(m_loops.back());
        m_act = {};
        m_aside = {};
        return m_broken;
    }

    // True while a loop or list left open stands between the user and the
    // main window: a click there would only close it.
    bool Blocked()
    {
        Prune();
        return !m_loops.empty() || !m_lists.empty() || m_pending > 0;
    }

    // The window the user's keys go to: the innermost one left open.
    QWidget *Innermost()
    {
        Prune();
        // A list drops down only with nothing else open: a loop is deeper.
        if (!m_loops.empty())
            return m_loops.back().data();
        return m_lists.empty() ? nullptr : m_lists.back().data();
    }

    // Actions done so far, at any depth: an action whose own call returns
    // after others ran inside it takes their last check as its start.
    size_t ActsDone() const { return m_actsDone; }

    // A call of the program's that pumps events while it waits (a script
    // that runs long): the next actions run from inside it while open()
    // holds. The main window stays in reach meanwhile.
    void ContinueWhile(const std::function<bool()> &open)
    {
        if (!m_act || m_inPump || !m_broken.empty())
            return;
        // What the action that made the call did so far (a save it was told
        // yes to, say) is its own, not the next actions'.
        CheckSoFar("before what ran inside its call");
        if (!m_broken.empty())
            return;
        m_inPump = true;
        m_aside([&] {
            while (m_next < m_count && m_broken.empty() && !m_over() && open())
                Step();
        });
        m_inPump = false;
    }

    // No action is left to run, or a rule broke.
    bool Exhausted() const { return m_next >= m_count || !m_broken.empty(); }

    // True while the actions run from inside such a call: what it waits for
    // cannot end before they return.
    bool InPump() const { return m_inPump; }

    // True once when an item was chosen from a menu left open: its command
    // runs in the action that opened the menu, as the user asked.
    bool TakeChosen() { return std::exchange(m_chose, false); }

    // One box in three stays open with its own loop; later actions run in it.
    bool LeavesBoxOpen(std::mt19937 &random) const { return m_act && random() % 3 == 0; }

    // Shows the box for real and runs the next actions inside its loop until
    // one of them answers it; returns its answer.
    int ShowOpenBox(const platform::BoxRequest &request)
    {
        ++m_pending;
        ContinueInsideNext(
            [] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); },
            [this] { --m_pending; });
        return platform::ui::ShowQtMessageBox(request, platform::ui::BoxParent());
    }

    // A modal dialog that appeared: one in three is left open, the next
    // actions running in its loop. False when it is to be answered now.
    bool LeaveDialogOpen(QWidget *dialog, std::mt19937 &random)
    {
        if (!m_act || random() % 3 != 0)
            return false;
        QPointer<QWidget> kept(dialog);
        ++m_pending;
        ContinueInsideNext([kept] { return kept.data(); }, [this] { --m_pending; });
        m_leftOpen.push_back(kept);
        return true;
    }

    // A dialog left open, or about to be: nobody answers it but the actions.
    bool LeftOpen(QWidget *w)
    {
        if (m_pending > 0 || std::find(m_loops.begin(), m_loops.end(), w) != m_loops.end())
            return true;
        return std::find(m_leftOpen.begin(), m_leftOpen.end(), w) != m_leftOpen.end() && IsOpen(w);
    }

    // A right-click at `at` of the viewport; a menu it opens stays open and
    // the next actions run in its loop.
    void RightClick(QWidget *viewport, const QPoint &at)
    {
        const QPoint global = viewport->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &press);
        MenuComesNext();
        QCoreApplication::sendEvent(viewport, &release);
    }

    // A menu that opens from what was posted before this call stays open,
    // and the next actions run in its loop.
    void MenuComesNext()
    {
        ++m_pending;
        ContinueInsideNext([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); },
                           [this] { --m_pending; });
    }

    // A combo's list dropped down and left open: it runs no loop of its own.
    void DropDown(QComboBox *combo)
    {
        combo->showPopup();
        if (QWidget *list = QApplication::activePopupWidget())
            m_lists.push_back(list);
    }

    // A window that runs no loop of its own but keeps the project while it
    // is open (kept open as a list is).
    void KeepOpen(QWidget *window) { m_lists.push_back(window); }

    // Answers the innermost window left open as its user would: a box by one
    // of its buttons or Escape, a dialog by Escape, its title bar's close or
    // Enter, a menu by Escape or an item chosen with the keys, a list by
    // Escape or Enter. Returns what was done, empty when nothing was open.
    std::string AnswerInnermost(std::mt19937 &random)
    {
        QWidget *w = Innermost();
        if (!w)
            return {};
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            const QList<QAbstractButton *> buttons = box->buttons();
            const size_t pick = random() % size_t(buttons.size() + 1);
            if (pick == size_t(buttons.size())) {
                QTest::keyClick(box, Qt::Key_Escape);
                return "box: Escape";
            }
            const std::string text = buttons[qsizetype(pick)]->text().toStdString();
            buttons[qsizetype(pick)]->click();
            return "box: " + text;
        }
        if (auto *menu = qobject_cast<QMenu *>(w)) {
            int enabled = 0;
            for (QAction *a : menu->actions())
                enabled += a->isEnabled() && !a->isSeparator() && a->isVisible();
            const int steps = int(random() % unsigned(enabled + 1));
            if (steps == 0) {
                QTest::keyClick(menu, Qt::Key_Escape);
                return "menu: Escape";
            }
            for (int i = 0; i < steps; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            const QAction *active = menu->activeAction();
            const std::string text = active ? active->text().toStdString() : "?";
            m_chose = active != nullptr;
            QTest::keyClick(menu, Qt::Key_Return);
            return "menu: " + text;
        }
        if (w->windowType() == Qt::Popup) {
            const bool enter = random() % 2;
            QTest::keyClick(w, enter ? Qt::Key_Return : Qt::Key_Escape);
            if (IsOpen(w))
                w->close();
            return enter ? "list: Enter" : "list: Escape";
        }
        switch (random() % 3) {
        case 0:
            QTest::keyClick(w, Qt::Key_Escape);
            return "dialog: Escape";
        case 1:
            w->close();
            return "dialog: closed";
        default:
            QTest::keyClick(w, Qt::Key_Return);
            return "dialog: Enter";
        }
    }

    // While one lives, a loop that its action leaves open first checks
    // what the action did before it (its files saved or not): the actions
    // inside start from there and are not blamed for it.
    class Owner
    {
    public:
        Owner(NestedLoops &loops, std::function<std::string()> checkSoFar)
            : m_loops(loops)
            , m_outer(std::move(loops.m_soFar))
        {
            loops.m_soFar = std::move(checkSoFar);
        }
        ~Owner() { m_loops.m_soFar = std::move(m_outer); }
        Owner(const Owner &) = delete;
        Owner &operator=(const Owner &) = delete;

    private:
        NestedLoops &m_loops;
        std::function<std::string()> m_outer;
    };

private:
    static bool IsOpen(QWidget *w) { return w && w->isVisible(); }

    // The innermost loop's window, if it is still open.
    void Prune()
    {
        m_lists.erase(std::remove_if(m_lists.begin(), m_lists.end(),
                                     [](const QPointer<QWidget> &w) { return !IsOpen(w); }),
                      m_lists.end());
        m_leftOpen.erase(std::remove_if(m_leftOpen.begin(), m_leftOpen.end(),
                                        [](const QPointer<QWidget> &w) { return !IsOpen(w); }),
                         m_leftOpen.end());
    }

    // From the first pass of the loop about to start: the window find()
    // names, if that loop runs deeper than the actions' own, gets the next
    // actions. started() runs either way.
    void ContinueInsideNext(std::function<QWidget *()> find, std::function<void()> started)
    {
        const int outer = m_depth;
        QTimer::singleShot(0, [this, find, started, outer] {
            started();
            QWidget *w = find();
            if (!w || !m_act || QThread::currentThread()->loopLevel() <= outer) {
                // No loop of its own, or not inside it: answered as usual.
                m_leftOpen.erase(std::remove(m_leftOpen.begin(), m_leftOpen.end(), w),
                                 m_leftOpen.end());
                return;
            }
            Inside(w);
        });
    }

    // The checks of the action under way for what it did so far, before
    // other actions run inside it.
    void CheckSoFar(const char *where)
    {
        if (!m_soFar)
            return;
        const std::string broken = m_soFar();
        if (!broken.empty() && m_broken.empty())
            m_broken =
                "after action " + std::to_string(m_current + 1) + " (" + where + "): " + broken;
    }

    void Inside(QWidget *w)
    {
        QPointer<QWidget> window(w);
        CheckSoFar("before what it left open");
        const int outerDepth = m_depth;
        m_depth = QThread::currentThread()->loopLevel();
        m_loops.push_back(window);
        m_aside([&] { Continue(window, false); });
        // No action left, or a rule broke: the user closes it at the end.
        if (IsOpen(window))
            CloseAtEnd(window);
        m_loops.erase(std::remove(m_loops.begin(), m_loops.end(), window), m_loops.end());
        m_depth = outerDepth;
    }

    // The actions while the loop of `loop` runs (all that are left at the
    // top).
    void Continue(const QPointer<QWidget> &loop, bool top)
    {
        while (m_next < m_count && m_broken.empty() && !m_over()) {
            if (!top && !IsOpen(loop))
                return;
            Step();
        }
    }

    // The next action, and its check.
    void Step()
    {
        const size_t i = m_next++;
        const size_t outer = std::exchange(m_current, i);
        std::function<std::string()> outerSoFar = std::move(m_soFar);
        m_soFar = {};
        const std::string broken = m_act(i);
        m_soFar = std::move(outerSoFar);
        m_current = outer;
        ++m_actsDone;
        if (!broken.empty() && m_broken.empty())
            m_broken = broken;
    }

    static void CloseAtEnd(const QPointer<QWidget> &w)
    {
        if (!w)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(w.data()))
            dialog->reject();
        else
            w->close();
    }

    size_t m_count = 0;
    size_t m_next = 0;
    Act m_act;
    std::function<bool()> m_over;
    Aside m_aside;
    std::string m_broken;
    int m_depth = 0;
    std::vector<QPointer<QWidget>> m_loops;    // with a loop of their own, innermost last
    std::vector<QPointer<QWidget>> m_lists;    // dropped down without one
    std::vector<QPointer<QWidget>> m_leftOpen; // dialogs nobody else answers
    int m_pending = 0;
    bool m_chose = false;
    bool m_inPump = false;
    size_t m_current = 0;
    std::function<std::string()> m_soFar;
    size_t m_actsDone = 0;
};

// A window manager (openbox) on the scenarios' display, so that a minimise
// hides the windows as on a desktop; by default the one KESTRANE_SCENARIO_WM
// names, if any. Started once per process; it has taken the screen by the
// time a scenario has started the program. False when there is none.
inline bool StartWindowManager(const char *name = std::getenv("KESTRANE_SCENARIO_WM"))
{
    struct End
    {
        void operator()(QProcess *p) const
        {
            p->terminate();
            p->waitForFinished(5000);
            delete p;
        }
    };
    static std::unique_ptr<QProcess, End> manager;
    if (manager)
        return manager->state() == QProcess::Running;
    if (!name || !*name)
        return false;
    manager.reset(new QProcess);
    manager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    manager->start(QString::fromLocal8Bit(name), {});
    return manager->waitForStarted(10000);
}

// Runs work on a thread of its own, as another process would, while this
// thread's loop goes on handling its events (no driver pass, no clock step).
// Waits at most limitMs [ms]; false when work did not end by then or failed.
inline bool WhileLoopRuns(const std::function<bool()> &work, int limitMs = 120000)
{
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread other([&] {
        ok = work();
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < limitMs) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    other.join();
    return ok;
}

// The rule that an action, and a box or dialog it left open, acts only on
// the project open when it began: the other projects' folders keep their
// files. Folders by project file; snapshot(folder) sums a folder's files.
class OwnProject
{
public:
    using SnapshotOf = std::function<Sums(const std::filesystem::path &)>;

    void Watch(std::vector<std::filesystem::path> projects, SnapshotOf snapshot)
    {
        m_snapshot = std::move(snapshot);
        m_sums.clear();
        for (const auto &p : projects)
            m_sums[p] = m_snapshot(p.parent_path());
    }

    // The files as they are now are where later actions start from.
    void Rebase()
    {
        for (auto &[p, sums] : m_sums)
            sums = m_snapshot(p.parent_path());
    }

    // ownProject: the project open when the action began. allowed: the user
    // saved or said yes. untitled: the project open then had no file yet;
    // its Save As writes where the user chose, over another project's files
    // only once the user said yes to replacing them. Empty when the rule held.
    std::string Check(const std::string &ownProject, bool allowed, bool untitled = false)
    {
        std::string broken;
        for (auto &[p, sums] : m_sums) {
            const Sums now = m_snapshot(p.parent_path());
            const std::string changed = ChangedFiles(sums, now);
            sums = now;
            if (changed.empty() || !broken.empty())
                continue;
            if (untitled && allowed)
                continue;
            if (p.string() != ownProject)
                broken = "files of " + p.parent_path().filename().string() + " changed while "
                         + (untitled ? "an untitled project"
                            : ownProject.empty() ? "no project" : ownProject)
                         + " was open:" + changed;
            else if (!allowed)
                broken = "files changed unsaved:" + changed;
        }
        return broken;
    }

private:
    SnapshotOf m_snapshot;
    std::map<std::filesystem::path, Sums> m_sums;
};

} // namespace scenario
