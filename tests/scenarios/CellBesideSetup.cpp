// The cell-setup program as the cell-beside scenarios run it: its own
// application, main frame and document on the cell the command line names,
// offscreen, in the process the test started; the test tells it its user's
// actions one line at a time (see CellBesideScenarioTest.cpp):
//   edit <n>      the object menu's Position or Rotate on an object, Floor
//                 size, or Show name, as n picks, the dialog filled from n
//   save <k>      File > Save, the process killed at the kth rename of its
//                 guarded save (0: not killed)
//   close <yes|no> File > Exit, the save question answered so
// Each is answered with its boxes ("box <text>") and "done <1 if it said
// success, else 0>"; the start with "started", the program's end with "ended".
#include "BesideSaveKill.h"
#include "LineChannel.h"

#include "celleditor/CellDialogs.h"
#include "celleditor/CellEditorState.h"
#include "celleditor/MainFrame.h"
#include "celleditor/TolVanderApp.h"
#include "celleditor/TolVanderDoc.h"
#include "celleditor/TolVanderView.h"

#include "platform/core/MessageBoxService.h"
#include "platform/ui/CommandRouter.h"

#include <QApplication>
#include <QDialog>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <clocale>
#include <string>
#include <vector>

namespace {

using line_channel::Say;

// Presses OK as a user does: the dialog's own check runs.
int PressOK(QDialog &dialog)
{
    if (auto *one = qobject_cast<CDlgEdit1 *>(&dialog))
        one->OnOK();
    else if (auto *two = qobject_cast<CDlgEdit2 *>(&dialog))
        two->OnOK();
    else
        dialog.accept();
    return dialog.result();
}

class Setup
{
public:
    explicit Setup(std::string cell)
        : m_cell(std::move(cell))
        , m_folder(m_cell.substr(0, m_cell.find_last_of('/')))
    {
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            Say("box " + r.text);
            ++m_boxes;
            if (r.buttons == platform::BoxButtons::YesNoCancel
                || r.buttons == platform::BoxButtons::YesNo)
                return m_closeAnswer;
            return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
        });
        celldlg::SetModalRunner([this](QDialog &d) { return Fill(d); });
    }

    bool Start()
    {
        AppState() = CellEditorState{};
        m_app.openCellDialog = [](const std::string &) { return std::string(); };
        m_app.saveCellDialog = [](const std::string &, const std::string &) {
            return std::string();
        };
        m_app.selectRobotDialog = [] { return int16_t(0); };
        if (!m_app.InitInstance({m_cell}) || !m_app.MainFrame() || !m_app.Document()
            || m_app.Document()->CellPath().empty())
            return false;
        m_listener = std::make_unique<line_channel::Listener>(
            [this](const std::string &line) { Take(line); });
        return true;
    }

private:
    void Take(const std::string &line)
    {
        const size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
        CMainFrame *frame = m_app.MainFrame();
        platform::ui::CommandRouter &router = frame->Router();
        if (verb == "edit") {
            Edit(std::stoi(arg));
            Say("done 1");
        } else if (verb == "save") {
            beside::KillAtGuardedRename plan(m_folder, std::stoi(arg));
            files::SetFaultPlan(&plan);
            m_boxes = 0;
            const bool offered = router.refresh(cmd::ID_FILE_SAVE).enabled;
            const bool ran = offered && router.execute(cmd::ID_FILE_SAVE);
            files::SetFaultPlan(nullptr);
            const bool saved = ran && !m_app.Document()->IsModified() && m_boxes == 0;
            Say(offered ? (saved ? "done 1" : "done 0") : "done nothing to save");
        } else if (verb == "close") {
            m_closeAnswer = arg == "yes" ? platform::IDYES : platform::IDNO;
            // From the loop, as the menu's command comes.
            QTimer::singleShot(0, frame, [&router] { router.execute(cmd::ID_APP_EXIT); });
        } else {
            Say("done unknown " + line);
        }
    }

    // The user's edit that n picks, on the object n picks.
    void Edit(int n)
    {
        CTolVanderDoc *doc = m_app.Document();
        m_edit = n;
        const auto &objects = doc->Control().Objects();
        switch (n % 4) {
        case 0:
        case 1: {
            if (objects.empty())
                break;
            const int16_t index = int16_t(objects[size_t(n / 4) % objects.size()]->record.index);
            const int chosen = n % 4 == 0 ? cmd::ID_OBJECT_POSITION : cmd::ID_OBJECT_ROTATE;
            CTolVanderView *view = m_app.MainFrame()->View();
            // The right-click's menu, the command chosen where it is offered.
            view->trackMenu = [chosen](QMenu &menu) {
                for (QAction *a : menu.actions())
                    if (a->data().toInt() == chosen)
                        return chosen;
                return 0;
            };
            // As the view hears of the click: after the control is done.
            emit doc->objectClicked(index);
            QCoreApplication::sendPostedEvents(view);
            view->trackMenu = nullptr;
            break;
        }
        case 2: m_app.MainFrame()->Router().execute(cmd::ID_FLOOR_SIZE); break;
        default: m_app.MainFrame()->Router().execute(cmd::ID_SHOW_NAMES); break;
        }
    }

    // The dialog of the edit filled with the values its number gives.
    int Fill(QDialog &d)
    {
        const int v = m_edit / 16;
        if (auto *two = qobject_cast<CDlgEdit2 *>(&d)) {
            const bool floor = m_edit % 4 == 2;
            two->Edit1()->setText(QString::number(floor ? 6 + v % 10 : v % 3000 - 1500));
            two->Edit2()->setText(QString::number(floor ? 6 + v / 10 % 10 : v / 7 % 3000 - 1500));
        } else if (auto *one = qobject_cast<CDlgEdit1 *>(&d)) {
            one->Edit()->setText(QString::number(v % 360 - 180));
        }
        return PressOK(d);
    }

    std::string m_cell, m_folder;
    CTolVanderApp m_app;
    std::unique_ptr<line_channel::Listener> m_listener;
    int m_edit = 0;
    int m_closeAnswer = platform::IDNO;
    int m_boxes = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Tolvander V10"));
    int code = 0;
    {
        Setup setup(argv[1]);
        if (!setup.Start()) {
            Say("failed the program did not start on " + std::string(argv[1]));
            return 1;
        }
        Say("started");
        code = QApplication::exec();
    }
    Say("ended");
    return code;
}
