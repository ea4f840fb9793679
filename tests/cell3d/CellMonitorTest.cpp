// The Data Dashboard and the Messages window over fake hosts: the values
// they show, the I/O commands and popups, the project's I/O names.
#include "cell3d/DataDashboard.h"
#include "cell3d/MessagesWindow.h"

#include "platform/files/IniFile.h"
#include "platform/ui/GridAdapter.h"
#include "services/CommandIds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>

#include <fstream>
#include <map>

namespace {

// Returns the one QApplication of the process, reusing an existing one or making it on the first
// call. The arguments are static because Qt keeps references to them, and the object is left alive
// until the process ends.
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

// Stands in for the main window and the driver: requests from the dashboard are recorded in the
// public fields, and its questions are answered from fields a test sets beforehand.
class FakeDashboardHost : public DashboardHost
{
public:
    QWidget *mainWindow() const override { return nullptr; }
    void postCommand(int id) override { posted.push_back(id); }
    uint32_t inputStates() const override { return inputs; }
    uint32_t outputStates() const override { return outputs; }
    void registerWatches() override { ++watchesRegistered; }
    // Returns 0 and leaves the record untouched when the configuration cannot be read; otherwise
    // fills in both I/O counts and returns 1.
    int getConfig(ConfigData &out) const override
    {
        if (!configReadable)
            return 0;
        out.digitalInputs = digitalInputs;
        out.digitalOutputs = digitalOutputs;
        return 1;
    }
    // The text goes in as the current name and comes out as the new one. A null promptAnswer plays
    // the user's Cancel: false is returned and the text stays as it was.
    bool promptName(const std::string &section, std::string &text, int) override
    {
        promptSection = section;
        promptShown = text;
        if (!promptAnswer)
            return false;
        text = promptAnswer;
        return true;
    }
    // Only records the call; the output bits do not change, so a test that needs a new state must
    // set it itself.
    int setDigitalOutput(int16_t output, int on) override
    {
        calls.push_back("output " + std::to_string(output) + " " + std::to_string(on));
        return 1;
    }
    int forceStatusDigitalInput(int16_t input, int forced) override
    {
        calls.push_back("forceStatus " + std::to_string(input) + " " + std::to_string(forced));
        return 1;
    }
    int forceDigitalInput(int16_t input, int on) override
    {
        calls.push_back("force " + std::to_string(input) + " " + std::to_string(on));
        return 1;
    }
    std::string text(const char *, const char *key) const override { return key; }
    void markProjectModified() override { ++modified; }

