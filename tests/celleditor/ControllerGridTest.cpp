// The Controller set-up sheet's grid on a cell with more objects than the
// grid shows at once: its scroll bar's handle stands out from its groove.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"

#include "platform/ui/CommandRouter.h"

#include <QScrollBar>
#include <QTableWidget>

namespace {

using namespace cmd;

// The shipped sample with twelve more light barriers, none of them wired.
std::string SampleWithSensors()
{
    std::string cell = ReadFile(ShippedSampleCell());
    std::string more;
    for (int n = 3; n <= 14; ++n) {
        const std::string index = std::to_string(6 + n);
        more += "[SceneObject" + index + "]\r\nName=SENSOR" + std::to_string(n)
                + "\r\nType=SENSOR\r\nPlace=" + std::to_string(-1.5 + 0.2 * n)
                + " 0.0000 1.0000 0.00\r\nData=" + index
                + " 0.0200 0.0000 0.0000 0.0000 0 0 0 1 0 -1 255\r\n"
                  "Carried=00000000000000000000000000000000000000000000000000000000\r\n";
    }
    cell.insert(cell.find("[Axes1]"), more);
    cell.replace(cell.find("ObjectCount=8"), 13, "ObjectCount=20");
    return cell;
}

double MeanLuma(const QImage &image, const QRect &area)
{
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++n)
            sum += qGray(image.pixel(x, y));
    return n ? sum / n : 0;
}

class ControllerGrid : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        ShippedCatalogue::SetUp();
        app.m_programFolder = dir / "";
        frame = std::make_unique<CMainFrame>(&doc);
        ASSERT_TRUE(frame->Created());
    }
    void TearDown() override { frame.reset(); }
    CTolVanderDoc doc;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace

TEST_F(ControllerGrid, TheScrollBarsHandleIsDarkerThanItsGroove)
{
    const std::string cell = dir / "Sensors.3DC";
    WriteFile(cell, SampleWithSensors());
    ASSERT_TRUE(doc.OnOpenDocument(cell));
    int sheets = 0;
    dialogs.modal = [&](QDialog &d) -> int {
        ++sheets;
        d.show();
        QApplication::processEvents();
        // The Inputs page's grid: the one shown.
        QTableWidget *grid = nullptr;
        for (auto *g : d.findChildren<QTableWidget *>(QStringLiteral("1015")))
            if (g->isVisible())
                grid = g;
        EXPECT_NE(grid, nullptr);
        if (!grid)
            return int(QDialog::Rejected);
        QScrollBar *bar = grid->verticalScrollBar();
        EXPECT_GT(bar->maximum(), 0) << "the rows fit: no scroll bar to look at";
        for (int value : {bar->minimum(), bar->maximum()}) {
            SCOPED_TRACE(value);
            bar->setValue(value);
            QApplication::processEvents();
            const QImage image = bar->grab().toImage();
            // Bands just inside the arrow buttons (as high as the bar is wide):
            // the handle stands where the rows shown are, and is the darker.
            const int w = image.width(), h = image.height(), arrow = w;
            const double top = MeanLuma(image, QRect(3, arrow + 4, w - 6, 16));
            const double bottom = MeanLuma(image, QRect(3, h - arrow - 20, w - 6, 16));
            const double handle = value == bar->minimum() ? top : bottom;
            const double groove = value == bar->minimum() ? bottom : top;
            EXPECT_LT(handle + 30, groove) << "handle " << handle << ", groove " << groove;
        }
        d.reject();
        return int(QDialog::Rejected);
    };
    frame->Router().refresh();
    ASSERT_TRUE(frame->Router().execute(ID_CONTROLLER_INPUTS));
    EXPECT_EQ(sheets, 1);
}
