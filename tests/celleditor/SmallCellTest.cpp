// A new user's first cell end to end: a robot on its slide base, a table, a
// conveyor, a feeder on the table and a sensor, each through its property
// sheet and the mouse, saved, and opened the way the main program opens a
// cell file in its 3D window.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"
#include "celleditor/TolVanderView.h"

#include "platform/sim3d/Lx3DSimDefs.h"
#include "platform/sim3d/view/CDLx3DSim.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Ribbon.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTableWidget>

#include <cstdio>
#include <cstdlib>

namespace {

class SmallCell : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        ShippedCatalogue::SetUp();
        app.m_programFolder = dir / "";
        frame = std::make_unique<CMainFrame>(&doc);
        ASSERT_TRUE(frame->Created());
        frame->resize(1200, 800);
    }
    void TearDown() override { frame.reset(); }
    void dropAt(int x, int y)
    {
        doc.Control().MouseMessage(0, sim3d::kMouseMove, 0, x, y);
        doc.Control().MouseMessage(0, sim3d::kLeftDown, 1, x, y);
        doc.Control().MouseMessage(0, sim3d::kLeftUp, 0, x, y);
    }
    CTolVanderDoc doc;
    std::unique_ptr<CMainFrame> frame;
};

// Finds the page of a kind in a sheet.
template <typename Page>
Page *PageOf(QDialog &d)
{
    auto *sheet = qobject_cast<CPropSheet *>(&d);
    for (int i = 0; sheet && i < sheet->PageCount(); ++i)
        if (auto *p = qobject_cast<Page *>(sheet->Page(i)))
            return p;
    return nullptr;
}

} // namespace

TEST_F(SmallCell, BuiltSavedAndOpenedByTheMainProgramsScene)
{
    ASSERT_TRUE(doc.OnNewDocument());
    doc.Control().SetPaneSize(0, 800, 600);

    // The robot on the catalogue's slide base, turned by 90 degrees.
    dialogs.modal = [](QDialog &d) {
        CPageLSB *lsb = PageOf<CPageLSB>(d);
        EXPECT_NE(lsb, nullptr);
        lsb->SlideBases()->setCurrentIndex(1);
        lsb->OnSlideBaseChanged(1);
        lsb->Angle()->setText("90");
        return PressOK(d);
    };
    ASSERT_EQ(doc.AddCatalogueObject("MHJF robot arm"), 1);

    // A table 1200 x 800 mm.
    dialogs.modal = [](QDialog &d) {
        PageOf<CPageBox>(d)->SizeEdit(0)->setText("1200");
        return PressOK(d);
    };
    ASSERT_EQ(doc.AddCatalogueObject("Table"), 1);
    dropAt(300, 420);

    // The conveyor's motor on output 2.
    dialogs.modal = [](QDialog &d) {
        CPageConn *outputs = PageOf<CPageConn>(d);
        const int last = outputs->Grid()->rowCount() - 1;
        EXPECT_EQ(outputs->Cell(last, 3), "Motor");
        outputs->OnButtonDown(last);
        EXPECT_EQ(outputs->OnMouseMove(2, true), 136);
        outputs->OnButtonUp();
        return PressOK(d);
    };
    ASSERT_EQ(doc.AddCatalogueObject("Belt conveyor"), 1);
    dropAt(620, 380);

    // A feeder of 12 parts on the table, its part sensor on input 3.
    dialogs.modal = [](QDialog &d) {
        PageOf<CPageFeeder>(d)->Parts()->setText("12");
        CPageConn *inputs = PageOf<CPageConn>(d);
        const int last = inputs->Grid()->rowCount() - 1;
        inputs->OnButtonDown(last);
        inputs->OnMouseMove(3, true);
        inputs->OnButtonUp();
        return PressOK(d);
    };
    ASSERT_EQ(doc.AddCatalogueObject("Part feeder"), 1);
    const sim3d::SceneObject *table = doc.Control().ObjectByName("TABLE1");
    ASSERT_NE(table, nullptr);
    dropAt(300, 420);

    // A light barrier 800 mm high that looks for any part.
    dialogs.modal = [](QDialog &d) {
        PageOf<CPageBox>(d)->SizeEdit(0)->setText("800");
        return PressOK(d);
    };
    ASSERT_EQ(doc.AddCatalogueObject("Light barrier sensor"), 1);
    dropAt(500, 470);
    ASSERT_EQ(doc.Control().Objects().size(), 5u);
    EXPECT_EQ(doc.State(), CTolVanderDoc::CellLoaded);
    EXPECT_TRUE(boxes.boxes.empty());

    nextSavePath = dir / "SmallCell.3DC";
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE));
    EXPECT_FALSE(doc.IsModified());
    const std::string file = ReadFile(nextSavePath);
    for (const char *line :
         {"Name=ROBOT1", "Name=TABLE1", "Name=BELTCVG1", "Name=FEEDER1", "Name=SENSOR1",
          "OUT2=BELTCVG1 1", "IN3=FEEDER1 1", "Axis7=ROBOT1_LSB", "RobotLSB=LSB"})
        EXPECT_NE(file.find(line), std::string::npos) << line;

    // The main program's scene opens the file with every object as it was.
    QWidget host;
    host.resize(800, 600);
    CDLx3DSim scene;
    ASSERT_TRUE(scene.Create(&host, 1));
    ASSERT_NE(scene.OpenCell(4, nextSavePath, 0), 0u);
    ASSERT_EQ(scene.Objects().size(), 5u);
    for (const auto &o : doc.Control().Objects()) {
        SCOPED_TRACE(o->name());
        const sim3d::SceneObject *loaded = scene.ObjectByName(o->name());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->type(), o->type());
        EXPECT_NEAR(loaded->position.x, o->position.x, 1e-3);
        EXPECT_NEAR(loaded->position.z, o->position.z, 1e-3);
        EXPECT_NEAR(loaded->record.size1, o->record.size1, 1e-4);
        EXPECT_NEAR(loaded->record.length, o->record.length, 1e-4);
        EXPECT_EQ(loaded->record.parts, o->record.parts);
        EXPECT_EQ(loaded->record.color, o->record.color);
    }
    EXPECT_FLOAT_EQ(scene.ObjectByName("ROBOT1")->record.length, 2.0f);
    EXPECT_FLOAT_EQ(scene.ObjectByName("TABLE1")->record.size1, 1.2f);
    EXPECT_EQ(scene.ObjectByName("FEEDER1")->record.parts, 12);
    EXPECT_EQ(scene.ObjectByName("SENSOR1")->record.material, -1);

    // Pictures to look at by eye: set KESTRANE_SCREENSHOT_DIR to a folder.
    const char *folder = std::getenv("KESTRANE_SCREENSHOT_DIR");
    if (!folder)
        return;
    const QString out = QString::fromLocal8Bit(folder) + QStringLiteral("/smallcell-");
    frame->show();
    host.setWindowTitle(QStringLiteral("SmallCell.3DC in the 3D scene"));
    host.move(300, 100);
    host.show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    QScreen *screen = QGuiApplication::primaryScreen();
    screen->grabWindow(frame->winId()).save(out + QStringLiteral("tolvander.png"));
    screen->grabWindow(host.winId()).save(out + QStringLiteral("scene.png"));
}

