// The Messages window's column titles as a user reads them: after a run
// that prints more lines than the window shows, the titles are still at
// the top of the list.
#include "../programs/ProgramLineBuilder.h"
#include "tests/common/ShippedProgramTest.h"

#include "cell3d/MessagesWindow.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/GridAdapter.h"
#include "services/CommandIds.h"
#include "shell/MonitorWindows.h"
#include "shell/OperationServices.h"

#include <QHeaderView>
#include <QTableWidget>

#include <string>

namespace {

using real_driver::PassUntil;
using testing_programs::Line;

class MessagesTitlesTest : public ShippedProgramTest
{
protected:
    MessagesTitlesTest()
        : ShippedProgramTest({.window = ShippedProgram::Window::Shown,
                              .project = ShippedProgram::Project::New,
                              .twoPoints = true, // every command offered
                              .pacedDriver = true,
                              .forgetStartBoxes = true})
    {
    }

    // The titles as the list shows them now: from its header when that is
    // shown, else from its first row while that row is in view.
    static std::string TitlesInView(const QTableWidget &table)
    {
        std::string titles;
        const QHeaderView *header = table.horizontalHeader();
        for (int c = 0; c < table.columnCount(); ++c) {
            const QTableWidgetItem *item = nullptr;
            if (header->isVisible()) {
                item = table.horizontalHeaderItem(c);
            } else if (!table.isRowHidden(0) && table.item(0, c)
                       && table.viewport()->rect().contains(
                           table.visualItemRect(table.item(0, c)).center())) {
                item = table.item(0, c);
            }
            titles += (c ? "|" : "") + (item ? item->text().toStdString() : std::string());
        }
        return titles;
    }
};

TEST_F(MessagesTitlesTest, StayAtTheTopAfterTwelvePrints)
{
    ProgramLineList lines;
    for (int n = 1; n <= 12; ++n)
        lines.push_back(Line(66, {"Printed line " + std::to_string(n)}));
    lines.push_back(Line(95));
    Load(std::move(lines));
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([this] { return RunEnded(); })) << "the run did not end";

    CDlgMessages *messages = TheMessagesWindow();
    ASSERT_NE(messages, nullptr);
    ASSERT_TRUE(frame->IsToolWindowVisible(static_cast<int>(NeighbourWindow::Messages)))
        << "the prints did not show the Messages window; rows "
        << (messages ? messages->Grid().rowCount() : -1) << ", boxes "
        << ::testing::PrintToString(boxes.texts());
    const QTableWidget &table = *messages->Table();
    ASSERT_EQ(table.rowCount(), 13) << "a row for each print under the titles";
    ASSERT_TRUE(table.viewport()->rect().contains(
        table.visualItemRect(table.item(12, 2)).center()))
        << "the last line is not in view";
    EXPECT_EQ(TitlesInView(table), "Date|Time|Message");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

} // namespace