    int modified = 0;
    std::vector<int> posted;
    // The three driver calls share one list, so a test can check their order as well as their
    // arguments. The numbers are zero-based: "output 3 1" switches output 4 on.
    std::vector<std::string> calls;
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    int watchesRegistered = 0;
    bool configReadable = true;
    int16_t digitalInputs = 16;
    int16_t digitalOutputs = 16;
    std::string promptSection;
    std::string promptShown;
    const char *promptAnswer = nullptr;
};

// The cell must already have an item, since QTableWidget returns null for one that has none.
QColor Background(const platform::ui::GridAdapter &grid, int row, int column)
{
    return grid.widget()->item(row, column)->background().color();
}

QColor Foreground(const platform::ui::GridAdapter &grid, int row, int column)
{
    return grid.widget()->item(row, column)->foreground().color();
}

// The application comes before any widget member.
struct WithApp : public ::testing::Test
{
    // A base class is constructed before the members of the derived fixture, so the application
    // exists when a fixture's window member is built.
    WithApp() { App(); }
};

class DashboardTest : public WithApp
{
protected:
    // Must stay above the dashboard, which is built with it and calls it during construction.
    FakeDashboardHost host;
    CDlgCtrlData dashboard{host};
};

TEST_F(DashboardTest, TablesAndTheWatchesAtStart)
{
    // The watches are registered once, by the constructor alone; no test step has run yet.
    EXPECT_EQ(host.watchesRegistered, 1);
    const auto &p = dashboard.PositionGrid();
    EXPECT_EQ(p.rowCount(), 5);
    EXPECT_EQ(p.columnCount(), 7);
    EXPECT_EQ(p.itemText(0, 3), "Robot Actual Position");
    EXPECT_EQ(p.itemText(1, 4), "Rx (Deg.)");
    EXPECT_EQ(p.itemText(3, 6), "Tool Flange");
    EXPECT_EQ(p.itemText(4, 0), "Joint Angles (Deg.)");
    const auto &io = dashboard.IoGrid();
    // One label column and sixteen I/O columns.
    EXPECT_EQ(io.columnCount(), 17);
    EXPECT_EQ(io.itemText(1, 0), "Inputs");
    EXPECT_EQ(io.itemText(2, 16), "16");
    const auto &e = dashboard.EncoderGrid();
    EXPECT_EQ(e.itemText(1, 0), "S:");
    // Labels and values alternate: axis n, counted from 1, has its label in column 2n - 2 and its
    // value in 2n - 1, so axis 8 uses columns 14 and 15.
    EXPECT_EQ(e.itemText(1, 14), "8:");
    EXPECT_EQ(e.itemText(1, 15), "0");
    // Names are indexed from 0 but numbered from 1, and 32 are kept although the table shows 16.
    EXPECT_EQ(dashboard.InputName(0), "INPUT1");
    EXPECT_EQ(dashboard.OutputName(31), "OUTPUT32");
}

TEST_F(DashboardTest, ValuesInTheirCells)
{
    // Positions and angles are in thousandths, while encoder counts are shown undivided.
    const std::array<int32_t, 8> v{12344, -1500, 0, 999999, 5, -5, 7, 8};
    dashboard.ShowCartesianPosition(v);
    dashboard.ShowJointAngles(v);
    dashboard.ShowEncoders(v);
    const auto &p = dashboard.PositionGrid();
    // Joints get the extra 0.00499, positions do not; seven characters.
    EXPECT_EQ(p.itemText(2, 1), "  12.34");
    // 12.344 + 0.00499 = 12.34899, which rounds to 12.35; without the addition it would be 12.34,
    // as in the position row.
    EXPECT_EQ(p.itemText(4, 1), "  12.35");
    EXPECT_EQ(p.itemText(2, 2), "  -1.50");
    // 999.999 rounds up to 1000.00, which fills the seven characters exactly, so no padding is
    // left.
    EXPECT_EQ(p.itemText(2, 4), "1000.00");
    // Column 6 holds element 5, the value -5: -0.005 is shown as -0.01.
    EXPECT_EQ(p.itemText(2, 6), "  -0.01");
    const auto &e = dashboard.EncoderGrid();
    EXPECT_EQ(e.itemText(1, 1), "12344");
    // Element i goes to column 2i + 1, so element 1 is in column 3.
    EXPECT_EQ(e.itemText(1, 3), "-1500");
    EXPECT_EQ(e.itemText(1, 15), "8");
    EXPECT_EQ(e.itemText(1, 2), "L:") << "labels stay";
}

TEST_F(DashboardTest, IoCellsFollowTheReportsAndOnlySixteenShow)
{
    // 0x18001 has bits 0, 15 and 16 set: outputs 1, 16 and 17. Bit n belongs to column n + 1, and
    // row 2 holds the outputs, row 1 the inputs.
    dashboard.ShowDigitalOutputs(DigitalIORecord{0x18001u, 0});
    const DigitalIORecord inputs{0x2u, 0};
    dashboard.ShowDigitalInputs(&inputs);
    const auto &io = dashboard.IoGrid();
    const QColor on(0, 150, 0);
    const QColor off(225, 225, 225);
    EXPECT_EQ(Background(io, 2, 1), on);
    EXPECT_EQ(Foreground(io, 2, 1), QColor(255, 255, 255));
    EXPECT_EQ(Background(io, 2, 2), off);
    EXPECT_EQ(Background(io, 2, 16), on);
    EXPECT_EQ(io.columnCount(), 17) << "output 17 has no cell";
    EXPECT_EQ(Background(io, 1, 2), on);
    EXPECT_EQ(Background(io, 1, 1), off);
}

TEST_F(DashboardTest, ForcingAnInputAndItsPopup)
{
    // Right-clicking input 5, not forced: On and Off are disabled.
    dashboard.OnIoMouseDown(1, 5, Qt::MiddleButton); // selects without a menu
    // The selection counts from 1, like the columns; InputForced and the driver calls count from
    // 0, so this is input 4 there.
    EXPECT_EQ(dashboard.SelectedInput(), 5);
    // The menu is built and returned without being opened, so its entries can be examined without
    // a user.
    std::unique_ptr<QMenu> menu = dashboard.MakeIoPopup(1, 5);
    ASSERT_TRUE(menu);
    // Keyed by command id. Entries that carry no id are left out, which is why the count below
    // covers commands only.
    std::map<int, QAction *> actions;
    for (QAction *a : menu->actions())
        if (a->data().isValid())
            actions[a->data().toInt()] = a;
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("INPUT5"));
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_TRUE(actions[cmd::ID_INPUT_RENAME]->isEnabled());
    EXPECT_FALSE(actions[cmd::ID_INPUT_FORCE_FLAG]->isChecked());
    EXPECT_FALSE(actions[cmd::ID_INPUT_FORCE_ON]->isEnabled());
    EXPECT_FALSE(actions[cmd::ID_INPUT_FORCE_OFF]->isEnabled());
    EXPECT_TRUE(actions[cmd::ID_INPUT_FORCE_OFF]->isChecked()) << "the input is off";

