// The view's reactions to the scene: objects placed and removed with the
// mouse, the object menu of a right-click and its commands, and the enable
// rules of the ribbon commands this brings.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"
#include "celleditor/TolVanderView.h"

#include "platform/sim3d/Lx3DSimDefs.h"
#include "platform/ui/CommandRouter.h"

#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

using namespace cmd;

// Runs a real main frame and document without a user: scene clicks are sent as mouse messages, and
// a callback in dialogs.modal fills in and answers each prompt. A test usually puts an object into
// the scene with place, makes it the current one with menuOf, then sends an object command
// straight to the view. The results are read back from the control's scene, the cell model and the
// modified flag, which have to agree. The modified flag is shared by all steps of a test, so it is
// cleared before a step whose effect on it is checked.
class ObjectMenu : public ShippedCatalogue
{
protected:
    // The base fixture goes first, since the folder and the application state used here come from
    // it. The frame is created before the new document, so it is already attached when the empty
    // cell appears. If an assertion fails here, googletest does not run the test body, so the
    // tests may use view without a null check.
    void SetUp() override
    {
        ShippedCatalogue::SetUp();
        app.m_programFolder = dir / "";
        frame = std::make_unique<CMainFrame>(&doc);
        ASSERT_TRUE(frame->Created());
        ASSERT_TRUE(doc.OnNewDocument());
        // Mouse coordinates in the tests are pixels of this 400 by 300 pane, which makes 200, 150
        // its middle. Another size would move the clicks off the objects.
        doc.Control().SetPaneSize(0, 400, 300);
        view = frame->View();
    }
    // The frame was built on a pointer to doc, so it is destroyed here, while doc and the base
    // fixture still exist.
    void TearDown() override { frame.reset(); }
    // Adds a catalogue object and drops it at the middle of the scene.
    const sim3d::SceneObject *place(const std::string &label)
    {
        dialogs.modal = nullptr; // the property sheet's defaults
        if (doc.AddCatalogueObject(label) != 1)
            return nullptr;
        // Only a document still in the Adding state waits for a position. The move brings the
        // object to the middle, and the press and release drop it there.
        if (doc.State() == CTolVanderDoc::Adding) {
            doc.Control().MouseMessage(0, sim3d::kMouseMove, 0, 200, 150);
            doc.Control().MouseMessage(0, sim3d::kLeftDown, 1, 200, 150);
            doc.Control().MouseMessage(0, sim3d::kLeftUp, 0, 200, 150);
        }
        // The new object is expected at the back of the list. The control keeps ownership, so the
        // returned pointer is good only as long as the object stays in the scene.
        const auto &objects = doc.Control().Objects();
        return objects.empty() ? nullptr : objects.back().get();
    }
    // The texts of the menu the view offers for an object (its name first).
    std::vector<std::string> menuOf(const sim3d::SceneObject *o,
                                    std::vector<bool> *checks = nullptr)
    {
        std::vector<std::string> texts;
        view->trackMenu = [&](QMenu &menu) {
            for (QAction *a : menu.actions()) {
                texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
                // Only checkable entries are recorded, in menu order, and they are appended. A
                // caller that reuses the vector has to clear it between two calls.
                if (checks && a->isCheckable())
                    checks->push_back(a->isChecked());
            }
            // No entry is chosen, so looking at the menu runs no command; the tests send the
            // commands themselves.
            return 0;
        };
        view->OnObjectClicked(int16_t(o->record.index));
        return texts;
    }
    CTolVanderDoc doc;
    std::unique_ptr<CMainFrame> frame;
    // Borrowed from the frame in SetUp and not to be used after the frame is reset.
    CTolVanderView *view = nullptr;
};

} // namespace

