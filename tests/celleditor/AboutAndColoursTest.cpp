// The About box of the main window, and the colours of new objects that no
// property page colours.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"

#include "platform/sim3d/Lx3DSimDefs.h"
#include "platform/ui/CommandRouter.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace {

using namespace cmd;

// A main frame over a document, with the program folder pointed at the test's own directory before
// the frame is made. The frame is given the document's address, so TearDown destroys it while the
// document is still there.
class CellSetupWindow : public ShippedCatalogue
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

TEST_F(CellSetupWindow, TheAboutBoxHasItsLinkAnOkButtonAndRoomForItsCaption)
{
    int shown = 0;
    // The hook takes the place of the modal loop: it gets the dialog, works its controls, and its
    // return value becomes the dialog's result.
    dialogs.modal = [&shown](QDialog &d) {
        ++shown;
        // The dialog is sized from its layout here, so that the width measured below is the one
        // its contents ask for.
        d.adjustSize();
        EXPECT_EQ(d.windowTitle(), "About Tolvander");
        // The title bar holds the caption beside its buttons.
        EXPECT_GE(d.width(), QFontMetrics(QApplication::font()).horizontalAdvance(d.windowTitle())
                                 + 120);
        auto *link = d.findChild<QLabel *>(QStringLiteral("AboutLink"));
        // Inside this hook the checks must be EXPECT with a test of the pointer: ASSERT returns
        // without a value, which does not compile in a lambda that returns an int.
        EXPECT_NE(link, nullptr);
        if (link) {
            EXPECT_TRUE(link->openExternalLinks());
            EXPECT_TRUE(link->text().contains(QStringLiteral("href=\"http://")))
                << link->text().toStdString();
        }
        std::vector<QString> texts;
        for (QLabel *label : d.findChildren<QLabel *>())
            texts.push_back(label->text());
        EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("Tolvander V10")),
                  texts.end());
        auto *buttons = d.findChild<QDialogButtonBox *>();
        QPushButton *ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        EXPECT_NE(ok, nullptr);
        if (!ok)
            return int(QDialog::Rejected);
        // A click on the real button, and not a direct accept, shows that OK is connected.
        ok->click();
        return d.result();
    };
    ASSERT_TRUE(frame->Router().execute(ID_APP_ABOUT));
    // If the command opened no box, none of the checks in the hook would have run; the count
    // catches that.
    EXPECT_EQ(shown, 1);
}

TEST_F(CellSetupWindow, ObjectsWithoutAColourPageTakeTheCatalogueColour)
{
    ASSERT_TRUE(doc.OnNewDocument());
    // The pane needs a size before mouse positions mean anything. The clicks below go to 200, 150,
    // which is its centre.
    doc.Control().SetPaneSize(0, 400, 300);
    const char *labels[] = {"Extension table", "XY table", "Linear axis", "Lying cylinder",
                            "Part", "Vertical milling centre VKRM", "Lathe Quarvento"};
    std::vector<std::string> names;
    for (const char *label : labels) {
        SCOPED_TRACE(label);
        ASSERT_EQ(doc.AddCatalogueObject(label), 1);
        // Some objects wait to be placed with the mouse and others are in the cell at once. For
        // the first kind a move, a press and a release finish the placing, after which both must
        // be in the state CellLoaded.
        if (doc.State() == CTolVanderDoc::Adding) {
            doc.Control().MouseMessage(0, sim3d::kMouseMove, 0, 200, 150);
            doc.Control().MouseMessage(0, sim3d::kLeftDown, 1, 200, 150);
            doc.Control().MouseMessage(0, sim3d::kLeftUp, 0, 200, 150);
        }
        ASSERT_EQ(doc.State(), CTolVanderDoc::CellLoaded);
        // The object just added is the last in the scene's list. Its name is kept, because the
        // names are used to find the objects again after the file is reopened.
        const auto &o = doc.Control().Objects().back();
        names.push_back(o->name());
        EXPECT_NE(o->record.color, 0) << o->name() << " is drawn black";
    }
    // The colour is the cell's: it comes back from the file.
    const std::string file = dir / "Coloured.3DC";
    // The colours are copied before the cell is saved and opened again, so the comparison does not
    // depend on the old scene objects.
    std::vector<int32_t> colours;
    for (const std::string &name : names)
        colours.push_back(doc.Control().ObjectByName(name)->record.color);
    ASSERT_TRUE(doc.OnSaveDocument(file));
    ASSERT_TRUE(doc.OnOpenDocument(file));
    for (size_t i = 0; i < names.size(); ++i) {
        const sim3d::SceneObject *o = doc.Control().ObjectByName(names[i]);
        ASSERT_NE(o, nullptr) << names[i];
        EXPECT_EQ(o->record.color, colours[i]) << names[i];
    }
}
