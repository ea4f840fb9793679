// The objects' property sheets: which pages each object type gets, every
// field's limits, and the record or model entry each page writes on OK.
#include "CellEditorFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace {

// Gives each test a new cell document on the shipped catalogue. The pages are mostly driven
// without being shown: OnInitDialog fills the fields, UpdateData checks them and OnApply writes
// the record or model entry, in that order.
class Pages : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        ShippedCatalogue::SetUp();
        ASSERT_TRUE(doc.OnNewDocument());
    }
    // Sets nothing but type and name. The pages treat such a record as a new object and offer the
    // defaults of its type.
    CObjectData objectOf(const std::string &type, const std::string &name = "OBJ1")
    {
        CObjectData o;
        sim3d::SetRecordType(o.m_record, type);
        sim3d::SetRecordName(o.m_record, name);
        return o;
    }
    // Each value in turn into the edit: refused ones show the framework's
    // message, accepted ones none.
    template <typename Page>
    void checkLimits(Page &page, QLineEdit *edit, std::initializer_list<const char *> refused,
                     std::initializer_list<const char *> accepted)
    {
        // UpdateData checks the whole page, so a refused value left in this field would make the
        // checks of the next field fail too. The first text is therefore put back at the end.
        const QString keep = edit->text();
        for (const char *v : refused) {
            // Emptied for each value, so that the one box counted below was caused by this value.
            boxes.boxes.clear();
            edit->setText(QString::fromLatin1(v));
            EXPECT_FALSE(page.UpdateData()) << v;
            EXPECT_EQ(boxes.boxes.size(), 1u) << v;
        }
        for (const char *v : accepted) {
            boxes.boxes.clear();
            edit->setText(QString::fromLatin1(v));
            EXPECT_TRUE(page.UpdateData()) << v;
            EXPECT_TRUE(boxes.boxes.empty()) << v;
        }
        edit->setText(keep);
    }
    CTolVanderDoc doc;
};

// The pages are not on the screen here, where isVisible() would be false for each field.
// isVisibleTo asks whether the widget would show if the page did.
bool Shown(QWidget *w, QWidget *page) { return w->isVisibleTo(page); }

} // namespace

TEST_F(Pages, TheBoxPageFollowsTheObjectType)
{
    // One row for each type the box page serves. The texts are in millimetres and are given for
    // hidden rows too, because those fields are filled and later written as well.
    struct Case
    {
        std::string type;
        QString shown[3]; // the size edits' texts
        int rows;         // visible size rows
        bool materialShown, materialEnabled;
        int material; // selected
        bool radios, checks, spins, editsEnabled;
        int32_t colour; // COLORREF
    };
    // A COLORREF has red in the lowest byte, then green, then blue: 255 is pure red and 200 << 16
    // a blue of 200. The shifts bind tighter than the bars, so no brackets are needed.
    const int32_t grey = 190 | 190 << 8 | 190 << 16, blue = 200 << 16, red = 255;
    const Case cases[] = {
        {"BOX", {"40", "40", "40"}, 3, true, true, 2, false, false, true, true, red},
        {"CYLINDER", {"40", "40", "40"}, 2, true, true, 2, true, false, true, true, red},
        {"BALL", {"40", "40", "40"}, 1, true, true, 2, false, false, true, true, red},
        {"SENSOR", {"40", "40", "40"}, 1, false, true, 2, false, true, true, true, red},
        {"TABLE", {"1500", "800", "1000"}, 2, false, true, 2, false, false, true, true, grey},
        {"WTABLE", {"1200", "800", "800"}, 2, false, true, 2, false, false, true, true, grey},
        {"WELDBOX", {"300", "100", "4"}, 3, true, false, 1, false, false, true, true, blue},
        {"WPLATE1", {"38", "89", "2"}, 3, true, false, 1, false, false, false, false, blue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        CObjectData o = objectOf(c.type);
        // The record's sizes are still unset, so what the fields show are the type's defaults,
        // such as 1500, 800 and 1000 for a TABLE.
        CPageBox page(o);
        page.OnInitDialog();
        int rows = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(page.SizeEdit(i)->text(), c.shown[i]);
            rows += Shown(page.SizeEdit(i), &page) ? 1 : 0;
            // An arrow pair may show only beside a size row in use; a BALL has one such row and so
            // one pair.
            EXPECT_EQ(Shown(page.SizeSpin(i), &page), c.spins && i < c.rows);
            EXPECT_EQ(page.SizeEdit(i)->isEnabled(), c.editsEnabled);
            if (c.spins && i < c.rows) {
                // The arrows' minimum has to agree with the lower limit that UpdateData enforces,
                // which is 2 as well.
                EXPECT_EQ(page.SizeSpin(i)->Minimum(), 2);
            }
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(Shown(page.Material(), &page), c.materialShown);
        EXPECT_EQ(page.Material()->isEnabled(), c.materialEnabled);
        EXPECT_EQ(page.Material()->currentIndex(), c.material);
        EXPECT_EQ(page.Material()->count(), 4);
        EXPECT_EQ(Shown(page.Vertical(), &page), c.radios);
        EXPECT_EQ(Shown(page.AllColors(), &page), c.checks);
        EXPECT_EQ(page.m_color, c.colour);
        // The colour dialog is only reachable where colours are chosen.
        EXPECT_EQ(Shown(page.ColorButton(), &page), c.type != "SENSOR");
    }
    EXPECT_TRUE(boxes.boxes.empty());

    // Any other type is not a box page's.
    CObjectData other = objectOf("FEEDER");
    // A wrong type is reported in a box when the page is set up, not when it is made.
    CPageBox page(other);
    page.OnInitDialog();
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{"Invalid object type!"});
}