TEST_F(ObjectMenu, ObjectsArePlacedAndRemovedWithTheMouse)
{
    const sim3d::SceneObject *table = place("Table");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->name(), "TABLE1");
    EXPECT_EQ(doc.State(), CTolVanderDoc::CellLoaded);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FLOAT_EQ(table->record.size1, 1.5f); // the property page's sizes
    const sim3d::SceneObject *conveyor = nullptr;
    doc.Control().MouseMessage(0, sim3d::kMouseMove, 0, 100, 200);
    ASSERT_EQ(doc.AddCatalogueObject("Belt conveyor"), 1);
    doc.Control().MouseMessage(0, sim3d::kMouseMove, 0, 60, 260);
    // The press alone must place the conveyor: it is looked up before any release is sent. The
    // spot 60, 260 is well away from the table in the middle, so the later delete click can hit
    // the conveyor alone.
    doc.Control().MouseMessage(0, sim3d::kLeftDown, 1, 60, 260);
    conveyor = doc.Control().ObjectByName("BELTCVG1");
    ASSERT_NE(conveyor, nullptr);
    // Without outputs at this point the check after the removal would prove nothing, as there
    // would be no connections to drop.
    ASSERT_FALSE(doc.Cell().m_controller.m_outputs.empty());
    EXPECT_EQ(frame->ObjectList()->topLevelItemCount(), 2);

    // Removing it in the delete mode drops its connections from the model.
    doc.SetModifiedFlag(false);
    doc.OnMouseMode(kMouseDelete);
    doc.Control().MouseMessage(0, sim3d::kLeftDown, 1, 60, 260);
    doc.Control().MouseMessage(0, sim3d::kLeftUp, 0, 60, 260);
    EXPECT_EQ(doc.Control().ObjectByName("BELTCVG1"), nullptr);
    EXPECT_TRUE(doc.IsModified());
    for (const auto &out : doc.Cell().m_controller.m_outputs)
        EXPECT_NE(out->m_objectName, "BELTCVG1");
    // The list goes from two entries to one, so the table has survived and the list has followed
    // the scene.
    EXPECT_EQ(frame->ObjectList()->topLevelItemCount(), 1);
}

