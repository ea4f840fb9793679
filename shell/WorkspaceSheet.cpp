/*
 * Fills the two trees of the floating Workspace frame and turns double-clicks in them into
 * actions. The sheet creates both pages and hands them to the frame. Each item carries a number
 * under kCodeRole: in the commands tree a command code, which goes to the edit function, in the
 * project tree a window kind, which is resolved to a window and brought to the front. Each fill
 * clears its tree and builds it anew, so item pointers from before are dead afterwards. Captions
 * come from the INI service as CP1252 text and are converted on the way into an item.
 */
#include "shell/WorkspaceSheet.h"

#include "platform/core/Cp1252.h"
#include "platform/files/PathHelper.h"
#include "programs/CommandTable.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrame.h"
#include "shell/NeighbourServices.h"
#include "shell/ProjectFile.h"
#include "shell/ProjectNeighbours.h"
#include "shell/ToolWindows.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QStyle>
#include <QTabWidget>

#include <cstring>

namespace {

constexpr int kImageRole = Qt::UserRole + 1; // the item's image index
constexpr int kCodeRole = Qt::UserRole;      // command code, or the window kind

// Windows of the Project page's entries.
enum ProjectEntry { kEntryNone = 0, kEntryProgram = 1, kEntryPositions = 2, kEntryCell = 3 };

std::string Text(const char *section, const char *key, size_t size = 128)
{
    // Without the INI service the key itself serves as the caption, so the trees can be filled
    // without it.
    if (!g_iniService)
        return key;
    std::string text(size, '\0');
    g_iniService->GetText(section, key, text.data(), size);
    // Cuts the buffer at the first null character. A std::string keeps a terminator behind its
    // last character, so strlen stops at size at the latest, even when the text fills the buffer.
    text.resize(std::strlen(text.c_str()));
    return text;
}

QIcon ImageIcon(int image)
{
    // The icons belong to the style in force at the time of the call; items already filled keep
    // theirs until SetImage runs again. An image number without a case, such as kImageCommand,
    // gets the plain file icon.
    QStyle *style = QApplication::style();
    switch (image) {
    case kImageGroupClosed:
        return style->standardIcon(QStyle::SP_DirClosedIcon);
    case kImageGroupOpen:
        return style->standardIcon(QStyle::SP_DirOpenIcon);
    case kImagePositions:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case kImageCell:
        return style->standardIcon(QStyle::SP_ComputerIcon);
    default:
        return style->standardIcon(QStyle::SP_FileIcon);
    }
}

void SetImage(QTreeWidgetItem *item, int image)
{
    item->setData(0, kImageRole, image);
    item->setIcon(0, ImageIcon(image));
}

QTreeWidgetItem *AddShownItem(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &text,
                              int image, int data)
{
    // The constructor appends the item to its parent or to the tree, which then owns and deletes
    // it. The order of the calls is therefore the order on screen.
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, text);
    item->setData(0, kCodeRole, data);
    SetImage(item, image);
    return item;
}

QTreeWidgetItem *AddItem(QTreeWidget *tree, QTreeWidgetItem *parent, const std::string &text,
                         int image, int data)
{
    return AddShownItem(tree, parent, platform::FromCp1252(text), image, data);
}

void SetUpTree(QTreeWidget *tree)
{
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setRootIsDecorated(true);
    tree->setExpandsOnDoubleClick(true);
    // These signals also fire when code expands an item, so a group's folder image follows its
    // state without any further call. With the tree as context object, the connections end with
    // it.
    QObject::connect(tree, &QTreeWidget::itemExpanded, tree,
                     [](QTreeWidgetItem *item) { SetImage(item, kImageGroupOpen); });
    QObject::connect(tree, &QTreeWidget::itemCollapsed, tree,
                     [](QTreeWidgetItem *item) { SetImage(item, kImageGroupClosed); });
}

struct Group
{
    // Compared with the group field of the command descriptors.
    const char *code;
    // Key in the [CommandsDialog] section for the caption of the group's root item.
    const char *captionKey;
};

// The order counts: FillCommandTree shows the entries at index 0 to 2 unconditionally and tests
// the later ones with FeatureOn. A new optional group goes behind them and needs its own branch
// there, or it stays hidden.
const Group kGroups[] = {{"RM", "RobotMoveCmd"}, {"PF", "ProgramFlow"}, {"IO", "InpOutCmd"},
                         {"AC", "AdvancedCmd"},  {"GM", "VisionCmd"},   {"NX", "NXC100Cmd"},
                         {"KR", "KRCCmd"},       {"FR", "FANUCCmd"},    {"XT", "XTRADRIVECmd"}};

