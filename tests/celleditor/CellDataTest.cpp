// The cell model beside the scene, with the shipped catalogue: 16 inputs,
// 16 outputs, 8 controller axes of which 6 are the arm's.
#include "CellEditorFixture.h"

#include "celleditor/CellData.h"

namespace {

// A cell model reset from the shipped catalogue, and a path for a cell file that each test writes
// itself when it needs one. The helpers fill the current object and count connections by object
// name.
class Model : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        ShippedCatalogue::SetUp();
        ASSERT_EQ(cell.ResetFromCatalogue(), 1);
        file = dir / "cell.3DC";
    }
    // The current object as the catalogue item of this label under a name.
    CObjectData &object(const std::string &label, const std::string &name, float length = 0)
    {
        // This is the model's own current object and not a copy, so the next call overwrites what
        // an earlier one returned.
        CObjectData &o = cell.m_current;
        o.ResetRecord();
        o.m_catalogueLabel = label;
        CProfile profile;
        // The catalogue is searched by the label, which must therefore be set before. Name and
        // length are set after it, so that the filling cannot replace them.
        EXPECT_EQ(profile.FillObjectFromCatalogue(o), 1) << label;
        sim3d::SetRecordName(o.m_record, name);
        o.m_record.length = length;
        return o;
    }
    size_t count(const OwnedList<CConnData> &list, const std::string &name)
    {
        size_t n = 0;
        for (const auto &c : list)
            n += c->m_objectName == name ? 1 : 0;
        return n;
    }
    CCellData cell;
    std::string file;
};

} // namespace

TEST_F(Model, TheRobotOfTheSystemTypeGivesTheController)
{
    const CControllerData &c = cell.m_controller;
    EXPECT_EQ(c.m_robotItemType, "MHJF");
    EXPECT_EQ(c.m_numberInputs, 16);
    EXPECT_EQ(c.m_numberOutputs, 16);
    EXPECT_EQ(c.m_numberControllerAxis, 8);
    EXPECT_EQ(c.m_numberRobotAxis, 6);
    // The two axes left over when the arm's 6 are taken from the controller's 8.
    EXPECT_EQ(c.m_peripheralAxes, 2);
    EXPECT_EQ(c.m_gripper.m_type, 1);
    EXPECT_EQ(cell.GetSystemTypeText(), "100");
    // No robot of the catalogue has system type 41, and the lookup then gives an empty text. The
    // type is read at the time of the call, without another reset.
    AppState().catalogueSystemType = 41;
    EXPECT_EQ(cell.GetRobotItemType(), "");
}

TEST_F(Model, AnObjectOfAnUnsavedCellStartsUnassigned)
{
    cell.AddObjectConnections(object("Vertical milling centre VKRM", "VKRM1"), "");
    ASSERT_EQ(cell.m_controller.m_inputs.size(), 2u);
    ASSERT_EQ(cell.m_controller.m_outputs.size(), 2u);
    // Number 0 stands for a signal that is not assigned to any input.
    for (const auto &c : cell.m_controller.m_inputs)
        EXPECT_EQ(c->m_number, 0);
    // The connections keep the order of the object's signals, so the first one is Busy with index
    // 1. The index counts within the object and is separate from the controller's number.
    const auto &busy = *cell.m_controller.m_inputs.front();
    EXPECT_EQ(busy.m_signal, "Busy");
    EXPECT_EQ(busy.m_label, "Vertical milling centre VKRM");
    EXPECT_EQ(busy.m_index, 1);
    const CCNCData *m = cell.FindMachine("VKRM1");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_machineType, "VKRM");
    EXPECT_EQ(m->m_cycleTime, 10);
    EXPECT_EQ(m->m_door, 0);
}

TEST_F(Model, AssignmentsComeFromTheCellFileTextForText)
{
    // A value is the object's name, a blank and the signal's index. "VKRM2 02" is there to fail:
    // it is compared as text with "VKRM2 2", so input 6 stays without an owner.
    WriteFile(file, "[DigitalI/O1]\nIN5=VKRM1 2\nIN6=VKRM2 02\nOUT4=VKRM1 1\n"
                    "[VKRM1]\nCycleTime=30\nRobotControllerDoor=1\n");
    cell.AddObjectConnections(object("Vertical milling centre VKRM", "VKRM1"), file);
    cell.AddObjectConnections(object("Vertical milling centre VKRM", "VKRM2"), file);
    std::vector<int> inputs, outputs;
    for (const auto &c : cell.m_controller.m_inputs)
        inputs.push_back(c->m_number);
    for (const auto &c : cell.m_controller.m_outputs)
        outputs.push_back(c->m_number);
    // The order is VKRM1's two signals and then VKRM2's two. Only VKRM1's second input and first
    // output are found in the file.
    EXPECT_EQ(inputs, (std::vector<int>{0, 5, 0, 0}));
    EXPECT_EQ(outputs, (std::vector<int>{4, 0, 0, 0}));
    EXPECT_EQ(cell.FindMachine("VKRM1")->m_cycleTime, 30);
    EXPECT_EQ(cell.FindMachine("VKRM1")->m_door, 1);
    // VKRM2 has no section in the file and keeps the catalogue's cycle time of 10.
    EXPECT_EQ(cell.FindMachine("VKRM2")->m_cycleTime, 10);
}

