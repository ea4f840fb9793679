// The main program's side of the typing scenarios: the robot's positions as
// the driver holds them, what the Teach Panel's fields name, and the rules
// on where the robot may go and which positions a typing may change.
#include "TypedTexts.h"

#include "operation/DlgEditPosition.h"
#include "operation/DlgTeachOnePos.h"
#include "platform/core/TypedText.h"

#include "driver/ZR700.h"

#include <cmath>
#include <cstdlib>

namespace scenario::typing::robot {

namespace {

// A stored position and a pose reached or taught agree to this [1/1000 mm]:
// a move ends within the driver's tolerance, a taught value is rounded.
constexpr int32_t kReached = 500;
constexpr int32_t kTaught = 20;

// Searched afresh on each call, so no pointer outlives a closed panel. Null when no panel is
// visible, which ReadPanel turns into empty texts.
CDlgEditPosition *Panel()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        for (CDlgEditPosition *panel : window->findChildren<CDlgEditPosition *>())
            if (panel->isVisible())
                return panel;
    return nullptr;
}

// Compares axis by axis, not by distance: with a tolerance of 500, an offset of 500 on all three
// axes still passes. The subtraction runs in 64 bits because two int32_t values far apart, such as
// 2000000000 and -2000000000, would overflow.
bool Near(const std::array<int32_t, 3> &a, const std::array<int32_t, 3> &b, int32_t tolerance)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(int64_t(a[i]) - b[i]) > tolerance)
            return false;
    return true;
}

std::string Xyz(const std::array<int32_t, 3> &xyz)
{
    return std::to_string(xyz[0]) + " " + std::to_string(xyz[1]) + " " + std::to_string(xyz[2]);
}

} // namespace

Positions Read()
{
    Positions positions;
    ConfigData config{};
    if (::GetConfig(config) != 1)
        return positions;
    // Numbers start at 1 and stop before sizeA. The second bound keeps the cast to int16_t in
    // range, with 32767 as the last number.
    for (int n = 1; n < config.sizeA && n < 32768; ++n) {
        int32_t encoders[8], joints[8], xyz[8], info = 0;
        // A position that exists but cannot be read is left out, so BrokenPositionRule sees it as
        // it sees a deleted one.
        if (::IsPointExist("LDRXA", int16_t(n)) == 1
            && ::GetPointInfo("LDRXA", int16_t(n), &encoders, &joints, &xyz, &info) == 1)
            positions[n] = {xyz[0], xyz[1], xyz[2]};
    }
    return positions;
}

PanelTexts ReadPanel()
{
    PanelTexts texts;
    CDlgEditPosition *panel = Panel();
    if (!panel)
        return texts;
    texts.numbers = {panel->NumberBox()->currentText(), panel->ViaBox()->currentText()};
    if (CDlgTeachOnePos *teach = panel->TeachDialog(); teach && teach->isVisible()) {
        texts.teachOpen = true;
        // The taught number also joins the named ones, so a move to that position satisfies
        // BrokenMoveRule.
        texts.numbers.push_back(teach->NumberEdit()->text());
        const platform::typed::Integer number =
            platform::typed::ReadPositionNumber(teach->NumberEdit()->text(), 32768);
        // An unreadable number becomes 0, which matches no position because Read starts at 1.
        texts.teachNumber = number.ok() ? int(number.value) : 0;
        for (int i = 0; i < 3; ++i)
            texts.teachXyz[size_t(i)] = teach->Edit(i)->text();
    }
    return texts;
}

// Texts that are no number, and numbers without a position, are dropped; duplicates merge.
std::set<int> Named(const std::vector<QString> &texts, const Positions &positions)
{
    std::set<int> named;
    for (const QString &text : texts) {
        const platform::typed::Integer n = platform::typed::ReadPositionNumber(text, 32768);
        if (n.ok() && positions.count(int(n.value)))
            named.insert(int(n.value));
    }
    return named;
}

// One named position near enough is sufficient. Each number in named must be a key of positions,
// or at() throws; Named ensures this when given the same map. With nothing named, any pose is
// reported.
std::string BrokenMoveRule(const std::array<int32_t, 3> &xyz, const std::set<int> &named,
                           const Positions &positions)
{
    for (const int n : named)
        if (Near(positions.at(n), xyz, kReached))
            return {};
    std::string names;
    for (const int n : named)
        names += " " + std::to_string(n);
    return "the robot moved to " + Xyz(xyz) + " [1/1000 mm], no named position (named:" + names
           + ")";
}

std::string BrokenPositionRule(const Positions &before, const Positions &after,
                               const std::set<int> &named, const PanelTexts &panel)
{
    std::set<int> changed;
    for (const auto &[n, xyz] : after)
        if (!before.count(n) || before.at(n) != xyz)
            changed.insert(n);
    // The loop above walks only the positions in after, so deleted ones are found here.
    for (const auto &[n, xyz] : before)
        if (!after.count(n))
            changed.insert(n);
    for (const int n : changed) {
        // A newly taught position may be missing from named, as Named keeps only existing ones;
        // the open dialog's number permits it.
        if (!named.count(n) && !(panel.teachOpen && n == panel.teachNumber))
            return "position " + std::to_string(n) + " changed, which no field named";
        // A deleted position has no stored values to compare with the fields.
        if (panel.teachOpen && n == panel.teachNumber && after.count(n)) {
            std::array<int32_t, 3> shown{};
            for (size_t i = 0; i < 3; ++i) {
                const platform::typed::Decimal v =
                    platform::typed::ReadDecimal(panel.teachXyz[i], -1e9, 1e9);
                if (!v.ok())
                    return "position " + std::to_string(n) + " taught from the unreadable '"
                           + platform::typed::Visible(panel.teachXyz[i]) + "'";
                shown[i] = int32_t(std::llround(v.value * 1000));
            }
            // A field showing 12.5 gives 12500, so stored values from 12480 to 12520 pass.
            if (!Near(after.at(n), shown, kTaught))
                return "position " + std::to_string(n) + " taught as " + Xyz(after.at(n))
                       + " [1/1000 mm] where the fields showed " + Xyz(shown);
        }
    }
    return {};
}

} // namespace scenario::typing::robot
