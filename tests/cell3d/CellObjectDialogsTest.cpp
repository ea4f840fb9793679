// The cell object dialogs over the scene model: what each stores in the
// control or the cell file and what it shows of what the control keeps.
#include "cell3d/CellObjectDialogs.h"

#include "platform/core/MessageBoxService.h"
#include "platform/files/FileFaults.h"
#include "platform/files/IniFile.h"
#include "platform/files/SaveGuard.h"
#include "services/INIFileService.h"
#include "tests/common/FailingDisk.h"
#include "tests/programs/ProgramsFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QListWidget>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <mutex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace cellobjects;

QApplication *App()
{
    static int argc = 1;
    static char name[] = "test_cell_monitor";
    static char *argv[] = {name, nullptr};
    static QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance())
                                   ? qobject_cast<QApplication *>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    return app;
}

class DialogsTest : public ::testing::Test
{
protected:
    DialogsTest()
    {
        App();
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.push_back(r.text);
            return answer;
        });
    }
    ~DialogsTest() override { platform::MessageBoxService::instance().setBackend({}); }

    sim3d::Lx3DSimControl control;
    std::vector<std::string> boxes;
    int answer = platform::IDOK;
};

TEST_F(DialogsTest, SendOptionsRecordFromTheChoices)
{
    struct Case
    {
        int32_t selection[4];
        int32_t user[4];
        sim3d::SendOptionsRecord expected;
    } cases[] = {
        // The initial choices.
        {{0, 0, 1, 1}, {0, 0, 0, 0}, {0, 0, -90, 0, 20, 100}},
        // Pitch "Current" sends the flag and 0.
        {{2, 1, 0, 2}, {0, 0, 0, 0}, {1, 0, 0, -90, 10, 150}},
        {{3, 2, 3, 3}, {45, 0, 700, 12}, {0, 1, 45, 0, 700, 12}},
    };
    for (const Case &c : cases) {
        SendRobotOptions options;
        for (int o = 0; o < 4; ++o) {
            options.selection[o] = c.selection[o];
            options.values[o][3] = c.user[o];
        }
        const sim3d::SendOptionsRecord r = options.Record();
        EXPECT_EQ(r.pitchCurrent, c.expected.pitchCurrent);
        EXPECT_EQ(r.rollCurrent, c.expected.rollCurrent);
        EXPECT_EQ(r.pitch, c.expected.pitch);
        EXPECT_EQ(r.roll, c.expected.roll);
        EXPECT_EQ(r.zOffset, c.expected.zOffset);
        EXPECT_EQ(r.aboveOffset, c.expected.aboveOffset);
    }
}

TEST_F(DialogsTest, SendOptionsDialogShowsUserValuesOnlyWhenChosenAndChecksRanges)
{
    SendRobotOptions options;
    CDlgSendOpt dialog(options);
    for (int o = 0; o < 4; ++o)
        EXPECT_FALSE(dialog.IsUserValueShown(o));
    dialog.Select(SendRobotOptions::ZOffset, 3);
    EXPECT_TRUE(dialog.IsUserValueShown(SendRobotOptions::ZOffset));
    dialog.SetUserValue(SendRobotOptions::ZOffset, 1001); // beyond 1000
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "refused";
    dialog.SetUserValue(SendRobotOptions::ZOffset, 250);
    dialog.Select(SendRobotOptions::Pitch, 2);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Options().values[SendRobotOptions::ZOffset][3], 250);
    EXPECT_EQ(dialog.Options().selection[SendRobotOptions::Pitch], 2);
    // Default: the initial choices and user values 0.
    CDlgSendOpt second(dialog.Options());
    second.OnDefault();
    EXPECT_EQ(second.Options().selection[0], 0);
    EXPECT_EQ(second.Options().selection[2], 1);
    EXPECT_FALSE(second.IsUserValueShown(SendRobotOptions::ZOffset));
    second.accept();
    EXPECT_EQ(second.Options().values[SendRobotOptions::ZOffset][3], 0);
}

