// The options, print-choice, legend and notice dialogs and the frame's
// commands, over fake chart surfaces.
#include "ChartsTestSupport.h"

#include "operation/ChartsDialogs.h"
#include "operation/ChartsFrame.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace {

// The chart with index i stands in row kRow1 + i and is labelled i + 1. Index 7 is thus in row 9,
// the last of the ten, and its first cell reads 8.
constexpr int kRow1 = 2; // the grid row of axis 1

// Every dialog a test opens works on the same rig, so what one dialog stores in the view or the
// history is what the next one starts from.
class Options : public ::testing::Test
{
protected:
    void SetUp() override { rig.make(); }
    // The dialog has no parent; the caller's unique_ptr owns it. It is not shown, so tests read
    // its widgets directly and call Apply() or reject() in place of the buttons.
    std::unique_ptr<CDlgChartsProp> open()
    {
        return std::make_unique<CDlgChartsProp>(rig.host, *rig.view, rig.history, nullptr);
    }
    ChartsRig rig;
};

// The view is changed before open(), since the dialog takes its state from the view when it is
// made. The error flag of chart 1 must turn up in row 3, column 2, and the ranges in columns 4 to
// 6.
TEST_F(Options, OpensWithTheViewsSelectionAndRanges)
{
    rig.view->chart(2).showPWM = 1;
    rig.view->chart(1).showError = 1;
    auto dialog = open();
    QTableWidget *grid = dialog->grid();
    EXPECT_EQ(grid->rowCount(), 10);
    EXPECT_EQ(grid->columnCount(), 7);
    EXPECT_EQ(grid->item(kRow1, 1)->checkState(), Qt::Checked);
    EXPECT_EQ(grid->item(kRow1 + 6, 1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(grid->item(kRow1 + 1, 2)->checkState(), Qt::Checked);
    EXPECT_EQ(dialog->pwmAxis(), 2);
    EXPECT_EQ(grid->item(kRow1, 4)->text(), QStringLiteral("25000"));
    EXPECT_EQ(grid->item(kRow1, 5)->text(), QStringLiteral("150"));
    EXPECT_EQ(grid->item(kRow1, 6)->text(), QStringLiteral("3400"));
    EXPECT_EQ(grid->item(kRow1 + 7, 0)->text(), QStringLiteral("8"));
}

// The dialog itself is never shown, so isVisible() would be false throughout. isVisibleTo() tells
// whether the widget would appear if the dialog did. Hiding the edit leaves the name in it
// unchanged.
TEST_F(Options, TheRecordBoxShowsTheFileName)
{
    auto dialog = open();
    EXPECT_FALSE(dialog->fileName()->isVisibleTo(dialog.get()));
    dialog->recordHistory()->setChecked(true);
    EXPECT_TRUE(dialog->fileName()->isVisibleTo(dialog.get()));
    EXPECT_TRUE(dialog->browse()->isVisibleTo(dialog.get()));
    dialog->recordHistory()->setChecked(false);
    EXPECT_FALSE(dialog->browse()->isVisibleTo(dialog.get()));
    EXPECT_EQ(dialog->fileName()->text(), QStringLiteral("Untitled.his"));
}

// The choice moves from axis 2 to axis 4, and the second click on axis 4 keeps it there: a click
// selects and does not toggle. Apply() then has to clear the flag on the other charts and pass the
// axis on to the view.
TEST_F(Options, OnlyTheLastChosenAxisRecordsPwm)
{
    auto dialog = open();
    dialog->ClickPwmCell(kRow1 + 2);
    dialog->ClickPwmCell(kRow1 + 4);
    dialog->ClickPwmCell(kRow1 + 4);
    EXPECT_EQ(dialog->pwmAxis(), 4);
    ASSERT_TRUE(dialog->Apply());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rig.view->chart(i).showPWM, i == 4) << i;
    EXPECT_EQ(rig.view->running(), 1); // OK starts a recording
    EXPECT_EQ(rig.view->torqueAxis(), 4);
}

// Select All ticks the error box of all axes but can give PWM to one only, and takes index 0. With
// nothing selected Apply() still succeeds, so the dialog may close; the beep is the only sign, and
// running() stays at -1, its value before any recording.
TEST_F(Options, ClearAllThenOkStartsNothing)
{
    auto dialog = open();
    dialog->SelectAll();
    EXPECT_EQ(dialog->pwmAxis(), 0);
    EXPECT_EQ(dialog->grid()->item(kRow1 + 7, 2)->checkState(), Qt::Checked);
    dialog->ClearAll();
    EXPECT_EQ(dialog->pwmAxis(), -1);
    const int beeps = rig.host.beeps;
    ASSERT_TRUE(dialog->Apply());
    EXPECT_GT(rig.host.beeps, beeps);
    EXPECT_EQ(rig.view->running(), -1);
}

// One typed number sets both ends of a range: 1 is stored as 1 and -1. Text that is a number only
// in part counts as text, so "9x" gives 1 and not 9.
TEST_F(Options, RangesOfZeroOrTextAreStoredAsOne)
{
    auto dialog = open();
    dialog->grid()->item(kRow1, 4)->setText(QStringLiteral("0"));
    dialog->grid()->item(kRow1, 5)->setText(QStringLiteral("abc"));
    dialog->grid()->item(kRow1, 6)->setText(QStringLiteral("1200"));
    dialog->grid()->item(kRow1 + 1, 4)->setText(QStringLiteral("9x"));
    // Digits of other scripts are a number: the range the field shows.
    dialog->grid()->item(kRow1 + 1, 5)->setText(QString::fromUtf8("\xD9\xA5\xD9\xA0"));
    dialog->grid()->item(kRow1 + 1, 6)->setText(QString::fromUtf8("\xEF\xBC\x95\xEF\xBC\x90"));
    ASSERT_TRUE(dialog->Apply());
    const ChartCtrl &c = rig.view->chart(0);
    EXPECT_EQ(c.yMax, 1);
    EXPECT_EQ(c.yMin, -1);
    EXPECT_EQ(c.errorMax, 1);
    EXPECT_EQ(c.errorMin, -1);
    EXPECT_EQ(c.pwmMax, 1200);
    EXPECT_EQ(rig.view->chart(1).yMax, 1);
    // Both entries in other digits must come out as 50 and not fall back to 1 as "9x" does.
    EXPECT_EQ(rig.view->chart(1).errorMax, 50);
    EXPECT_EQ(rig.view->chart(1).pwmMax, 50);
}

// The axis file is written after the dialog has opened, so 40000 can only come from the reload.
// File number 1 belongs to chart index 0. DefaultRange() writes straight into the view, which is
// why reject() does not bring back the 5.
TEST_F(Options, DefaultRangeReloadsAtOnceEvenWhenCancelled)
{
    rig.view->chart(0).yMax = 5;
    auto dialog = open();
    rig.host.writeAxisFile(1, {{"EncLimit_2", "40000"}});
    dialog->DefaultRange();
    EXPECT_EQ(dialog->grid()->item(kRow1, 4)->text(), QStringLiteral("40000"));
    dialog->reject();
    EXPECT_EQ(rig.view->chart(0).yMax, 40000);
}

// ToggleExpanded() changes only the open dialog; Apply() is what stores the state in the history
// settings.
TEST_F(Options, ExpandedStateIsKeptForTheNextOpening)
{
    auto dialog = open();
    EXPECT_FALSE(dialog->expanded());
    EXPECT_TRUE(dialog->grid()->isColumnHidden(4));
    dialog->ToggleExpanded();
    EXPECT_FALSE(dialog->grid()->isColumnHidden(6));
    EXPECT_EQ(dialog->advanced()->text(), QStringLiteral("[ChartsPropDialog]Advanced2"));
    ASSERT_TRUE(dialog->Apply());
    EXPECT_EQ(rig.history.optionsExpanded, 1);
    EXPECT_TRUE(open()->expanded());
    // Cancelled: nothing kept.
    auto again = open();
    // This dialog opens expanded, so the toggle collapses it. Had reject() stored that, the next
    // one would open collapsed.
    again->ToggleExpanded();
    again->reject();
    EXPECT_TRUE(open()->expanded());
}

// The question comes before anything is stored: after No the record flag, the chart flags and
// running() are all as they were. The dialog keeps its entries, so the same one can be applied
// again with Yes.
TEST_F(Options, AnExistingFileIsOverwrittenOnlyWhenTheUserSaysYes)
{
    const std::string path = (rig.host.folder / "old.his").string();
    std::ofstream(path) << "old";
    auto dialog = open();
    dialog->recordHistory()->setChecked(true);
    dialog->fileName()->setText(QString::fromStdString(path));
    dialog->SelectAll();
    rig.host.answers = {kChartsAnswerNo};
    EXPECT_FALSE(dialog->Apply());
    EXPECT_EQ(rig.host.boxes.back(), path + "[ChartsPropDialog]OverWrite");
    EXPECT_EQ(rig.history.recordHistory, 0);
    EXPECT_EQ(rig.view->chart(7).showError, 0);
    EXPECT_EQ(rig.view->running(), -1);
    rig.host.answers = {kChartsAnswerYes};
    EXPECT_TRUE(dialog->Apply());
    EXPECT_EQ(rig.history.recordHistory, 1);
    EXPECT_EQ(rig.history.fileName, path);
    EXPECT_EQ(rig.view->running(), 1);
}

// A long name is kept whole: a cut one would name another file.
TEST_F(Options, ALongFileNameIsKeptWhole)
{
    auto dialog = open();
    dialog->fileName()->setText(QString(400, QLatin1Char('a')));
    ASSERT_TRUE(dialog->Apply());
    EXPECT_EQ(rig.history.fileName, std::string(400, 'a'));
}

// Flags of 0 take a chart off the display. With 0 and 1 hidden, the first one still shown, index
// 2, is preselected.
TEST_F(Options, PrintChoiceOffersOnlyShownCharts)
{
    rig.view->chart(0).setFlags(0);
    rig.view->chart(1).setFlags(0);
    CDlgChartToPrint choice(rig.host, rig.view.get(), nullptr);
    EXPECT_FALSE(choice.button(0)->isEnabled());
    EXPECT_TRUE(choice.button(2)->isEnabled());
    EXPECT_FALSE(choice.button(7)->isEnabled());
    EXPECT_EQ(choice.chosen(), 2);
    for (int i = 0; i < 8; ++i)
        rig.view->chart(i).setFlags(0);
    CDlgChartToPrint none(rig.host, rig.view.get(), nullptr);
    EXPECT_TRUE(none.empty());
    // With no chart to offer, exec() must report this in a box and return at once; an open dialog
    // would block the test, as nobody is there to close it.
    EXPECT_EQ(none.exec(), QDialog::Rejected);
    EXPECT_EQ(rig.host.boxes.back(), "Empty Charts View!");
    CDlgChartToPrint noView(rig.host, nullptr, nullptr);
    EXPECT_EQ(noView.chosen(), -1);
}

// The box has no parent and is never deleted by the test; the QPointer turns null when the box has
// deleted itself.
TEST(ChartsNotice, DeletesItselfWhenClosed)
{
    ChartsTestApp();
    QPointer<CDlgMyMsgBox> box = new CDlgMyMsgBox(nullptr, QStringLiteral("full"),
                                                  QStringLiteral("Caption"));
    box->show();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Caption"));
    box->close();
    // close() only posts the deletion. Deferred deletes wait for the event loop, and none runs
    // here, so the test delivers them itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

// The host is declared before the frame, so it is destroyed after it.
class Frame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ChartsTestApp();
        frame = std::make_unique<CChartsFrame>(host, nullptr, [](QWidget *parent) {
            return new TestChartSurface(parent);
        });
    }
    TestChartsHost host;
    std::unique_ptr<CChartsFrame> frame;
};