// Whether a group past the first three is shown at level 2 and above.
bool FeatureOn(const char *group)
{
    if (!g_iniService)
        return false;
    const MainIniSettings &s = g_iniService->Settings();
    const std::string code = group;
    if (code == "AC")
        return s.advComm == 1;
    if (code == "GM")
        return s.glinmark == 1;
    if (code == "NX")
        return s.yaskawaControllerSupport == 1;
    if (code == "KR")
        return s.krcSupport == 1;
    if (code == "FR")
        return s.fanucSupport == 1;
    if (code == "XT")
        return s.xtraDriveNumberOfAxes > 0;
    return false;
}

} // namespace

// --- Commands page ------------------------------------------------------------

CPropPageCmnd::CPropPageCmnd(QWidget *parent)
    : QTreeWidget(parent)
    , m_edit([](int16_t code) { EditCommand(code, nullptr); })
{
    setObjectName(QStringLiteral("1002"));
    SetUpTree(this);
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int) { OnDoubleClick(item); });
}

void CPropPageCmnd::FillCommandTree(int level)
{
    clear();
    const CommandList *commands =
        g_programServices ? &g_programServices->Commands().List() : nullptr;
    for (int g = 0; g < int(std::size(kGroups)); ++g) {
        const Group &group = kGroups[g];
        // At level 1 only RM, PF and IO appear. At level 2 with krcSupport at 1 and the other
        // options off, KR at index 6 joins them.
        if (g >= 3 && (level < 2 || !FeatureOn(group.code)))
            continue;
        QTreeWidgetItem *root =
            AddItem(this, nullptr, Text("CommandsDialog", group.captionKey), kImageGroupClosed, 0);
        // Without the program services the groups are still shown, but empty.
        if (!commands)
            continue;
        for (const CommandDescriptor &d : *commands) {
            if (std::strncmp(d.group, group.code, sizeof d.group) != 0 || d.fillInList != 1)
                continue;
            char text[128];
            // Three dots mark a command that has parameters: mnemonic "AB" with name "Name" gives
            // "AB    Name...", without parameters "AB    Name". Longer text is cut at 127
            // characters.
            std::snprintf(text, sizeof text, d.hasParameters ? "%s    %s..." : "%s    %s",
                          d.mnemonic, d.name);
            AddItem(this, root, text, kImageCommand, d.code);
        }
    }
}

// Having no children does not prove that an item is a command, since a group may be empty; the
// test for a parent catches that case.
void CPropPageCmnd::OnDoubleClick(QTreeWidgetItem *item)
{
    // A group only opens or closes.
    if (!item || item->childCount() > 0 || !item->parent())
        return;
    // Code 0 is what the group roots carry, so it means that there is nothing to edit.
    const int code = item->data(0, kCodeRole).toInt();
    if (code != 0 && m_edit)
        m_edit(static_cast<int16_t>(code));
}

void CPropPageCmnd::keyPressEvent(QKeyEvent *event)
{
    // Typing a mnemonic here works as in the program editor.
    const QByteArray typed = platform::ToCp1252(event->text()).c_str();
    // With a program view present, one printable character goes to the view and never reaches the
    // tree's own keyboard search. Arrow keys, which carry no text, and Enter, which lies below
    // 0x20, still work the tree. The cast to unsigned char matters for characters from 0x80 on:
    // where char is signed, 0xC4 would be -60 and fail the comparison.
    CProgramView *view = g_programServices ? g_programServices->GetProgramView() : nullptr;
    if (view && typed.size() == 1 && static_cast<unsigned char>(typed[0]) >= 0x20) {
        const bool ctrlOrAlt = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        view->Target().post(CProgramView::kMsgTypedChar, static_cast<unsigned char>(typed[0]),
                            ctrlOrAlt ? 1 : 0);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// --- Project page -------------------------------------------------------------

CPropPageProj::CPropPageProj(CMainFrame &frame, QWidget *parent)
    : QTreeWidget(parent)
    , m_frame(frame)
{
    setObjectName(QStringLiteral("1015"));
    SetUpTree(this);
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int) { OnDoubleClick(item); });
}

