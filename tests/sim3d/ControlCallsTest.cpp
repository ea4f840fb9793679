// The control's operations, as both hosts call them.
#include "Sim3dFixture.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace sim3d;

namespace {

// Builds a minimal valid record for the placing calls. Both index fields get the same number, and
// all three sizes are 0.1. NumbersThatAreNoNumbersAreRefused expects 0.1 back as the robot's
// angle, so a change to the values here reaches that check too.
lxObjectData Record(const std::string &name, const std::string &type, int32_t index)
{
    lxObjectData r = EmptyObjectRecord();
    SetRecordName(r, name);
    SetRecordType(r, type);
    r.index = r.index2 = index;
    r.size1 = r.size2 = r.size3 = 0.1f;
    return r;
}

} // namespace

TEST(ControlCalls, OpenCellGivesOneWindowAndFailsOnAMissingFile)
{
    // Two controls are needed because the last check compares window values across instances.
    Lx3DSimControl a, b;
    EXPECT_EQ(a.OpenCell(4, "/nonexistent/cell.3DC", 0), 0u);
    const uint32_t w = a.OpenCell(2, "", 0);
    EXPECT_NE(w, 0u);
    // Opening again on the same control gives back the window it already has, so a host may call
    // this repeatedly without collecting windows.
    EXPECT_EQ(a.OpenCell(2, "", 0), w);
    EXPECT_NE(b.OpenCell(2, "", 0), w); // each instance has its own
}

TEST(ControlCalls, NewObjectsGetUniqueNamesAndIndexes)
{
    RecordingHost host;
    Lx3DSimControl c;
    c.SetHost(&host);
    EXPECT_EQ(c.NewObjectIndex(), 1);
    // The number is added to the base name and starts at 1. An empty base has nothing to number
    // and comes back empty.
    EXPECT_EQ(c.UniqueName("ROBOT"), "ROBOT1");
    EXPECT_EQ(c.UniqueName(""), "");

    ASSERT_EQ(c.PlaceRobot(Record("ROBOT1", "MHJF", 1), 0, 0.8f, 0, 1), 1);
    // Placing sends exactly one notice, and its lParam carries the new object's index rather than
    // its name.
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].message, kNoticeObjectPlaced);
    EXPECT_EQ(host.notices[0].lParam, 1);
    float x, y, z, angle;
    ASSERT_EQ(c.GetPlacement(1, &x, &y, &z, &angle), 1);
    EXPECT_FLOAT_EQ(y, 0.8f);
    // ROBOT1 and index 1 are now in use, so both suggestions move on to 2. Asking for them
    // reserves nothing; only placing does.
    EXPECT_EQ(c.UniqueName("ROBOT"), "ROBOT2");
    EXPECT_EQ(c.NewObjectIndex(), 2);
    // Names are unique: a second ROBOT1 is refused, and so is index 0.
    EXPECT_EQ(c.PlaceRobot(Record("ROBOT1", "MHJF", 2), 0, 0, 0, 1), 0);
    EXPECT_EQ(c.PlaceRobot(Record("ROBOT2", "MHJF", 0), 0, 0, 0, 1), 0);
    // An index already given would leave one of the two out of reach.
    EXPECT_EQ(c.PlaceRobot(Record("ROBOT2", "MHJF", 1), 0, 0, 0, 1), 0);
    // StartPlacing applies the same index rule before any drag begins: 1 belongs to the robot, and
    // -3 is not positive.
    EXPECT_EQ(c.StartPlacing(Record("TABLE1", "TABLE", 1)), 0);
    EXPECT_EQ(c.StartPlacing(Record("TABLE1", "TABLE", -3)), 0);
    // Index 1 exists, so the 0 here comes from the null record alone.
    ASSERT_EQ(c.ReadObject(1, nullptr), 0);
    // The refused calls must also have left the first robot in place under its index.
    EXPECT_EQ(c.ObjectByIndex(1)->name(), "ROBOT1");
}

