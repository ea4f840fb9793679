/*
 * Drives the tool windows through their fields, buttons, keys and close requests, and compares
 * what they pass on with exact expected texts. Input goes into a window, the window calls the
 * recording driver, a callback or the message box service, and the test reads back the recorded
 * lines and the window's own state. The fixture makes a new settings service for each test. Tests
 * with several cases share one driver, so they clear its record before each case.
 */
#include "shell/ToolWindows.h"

#include "platform/core/MessageBoxService.h"
#include "platform/core/TypedText.h"

#include "UiTestSupport.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Delivers the press and the release directly to the target before returning, so no event loop has
// to run. The text is what a line edit would insert; keys such as Escape are sent without one.
void sendKey(QWidget *target, int key, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// The driver belongs to the fixture, so it outlives the windows that a test body creates over it.
class ToolWindowsTest : public TextsFixture
{
protected:
    void SetUp() override { MakeService(); }
    RecordingToolDriver driver;
};

// --- Test Go ---------------------------------------------------------------

TEST_F(ToolWindowsTest, GoMovesByTheFieldsAndClearsTheTemporaryVectors)
{
    // These calls frame each move below: both vectors are deleted before they are defined, so
    // nothing is left from an earlier run, and deleted again at the end.
    const std::vector<std::string> head = {"DeletePoint LDRXA2 -1", "DeletePoint LDRXB2 -1",
                                           "DefineVector A LDRXA2 2", "DefineVector B LDRXB2 2"};
    const std::vector<std::string> tail = {"DeletePoint LDRXA2 -1", "DeletePoint LDRXB2 -1"};
    // The cases also fix which input wins. With jaw 35 and torque mode both set, only the jaw
    // moves. With torque mode and the peripheral both set, there is one MoveTorque and no call for
    // LDRXB2. The peripheral adds its own three calls only when the robot is moved by encoder
    // counts.
    const struct
    {
        const char *name;
        QString jaw;
        bool torque;
        bool peripheral;
        std::vector<std::string> moves;
    } cases[] = {
        {"jaw only", QStringLiteral("35"), true, true, {"JawMetric 35"}},
        // Read as typed, not as 0 (the jaw closed).
        {"jaw in Arabic-Indic digits",
         QStringLiteral("\u0663\u0665"),
         true,
         true,
         {"JawMetric 35"}},
        {"torques", QString(), true, true, {"MoveTorque 1,-2,3,0,0,0,0,700"}},
        {"robot only",
         QString(),
         false,
         false,
         {"SetEncoders LDRXA2 1 1,-2,3,0,0,0,0,700 0", "Speed A 40", "MoveJoint LDRXA2 1 - 0"}},
        {"robot and peripheral",
         QString(),
         false,
         true,
         {"SetEncoders LDRXA2 1 1,-2,3,0,0,0,0,700 0", "Speed A 40", "MoveJoint LDRXA2 1 - 0",
          "SetEncoders LDRXB2 1 1,-2,3,0,0,0,0,700 0", "Speed B 40", "MoveJoint LDRXB2 1 - 0"}},
    };
    for (const auto &c : cases) {
        driver.calls.clear();
        CGoTest go(nullptr, driver);
        const bool peripheral = c.peripheral;
        go.SetPeripheralCheck([peripheral] { return peripheral; });
        // The values cover a negative count and a last field that is not zero, so a lost sign, a
        // changed order or a dropped eighth axis would show in the recorded list.
        const char *values[8] = {"1", "-2", "3", "0", "0", "0", "0", "700"};
        for (int i = 0; i < 8; ++i)
            go.AxisEdit(i)->setText(QString::fromLatin1(values[i]));
        go.SpeedEdit()->setText(QStringLiteral("40"));
        go.JawEdit()->setText(c.jaw);
        go.TorqueMode()->setChecked(c.torque);
        // Finds the button by its controlId property and clicks it, which also tests that the
        // button is connected. The tests further down call OnGo() directly.
        for (QPushButton *b : go.findChildren<QPushButton *>()) {
            if (b->property("controlId").toInt() == 1142)
                b->click();
        }
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), c.moves.begin(), c.moves.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        // Compares the whole list, so an extra, missing or reordered call fails too.
        EXPECT_EQ(driver.calls, expected) << c.name;
    }
}

