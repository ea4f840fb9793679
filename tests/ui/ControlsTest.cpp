/*
 * Drives the shell's own controls with simulated mouse events and direct calls. Jog buttons are
 * checked through a parent that logs the calls it receives, link labels through a replaceable
 * opener, and the tool bar through the state of its action. The opener is static, so it is shared
 * by all link labels until it is set again.
 */
#include "shell/VisualStyle.h"
#include "shell/VisualStyleControls.h"

#include "UiTestSupport.h"

#include <QMouseEvent>
#include <QTest>

namespace {

// Parent for the buttons under test; it keeps start and stop calls in order as text, so one
// comparison checks ids, order and count.
class JogDialog : public QWidget, public JogTarget
{
public:
    std::vector<std::string> calls;
    void StartJog(int id) override { calls.push_back("start " + std::to_string(id)); }
    void StopJog() override { calls.push_back("stop"); }
};

template <class Button>
void checkJog(Button *button, JogDialog &dialog)
{
    button->setProperty("controlId", 1234);
    dialog.show();
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    // The right button must add nothing: four mouse events leave just two entries in the log.
    QTest::mousePress(button, Qt::RightButton);
    QTest::mouseRelease(button, Qt::RightButton);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"start 1234", "stop"}));
    // A release that never comes: hiding the button stops the jog.
    dialog.calls.clear();
    QTest::mousePress(button, Qt::LeftButton);
    button->hide();
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"start 1234", "stop"}));
}

TEST(Controls, JogButtonsReportPressAndRelease)
{
    uiApp();
    {
        JogDialog dialog;
        // The dialog is the button's Qt parent and deletes it at the end of the block.
        checkJog(new CMyButton(QString(), &dialog), dialog); // no tooltip: still reports
    }
    {
        JogDialog dialog;
        checkJog(new CMyButton2(&dialog), dialog);
    }
    {
        // With no JogTarget as parent, a click has nobody to report to and must simply pass.
        QWidget plain; // a parent that does not jog
        auto *button = new CMyButton(QStringLiteral("tip"), &plain);
        plain.show();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(button->toolTip(), QStringLiteral("tip"));
    }
}

TEST(Controls, HyperlinkLabel)
{
    uiApp();
    std::vector<QString> opened;
    bool succeed = false;
    // The opener refers to locals of this test, so it has to be replaced before they go out of
    // scope; the last line does that.
    CStaticLink::SetOpener([&](const QString &link) {
        opened.push_back(link);
        return succeed;
    });
    CStaticLink empty;
    EXPECT_FALSE(empty.OpenLink());
    EXPECT_TRUE(opened.empty());

    CStaticLink fromText;
    fromText.setText(QStringLiteral("https://example.invalid/"));
    EXPECT_FALSE(fromText.OpenLink()); // the opener fails: beep, still unvisited
    EXPECT_EQ(fromText.Color(), QColor(0, 0, 255));
    succeed = true;
    QTest::mouseClick(&fromText, Qt::LeftButton);
    EXPECT_EQ(fromText.Color(), QColor(128, 0, 128));
    // The address appears twice because the failed attempt reached the opener too.
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("https://example.invalid/"),
                                            QStringLiteral("https://example.invalid/")}));
    CStaticLink own(QStringLiteral("mailto:cell@example.invalid"));
    // A link given at construction takes precedence over the shown text, which serves as the link
    // only when none was given.
    own.setText(QStringLiteral("Write to us"));
    EXPECT_TRUE(own.OpenLink());
    EXPECT_EQ(opened.back(), QStringLiteral("mailto:cell@example.invalid"));
    EXPECT_TRUE(own.font().underline());
    CStaticLink::SetOpener({});
}

TEST(Controls, ToolBarEnableRequestsAreIgnored)
{
    uiApp();
    CKstrToolBar bar;
    QAction *a = bar.addAction(QStringLiteral("x"));
    a->setProperty("commandId", 32903);
    // Both calls use the id stored in the action's commandId property, yet the action stays
    // enabled.
    bar.EnableButton(32903, false);
    bar.EnableToolButton(32903, false);
    EXPECT_TRUE(a->isEnabled());
}

} // namespace