TEST_F(ObjectMenu, TheMenuFitsTheObject)
{
    using V = std::vector<std::string>;
    struct Case
    {
        std::string label;
        V items;
    };
    // Each list starts with the object's name, and "-" stands for a separator. The differences
    // matter: the robot and the welding machine have no Rename, the ball and the cylinder no
    // Rotate, and Capacity, Machine settings and Show environment each belong to one kind here.
    const Case cases[] = {
        {"MHJF robot arm",
         {"ROBOT1", "-", "Rotate...", "Position...", "-", "Show name", "Show environment"}},
        {"Ball", {"BALL1", "-", "Rename...", "Position...", "-", "Show name"}},
        {"Cylinder", {"CYLINDER1", "-", "Rename...", "Position...", "-", "Show name"}},
        {"Part feeder",
         {"FEEDER1", "-", "Rename...", "Rotate...", "Position...", "Capacity...", "-",
          "Show name"}},
        {"Vertical milling centre VKRM",
         {"VKRM1", "-", "Rename...", "Rotate...", "Position...", "Machine settings...", "-",
          "Show name"}},
        {"Welding machine", {"WELDING1", "-", "Rotate...", "Position...", "-", "Show name"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const sim3d::SceneObject *o = place(c.label);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(menuOf(o), c.items);
        // The click inside menuOf must also make the object the model's current one, because the
        // object commands work on that.
        EXPECT_EQ(sim3d::RecordName(doc.Cell().m_current.m_record), o->name());
    }
    // The check marks follow the flags.
    const sim3d::SceneObject *robot = doc.Control().ObjectByName("ROBOT1");
    std::vector<bool> checks;
    menuOf(robot, &checks);
    // The two values are Show name and Show environment, in that order. Turning on the envelope
    // below may change only the second, giving false, true.
    EXPECT_EQ(checks, (std::vector<bool>{false, false}));
    doc.Control().ShowEnvelope(int16_t(robot->record.index), 1);
    checks.clear();
    menuOf(robot, &checks);
    EXPECT_EQ(checks, (std::vector<bool>{false, true}));
}

TEST_F(ObjectMenu, ARightClickInTheSceneOffersTheMenu)
{
    const sim3d::SceneObject *table = place("Table");
    ASSERT_NE(table, nullptr);
    int offered = 0;
    view->trackMenu = [&](QMenu &menu) {
        ++offered;
        EXPECT_EQ(menu.actions().front()->text(), "TABLE1");
        return 0;
    };
    doc.Control().MouseMessage(0, sim3d::kRightDown, 2, 200, 150);
    doc.Control().MouseMessage(0, sim3d::kRightUp, 0, 200, 150);
    EXPECT_EQ(offered, 0); // after the control is done with the click
    // The menu waits in the event queue, so the count goes from 0 to 1 only when the pending
    // events are run.
    QApplication::processEvents();
    EXPECT_EQ(offered, 1);
}

TEST_F(ObjectMenu, RenameTakesTwelveCharactersEverywhere)
{
    const sim3d::SceneObject *machine = place("Vertical milling centre VKRM");
    ASSERT_NE(machine, nullptr);
    // The index is kept because the name is about to change and can no longer serve to find the
    // object.
    const int16_t index = int16_t(machine->record.index);
    menuOf(machine);
    doc.SetModifiedFlag(false);
    dialogs.modal = [](QDialog &d) {
        auto &one = static_cast<CDlgEdit1 &>(d);
        EXPECT_EQ(one.Edit()->text(), "VKRM1");
        EXPECT_EQ(d.windowTitle(), "VKRM1");
        // 20 characters are refused with a word, not cut to 12 unseen.
        one.Edit()->setText("MILLINGCENTRE_NORTH1");
        one.OnOK();
        EXPECT_NE(d.result(), QDialog::Accepted);
        // Exactly 12 characters, the longest name allowed, and also what a silent cut of the 20
        // characters above would leave. The final name therefore cannot tell the two apart; the
        // result check before this line and the single message box do.
        one.Edit()->setText("MILLINGCENTR");
        return PressOK(d);
    };
    boxes.boxes.clear();
    view->OnObjectCommand(ID_OBJECT_RENAME);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].find("at most 12 characters"), std::string::npos) << boxes.boxes[0];
    EXPECT_EQ(doc.Control().ObjectByIndex(index)->name(), "MILLINGCENTR");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_NE(doc.Cell().FindMachine("MILLINGCENTR"), nullptr);
    // The machine is the only object so far, so every controller input must carry its new name. A
    // rename that stopped at the scene would leave the connections pointing to VKRM1.
    for (const auto &in : doc.Cell().m_controller.m_inputs)
        EXPECT_EQ(in->m_objectName, "MILLINGCENTR");

    // A name the control refuses (another object has it) changes nothing.
    const sim3d::SceneObject *table = place("Table");
    menuOf(table);
    doc.SetModifiedFlag(false);
    dialogs.modal = [](QDialog &d) {
        static_cast<CDlgEdit1 &>(d).Edit()->setText("MILLINGCENTR");
        return PressOK(d);
    };
    view->OnObjectCommand(ID_OBJECT_RENAME);
    EXPECT_EQ(table->name(), "TABLE1");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_NE(doc.Cell().FindMachine("MILLINGCENTR"), nullptr);
}

// The gripper's duration is stored as typed (digits of any script read as
// their values) or refused with a word while the sheet stays open; never a 0
// that the field did not show.
TEST_F(ObjectMenu, TheGrippersDurationIsStoredAsTypedOrRefused)
{
    AppState().systemType = 92; // a robot with the catalogue's grippers
    // Each text fails in its own way: letters, a number one past the signed 32-bit maximum, 65536
    // as one past the unsigned 16-bit maximum, a negative number, blanks only, and a digit
    // followed by a control character, which a parser that stops at the first bad character would
    // take as 8.
    const char *refused[] = {"abc", "\u03A9", "2147483648", "65536", "-5", "   ", "8\x01"};
    // The same number 50 in Arabic-Indic, fullwidth and ASCII digits, so all three rounds must
    // store 50.
    for (const char *typed : {"\u0665\u0660", "\uFF15\uFF10", "50"}) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(doc.OnNewDocument());
        boxes.boxes.clear();
        dialogs.modal = [&](QDialog &d) {
            auto &sheet = static_cast<CPropSheet &>(d);
            // The page is searched by type, so the test does not depend on its place in the sheet.
            CPageLSB *lsb = nullptr;
            for (int i = 0; !lsb && i < sheet.PageCount(); ++i)
                lsb = qobject_cast<CPageLSB *>(sheet.Page(i));
            EXPECT_NE(lsb, nullptr);
            // A googletest ASSERT cannot be used in a lambda that returns a value, so the null
            // page is reported above and left here by hand.
            if (!lsb)
                return 0;
            EXPECT_TRUE(lsb->Duration()->isVisibleTo(lsb));
            for (const char *bad : refused) {
                lsb->Duration()->setText(QString::fromUtf8(bad));
                sheet.OnOK();
                EXPECT_NE(d.result(), QDialog::Accepted) << bad;
            }
            lsb->Duration()->setText(QString::fromUtf8(typed));
            return PressOK(d);
        };
        ASSERT_EQ(doc.AddCatalogueObject("MHJF robot arm"), 1);
        // One message for each refused text and none for the accepted one.
        EXPECT_EQ(boxes.boxes.size(), std::size(refused));
        for (const std::string &b : boxes.boxes)
            EXPECT_NE(b.find("integer"), std::string::npos) << b;
        EXPECT_EQ(doc.Cell().m_current.m_gripperDelay, 50);
    }
}

