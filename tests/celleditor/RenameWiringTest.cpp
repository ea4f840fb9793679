// Renaming an object of the shipped sample cell from its menu in the main
// window: a name the cell file cannot hold is refused, and the wiring of an
// object survives rename, save, reopen and save.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"
#include "celleditor/TolVanderView.h"

#include <QLineEdit>
#include <QMenu>

namespace {

using namespace cmd;

class RenameWiring : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        ShippedCatalogue::SetUp();
        app.m_programFolder = dir / "";
        frame = std::make_unique<CMainFrame>(&doc);
        ASSERT_TRUE(frame->Created());
        sample = ReadFile(ShippedSampleCell());
        ASSERT_NE(sample.find("OUT2=BELTCVG1 1\r\n"), std::string::npos);
    }
    void TearDown() override { frame.reset(); }

    // The object's menu, then Rename with the text typed in the prompt.
    void rename(const std::string &object, const std::string &typed)
    {
        const sim3d::SceneObject *o = doc.Control().ObjectByName(object);
        ASSERT_NE(o, nullptr) << object;
        frame->View()->trackMenu = [](QMenu &) { return 0; };
        frame->View()->OnObjectClicked(int16_t(o->record.index));
        dialogs.modal = [typed](QDialog &d) {
            static_cast<CDlgEdit1 &>(d).Edit()->setText(QString::fromLatin1(typed.c_str()));
            return PressOK(d);
        };
        frame->View()->OnObjectCommand(ID_OBJECT_RENAME);
    }
    // The controller output an object's first output signal is wired to; 0 none.
    int outputOf(const std::string &object)
    {
        for (const auto &c : doc.Cell().m_controller.m_outputs)
            if (c->m_objectName == object && c->m_index == 1)
                return c->m_number;
        return -1;
    }
    static std::string section(const std::string &file, const std::string &name)
    {
        const size_t at = file.find("[" + name + "]");
        if (at == std::string::npos)
            return {};
        return file.substr(at, file.find('[', at + 1) - at);
    }

    CTolVanderDoc doc;
    std::unique_ptr<CMainFrame> frame;
    std::string sample;
};

} // namespace

TEST_F(RenameWiring, ANameTheCellFileCannotHoldIsRefusedWithAMessage)
{
    const std::string in = dir / "Sample.3DC";
    WriteFile(in, sample);
    ASSERT_TRUE(doc.OnOpenDocument(in));
    ASSERT_EQ(outputOf("BELTCVG1"), 2);
    const std::string refused[] = {"BELT 1", " BELT", "BELT\t1", "A=B", "[BELT", "BELT]",
                                   "\"BELT\"", "'BELT'", ""};
    for (const std::string &name : refused) {
        SCOPED_TRACE("[" + name + "]");
        boxes.boxes.clear();
        rename("BELTCVG1", name);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        // A tab is shown as \t, not raw.
        std::string shown = name;
        if (const size_t tab = shown.find('\t'); tab != std::string::npos)
            shown.replace(tab, 1, "\\t");
        EXPECT_EQ(boxes.boxes[0], "The name \"" + shown
                                      + "\" cannot be used: a name in a cell file may not hold "
                                        "blanks or the characters = [ ], nor begin with a "
                                        "quotation mark.");
        EXPECT_NE(doc.Control().ObjectByName("BELTCVG1"), nullptr);
        EXPECT_EQ(outputOf("BELTCVG1"), 2);
        EXPECT_FALSE(doc.IsModified());
    }
    // Characters other programs' names use are taken.
    boxes.boxes.clear();
    rename("BELTCVG1", "BELT_1-A.B'");
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_NE(doc.Control().ObjectByName("BELT_1-A.B'"), nullptr);
    EXPECT_EQ(outputOf("BELT_1-A.B'"), 2);
}

TEST_F(RenameWiring, RenameSaveReopenSaveKeepsTheWiring)
{
    const std::string in = dir / "Sample.3DC";
    const std::string first = dir / "First.3DC";
    const std::string second = dir / "Second.3DC";
    WriteFile(in, sample);
    ASSERT_TRUE(doc.OnOpenDocument(in));
    rename("BELTCVG1", "BELT_1");
    ASSERT_TRUE(doc.IsModified());
    ASSERT_TRUE(doc.OnSaveDocument(first));
    const std::string saved = ReadFile(first);
    EXPECT_NE(saved.find("OUT2=BELT_1 1\r\n"), std::string::npos) << section(saved, "DigitalI/O1");

    ASSERT_TRUE(doc.OnOpenDocument(first));
    EXPECT_EQ(outputOf("BELT_1"), 2);
    ASSERT_TRUE(doc.OnSaveDocument(second));
    EXPECT_EQ(ReadFile(second), saved);
    // Only the name changed against the shipped cell.
    std::string expected = sample;
    for (const char *from : {"Name=BELTCVG1\r\n", "OUT2=BELTCVG1 1\r\n"}) {
        std::string to = from;
        to.replace(to.find("BELTCVG1"), 8, "BELT_1");
        expected.replace(expected.find(from), std::strlen(from), to);
    }
    EXPECT_EQ(saved, expected);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(RenameWiring, ACellWhoseNamesHoldBlanksKeepsItsWiringAsItIs)
{
    // Written by an older program that took any name: the sample's conveyor
    // renamed "BELT 1", wired to output 2.
    std::string older = sample;
    for (const auto &[from, to] :
         {std::pair<std::string, std::string>{"Name=BELTCVG1\r\n", "Name=BELT 1\r\n"},
          {"OUT2=BELTCVG1 1\r\n", "OUT2=BELT 1 1\r\n"}})
        older.replace(older.find(from), from.size(), to);
    const std::string in = dir / "Older.3DC";
    const std::string out = dir / "Older saved.3DC";
    WriteFile(in, older);
    ASSERT_TRUE(doc.OnOpenDocument(in));
    EXPECT_EQ(outputOf("BELT 1"), 2);
    ASSERT_TRUE(doc.OnSaveDocument(out));
    EXPECT_EQ(ReadFile(out), older);
    // Reopened and saved again: still the same bytes.
    ASSERT_TRUE(doc.OnOpenDocument(out));
    ASSERT_TRUE(doc.OnSaveDocument(out));
    EXPECT_EQ(ReadFile(out), older);
    EXPECT_TRUE(boxes.boxes.empty());
}