void CPropPageProj::ShowProject(const std::string &projectFile)
{
    const std::string untitled = Text("ApplicationStrings", "Untitled");
    clear();
    m_projectFile = projectFile;
    // Each name twice: as message text (the members, for the boxes) and
    // spelled as the file system has it, for the tree and the titles.
    struct Name
    {
        std::string text;
        QString shown;
    };
    const auto nameOr = [&](const std::string &path) {
        // A path that yields no name, as with a new project, falls back to the "Untitled" text in
        // both spellings.
        const std::string name = project::ProjectName(project::FileNameOf(path));
        if (name.empty())
            return Name{untitled, platform::FromCp1252(untitled)};
        return Name{paths::ForMessage(name), paths::ForWidget(name)};
    };
    const Name projectName = nameOr(projectFile);
    const bool file = !projectFile.empty();
    // The project readers are called only when there is a project file; otherwise nameOr gets an
    // empty path.
    const Name programName = nameOr(file ? project::ReadProgramPath(projectFile, 1, true) : "");
    const Name positionsName = nameOr(file ? project::ReadPositionsPath(projectFile, 1, true) : "");
    ProjectNeighbours &side = ProjectSide();
    // The cell has three cases: a graphic path in the project gives its file name, an open cell
    // window without such a path counts as untitled, and with neither the entry reads as empty.
    const std::string graphic = file ? project::ReadGraphicPath(projectFile, 1, true) : "";
    Name cellName;
    if (!graphic.empty())
        cellName = nameOr(graphic);
    else if (side.Cell().Window())
        cellName = Name{untitled, platform::FromCp1252(untitled)};
    else
        cellName = Name{Text("WorkspaceDialog", "Empty"),
                        platform::FromCp1252(Text("WorkspaceDialog", "Empty"))};
    // The members keep the message spelling; the shown spelling is used only for the items and
    // titles below.
    m_project = projectName.text;
    m_program = programName.text;
    m_positions = positionsName.text;
    m_cell = cellName.text;

    const auto text = [](const std::string &cp1252) { return platform::FromCp1252(cp1252); };
    QTreeWidgetItem *root =
        AddShownItem(this, nullptr, projectName.shown, kImageGroupClosed, kEntryNone);
    AddShownItem(this, root, text(Text("WorkspaceDialog", "Program")) + programName.shown,
                 kImageCommand, kEntryProgram);
    // Kept in a variable because the positions window takes the same text as its title further
    // down.
    const QString positionsText = text(Text("WorkspaceDialog", "Positions")) + positionsName.shown;
    AddShownItem(this, root, positionsText, kImagePositions, kEntryPositions);
    // Only the tree entry depends on this switch; the title of an existing cell window is set
    // below in either case.
    if (Neighbours().isVirtualCellEnabled())
        AddShownItem(this, root,
                     text(Text("WorkspaceDialog", "Virtual Cell") + " - ") + cellName.shown,
                     kImageCell, kEntryCell);
    // Comes after the entries are added, and fires itemExpanded, which replaces the closed folder
    // image given above with the open one.
    root->setExpanded(true);

    // Titles are set only on windows that exist at this moment; each pointer may be null.
    if (CProgramFrame *program =
            g_programServices ? g_programServices->MainProgramFrame() : nullptr)
        program->setWindowTitle(QStringLiteral("Program"));
    if (QWidget *window = side.Positions().Window())
        window->setWindowTitle(positionsText);
    if (QWidget *window = side.Cell().Window())
        window->setWindowTitle(QStringLiteral("Virtual Cell"));
    m_frame.setWindowTitle(text(CMainFrame::GetMainWindowCaption() + " - ") + projectName.shown);
}

void CPropPageProj::OnDoubleClick(QTreeWidgetItem *item)
{
    // The project root has children, so a double-click on it only opens or closes the branch.
    if (!item || item->childCount() > 0)
        return;
    QWidget *window = nullptr;
    switch (item->data(0, kCodeRole).toInt()) {
    case kEntryProgram:
        window = g_programServices ? g_programServices->MainProgramFrame() : nullptr;
        // A program that could not be read is tried again.
        if (!window && theApp)
            window = theApp->ReopenProjectProgram();
        break;
    case kEntryPositions:
        window = ProjectSide().Positions().Window();
        break;
    case kEntryCell:
        window = ProjectSide().Cell().Window();
        break;
    default:
        break;
    }
    // Reached with null both for an item without a window kind and for a window that does not
    // exist; the user hears a beep and nothing is moved.
    if (!window) {
        QApplication::beep();
        return;
    }
    QWidget *host = m_frame.ArrangedHost(window);
    // Where the host is another widget around the window, showing the host alone would not bring
    // back a window that was hidden explicitly, so both are shown.
    window->show();
    host->showNormal();
    host->raise();
    // The keyboard goes back to the main window, not to the tree.
    m_frame.activateWindow();
}

// --- The sheet ------------------------------------------------------------------

CWorkspaceSheet::CWorkspaceSheet(CMainFrame &frame, CMiniFramePropSheet &miniFrame)
    : m_miniFrame(miniFrame)
{
    // Both pages start without a parent and nothing here deletes them; they rely on SetPages to
    // place them in the frame.
    m_commands = new CPropPageCmnd;
    m_project = new CPropPageProj(frame);
    miniFrame.SetPages(m_project, m_commands);
}

void CWorkspaceSheet::SelectProjectPage()
{
    QTabWidget *tabs = m_miniFrame.Sheet();
    // Looked up by pointer, so the page order does not matter here. The result is -1 when the page
    // is not in the tabs, and the current page then stays.
    const int index = tabs->indexOf(m_project);
    if (index >= 0)
        tabs->setCurrentIndex(index);
}