TEST(ControlCalls, NumbersThatAreNoNumbersAreRefused)
{
    // NaN compares false with every number, so a plain range test can let it through. That is why
    // it is tried next to the two infinities.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Lx3DSimControl c;
    ASSERT_EQ(c.PlaceRobot(Record("ROBOT1", "MHJF", 1), 0, 0.8f, 0, 1), 1);
    for (float bad : {nan, inf, -inf}) {
        EXPECT_EQ(c.PlaceRobot(Record("ROBOT2", "MHJF", 2), bad, 0, 0, 1), 0) << bad;
        EXPECT_EQ(c.SetPlacement(1, 0, bad, 0, 0), 0) << bad;
        EXPECT_EQ(c.SetPlacement(1, 0, 0, 0, bad), 0) << bad;
        CameraRecord cam;
        // values[3] is the camera distance. A usable 2 keeps it from being the reason for the
        // refusal, which leaves values[4] as the bad number.
        cam.values[3] = 2;
        cam.values[4] = bad;
        EXPECT_EQ(c.MoveCamera(&cam), 0) << bad;
        // The outcome of this call is checked after the loop, by reading the floor size back.
        c.SetFloorSize(bad, 3);
    }
    float v[4];
    ASSERT_EQ(c.GetPlacement(1, &v[0], &v[1], &v[2], &v[3]), 1);
    // The last SetPlacement in the loop passes a valid y of 0 with a bad angle. Reading 0.8 shows
    // that a refused call applies none of its values, not even the good ones.
    EXPECT_FLOAT_EQ(v[1], 0.8f);
    EXPECT_FLOAT_EQ(v[3], 0.1f); // the robot's angle, from its record
    EXPECT_TRUE(std::isfinite(c.Camera(0).azimuth));
    float fx = 0, fy = 0;
    c.GetFloorSize(&fx, &fy);
    // The depth of 3 was finite in each call, yet the floor stays 4 by 4: one bad side rejects the
    // pair.
    EXPECT_FLOAT_EQ(fx, 4.0f);
    EXPECT_FLOAT_EQ(fy, 4.0f);
}

TEST(ControlCalls, PlacingAnObjectFollowsTheMouseUntilItIsDropped)
{
    RecordingHost host;
    Lx3DSimControl c;
    c.SetHost(&host);
    ASSERT_EQ(c.StartPlacing(Record("TABLE1", "TABLE", 1)), 1);
    EXPECT_EQ(c.StartPlacing(Record("TABLE2", "TABLE", 2)), 0); // one at a time
    // TABLE1 is still being dragged and is not in the scene yet, but its index 1 already counts as
    // taken.
    EXPECT_EQ(c.NewObjectIndex(), 2);
    // No button is held here; a bare move is enough to carry the object along.
    c.MouseMessage(0, kMouseMove, 0, 400, 500);
    ASSERT_NE(c.PlacingObject(), nullptr);
    // The position is copied because PlacingObject() returns null once the object is dropped.
    const Vec3 ghost = c.PlacingObject()->position;
    EXPECT_NEAR(ghost.y, 0, 1e-9);
    // The press itself drops the object, without waiting for a release. It uses the same pixel as
    // the move, so the object must land exactly where the ghost was.
    c.MouseMessage(0, kLeftDown, kKeyLeftButton, 400, 500);
    EXPECT_EQ(c.PlacingObject(), nullptr);
    ASSERT_NE(c.ObjectByName("TABLE1"), nullptr);
    EXPECT_NEAR((c.ObjectByName("TABLE1")->position - ghost).length(), 0, 1e-9);
    // One notice in total: neither starting the drag nor moving the mouse sends any.
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].message, kNoticeObjectPlaced);

    // Escape resets the model, which ends a drop without placing anything.
    ASSERT_EQ(c.StartPlacing(Record("BOX1", "BOX", 2)), 1);
    EXPECT_EQ(c.ResetModel(), 1);
    EXPECT_EQ(c.PlacingObject(), nullptr);
    EXPECT_EQ(c.ObjectByName("BOX1"), nullptr);
}