TEST_F(Model, AnXYTablesAxesAreStoredUnderAxisNames)
{
    // The file tells the two axes apart by the suffixes _X and _Y. In the model both carry the
    // plain object name and differ by label and index.
    WriteFile(file, "[Axes1]\nAxis7=XY1_X\nAxFile7=LINTRK\nAxis8=XY1_Y\nAxFile8=LINTRK\n");
    cell.AddObjectConnections(object("XY table", "XY1"), file);
    ASSERT_EQ(cell.m_controller.m_axes.size(), 2u);
    const auto &x = *cell.m_controller.m_axes.front();
    const auto &y = *cell.m_controller.m_axes.back();
    EXPECT_EQ(x.m_number, 7);
    EXPECT_EQ(y.m_number, 8);
    EXPECT_EQ(x.m_objectName, "XY1");
    EXPECT_EQ(y.m_objectName, "XY1");
    EXPECT_EQ(x.m_label, "XY table, X axis");
    EXPECT_EQ(y.m_label, "XY table, Y axis");
    EXPECT_EQ(x.m_index, 1);
    EXPECT_EQ(y.m_index, 2);
}

TEST_F(Model, TheSlideBaseNeedsARobotLongerThanOneCentimetre)
{
    WriteFile(file, "[Axes1]\nAxis7=ROBOT1_LSB\nAxFile7=LINTRK\nRobotLSB=LSB\n");
    // The bound is exclusive: a length of exactly 0.01 still gives no slide base, although the
    // file names one.
    struct Case
    {
        float length;
        size_t axes;
    } cases[] = {{0.01f, 0}, {0.0f, 0}, {1.5f, 1}};
    for (const Case &c : cases) {
        // The model is cleared for each row, as the connections of the row before would otherwise
        // be counted too.
        cell.Clear();
        cell.AddObjectConnections(object("MHJF robot arm", "ROBOT1", c.length), file);
        ASSERT_EQ(cell.m_controller.m_axes.size(), c.axes) << c.length;
    }
    // The last row, with length 1.5, is still in the model here. Its axis is called ROBOT_LSB,
    // without the robot's number that the file has in ROBOT1_LSB.
    const auto &axis = *cell.m_controller.m_axes.front();
    EXPECT_EQ(axis.m_objectName, "ROBOT_LSB");
    EXPECT_EQ(axis.m_signal, "LINTRK");
    EXPECT_EQ(axis.m_number, 7);
    EXPECT_EQ(axis.m_label, "Linear slide base");

    // Removing another object keeps it; removing the robot drops it.
    cell.AddObjectConnections(object("Light barrier sensor", "SENSOR1"), file);
    cell.RemoveObject("SENSOR1");
    EXPECT_EQ(cell.m_controller.m_axes.size(), 1u);
    EXPECT_TRUE(cell.m_controller.m_inputs.empty());
    // The axis goes with ROBOT1 although its own object name is ROBOT_LSB, so removal cannot rest
    // on comparing names alone.
    cell.RemoveObject("ROBOT1");
    EXPECT_TRUE(cell.m_controller.m_axes.empty());
}

TEST_F(Model, RenamingAndRemovingGoThroughEveryList)
{
    cell.AddObjectConnections(object("Vertical milling centre VKRM", "VKRM1"), "");
    cell.AddObjectConnections(object("Rotary table", "RTABLE1"), "");
    // Renaming must reach the inputs, the outputs and the machine list alike; an entry left under
    // the old name would no longer be found by RemoveObject.
    cell.RenameObject("VKRM1", "MILL");
    EXPECT_EQ(cell.FindMachine("VKRM1"), nullptr);
    EXPECT_NE(cell.FindMachine("MILL"), nullptr);
    EXPECT_EQ(count(cell.m_controller.m_inputs, "MILL"), 2u);
    EXPECT_EQ(count(cell.m_controller.m_outputs, "MILL"), 2u);
    cell.RemoveObject("mill"); // names are compared exactly
    EXPECT_EQ(count(cell.m_controller.m_inputs, "MILL"), 2u);
    cell.RemoveObject("MILL");
    EXPECT_TRUE(cell.m_controller.m_inputs.empty());
    EXPECT_TRUE(cell.m_controller.m_machines.empty());
    // The one axis left is that of the rotary table, which was not removed.
    EXPECT_EQ(cell.m_controller.m_axes.size(), 1u);
}

