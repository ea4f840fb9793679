// The program window's run colour: the row a run stands on is drawn in the run
// colour, number cell and text cell alike, and Stop gives both cells back
// their usual colour at once, not only the cell that happens to change.
#include "FrameTestSupport.h"
#include "../common/EventLoopWait.h"

#include "platform/ui/CommandRouter.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"

#include <QPaintEvent>
#include <QTableWidget>

namespace {

// The regions the program's grid paints.
class PaintWatch final : public QObject
{
public:
    QRegion painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

TEST(ProgramRunColour, StopRepaintsTheLineNumberOfTheCurrentRow)
{
    widgetApp();
    HermeticHome home;
    BoxRecorder boxes;
    RecordingDriver driver;
    CKestraneApp app{&driver};
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
    Pump(50);
    CMainFrame *frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    auto *program = qobject_cast<CProgramFrame *>(
        app.OpenProgramDocument(app.Folders().project + "Sample/Sample.KRP"));
    ASSERT_NE(program, nullptr);
    frame->SetLevel(2, 0);
    if (program->LineNumberFlag() != 1)
        program->ToggleLineNumbers();
    CProgramView *view = program->View();
    QTableWidget *grid = view->Grid();
    ASSERT_FALSE(grid->isColumnHidden(0));
    Pump(50);

    // A run stands on line 4 (a label: the run goes on from there).
    view->SetCurrentLine(3, true);
    Pump(50);
    const QRect number = grid->visualItemRect(grid->item(3, 0));
    ASSERT_TRUE(number.isValid());
    PaintWatch watch;
    grid->viewport()->installEventFilter(&watch);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_STOP));
    ASSERT_TRUE(test_support::PumpUntil([&] { return watch.painted.contains(number); }, 5000))
        << "the line number keeps the run colour";
    EXPECT_NE(grid->palette().color(QPalette::Highlight),
              QColor(0xFF, 0x00, 0xC0));
}

} // namespace
