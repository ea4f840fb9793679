#pragma once
// Picking a file in Qt's own file dialog as a user does: the path typed into
// its file name edit, then its accept button pressed.
//
// QFileDialog::selectFile() leaves the name edit alone while the edit has
// the focus (the user may be typing), and the dialog takes the focus when
// the window system activates it: a pick that selects and accepts finds no
// file once activation came first, and the dialog stays open.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

namespace test_support {

// The visible file dialog, or none.
inline QFileDialog *OpenQtFileDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// True once a file dialog of this process found its settings to be no
// file and moved them away for the rest of the run: a test of that box runs
// in a process of its own (as ctest runs each test).
inline bool FileDialogSettingsMovedAway()
{
    return QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
        .fileName()
        .startsWith(QStringLiteral("/dev/null"));
}

// Types `path` into the dialog and presses its Open (or Save) button; false
// while the button is not yet enabled for it (call again on a later turn of
// the event loop).
inline bool PickInFileDialog(QFileDialog &dialog, const QString &path)
{
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    if (!name || !buttons)
        return false;
    if (name->text() != path)
        name->setText(path);
    QPushButton *accept = buttons->button(dialog.acceptMode() == QFileDialog::AcceptSave
                                              ? QDialogButtonBox::Save
                                              : QDialogButtonBox::Open);
    if (!accept || !accept->isEnabled())
        return false;
    accept->click();
    return true;
}

} // namespace test_support
