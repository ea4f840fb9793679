// The positions window over the fake driver: each display mode's cells,
// the kinds that hide values, the two panes, the highlight and the commands.
#include "OperationFakes.h"

#include "operation/PosDoc.h"
#include "operation/PosView.h"

#include "platform/ui/GridAdapter.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTableWidget>

namespace {

struct ViewFixture : ::testing::Test
{
    FakeOperationDriver driver;
    FakeOperationHost host;
    BoxRecorder boxes;

    void SetUp() override { OperationTestApp(); }

    static std::vector<std::string> Row(CPosView &view, int row)
    {
        std::vector<std::string> cells;
        for (int c = 0; c < view.Grid()->columnCount(); ++c)
            cells.push_back(view.Grid()->itemText(row, c));
        return cells;
    }
};

TEST_F(ViewFixture, EachModeShowsItsValues)
{
    // Type 100: six robot columns, two peripheral ones.
    driver.Put("LDRXA", 4, 0, 1);
    driver.Put("LDRXB", 4, 0, 2);
    CPosDoc doc(driver, &host, false);
    CPosFrame frame(doc);
    doc.ReloadPositions(0);
    CPosView &view = *frame.UpperView();
    ASSERT_TRUE(view.IsCreated());
    const std::vector<std::string> enc = {"4", "1000", "1001", "1002", "1003", "1004", "1005",
                                          "2000", "2001", "AbsJoint", " "};
    // Display joints of type 100: j1, -j2-90, 90-j3, -j4, -j5, -j6 [deg].
    const std::vector<std::string> joint = {"4",       "  10.00", "-101.00", "  78.00",
                                            " -13.00", " -14.00", " -15.00",  " ",
                                            " ",       "AbsJoint", " "};
    const std::vector<std::string> xyz = {"4",       " 100.00", " 101.00", " 102.00",
                                          " 103.00", " 104.00", " 105.00", " ",
                                          " ",       "AbsJoint", " "};
    struct Case
    {
        int hint;
        int rows;
        std::vector<std::vector<std::string>> data; // from the first position row
    };
    const Case cases[] = {{1, 3, {enc}}, {2, 3, {joint}}, {3, 3, {xyz}}};
    for (const Case &c : cases) {
        view.OnUpdate(c.hint);
        EXPECT_EQ(view.DisplayMode(), c.hint);
        EXPECT_EQ(view.Grid()->rowCount(), c.rows) << c.hint;
        EXPECT_EQ(Row(view, 1), c.data[0]) << c.hint;
        EXPECT_EQ(view.Grid()->columnCount(), 6 + 2 + 3);
    }
    // All three: two header rows, three rows per position, the kind in the
    // joint row for a joint kind.
    view.OnUpdate(4);
    ASSERT_EQ(view.Grid()->rowCount(), 5);
    EXPECT_EQ(view.Grid()->itemText(2, 1), "Encoders");
    EXPECT_EQ(view.Grid()->itemText(2, 2), "1000");
    EXPECT_EQ(view.Grid()->itemText(3, 2), "  10.00");
    EXPECT_EQ(view.Grid()->itemText(4, 2), " 100.00");
    EXPECT_EQ(view.Grid()->itemText(3, 10), "AbsJoint");
    EXPECT_EQ(view.Grid()->itemText(4, 10), "");
    EXPECT_EQ(view.Grid()->itemText(0, 10), "Type");
    EXPECT_EQ(view.Grid()->itemText(1, 2), "X");
}

TEST_F(ViewFixture, KindsHideTheValuesTheyDoNotHave)
{
    driver.Put("LDRXA", 1, -5, 1);   // relative XYZ
    driver.Put("LDRXA", 2, 1, 1);    // relative joint
    driver.Put("LDRXB", 3, 0, 3);    // peripheral only
    CPosDoc doc(driver, &host, false);
    CPosFrame frame(doc);
    doc.ReloadPositions(0);
    CPosView &view = *frame.UpperView();
    view.OnUpdate(4);
    const auto cell = [&](int row, int column) { return view.Grid()->itemText(row, column); };
    // Position 1 (rows 2..4): no encoders, no joints, its Cartesian values.
    EXPECT_EQ(cell(2, 2), "");
    EXPECT_EQ(cell(3, 2), "");
    EXPECT_EQ(cell(4, 2), " 100.00");
    EXPECT_EQ(cell(4, 10), "RelXYZ");
    // Position 2 (rows 5..7): encoders and joints, no Cartesian values.
    EXPECT_EQ(cell(5, 2), "1000");
    EXPECT_EQ(cell(6, 2), "  10.00");
    EXPECT_EQ(cell(7, 2), "");
    // Position 3 (rows 8..10): only the peripheral counts and their kind.
    EXPECT_EQ(cell(8, 2), "");
    EXPECT_EQ(cell(8, 8), "3000");
    EXPECT_EQ(cell(9, 10), "AbsJoint");
}

TEST_F(ViewFixture, EmptyListsAndTheHighlight)
{
    CPosDoc doc(driver, &host, false);
    CPosFrame frame(doc);
    doc.ReloadPositions(0);
    CPosView &view = *frame.UpperView();
    view.OnUpdate(4);
    EXPECT_EQ(view.Grid()->rowCount(), 2);
    EXPECT_EQ(view.HighlightedRow(), 0);
    view.OnUpdate(1);
    EXPECT_EQ(view.Grid()->rowCount(), 2);
    EXPECT_EQ(view.HighlightedRow(), 1);
    EXPECT_EQ(frame.GetSelectedPosition(), 0);

    driver.Put("LDRXA", 6);
    driver.Put("LDRXA", 9);
    doc.ReloadPositions(1);
    view.OnUpdate(4);
    EXPECT_EQ(view.HighlightedRow(), 2);
    // A click on the second or third row of a position takes its first row.
    for (int row : {6, 7, 5}) {
        view.OnGridMouseDown(1, row);
        EXPECT_EQ(view.HighlightedRow(), 5) << row;
        EXPECT_EQ(frame.GetSelectedPosition(), 9);
    }
    view.OnGridMouseDown(4, 2); // the middle button does nothing
    EXPECT_EQ(view.HighlightedRow(), 5);
    view.OnGridMouseDown(1, 0); // a fixed row neither
    EXPECT_EQ(view.HighlightedRow(), 5);
}

TEST_F(ViewFixture, PanesKeepTheirModesAndWatches)
{
    driver.Put("LDRXA", 1);
    driver.Put("LDRXA", 2);
    CPosDoc doc(driver, &host, false);
    CPosFrame frame(doc);
    doc.ReloadPositions(0);
    CPosView &upper = *frame.UpperView();
    CPosView &watch = *frame.WatchView();
    EXPECT_FALSE(upper.IsWatchPane());
    EXPECT_TRUE(watch.IsWatchPane());
    EXPECT_EQ(watch.Grid()->rowCount(), 2); // no watched positions

    frame.SetActiveView(&upper);
    EXPECT_TRUE(frame.OnCommand(kCmdShowXyz));
    EXPECT_EQ(upper.DisplayMode(), 3);
    EXPECT_EQ(watch.DisplayMode(), 4);
    EXPECT_TRUE(frame.IsCommandChecked(kCmdShowXyz));

    upper.OnGridMouseDown(2, 2); // right button on position 2
    EXPECT_EQ(frame.GetSelectedPosition(), 2);
    EXPECT_TRUE(frame.OnCommand(kCmdAddWatch));
    EXPECT_FALSE(frame.IsCommandEnabled(kCmdAddWatch));
    EXPECT_EQ(watch.Grid()->rowCount(), 2 + 3);
    EXPECT_EQ(watch.Grid()->itemText(2, 0), "2");

    // The popup menu of each pane.
    std::unique_ptr<QMenu> menu(upper.BuildPopupMenu(nullptr));
    std::vector<int> commands;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            commands.push_back(a->data().toInt());
    EXPECT_EQ(commands, (std::vector<int>{0, kCmdDelete, kCmdDeleteAll, kCmdAddWatch,
                                          kCmdShowEncoders, kCmdShowJoints, kCmdShowXyz,
                                          kCmdShowBoth}));
    frame.SetActiveView(&watch);
    EXPECT_TRUE(frame.OnCommand(kCmdRemoveAllWatches));
    EXPECT_EQ(doc.GetWatchedCount(), 0);
    EXPECT_FALSE(frame.IsCommandEnabled(kCmdRemoveAllWatches));

    // Busy: no deleting.
    frame.SetBusyTest([] { return true; });
    EXPECT_FALSE(frame.OnCommand(kCmdDelete));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ViewFixture, ANewViewWithoutConfigurationHasNoGridAndNothingBreaks)
{
    driver.configReadable = false;
    CPosDoc doc(driver, &host, false);
    CPosFrame frame(doc);
    EXPECT_FALSE(frame.UpperView()->IsCreated());
    doc.ReloadPositions(0);
    EXPECT_EQ(frame.GetSelectedPosition(), 0);
    EXPECT_FALSE(frame.OnCommand(kCmdShowXyz) && frame.UpperView()->DisplayMode() == 3);
}

TEST_F(ViewFixture, ViewOnlyWindowsIgnoreHintsAndOfferNoMenu)
{
    driver.fileA[3] = FakePoint{};
    CPosDoc doc(driver, &host, true);
    CPosFrame frame(doc);
    EXPECT_EQ(frame.WatchView(), nullptr);
    doc.ReloadPositions(0);
    EXPECT_EQ(frame.UpperView()->Grid()->rowCount(), 2);
    driver.Put("LDRXA", 3);
    doc.ReloadPositions(0); // refilled directly
    EXPECT_EQ(frame.UpperView()->Grid()->rowCount(), 5);
    frame.UpperView()->OnUpdate(1);
    EXPECT_EQ(frame.UpperView()->DisplayMode(), 4);
}

} // namespace