TEST_F(ToolWindowsTest, GoWithAFieldThatIsNoNumberMovesNothing)
{
    // Axes have the indexes 0 to 7, so 8 is free to stand for the jaw. An empty axis is an error
    // and not 0, while an empty jaw, as in the test above, just means no jaw move. The text 3a
    // must not pass as 3.
    for (int field : {3, 8}) { // an axis, or the jaw
        SCOPED_TRACE(field);
        driver.calls.clear();
        CGoTest go(nullptr, driver);
        if (field == 8)
            go.JawEdit()->setText(QStringLiteral("3a"));
        else
            go.AxisEdit(field)->setText(QString());
        platform::MessageBoxService::instance().scriptAnswers({platform::IDOK});
        go.OnGo();
        // Nothing left over means the scripted answer was used, so a box did appear.
        EXPECT_EQ(platform::MessageBoxService::instance().scriptedLeft(), 0u);
        EXPECT_TRUE(driver.calls.empty());
    }
}

TEST_F(ToolWindowsTest, GoTakesTheCountsTypedOrOneBoxNamesTheFieldAndWhy)
{
    std::vector<std::string> texts;
    // The lambda refers to the local list of texts, so it must be taken out again before this test
    // returns.
    platform::MessageBoxService::instance().setBackend([&texts](const platform::BoxRequest &r) {
        texts.push_back(r.text);
        return platform::IDOK;
    });
    const std::string range = " must be from -2147483648 to 2147483647.";
    // An empty moved text selects the branch that expects a box. 65536 would become 0 if cut to 16
    // bits. -2147483648 is the lowest accepted count and -2147483649 the first refused below it.
    // The 300 nines fit no integer type, yet must get the same range message. Digits of other
    // scripts count as numbers: both such cases read as 50.
    const struct
    {
        QString typed; // into axis 2, or the speed
        bool speed;
        std::string moved; // the encoder counts, or empty
        std::string box;   // or the one box
    } cases[] = {
        {QStringLiteral("65536"), false, "0,65536,0,0,0,0,0,0", ""},
        {QStringLiteral("-2147483648"), false, "0,-2147483648,0,0,0,0,0,0", ""},
        {QString::fromUtf16(u"\u0665\u0660"), false, "0,50,0,0,0,0,0,0", ""},
        {QString::fromUtf16(u"\uFF15\uFF10"), false, "0,50,0,0,0,0,0,0", ""},
        // Past the type: once taken as "no integer" without naming the field.
        {QStringLiteral("-2147483649"), false, "", "Axis 2" + range},
        {QString(300, QLatin1Char('9')), false, "", "Axis 2" + range},
        {QString::fromUtf16(u"\u03A9"), false, "", "Axis 2 must be a number: 'U+03A9' cannot be read."},
        {QStringLiteral("2147483648"), true, "", "The speed" + range},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(platform::typed::Visible(c.typed));
        driver.calls.clear();
        texts.clear();
        // A new window has an empty jaw and torque mode off, so OnGo() takes the path with encoder
        // counts, and untouched axes are sent as 0.
        CGoTest go(nullptr, driver);
        (c.speed ? go.SpeedEdit() : go.AxisEdit(1))->setText(c.typed);
        go.OnGo();
        if (c.moved.empty()) {
            EXPECT_TRUE(driver.calls.empty());
            EXPECT_EQ(texts, std::vector<std::string>{c.box});
        } else {
            EXPECT_TRUE(texts.empty());
            // Looks only for the call that carries the counts; the full sequence is checked in the
            // first Go test.
            EXPECT_NE(std::find(driver.calls.begin(), driver.calls.end(),
                                "SetEncoders LDRXA2 1 " + c.moved + " 0"),
                      driver.calls.end());
        }
    }
    platform::MessageBoxService::instance().setBackend({});
}

