// The dialogs of the KRC and Fanuc controller commands, driven headless:
// their defaults, the device that follows the subprogram type, the checks
// with their messages, the line written and its count, and the notices the
// wait offers for each enabled controller.
#include "EditorFixture.h"

#include "platform/core/Cp1252.h"
#include "programs/DlgRobotLinks.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace testing_programs;

namespace {

// Finds the button whose controlId property is 1 and clicks it. The click runs the connected slots
// at once, so the result can be read right after it without an event loop. A refused OK leaves the
// result as it was, so on one dialog the refusals have to be tried before the click that accepts.
bool ClickOk(QDialog &dialog)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        if (button->property("controlId").toInt() == 1) {
            button->click();
            return dialog.result() == QDialog::Accepted;
        }
    ADD_FAILURE() << "no OK button";
    return false;
}

std::string Text(const QLineEdit *edit) { return platform::ToCp1252(edit->text()); }

// An id without a label gives an empty string, so a comparison with a non-empty text fails instead
// of crashing.
std::string Label(QWidget &dialog, int id)
{
    for (QLabel *label : dialog.findChildren<QLabel *>())
        if (label->property("controlId").toInt() == id)
            return platform::ToCp1252(label->text());
    return {};
}

using RobotLinkDialogsTest = EditorTest;

TEST_F(RobotLinkDialogsTest, PickOrPlaceOffersItsDefaultsAndTheDeviceFollowsTheType)
{
    ProgramLine line = Line(300);
    DlgPickOrPlace dialog(&line, nullptr);
    EXPECT_EQ(Text(dialog.Field(DlgPickOrPlace::IdTaskId)), "TASK_ID");
    EXPECT_EQ(Text(dialog.Field(DlgPickOrPlace::IdPartId)), "PART_ID");
    EXPECT_EQ(Text(dialog.Field(DlgPickOrPlace::IdDeviceId)), "SOURCE_DEVICE_ID");
    EXPECT_EQ(dialog.SubprogramType()->currentText(), "GET");
    EXPECT_EQ(Text(dialog.Field(DlgPickOrPlace::IdPosition3)), "0");
    EXPECT_EQ(Label(dialog, DlgPickOrPlace::IdTaskIdLabel),
              service->GetText("KRCPickOrPlaceDialog", "TaskID"));

    // A typed device is replaced as well when the type changes: the default of the new type wins
    // over the user's text.
    dialog.Field(DlgPickOrPlace::IdDeviceId)->setText("MY_DEVICE");
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
    // signal is emitted by hand after the index is set.
    dialog.SubprogramType()->setCurrentIndex(1);
    emit dialog.SubprogramType()->activated(1);
    EXPECT_EQ(Text(dialog.Field(DlgPickOrPlace::IdDeviceId)), "TARGET_DEVICE_ID");
    dialog.SubprogramType()->setCurrentIndex(0);
    emit dialog.SubprogramType()->activated(0);
    EXPECT_EQ(Text(dialog.Field(DlgPickOrPlace::IdDeviceId)), "SOURCE_DEVICE_ID");

    dialog.Field(DlgPickOrPlace::IdPosition1)->setText("P1");
    ASSERT_TRUE(ClickOk(dialog));
    EXPECT_EQ(line.count, 7);
    // The parameters in stored order: task, part, device, type, then the three positions. Only
    // position 1 was typed; the other two are written as "0".
    const std::vector<std::string> written = {"TASK_ID", "PART_ID", "SOURCE_DEVICE_ID", "GET", "P1",
                                              "0",       "0"};
    for (int n = 0; n < 7; ++n)
        EXPECT_EQ(line.Parameter(n), written[n]) << n;
}

TEST_F(RobotLinkDialogsTest, PickOrPlaceShowsTheStoredLineAndRefusesEmptyFields)
{
    ProgramLine line = Line(310, {"T", "P", "D", "PUT", "1", "2", "3"});
    DlgPickOrPlace dialog(&line, nullptr);
    EXPECT_EQ(Text(dialog.Field(DlgPickOrPlace::IdDeviceId)), "D") << "opening changes nothing";
    EXPECT_EQ(dialog.SubprogramType()->currentText(), "PUT");
    // One required field is emptied at a time and then restored, so each refusal can only come
    // from that field.
    for (int id : {DlgPickOrPlace::IdTaskId, DlgPickOrPlace::IdPartId, DlgPickOrPlace::IdDeviceId,
                   DlgPickOrPlace::IdPosition1}) {
        boxes.clear();
        const QString kept = dialog.Field(id)->text();
        dialog.Field(id)->clear();
        EXPECT_FALSE(ClickOk(dialog)) << id;
        EXPECT_EQ(boxes, std::vector<std::string>{
                             service->GetText("KRCPickOrPlaceDialog", "ParameterError")});
        dialog.Field(id)->setText(kept);
    }
    // Positions 2 and 3 may stay empty.
    dialog.Field(DlgPickOrPlace::IdPosition2)->clear();
    EXPECT_TRUE(ClickOk(dialog));
    EXPECT_EQ(line.Parameter(5), "");
}