TEST_F(DialogsTest, SensorShowsColourAndMaterial)
{
    lxObjectData record = sim3d::EmptyObjectRecord();
    sim3d::SetRecordName(record, "Sensor1");
    record.color = -1;
    record.material = 7;
    {
        CDlgSensorData dialog(record);
        EXPECT_EQ(dialog.ColourText(), QStringLiteral("AllColors"));
        EXPECT_FALSE(dialog.IsSwatchShown());
        EXPECT_EQ(dialog.MaterialText(), QStringLiteral("ERROR"));
        EXPECT_TRUE(dialog.windowTitle().contains(QStringLiteral("Sensor1"))
                    || dialog.windowTitle() == QStringLiteral("Caption"));
    }
    record.color = 0x0000FF; // red as COLORREF
    record.material = 1;
    CDlgSensorData dialog(record);
    EXPECT_TRUE(dialog.ColourText().isEmpty());
    EXPECT_TRUE(dialog.IsSwatchShown());
    EXPECT_EQ(dialog.SwatchColour(), QColor(255, 0, 0));
    EXPECT_EQ(dialog.MaterialText(), QStringLiteral("Metal"));
}

TEST_F(DialogsTest, WeldingSettingsReadAndWrittenWithTheFifthValueAsRead)
{
    int16_t tap = 3, diameter = 0, speed = 40, gas = 0, fifth = 77;
    control.WeldingMachine(&tap, &diameter, &speed, &gas, &fifth, 0);
    CDlgWeldSetting dialog(control);
    EXPECT_EQ(dialog.Settings().voltageTap, 3);
    EXPECT_EQ(dialog.Settings().wireSpeed, 40);
    EXPECT_EQ(dialog.Settings().fifth, 77);
    dialog.SetVoltageTap(1);
    dialog.SetWireSpeedText(QStringLiteral("101"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "a speed above 100 is refused";
    dialog.SetWireSpeedText(QStringLiteral("\u0666\u0665")); // 65, Arabic-Indic, as shown
    dialog.accept();
    int16_t out[5] = {};
    control.WeldingMachine(&out[0], &out[1], &out[2], &out[3], &out[4], 1);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 65);
    EXPECT_EQ(out[4], 77);
    // Cancel writes nothing.
    CDlgWeldSetting cancelled(control);
    cancelled.SetVoltageTap(4);
    cancelled.reject();
    control.WeldingMachine(&out[0], &out[1], &out[2], &out[3], &out[4], 1);
    EXPECT_EQ(out[0], 1);
}

TEST_F(DialogsTest, WeldSegmentWithoutGasIsALackOfGasAndIsWrittenBack)
{
    sim3d::WeldSegmentRecord record;
    const int32_t values[9] = {0, 4, 1, 0, 55, 2, 9, 120, 0};
    std::copy(std::begin(values), std::end(values), record.values);
    control.WeldSegment(&record, 0);
    {
        CDlgWeldSegment dialog(control);
        EXPECT_EQ(dialog.ShownText(0), QStringLiteral("LackShieldingGas"));
        EXPECT_EQ(dialog.ShownText(1), QStringLiteral("None"));
        EXPECT_EQ(dialog.ShownText(2), QStringLiteral("ErrorData")) << "voltage switch 9";
        EXPECT_EQ(dialog.ShownText(3), QStringLiteral("0.035"));
        EXPECT_EQ(dialog.ShownText(4), QStringLiteral("55"));
        EXPECT_EQ(dialog.ShownText(5), QStringLiteral("120"));
        dialog.reject(); // closed any way: written back
    }
    sim3d::WeldSegmentRecord back;
    control.WeldSegment(&back, 1);
    EXPECT_EQ(back.values[2], 0) << "the status written back is 0";
    EXPECT_EQ(back.values[1], 4);
    EXPECT_EQ(back.values[4], 55);
}

class CameraTest : public DialogsTest
{
protected:
    std::string Cell(const std::string &content)
    {
        const std::string path = dir.filePath("Cell1.3DC").toStdString();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static sim3d::CameraRecord Camera(float first)
    {
        sim3d::CameraRecord r;
        for (int i = 0; i < 6; ++i)
            r.values[i] = first + float(i);
        return r;
    }
    static std::string FileText(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    QTemporaryDir dir;
};

TEST_F(CameraTest, ACellWithoutPositionsGetsOneFromItsNameOnClose)
{
    const std::string cell = Cell("[General]\r\nA=1\r\n");
    {
        CDlgCamPos dialog(control, cell, Camera(1), true, {});
        ASSERT_EQ(dialog.List()->count(), 1);
        EXPECT_EQ(dialog.List()->item(0)->text(), QStringLiteral("CELL1"));
        dialog.reject();
    }
    EXPECT_EQ(ini::ReadInt(cell, "CAMERAPOS", "Count", -1), 1);
    EXPECT_EQ(ini::ReadString(cell, "CAMERAPOS", "POS1"), "Cell1 1.00 2.00 3.00 4.00 5.00 6.00");
}

TEST_F(CameraTest, OpeningAndClosingLeavesTheFileAloneUnlessTheListChanged)
{
    const std::string content = "[CAMERAPOS]\r\nCount=2\r\nPOS1=Front 1 2 3 4 5 6\r\n"
                                "POS2=bad entry\r\nPOS3=Old 1 1 1 1 1 1\r\n";
    const std::string cell = Cell(content);
    {
        CDlgCamPos dialog(control, cell, Camera(0), true, {});
        EXPECT_EQ(dialog.Entries().size(), 1u) << "an entry that does not split is not listed";
        dialog.reject();
    }
    EXPECT_EQ(FileText(cell), content) << "nothing changed, nothing written";

    // A view-only window never writes, even after a change.
    {
        CDlgCamPos dialog(control, cell, Camera(0), false, {});
        dialog.List()->setCurrentRow(0);
        dialog.OnDelete();
        dialog.reject();
    }
    EXPECT_EQ(FileText(cell), content);
}

// A camera position named with a letter the cell file cannot hold was
// stored with a '?' in its place: it is refused naming the letter, and a name
// in the file's letters is kept exactly.
TEST_F(CameraTest, AddRefusesANameTheCellFileCannotHold)
{
    const std::string cell = Cell("[CAMERAPOS]\r\nCount=1\r\nPOS1=Front 1 2 3 4 5 6\r\n");
    CDlgCamPos dialog(control, cell, Camera(0), true, {});
    for (const char *typed : {"Vorne_\xCE\xA9", "Seite_\xC3\xBC"}) {
        SCOPED_TRACE(typed);
        boxes.clear();
        QTimer::singleShot(0, [typed] {
            auto *prompt = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(prompt, nullptr);
            auto *field = prompt->findChild<QLineEdit *>();
            for (QChar c : QString::fromUtf8(typed)) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(field, &press);
            }
            prompt->accept();
        });
        dialog.OnAdd();
        if (typed[0] == 'V') {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find("cannot hold the letter U+03A9"), std::string::npos)
                << boxes[0];
            EXPECT_EQ(dialog.Entries().size(), 1u) << "added with a '?'";
        }
    }
    ASSERT_EQ(dialog.Entries().size(), 2u) << ::testing::PrintToString(dialog.Entries());
    EXPECT_EQ(dialog.Entries()[1].rfind("Seite_\xFC ", 0), 0u) << dialog.Entries()[1];
    EXPECT_EQ(boxes.size(), 0u) << "the second name is fine";
}

TEST_F(CameraTest, AddReplaceDeleteAndLoad)
{
    const std::string cell = Cell("[CAMERAPOS]\r\nCount=1\r\nPOS1=Front 1 2 3 4 5 6\r\n");
    std::string nextName = "Side";
    const TextPrompt prompt = [&](const std::string &section, std::string &text) {
        EXPECT_EQ(section, "AddCamPosDialog");
        text = nextName;
        return true;
    };
    CDlgCamPos dialog(control, cell, Camera(0), true, prompt);
    sim3d::CameraRecord now = Camera(0.5f);
    now.values[3] = 3.0f;
    ASSERT_EQ(control.MoveCamera(&now), 1);
    sim3d::CameraRecord read;
    control.ReadCamera(&read);

    dialog.OnAdd();
    ASSERT_EQ(dialog.Entries().size(), 2u);
    EXPECT_EQ(dialog.Entries()[1], CDlgCamPos::EntryText("Side", read.values));

    // The same name, in another case: Cancel adds nothing, OK replaces in place.
    nextName = "FRONT";
    answer = platform::IDCANCEL;
    dialog.OnAdd();
    EXPECT_EQ(dialog.Entries().size(), 2u);
    EXPECT_EQ(dialog.Entries()[0], "Front 1 2 3 4 5 6");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("FRONT"), std::string::npos);
    answer = platform::IDOK;
    dialog.OnAdd();
    EXPECT_EQ(dialog.Entries().size(), 2u);
    EXPECT_EQ(dialog.Entries()[0], CDlgCamPos::EntryText("FRONT", read.values));

    // A name with a blank cannot be read back: it is not added.
    nextName = "two words";
    dialog.OnAdd();
    EXPECT_EQ(dialog.Entries().size(), 2u);

    // Delete and Load with no selection do nothing.
    dialog.List()->setCurrentRow(-1);
    dialog.OnDelete();
    dialog.OnLoad();
    EXPECT_EQ(dialog.Entries().size(), 2u);
    EXPECT_EQ(dialog.result(), 0);

    dialog.List()->setCurrentRow(0);
    dialog.OnDelete();
    ASSERT_EQ(dialog.Entries().size(), 1u);

    // Load moves the camera to the entry and closes, writing the list.
    const sim3d::CameraRecord far = Camera(2);
    const std::string farText = CDlgCamPos::EntryText("Far", far.values);
    nextName = "Far";
    ASSERT_EQ(control.MoveCamera(&far), 1);
    control.ReadCamera(&read);
    dialog.OnAdd();
    control.MoveCamera(&now);
    dialog.List()->setCurrentRow(1);
    dialog.OnLoad();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    sim3d::CameraRecord moved;
    control.ReadCamera(&moved);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(moved.values[i], read.values[i], 0.01f) << i;
    EXPECT_EQ(ini::ReadInt(cell, "CAMERAPOS", "Count", 0), 2);
    EXPECT_EQ(ini::ReadString(cell, "CAMERAPOS", "POS1"), dialog.Entries()[0]);
    EXPECT_EQ(ini::ReadString(cell, "CAMERAPOS", "POS2"), dialog.Entries()[1]);
}

