// The rename prompt of the object menu, on the shipped sample cell in the main
// window: a name that cannot be used is refused while the prompt stays open,
// names that differ only in letter case count as one, and two machines never
// end up sharing the cell file section that holds their settings.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"
#include "celleditor/TolVanderView.h"

#include "platform/core/Cp1252.h"

#include <QLineEdit>
#include <QMenu>

namespace {

using namespace cmd;

constexpr const char *kMachine = "Vertical milling centre VKRM";

class RenamePrompt : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        ShippedCatalogue::SetUp();
        app.m_programFolder = dir / "";
        frame = std::make_unique<CMainFrame>(&doc);
        ASSERT_TRUE(frame->Created());
        cell = dir / "Sample.3DC";
        WriteFile(cell, ReadFile(ShippedSampleCell()));
        ASSERT_TRUE(doc.OnOpenDocument(cell));
        doc.Control().SetPaneSize(0, 400, 300);
    }
    void TearDown() override { frame.reset(); }

    // The object's menu, then Rename; each text is typed in turn and OK
    // pressed, as long as the prompt stays open. What the last OK gave.
    int rename(const std::string &object, const std::vector<QString> &typed)
    {
        const sim3d::SceneObject *o = doc.Control().ObjectByName(object);
        EXPECT_NE(o, nullptr) << object;
        if (!o)
            return -1;
        frame->View()->trackMenu = [](QMenu &) { return 0; };
        frame->View()->OnObjectClicked(int16_t(o->record.index));
        stillOpen = 0;
        dialogs.modal = [&](QDialog &d) {
            auto &prompt = static_cast<CDlgEdit1 &>(d);
            for (const QString &text : typed) {
                prompt.Edit()->setText(text);
                prompt.OnOK();
                if (d.result() == QDialog::Accepted)
                    break;
                ++stillOpen;
            }
            return d.result();
        };
        frame->View()->OnObjectCommand(ID_OBJECT_RENAME);
        dialogs.modal = nullptr;
        return dialogs.shown;
    }
    // A machine from the catalogue with the cycle time typed on its sheet,
    // dropped in the scene; its name.
    std::string addMachine(int cycleTime)
    {
        dialogs.modal = [cycleTime](QDialog &d) {
            for (CPageCNC *page : d.findChildren<CPageCNC *>())
                page->CycleTime()->setText(QString::number(cycleTime));
            return PressOK(d);
        };
        EXPECT_EQ(doc.AddCatalogueObject(kMachine), 1);
        dialogs.modal = nullptr;
        doc.Control().MouseMessage(0, sim3d::kMouseMove, 0, 200, 150);
        doc.Control().MouseMessage(0, sim3d::kLeftDown, 1, 200, 150);
        doc.Control().MouseMessage(0, sim3d::kLeftUp, 0, 200, 150);
        EXPECT_EQ(doc.State(), CTolVanderDoc::CellLoaded);
        return doc.Control().Objects().back()->name();
    }
    int outputOf(const std::string &object)
    {
        for (const auto &c : doc.Cell().m_controller.m_outputs)
            if (c->m_objectName == object && c->m_index == 1)
                return c->m_number;
        return -1;
    }

    CTolVanderDoc doc;
    std::unique_ptr<CMainFrame> frame;
    std::string cell;
    int stillOpen = 0;
};

} // namespace

TEST_F(RenamePrompt, ARefusedNameKeepsThePromptOpenForTheUserToCorrect)
{
    ASSERT_EQ(outputOf("BELTCVG1"), 2);
    rename("BELTCVG1", {"BELT 1", "BELT_1"});
    // One box for the name refused, and the prompt was still there for the next.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].find("\"BELT 1\" cannot be used"), std::string::npos)
        << boxes.boxes[0];
    EXPECT_EQ(stillOpen, 1);
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_EQ(doc.Control().ObjectByName("BELTCVG1"), nullptr);
    EXPECT_EQ(outputOf("BELT_1"), 2);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(RenamePrompt, ANameAnotherObjectHoldsInAnyLetterCaseIsRefusedWithAMessage)
{
    // The exact name used to be refused without a word; one differing in case
    // was taken.
    for (const char *taken : {"SENSOR1", "sensor1", "Table1"}) {
        SCOPED_TRACE(taken);
        boxes.boxes.clear();
        rename("BELTCVG1", {QString::fromLatin1(taken)});
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].find(std::string("\"") + taken + "\" cannot be used"),
                  std::string::npos)
            << boxes.boxes[0];
        EXPECT_NE(boxes.boxes[0].find("letter case"), std::string::npos) << boxes.boxes[0];
        EXPECT_NE(doc.Control().ObjectByName("BELTCVG1"), nullptr);
        EXPECT_EQ(outputOf("BELTCVG1"), 2);
        EXPECT_FALSE(doc.IsModified());
    }
    // An object's own name in other letters is its own.
    boxes.boxes.clear();
    rename("BELTCVG1", {"BeltCvg1"});
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_NE(doc.Control().ObjectByName("BeltCvg1"), nullptr);
    EXPECT_EQ(outputOf("BeltCvg1"), 2);
}