TEST_F(Pages, TheBoxPageWritesSizesInMetresColourAndMaterial)
{
    // A new table writes its defaults; the third, hidden size too.
    CObjectData table = objectOf("TABLE");
    {
        CPageBox page(table);
        page.OnInitDialog();
        // The limits are checked before anything is written; OnApply follows once the fields have
        // been accepted.
        ASSERT_TRUE(page.UpdateData());
        page.OnApply();
    }
    // Millimetres in the fields become metres in the record: 1500 gives 1.5. A table's second and
    // third field go to size2 and size3 in that order, unlike a box's below.
    EXPECT_FLOAT_EQ(table.m_record.size1, 1.5f);
    EXPECT_FLOAT_EQ(table.m_record.size2, 0.8f);
    EXPECT_FLOAT_EQ(table.m_record.size3, 1.0f);
    EXPECT_EQ(table.m_record.material, 2);
    EXPECT_EQ(table.m_record.color, 190 | 190 << 8 | 190 << 16);

    // A box keeps its height in the third size; the colour comes from the
    // colour dialog; the material from the list.
    CObjectData box = objectOf("BOX");
    {
        CPageBox page(box);
        page.OnInitDialog();
        page.SizeEdit(0)->setText("100");
        page.SizeEdit(1)->setText("200");
        page.SizeEdit(2)->setText("300");
        // Stands in for the colour dialog, which would otherwise wait for a user. It stays set for
        // the program until it is replaced, so it is taken out again straight after the click.
        celldlg::SetColorChooser([](QWidget *, int32_t &c) {
            c = 0x00112233;
            return true;
        });
        page.ColorButton()->click();
        celldlg::SetColorChooser(nullptr);
        page.Material()->setCurrentIndex(3);
        ASSERT_TRUE(page.UpdateData());
        page.OnApply();
    }
    // The fields held 100, 200 and 300. The second and third change places on the way to the
    // record: 300 lands in size2 and 200 in size3.
    EXPECT_FLOAT_EQ(box.m_record.size1, 0.1f);
    EXPECT_FLOAT_EQ(box.m_record.size2, 0.3f);
    EXPECT_FLOAT_EQ(box.m_record.size3, 0.2f);
    EXPECT_EQ(box.m_record.color, 0x00112233);
    EXPECT_EQ(box.m_record.material, 3);

    // A cylinder laid down becomes a lying cylinder.
    CObjectData cylinder = objectOf("CYLINDER");
    {
        CPageBox page(cylinder);
        page.OnInitDialog();
        // Upright is the default for a new cylinder, so one click on the other button is the whole
        // change.
        EXPECT_TRUE(page.Vertical()->isChecked());
        page.Horizontal()->click();
        ASSERT_TRUE(page.UpdateData());
        page.OnApply();
    }
    EXPECT_EQ(sim3d::RecordType(cylinder.m_record), "HCYLINDER");

    // A sensor that looks for anything stores -1 for colour and material;
    // unchecked, the choices come back and are stored.
    for (bool any : {true, false}) {
        // A new sensor starts with both boxes checked. The first pass leaves them so; the second
        // unchecks them and must get the defaults back, red (255) and material 2.
        CObjectData sensor = objectOf("SENSOR");
        CPageBox page(sensor);
        page.OnInitDialog();
        EXPECT_TRUE(page.AllColors()->isChecked());
        EXPECT_TRUE(page.AllMaterials()->isChecked());
        if (!any) {
            page.AllColors()->click();
            page.AllMaterials()->click();
            EXPECT_TRUE(page.ColorButton()->isVisibleTo(&page));
            EXPECT_TRUE(page.Material()->isVisibleTo(&page));
        }
        ASSERT_TRUE(page.UpdateData());
        page.OnApply();
        EXPECT_EQ(sensor.m_record.color, any ? -1 : 255);
        EXPECT_EQ(sensor.m_record.material, any ? -1 : 2);
    }
}

