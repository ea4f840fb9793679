// The program's dialogs under the rule of its boxes: while one runs its loop,
// a dialog that counts as modal is open or a list is dropped down, what waits
// for the user waits; it arrives once the dialog or list has gone. A
// minimise closes nothing.
#include "UiTestSupport.h"
#include "tests/common/EventLoopWait.h"

#include "platform/core/MessageTarget.h"
#include "platform/core/Pump.h"
#include "platform/ui/ModalWatch.h"

#include <QComboBox>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

// Messages with id 2 wait for the boxes.
class Recorder : public platform::MessageTarget
{
public:
    std::vector<intptr_t> seen;

protected:
    intptr_t onMessage(const platform::Message &message) override
    {
        seen.push_back(message.wparam);
        return 0;
    }
    bool waitsForModal(const platform::Message &message) const override
    {
        return message.id == 2;
    }
};

void PumpAWhile()
{
    for (int i = 0; i < 5; ++i)
        platform::PumpMessages();
}


} // namespace

TEST(ModalWatch, AModalDialogHoldsWhatWaitsForTheUser)
{
    uiApp();
    platform::ui::InstallModalWatch();
    Recorder target;
    QDialog dialog;
    std::vector<intptr_t> seenInside;
    QTimer::singleShot(0, &dialog, [&] {
        target.post(2, 1);
        target.post(1, 2);
        PumpAWhile();
        seenInside = target.seen;
        dialog.accept();
    });
    dialog.exec();
    EXPECT_EQ(seenInside, std::vector<intptr_t>{2});
    EXPECT_TRUE(test_support::PumpUntil([&] { return target.seen.size() == 2; }));
    EXPECT_EQ(target.seen, (std::vector<intptr_t>{2, 1}));
}

TEST(ModalWatch, ADialogThatCountsAsModalHoldsWhileShown)
{
    uiApp();
    platform::ui::InstallModalWatch();
    Recorder target;
    auto *dialog = new QWidget(nullptr, Qt::Tool);
    dialog->setProperty(platform::ui::kCountsAsModal, true);
    dialog->show();
    target.post(2, 1);
    PumpAWhile();
    EXPECT_EQ(target.seen, std::vector<intptr_t>{});
    EXPECT_TRUE(platform::ModalOpen());
    // Minimised (the window manager does so with the program) and restored:
    // still open.
    dialog->setWindowState(Qt::WindowMinimized);
    PumpAWhile();
    EXPECT_TRUE(platform::ui::CountsAsModalShown());
    dialog->setWindowState(Qt::WindowNoState);
    PumpAWhile();
    EXPECT_EQ(target.seen, std::vector<intptr_t>{});
    dialog->hide();
    PumpAWhile();
    EXPECT_EQ(target.seen, std::vector<intptr_t>{1});
    // Deleted while shown, it holds nothing any more either.
    dialog->show();
    EXPECT_TRUE(platform::ModalOpen());
    delete dialog;
    EXPECT_FALSE(platform::ModalOpen());
}

TEST(ModalWatch, ADroppedDownListHoldsUntilItIsClosed)
{
    uiApp();
    platform::ui::InstallModalWatch();
    Recorder target;
    QComboBox combo;
    combo.addItems({QStringLiteral("1"), QStringLiteral("2")});
    combo.show();
    combo.showPopup();
    ASSERT_TRUE(
        test_support::PumpUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    target.post(2, 1);
    PumpAWhile();
    EXPECT_EQ(target.seen, std::vector<intptr_t>{});
    combo.hidePopup();
    EXPECT_TRUE(test_support::PumpUntil([&] { return target.seen.size() == 1; }));
}