TEST_F(SmallCell, TheFileButtonOffersTheRecentCells)
{
    using V = std::vector<std::string>;
    const std::string a = dir / "A.3DC", b = dir / "B.3DC";
    ASSERT_TRUE(doc.OnNewDocument());
    nextSavePath = a;
    ASSERT_TRUE(doc.OnFileSaveCellAs());
    nextSavePath = b;
    ASSERT_TRUE(doc.OnFileSaveCellAs());
    EXPECT_EQ(app.RecentFiles(), (V{b, a}));

    // The menu shows what is there; the empty places are gone and disabled.
    frame->UpdateRecentFiles();
    std::vector<QString> shown;
    for (QAction *item : frame->RibbonBar()->applicationMenu()->actions())
        if (item->isVisible() && !item->isSeparator())
            shown.push_back(item->text());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Recent Documents"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "&1 B.3DC"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "&2 A.3DC"), shown.end());
    EXPECT_TRUE(frame->Router().refresh(cmd::ID_FILE_MRU_FIRST + 1).enabled);
    EXPECT_FALSE(frame->Router().refresh(cmd::ID_FILE_MRU_FIRST + 2).enabled);

    // Opening one puts it first; one that is gone leaves the list.
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_MRU_FIRST + 1));
    EXPECT_EQ(doc.CellPath(), a);
    EXPECT_EQ(app.RecentFiles(), (V{a, b}));
    std::remove(b.c_str());
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_MRU_FIRST + 1));
    EXPECT_EQ(doc.CellPath(), a);
    EXPECT_EQ(app.RecentFiles(), (V{a}));
    // The same cell in another letter case is one entry; the list keeps four.
    app.AddToRecentFileList(dir / "a.3dc");
    EXPECT_EQ(app.RecentFiles(), (V{dir / "a.3dc"}));
    for (const char *name : {"1.3DC", "2.3DC", "3.3DC", "4.3DC"})
        app.AddToRecentFileList(dir / name);
    EXPECT_EQ(app.RecentFiles(), (V{dir / "4.3DC", dir / "3.3DC", dir / "2.3DC", dir / "1.3DC"}));
    // Later runs find them again.
    app.ReadRecentFileList();
    EXPECT_EQ(app.RecentFiles().size(), 4u);
    EXPECT_EQ(app.RecentFiles().front(), dir / "4.3DC");
}

// Cells whose paths the settings' Windows-1252 cannot spell (Ω, a line
// break) or that hold an '&': the File menu's entries spell each as the file
// system has it, the next start reads each back exactly, and the entry
// opens that cell.
TEST_F(SmallCell, TheRecentCellsKeepAndShowTheirPathsAsSpelled)
{
    struct Case
    {
        const char *folder, *file;
        const char *shown; // the entry's text past "&N "
    } cases[] = {
        {"Zelle_\xCE\xA9", "\xCE\xA9mega.3DC", "\xCE\xA9mega.3DC"}, // Ω
        {"Zwei\nZeilen", "Erste\nZweite.3DC", "Erste\\nZweite.3DC"},
        {"A & B", "C&D.3DC", "C&&D.3DC"},
    };
    std::vector<std::string> cells;
    for (const Case &c : cases) {
        std::filesystem::create_directories(dir / c.folder);
        cells.push_back(dir / c.folder + "/" + c.file);
        ASSERT_TRUE(doc.OnNewDocument());
        nextSavePath = cells.back();
        ASSERT_TRUE(doc.OnFileSaveCellAs()) << ::testing::PrintToString(boxes.boxes);
    }
    // As the next start finds them.
    app.ReadRecentFileList();
    ASSERT_EQ(app.RecentFiles(), (std::vector<std::string>{cells[2], cells[1], cells[0]}));
    frame->UpdateRecentFiles();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[2 - i].folder);
        QAction *entry = frame->Router().findAction(cmd::ID_FILE_MRU_FIRST + i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text().toStdString(),
                  "&" + std::to_string(i + 1) + " " + cases[2 - i].shown);
    }
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_MRU_FIRST + 2));
    EXPECT_EQ(doc.CellPath(), cells[0]);
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{});
}
