// What a user types into the dialogs of the 3D cell window (Send Robot
// options, the welding machine's settings, the camera positions), in the
// shipped program with the sample open and the real driver in simulation:
// each text is taken as the field shows it or refused with one box that
// says why, and no project file changes but the one the dialog keeps.
#include "tests/common/ShippedProgramTest.h"
#include "tests/scenarios/TypedTexts.h"

#include "cell3d/CellObjectDialogs.h"
#include "cell3d/CellWindow.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <map>

namespace {

namespace fs = std::filesystem;
using cellobjects::CDlgCamPos;
using cellobjects::CDlgSendOpt;
using cellobjects::CDlgWeldSetting;
using scenario::typing::Type;

class CellDialogsTypingTest : public ShippedProgramTest
{
protected:
    CellDialogsTypingTest()
        : ShippedProgramTest({.cellWindows = true,
                              .window = ShippedProgram::Window::Hidden,
                              .project = ShippedProgram::Project::Sample,
                              .forgetStartBoxes = true})
    {
    }

    fs::path Folder() const { return fs::path(home.path()) / "work" / "Sample"; }

    // The bytes of every file of the project.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        for (const auto &entry : fs::directory_iterator(Folder())) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }

    // Runs the command and act() inside the dialog it opens; a dialog that
    // act() leaves open is cancelled.
    template <typename Dialog>
    void WithDialog(int command, const std::function<void(Dialog &)> &act)
    {
        AllowModalLoops();
        bool acted = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "command " << command << " opened no such dialog";
            act(*dialog);
            acted = true;
            if (dialog->isVisible())
                dialog->reject();
        });
        frame->Router().refresh();
        ASSERT_TRUE(frame->Router().execute(command)) << "command " << command;
        ASSERT_TRUE(acted);
    }

    static QPushButton *Button(QWidget &dialog, int id)
    {
        for (auto *button : dialog.findChildren<QPushButton *>())
            if (button->property("controlId").toInt() == id)
                return button;
        return nullptr;
    }
    static QLineEdit *Edit(QWidget &dialog, int id)
    {
        for (auto *edit : dialog.findChildren<QLineEdit *>())
            if (edit->property("controlId").toInt() == id)
                return edit;
        return nullptr;
    }
};

// A value past its range was refused with a beep alone: OK did nothing and
// no word said why. Each is refused with one box naming the option and its
// range; what is taken is what the field showed.
TEST_F(CellDialogsTypingTest, SendRobotOptionsSayWhyAValueIsRefused)
{
    const auto files = Files();
    struct Case
    {
        const char *typed;
        const char *box; // empty: taken
        int32_t stored;
    };
    const Case cases[] = {
        {"65535", "Z Offset must be from 0 to 1000 mm.", 0},
        {"2147483648", "Z Offset must be from 0 to 1000 mm.", 0},
        {"-2147483649", "Z Offset must be from 0 to 1000 mm.", 0},
        {"1001", "Z Offset must be from 0 to 1000 mm.", 0},
        {"", "Z Offset is empty.", 0},
        {"\xD9\xA5\xD9\xA0", "", 50},         // Arabic-Indic 50
        {"\xEF\xBC\x95\xEF\xBC\x90", "", 50}, // fullwidth 50
        {" 75 ", "", 75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.boxes.clear();
        bool closed = false;
        WithDialog<CDlgSendOpt>(cmd::ID_SEND_ROB_OPTIONS, [&](CDlgSendOpt &dialog) {
            dialog.Select(cellobjects::SendRobotOptions::ZOffset, 3);
            Type(Edit(dialog, 1141), QString::fromUtf8(c.typed));
            QTest::mouseClick(Button(dialog, 1), Qt::LeftButton);
            closed = !dialog.isVisible();
        });
        if (*c.box) {
            EXPECT_FALSE(closed) << "OK closed the dialog";
            EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.box});
            continue;
        }
        EXPECT_TRUE(closed);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        // What the window keeps is what the next opening shows.
        WithDialog<CDlgSendOpt>(cmd::ID_SEND_ROB_OPTIONS, [&](CDlgSendOpt &dialog) {
            EXPECT_EQ(dialog.Options().values[cellobjects::SendRobotOptions::ZOffset][3],
                      c.stored);
            EXPECT_EQ(Edit(dialog, 1141)->text(), QString::number(c.stored));
        });
    }
    EXPECT_EQ(Files(), files) << "a project file changed";
}