    // A left click on an input that is not forced asks for On, which the
    // main window refuses.
    dashboard.OnIoMouseDown(1, 5, Qt::LeftButton);
    // A click only posts the command to the host; nothing is switched until OnCommand is called.
    EXPECT_EQ(host.posted, std::vector<int>{cmd::ID_INPUT_FORCE_ON});
    dashboard.OnCommand(cmd::ID_INPUT_FORCE_ON);
    // On has no effect while the input is not forced: no driver call is made.
    EXPECT_TRUE(host.calls.empty());

    // Force, then On: the driver hears both, the text turns red.
    dashboard.OnCommand(cmd::ID_INPUT_FORCE_FLAG);
    EXPECT_TRUE(dashboard.InputForced(4));
    EXPECT_EQ(Foreground(dashboard.IoGrid(), 1, 5), QColor(255, 0, 0));
    EXPECT_TRUE(dashboard.IsCommandEnabled(cmd::ID_INPUT_FORCE_ON));
    dashboard.OnCommand(cmd::ID_INPUT_FORCE_ON);
    // The force status has to reach the driver before the value that relies on it.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"forceStatus 4 1", "force 4 1"}));
    menu = dashboard.MakeIoPopup(1, 5);
    for (QAction *a : menu->actions()) {
        if (a->data().toInt() == cmd::ID_INPUT_FORCE_FLAG) {
            EXPECT_TRUE(a->isChecked());
        }
    }
    // Force again releases it.
    dashboard.OnCommand(cmd::ID_INPUT_FORCE_FLAG);
    EXPECT_FALSE(dashboard.InputForced(4));
    // Releasing sends the force status with 0, and the red text goes with it.
    EXPECT_EQ(host.calls.back(), "forceStatus 4 0");
    EXPECT_NE(Foreground(dashboard.IoGrid(), 1, 5), QColor(255, 0, 0));
}

