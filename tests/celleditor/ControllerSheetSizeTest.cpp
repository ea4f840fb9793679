// The Controller set-up sheet made smaller than its sixteen rows (a screen of
// 600 pixels fits it to 400, or the user drags its edge): every row of its
// grid can still be brought into view.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"
#include "platform/ui/CommandRouter.h"

#include <QTabWidget>
#include <QTableWidget>

namespace {

using namespace cmd;

class ControllerSheetSize : public ShippedCatalogue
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

TEST_F(ControllerSheetSize, EveryRowCanBeScrolledIntoViewInASheetCutToASmallScreen)
{
    const std::string cell = dir / "Sample.3DC";
    WriteFile(cell, ReadFile(ShippedSampleCell()));
    ASSERT_TRUE(doc.OnOpenDocument(cell));
    for (const int command : {ID_CONTROLLER_INPUTS, ID_CONTROLLER_OUTPUTS}) {
        SCOPED_TRACE(command);
        int sheets = 0;
        dialogs.modal = [&](QDialog &d) -> int {
            ++sheets;
            d.show();
            QApplication::processEvents();
            // As a screen of 600 pixels fits it, or as the user drags its edge.
            d.resize(d.width(), 400);
            QApplication::processEvents();
            EXPECT_EQ(d.height(), 400);
            auto *tabs = d.findChild<QTabWidget *>();
            EXPECT_NE(tabs, nullptr);
            QTableWidget *grid = nullptr;
            for (auto *g : d.findChildren<QTableWidget *>(QStringLiteral("1015")))
                if (g->isVisible())
                    grid = g;
            EXPECT_NE(grid, nullptr);
            if (!grid || !tabs)
                return int(QDialog::Rejected);
            // What of the page the sheet shows, in the sheet's coordinates.
            QWidget *shown = tabs->currentWidget()->parentWidget();
            const QRect visible(shown->mapTo(&d, QPoint(0, 0)), shown->size());
            grid->scrollToBottom();
            QApplication::processEvents();
            const int last = grid->rowCount() - 1;
            const QRect row = grid->visualRect(grid->model()->index(last, 0));
            const QRect rowInSheet(grid->viewport()->mapTo(&d, row.topLeft()), row.size());
            EXPECT_TRUE(visible.contains(rowInSheet))
                << "row " << last << " at y " << rowInSheet.top() << ".." << rowInSheet.bottom()
                << ", the sheet shows y " << visible.top() << ".." << visible.bottom();
            d.reject();
            return int(QDialog::Rejected);
        };
        frame->Router().refresh();
        ASSERT_TRUE(frame->Router().execute(command));
        EXPECT_EQ(sheets, 1);
    }
}
