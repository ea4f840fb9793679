/*
 * Drives real Qt message boxes without a user. A modal box blocks its caller, so the tests queue a
 * zero timer first; it fires inside the box's own loop, finds the box as the active modal widget
 * and answers it. One test goes through MessageBox and the installed backend, others call
 * ShowQtMessageBox directly or decode a key event alone. uiApp() comes first in the tests, as
 * widgets need an application.
 */
#include "platform/ui/QtMessageBoxBackend.h"

#include "platform/core/MessageBoxService.h"
#include "platform/core/Pump.h"

#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace platform;

namespace {

// Answers the next box that opens by clicking its button, or with a key.
void answerNextBox(QMessageBox::StandardButton button, int key = 0)
{
    QTimer::singleShot(0, [button, key] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (key) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
        } else {
            // The box must have this button: button() gives null for one it was not opened with.
            box->button(button)->click();
        }
    });
}

TEST(QtMessageBoxBackend, AnswersAndJournal)
{
    uiApp();
    const auto journal = std::filesystem::temp_directory_path()
                         / ("kestrane-ui-boxes-" + std::to_string(::getpid()) + ".txt");
    // A file left from an earlier run could add to the lines counted below.
    std::filesystem::remove(journal);
    ::setenv("KESTRANE_BOX_JOURNAL", journal.c_str(), 1);
    ui::InstallQtMessageBoxBackend();

    const struct
    {
        BoxButtons buttons;
        QMessageBox::StandardButton click;
        int key;
        int answer;
    } cases[] = {
        {BoxButtons::YesNo, QMessageBox::No, 0, IDNO},
        {BoxButtons::YesNoCancel, QMessageBox::Yes, 0, IDYES},
        {BoxButtons::YesNoCancel, QMessageBox::NoButton, Qt::Key_Escape, IDCANCEL},
        {BoxButtons::AbortRetryIgnore, QMessageBox::Ignore, 0, IDIGNORE},
        {BoxButtons::RetryCancel, QMessageBox::Retry, 0, IDRETRY},
        {BoxButtons::Ok, QMessageBox::NoButton, Qt::Key_Escape, IDOK},
    };
    for (const auto &c : cases) {
        answerNextBox(c.click, c.key);
        EXPECT_EQ(MessageBox("Robot", "Line\nnext <b>", BoxIcon::Question, c.buttons), c.answer);
    }
    ::unsetenv("KESTRANE_BOX_JOURNAL");
    std::ifstream in(journal);
    std::string first;
    std::getline(in, first);
    // The line break in the text is written as a backslash and an n, so a box takes one journal
    // line and six boxes give six lines.
    EXPECT_EQ(first, "Robot | question | Line\\nnext <b>");
    int lines = 1;
    for (std::string line; std::getline(in, line);)
        ++lines;
    EXPECT_EQ(lines, 6);
    std::filesystem::remove(journal);
    // The service is shared by the process; an empty backend keeps the Qt one from answering in
    // later tests.
    MessageBoxService::instance().setBackend({});
}

TEST(QtMessageBoxBackend, TextStaysPlainAndDefaultButtonHolds)
{
    uiApp();
    QString shownText;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        format = box->textFormat();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
    });
    BoxRequest request;
    request.title = "T";
    // The byte E9 is é in a single-byte code page; it must reach the box as that letter, with the
    // tags shown as typed.
    request.text = "<i>caf\xE9</i>";
    request.buttons = BoxButtons::YesNo;
    // Counted from 0, so 1 is No in a Yes/No box and Enter answers IDNO.
    request.defaultButton = 1;
    EXPECT_EQ(ui::ShowQtMessageBox(request, nullptr), IDNO);
    EXPECT_EQ(shownText, QString::fromUtf8("<i>café</i>"));
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(QtMessageBoxBackend, DecodesKeyPressesOnly)
{
    uiApp();
    QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
    QKeyEvent f9up(QEvent::KeyRelease, Qt::Key_F9, Qt::NoModifier);
    EXPECT_EQ(ui::DecodeKeyPress(f9), Qt::Key_F9);
    EXPECT_EQ(ui::DecodeKeyPress(f9up), 0);
}

} // namespace

// A short text under a long caption: the box is wide enough for the caption,
// which the window manager would cut otherwise.
TEST(QtMessageBoxBackend, TheBoxIsWideEnoughForItsCaption)
{
    uiApp();
    for (const char *title : {"Tavmoren V10 - Delete position", "Save Parameter Set As"}) {
        BoxRequest request;
        request.title = title;
        request.text = "Sure?";
        request.buttons = BoxButtons::Ok;
        int width = 0;
        QTimer::singleShot(0, [&width] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            width = box->width();
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ(ui::ShowQtMessageBox(request, nullptr), IDOK);
        // The text is short, so the width has to come from the caption. A caption 180 pixels wide
        // calls for a box of at least 280.
        const int caption = QFontMetrics(QApplication::font()).horizontalAdvance(title);
        EXPECT_GE(width, caption + 100) << title;
    }
}
