// The teach pendant: its screens byte for byte, the modes its status bytes
// set, key handling, the safe use of its language texts, and calls from two
// threads at once.
#include "UsbTestSupport.h"

#include "driver/TeachPendant.h"
#include "driver/UsbLink.h"
#include "driver/ZR700.h"

#include <string>
#include <thread>

using driver::TP;
using driver::usb::USBLINK;

namespace {

// The pendant and its link are process-wide objects, so the constructor brings them to a known
// state, with no pendant and an empty character queue, and the destructor clears them again for
// the next test.
class Pendant : public ::testing::Test
{
protected:
    Pendant()
    {
        USBLINK().SetControllerType(41);
        TP().Init();
        // Texts are set to their own keys, so an expected screen can name the text it shows; the
        // three with placeholders get theirs afterwards.
        for (const char *key : {"STATUS_STR", "JOINTS_STR", "XYZ_STR", "TP_TEACH_MODE", "TP_NORUN", "Done",
                                "SPEED_STR", "AX_SEL_STR", "EMERG_STR", "AUTO_STR", "MOVE_STR", "MOVEL_STR",
                                "TP_NOT_ACTIVE", "RUN_STR", "TP_INV_AX", "HomingAxis"})
            TP().SetTextForTest(key, key);
        TP().SetTextForTest("STATUS_STR", "Group ? Ax: ?");
        TP().SetTextForTest("AX_SEL_STR", "Axis %d");
        TP().SetTextForTest("HomingAxis", "Homing %d");
        TP().HandleKey(0); // no pendant
        USBLINK().TakePendantChars();
    }
    ~Pendant() override
    {
        TP().HandleKey(0);
        USBLINK().TakePendantChars();
        USBLINK().SetControllerType(100);
    }
    // Each call empties the character queue, so it returns what was drawn since the last call.
    // Tests also call it just to discard earlier output.
    static std::string Screen()
    {
        const auto chars = USBLINK().TakePendantChars();
        return std::string(chars.begin(), chars.end());
    }
    // Press and release of a key code.
    static void Press(int code)
    {
        TP().HandleKey(code);
        // The release of a key is its code with 0x40 added, here 21 and then 85.
        TP().HandleKey(code | 0x40);
    }
    static std::string Line(int row, const std::string &text)
    {
        return std::string{0x19, char(row), 0x18, 1, 0x16, 0x19, char(row), 0x18, 1} + text;
    }