TEST_F(SmallCell, ObjectsAreReadByIndexAndByName)
{
    lxObjectData r;
    ASSERT_EQ(control.ReadObject(5, &r), 1);
    EXPECT_EQ(RecordName(r), "FEEDER1");
    EXPECT_EQ(r.parts, 2);
    EXPECT_EQ(r.carried84[0], 0x01);
    EXPECT_EQ(r.carried120[19], 0x1C);
    for (int16_t missing : {int16_t(0), int16_t(-1), int16_t(99)}) {
        // Filling the record with 0x55 makes the name check meaningful: a zero first byte can then
        // only come from ReadObject clearing it on failure.
        std::memset(&r, 0x55, sizeof r);
        EXPECT_EQ(control.ReadObject(missing, &r), 0) << missing;
        EXPECT_EQ(r.name[0], 0);
    }
    ASSERT_NE(control.FindObject("SENSOR1", &r), 0);
    EXPECT_EQ(r.index, 4);
    EXPECT_EQ(r.color, -1);
    EXPECT_EQ(r.material, -1);
    EXPECT_EQ(control.FindObject("WELDING1", &r), 0);
    EXPECT_EQ(control.FindObject("sensor1", nullptr), 0); // names are exact
}

TEST_F(SmallCell, RenamePlacementCapacityAndFlags)
{
    // The rows run in order and share one scene. The first turns object 3 into PART7, and the
    // later rows for index 3 must fail without undoing that, which the lookup after the loop
    // confirms.
    struct Case
    {
        int16_t index;
        std::string name;
        int16_t result;
    } renames[] = {
        {3, "PART7", 1},
        {3, "TABLE1", 0},             // taken
        {3, std::string(32, 'A'), 0}, // too long
        {3, "", 0},
        {42, "NOBODY", 0},
    };
    for (const auto &c : renames)
        EXPECT_EQ(control.RenameObject(c.index, c.name), c.result) << c.name;
    EXPECT_NE(control.ObjectByName("PART7"), nullptr);
    // The cell's wiring follows a renamed sensor.
    ASSERT_EQ(control.RenameObject(4, "EYE1"), 1);
    // The rename comes before INIT, so the input has to be found under the new name. The mask 2
    // picks out bit 1 and leaves the other inputs unchecked.
    control.SendCopyData(window, 32868, "INIT 1 2");
    EXPECT_EQ(control.Inputs() & 2u, 2u);

    ASSERT_EQ(control.SetPlacement(2, 0.1f, 0.0f, 0.7f, 45.0f), 1);
    float v[4];
    ASSERT_EQ(control.GetPlacement(2, &v[0], &v[1], &v[2], &v[3]), 1);
    EXPECT_FLOAT_EQ(v[0], 0.1f);
    EXPECT_FLOAT_EQ(v[2], 0.7f);
    EXPECT_FLOAT_EQ(v[3], 45.0f);
    EXPECT_EQ(control.SetPlacement(77, 0, 0, 0, 0), 0);

    lxObjectData r;
    // The capacity is stored in the record's parts field, which goes from 2 to 12.
    ASSERT_EQ(control.SetCapacity(5, 12), 1);
    control.ReadObject(5, &r);
    EXPECT_EQ(r.parts, 12);
    ASSERT_EQ(control.ShowObjectName(5, 1), 1);
    control.ReadObject(5, &r);
    EXPECT_EQ(r.showName, 1);
    // The envelope switch can be read in two ways: through IsEnvelopeShown and in the record's
    // showEnvironment field.
    ASSERT_EQ(control.ShowEnvelope(1, 1), 1);
    EXPECT_EQ(control.IsEnvelopeShown(1), 1);
    control.ReadObject(1, &r);
    EXPECT_EQ(r.showEnvironment, 1);
    control.ShowEnvelope(1, 0);
    EXPECT_EQ(control.IsEnvelopeShown(1), 0);
}

