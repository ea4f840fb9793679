// The shipped sample's 3D picture printed to a PDF file while its program
// runs, as Print 3D Image does after the print dialog: a disk that refuses the
// file, or a folder that is not there, is said in one box naming the file, and
// a picture printed before stays whole; a file that can be written holds the
// picture.
#include "SampleSession.h"
#include "SmallDisk.h"

#include "cell3d/CellWindow.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using real_driver::Pass;

class CellPrintTest : public PacedSampleTest
{};

TEST_F(CellPrintTest, APictureTheDiskRefusesIsSaidAndTheOldOneStaysWhole)
{
    SmallDisk disk;
    if (!disk.Problem().empty())
        GTEST_SKIP() << disk.Problem();
    CCellSimFrame *cell = cells.MainCellFrame();
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    for (int i = 0; i < 10; ++i)
        Pass();
    ASSERT_TRUE(frame->IsBusy());

    EXPECT_EQ(boxes.texts(), std::vector<std::string>{}) << "the run's start";
    ASSERT_NO_FATAL_FAILURE(ExpectPrintsUnderFaults(disk, [&](const std::filesystem::path &file) {
        boxes.boxes.clear();
        cell->PrintView(QString::fromStdString(file.string()));
        return boxes.texts();
    }));
    EXPECT_TRUE(frame->IsBusy()) << "the run did not go on";
}

// Print from the Print Preview window, as a user does: the preview's Print,
// the print dialog's file, Yes to replacing it. A disk that refuses the file
// is said in one box, and the picture printed before stays whole.
TEST_F(CellPrintTest, APrintFromThePreviewTheDiskRefusesIsSaidAndTheOldOneStaysWhole)
{
    SmallDisk disk;
    if (!disk.Problem().empty())
        GTEST_SKIP() << disk.Problem();
    ASSERT_NE(cells.MainCellFrame(), nullptr);
    const auto print = [&](const std::filesystem::path &file) {
        boxes.boxes.clear();
        bool asked = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *preview = qobject_cast<QPrintPreviewDialog *>(modal)) {
                if (asked)
                    return;
                for (QAction *action : preview->findChildren<QAction *>()) {
                    if (action->text() != QLatin1String("Print"))
                        continue;
                    asked = true;
                    preview->printer()->setOutputFormat(QPrinter::PdfFormat);
                    preview->printer()->setOutputFileName(QString::fromStdString(file.string()));
                    QTimer::singleShot(0, action, &QAction::trigger);
                    break;
                }
            } else if (auto *dialog = qobject_cast<QPrintDialog *>(modal)) {
                dialog->accept();
            } else if (auto *question = qobject_cast<QMessageBox *>(modal)) {
                if (QAbstractButton *yes = question->button(QMessageBox::Yes))
                    yes->click();
            }
        });
        poll.start();
        EXPECT_TRUE(frame->Router().execute(cmd::ID_FILE_PRINT_PREVIEW));
        poll.stop();
        EXPECT_TRUE(asked) << "the preview was not shown";
        return boxes.texts();
    };
    PrintChecks checks;
    checks.missingFolder = false; // the print dialog refuses it itself
    ASSERT_NO_FATAL_FAILURE(ExpectPrintsUnderFaults(disk, print, checks));
}

} // namespace