// The list is written when the dialog closes. A disk that fails any step of
// that write (full, failing once, read-only) leaves the cell file as it was,
// and one box names the file and the reason: the positions are not kept
// without a word. Once the disk takes it, the whole list is in the file.
TEST_F(CameraTest, AListTheDiskRefusesIsSaidAndTheFileStaysWhole)
{
    const std::string content = "[CAMERAPOS]\r\nCount=2\r\nPOS1=Front 1 2 3 4 5 6\r\n"
                                "POS2=Top 0 1 0 3 90 0\r\n[General]\r\nSystemType=100\r\n";
    const std::string cell = Cell(content);
    // The installation's texts, so that the box is read as the user reads it.
    testing_programs::TempFolders folders("camera-positions");
    const std::unique_ptr<INIFileService> service = folders.MakeService();
    ASSERT_TRUE(service->IsValid()) << service->FatalMessage();
    g_iniService = service.get();
    const std::shared_ptr<void> noService(nullptr, [](void *) { g_iniService = nullptr; });
    const TextPrompt prompt = [](const std::string &, std::string &text) {
        text = "Side";
        return true;
    };
    for (const failing_disk::Failure &failure : failing_disk::kFailures) {
        SCOPED_TRACE(failure.name);
        bool written = false;
        for (int nth = 1; nth <= failing_disk::kMostSteps && !written; ++nth) {
            SCOPED_TRACE("failing step " + std::to_string(nth));
            std::ofstream(cell, std::ios::binary | std::ios::trunc) << content;
            boxes.clear();
            failing_disk::FailAt plan(dir.path().toStdString(), nth, failure.error,
                                      failure.lasting);
            std::vector<std::string> entries;
            {
                failing_disk::PlanInForce inForce(plan);
                CDlgCamPos dialog(control, cell, Camera(0), true, prompt);
                dialog.List()->setCurrentRow(1);
                dialog.OnDelete();
                dialog.OnAdd();
                entries = dialog.Entries();
                dialog.reject();
            }
            if (!plan.Hit()) {
                written = true;
                EXPECT_EQ(boxes, std::vector<std::string>{});
                EXPECT_EQ(ini::ReadInt(cell, "CAMERAPOS", "Count", 0), 2);
                EXPECT_EQ(ini::ReadString(cell, "CAMERAPOS", "POS1"), entries.at(0));
                EXPECT_EQ(ini::ReadString(cell, "CAMERAPOS", "POS2"), entries.at(1));
                EXPECT_EQ(ini::ReadInt(cell, "General", "SystemType", 0), 100);
                break;
            }
            SCOPED_TRACE(plan.First());
            ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
            EXPECT_EQ(boxes[0].rfind("The camera positions could not be written", 0), 0u);
            EXPECT_NE(boxes[0].find(cell), std::string::npos) << boxes[0];
            EXPECT_NE(boxes[0].find(std::strerror(failure.error)), std::string::npos) << boxes[0];
            EXPECT_EQ(FileText(cell), content);
            for (const auto &entry : std::filesystem::directory_iterator(dir.path().toStdString()))
                EXPECT_EQ(entry.path().filename(), "Cell1.3DC") << "left beside it";
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_TRUE(written);
    }
}

TEST_F(CameraTest, EntryTexts)
{
    std::string name;
    float values[6];
    EXPECT_TRUE(CDlgCamPos::SplitEntry("A 1 2 3 4 5 6 trailing", &name, values));
    EXPECT_EQ(name, "A");
    EXPECT_FLOAT_EQ(values[5], 6.0f);
    EXPECT_FALSE(CDlgCamPos::SplitEntry("A 1 2 3 4 5", &name, values));
    EXPECT_FALSE(CDlgCamPos::SplitEntry("", &name, values));
    // A name longer than the reader's buffer is cut, not overrun: the rest
    // of the name is no number, so the entry does not split.
    EXPECT_FALSE(CDlgCamPos::SplitEntry(std::string(300, 'n') + " 1 2 3 4 5 6", &name, values));
}

// The camera list's write of the cell and the setup program's save of it,
// each caught between its reading of the cell and its rename: the other
// waits for it, then reads what it wrote, so both changes stay. A cell held
// past the wait is said in the box, and nothing of it is lost unsaid.
class CameraBesideSetupTest : public CameraTest
{
protected:
    CameraBesideSetupTest()
    {
        std::filesystem::create_directories(data);
        cell = Cell(kCell);
    }
    ~CameraBesideSetupTest() override
    {
        files::SetFaultPlan(nullptr);
        files::SaveGuard::SetHeldHook({});
        files::SaveGuard::SetHeldWait(5000);
    }

    static constexpr char kCell[] =
        "[General]\r\nShowFloor=1\r\n[CAMERAPOS]\r\nCount=1\r\nPOS1=Front 1 2 3 4 5 6\r\n";

    // The setup program's save as it makes it: the scene, its own keys (the
    // floor hidden), the camera positions as its file has them.
    static int16_t SetupSave(const std::string &cell, const std::string &data)
    {
        sim3d::Lx3DSimControl setup;
        return setup.SaveCell(
            cell,
            [](const std::string &file) {
                return ini::WriteString(file, "General", "ShowFloor", "0");
            },
            data);
    }

    // The camera list with "Side" added, closed: it writes the cell.
    void AddSideAndClose()
    {
        const TextPrompt prompt = [](const std::string &, std::string &text) {
            text = "Side";
            return true;
        };
        CDlgCamPos dialog(control, cell, Camera(0), true, prompt, nullptr, data);
        dialog.OnAdd();
        ASSERT_EQ(dialog.Entries().size(), 2u);
        dialog.reject();
    }

    void ExpectBothChanges()
    {
        EXPECT_EQ(ini::ReadString(cell, "General", "ShowFloor"), "0") << FileText(cell);
        EXPECT_EQ(ini::ReadInt(cell, "CAMERAPOS", "Count", 0), 2) << FileText(cell);
        EXPECT_EQ(ini::ReadString(cell, "CAMERAPOS", "POS1"), "Front 1 2 3 4 5 6");
        EXPECT_EQ(ini::ReadString(cell, "CAMERAPOS", "POS2").rfind("Side ", 0), 0u)
            << FileText(cell);
    }

    // Acts once, in the process it was made in and in the thread it was
    // made in or told to act in, as the step of the cell's rename comes. It
    // is made and set before a thread that acts starts, and outlives it: the
    // other thread's saves ask it too.
    class AtRename final : public files::FaultPlan
    {
    public:
        // actHere false: in no thread until one calls ActHere().
        AtRename(std::string cell, std::function<void()> act, bool actHere = true)
            : m_cell(std::move(cell))
            , m_act(std::move(act))
        {
            if (actHere)
                ActHere();
        }
        void ActHere() { m_thread = std::this_thread::get_id(); }
        int Decide(files::FileStep step, const std::string &path) override
        {
            if (step == files::FileStep::Rename && path == m_cell && ::getpid() == m_pid
                && std::this_thread::get_id() == m_thread.load() && !m_done) {
                m_done = true;
                m_act();
            }
            return 0;
        }

    private:
        std::string m_cell;
        std::function<void()> m_act;
        pid_t m_pid = ::getpid();
        std::atomic<std::thread::id> m_thread{};
        bool m_done = false; // of the thread that acts only
    };

    const std::string data = dir.filePath("data").toStdString();
    std::string cell;
};

// The setup program saves while the camera list's write has read the cell
// and not yet renamed its new file: that save, in a process of its own as the
// program is, waits and then keeps the list's positions; before, the list's
// rename undid it.
TEST_F(CameraBesideSetupTest, TheSetupSaveDuringTheCameraWriteKeepsBoth)
{
    int go[2];
    int report[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(report), 0);
    const pid_t setup = ::fork();
    ASSERT_GE(setup, 0);
    if (setup == 0) {
        ::close(go[1]);
        ::close(report[0]);
        char c = 0;
        if (::read(go[0], &c, 1) != 1)
            ::_exit(2);
        files::SaveGuard::SetHeldWait(600000); // a wait on a condition, not a time
        const int out = report[1];
        files::SaveGuard::SetHeldHook([out](const std::string &) {
            const ssize_t n = ::write(out, "held\n", 5);
            (void)n;
        });
        const std::string line = "saved " + std::to_string(SetupSave(cell, data)) + "\n";
        const ssize_t n = ::write(out, line.data(), line.size());
        ::_exit(n == ssize_t(line.size()) ? 0 : 3);
    }
    ::close(go[0]);
    ::close(report[1]);
    FILE *lines = ::fdopen(report[0], "r");
    ASSERT_NE(lines, nullptr);
    const auto nextLine = [lines] {
        char buffer[256] = {};
        return std::fgets(buffer, sizeof buffer, lines) ? std::string(buffer) : std::string();
    };
    // The setup save starts, and is awaited until it has saved or waits.
    std::string first;
    AtRename plan(cell, [&] {
        EXPECT_EQ(::write(go[1], "g", 1), 1);
        first = nextLine();
    });
    files::SetFaultPlan(&plan);
    AddSideAndClose();
    files::SetFaultPlan(nullptr);
    std::string last = first;
    for (std::string line; !(line = nextLine()).empty();)
        last = line;
    std::fclose(lines);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(setup, &status, 0), setup);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(first, "held\n");
    EXPECT_EQ(last, "saved 1\n");
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
    ExpectBothChanges();
}