TEST_F(Pages, LimitsOfEveryPage)
{
    CObjectData box = objectOf("BOX");
    CPageBox boxPage(box);
    boxPage.OnInitDialog();
    // The values lie on both sides of each limit: 1 and 10001 are refused, 2 and 10000 accepted.
    // An empty field and letters are refused in the same way.
    for (int i = 0; i < 3; ++i)
        checkLimits(boxPage, boxPage.SizeEdit(i), {"1", "10001", "", "abc"}, {"2", "10000"});

    CCNCData machine;
    machine.m_machineType = "VKRM";
    // The machine type is set before the page is made, as the page sets up its fields by it.
    CPageCNC cnc(machine);
    cnc.OnInitDialog();
    checkLimits(cnc, cnc.CycleTime(), {"0", "3601", "x"}, {"1", "3600"});

    // The heights are checked even where they are hidden; the number of
    // parts has no range.
    for (int mode : {0, 1}) {
        CObjectData feeder = objectOf(mode ? "GRVFDR" : "FEEDER");
        CPageFeeder page(mode, feeder);
        page.OnInitDialog();
        // Mode 1 is the gravity feeder, where the heights can be seen; in mode 0 they are hidden
        // but still take part in the check.
        EXPECT_EQ(page.Front()->isVisibleTo(&page), mode == 1);
        checkLimits(page, page.Front(), {"119", "301"}, {"120", "300"});
        checkLimits(page, page.Back(), {"119", "301"}, {"120", "300"});
        checkLimits(page, page.Parts(), {"many"}, {"0", "5000", "-3"});
    }
    // checkLimits has put the other sizes back to good values, so the one box comes from the first
    // field. Its text must name the field's own range.
    boxes.boxes.clear();
    boxPage.SizeEdit(0)->setText("1");
    boxPage.UpdateData();
    EXPECT_EQ(boxes.boxes,
              std::vector<std::string>{"Please enter an integer between 2 and 10000."});

    // The page works on the cell's current object, so the robot has to be in place there before
    // the page is made.
    CObjectData &robot = doc.Cell().m_current;
    robot = objectOf("MHJF", "ROBOT1");
    CPageLSB lsb(doc.Cell(), 1);
    lsb.OnInitDialog();
    // The height may be negative, down to 800 mm below zero, while the angle runs from 0 to 360
    // with both ends allowed.
    checkLimits(lsb, lsb.Height(), {"-801", "1001"}, {"-800", "1000"});
    checkLimits(lsb, lsb.Angle(), {"-1", "361"}, {"0", "360"});
}

TEST_F(Pages, MachineAndFeederPagesWriteTheirEntries)
{
    CCNCData machine;
    machine.m_machineType = "VKRM";
    machine.m_cycleTime = 25;
    machine.m_door = 1;
    {
        CPageCNC page(machine);
        page.OnInitDialog();
        EXPECT_EQ(page.CycleTime()->text(), "25");
        EXPECT_TRUE(page.Door()->isChecked());
        EXPECT_TRUE(page.Door()->isEnabled());
        page.CycleTime()->setText("90");
        page.Door()->setChecked(false);
        ASSERT_TRUE(page.UpdateData());
        page.OnApply();
    }
    EXPECT_EQ(machine.m_cycleTime, 90);
    EXPECT_EQ(machine.m_door, 0);
    // These machine types have no door to choose, so the check box is greyed out.
    for (const char *doorless : {"7700QZM", "DWM", "KVRD"}) {
        CCNCData m;
        m.m_machineType = doorless;
        CPageCNC page(m);
        page.OnInitDialog();
        EXPECT_FALSE(page.Door()->isEnabled()) << doorless;
    }

    // A plain feeder writes its parts only; a gravity feeder its heights too.
    for (int mode : {0, 1}) {
        CObjectData feeder = objectOf(mode ? "GRVFDR" : "FEEDER");
        feeder.m_record.parts = 7;
        // A marker value: the plain feeder must leave it alone and the gravity feeder must
        // overwrite it.
        feeder.m_record.size1 = 0.5f;
        CPageFeeder page(mode, feeder);
        page.OnInitDialog();
        EXPECT_EQ(page.Parts()->text(), "7");
        // Both modes show 200 and 280, though size1 holds 0.5 m, which as 500 mm would be above
        // the limit of 300.
        EXPECT_EQ(page.Front()->text(), "200");
        EXPECT_EQ(page.Back()->text(), "280");
        page.Parts()->setText("12");
        page.Back()->setText("250");
        ASSERT_TRUE(page.UpdateData());
        page.OnApply();
        EXPECT_EQ(feeder.m_record.parts, 12);
        // In mode 1 the untouched 200 and the new 250 are written as 0.2 and 0.25. In mode 0 the
        // marker 0.5 remains and size2 is still zero.
        EXPECT_FLOAT_EQ(feeder.m_record.size1, mode ? 0.2f : 0.5f);
        EXPECT_FLOAT_EQ(feeder.m_record.size2, mode ? 0.25f : 0.0f);
    }
}