// The welding machine's wire speed past 0 to 100 was refused with a beep
// alone. The sample's cell with a welding machine and its gun, as a cell
// that welds has them.
TEST_F(CellDialogsTypingTest, WeldSettingSaysWhyAWireSpeedIsRefused)
{
    const fs::path cell = Folder() / "Sample.3DC";
    const int count = ini::ReadInt(cell.string(), "Scene", "ObjectCount", 0);
    ASSERT_GT(count, 0);
    const std::pair<const char *, const char *> objects[] = {{"WELDING1", "WELDING"},
                                                             {"GUN1", "WELDGUN"}};
    for (int i = 0; i < 2; ++i) {
        const std::string section = "SceneObject" + std::to_string(count + 1 + i);
        const std::string path = cell.string();
        ASSERT_TRUE(ini::WriteString(path, section, "Name", objects[i].first));
        ASSERT_TRUE(ini::WriteString(path, section, "Type", objects[i].second));
        ASSERT_TRUE(ini::WriteString(path, section, "Place",
                                     i == 0 ? "-0.6000 0.0000 0.4000 0.00"
                                            : "0.3000 0.8000 0.3000 0.00"));
        ASSERT_TRUE(ini::WriteString(path, section, "Data",
                                     std::to_string(count + 1 + i)
                                         + " 0.0000 0.0000 0.0000 0.0000 0 0 0 0 0 1 8421504"));
    }
    ASSERT_TRUE(ini::WriteString(cell.string(), "Scene", "ObjectCount", std::to_string(count + 2)));
    ASSERT_EQ(app.OpenProject((Folder() / "Sample.WS").string()), 1)
        << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(real_driver::PumpUntil([this] { return Settled() && cells->IsCellWindowOpen(); }));
    boxes.boxes.clear();
    const auto files = Files();

    struct Case
    {
        const char *typed;
        const char *box; // empty: taken
        int16_t stored;
    };
    const Case cases[] = {
        {"101", "Wire Speed must be from 0 to 100.", 0},
        {"999", "Wire Speed must be from 0 to 100.", 0},
        {"", "Wire Speed is empty.", 0},
        {"\xD9\xA5\xD9\xA0", "", 50},
        {"\xEF\xBC\x97\xEF\xBC\x90", "", 70},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.boxes.clear();
        bool closed = false;
        WithDialog<CDlgWeldSetting>(cmd::ID_IMAGE_WELD_SETTING, [&](CDlgWeldSetting &dialog) {
            Type(Edit(dialog, 1139), QString::fromUtf8(c.typed));
            QTest::mouseClick(Button(dialog, 1), Qt::LeftButton);
            closed = !dialog.isVisible();
        });
        if (*c.box) {
            EXPECT_FALSE(closed) << "OK closed the dialog";
            EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.box});
            continue;
        }
        EXPECT_TRUE(closed);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        WithDialog<CDlgWeldSetting>(cmd::ID_IMAGE_WELD_SETTING, [&](CDlgWeldSetting &dialog) {
            EXPECT_EQ(dialog.Settings().wireSpeed, c.stored);
            EXPECT_EQ(Edit(dialog, 1139)->text(), QString::number(c.stored));
        });
    }
    EXPECT_EQ(Files(), files) << "a project file changed";
}

// A camera position named with a blank inside, with blanks around it, too
// long to read back, or not named at all was left out without a word. The
// ones the cell file cannot read back are refused with one box each; blanks
// around a name are dropped; the cell file then lists what the dialog
// showed, and no other file changes.
TEST_F(CellDialogsTypingTest, CameraPositionNamesAreTakenOrRefusedWithAWord)
{
    const auto files = Files();
    const std::string tooLong(300, 'X');
    struct Case
    {
        std::string typed;
        std::string box; // empty: taken
    };
    const Case cases[] = {
        {"Two words", "The name cannot hold the character ' '."},
        {tooLong, "The name is longer than 255 characters."},
        {"", "The name is empty."},
        {"   ", "The name is empty."},
        {"A\xCE\xA9", "The name cannot hold the letter U+03A9: its file keeps the letters of "
                      "Windows-1252 only."},
        {"  Side  ", ""},
        {"\xC3\x9C" "ber", ""}, // Über
    };
    std::vector<QString> shown;
    WithDialog<CDlgCamPos>(cmd::ID_CAMERA_POSITIONS, [&](CDlgCamPos &dialog) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.typed);
            boxes.boxes.clear();
            const size_t before = dialog.Entries().size();
            QTimer::singleShot(0, [&] {
                auto *prompt = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
                ASSERT_NE(prompt, nullptr);
                Type(prompt->findChild<QLineEdit *>(), QString::fromUtf8(c.typed));
                prompt->accept();
            });
            QTest::mouseClick(Button(dialog, 4), Qt::LeftButton);
            if (c.box.empty()) {
                EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
                EXPECT_EQ(dialog.Entries().size(), before + 1);
            } else {
                EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.box});
                EXPECT_EQ(dialog.Entries().size(), before) << "added all the same";
            }
        }
        for (int i = 0; i < dialog.List()->count(); ++i)
            shown.push_back(dialog.List()->item(i)->text());
        QTest::mouseClick(Button(dialog, 2), Qt::LeftButton);
    });
    ASSERT_EQ(shown.size(), 3u) << "the cell's own entry and the two names taken";
    EXPECT_EQ(shown[1], QStringLiteral("SIDE"));
    EXPECT_EQ(shown[2], QString::fromUtf8("\xC3\x9C" "BER"));

    // The cell file lists what was shown; nothing else changed.
    const std::string cell = (Folder() / "Sample.3DC").string();
    ASSERT_EQ(ini::ReadInt(cell, "CAMERAPOS", "Count", 0), 3);
    EXPECT_EQ(ini::ReadString(cell, "CAMERAPOS", "POS2").rfind("Side ", 0), 0u);
    EXPECT_EQ(ini::ReadString(cell, "CAMERAPOS", "POS3").rfind("\xDC" "ber ", 0), 0u);
    auto now = Files();
    auto was = files;
    now.erase("Sample.3DC");
    was.erase("Sample.3DC");
    EXPECT_EQ(now, was);
}

} // namespace