// The camera list closes while the setup program's save has read the
// positions and not yet renamed its new file: the list's write waits, then
// writes into the saved cell. A save that holds the cell past the wait gets
// one box that says so, the cell left as that save made it.
TEST_F(CameraBesideSetupTest, TheCameraWriteDuringTheSetupSaveKeepsBothOrSaysSo)
{
    // The installation's texts, so that the box is read as the user reads it.
    testing_programs::TempFolders folders("camera-beside-setup");
    const std::unique_ptr<INIFileService> service = folders.MakeService();
    ASSERT_TRUE(service->IsValid()) << service->FatalMessage();
    g_iniService = service.get();
    const std::shared_ptr<void> noService(nullptr, [](void *) { g_iniService = nullptr; });
    for (const bool heldTooLong : {false, true}) {
        SCOPED_TRACE(heldTooLong ? "held past the wait" : "waited for");
        cell = Cell(kCell);
        boxes.clear();
        std::mutex mutex;
        std::condition_variable changed;
        bool reading = false; // the setup save is between its read and its rename
        bool goOn = false;
        int16_t saved = -1;
        AtRename plan(
            cell,
            [&] {
                std::unique_lock lock(mutex);
                reading = true;
                changed.notify_all();
                changed.wait(lock, [&] { return goOn; });
            },
            false);
        files::SetFaultPlan(&plan);
        std::thread setupThread([&] {
            plan.ActHere();
            saved = SetupSave(cell, data);
        });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return reading; });
        }
        const auto release = [&] {
            std::lock_guard lock(mutex);
            goOn = true;
            changed.notify_all();
        };
        // Waited for: the setup save goes on once the list's write waits.
        // Held too long: it goes on only after the list's write gave up.
        files::SaveGuard::SetHeldWait(heldTooLong ? 0 : 600000);
        files::SaveGuard::SetHeldHook([&](const std::string &) {
            if (!heldTooLong)
                release();
        });
        AddSideAndClose();
        release();
        setupThread.join();
        files::SetFaultPlan(nullptr);
        EXPECT_EQ(saved, 1);
        if (!heldTooLong) {
            EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
            ExpectBothChanges();
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "The camera positions could not be written to the cell file \"" + cell
                                + "\": " + cell
                                + " is being saved by another save, of this program or the "
                                  "other, that has not ended; nothing was written: save again "
                                  "once it has. The positions of the list are not kept.");
        EXPECT_EQ(ini::ReadString(cell, "General", "ShowFloor"), "0");
        EXPECT_EQ(ini::ReadInt(cell, "CAMERAPOS", "Count", 0), 1);
    }
}

} // namespace