TEST_F(ToolWindowsTest, ControlOnOffSwitchAllGroupsAndClearTorqueMode)
{
    for (int type : {100, 92}) {
        service->SetSystemType(int16_t(type));
        driver.calls.clear();
        CGoTest go(nullptr, driver);
        // click() and not setChecked(), because only a click emits the clicked signal as a user's
        // action does.
        go.TorqueMode()->click(); // on: type 92 fills the torques
        EXPECT_EQ(go.AxisEdit(0)->text(),
                  type == 92 ? QStringLiteral("1300") : QStringLiteral("0"));
        // Switching control on must also leave torque mode and set the fields back. Type 92 makes
        // this visible, since its fields were filled by the click before.
        go.OnControlOn();
        EXPECT_FALSE(go.TorqueMode()->isChecked());
        EXPECT_EQ(go.AxisEdit(7)->text(), QStringLiteral("0"));
        go.OnControlOff();
        // One call with the group & stands for all groups. The list also shows that switching
        // torque mode by itself reaches no driver.
        EXPECT_EQ(driver.calls, (std::vector<std::string>{"Control & 1", "Control & 0"}));
    }
}

// --- Movement Information ---------------------------------------------------

TEST_F(ToolWindowsTest, AxisBoxPicksTheTorqueWatch)
{
    CMotionInfo info(nullptr, driver);
    EXPECT_EQ(info.GetTorqueAxis(), 0);
    // The box counts axes from 1 and the driver from 0, so 3 becomes ShowTorque 2. The number 9 is
    // past the eight axes: it ends the watch, yet GetTorqueAxis() gives 8. For 0, an empty text or
    // a letter it gives -1.
    const struct
    {
        const char *text;
        const char *call;
        int axis;
    } cases[] = {
        {"3", "ShowTorque 2", 2}, {"8", "ShowTorque 7", 7}, {"9", "CloseTorque", 8},
        {"0", "CloseTorque", -1}, {"", "CloseTorque", -1},  {"x", "CloseTorque", -1},
        // Digits of other scripts are their numbers, not the end of the watch.
        {"\xD9\xA3", "ShowTorque 2", 2}, {"\xEF\xBC\x93", "ShowTorque 2", 2},
    };
    for (const auto &c : cases) {
        driver.calls.clear();
        // setText() emits textChanged only when the text differs, so neighbouring cases must not
        // hold the same text.
        info.AxisBox()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(driver.calls, std::vector<std::string>{c.call}) << c.text;
        EXPECT_EQ(info.GetTorqueAxis(), c.axis) << c.text;
    }
    // With the watch closed by 9, an arriving torque is dropped and the field stays empty. With
    // axis 2 watched, the value is shown with its sign.
    info.AxisBox()->setText(QStringLiteral("9"));
    info.SetTorque(55);
    EXPECT_EQ(info.FieldText(1208), QString());
    info.AxisBox()->setText(QStringLiteral("2"));
    info.SetTorque(-55);
    EXPECT_EQ(info.FieldText(1208), QStringLiteral("-55"));
}

TEST_F(ToolWindowsTest, RowsShowTheWatchedValues)
{
    CMotionInfo info(nullptr, driver);
    // Field ids run with the axis: 1192 shows the first error and 1199 the eighth. The largest
    // 32-bit value there shows that nothing is cut off.
    const int32_t errors[8] = {1, -2, 3, -4, 5, -6, 7, 2147483647};
    const int32_t ones[8] = {1, 0, 1, 0, 1, 0, 1, 0};
    info.SetPositionErrors(errors);
    info.SetHomeSwitches(ones);
    info.SetIndexPulses(ones);
    EXPECT_EQ(info.FieldText(1192), QStringLiteral("1"));
    EXPECT_EQ(info.FieldText(1199), QStringLiteral("2147483647"));
    EXPECT_EQ(info.FieldText(1201), QStringLiteral("0"));
    EXPECT_EQ(info.FieldText(1216), QStringLiteral("0"));
    EXPECT_EQ(info.windowTitle(), QStringLiteral("Movement Information"));
    EXPECT_EQ(GetWindowTag(&info), "MINFO");

    // A first argument of 1 locks the box and shows axis index 4 as 5. With 0 the box is released
    // and the second argument is ignored: the text stays 5 and does not become 7.
    info.LockTorqueAxis(1, 4);
    EXPECT_FALSE(info.AxisBox()->isEnabled());
    EXPECT_EQ(info.AxisBox()->text(), QStringLiteral("5"));
    info.LockTorqueAxis(0, 6);
    EXPECT_TRUE(info.AxisBox()->isEnabled());
    EXPECT_EQ(info.AxisBox()->text(), QStringLiteral("5"));
}