TEST_F(RobotLinkDialogsTest, TheWaitOffersTheNoticesOfTheEnabledControllers)
{
    struct Case
    {
        int krc, fanuc;
        int items;
    };
    // Each dialog is built after the settings are changed. KRC alone gives three notices, Fanuc
    // gives four, and both together still give four rather than seven.
    for (const Case c : {Case{0, 0, 0}, Case{1, 0, 3}, Case{0, 1, 4}, Case{1, 1, 4}}) {
        service->Settings().krcSupport = c.krc;
        service->Settings().fanucSupport = c.fanuc;
        ProgramLine line = Line(301);
        CDlgWaitKRCNotificationCondition dialog(&line, nullptr);
        EXPECT_EQ(dialog.Notices()->count(), c.items);
        EXPECT_EQ(Text(dialog.MaxTime()), "60");
        boxes.clear();
        // In this table a count of at least 2 means any controller at all; only the empty list is
        // refused.
        EXPECT_EQ(ClickOk(dialog), c.items >= 2);
        if (c.items == 0) {
            EXPECT_EQ(boxes, std::vector<std::string>{service->GetText(
                                 "KRCNotificationsWaitConditionDialog", "NotificationError")});
            continue;
        }
        EXPECT_EQ(line.Parameter(0), "1");
        EXPECT_EQ(line.Parameter(1), "60");
        EXPECT_EQ(line.count, 2);
    }
    // A stored line: its notice is selected; an out-of-range one falls back.
    ProgramLine line = Line(311, {"4", "WAIT_TIME"});
    // The last case of the loop left both controllers enabled, so four notices are listed. The
    // stored number counts from one: 4 is still in range and selects QC_RESULT.
    CDlgWaitKRCNotificationCondition dialog(&line, nullptr);
    EXPECT_EQ(dialog.Notices()->currentText(), "QC_RESULT");
    EXPECT_EQ(Text(dialog.MaxTime()), "WAIT_TIME");
    // Without Fanuc the list shrinks to three notices, so the same stored 4 is now out of range
    // and START is selected instead.
    service->Settings().fanucSupport = 0;
    ProgramLine krcLine = Line(301, {"4", "5"});
    CDlgWaitKRCNotificationCondition krcDialog(&krcLine, nullptr);
    EXPECT_EQ(krcDialog.Notices()->currentText(), "START");
}

TEST_F(RobotLinkDialogsTest, RunSubprogramNeedsTaskAndNameAndWritesFiveParameters)
{
    ProgramLine line = Line(302);
    CDlgKRCRunSubProgram dialog(&line, nullptr);
    EXPECT_EQ(Text(dialog.Field(CDlgKRCRunSubProgram::IdTaskId)), "TASK_ID");
    EXPECT_EQ(Text(dialog.Field(CDlgKRCRunSubProgram::IdName)), "");
    // The file's key carries a trailing space: the label still finds its text.
    EXPECT_EQ(Label(dialog, CDlgKRCRunSubProgram::IdNameLabel), "Subprogram name:");
    // The task still has its default here, so the refusal comes from the empty name.
    EXPECT_FALSE(ClickOk(dialog));
    EXPECT_EQ(boxes, std::vector<std::string>{
                         service->GetText("KRCRunSubprogramDialog", "ParameterError")});
    dialog.Field(CDlgKRCRunSubProgram::IdName)->setText("Weld2");
    dialog.Field(CDlgKRCRunSubProgram::IdParameter3)->setText("9");
    ASSERT_TRUE(ClickOk(dialog));
    // The name is at index 1 and parameter 3 at index 4, the last of the five. The count is five
    // although parameters 1 and 2 were not touched.
    EXPECT_EQ(line.count, 5);
    EXPECT_EQ(line.Parameter(1), "Weld2") << "the controller's name as typed";
    EXPECT_EQ(line.Parameter(4), "9");
}

} // namespace
