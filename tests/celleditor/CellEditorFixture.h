#pragma once
// Hermetic surroundings for the cell-setup program's tests: an application
// object, recorded message boxes, and a program folder with the shipped
// catalogue and language texts (or hand-written ones).
#include "celleditor/CellDialogs.h"
#include "celleditor/CellEditorState.h"
#include "celleditor/PropertyPages.h"
#include "celleditor/Profile.h"
#include "celleditor/TolVanderApp.h"
#include "celleditor/TolVanderDoc.h"

#include "platform/core/MessageBoxService.h"
#include "platform/core/ShellFolder.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "tests/common/TestDir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

inline QApplication *testApp()
{
    static int argc = 1;
    static char name[] = "test_celleditor";
    static char *argv[] = {name, nullptr};
    static QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance())
                                   ? qobject_cast<QApplication *>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    return app;
}

// Every box is recorded as "text"; answers come from a queue, else the
// default button's.
class BoxRecorder
{
public:
    BoxRecorder()
    {
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.push_back(r.text);
            if (!answers.empty()) {
                const int a = answers.front();
                answers.pop_front();
                return a;
            }
            return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
        });
    }
    ~BoxRecorder() { platform::MessageBoxService::instance().setBackend(nullptr); }
    bool saw(const std::string &text) const
    {
        for (const std::string &b : boxes)
            if (b == text)
                return true;
        return false;
    }
    std::vector<std::string> boxes;
    std::deque<int> answers;
};

inline std::string ShippedProgramFolder()
{
    return platform::ShellFolder(platform::ShellFolderKind::Program);
}

inline std::string ShippedSampleCell()
{
    return ShippedProgramFolder()
           + "CommonFiles/Halvornex/Tavmoren V10/Documents/Projects/MHJF/Sample/Sample.3DC";
}

// LF text as the CR LF file the system writes.
inline std::string Crlf(const std::string &lf)
{
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Presses the dialog's OK as a user would: the values must pass.
inline int PressOK(QDialog &dialog)
{
    if (auto *sheet = qobject_cast<CPropSheet *>(&dialog))
        sheet->OnOK();
    else if (auto *one = qobject_cast<CDlgEdit1 *>(&dialog))
        one->OnOK();
    else if (auto *two = qobject_cast<CDlgEdit2 *>(&dialog))
        two->OnOK();
    else if (auto *texture = qobject_cast<CDlgTexture *>(&dialog))
        texture->OnOK();
    else if (auto *robot = qobject_cast<CDlgSetupType *>(&dialog))
        robot->OnOK();
    else
        dialog.accept();
    return dialog.result();
}

// Modal dialogs never wait for a user: each goes to `modal` when set (which
// fills controls and presses a button), else OK is pressed.
class ModalAnswers
{
public:
    ModalAnswers()
    {
        celldlg::SetModalRunner([this](QDialog &d) {
            ++shown;
            return modal ? modal(d) : PressOK(d);
        });
    }
    ~ModalAnswers() { celldlg::SetModalRunner(nullptr); }
    std::function<int(QDialog &)> modal;
    int shown = 0;
};

// The shipped catalogue and an application object that is not started, on
// folder (KSTR.INI's, the documents'); File > Save As answers nextSavePath.
inline void UseShippedCatalogue(CTolVanderApp &app, const std::string &folder,
                                const std::string &nextSavePath)
{
    testApp();
    CProfile::SetProgramFolder(ShippedProgramFolder());
    CProfile::SetDataFolder(folder);
    AppState() = CellEditorState{};
    app.m_startUp = false;
    app.m_dataFolder = folder;
    app.m_documentsFolder = folder;
    app.m_lastCellFolder = folder;
    app.selectRobotDialog = [] { return int16_t(0); };
    app.openCellDialog = [](const std::string &) { return std::string(); };
    app.saveCellDialog = [&nextSavePath](const std::string &, const std::string &) {
        return nextSavePath;
    };
}

// The shipped catalogue, an application object that is not started, and a
// data folder of its own for KSTR.INI.
class ShippedCatalogue : public ::testing::Test
{
protected:
    void SetUp() override { UseShippedCatalogue(app, dir.path(), nextSavePath); }
    TempDir dir{"tolv"};
    BoxRecorder boxes;
    ModalAnswers dialogs;
    CTolVanderApp app;
    std::string nextSavePath;
};