TEST_F(ToolWindowsTest, HomeSwitchRowsHiddenForSomeSystemTypes)
{
    for (int type : {21, 36, 236, 100, 92}) {
        // The type is set before the window is built, so each window starts out with the type
        // under test.
        service->SetSystemType(int16_t(type));
        CMotionInfo info(nullptr, driver);
        // Needed for the check below, as a child of a hidden window never counts as visible.
        info.show();
        const bool shown = type != 21 && type != 36 && type != 236;
        for (int id : {1369, 1200, 1207, 1209, 1216}) {
            QWidget *w = nullptr;
            for (QWidget *c : info.findChildren<QWidget *>()) {
                if (c->property("controlId").toInt() == id)
                    w = c;
            }
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->isVisible(), shown) << type << " " << id;
        }
    }
}

TEST_F(ToolWindowsTest, KeysOfTheMovementInformation)
{
    CMotionInfo info(nullptr, driver);
    info.show();
    info.AxisBox()->setText(QStringLiteral("4"));
    // With the 4 selected, an accepted key would replace it. So the text shows at once whether 9
    // and 0 were refused, although setText() accepts both. The later 2 gives 2 and not 42, so the
    // refused keys also left the selection alone.
    info.AxisBox()->selectAll();
    // Drops the call caused by setting the text to 4.
    driver.calls.clear();
    sendKey(info.AxisBox(), Qt::Key_9, QStringLiteral("9"));
    sendKey(info.AxisBox(), Qt::Key_0, QStringLiteral("0"));
    sendKey(info.AxisBox(), Qt::Key_Escape);
    EXPECT_EQ(info.AxisBox()->text(), QStringLiteral("4"));
    EXPECT_TRUE(info.isVisible());
    EXPECT_TRUE(driver.calls.empty());
    sendKey(info.AxisBox(), Qt::Key_2, QStringLiteral("2"));
    EXPECT_EQ(info.AxisBox()->text(), QStringLiteral("2"));
    sendKey(info.AxisBox(), Qt::Key_Return);
    EXPECT_TRUE(info.isVisible());
    QWidget *value = nullptr;
    for (QWidget *c : info.findChildren<QWidget *>()) {
        if (c->property("controlId").toInt() == 1208)
            value = c;
    }
    // Return must move the focus to field 1208 and not close the window. Three ways of asking are
    // accepted, because a window that is not active has no application focus but still remembers
    // its own focus widget.
    EXPECT_TRUE(value->hasFocus() || QApplication::focusWidget() == value
                || info.focusWidget() == value);
}

TEST_F(ToolWindowsTest, ClosingMovementInformationOnlyHides)
{
    CMotionInfo info(nullptr, driver);
    int closed = 0;
    info.SetOnClosed([&] { ++closed; });
    info.show();
    // close() returns false when the window refuses the close event. The window must then hide
    // itself, report the closing once and stop the home switch watch.
    EXPECT_FALSE(info.close()); // refused: it stays alive, hidden
    EXPECT_FALSE(info.isVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(driver.calls, std::vector<std::string>{"CloseHomeSwitches"});
}

// --- wait notice, workspace, properties, TCP/IP --------------------------------

TEST_F(ToolWindowsTest, WaitNoticeShowsTextsAndIgnoresEscape)
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    // Declared after its owner, so it is destroyed first. In the other order the owner would
    // delete a child that lives on the stack.
    CDlgWait wait(&owner);
    wait.ShowMessage("TitErrBox");
    EXPECT_TRUE(wait.isVisible());
    EXPECT_EQ(wait.Text(),
              QString::fromLatin1(service->GetText("ApplicationStrings", "TitErrBox").c_str()));
    sendKey(&wait, Qt::Key_Escape);
    EXPECT_TRUE(wait.isVisible());
    // ShowMessage() takes the key of a text, not the text itself. An empty key hides the notice
    // and clears what it showed.
    wait.ShowMessage("");
    EXPECT_FALSE(wait.isVisible());
    EXPECT_EQ(wait.Text(), QString());
}