TEST_F(Pages, TheRobotPageChoosesTheSlideBase)
{
    CCellData &cell = doc.Cell();
    cell.m_current = objectOf("MHJF", "ROBOT1");
    CObjectData &robot = cell.m_current;
    CPageLSB page(cell, 1);
    page.OnInitDialog();
    EXPECT_EQ(page.Height()->text(), "95");
    EXPECT_EQ(page.Angle()->text(), "0");
    // Entry 0 stands for no slide base; the catalogue's slide bases follow it.
    ASSERT_EQ(page.SlideBases()->count(), 2);
    EXPECT_EQ(page.SlideBases()->itemText(0), "No slide base");
    EXPECT_EQ(page.SlideBases()->itemText(1), "Linear slide base");
    EXPECT_FALSE(page.Height()->isVisibleTo(&page));
    EXPECT_FALSE(page.Pneumatic()->isVisibleTo(&page)); // not a catalogue-gripper system

    // Choosing the slide base acts at once: axis, model fields and length.
    page.SlideBases()->setCurrentIndex(1);
    // The handler is called with the index just set. It changes the cell at once, so the checks
    // below hold before UpdateData and OnApply have run.
    page.OnSlideBaseChanged(1);
    EXPECT_TRUE(page.Height()->isVisibleTo(&page));
    EXPECT_EQ(cell.m_slideBase, 1);
    EXPECT_EQ(cell.m_slideBaseType, "LSB");
    EXPECT_EQ(cell.m_slideBaseFile, "LINTRK");
    EXPECT_FLOAT_EQ(robot.m_record.length, 2.0f);
    // Exactly one axis may result. It is named after the robot's slide base and carries the slide
    // base's file name as its signal.
    ASSERT_EQ(cell.m_controller.m_axes.size(), 1u);
    EXPECT_EQ(cell.m_controller.m_axes.front()->m_objectName, "ROBOT_LSB");
    EXPECT_EQ(cell.m_controller.m_axes.front()->m_signal, "LINTRK");
    page.Angle()->setText("90");
    page.Height()->setText("-120");
    page.Stand()->setChecked(true);
    ASSERT_TRUE(page.UpdateData());
    page.OnApply();
    // The angle goes into size1 in degrees as typed, while the height is turned from millimetres
    // into metres: -120 becomes -0.12.
    EXPECT_FLOAT_EQ(robot.m_record.size1, 90.0f);
    EXPECT_FLOAT_EQ(robot.m_record.size2, -0.12f);
    EXPECT_FLOAT_EQ(robot.m_record.length, 2.0f);
    EXPECT_EQ(robot.m_record.stand, 1);

    // Back to none: the axis and the fields go, and OK clears the placement.
    page.SlideBases()->setCurrentIndex(0);
    page.OnSlideBaseChanged(0);
    // Going back to none must take away the axis that the choice added, or the controller would
    // keep an axis without a slide base.
    EXPECT_TRUE(cell.m_controller.m_axes.empty());
    EXPECT_EQ(cell.m_slideBase, 0);
    EXPECT_EQ(cell.m_slideBaseType, "");
    ASSERT_TRUE(page.UpdateData());
    page.OnApply();
    // The record still held 90 degrees, -0.12 m and 2 m from the OK before, so these zeros are
    // written by this OnApply.
    EXPECT_EQ(robot.m_record.size1, 0.0f);
    EXPECT_EQ(robot.m_record.size2, 0.0f);
    EXPECT_EQ(robot.m_record.length, 0.0f);
}