TEST_F(DashboardTest, OutputsSwitchByClickAndByPopup)
{
    // Bit 2 is output 3. A click asks for the opposite state, so output 3 gets Off and output 4,
    // which is off, gets On.
    host.outputs = 1u << 2;
    dashboard.OnIoMouseDown(2, 3, Qt::LeftButton);
    dashboard.OnIoMouseDown(2, 4, Qt::LeftButton);
    EXPECT_EQ(host.posted, (std::vector<int>{cmd::ID_OUTPUT_OFF, cmd::ID_OUTPUT_ON}));
    EXPECT_EQ(dashboard.SelectedOutput(), 4);
    dashboard.OnCommand(cmd::ID_OUTPUT_ON);
    // Selected output 4 is index 3 for the driver.
    EXPECT_EQ(host.calls, std::vector<std::string>{"output 3 1"});
    // The fake recorded the call without changing its output bits, so output 4 still counts as
    // off.
    EXPECT_TRUE(dashboard.IsCommandChecked(cmd::ID_OUTPUT_OFF));
    // Column 0 and the title row do nothing.
    host.posted.clear();
    dashboard.OnIoMouseDown(2, 0, Qt::LeftButton);
    dashboard.OnIoMouseDown(0, 3, Qt::LeftButton);
    EXPECT_TRUE(host.posted.empty());
    // No menu is made for the label column; the result is null.
    EXPECT_FALSE(dashboard.MakeIoPopup(2, 0));
}

TEST_F(DashboardTest, RenameUsesThePromptAndKeepsCancel)
{
    // Selects output 7, the one the rename command works on.
    dashboard.OnIoMouseDown(2, 7, Qt::MiddleButton);
    dashboard.OnCommand(cmd::ID_OUTPUT_RENAME);
    EXPECT_EQ(host.promptSection, "RenameDialog");
    EXPECT_EQ(host.promptShown, "OUTPUT7");
    // The fake's answer is still null here, so the first prompt counts as cancelled.
    EXPECT_EQ(dashboard.OutputName(6), "OUTPUT7") << "cancelled";
    host.promptAnswer = "Clamp";
    dashboard.OnCommand(cmd::ID_OUTPUT_RENAME);
    EXPECT_EQ(dashboard.OutputName(6), "Clamp");
}

TEST_F(DashboardTest, IoNamesOfTheProject)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("P.KPJ").toStdString();
    {
        // The inner block closes the stream, so the whole file is on disk before the names are
        // loaded.
        std::ofstream out(file);
        out << "[DIGITAL_IO_NAMES]\r\nINPUT2=Part present\r\nOUTPUT1=" << std::string(200, 'x')
            << "\r\n";
    }
    dashboard.LoadIONames(file);
    EXPECT_EQ(dashboard.InputName(1), "Part present");
    EXPECT_EQ(dashboard.InputName(0), "INPUT1") << "a missing key reads as itself";
    // The 200 characters written for OUTPUT1 are cut to 126.
    EXPECT_EQ(dashboard.OutputName(0).size(), 126u);

    // A configuration with more I/O than the window keeps stops at 32.
    host.digitalInputs = 40;
    host.digitalOutputs = 1000;
    const std::string copy = dir.filePath("Q.KPJ").toStdString();
    EXPECT_TRUE(dashboard.SaveIONames(copy));
    EXPECT_EQ(ini::ReadString(copy, "DIGITAL_IO_NAMES", "INPUT2"), "Part present");
    // Input 32 was never named in the first file, yet its key is written, because the save covers
    // every input up to the limit; key 33 shows where it stops.
    EXPECT_TRUE(ini::HasKey(copy, "DIGITAL_IO_NAMES", "INPUT32"));
    EXPECT_FALSE(ini::HasKey(copy, "DIGITAL_IO_NAMES", "INPUT33"));
    EXPECT_FALSE(ini::HasKey(copy, "DIGITAL_IO_NAMES", "OUTPUT33"));
    dashboard.LoadIONames(copy);
    EXPECT_EQ(dashboard.InputName(31), "INPUT32");

    // A new project with no file: every name is its key again, beyond the
    // configured count too.
    dashboard.LoadIONames("");
    // Input 2 was "Part present" until now, so this shows that loading without a file resets names
    // instead of keeping old ones.
    EXPECT_EQ(dashboard.InputName(1), "INPUT2");
    EXPECT_EQ(dashboard.OutputName(0), "OUTPUT1");

    // Without the configuration nothing is read or written.
    host.configReadable = false;
    // A fresh path, so a section found in it could only come from this save.
    const std::string none = dir.filePath("R.KPJ").toStdString();
    dashboard.SaveIONames(none);
    EXPECT_FALSE(ini::HasSection(none, "DIGITAL_IO_NAMES"));
}