// Start (32936) and stop (32937) show the state by their check marks, and History (32988) is
// disabled while a recording runs. running() goes from 1 to 0 on stop.
TEST_F(Frame, CommandsFollowTheModeAndTheRecording)
{
    for (int id : {32936, 32937, 32938, 32988, 32941, 32990, 32991})
        ASSERT_TRUE(frame->action(id)) << id;
    EXPECT_EQ(frame->action(32936)->toolTip(), QStringLiteral("[HintText]MiniStartChart"));
    EXPECT_TRUE(frame->action(32936)->isEnabled());
    EXPECT_TRUE(frame->action(32937)->isChecked());
    frame->action(32936)->trigger();
    EXPECT_EQ(frame->GetChartsView()->running(), 1);
    EXPECT_TRUE(frame->action(32936)->isChecked());
    EXPECT_FALSE(frame->action(32988)->isEnabled());
    // Called directly, because the disabled action would not fire; the recording must go on.
    frame->OnHistory(); // nothing while recording
    frame->action(32937)->trigger();
    EXPECT_EQ(frame->GetChartsView()->running(), 0);
    EXPECT_TRUE(frame->action(32988)->isEnabled());
    host.simulation = false;
    // The host's mode was changed without the frame being told, so the commands have to be
    // refreshed before they are read.
    frame->RefreshCommands();
    EXPECT_FALSE(frame->action(32936)->isEnabled());
}