    UsbSettings settings;
};

TEST_F(Pendant, NoPendantMeansNotConnectedAndInactive)
{
    EXPECT_EQ(0, TP().IsConnected());
    EXPECT_EQ(0, TP().IsActive());
    EXPECT_EQ("", Screen());
}

TEST_F(Pendant, TeachModeRedrawsOnceWithTheStatusLine)
{
    TP().HandleKey(0x40);
    EXPECT_EQ(1, TP().IsActive());
    // No axis is selected yet, so the second question mark of the status text stays.
    const std::string status = "\x19\x04\x18\x01\x16\x17\x13" "Group A Ax: ?JOINTS_STR\x17\x03";
    EXPECT_EQ(std::string("\x07\x07\x0C\x13") + status + "\x12" + Line(1, "TP_TEACH_MODE"), Screen());
    TP().HandleKey(0x40); // the same byte again draws nothing
    EXPECT_EQ("", Screen());
}

TEST_F(Pendant, AfterThePendantsEmergencyKeysChangeNothing)
{
    TP().HandleKey(0x4F);
    Screen();
    Press(21); // digit 3
    EXPECT_EQ(0, TP().SelectedAxis());
    TP().HandleKey(0x40);
    Press(21);
    EXPECT_EQ(3, TP().SelectedAxis());
}

TEST_F(Pendant, AKeyBeforeAnyStatusByteSetsTeachMode)
{
    Press(21);
    EXPECT_EQ(1, TP().IsTeachMode());
    EXPECT_EQ(3, TP().SelectedAxis());
    EXPECT_NE(std::string::npos, Screen().find(Line(3, "Axis 3")));
}

// Key 17 opens the speed entry, 37 and 11 are the digits 1 and 0, and 9 confirms. 100 is the
// highest value taken; 101 and 0 are refused, and either way the entry is closed.
TEST_F(Pendant, SpeedEntryAcceptsOneToHundred)
{
    struct Case
    {
        std::vector<int> digits;
        std::string result;
    };
    const Case cases[] = {
        {{37, 11, 11}, "DoneSPEED_STR100%"},
        {{37, 11, 37}, "TP_NORUN"}, // 101
        {{11}, "TP_NORUN"},         // 0
    };
    TP().HandleKey(0x40);
    for (const Case &c : cases) {
        Press(17);
        EXPECT_EQ(1008, TP().PendingCommand());
        for (int d : c.digits)
            Press(d);
        // Drops what came before, so that the search below sees only what the confirming key
        // draws.
        Screen();
        Press(9);
        EXPECT_NE(std::string::npos, Screen().find(Line(1, c.result))) << c.result;
        EXPECT_EQ(0, TP().PendingCommand());
    }
}

TEST_F(Pendant, MovePressedTwiceInTheRobotGroupPromptsALinearMove)
{
    TP().AttachVector('A', "PA");
    TP().HandleKey(0x40);
    Press(25);
    EXPECT_EQ(1004, TP().PendingCommand());
    EXPECT_NE(std::string::npos, Screen().find(Line(3, "MOVE_STRPA ")));
    Press(25);
    EXPECT_EQ(1005, TP().PendingCommand());
    EXPECT_NE(std::string::npos, Screen().find(Line(3, "MOVEL_STRPA ")));
}

TEST_F(Pendant, RunOfAProgramOtherThanZeroIsNotActive)
{
    TP().HandleKey(0x40);
    Press(43);
    Press(28); // 5
    Screen();
    Press(9);
    EXPECT_NE(std::string::npos, Screen().find(Line(1, "TP_NOT_ACTIVE")));
}

TEST_F(Pendant, LanguageTextsAreNeverFormats)
{
    // Only the first %d is replaced and the other percent signs stay as text. Passed to printf, %s
    // would read an argument that is not there and %n would write through one.
    EXPECT_EQ("Axis 3 %s %n", driver::FormatWithNumber("Axis %d %s %n", 3));
    EXPECT_EQ("100%", driver::FormatWithNumber("100%", 7));
    EXPECT_EQ("5 and %d", driver::FormatWithNumber("%d and %d", 5));
    TP().SetTextForTest("AX_SEL_STR", "%s%s%n %d");
    TP().SetTextForTest("HomingAxis", "%s%s");
    Press(21);
    EXPECT_NE(std::string::npos, Screen().find(Line(3, "%s%s%n 3")));
    TP().ShowHomingState(2);
    EXPECT_NE(std::string::npos, Screen().find(Line(1, "%s%s")));
}

// The group goes to position 6 and the axis to position 12 of the text, whatever it contains. With
// the 7 characters in front these are indices 13 and 19, so 20 characters are the least that holds
// both.
TEST_F(Pendant, AShortStatusTextIsPaddedNotOverrun)
{
    TP().SetTextForTest("STATUS_STR", "ab");
    Press(21);
    const std::string line = TP().StatusLineForTest();
    // prefix 5, attribute 2, padded to 13 characters of text
    ASSERT_GE(line.size(), 20u);
    EXPECT_EQ('A', line[13]);
    EXPECT_EQ('3', line[19]);
}

TEST_F(Pendant, EmergencyBoxFillsTheScreenAndKeepsKeysOut)
{
    TP().HandleKey(0x40);
    Screen();
    TP().SetEmergencyDisplay(1);
    const std::string box = Screen();
    EXPECT_NE(std::string::npos, box.find(Line(1, "\xDA" + std::string(18, '\xC4') + "\xBF")));
    // The literal is split because \xB3E would be read as one hexadecimal number. The text is
    // padded to 18 columns between the two border characters.
    EXPECT_NE(std::string::npos, box.find(Line(3, "\xB3" "EMERG_STR         \xB3")));
    Press(21);
    EXPECT_EQ(0, TP().SelectedAxis());
    TP().SetEmergencyDisplay(0);
    Press(21);
    EXPECT_EQ(3, TP().SelectedAxis());
}

TEST_F(Pendant, InfoTextsFitTheirBuffer)
{
    USBLINK().SetControllerType(41);
    driver::usb::Reply r;
    r.tp = 0xE5;
    USBLINK().StoreReplyForTest(r, 0);
    uint8_t code = 0;
    char text[96];
    ASSERT_EQ(1, GetTPInfo(code, text, sizeof text));
    EXPECT_EQ(0xE5, code);
    EXPECT_STREQ("Code: 0xe5  Button: 1  Released  In Home  ", text);
    r.tp = 0x4F;
    USBLINK().StoreReplyForTest(r, 0);
    ASSERT_EQ(1, GetTPInfo(code, text, sizeof text));
    EXPECT_EQ(78u, std::string(text).size()); // longer than the 55 once promised
    char small[12];
    ASSERT_EQ(1, GetTPInfo(code, small, sizeof small));
    // Eleven characters and the terminator fill the buffer; the cut text still counts as success.
    EXPECT_STREQ("Code: 0x4f ", small);
    // The link outlives the test, so the code is reset for the next one.
    r.tp = 0;
    USBLINK().StoreReplyForTest(r, 0);
}

// Neither thread takes a lock here, so the pendant and the link must do their own locking. The
// last pass of the monitor has i = 199, an odd number and thus the press of key 21, which leaves
// axis 3 selected however the calls interleave.
TEST_F(Pendant, KeysAndDisplaysFromTwoThreadsAtOnce)
{
    TP().HandleKey(0x40);
    std::thread monitor([] {
        for (int i = 0; i < 200; ++i) {
            TP().HandleKey(i % 2 ? 21 : 0x40 | 21);
            TP().SetControlMaskShown(i & 0xFF);
        }
    });
    for (int i = 0; i < 200; ++i) {
        TP().ShowError(201);
        TP().ShowHomingState(uint8_t(1 + i % 8));
        TP().ShowMotionEnd('A');
        if (i % 50 == 0)
            USBLINK().TakePendantChars();
    }
    monitor.join();
    EXPECT_EQ(3, TP().SelectedAxis());
}

} // namespace