TEST_F(ObjectMenu, PlacementCapacityAndLabels)
{
    const sim3d::SceneObject *feeder = place("Part feeder");
    ASSERT_NE(feeder, nullptr);
    const int16_t index = int16_t(feeder->record.index);
    doc.Control().SetPlacement(index, 0.25f, 0.1f, -1.5f, 30.0f);
    menuOf(feeder);

    // Position: millimetres shown, metres placed; height and angle stay.
    doc.SetModifiedFlag(false);
    dialogs.modal = [](QDialog &d) {
        auto &two = static_cast<CDlgEdit2 &>(d);
        // The fields show x and z, not y: 0.25 m becomes 250 and -1.5 m becomes -1500. The height
        // of 0.1 is not offered, which is why it must come back unchanged below.
        EXPECT_EQ(two.Edit1()->text(), "250");
        EXPECT_EQ(two.Edit2()->text(), "-1500");
        two.Edit1()->setText("1200");
        two.Edit2()->setText("-300");
        return PressOK(d);
    };
    view->OnObjectCommand(ID_OBJECT_POSITION);
    float x, y, z, angle;
    doc.Control().GetPlacement(index, &x, &y, &z, &angle);
    EXPECT_FLOAT_EQ(x, 1.2f);
    EXPECT_FLOAT_EQ(y, 0.1f);
    EXPECT_FLOAT_EQ(z, -0.3f);
    EXPECT_FLOAT_EQ(angle, 30.0f);
    EXPECT_TRUE(doc.IsModified());

    // Rotate keeps the place.
    dialogs.modal = [](QDialog &d) {
        auto &one = static_cast<CDlgEdit1 &>(d);
        EXPECT_EQ(one.Edit()->text(), "30");
        one.Edit()->setText("-45");
        return PressOK(d);
    };
    view->OnObjectCommand(ID_OBJECT_ROTATE);
    doc.Control().GetPlacement(index, &x, &y, &z, &angle);
    EXPECT_FLOAT_EQ(angle, -45.0f);
    EXPECT_FLOAT_EQ(x, 1.2f);

    // Capacity: the control's, not the model's record.
    const int32_t before = doc.Cell().m_current.m_record.parts;
    doc.SetModifiedFlag(false);
    dialogs.modal = [](QDialog &d) {
        static_cast<CDlgEdit1 &>(d).Edit()->setText("42");
        return PressOK(d);
    };
    view->OnObjectCommand(ID_OBJECT_CAPACITY);
    EXPECT_EQ(doc.Control().ObjectByIndex(index)->record.parts, 42);
    EXPECT_EQ(doc.Cell().m_current.m_record.parts, before);
    EXPECT_TRUE(doc.IsModified());

    // Show name marks the cell modified; the robot's environment does not.
    doc.SetModifiedFlag(false);
    view->OnObjectCommand(ID_OBJECT_SHOW_NAME);
    EXPECT_EQ(doc.Control().ObjectByIndex(index)->record.showName, 1);
    EXPECT_TRUE(doc.IsModified());
    view->OnObjectCommand(ID_OBJECT_SHOW_NAME);
    EXPECT_EQ(doc.Control().ObjectByIndex(index)->record.showName, 0);
    const sim3d::SceneObject *robot = place("MHJF robot arm");
    menuOf(robot);
    doc.SetModifiedFlag(false);
    view->OnObjectCommand(ID_OBJECT_SHOW_ENV);
    EXPECT_EQ(robot->record.showEnvironment, 1);
    EXPECT_FALSE(doc.IsModified());

    // Cancelled prompts change nothing.
    dialogs.modal = [](QDialog &d) {
        d.reject();
        return d.result();
    };
    // The flag is still clear from before the environment command, so a single check afterwards
    // covers all three cancelled prompts.
    for (int id : {ID_OBJECT_RENAME, ID_OBJECT_ROTATE, ID_OBJECT_POSITION})
        view->OnObjectCommand(id);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(robot->name(), "ROBOT1");
}

