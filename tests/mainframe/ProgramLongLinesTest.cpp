// The shipped sample's program window with a line longer than the window:
// the line keeps one row of one line's height and the text column is as
// wide as the line, so the rest of it is scrolled to; a program of short
// lines still fills the window.
#include "../programs/ProgramLineBuilder.h"
#include "tests/common/ShippedProgramTest.h"

#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QMdiSubWindow>
#include <QTableWidget>

namespace {

using testing_programs::Line;

class ProgramLongLinesTest : public ShippedProgramTest
{
protected:
    ProgramLongLinesTest()
        : ShippedProgramTest({.window = ShippedProgram::Window::Shown,
                              .project = ShippedProgram::Project::Sample,
                              .forgetStartBoxes = true})
    {
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShippedProgramTest::SetUp());
        view = app.Programs()->GetProgramView();
        ASSERT_NE(view, nullptr) << "the sample's program";
        grid = view->Grid();
        ASSERT_NE(grid, nullptr);
        Pump(20);
    }
    int TextWidth(int row) const
    {
        return QFontMetrics(grid->font()).horizontalAdvance(grid->item(row, 1)->text());
    }
    int Room() const
    {
        return grid->viewport()->width() - (grid->isColumnHidden(0) ? 0 : grid->columnWidth(0));
    }

    QTableWidget *grid = nullptr;
};

TEST_F(ProgramLongLinesTest, ALongLineIsScrolledToAndShortLinesFillTheWindow)
{
    ASSERT_GT(Room(), 100) << "the program window has room";
    EXPECT_GE(grid->columnWidth(1), Room()) << "the sample's short lines fill the window";
    EXPECT_LT(TextWidth(0), Room());

    ProgramLineList lines = view->Lines();
    std::string remark;
    while (remark.size() + 10 <= 127)
        remark += "abcdefghi,";
    lines.insert(lines.begin(), Line(44, {remark}));
    view->Lines() = lines;
    view->OnUpdate();
    Pump(20);
    ASSERT_GT(TextWidth(0), Room()) << "the line is longer than the window";
    EXPECT_GE(grid->columnWidth(1), TextWidth(0)) << "the whole line fits its column";
    EXPECT_EQ(grid->rowHeight(0), grid->rowHeight(1)) << "one row of one line";
    EXPECT_GT(grid->horizontalScrollBar()->maximum(), 0) << "the rest is scrolled to";

    // Moving down the program keeps the line numbers in sight.
    view->SetCurrentLine(int(lines.size()) - 1);
    Pump(20);
    EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
    view->SetCurrentLine(0);
    Pump(20);
    EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A program past line 1000: the longest line far from the view still gets
// its whole width and a scroll bar, and five-digit line numbers are whole.
TEST_F(ProgramLongLinesTest, LinesAndNumbersFarFromTheViewAreMeasuredToo)
{
    std::string remark;
    while (remark.size() + 10 <= 127)
        remark += "abcdefghi,";
    ProgramLineList lines;
    for (int i = 0; i < 10500; ++i)
        lines.push_back(Line(44, {i == 9000 ? remark : std::string("short")}));
    view->Lines() = lines;
    view->OnUpdate();
    view->SetCurrentLine(0);
    Pump(20);
    ASSERT_GT(TextWidth(9000), Room()) << "the line is longer than the window";
    EXPECT_GE(grid->columnWidth(1), TextWidth(9000)) << "the whole line fits its column";
    EXPECT_GT(grid->horizontalScrollBar()->maximum(), 0) << "the rest is scrolled to";
    ASSERT_FALSE(grid->isColumnHidden(0));
    const int last = grid->rowCount() - 1;
    ASSERT_EQ(grid->item(last, 0)->text(), "10501");
    EXPECT_GE(grid->columnWidth(0),
              grid->sizeHintForIndex(grid->model()->index(last, 0)).width())
        << "the five-digit number is whole";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A screen layout that widens the program window (Teach and Edit after the
// window was made narrower): the text column fills the room the window has
// afterwards, not the room it had before.
TEST_F(ProgramLongLinesTest, TheTextColumnFollowsALayoutThatWidensTheWindow)
{
    ASSERT_TRUE(frame->Router().execute(cmd::ID_SCREEN_TEACH));
    Pump(50);
    QWidget *host = view;
    while (host && !qobject_cast<QMdiSubWindow *>(host))
        host = host->parentWidget();
    ASSERT_NE(host, nullptr) << "the program window is an MDI child";
    const int wide = Room();
    host->setGeometry(host->x(), host->y(), host->width() / 2, host->height());
    Pump(50);
    ASSERT_LT(Room(), wide);
    EXPECT_GE(grid->columnWidth(1), Room());

    ASSERT_TRUE(frame->Router().execute(cmd::ID_SCREEN_TEACH));
    Pump(50);
    ASSERT_EQ(Room(), wide) << "the layout gave the window its width again";
    EXPECT_GE(grid->columnWidth(1), Room()) << "the lines fill the wider window";
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << "the short lines need no scrolling";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

} // namespace
