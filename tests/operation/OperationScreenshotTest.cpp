// Pictures of each operation window with sample data, written to
// screenshots/ in the working folder, for looking at.
#include "OperationFakes.h"

#include "operation/DlgEditPosition.h"
#include "operation/DlgHardwareSetup.h"
#include "operation/DlgMMove.h"
#include "operation/DlgTeachOnePos.h"
#include "operation/PosDoc.h"
#include "operation/PosView.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>

namespace {

// The picture goes to screenshots/<name>.png under the working folder, replacing one of the same
// name. Both checks are EXPECT, so a failed picture is reported by name and the remaining windows
// are still drawn.
void Save(QWidget &window, const char *name)
{
    // Pending events are handled before the grab so that layout and painting triggered by showing
    // are done. The folder is made first because QPixmap::save does not create it.
    window.show();
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral("screenshots"));
    const QPixmap picture = window.grab();
    EXPECT_FALSE(picture.isNull()) << name;
    EXPECT_TRUE(picture.save(QStringLiteral("screenshots/%1.png").arg(QString::fromLatin1(name))))
        << name;
}

// Nothing compares the pictures with a reference, so a changed layout still passes.
TEST(OperationScreenshots, EachWindow)
{
    OperationTestApp();
    BoxRecorder boxes;
    FakeOperationDriver driver;
    FakeOperationHost host;
    QWidget frame;
    host.window = &frame;
    driver.Put("LDRXA", 1, 0, 1);
    driver.Put("LDRXA", 2, -5, 2);
    driver.Put("LDRXA", 3, 1, 3);
    driver.Put("LDRXB", 3, 0, 4);
    driver.Put("LDRXB", 7, 0, 5);

    // The frame refers to the document, so the document is declared first and destroyed last.
    CPosDoc doc(driver, &host, false);
    CPosFrame positions(doc);
    positions.setWindowTitle(QStringLiteral("Positions - SAMPLE"));
    doc.ReloadPositions(0);
    doc.AddWatch(3);
    positions.resize(760, 520);
    Save(positions, "positions_all_three");
    positions.UpperView()->OnUpdate(3);
    Save(positions, "positions_xyz");

    CDlgMMove jog(driver, host);
    Save(jog, "jog_control_joints");
    jog.SetXYZMode();
    Save(jog, "jog_control_xyz");

    CDlgImage picture(driver, host);
    Save(picture, "robot_movement");

    // OnTeach returns with its dialog still open, which lets the panel's dialog be grabbed; the
    // ASSERT guards the dereference.
    CDlgEditPosition panel(driver, host);
    panel.ReloadPositions();
    Save(panel, "teach_panel");
    panel.OnTeach();
    ASSERT_NE(panel.TeachDialog(), nullptr);
    Save(*panel.TeachDialog(), "teach_position");

    // The configuration is filled in before the dialog is built and OnInitDialog runs.
    driver.config.systemType = 141;
    driver.config.gripperType = 1;
    driver.config.gripperOutput = 2;
    driver.config.warningLightOutput = 1;
    driver.config.gripperDuration = 5;
    driver.config.noOfAxis = 6;
    CDlgHardwareSetup setup(driver, host);
    ASSERT_TRUE(setup.OnInitDialog());
    Save(setup, "hardware_setup");
}

} // namespace
