// The teach panel, the Teach Position dialog and the positions window on
// the driver's own code in simulation: record the robot's pose, teach from
// typed values, remove, and read the values back in each display mode.
#include "../drivertest_host/SimulatedDriverFixture.h"

#include "OperationFakes.h"

#include "operation/DlgEditPosition.h"
#include "operation/DlgTeachOnePos.h"
#include "operation/OperationDriver.h"
#include "operation/OperationTexts.h"
#include "operation/PosDoc.h"
#include "operation/PosView.h"

#include "platform/ui/GridAdapter.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

class TeachOnDriver : public SimulatedDriver
{
protected:
    void SetUp() override
    {
        SimulatedDriver::SetUp();
        OperationTestApp();
        frame = std::make_unique<QWidget>();
        host.window = frame.get();
        operation::DefineVectors(OperationDriver::Library());
    }

    // Puts the simulated arm at a pose away from the wrist's singularity,
    // its base turned by the given angle.
    void MoveRobot(int32_t base) // [1/1000 deg]
    {
        int32_t joints[8] = {base, 0, 90000, 20000, 0, 0, 0, 0};
        ASSERT_EQ(SetJoint(&joints), 1);
        Passes(2);
    }

    FakeOperationHost host;
    BoxRecorder boxes;
    std::unique_ptr<QWidget> frame;
};

TEST_F(TeachOnDriver, RecordTeachAndRemoveThroughTheWindows)
{
    OperationDriver &driver = OperationDriver::Library();
    CPosDoc doc(driver, &host, false);
    CPosFrame positions(doc);
    CDlgEditPosition panel(driver, host);
    panel.SetDocumentReload([&] { doc.ReloadPositions(1); });
    doc.SetTeachPanelReload([&] { panel.ReloadPositions(); });
    doc.ReloadPositions(0);
    panel.ReloadPositions();

    // Three poses recorded under 1, 2 and 3.
    int32_t poses[3][8] = {};
    for (int n = 1; n <= 3; ++n) {
        MoveRobot(15000 * n);
        int32_t e[8], j[8], x[8];
        ASSERT_EQ(GetCurrentPosition(&e, &j, &x), 1);
        std::memcpy(poses[n - 1], e, sizeof e);
        panel.NumberBox()->setEditText(QString::number(n));
        panel.OnRecord();
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.back().text;
    }
    ASSERT_EQ(doc.GetPositionCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        int32_t e[8], j[8], x[8], kind = -1;
        ASSERT_EQ(GetPointInfo("LDRXA", int16_t(n), &e, &j, &x, &kind), 1);
        EXPECT_EQ(kind, 0);
        for (int axis = 0; axis < 6; ++axis)
            EXPECT_EQ(e[axis], poses[n - 1][axis]) << n << " " << axis;
    }
    EXPECT_NE(poses[0][0], poses[2][0]);

    // The window shows the driver's values in each mode.
    CPosView &view = *positions.UpperView();
    int32_t e[8], j[8], x[8], kind = 0;
    ASSERT_EQ(GetPointInfo("LDRXA", 2, &e, &j, &x, &kind), 1);
    int32_t shown[6];
    operation::MapJointsForDisplay(100, j, shown);
    char text[32];
    view.OnUpdate(1);
    EXPECT_EQ(view.Grid()->itemText(2, 1), std::to_string(e[0]));
    view.OnUpdate(2);
    std::snprintf(text, sizeof text, "%7.2f", shown[1] / 1000.0);
    EXPECT_EQ(view.Grid()->itemText(2, 2), text);
    view.OnUpdate(3);
    std::snprintf(text, sizeof text, "%7.2f", x[2] / 1000.0);
    EXPECT_EQ(view.Grid()->itemText(2, 3), text);

    // Position 2 taught from typed values: the driver stores that pose.
    panel.NumberBox()->setCurrentIndex(1);
    panel.OnTeach();
    CDlgTeachOnePos *dialog = panel.TeachDialog();
    ASSERT_NE(dialog, nullptr);
    const double typed[6] = {x[0] / 1000.0 - 5, x[1] / 1000.0, x[2] / 1000.0,
                             x[3] / 1000.0, x[4] / 1000.0, x[5] / 1000.0};
    for (int i = 0; i < 6; ++i) {
        std::snprintf(text, sizeof text, "%.2f", typed[i]);
        dialog->Edit(i)->setText(QString::fromLatin1(text).left(7));
        dialog->OnCoordinateChange(i);
    }
    dialog->OnSave();
    std::string why;
    for (int i = 0; i < 6; ++i)
        why += dialog->Edit(i)->text().toStdString() + " ";
    for (const ErrorRecord &error : Recorded().errors)
        why += "error " + std::to_string(error.code) + " ";
    ASSERT_EQ(panel.TeachDialog(), nullptr) << "Teach refused: " << why;
    int32_t e2[8], j2[8], x2[8], kind2 = 0;
    ASSERT_EQ(GetPointInfo("LDRXA", 2, &e2, &j2, &x2, &kind2), 1);
    EXPECT_NEAR(x2[0], x[0] - 5000, 10);
    EXPECT_NEAR(x2[2], x[2], 10);

    // Remove 3: the panel shows 2 afterwards and the window lists two.
    panel.NumberBox()->setCurrentIndex(2);
    boxes.answers = {platform::IDOK};
    panel.OnRemove();
    EXPECT_EQ(IsPointExist("LDRXA", 3), 0);
    EXPECT_EQ(panel.NumberBox()->currentText(), "2");
    EXPECT_EQ(doc.GetPositionCount(), 2);
    EXPECT_GE(host.modified, 4);
}

TEST_F(TeachOnDriver, ARecordOutsideTheVectorIsRefused)
{
    OperationDriver &driver = OperationDriver::Library();
    CDlgEditPosition panel(driver, host);
    ConfigData config;
    ASSERT_EQ(GetConfig(config), 1);
    panel.NumberBox()->setEditText(QString::number(config.sizeA));
    panel.OnRecord();
    EXPECT_TRUE(boxes.Shown("InvalPosNum"));
    EXPECT_EQ(IsPointExist("LDRXA", config.sizeA), 0);
}

} // namespace
