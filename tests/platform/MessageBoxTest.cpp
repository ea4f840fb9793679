/*
 * Puts message boxes through the shared service with nobody there to answer them. A box takes its
 * answer from the script first, then from a backend, then from its default button, and leaves one
 * line in a journal file. The service is one instance for the whole process, so the fixture points
 * it at a fresh journal and empties script and backend before and after each of its tests.
 */
#include "platform/core/MessageBoxService.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace platform;

namespace {

class Boxes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_journal = m_dir.filePath("boxes.txt");
        ::setenv("KESTRANE_BOX_JOURNAL", QFile::encodeName(m_journal).constData(), 1);
        MessageBoxService::instance().clearScript();
        MessageBoxService::instance().setBackend({});
    }
    void TearDown() override
    {
        ::unsetenv("KESTRANE_BOX_JOURNAL");
        MessageBoxService::instance().clearScript();
        MessageBoxService::instance().setBackend({});
    }
    // Reads the file anew on each call. A journal that cannot be opened gives an empty array, so a
    // missing file shows up as a failed comparison.
    QByteArray journal() const
    {
        QFile f(m_journal);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_journal;
};

} // namespace

TEST_F(Boxes, JournalHasOneLinePerBoxWithIconWordAndEscapedBreaks)
{
    struct Case
    {
        const char *title;
        const char *text;
        BoxIcon icon;
        const char *line;
    };
    const Case cases[] = {
        {"Tavmoren V10", "Cannot open file:\nC:\\P\\A.WS", BoxIcon::Stop,
         "Tavmoren V10 | stop | Cannot open file:\\nC:\\P\\A.WS"},
        {"T", "Save?", BoxIcon::Question, "T | question | Save?"},
        {"T", "a\r\nb\rc", BoxIcon::Warning, "T | warning | a\\nb\\nc"},
        {"T", "\x80 100", BoxIcon::Information, "T | information | \x80 100"},
        {"", "", BoxIcon::None, " | none | "},
        // A path's letter the code page lacks, marked in the text, is kept
        // by its number: the journal holds no mark.
        {"T", "Cannot open: /p/Zelle_\x81U+03A9\x81/A.KRP", BoxIcon::Stop,
         "T | stop | Cannot open: /p/Zelle_U+03A9/A.KRP"},
    };
    // All boxes write to one journal, so a single comparison at the end checks their order too. CR
    // LF counts as one break, and a path's backslashes are not doubled.
    QByteArray expected;
    for (const Case &c : cases) {
        MessageBox(c.title, c.text, c.icon);
        expected += QByteArray(c.line) + "\n";
    }
    EXPECT_EQ(journal(), expected);
}

TEST_F(Boxes, ScriptedAnswersAreUsedInOrderThenTheDefaultButton)
{
    auto &service = MessageBoxService::instance();
    service.scriptAnswers({IDNO, IDCANCEL});
    EXPECT_EQ(MessageBox("t", "1", BoxIcon::Question, BoxButtons::YesNo), IDNO);
    EXPECT_EQ(MessageBox("t", "2", BoxIcon::Question, BoxButtons::YesNoCancel), IDCANCEL);
    EXPECT_EQ(service.scriptedLeft(), 0u);
    // The script of two is used up and no backend is set, so the third box gets the first button
    // of YesNo.
    EXPECT_EQ(MessageBox("t", "3", BoxIcon::Question, BoxButtons::YesNo), IDYES);
    EXPECT_EQ(journal().count('\n'), 3);

    int asked = 0;
    // The lambda holds a reference to a local counter; TearDown drops the backend before a later
    // test's box could call it.
    service.setBackend([&](const BoxRequest &r) {
        ++asked;
        EXPECT_EQ(r.text, "4");
        return IDRETRY;
    });
    EXPECT_EQ(MessageBox("t", "4", BoxIcon::Warning, BoxButtons::RetryCancel), IDRETRY);
    service.scriptAnswers({IDOK}); // the script wins over the backend
    EXPECT_EQ(MessageBox("t", "5"), IDOK);
    EXPECT_EQ(asked, 1);
}

TEST(BoxDefaults, DefaultButtonAnswers)
{
    struct Case
    {
        BoxButtons buttons;
        int index;
        int answer;
    };
    // The index counts from zero in the order of the set's name: 1 in AbortRetryIgnore is Retry.
    // An index past the last button, such as 5 for YesNo, falls back to the first.
    const Case cases[] = {
        {BoxButtons::Ok, 0, IDOK},
        {BoxButtons::OkCancel, 1, IDCANCEL},
        {BoxButtons::YesNo, 0, IDYES},
        {BoxButtons::YesNo, 1, IDNO},
        {BoxButtons::YesNoCancel, 2, IDCANCEL},
        {BoxButtons::AbortRetryIgnore, 1, IDRETRY},
        {BoxButtons::RetryCancel, 0, IDRETRY},
        {BoxButtons::YesNo, 5, IDYES},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageBoxService::defaultAnswer(c.buttons, c.index), c.answer);
}
