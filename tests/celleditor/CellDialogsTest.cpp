// The cell-setup program's small dialogs: the one- and two-value prompts,
// Set Textures with its picture list, and Select Robot.
#include "CellEditorFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabBar>

#include <filesystem>

namespace {

class Dialogs : public ShippedCatalogue
{};

// The picture is twice as wide as it is high, which the preview test relies on when it checks the
// scaled size. The format is named outright, so it does not depend on the file's extension.
void WriteBitmap(const std::string &path, QColor colour)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "BMP"));
}

} // namespace

TEST_F(Dialogs, TheOneValuePromptKeepsToItsMode)
{
    struct Case
    {
        int mode;
        const char *value;
        bool accepted;
    };
    // The bounds belong to the range: 180, -180, 0 and 100 are accepted, and the next step beyond
    // each is refused. An empty text is valid in the text mode.
    const Case cases[] = {
        {CDlgEdit1::Text, "CONVEYOR", true}, {CDlgEdit1::Text, "", true},
        {CDlgEdit1::Angle, "180", true},     {CDlgEdit1::Angle, "-180", true},
        {CDlgEdit1::Angle, "180.5", false},  {CDlgEdit1::Angle, "-180.5", false},
        {CDlgEdit1::Angle, "east", false},   {CDlgEdit1::Integer, "0", true},
        {CDlgEdit1::Integer, "100", true},   {CDlgEdit1::Integer, "101", false},
        {CDlgEdit1::Integer, "-1", false},   {CDlgEdit1::Integer, "2.5", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " mode " + std::to_string(c.mode));
        boxes.boxes.clear();
        CDlgEdit1 dialog(c.mode);
        dialog.m_caption = "TABLE1";
        dialog.m_label = "Value";
        // The hook types the value and calls OnOK as the button would. A refused value shows a box
        // and does not accept the dialog, so the result returned tells the two outcomes apart.
        dialogs.modal = [&](QDialog &) {
            EXPECT_EQ(dialog.windowTitle(), "TABLE1");
            dialog.Edit()->setText(QString::fromLatin1(c.value));
            dialog.OnOK();
            return dialog.result();
        };
        EXPECT_EQ(dialog.DoModal() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(boxes.boxes.size(), c.accepted ? 0u : 1u);
    }
    // The text mode takes no 33rd character.
    CDlgEdit1 text(CDlgEdit1::Text);
    // The field itself cuts the text to 32 characters, so no box is needed for a longer one.
    text.Edit()->setText(QString(33, 'A'));
    EXPECT_EQ(text.Edit()->text().size(), 32);
    // The values come back.
    CDlgEdit1 angle(CDlgEdit1::Angle);
    // A value set before the dialog is shown must appear in the field, and the typed one must be
    // back in the same member after OK.
    angle.m_angle = 12.5f;
    dialogs.modal = [&](QDialog &) {
        EXPECT_EQ(angle.Edit()->text(), "12.5");
        angle.Edit()->setText("-90.25");
        angle.OnOK();
        return angle.result();
    };
    ASSERT_EQ(angle.DoModal(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(angle.m_angle, -90.25f);
}

// The prompt reads what is typed one way: digits of other scripts as their
// values, a decimal comma and a letter the cell file lacks refused with a
// word naming them, never a value other than the one shown.
TEST_F(Dialogs, TheOneValuePromptTakesWhatIsTypedOrSaysWhy)
{
    struct Case
    {
        int mode;
        const char *typed; // UTF-8
        bool accepted;
        const char *box; // the start of the refusal
    };
    // 2147483648 is one more than a 32-bit integer holds and must get the range message, not wrap
    // to a negative number. 1e2 is refused although it is a valid floating-point text. The letter
    // \xC3\xBC is U+00FC, which fits one byte of the cell file; U+03A9 does not.
    const Case cases[] = {
        {CDlgEdit1::Integer, "\xD9\xA5\xD9\xA0", true, ""},         // Arabic-Indic 50
        {CDlgEdit1::Integer, "\xEF\xBC\x95\xEF\xBC\x90", true, ""}, // fullwidth 50
        {CDlgEdit1::Integer, "101", false, "Please enter an integer between 0 and 100."},
        {CDlgEdit1::Integer, "2147483648", false, "Please enter an integer between"},
        {CDlgEdit1::Angle, "-\xD9\xA5\xD9\xA0.5", true, ""},
        {CDlgEdit1::Angle, "12,5", false, "The number takes a point as its decimal mark"},
        {CDlgEdit1::Angle, "1e2", false, "Please enter a number."},
        {CDlgEdit1::Text, "Tisch_\xC3\xBC", true, ""},
        {CDlgEdit1::Text, "Tisch_\xCE\xA9", false, "The text cannot hold the letter U+03A9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.boxes.clear();
        CDlgEdit1 dialog(c.mode);
        dialogs.modal = [&](QDialog &) {
            dialog.Edit()->setText(QString::fromUtf8(c.typed));
            dialog.OnOK();
            // A refused OK leaves the dialog open, so it is closed here as cancelled before its
            // result is returned.
            if (dialog.result() != QDialog::Accepted)
                dialog.reject();
            return dialog.result();
        };
        EXPECT_EQ(dialog.DoModal() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            // Comparing with an empty list, and not asking for the size, prints the text of an
            // unexpected box.
            EXPECT_EQ(boxes.boxes, std::vector<std::string>{});
            // The accepted rows of a mode all mean the same value, so one expectation for each
            // mode is enough. The text comes back with one byte, \xFC, for the letter that was
            // typed as two bytes of UTF-8.
            if (c.mode == CDlgEdit1::Integer)
                EXPECT_EQ(dialog.m_integer, 50);
            else if (c.mode == CDlgEdit1::Angle)
                EXPECT_FLOAT_EQ(dialog.m_angle, -50.5f);
            else
                EXPECT_EQ(dialog.m_text, "Tisch_\xFC");
            continue;
        }
        ASSERT_EQ(boxes.boxes.size(), 1u);
        // Only the start is compared, since the rest of the message is not part of this test.
        EXPECT_EQ(boxes.boxes[0].rfind(c.box, 0), 0u) << boxes.boxes[0];
    }
}

TEST_F(Dialogs, TheTwoValuePromptKeepsEachValueInItsBounds)
{
    // The bounds are members of the dialog and must be set before it is shown. Here both values
    // get the range -100 to 100.
    CDlgEdit2 dialog;
    dialog.m_value1 = 5;
    dialog.m_value2 = 4.5f;
    dialog.m_min1 = dialog.m_min2 = -100;
    dialog.m_max1 = dialog.m_max2 = 100;
    dialogs.modal = [&](QDialog &) {
        EXPECT_EQ(dialog.Edit1()->text(), "5");
        EXPECT_EQ(dialog.Edit2()->text(), "4.5");
        // The second value is just over its bound, so the first OK is refused and the dialog stays
        // open. The same dialog is then corrected and accepted, which leaves one box in all.
        dialog.Edit2()->setText("100.5");
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        dialog.Edit1()->setText("-100");
        dialog.Edit2()->setText("7");
        dialog.OnOK();
        return dialog.result();
    };
    ASSERT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{"Please enter a number between -100 and 100."});
    // The lower bound itself is accepted.
    EXPECT_FLOAT_EQ(dialog.m_value1, -100);
    EXPECT_FLOAT_EQ(dialog.m_value2, 7);
}

TEST_F(Dialogs, TheTextureListChoosesAPictureOfItsFolder)
{
    // A folder without pictures ends the dialog at once, as cancelled.
    TempDir empty{"tolvtex"};
    CDlgTexture none(empty / "");
    none.m_name = "Sky.bmp";
    // The number of dialogs shown so far; it must not grow, as an empty folder ends DoModal before
    // anything is displayed.
    const int shown = dialogs.shown;
    EXPECT_EQ(none.DoModal(), QDialog::Rejected);
    EXPECT_EQ(dialogs.shown, shown);
    EXPECT_EQ(none.m_name, "Sky.bmp");

    TempDir folder{"tolvtex"};
    // The three pictures are written out of alphabetical order and beside a text file, which the
    // list must leave out.
    WriteBitmap(folder / "Grass.bmp", Qt::green);
    WriteBitmap(folder / "Sky.bmp", Qt::blue);
    WriteBitmap(folder / "Asphalt.bmp", Qt::darkGray);
    WriteFile(folder / "notes.txt", "not a picture");
    struct Case
    {
        std::string stored, selected;
    };
    // The stored name is matched without regard to case and comes back spelled as in the folder. A
    // picture that is gone selects Asphalt.bmp, the first by name.
    for (const Case &c : {Case{"sky.BMP", "Sky.bmp"}, Case{"Gone.bmp", "Asphalt.bmp"}}) {
        CDlgTexture dialog(folder / "");
        dialog.m_name = c.stored;
        dialogs.modal = [&](QDialog &) {
            EXPECT_EQ(dialog.List()->count(), 3);
            EXPECT_EQ(dialog.List()->currentItem()->text().toStdString(), c.selected);
            EXPECT_FALSE(dialog.Preview()->Bitmap().isNull());
            return PressOK(dialog);
        };
        ASSERT_EQ(dialog.DoModal(), QDialog::Accepted);
        EXPECT_EQ(dialog.m_name, c.selected);
    }
    // The preview is scaled into its place.
    const QImage preview = LoadTexturePreview(folder / "Sky.bmp", 162, 120);
    // The 40 by 20 picture keeps its proportions: at the full width of 162 it is 81 high, which is
    // within the 120 allowed.
    EXPECT_EQ(preview.size(), QSize(162, 81));
    // A picture that cannot be read shows the stand-in.
    EXPECT_FALSE(LoadTexturePreview(folder / "notes.txt", 228, 162).isNull());
}

TEST_F(Dialogs, TheSetTexturesDialogEditsTheFourSurfaces)
{
    TempDir base{"tolvbase"};
    std::filesystem::create_directories(base / "Textures/Land");
    WriteBitmap(base / "Textures/Land/Grass.bmp", Qt::green);
    CDlgSetupCell dialog;
    dialog.m_folder = base.path();
    // The dialog's folder is given without a closing slash, so one that the temporary path may end
    // in is taken off.
    if (!dialog.m_folder.empty() && dialog.m_folder.back() == '/')
        dialog.m_folder.pop_back();
    // There are five entries but only four surfaces to edit. The fifth is filled as well, to check
    // at the end that the dialog passes it through unchanged.
    for (int i = 0; i < 5; ++i)
        dialog.m_entries[i] = sim3d::EnvironmentSurface{1, 1, 0x808080, "Sky.bmp"};
    // This name is not in the folder, so accepting the list must replace it with Grass.bmp, the
    // only picture there.
    dialog.m_entries[1].texture = "Old.bmp";
    dialog.m_tab = 1;
    // The lowest byte is red: 0x00336699 is red 0x99, green 0x66 and blue 0x33, the order in which
    // the swatch is checked below.
    int32_t chosenColour = 0x00336699;
    // Stands in for the colour dialog: it writes the choice through the reference and returns
    // true, as if the user had confirmed.
    celldlg::SetColorChooser([&](QWidget *, int32_t &c) {
        c = chosenColour;
        return true;
    });
    dialogs.modal = [&](QDialog &d) {
        // The texture list opens from within this dialog and goes through the same hook, so the
        // hook runs nested. The type check keeps the inner call away from the checks for the outer
        // dialog.
        if (auto *texture = qobject_cast<CDlgTexture *>(&d))
            return PressOK(*texture);
        EXPECT_EQ(dialog.windowTitle(), "Set Textures");
        EXPECT_EQ(dialog.Tabs()->tabText(0), "Backdrop");
        EXPECT_EQ(dialog.Tabs()->currentIndex(), 1);
        EXPECT_TRUE(dialog.PictureRadio()->isChecked());
        // The hook runs without the dialog being on the screen, where isVisible would be false for
        // every control. isVisibleTo asks whether the control would be seen if the dialog were.
        EXPECT_TRUE(dialog.Preview()->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.Swatch()->isVisibleTo(&dialog));
        // A picture from the ground's folder.
        dialog.EditButton()->click();
        EXPECT_EQ(dialog.m_entries[1].texture, "Grass.bmp");
        // The floor as a colour: the swatch shows it, the preview goes.
        dialog.Tabs()->setCurrentIndex(3);
        EXPECT_EQ(dialog.m_tab, 3);
        dialog.ColorRadio()->click();
        EXPECT_FALSE(dialog.Preview()->isVisibleTo(&dialog));
        EXPECT_TRUE(dialog.Swatch()->isVisibleTo(&dialog));
        EXPECT_EQ(dialog.Swatch()->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
        dialog.EditButton()->click();
        EXPECT_EQ(dialog.Swatch()->palette().color(QPalette::Window), QColor(0x99, 0x66, 0x33));
        // The building hidden: no preview, no swatch, the frame, and the
        // texture controls disabled.
        dialog.Tabs()->setCurrentIndex(2);
        // The surface starts as shown, so one click hides it and the entry must come back with
        // show at 0.
        dialog.ShowBox()->click();
        EXPECT_FALSE(dialog.Preview()->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.Swatch()->isVisibleTo(&dialog));
        EXPECT_TRUE(dialog.Frame()->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.EditButton()->isEnabled());
        EXPECT_FALSE(dialog.PictureRadio()->isEnabled());
        return PressOK(d);
    };
    ASSERT_EQ(dialog.DoModal(), QDialog::Accepted);
    // The chooser is set for the whole program and refers to a local of this test, so it must be
    // taken out before the test ends.
    celldlg::SetColorChooser(nullptr);
    EXPECT_EQ(dialog.m_entries[1].texture, "Grass.bmp");
    EXPECT_EQ(dialog.m_entries[3].isPicture, 0);
    EXPECT_EQ(dialog.m_entries[3].color, chosenColour);
    EXPECT_EQ(dialog.m_entries[2].show, 0);
    EXPECT_EQ(dialog.m_entries[0].show, 1);
    EXPECT_EQ(dialog.m_entries[4].texture, "Sky.bmp");
    // An empty folder leaves a picture's name alone.
    dialog.m_tab = 0;
    dialogs.modal = [&](QDialog &d) {
        // Tab 0 has no folder of pictures under this base, so the list ends at once as cancelled
        // and the name must stay.
        dialog.EditButton()->click();
        return PressOK(d);
    };
    dialog.DoModal();
    EXPECT_EQ(dialog.m_entries[0].texture, "Sky.bmp");
}

// Installed under a folder whose name holds letters outside ASCII, and with
// pictures so named: the ground's pictures are listed and shown, a name the
// cell file can hold is kept exactly, one it cannot is refused by its letter.
TEST_F(Dialogs, TexturesOfAFolderWithLettersOutsideAscii)
{
    TempDir base{"tolvbase"};
    const std::string install = base / "Zelle_\xC3\xBC \xC3\xA9"; // "Zelle_ü é"
    std::filesystem::create_directories(install + "/Textures/Land");
    WriteBitmap(install + "/Textures/Land/Grass.bmp", Qt::green);
    WriteBitmap(install + "/Textures/Land/M\xC3\xBCller.bmp", Qt::red);       // "Müller.bmp"
    WriteBitmap(install + "/Textures/Land/\xCE\xA9mega.bmp", Qt::blue);       // "Ωmega.bmp"
    // The test pictures have one colour each, so the pixel in the middle tells which picture a
    // preview shows and stays clear of the edges.
    const auto centre = [](const QImage &image) {
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    CDlgSetupCell dialog;
    dialog.m_folder = install;
    for (int i = 0; i < 5; ++i)
        dialog.m_entries[i] = sim3d::EnvironmentSurface{1, 1, 0x808080, "Grass.bmp"};
    dialog.m_tab = 1;
    const QString muller = QString::fromUtf8("M\xC3\xBCller.bmp");
    const QString omega = QString::fromUtf8("\xCE\xA9mega.bmp");
    QString pick;
    // The start value -1 is neither Accepted nor Rejected, so a list that never opened cannot pass
    // for either.
    int textureShown = 0, textureResult = -1;
    QStringList listed;
    QColor previewInList;
    dialogs.modal = [&](QDialog &d) {
        if (auto *texture = qobject_cast<CDlgTexture *>(&d)) {
            ++textureShown;
            listed.clear();
            for (int i = 0; i < texture->List()->count(); ++i)
                listed << texture->List()->item(i)->text();
            // Looked up by exact text, so a name decoded wrongly from the folder is not found and
            // fails the check on the count.
            const auto found = texture->List()->findItems(pick, Qt::MatchExactly);
            EXPECT_EQ(found.size(), 1);
            if (found.size() == 1)
                texture->List()->setCurrentItem(found.front());
            previewInList = centre(texture->Preview()->Bitmap());
            // With a name the cell file cannot hold, OK is refused and the list stays open. It is
            // then rejected here, so that the outer dialog goes on as after Cancel.
            textureResult = PressOK(*texture);
            if (textureResult != QDialog::Accepted)
                texture->reject();
            return texture->result();
        }
        // The stored picture is shown, not the stand-in.
        EXPECT_EQ(centre(dialog.Preview()->Bitmap()), QColor(Qt::green));
        // A name the cell file holds: taken exactly, and its picture shown.
        pick = muller;
        dialog.EditButton()->click();
        EXPECT_EQ(textureShown, 1);
        EXPECT_EQ(listed.size(), 3) << listed.join(' ').toStdString();
        EXPECT_EQ(previewInList, QColor(Qt::red));
        EXPECT_EQ(textureResult, QDialog::Accepted);
        // The entry holds the letter as the single byte \xFC, while the folder and the list have
        // it as Unicode. The picture must still be found from this stored form, which the preview
        // below checks.
        EXPECT_EQ(dialog.m_entries[1].texture, "M\xFCller.bmp");
        EXPECT_EQ(centre(dialog.Preview()->Bitmap()), QColor(Qt::red));
        EXPECT_TRUE(boxes.boxes.empty());
        // A name it cannot hold: one box naming the letter, nothing stored.
        pick = omega;
        dialog.EditButton()->click();
        EXPECT_EQ(textureShown, 2);
        EXPECT_EQ(previewInList, QColor(Qt::blue));
        EXPECT_NE(textureResult, QDialog::Accepted);
        // The name from the first choice must survive the refused one.
        EXPECT_EQ(dialog.m_entries[1].texture, "M\xFCller.bmp");
        EXPECT_EQ(boxes.boxes.size(), 1u);
        if (!boxes.boxes.empty()) {
            EXPECT_NE(boxes.boxes.front().find("U+03A9"), std::string::npos) << boxes.boxes.front();
        }
        return PressOK(d);
    };
    ASSERT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_entries[1].texture, "M\xFCller.bmp");
}

TEST_F(Dialogs, SelectRobotListsTheCatalogueRobots)
{
    TempDir program{"tolvrobots"};
    // A small catalogue of two robots replaces the shipped one. The first file gives the system
    // types and the second the labels shown in the list.
    WriteFile(program / "TolVander.ini",
              Crlf("[ROBOTS]\nROBOT1=MHJF\nROBOT2=LX5\n"
                   "[MHJF]\nSystemType=100\nItemType=MHJF\nItemName=MHJF\n"
                   "[LX5]\nSystemType=91\nItemType=LX5\nItemName=LX5\n"));
    WriteFile(program / "TolVander.ENG",
              Crlf("[TreeObjects]\nMHJF=MHJF arm\nLX5=LX5 arm\n"
                   "[SelectRobotDialog]\nCaption=Select Robot\nSelectTxt=Robot:\n"));
    // The folder applies to every profile and not only to this test's dialogs, so the shipped one
    // is set again at the end.
    CProfile::SetProgramFolder(program.path());
    struct Case
    {
        bool lx5, all;
        std::vector<QString> labels;
    };
    // LX5 is listed when either flag is set; without both only the MHJF arm is offered.
    const Case cases[] = {{false, false, {"MHJF arm"}},
                          {true, false, {"MHJF arm", "LX5 arm"}},
                          {false, true, {"MHJF arm", "LX5 arm"}}};
    for (const Case &c : cases) {
        CDlgSetupType dialog(c.lx5, c.all);
        std::vector<QString> labels;
        std::vector<int> types;
        dialogs.modal = [&](QDialog &) {
            for (int i = 0; i < dialog.List()->count(); ++i) {
                labels.push_back(dialog.List()->itemText(i));
                types.push_back(dialog.List()->itemData(i).toInt());
            }
            // The last entry is chosen, so the result depends on the list: 91 for LX5 when there
            // are two entries, 100 when MHJF stands alone.
            dialog.List()->setCurrentIndex(dialog.List()->count() - 1);
            return PressOK(dialog);
        };
        ASSERT_EQ(dialog.DoModal(), QDialog::Accepted);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(dialog.m_systemType, c.labels.size() == 2 ? 91 : 100);
        EXPECT_EQ(types.front(), 100);
    }
    CProfile::SetProgramFolder(ShippedProgramFolder());
}

// The textures that come with the program: every surface's Edit... offers
// its folder's pictures, starts on the surface's default picture and takes
// the one chosen.
TEST_F(Dialogs, EverySurfaceChoosesAmongTheShippedTextures)
{
    CTolVanderDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const QImage standIn = LoadTexturePreview(dir / "none.bmp", 228, 162);
    const char *const defaults[] = {"BackDefault.bmp", "LandDefault.bmp", "WallDefault.bmp",
                                    "FloorDefault.bmp"};
    // The page number is also the index into the document's environment entries and into the list
    // of default names.
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(defaults[page]);
        ASSERT_EQ(doc.m_environment[page].texture, defaults[page]);
        QStringList offered;
        QString preselected, chosen;
        bool previewIsPicture = false;
        dialogs.modal = [&](QDialog &d) {
            if (auto *texture = qobject_cast<CDlgTexture *>(&d)) {
                for (int i = 0; i < texture->List()->count(); ++i)
                    offered << texture->List()->item(i)->text();
                preselected = texture->List()->currentItem()->text();
                // Another picture than the default.
                texture->List()->setCurrentRow(preselected == offered.front() ? 1 : 0);
                chosen = texture->List()->currentItem()->text();
                return PressOK(*texture);
            }
            auto &setup = static_cast<CDlgSetupCell &>(d);
            // The picture controls are disabled while a surface is hidden, so it is switched on
            // before the picture mode is chosen.
            if (!setup.ShowBox()->isChecked())
                setup.ShowBox()->click();
            setup.PictureRadio()->click();
            // Read before Edit... is clicked, so it speaks of the default picture and not of the
            // one chosen afterwards.
            previewIsPicture = setup.Preview()->Bitmap() != standIn;
            setup.EditButton()->click();
            return PressOK(d);
        };
        doc.EditEnvironment(page);
        EXPECT_TRUE(previewIsPicture);
        // At least two pictures are needed, or there would be none to choose besides the default.
        EXPECT_GE(offered.size(), 2);
        EXPECT_TRUE(offered.contains(QString::fromLatin1(defaults[page])))
            << offered.join(' ').toStdString();
        EXPECT_EQ(preselected, QString::fromLatin1(defaults[page]));
        // The choice has gone from the list to the setup dialog's entry and, after its OK, into
        // the document.
        EXPECT_EQ(doc.m_environment[page].texture, chosen.toStdString());
        EXPECT_EQ(doc.m_environment[page].isPicture, 1);
    }
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(boxes.boxes.empty());
}