TEST_F(Pages, EditingARobotKeepsAPlacementTheCatalogueDoesNotKnow)
{
    CCellData &cell = doc.Cell();
    struct Case
    {
        float length; // [m]
        int entry;    // selected
        float angle, height, lengthAfter;
    };
    // 2 m is the catalogue's slide base; 3.5 m none of its entries: OK without
    // a change must not destroy the robot's placement.
    const Case cases[] = {{2.0f, 1, 45.0f, 0.3f, 2.0f}, {3.5f, 0, 45.0f, 0.3f, 3.5f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        cell.m_current = objectOf("MHJF", "ROBOT1");
        CObjectData &robot = cell.m_current;
        robot.m_record.length = c.length;
        robot.m_record.size1 = 45.0f;
        robot.m_record.size2 = 0.3f;
        // With 2 in place of the 1 used for a new robot, the slide base list is locked, so the
        // entry is found from the record's length alone.
        CPageLSB page(cell, 2);
        page.OnInitDialog();
        EXPECT_FALSE(page.SlideBases()->isEnabled());
        // 2 m matches entry 1. 3.5 m matches none, so the list stands at "No slide base" although
        // the robot has a placement.
        EXPECT_EQ(page.SlideBases()->currentIndex(), c.entry);
        EXPECT_EQ(page.Angle()->text(), "45");
        EXPECT_EQ(page.Height()->text(), "300");
        // The placement can be seen but not changed, even where the list says there is no slide
        // base.
        EXPECT_TRUE(page.Angle()->isVisibleTo(&page));
        EXPECT_FALSE(page.Angle()->isEnabled());
        ASSERT_TRUE(page.UpdateData());
        page.OnApply();
        EXPECT_FLOAT_EQ(robot.m_record.size1, c.angle);
        EXPECT_FLOAT_EQ(robot.m_record.size2, c.height);
        // In the 3.5 m case OnApply must not take entry 0 at its word, since that would clear
        // length, angle and height as in the test before.
        EXPECT_FLOAT_EQ(robot.m_record.length, c.lengthAfter);
    }
}

TEST_F(Pages, TheRobotPageSetsTheCatalogueGripper)
{
    // Under this system type the page offers the gripper fields, so it is set before a page is
    // made. The height then starts at 0 and the stand is checked.
    AppState().systemType = 92;
    CCellData &cell = doc.Cell();
    struct Case
    {
        int32_t catNum;
        bool servo, keepOld;
        int32_t catAfter, outputAfter, kindAfter;
    };
    // Without a tick against it, 614 is turned into 633. Choosing the servo gripper gives 613 and
    // output 0.
    const Case cases[] = {
        {633, false, false, 633, 3, 633},
        {614, false, true, 614, 3, 633}, // "Update Gripper" unchecked keeps 614
        {614, false, false, 633, 3, 633},
        {633, true, false, 613, 0, 613},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.catNum);
        cell.m_current = objectOf("MHJF", "ROBOT1");
        CObjectData &robot = cell.m_current;
        robot.m_gripperCatNum = c.catNum;
        CPageLSB page(cell, 1);
        page.OnInitDialog();
        EXPECT_TRUE(page.Stand()->isChecked());
        EXPECT_EQ(page.Height()->text(), "0");
        // The choice to update is offered for catalogue number 614 alone among these cases.
        EXPECT_EQ(page.UpdateGripper()->isVisibleTo(&page), c.catNum == 614);
        EXPECT_TRUE(page.Pneumatic()->isChecked());
        EXPECT_EQ(page.Duration()->text(), "8");
        EXPECT_TRUE(page.Off()->isChecked());
        if (c.servo) {
            page.Servo()->click();
            EXPECT_FALSE(page.Output()->isVisibleTo(&page));
        } else {
            EXPECT_TRUE(page.Output()->isVisibleTo(&page));
        }
        // The list counts from 0 and the outputs from 1, so index 2 is stored as output 3. For the
        // servo gripper the hidden list is set too, but 0 must be stored.
        page.Output()->setCurrentIndex(2);
        page.On()->setChecked(true);
        page.Duration()->setText("12");
        if (c.keepOld)
            page.UpdateGripper()->setChecked(false);
        ASSERT_TRUE(page.UpdateData());
        page.OnApply();
        EXPECT_EQ(robot.m_gripperCatNum, c.catAfter);
        EXPECT_EQ(robot.m_gripperOutput, c.outputAfter);
        // The record's parts field holds the gripper kind for a robot. With the old 614 kept it
        // still becomes 633, so the two numbers may differ.
        EXPECT_EQ(robot.m_record.parts, c.kindAfter);
        EXPECT_EQ(robot.m_gripperStateClose, 1);
        EXPECT_EQ(robot.m_gripperDelay, 12);
    }
}

namespace {

// A number of 0 means that the signal is not connected; the grid lists it below the separator. The
// list owns the new entry.
void AddConnection(OwnedList<CConnData> &list, int number, const std::string &object,
                   const std::string &signal)
{
    auto c = std::make_unique<CConnData>();
    c->m_number = int16_t(number);
    c->m_label = "Label " + object;
    c->m_objectName = object;
    c->m_signal = signal;
    list.push_back(std::move(c));
}

} // namespace