TEST_F(Model, GripperValuesComeFromTheCellOnlyForCatalogueGrippers)
{
    WriteFile(file, "[ROBOT1_Gripper]\nGripperCatNum=614\nOutputNumber=5\nOutStateCloseGrip=1\n"
                    "Delay=3\n");
    // Type 100 keeps the values the object already has, while types 92 and 141 take all four from
    // the cell file.
    struct Case
    {
        int16_t systemType;
        int32_t number, output, state, delay;
    } cases[] = {{100, 633, 1, 0, 8}, {92, 614, 5, 1, 3}, {141, 614, 5, 1, 3}};
    for (const Case &c : cases) {
        AppState().systemType = c.systemType;
        CObjectData &o = object("MHJF robot arm", "ROBOT1");
        // These are set after the object is filled from the catalogue and differ from the file in
        // all four values, so each result shows where it came from.
        o.m_gripperCatNum = 633;
        o.m_gripperOutput = 1;
        o.m_gripperStateClose = 0;
        o.m_gripperDelay = 8;
        cell.AddObjectConnections(o, file);
        EXPECT_EQ(o.m_gripperCatNum, c.number) << c.systemType;
        EXPECT_EQ(o.m_gripperOutput, c.output) << c.systemType;
        EXPECT_EQ(o.m_gripperStateClose, c.state) << c.systemType;
        EXPECT_EQ(o.m_gripperDelay, c.delay) << c.systemType;
    }
}

TEST_F(Model, TheObjectRecordIsCopiedWithoutTheCarriedBytes)
{
    lxObjectData r = sim3d::EmptyObjectRecord();
    sim3d::SetRecordName(r, "TABLE3");
    sim3d::SetRecordType(r, "TABLE");
    r.index = r.index2 = 3;
    r.size1 = 1.5f;
    r.material = 2;
    r.color = 255;
    // A mark in the carried bytes. It must not reach the current object, whose own bytes stay 0.
    r.carried120[0] = 9;
    // The gripper number is not part of the record, so copying a record in must leave it alone.
    cell.m_current.m_gripperCatNum = 614;
    cell.SetObjectRecord(r);
    EXPECT_EQ(cell.m_current.m_catalogueLabel, "Table");
    EXPECT_EQ(cell.m_current.m_gripperCatNum, 614);
    EXPECT_EQ(cell.m_current.m_record.carried120[0], 0);
    lxObjectData back = sim3d::EmptyObjectRecord();
    // Copying out also skips these bytes: the receiving record keeps its own 7 while the other
    // fields are replaced.
    back.carried120[1] = 7;
    cell.GetObjectRecord(back);
    EXPECT_EQ(sim3d::RecordName(back), "TABLE3");
    EXPECT_EQ(back.index2, 3);
    EXPECT_FLOAT_EQ(back.size1, 1.5f);
    EXPECT_EQ(back.material, 2);
    EXPECT_EQ(back.color, 255);
    EXPECT_EQ(back.carried120[1], 7);
    // An unknown type keeps the label.
    sim3d::SetRecordType(r, "UNKNOWN");
    cell.SetObjectRecord(r);
    EXPECT_EQ(cell.m_current.m_catalogueLabel, "Table");
}

TEST_F(Model, GripperCatalogueNumberWrittenByTheSystemType)
{
    cell.m_controller.m_gripper.m_type = 2;
    sim3d::EnvironmentSurface env[4];
    struct Case
    {
        int16_t systemType;
        int32_t current;
        const char *written;
    } cases[] = {{100, 633, "614"}, {92, 633, "633"}, {141, 614, "614"}, {92, 500, "613"}};
    // Type 100 writes 614 even though the current number is 633. The other types write the current
    // number if it is one of the catalogue's grippers; 500 is not, and 613 is written in its
    // place.
    for (const Case &c : cases) {
        AppState().systemType = c.systemType;
        cell.m_current.m_gripperCatNum = c.current;
        EXPECT_EQ(cell.SystemKeys(nullptr, env).gripperCatalogueNumber, c.written)
            << c.systemType << " " << c.current;
    }
}