TEST_F(SmallCell, SceneSwitchesAndModes)
{
    EXPECT_EQ(control.IsOriginShown(), 1); // as the cell saved it
    control.ShowOrigin(0);
    EXPECT_EQ(control.IsOriginShown(), 0);

    EXPECT_EQ(control.IsPathShown(1), 0);
    // The path is switched on before the moves. Two moves then give two points, so the starting
    // pose adds none of its own.
    control.ShowPath(1, 1);
    moveTo({0.3, 0.3, 0});
    moveTo({0.3, 0.3, 0.2});
    EXPECT_EQ(control.IsPathShown(1), 1);
    EXPECT_EQ(control.Path().size(), 2u);
    control.ClearPath(1);
    EXPECT_TRUE(control.Path().empty());

    for (int16_t mode : {3, 4, 8, 9, 10, 0}) {
        control.SetLabelMode(0, mode);
        EXPECT_EQ(control.GetLabelMode(0), mode);
    }
    // Each mode is set and cleared in turn, so every round starts from mode 0 and a leftover from
    // the round before cannot pass for success.
    for (int16_t mode : {4, 5, 6, 7, 8, 10}) {
        control.SetMouseModeOfPane(0, mode);
        EXPECT_EQ(control.GetMouseMode(0), mode);
        control.ClearMouseMode(0);
        EXPECT_EQ(control.GetMouseMode(0), 0);
    }
    // This form takes no pane, yet pane 0 reports the mode.
    control.SetMouseMode(MouseDragObject);
    EXPECT_EQ(control.GetMouseMode(0), MouseDragObject);

    float fx = 0, fy = 0;
    control.GetFloorSize(&fx, &fy);
    EXPECT_FLOAT_EQ(fx, 3.0f);
    EXPECT_FLOAT_EQ(fy, 2.5f);
    control.SetFloorSize(6, 5);
    control.GetFloorSize(&fx, &fy);
    EXPECT_FLOAT_EQ(fx, 6.0f);

    // A new scene does not keep the floor and origin of the cell before it.
    ASSERT_EQ(control.LoadScene(""), 1);
    control.GetFloorSize(&fx, &fy);
    // 4 by 4 is also the size a control has before any cell is loaded.
    EXPECT_FLOAT_EQ(fx, 4.0f);
    EXPECT_FLOAT_EQ(fy, 4.0f);
    EXPECT_EQ(control.IsOriginShown(), 0);
    EXPECT_EQ(control.Environment(1).color, 12632256);
    EXPECT_EQ(control.Environment(1).texture, "FloorDefault.bmp");
}