TEST_F(ToolWindowsTest, WorkspaceFramePagesAndClose)
{
    CMiniFramePropSheet frame;
    EXPECT_EQ(GetWindowTag(&frame), "PROJ");
    ASSERT_EQ(frame.Sheet()->count(), 2);
    EXPECT_EQ(frame.Sheet()->tabText(0), QStringLiteral("Project"));
    EXPECT_EQ(frame.Sheet()->tabText(1), QStringLiteral("Commands"));
    EXPECT_EQ(frame.Sheet()->currentIndex(), 0);
    auto *project = new QWidget;
    // The new page takes the first place while the tab keeps its title. The tab widget becomes its
    // parent and deletes it.
    frame.SetPages(project, nullptr);
    EXPECT_EQ(frame.Sheet()->widget(0), project);
    EXPECT_EQ(frame.Sheet()->tabText(0), QStringLiteral("Project"));
    frame.show();
    EXPECT_FALSE(frame.close());
    EXPECT_FALSE(frame.isVisible());
}

TEST_F(ToolWindowsTest, PropertiesKeepsTheStartUpSettingAndOpensTheAgreement)
{
    // Differs from the choice of 1 below, so the check box shows which of the two the dialog
    // reads.
    service->SetStartUpProject(0);
    CDlgProperties dialog;
    QString opened;
    int closes = 0;
    dialog.SetFileOpener([&](const QString &path) {
        opened = path;
        return false; // the desktop cannot open it
    });
    dialog.SetOnClose([&] { ++closes; });
    // The choice has one owner; the dialog only reads and hands it over.
    int choice = 1;
    std::vector<int> written;
    dialog.SetStartUpChoice([&] { return choice; }, [&](int on) { written.push_back(on); });
    dialog.InitContents();
    EXPECT_TRUE(dialog.LoadLastProject()->isChecked());
    choice = 0;
    // The choice is read again on each call. Filling the box this way must not count as a choice
    // by the user: the written list holds only the two clicks that follow.
    dialog.InitContents();
    EXPECT_FALSE(dialog.LoadLastProject()->isChecked());
    dialog.LoadLastProject()->click();
    dialog.LoadLastProject()->click();
    EXPECT_EQ(written, (std::vector<int>{1, 0}));
    // Hands over 1 while the INI setting is 0, so a dialog that saved by itself would be noticed.
    dialog.LoadLastProject()->click();
    // Not behind the owner's back: the INI file keeps what the owner wrote.
    EXPECT_EQ(service->IsStartUpProject(), 0);
    // An agreement that cannot be opened is never a click without an answer.
    std::vector<std::string> shown;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        shown.push_back(r.text);
        return platform::IDOK;
    });
    const std::string agreement = (program / "License.rtf").string();
    // The file does not exist yet. The opener must not be called, and the box gives the system's
    // reason.
    dialog.OnSeeUserAgreement();
    EXPECT_TRUE(opened.isEmpty()) << "no file to open";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Cannot open the user agreement " + agreement + ": "
                            + std::strerror(ENOENT) + ".");
    Write(program / "License.rtf", "{\\rtf1 The agreement.}");
    shown.clear();
    // Now the file exists, so the opener gets its path. It returns false, which must lead to the
    // second message.
    dialog.OnSeeUserAgreement();
    EXPECT_EQ(opened, QString::fromStdString(agreement));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Cannot open the user agreement " + agreement
                            + ": no program of the desktop opens this kind of file.");
    platform::MessageBoxService::instance().setBackend({});
    dialog.OnCloseButton();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tavmoren Properties"));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(ToolWindowsTest, TcpStatusWritesBackOnlyOnOk)
{
    for (bool ok : {true, false}) {
        CTcpStatus dialog;
        EXPECT_EQ(dialog.EnableBox()->text(), QStringLiteral("Enable TCP/IP"));
        int value = 0;
        // Queued before the call below, which blocks until the dialog is closed. The timer fires
        // once the dialog's event loop runs. The box is checked in both rounds, so only accept()
        // or reject() makes the difference.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.EnableBox()->setChecked(true);
            ok ? dialog.accept() : dialog.reject();
        });
        EXPECT_EQ(dialog.EditEnableState(value), ok ? 1 : 2);
        EXPECT_EQ(value, ok ? 1 : 0);
    }
}

} // namespace