TEST_F(DashboardTest, ClosingHidesAndEscapeDoesNothing)
{
    dashboard.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dashboard, &escape);
    EXPECT_TRUE(dashboard.isVisible());
    // close() returns false when the window refuses the close event; the window is hidden all the
    // same, which the next check shows.
    EXPECT_FALSE(dashboard.close()) << "the window stays for the program's life";
    EXPECT_FALSE(dashboard.isVisible());
}

TEST_F(DashboardTest, TablesShareTheHeightFiveToTwoToThree)
{
    dashboard.resize(900, 300);
    dashboard.LayoutTables();
    // The height is split into ten units of 30: positions take 0 to 150, encoders start at 150 and
    // get 300 - 240 = 60, and the I/O table lies below them.
    const int unit = 300 / 10;
    EXPECT_EQ(dashboard.PositionGrid().widget()->height(), unit * 5);
    EXPECT_EQ(dashboard.EncoderGrid().widget()->y(), unit * 5);
    EXPECT_EQ(dashboard.EncoderGrid().widget()->height(), 300 - unit * 8);
    EXPECT_GT(dashboard.IoGrid().widget()->y(), dashboard.EncoderGrid().widget()->y());
    // A window too small for the rows leaves the layout alone.
    dashboard.resize(900, 5);
    // There is nothing to compare here: the call only has to return at a height where a tenth
    // comes to 0.
    dashboard.LayoutTables();
}

// --- Messages window -------------------------------------------------------------

class MessagesWindowTest : public WithApp
{
protected:
    // Declared before the window, whose callback appends to it, so it is built earlier and
    // destroyed later.
    std::vector<int> posted;
    CDlgMessages window{[](const char *, const char *key) { return std::string(key); },
                        [this](int id) { posted.push_back(id); }};
};

TEST_F(MessagesWindowTest, RowsUnderTheHeaderAndThePopup)
{
    auto &g = window.Grid();
    // The header is row 0 of the grid, so an empty list has one row.
    EXPECT_EQ(g.rowCount(), 1);
    EXPECT_EQ(g.itemText(0, 0), "Date");
    EXPECT_EQ(g.itemText(0, 2), "Message");
    // Delete all on a list with only the header is disabled.
    std::unique_ptr<QMenu> menu = window.MakePopup();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->data().toInt(), cmd::ID_DELETE_ALL_MES);
    EXPECT_EQ(menu->actions()[1]->data().toInt(), cmd::ID_DELETE_MES);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());

    window.AddMessage("01/02/2026", "10:11:12", "first");
    window.AddMessage("01/02/2026", "10:11:13", "second");
    // The header and two messages; new ones are added at the bottom, so the second is in row 2.
    EXPECT_EQ(g.rowCount(), 3);
    EXPECT_EQ(g.itemText(2, 1), "10:11:13");
    EXPECT_EQ(g.itemText(2, 2), "second");
    menu = window.MakePopup();
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    // Triggering the entry runs the window's callback with the command id, just as a user's choice
    // from the menu would.
    menu->actions()[1]->trigger();
    EXPECT_EQ(posted, std::vector<int>{cmd::ID_DELETE_MES});
}

TEST_F(MessagesWindowTest, DeleteKeyAsksTheMainWindow)
{
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The event goes to the table, not the window, because the table receives the keys; the key
    // posts the same command as the menu entry.
    QApplication::sendEvent(window.Table(), &del);
    EXPECT_EQ(posted, std::vector<int>{cmd::ID_DELETE_MES});
    EXPECT_STREQ(CDlgMessages::Tag(), "MSGS");
    // The tag can also be read as a property of the widget, and both must agree.
    EXPECT_EQ(window.property("windowTag").toString(), QStringLiteral("MSGS"));
}

} // namespace