TEST_F(SmallCell, CameraRecordRoundTripAndViewCommands)
{
    CameraRecord r;
    r.values[0] = 0.5f, r.values[1] = 0.2f, r.values[2] = -0.3f;
    r.values[3] = 2.5f, r.values[4] = 120.0f, r.values[5] = 15.0f;
    ASSERT_EQ(control.MoveCamera(&r), 1);
    CameraRecord back;
    control.PrepareCameraSave();
    ASSERT_EQ(control.ReadCamera(&back), 1);
    EXPECT_EQ(back.reserved, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(back.values[i], r.values[i]) << i;

    control.Scroll(0, kScrollForward, 0);
    // One step forward multiplies the distance by 0.9, so 2.5 becomes 2.25. A step back divides by
    // 0.9 and restores 2.5 exactly, which adding 10 percent would not.
    EXPECT_NEAR(control.Camera(0).distance, 2.25, 1e-6);
    control.Scroll(0, kScrollBackward, 0);
    EXPECT_NEAR(control.Camera(0).distance, 2.5, 1e-6);
    control.TopView(0);
    EXPECT_DOUBLE_EQ(control.Camera(0).elevation, 90);

    // Panes have cameras of their own.
    const PaneHandle panes[2] = {11, 12};
    control.BindPanes(panes, 2);
    EXPECT_EQ(control.Panes().size(), 2u);
    // Scrolling pane 11 must leave camera 0 at 2.5.
    control.Scroll(11, kScrollForward, 0);
    EXPECT_NEAR(control.Camera(0).distance, 2.5, 1e-6);

    // The window that the control's own surface fills names that surface.
    control.SetOwnSurfaceHandle(77);
    control.Scroll(77, kScrollBackward, 0);
    // Handle 77 now means the same camera as 0, so the step back takes 2.5 to about 2.78.
    EXPECT_NEAR(control.Camera(0).distance, 2.5 / 0.9, 1e-6);
    // The earlier TopView(0) left the elevation at 90. Moving it to 10 first means that
    // TopView(77) has to do the work.
    control.Camera(0).elevation = 10;
    control.TopView(77);
    EXPECT_DOUBLE_EQ(control.Camera(0).elevation, 90);
    control.SetPaneSize(77, 320, 200);
    EXPECT_EQ(control.PaneSize(0), (std::pair<int, int>{320, 200}));
}

TEST_F(SmallCell, DialogRecordsAreKeptByTheControl)
{
    SendOptionsRecord opt{1, 0, 0, -90, 30, 150};
    ASSERT_EQ(control.SendOptions(1, &opt), 1);
    EXPECT_EQ(std::memcmp(&control.SendOptionsValues(), &opt, sizeof opt), 0);

    int16_t w[5] = {3, 1, 55, 2, 9};
    // The last argument sets the direction: 0 stores the five values, 1 writes the stored ones
    // back through the same pointers. WeldSegment follows the same convention.
    ASSERT_EQ(control.WeldingMachine(&w[0], &w[1], &w[2], &w[3], &w[4], 0), 1);
    int16_t back[5] = {};
    ASSERT_EQ(control.WeldingMachine(&back[0], &back[1], &back[2], &back[3], &back[4], 1), 1);
    EXPECT_EQ(std::memcmp(w, back, sizeof w), 0);

    WeldSegmentRecord seg;
    // The values 0, 11, up to 88 all differ, so two swapped fields would show up in the
    // comparison.
    for (int i = 0; i < 9; ++i)
        seg.values[i] = i * 11;
    ASSERT_EQ(control.WeldSegment(&seg, 0), 1);
    WeldSegmentRecord segBack;
    ASSERT_EQ(control.WeldSegment(&segBack, 1), 1);
    EXPECT_EQ(std::memcmp(&seg, &segBack, sizeof seg), 0);

    char folder[260];
    control.BaseFolder(folder, sizeof folder);
    // Hosts append the separator themselves.
    EXPECT_EQ(std::string(folder) + "/", dir.path());
    char tiny[4];
    control.BaseFolder(tiny, sizeof tiny);
    // A short buffer gets a cut but terminated string: 4 bytes hold three characters and the
    // closing zero.
    EXPECT_EQ(std::strlen(tiny), 3u);

    EnvironmentSurface env[4] = {{1, 0, 255, "a.bmp"},
                                 {1, 1, 65280, "b.bmp"},
                                 {0, 0, 0, "c.bmp"},
                                 {1, 0, 16711680, "d.bmp"}};
    control.SetEnvironment(env);
    EXPECT_EQ(control.Environment(1).color, 65280);
    EXPECT_EQ(control.Environment(3).texture, "d.bmp");
}

TEST_F(SmallCell, RightClickOnAnObjectNotifiesTheHost)
{
    // pixelOf turns a scene point into the pixel where the current camera shows it, so call it
    // again after any camera change.
    const auto [x, y] = pixelOf({0.45, 0.02, -0.1}); // SENSOR1
    // Notices from setting up the cell are dropped, so the count below covers this click only.
    host.clear();
    control.MouseMessage(0, kRightDown, kKeyRightButton, x, y);
    control.MouseMessage(0, kRightUp, 0, x, y);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].message, kNoticeObjectClicked);
    EXPECT_EQ(host.notices[0].lParam, 4);

    // A right drag pans the camera and clicks nothing.
    host.clear();
    const Vec3 before = control.Camera(0).target;
    control.MouseMessage(0, kRightDown, kKeyRightButton, x, y);
    // The 40 pixels between press and release are what make this a drag instead of a click.
    control.MouseMessage(0, kMouseMove, kKeyRightButton, x + 40, y);
    control.MouseMessage(0, kRightUp, 0, x + 40, y);
    EXPECT_TRUE(host.notices.empty());
    EXPECT_GT((control.Camera(0).target - before).length(), 0.01);
}

TEST_F(SmallCell, LeftDragOrbitsAndDragObjectModeMovesTheObject)
{
    const double az = control.Camera(0).azimuth;
    control.MouseMessage(0, kLeftDown, kKeyLeftButton, 100, 100);
    control.MouseMessage(0, kMouseMove, kKeyLeftButton, 150, 100);
    control.MouseMessage(0, kLeftUp, 0, 150, 100);
    // 50 pixels to the right turn the camera by -20 degrees, which is 0.4 degrees per pixel.
    EXPECT_NEAR(control.Camera(0).azimuth, az - 20, 1e-9);

    host.clear();
    control.SetMouseMode(MouseDragObject);
    // The pixel is worked out after the orbit above, because that moved the camera. The feeder's
    // own position has y 0; aiming 0.15 higher hits its body.
    const auto [x, y] = pixelOf({-0.4, 0.15, 0}); // FEEDER1
    control.MouseMessage(0, kLeftDown, kKeyLeftButton, x, y);
    control.MouseMessage(0, kMouseMove, kKeyLeftButton, x + 60, y);
    control.MouseMessage(0, kLeftUp, 0, x + 60, y);
    EXPECT_GT(control.ObjectByName("FEEDER1")->position.x, -0.39);
    // Press, move and release together report one scene change.
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].message, kNoticeSceneChanged);
}

