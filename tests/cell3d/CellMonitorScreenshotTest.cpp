// Pictures of the monitoring windows and the cell object dialogs with sample
// data, written to screenshots/ in the working folder, for looking at.
#include "cell3d/CellObjectDialogs.h"
#include "cell3d/DataDashboard.h"
#include "cell3d/MessagesWindow.h"
#include "services/CommandIds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

#include <fstream>

namespace {

// Gives the dashboard fixed answers and ignores its requests, so the pictures depend only on the
// sample data in the test.
class SampleHost : public DashboardHost
{
public:
    QWidget *mainWindow() const override { return nullptr; }
    void postCommand(int) override {}
    // Bits 0 and 2: inputs 1 and 3 are on, matching the record shown in the test.
    uint32_t inputStates() const override { return 0x5; }
    // Bits 1 and 15: outputs 2 and 16 are on.
    uint32_t outputStates() const override { return 0x8002; }
    void registerWatches() override {}
    int getConfig(ConfigData &) const override { return 0; }
    bool promptName(const std::string &, std::string &, int) override { return false; }
    int setDigitalOutput(int16_t, int) override { return 1; }
    int forceStatusDigitalInput(int16_t, int) override { return 1; }
    int forceDigitalInput(int16_t, int) override { return 1; }
    // Returns the key itself, so captions appear in the pictures as their text keys.
    std::string text(const char *, const char *key) const override { return key; }
    void markProjectModified() override {}
};

// Writes the window to screenshots/<name>.png. The checks are EXPECTs, so one failed picture does
// not stop the ones after it.
void Save(QWidget &window, const char *name)
{
    window.show();
    // Lets pending show, resize and paint events run first, so that the grab sees the finished
    // layout.
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral("screenshots"));
    const QPixmap picture = window.grab();
    EXPECT_FALSE(picture.isNull()) << name;
    EXPECT_TRUE(picture.save(QStringLiteral("screenshots/%1.png").arg(QString::fromLatin1(name))))
        << name;
}

TEST(CellMonitorScreenshots, EachWindow)
{
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char appName[] = "test_cell_monitor";
    static char *argv[] = {appName, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);

    SampleHost host;
    CDlgCtrlData dashboard(host);
    dashboard.resize(760, 240);
    // Positions are in thousandths: 512340 reads as 512.34.
    dashboard.ShowCartesianPosition({512340, -101500, 733250, 180000, -2500, 90000, 0, 0});
    dashboard.ShowJointAngles({5000, -12344, 45000, 0, -30000, 1000, 0, 0});
    dashboard.ShowEncoders({12000, -4500, 300, 0, 77, -9, 0, 0});
    dashboard.ShowDigitalOutputs(DigitalIORecord{0x8002u, 0});
    const DigitalIORecord inputs{0x5u, 0};
    dashboard.ShowDigitalInputs(&inputs);
    // The middle button selects input 3 without opening a menu; the force command that follows
    // acts on that selection.
    dashboard.OnIoMouseDown(1, 3, Qt::MiddleButton);
    dashboard.OnCommand(cmd::ID_INPUT_FORCE_FLAG);
    Save(dashboard, "data_dashboard");
    // As the default screen places it, beside the jog window.
    dashboard.resize(440, 285);
    Save(dashboard, "data_dashboard_narrow");

    // The first callback returns each text key as its text, the second drops the commands the
    // window posts.
    CDlgMessages messages([](const char *, const char *key) { return std::string(key); },
                          [](int) {});
    messages.AddMessage("12/13/2026", "17:20:01", "Cycle started");
    messages.AddMessage("12/13/2026", "17:20:09", "Box 1 placed on the conveyor");
    Save(messages, "messages");

    cellobjects::SendRobotOptions options;
    // Choice 3 is selected in entry 2, so the value goes to values[2][3], the slot of that choice.
    options.selection[2] = 3;
    options.values[2][3] = 45;
    cellobjects::CDlgSendOpt send(options);
    Save(send, "send_robot_options");

    // Starting from an empty record gives the fields not set below a defined value.
    lxObjectData sensor = sim3d::EmptyObjectRecord();
    sim3d::SetRecordName(sensor, "Sensor1");
    sensor.color = 0x00FF00;
    sensor.material = 2;
    cellobjects::CDlgSensorData sensorDialog(sensor);
    Save(sensorDialog, "sensor_data");

    sim3d::Lx3DSimControl control;
    cellobjects::CDlgWeldSetting weld(control);
    Save(weld, "weld_setting");
    cellobjects::CDlgWeldSegment segment(control);
    Save(segment, "weld_segment");
    segment.hide();

    // The folder and the cell file vanish when this object goes out of scope, so it must outlast
    // the camera dialog.
    QTemporaryDir dir;
    const std::string cell = dir.filePath("Cell1.3DC").toStdString();
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the dialog gets its path. Count matches the number of POS keys.
    std::ofstream(cell) << "[CAMERAPOS]\nCount=2\nPOS1=Front 0 0.6 0 4 35 30\n"
                           "POS2=Conveyor 1 0.5 -1 2.5 90 20\n";
    cellobjects::CDlgCamPos camera(control, cell, sim3d::CameraRecord{}, false, {});
    Save(camera, "camera_positions");
}

} // namespace