TEST_F(Pages, TheConnectionGridShowsAndWritesTheWiring)
{
    CControllerData &c = doc.Cell().m_controller;
    c.m_numberOutputs = 6;
    AddConnection(c.m_outputs, 1, "VKRM1", "Door"); // replaces the reserved row
    AddConnection(c.m_outputs, 3, "BELTCVG1", "Motor");
    AddConnection(c.m_outputs, 0, "VKRM1", "Start");
    CPageConn page(doc.Cell(), CPageConn::Outputs);
    bool applied = false;
    page.applied = [&] { applied = true; };
    page.OnInitDialog();
    QTableWidget *grid = page.Grid();
    // Row 0 has the headings, rows 1 to 6 the outputs, row 7 the separator and row 8 the one free
    // signal. A connected signal's row is thus its output number.
    ASSERT_EQ(grid->rowCount(), 6 + 2 + 1);
    ASSERT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(page.Cell(0, 0), "Output");
    EXPECT_EQ(page.Cell(1, 2), "VKRM1");
    EXPECT_EQ(page.Cell(3, 2), "BELTCVG1");
    EXPECT_EQ(page.Cell(5, 0), "5");
    EXPECT_EQ(page.Cell(7, 1), "Not connected");
    EXPECT_EQ(page.Cell(8, 0), "");
    EXPECT_EQ(page.Cell(8, 3), "Start");
    EXPECT_TRUE(page.m_modified);

    // Row 1 is the gripper's: neither dragged nor a target.
    page.OnButtonDown(1);
    // A source row of 0 means that nothing is being dragged; row 0 has the headings, so it can't
    // be mistaken for a real one.
    EXPECT_EQ(page.SourceRow(), 0);
    page.OnButtonDown(8);
    EXPECT_EQ(page.OnMouseMove(1, true), 0);
    // The conveyor's motor may not go above output 4.
    page.OnButtonDown(3);
    EXPECT_EQ(page.OnMouseMove(5, true), 0);
    page.OnButtonUp();
    EXPECT_EQ(page.Cell(3, 2), "BELTCVG1");
    // A connection moves to another number.
    page.OnButtonDown(3);
    // The result tells what a release here would do: 137 over an empty number, 136 over an
    // occupied one, 150 on the separator and 0 where the drop is refused.
    EXPECT_EQ(page.OnMouseMove(4, true), 137);
    EXPECT_EQ(page.OnMouseMove(4, false), 0); // outside the grid
    EXPECT_EQ(page.OnMouseMove(4, true), 137);
    // The last move decides. Having left the grid and come back to row 4, the release counts;
    // after the refused move to row 5 it changed nothing.
    page.OnButtonUp();
    EXPECT_EQ(page.Cell(3, 2), "");
    EXPECT_EQ(page.Cell(4, 2), "BELTCVG1");
    // A free signal onto an occupied number: the previous one is freed to
    // the end, the dragged row goes.
    page.OnButtonDown(8);
    EXPECT_EQ(page.OnMouseMove(4, true), 136);
    page.OnButtonUp();
    // Motor is added as row 9 and the dragged row 8 is removed, so the count stays at 9 and Motor
    // moves up to row 8.
    EXPECT_EQ(grid->rowCount(), 9);
    EXPECT_EQ(page.Cell(4, 3), "Start");
    EXPECT_EQ(page.Cell(8, 3), "Motor");
    // A connection released below the separator.
    page.OnButtonDown(8);
    EXPECT_EQ(page.OnMouseMove(9, true), 0); // free onto free: refused
    page.OnButtonUp();
    page.OnButtonDown(4);
    EXPECT_EQ(page.OnMouseMove(7, true), 150);
    page.OnButtonUp();
    EXPECT_EQ(page.Cell(4, 2), "");
    // Start is added at the end, behind Motor in row 8, and its old row 4 stays as an empty
    // output.
    EXPECT_EQ(page.Cell(9, 3), "Start");

    page.OnApply();
    EXPECT_TRUE(applied);
    std::vector<int> numbers;
    for (const auto &conn : c.m_outputs)
        numbers.push_back(conn->m_number);
    // The entries keep the order they were added in: Door is still on 1, while Motor and Start
    // have both ended up free.
    EXPECT_EQ(numbers, (std::vector<int>{1, 0, 0}));
}

