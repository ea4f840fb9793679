// Wiring values of cells whose object names hold blanks (written by older
// programs): the 3D control and the cell file's readers take the whole name,
// and the names an object may be given are those the cell file reads back.
#include "Sim3dFixture.h"

#include "platform/sim3d/CellFileKeys.h"

namespace {

using sim3d::SceneObject;

} // namespace

TEST_F(SmallCell, AnOutputWiredToANameWithABlankDrivesThatObject)
{
    std::string cell = kSmallCell;
    cell.replace(cell.find("Name=BELTCVG1\n"), 14, "Name=BELT 1\n");
    cell.replace(cell.find("Type=BELTCVG\n"), 13, "Type=BELTCVO\n");
    cell.replace(cell.find("OUT2=\n"), 6, "OUT2=BELT 1 1\n");
    WriteFile(path, cell);
    line("LOADFILE " + path);
    const SceneObject *belt = control.ObjectByName("BELT 1");
    ASSERT_NE(belt, nullptr);
    line("OUTPUT_DIGITAL 1 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
    control.Advance(0.5);
    EXPECT_DOUBLE_EQ(belt->axis[0], 50); // [mm] at 100 mm/s

    // The cell-setup program finds the same wiring.
    EXPECT_EQ(sim3d::FindCellAssignment(path, "OUTPUT", "BELT 1", "1", 16), 2);
    EXPECT_EQ(sim3d::FindCellAssignment(path, "OUTPUT", "BELT", "1", 16), 0);
}

TEST(CellWiring, ValuesSplitAtTheirLastBlank)
{
    struct Case
    {
        const char *value;
        bool split;
        const char *object;
        const char *signal;
    } cases[] = {
        {"TABLE1 2", true, "TABLE1", "2"},
        {"BELT 1 1", true, "BELT 1", "1"},
        {"  BELT 1\t 12  ", true, "BELT 1", "12"},
        {"GRIPPER 1", true, "GRIPPER", "1"},
        {"TABLE1", false, "", ""},
        {"   ", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        std::string object, signal;
        ASSERT_EQ(sim3d::SplitWiring(c.value, object, signal), c.split);
        if (c.split) {
            EXPECT_EQ(object, c.object);
            EXPECT_EQ(signal, c.signal);
        }
    }
}

TEST(CellWiring, ObjectNamesTheCellFileCanHold)
{
    for (const char *name : {"TABLE1", "BELT_1", "A-B.C", "O'NEIL", "X\"Y", "\xC4RM"})
        EXPECT_EQ(sim3d::CellObjectNameProblem(name), "") << name;
    for (const char *name : {"", "BELT 1", "A\tB", "A\x7F", "A=B", "[A", "A]", "\"A", "'A'"})
        EXPECT_NE(sim3d::CellObjectNameProblem(name), "") << name;
}