TEST_F(RenamePrompt, LettersTheCellFileCannotHoldAreRefusedOthersKeptThroughSave)
{
    // Letters outside the file's 8-bit text used to arrive as question marks.
    rename("BELTCVG1", {QString::fromUtf8("机器1")});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].find("cannot hold"), std::string::npos) << boxes.boxes[0];
    EXPECT_NE(doc.Control().ObjectByName("BELTCVG1"), nullptr);
    EXPECT_EQ(doc.Control().ObjectByName("??1"), nullptr);
    EXPECT_FALSE(doc.IsModified());

    boxes.boxes.clear();
    const QString band = QString::fromUtf8("Bänd€_é");
    rename("BELTCVG1", {band});
    EXPECT_TRUE(boxes.boxes.empty());
    const std::string stored = platform::ToCp1252(band);
    ASSERT_EQ(stored.size(), 7u);
    ASSERT_TRUE(doc.OnSaveDocument(cell));
    const std::string saved = ReadFile(cell);
    EXPECT_NE(saved.find("OUT2=" + stored + " 1\r\n"), std::string::npos);
    ASSERT_TRUE(doc.OnOpenDocument(cell));
    EXPECT_EQ(outputOf(stored), 2);
    ASSERT_TRUE(doc.OnSaveDocument(cell));
    EXPECT_EQ(ReadFile(cell), saved);
}

TEST_F(RenamePrompt, TwoMachinesKeepTheirOwnSettingsThroughSaveAndReopen)
{
    const std::string first = addMachine(20);
    ASSERT_EQ(first, "VKRM1");
    rename(first, {"vkrm1"});
    ASSERT_TRUE(boxes.boxes.empty());
    // A new machine of the same kind must not take the first one's name in
    // other letters: both would keep their settings in one section.
    const std::string second = addMachine(30);
    EXPECT_NE(QString::fromLatin1(second).compare(QStringLiteral("vkrm1"), Qt::CaseInsensitive),
              0)
        << second;
    // Nor may a rename bring them together.
    boxes.boxes.clear();
    rename(second, {"VKRM1"});
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(doc.Control().ObjectByName(second), nullptr);

    ASSERT_TRUE(doc.OnSaveDocument(cell));
    ASSERT_TRUE(doc.OnOpenDocument(cell));
    ASSERT_NE(doc.Cell().FindMachine("vkrm1"), nullptr);
    ASSERT_NE(doc.Cell().FindMachine(second), nullptr);
    EXPECT_EQ(doc.Cell().FindMachine("vkrm1")->m_cycleTime, 20);
    EXPECT_EQ(doc.Cell().FindMachine(second)->m_cycleTime, 30);
}

TEST_F(RenamePrompt, NamesOfTheCellFilesOwnSectionsAreRefused)
{
    // A machine so named writes its settings there; in the camera places a
    // save carries over from the old file, they are lost.
    const std::string machine = addMachine(20);
    for (const char *own : {"CAMERAPOS", "General", "sceneobject3", "Axes1", "DigitalI/O1"}) {
        SCOPED_TRACE(own);
        boxes.boxes.clear();
        rename(machine, {QString::fromLatin1(own)});
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].find(std::string("\"") + own + "\" cannot be used"),
                  std::string::npos)
            << boxes.boxes[0];
        EXPECT_NE(doc.Control().ObjectByName(machine), nullptr);
    }
    boxes.boxes.clear();
    rename(machine, {"SceneObjectA"});
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_NE(doc.Cell().FindMachine("SceneObjectA"), nullptr);
}

TEST_F(RenamePrompt, ControlCharactersOfARefusedNameAreShownVisibly)
{
    // They reached the box raw: a line break split the name, a tab or 01 vanished.
    const struct
    {
        QString typed;
        const char *shown;
    } cases[] = {
        {QStringLiteral("BELT\nNEW"), "\"BELT\\nNEW\" cannot be used"},
        {QStringLiteral("BELT\tNEW"), "\"BELT\\tNEW\" cannot be used"},
        {QStringLiteral("BELT\x01NEW"), "\"BELT\\x01NEW\" cannot be used"},
        {QStringLiteral("CONVEYOR\x7FLONG_1"), "\"CONVEYOR\\x7FLONG_1\" cannot be used"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        boxes.boxes.clear();
        rename("BELTCVG1", {c.typed});
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].find(c.shown), std::string::npos) << boxes.boxes[0];
        EXPECT_EQ(std::count_if(boxes.boxes[0].begin(), boxes.boxes[0].end(),
                                [](char ch) { return ch == 0x7F || (ch >= 0 && ch < 0x20); }),
                  0)
            << boxes.boxes[0];
        EXPECT_NE(doc.Control().ObjectByName("BELTCVG1"), nullptr);
    }
}

TEST_F(RenamePrompt, ANameLongerThanThePromptTakesIsRefusedNotCut)
{
    // The prompt takes 12 characters; a longer name was cut to its first 12
    // without a word.
    rename("BELTCVG1", {"CONVEYOR_LONG_1", "CONVEYOR_L12"});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].find("\"CONVEYOR_LONG_1\" cannot be used"), std::string::npos)
        << boxes.boxes[0];
    EXPECT_NE(boxes.boxes[0].find("12 characters"), std::string::npos) << boxes.boxes[0];
    EXPECT_EQ(stillOpen, 1);
    EXPECT_EQ(doc.Control().ObjectByName("CONVEYOR_LON"), nullptr);
    EXPECT_EQ(outputOf("CONVEYOR_L12"), 2);
}