// A reset leaves running() at -1, unlike a stop, which leaves 0.
TEST_F(Frame, ResetBringsBackTheDefaultFileName)
{
    frame->history().fileName = "x.his";
    frame->ResetCharts();
    EXPECT_EQ(frame->history().fileName, "Untitled.his");
    EXPECT_EQ(frame->GetChartsView()->running(), -1);
}

// The temporary stream is closed at the end of its statement, so the file is complete before
// OnHistory() reads it. One CurrentInfo line gives one sample, and a loaded file counts as a
// stopped recording.
TEST_F(Frame, HistoryCommandLoadsTheChosenFile)
{
    const std::string path = (host.folder / "h.his").string();
    std::ofstream(path, std::ios::binary)
        << charts::HistoryHeader({1, 0, 0, 0, 0, 0, 0, 0})
        << "CurrentInfo,2.5,1,2,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    host.chosenFile = path;
    frame->OnHistory();
    EXPECT_EQ(frame->GetChartsView()->running(), 0);
    EXPECT_EQ(frame->GetChartsView()->chart(0).samples.size(), 1u);
}

// A 100 MB file chosen with the History command is refused before it is
// read: the box names it and the limit, and the charts are reset.
TEST_F(Frame, AHugeHistoryFileIsRefusedWithTheLimitInItsMessage)
{
    // A small file is loaded first: only because a sample is there can the empty list at the end
    // show that the refusal reset the charts.
    const std::string good = (host.folder / "h.his").string();
    std::ofstream(good, std::ios::binary)
        << charts::HistoryHeader({1, 0, 0, 0, 0, 0, 0, 0})
        << "CurrentInfo,2.5,1,2,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    host.chosenFile = good;
    frame->action(32988)->trigger();
    ASSERT_EQ(frame->GetChartsView()->chart(0).samples.size(), 1u);

    const std::string huge = (host.folder / "huge.his").string();
    std::ofstream(huge, std::ios::binary)
        << charts::HistoryHeader({1, 1, 0, 0, 0, 0, 0, 0})
        << "CurrentInfo,1.0,1,2,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    // Lengthens the file with zero bytes to 104857600, far above the 16 MB limit, without writing
    // them all. Its start is a proper history, so the size is the reason for the refusal and not
    // the content.
    ASSERT_EQ(::truncate(huge.c_str(), 100 * 1024 * 1024), 0); // [bytes]
    host.chosenFile = huge;
    host.boxes.clear();
    frame->action(32988)->trigger();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(host.boxes[0].find(huge), std::string::npos) << host.boxes[0];
    EXPECT_NE(host.boxes[0].find("at most 16.0 MB"), std::string::npos) << host.boxes[0];
    EXPECT_TRUE(frame->GetChartsView()->chart(0).samples.empty());
}

// Printing uses up the choice: the print axis goes back to -1 and the host's printing flag is off
// again. The second call therefore finds no chart and returns false.
TEST_F(Frame, PrintsTheChosenChartToPdf)
{
    CChartsView &view = *frame->GetChartsView();
    view.setPrintAxis(1);
    const QString pdf = QString::fromStdString((host.folder / "chart.pdf").string());
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(frame->PrintChosenChart(printer));
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_EQ(view.printAxis(), -1);
    EXPECT_FALSE(host.printing);
    QPrinter again;
    again.setOutputFormat(QPrinter::PdfFormat);
    again.setOutputFileName(pdf + "2");
    EXPECT_FALSE(frame->PrintChosenChart(again)); // no chart chosen
}

// sendEvent() runs the close handler before it returns, so the result can be read at once. The
// value 0 means stopped, not reset.
TEST_F(Frame, ClosingWithTheProgramStopsTheRecording)
{
    frame->show();
    frame->GetChartsView()->StartCharts();
    QCloseEvent close;
    close.setAccepted(true);
    QCoreApplication::sendEvent(frame.get(), &close); // not spontaneous: the program ends
    EXPECT_EQ(frame->GetChartsView()->running(), 0);
}

} // namespace
