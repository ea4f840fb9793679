#include "celleditor/MainFrame.h"

#include "celleditor/Profile.h"
#include "celleditor/TolVanderApp.h"
#include "celleditor/TolVanderDoc.h"

#include "platform/core/Cp1252.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMenuBar>
#include <QShortcut>
#include <QTreeWidget>

namespace {

QString Text(const char *section, const char *key)
{
    CProfile profile;
    return platform::FromCp1252(profile.Text(section, key));
}

} // namespace

CMainFrame::CMainFrame(CTolVanderDoc *doc)
    : m_doc(doc)
    , m_objects(new QTreeWidget(this))
{
    resize(1100, 750);
    m_objects->setColumnCount(2);
    m_objects->setHeaderLabels({Text("ApplicationStrings", "ObjectColumnName"),
                                Text("ApplicationStrings", "ObjectColumnType")});
    m_objects->setRootIsDecorated(false);
    m_objects->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setCentralWidget(m_objects);

    QMenu *file = menuBar()->addMenu(Text("MainMenu", "File"));
    auto add = [&](QMenu *menu, const char *key, int id, auto slot) {
        QAction *a = menu->addAction(Text("MainMenu", key));
        a->setData(id);
        a->setStatusTip(Text("HintText", key));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(file, "FileNew", cmd::ID_FILE_NEW, [] {
        if (theApp)
            theApp->OnFileNewCell();
    });
    add(file, "FileOpen", cmd::ID_FILE_OPEN, [] {
        if (theApp)
            theApp->OnFileOpenCell();
    });
    m_save = add(file, "FileSave", cmd::ID_FILE_SAVE, [this] { m_doc->OnFileSaveCell(); });
    m_saveAs = add(file, "FileSaveAs", cmd::ID_FILE_SAVE_AS, [this] { m_doc->OnFileSaveCellAs(); });
    m_save->setShortcut(QKeySequence::Save);
    file->addSeparator();
    QAction *exit = file->addAction(Text("MainMenu", "FileExit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QMenu *help = menuBar()->addMenu(Text("MainMenu", "Help"));
    add(help, "HelpAbout", cmd::ID_APP_ABOUT, [] {
        if (theApp)
            theApp->OnAppAbout();
    });

    // Escape ends the placing of an object.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { m_doc->CancelAdding(); });

    connect(m_doc, &CTolVanderDoc::changed, this, &CMainFrame::UpdateFromDocument);
    UpdateFromDocument();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::UpdateFromDocument()
{
    setWindowTitle(platform::FromCp1252(m_doc->GetTitle() + " - Tolvander V10"));
    const bool loaded = m_doc->State() == CTolVanderDoc::CellLoaded;
    m_save->setEnabled(loaded && m_doc->IsModified());
    m_saveAs->setEnabled(loaded);
    m_objects->clear();
    if (m_doc->State() == CTolVanderDoc::NoCell)
        return;
    for (const auto &o : m_doc->Control().Objects()) {
        if (o->dynamic)
            continue;
        auto *item = new QTreeWidgetItem(m_objects);
        item->setText(0, platform::FromCp1252(o->name()));
        item->setText(1, platform::FromCp1252(o->type()));
    }
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    if (!m_doc->CanCloseFrame()) {
        event->ignore();
        return;
    }
    m_closed = true;
    m_doc->OnCloseDocument();
    event->accept();
}