TEST_F(Pages, TheInputsPageAndItsRules)
{
    CControllerData &c = doc.Cell().m_controller;
    c.m_inputs.clear();
    c.m_numberInputs = 8;
    AddConnection(c.m_inputs, 2, "RTABLE1", "Home");
    AddConnection(c.m_inputs, 0, "SENSOR1", "Beam");
    AddConnection(c.m_inputs, 0, "SENSOR2", "Beam");
    AddConnection(c.m_inputs, 99, "SENSOR3", "Beam"); // beyond the controller
    CPageConn page(doc.Cell(), CPageConn::Inputs);
    // OnApply has to work without a callback too.
    page.applied = nullptr;
    page.OnInitDialog();
    EXPECT_EQ(page.Cell(0, 0), "Input");
    EXPECT_EQ(page.Cell(1, 1), ""); // no reserved row on inputs
    EXPECT_FALSE(page.m_modified);
    // Eight inputs, headings and separator, and three free rows: the two signals with number 0 and
    // SENSOR3, whose 99 is above the controller's 8 inputs.
    ASSERT_EQ(page.Grid()->rowCount(), 8 + 2 + 3);
    EXPECT_EQ(page.Cell(12, 2), "SENSOR3");
    // Row 1 takes drops here; an RTABLE's signal stays at 4 and below.
    page.OnButtonDown(2);
    EXPECT_EQ(page.OnMouseMove(1, true), 137);
    EXPECT_EQ(page.OnMouseMove(5, true), 0);
    EXPECT_EQ(page.OnMouseMove(4, true), 137);
    // Released after the move to row 4, so the RTABLE1 signal is now on input 4.
    page.OnButtonUp();
    // The separator and empty rows are not dragged.
    page.OnButtonDown(9);
    EXPECT_EQ(page.SourceRow(), 0);
    page.OnButtonDown(3);
    EXPECT_EQ(page.SourceRow(), 0);
    // Row 10 is the first free signal, SENSOR1. Dropped on 6 it leaves its row, and the two below
    // move up to rows 10 and 11.
    page.OnButtonDown(10);
    page.OnMouseMove(6, true);
    page.OnButtonUp();
    // Two rows of one object and signal: the later one's number counts.
    ASSERT_EQ(page.Grid()->rowCount(), 12);
    EXPECT_EQ(page.Cell(6, 2), "SENSOR1");
    // Row 11, until now SENSOR3's, is made a second row for RTABLE1 and Home, whose first row is
    // input 4.
    page.Grid()->item(11, 2)->setText("RTABLE1");
    page.Grid()->item(11, 3)->setText("Home");
    page.OnApply();
    std::vector<int> numbers;
    for (const auto &conn : c.m_inputs)
        numbers.push_back(conn->m_number);
    // RTABLE1 takes 0 from its later, free row instead of 4, and SENSOR1 has 6. SENSOR3 has lost
    // its row, and its 99 becomes 0.
    EXPECT_EQ(numbers, (std::vector<int>{0, 6, 0, 0}));
}