TEST_F(ObjectMenu, MachineSettingsFromTheMenu)
{
    const sim3d::SceneObject *machine = place("Vertical milling centre VKRM");
    ASSERT_NE(machine, nullptr);
    menuOf(machine);
    doc.SetModifiedFlag(false);
    dialogs.modal = [](QDialog &d) {
        auto &sheet = static_cast<CPropSheet &>(d);
        // The cast relies on the machine page being the first in the sheet this command opens.
        static_cast<CPageCNC *>(sheet.Page(0))->CycleTime()->setText("75");
        return PressOK(d);
    };
    view->OnObjectCommand(ID_OBJECT_MACHINE);
    EXPECT_EQ(doc.Cell().FindMachine("VKRM1")->m_cycleTime, 75);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ObjectMenu, TheControllerFloorAndTextureCommands)
{
    platform::ui::CommandRouter &r = frame->Router();
    // Each opens its page or tab.
    int page = -1;
    dialogs.modal = [&](QDialog &d) {
        // The controller commands open a property sheet and the texture commands a cell dialog;
        // the cast gives null for the wrong type, so one callback serves both.
        if (auto *sheet = qobject_cast<CPropSheet *>(&d)) {
            page = sheet->Tabs()->currentIndex();
            EXPECT_EQ(d.windowTitle(), "Controller set-up");
            EXPECT_EQ(sheet->PageCount(), 2);
        } else if (auto *cell = qobject_cast<CDlgSetupCell *>(&d)) {
            page = cell->m_tab;
        }
        d.reject();
        return d.result();
    };
    const std::pair<int, int> pages[] = {{ID_CONTROLLER_SETUP, 0},   {ID_CONTROLLER_INPUTS, 0},
                                         {ID_CONTROLLER_OUTPUTS, 1}, {ID_SET_TEXTURES, 0},
                                         {ID_BACKDROP, 0},           {ID_GROUND, 1},
                                         {ID_BUILDING, 2},           {ID_FLOOR, 3}};
    for (const auto &[id, expected] : pages) {
        // Reset so that a command that opens nothing cannot pass on the page of the one before:
        // set-up and inputs both expect 0.
        page = -1;
        ASSERT_TRUE(r.execute(id)) << id;
        EXPECT_EQ(page, expected) << id;
    }
    EXPECT_FALSE(doc.IsModified());

    // Floor size within -100 to 100 metres.
    dialogs.modal = [](QDialog &d) {
        auto &two = static_cast<CDlgEdit2 &>(d);
        EXPECT_EQ(d.windowTitle(), "Floor size");
        two.Edit1()->setText("12");
        two.Edit2()->setText("8.5");
        return PressOK(d);
    };
    ASSERT_TRUE(r.execute(ID_FLOOR_SIZE));
    float x = 0, y = 0;
    doc.Control().GetFloorSize(&x, &y);
    // The typed numbers are metres already, with no division by 1000 as in the Position prompt.
    EXPECT_FLOAT_EQ(x, 12);
    EXPECT_FLOAT_EQ(y, 8.5f);
    EXPECT_TRUE(doc.IsModified());

    // Textures: a hidden ground reaches the control and the document.
    doc.SetModifiedFlag(false);
    dialogs.modal = [](QDialog &d) {
        auto &cell = static_cast<CDlgSetupCell &>(d);
        cell.OnShow(false);
        return PressOK(d);
    };
    ASSERT_TRUE(r.execute(ID_GROUND));
    EXPECT_EQ(doc.m_environment[CTolVanderDoc::Ground].show, 0);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ObjectMenu, TheNewCommandsFollowTheDocumentsState)
{
    const int ids[] = {ID_CONTROLLER_SETUP, ID_CONTROLLER_INPUTS, ID_CONTROLLER_OUTPUTS,
                       ID_FLOOR_SIZE,       ID_SET_TEXTURES,      ID_BACKDROP,
                       ID_GROUND,           ID_BUILDING,          ID_FLOOR};
    // Refreshing a single command works out its state anew and returns it, so no earlier state is
    // read.
    auto enabled = [&](int id) { return frame->Router().refresh(id).enabled; };
    for (int id : ids)
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(enabled(ID_CONTROLLER_PERIPHERALS));
    // The table is added but not dropped, which leaves the document in the Adding state, where all
    // these commands must be off.
    ASSERT_EQ(doc.AddCatalogueObject("Table"), 1);
    for (int id : ids)
        EXPECT_FALSE(enabled(id)) << id;
    doc.CancelAdding();
    // This document was never given a new or opened cell. It is declared before its frame, so the
    // frame is destroyed first.
    CTolVanderDoc closed;
    CMainFrame other(&closed);
    for (int id : ids)
        EXPECT_FALSE(other.Router().refresh(id).enabled) << id;
}