TEST_F(SmallCell, DeleteModeRemovesTheClickedObject)
{
    control.SetMouseMode(MouseDeleteObject);
    const auto [x, y] = pixelOf({-0.4, 0.15, 0});
    host.clear();
    control.MouseMessage(0, kLeftDown, kKeyLeftButton, x, y);
    control.MouseMessage(0, kLeftUp, 0, x, y);
    EXPECT_EQ(control.ObjectByName("FEEDER1"), nullptr);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].message, kNoticeObjectRemoved);
    // The object can no longer be looked up by now, so the notice carries its name as text.
    EXPECT_EQ(host.notices[0].text, "FEEDER1");
}

TEST_F(SmallCell, SendRobotToAPointAsksTheHostToMoveTheJoints)
{
    control.SendCopyData(window, 32868, "INIT 1 2");
    // The fifth value, 20, is the height in millimetres at which the tool stops above the point
    // that was hit.
    SendOptionsRecord opt{0, 0, -90, 0, 20, 100};
    control.SendOptions(1, &opt);
    control.SetMouseMode(MouseSendToPoint);
    const Vec3 point{0.35, 0.0, 0.15};
    const auto [x, y] = pixelOf(point);
    // Clearing here removes the lines that came from INIT, so only the answer to the click is
    // counted.
    host.clear();
    control.MouseMessage(0, kLeftDown, kKeyLeftButton, x, y);
    const auto sent = host.linesStartingWith("SETJOINT");
    ASSERT_EQ(sent.size(), 1u);
    const auto w = SplitWords(sent[0]);
    ASSERT_EQ(w.size(), 10u);
    RobotJoints j;
    for (int i = 0; i < 6; ++i) {
        long long v;
        // The six joints start at the third word and are whole thousandths: 90000 would mean 90.
        // Dividing by 1000.0 keeps the fraction.
        ASSERT_TRUE(ParseInt(w[2 + i], v));
        j[i] = v / 1000.0;
    }
    // The test plays the host's part and sends the requested joints back; the tool point is read
    // only after that.
    control.SendCopyData(window, 32868, jointLine(j));
    const Vec3 tool = control.RobotFramesInScene().toolPoint();
    // The pixel hits the floor close to the point; the tool stays 20 mm above.
    EXPECT_NEAR(tool.y, 0.020, 0.002);
    EXPECT_NEAR(tool.x, point.x, 0.01);
    EXPECT_NEAR(tool.z, point.z, 0.01);

    // Far outside the arm's reach: a message line instead.
    host.clear();
    // This floor point lies about 1.84 m from the scene's origin. The send mode is still on after
    // the first click, so it is not set again.
    const auto [fx, fy] = pixelOf({1.4, 0, 1.2});
    control.MouseMessage(0, kLeftDown, kKeyLeftButton, fx, fy);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0], "LINEMSG Target is out of robot's reach");
}

TEST_F(SmallCell, LabelTexts)
{
    const SceneObject &feeder = *control.ObjectByName("FEEDER1");
    // Scene positions are in metres and labels in millimetres, so x -0.4 reads as -400. The robot
    // position mode gives a feeder the same text as the plain position mode.
    struct Case
    {
        int16_t mode;
        std::string text;
    } cases[] = {
        {LabelNames, "FEEDER1"},
        {LabelPositions, "FEEDER1 (-400, 0, 0)"},
        {LabelRobotPositions, "FEEDER1 (-400, 0, 0)"},
        {LabelFeederParts, "FEEDER1: 2"},
        {LabelIndexes, "FEEDER1 #5"},
        {LabelNone, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(control.LabelText(feeder, c.mode), c.text) << c.mode;
    // LabelNone does not silence every object: TABLE1 still shows its name, while the feeder gives
    // an empty text.
    EXPECT_EQ(control.LabelText(*control.ObjectByName("TABLE1"), LabelNone), "TABLE1");
}