TEST_F(Pages, EachObjectTypeGetsItsSheet)
{
    std::vector<std::string> titles;
    std::string caption;
    // Runs in place of the modal loop: it notes the tab titles and the caption, then presses OK so
    // that adding goes on. For a dialog that is not a property sheet the titles stay empty.
    dialogs.modal = [&](QDialog &d) {
        auto *sheet = qobject_cast<CPropSheet *>(&d);
        titles.clear();
        caption = d.windowTitle().toStdString();
        for (int i = 0; sheet && i < sheet->Tabs()->count(); ++i)
            titles.push_back(sheet->Tabs()->tabText(i).toStdString());
        return PressOK(d);
    };
    using V = std::vector<std::string>;
    struct Case
    {
        std::string label;
        V titles;
    };
    const Case cases[] = {
        {"Box", {"Properties"}},
        {"Light barrier sensor", {"Properties"}},
        {"Extension table", {"Inputs", "Outputs"}},
        {"Gravity feeder", {"Feeder", "Inputs"}},
        {"Part feeder", {"Feeder", "Inputs", "Outputs"}},
        {"Vertical milling centre VKRM", {"Machine", "Inputs", "Outputs"}},
        {"Belt conveyor", {"Outputs"}},
        {"Rotary table", {"Outputs"}},
        {"XY table", {}},
        {"Part", {}},
        {"MHJF robot arm", {"Robot"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A marker, so that titles left over from the case before can't pass for this one if no
        // sheet is shown.
        titles = {"none"};
        const int before = dialogs.shown;
        ASSERT_EQ(doc.AddCatalogueObject(c.label), 1);
        if (c.titles.empty()) {
            EXPECT_EQ(dialogs.shown, before);
        } else {
            EXPECT_EQ(titles, c.titles);
            EXPECT_EQ(caption.empty(), false);
        }
        // Ends the placing of the object, which is still under way after the sheet, before the
        // next one is added.
        doc.CancelAdding();
    }
    // The caption is the new object's name with its number; the robot was the last case to show a
    // sheet.
    EXPECT_EQ(caption, "ROBOT1");

    // A machine without its entry has no sheet and is not added.
    doc.Cell().m_current = CObjectData();
    // No machine entry goes by this name, so the page would have nothing to edit.
    sim3d::SetRecordName(doc.Cell().m_current.m_record, "VKRL9");
    const int before = dialogs.shown;
    EXPECT_EQ(doc.Cell().EditObjectProperties("VKRL"), 0);
    EXPECT_EQ(dialogs.shown, before);

    // A cancelled sheet adds nothing and keeps no connections.
    dialogs.modal = [](QDialog &d) {
        d.reject();
        return d.result();
    };
    EXPECT_EQ(doc.AddCatalogueObject("Part feeder"), 0);
    EXPECT_EQ(doc.State(), CTolVanderDoc::CellLoaded);
    // The feeder's signals must be gone again after the cancel, or the cell would keep connections
    // of an object it doesn't have.
    for (const auto &in : doc.Cell().m_controller.m_inputs)
        EXPECT_NE(in->m_objectName, "FEEDER1");
    EXPECT_EQ(doc.Control().PlacingObject(), nullptr);
}

TEST_F(Pages, ASheetWithARefusedValueStaysOpen)
{
    // The first OK meets a refused size; the user mends it and presses OK.
    int presses = 0;
    dialogs.modal = [&](QDialog &d) {
        auto *sheet = qobject_cast<CPropSheet *>(&d);
        // The cast is unchecked and relies on the first page of a Box sheet being a box page.
        auto *page = static_cast<CPageBox *>(sheet->Page(0));
        page->SizeEdit(0)->setText("20000");
        sheet->OnOK();
        ++presses;
        // A dialog's result is Rejected until it is accepted, so this shows that the first OK did
        // not go through.
        EXPECT_EQ(d.result(), QDialog::Rejected);
        page->SizeEdit(0)->setText("250");
        sheet->OnOK();
        ++presses;
        return d.result();
    };
    ASSERT_EQ(doc.AddCatalogueObject("Box"), 1);
    // Proves that the handler ran to its end, since the checks inside it count for nothing if it
    // is never called.
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(boxes.boxes,
              std::vector<std::string>{"Please enter an integer between 2 and 10000."});
    // The corrected 250 mm arrives in the object being placed as 0.25 m.
    EXPECT_FLOAT_EQ(doc.Control().PlacingObject()->record.size1, 0.25f);
}

TEST_F(Pages, EnterInASizeFieldActsAsOK)
{
    // Enter in a size field did nothing, where every other field's Enter is
    // the sheet's OK: a refused size gets its box, a good one ends the sheet.
    int enters = 0;
    dialogs.modal = [&](QDialog &d) {
        // The handler stands in for the modal loop, so the sheet has to be shown here for
        // isVisible below to mean anything.
        d.show();
        auto *page = static_cast<CPageBox *>(qobject_cast<CPropSheet *>(&d)->Page(0));
        QLineEdit *size = page->SizeEdit(0);
        size->setFocus();
        size->setText("20000");
        // keyClick delivers the key before it returns, so the outcome of this Enter can be checked
        // in the next lines.
        QTest::keyClick(size, Qt::Key_Return);
        ++enters;
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        size->setText("250");
        QTest::keyClick(size, Qt::Key_Return);
        ++enters;
        return d.result();
    };
    ASSERT_EQ(doc.AddCatalogueObject("Box"), 1);
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(boxes.boxes,
              std::vector<std::string>{"Please enter an integer between 2 and 10000."});
    EXPECT_FLOAT_EQ(doc.Control().PlacingObject()->record.size1, 0.25f);
}

TEST_F(Pages, SpinArrowsStepTheNumberTheFieldHolds)
{
    // Digits of other scripts read as 0 here, so an arrow put the field at
    // its minimum + 1 though OK takes them as their number.
    CObjectData box = objectOf("BOX");
    CPageBox page(box);
    page.OnInitDialog();
    // Finds an arrow button of the first size by its direction, or null if there is none. The cast
    // gives both returns the same type, which a lambda without a stated return type needs.
    auto arrow = [&](Qt::ArrowType type) {
        for (QToolButton *b : page.SizeSpin(0)->findChildren<QToolButton *>())
            if (b->arrowType() == type)
                return b;
        return static_cast<QToolButton *>(nullptr);
    };
    ASSERT_NE(arrow(Qt::UpArrow), nullptr);
    // The step is taken first and the result then brought into 2 to 10000: -5 goes up to -4 and
    // ends at 2, while the eleven-digit number is still far above the top after a step down.
    // Letters count as 2, so one step up gives 3.
    const struct
    {
        QString held;
        Qt::ArrowType arrow;
        const char *after;
    } cases[] = {
        {QString::fromUtf16(u"\u0665\u0660"), Qt::UpArrow, "51"},   // Arabic-Indic 50
        {QString::fromUtf16(u"\uFF15\uFF10"), Qt::DownArrow, "49"}, // fullwidth 50
        {QStringLiteral(" 70 "), Qt::UpArrow, "71"},
        {QStringLiteral("99999999999"), Qt::DownArrow, "10000"}, // past the type: at the top
        {QStringLiteral("-5"), Qt::UpArrow, "2"},
        {QStringLiteral("abc"), Qt::UpArrow, "3"}, // no number: from the minimum
    };
    for (const auto &c : cases) {
        // Each case sets the field afresh, so no result depends on the arrow pressed before.
        page.SizeEdit(0)->setText(c.held);
        arrow(c.arrow)->click();
        EXPECT_EQ(page.SizeEdit(0)->text().toStdString(), c.after) << c.after;
    }
}