TEST_F(ObjectMenu, PositionKeepsTheMillimetresTypedAsTheCellFileHoldsThem)
{
    // A float kept about seven digits: 123456789 mm was placed at
    // 123456.7891 m, and the dialog showed it as 1.23457e+08, which an OK
    // without a change wrote back as 123457000 mm.
    const sim3d::SceneObject *feeder = place("Part feeder");
    ASSERT_NE(feeder, nullptr);
    menuOf(feeder);
    const std::string cell = dir / "Far.3DC";
    // Sends one Position command. An empty text leaves its field as shown, and the optional
    // pointers receive what the fields held before any typing.
    const auto position = [&](const QString &x, const QString &z, QString *shownX = nullptr,
                              QString *shownZ = nullptr) {
        dialogs.modal = [&](QDialog &d) {
            auto &two = static_cast<CDlgEdit2 &>(d);
            if (shownX)
                *shownX = two.Edit1()->text();
            if (shownZ)
                *shownZ = two.Edit2()->text();
            if (!x.isEmpty())
                two.Edit1()->setText(x);
            if (!z.isEmpty())
                two.Edit2()->setText(z);
            two.OnOK();
            // A refused entry leaves the dialog unaccepted, so it is cancelled here to let the
            // command return.
            if (d.result() != QDialog::Accepted)
                d.reject();
            return d.result();
        };
        view->OnObjectCommand(ID_OBJECT_POSITION);
        // The callback refers to the arguments of this call, so it must not stay installed after
        // it.
        dialogs.modal = nullptr;
    };
    position("123456789", "-499999999.9");
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0];
    ASSERT_TRUE(doc.OnSaveDocument(cell));
    const std::string saved = ReadFile(cell);
    // The file holds metres with four decimals, so 123456789 mm is written as 123456.7890 and
    // -499999999.9 mm as -499999.9999. The last decimal is a tenth of a millimetre.
    EXPECT_NE(saved.find("123456.7890 "), std::string::npos);
    EXPECT_NE(saved.find(" -499999.9999 "), std::string::npos);

    // Opened again, shown as typed; OK without a change keeps the file.
    ASSERT_TRUE(doc.OnOpenDocument(cell));
    // Opening the cell builds its objects again, so the old pointer is replaced by a lookup by
    // name.
    feeder = doc.Control().ObjectByName("FEEDER1");
    ASSERT_NE(feeder, nullptr);
    menuOf(feeder);
    QString shownX, shownZ;
    position({}, {}, &shownX, &shownZ);
    EXPECT_EQ(shownX.toStdString(), "123456789");
    EXPECT_EQ(shownZ.toStdString(), "-499999999.9");
    ASSERT_TRUE(doc.OnSaveDocument(cell));
    EXPECT_EQ(ReadFile(cell), saved);

    // The range in the refusal is in plain numbers.
    position("600000000", {});
    // The comparison is with the whole list, so this is also the only message of the test.
    EXPECT_EQ(boxes.boxes,
              std::vector<std::string>{"Please enter a number between -500000000 and 500000000."});
}
