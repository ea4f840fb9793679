/*
 * Edits one move line: the target, the path to it and the speed. The constructor splits the stored
 * command code into a path and a speed kind and fills the controls from the line. A click on a
 * radio changes m_path or m_kind first and then runs ApplyDisplayRules, which makes the radios and
 * fields follow those two members. OnOK checks the texts, joins path and kind into a code again
 * and writes the parameters in the order in which the constructor reads them: target, via, speed
 * value.
 */
#include "programs/DlgMove.h"

#include "programs/DlgKit.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "services/INIFileService.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Rows by path, columns by speed kind; -1 where the combination has no command.
constexpr int kCodes[4][4] = {
    {4, 5, -1, 6},
    {7, 8, 98, 9},
    {10, 11, 103, 12},
    {13, 14, -1, 15},
};

// An empty text is no number. OnOK uses this to tell a plain number from a name or a decimal such
// as 0.5.
bool AllDigits(const std::string &text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// strtoll saturates, so a long run of digits still reads as out of range.
long long LeadingNumber(const std::string &text) { return std::strtoll(text.c_str(), nullptr, 10); }

// The constructor and OnOK both ask this, so reading and writing agree on the parameter positions.
bool UsesVia(int path) { return path == CDlgMove::Circular || path == CDlgMove::Spline; }

} // namespace

// Indexes outside 0 to 3 give -1, just as an empty cell does. Linear (1) with MetricSpeed (2)
// gives 98; Joint (0) with MetricSpeed gives -1.
int CDlgMove::CodeOf(int path, int kind)
{
    if (path < 0 || path > 3 || kind < 0 || kind > 3)
        return -1;
    return kCodes[path][kind];
}

// The reverse of CodeOf, by searching the table: 103 stands in row 2, column 2, so it is Circular
// with MetricSpeed. When no cell matches, *path and *kind keep their values and the caller has to
// choose its own.
bool CDlgMove::PathAndKindOf(int code, int *path, int *kind)
{
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 4; ++k)
            if (kCodes[p][k] == code) {
                *path = p;
                *kind = k;
                return true;
            }
    return false;
}

// The line is read through Copy() without a null test, so the dialog needs a line to edit. Without
// g_iniService the system type is 0, which selects none of the special cases below.
CDlgMove::CDlgMove(ProgramLine *copy, QWidget *parent, ProgramServices *services)
    : CommandDialog(copy, parent)
    , m_systemType(g_iniService ? g_iniService->GetSystemType() : 0)
    , m_userLevel(services ? services->Host().userLevel() : 2)
{
    auto *pathBox = new QGroupBox(this);
    auto *pathLayout = new QVBoxLayout(pathBox);
    const int pathIds[4] = {IdJoint, IdLinear, IdCircular, IdSpline};
    auto *paths = new QButtonGroup(this);
    for (int p = 0; p < 4; ++p) {
        m_paths[p] = dlgkit::Radio(pathBox, pathIds[p]);
        // The button ids are the Path values, so idClicked can hand its argument straight to
        // ClickPath; the kinds below do the same with Kind.
        paths->addButton(m_paths[p], p);
        pathLayout->addWidget(m_paths[p]);
    }
    // The spline moves have no command in the list; their radio stays hidden.
    m_paths[Spline]->hide();
    pathLayout->addStretch();

    auto *kindBox = new QGroupBox(this);
    auto *kindLayout = new QGridLayout(kindBox);
    const int kindIds[4] = {IdFast, IdSpeedKind, IdMetricKind, IdDuration};
    auto *kinds = new QButtonGroup(this);
    for (int k = 0; k < 4; ++k) {
        m_kinds[k] = dlgkit::Radio(kindBox, kindIds[k]);
        kinds->addButton(m_kinds[k], k);
        kindLayout->addWidget(m_kinds[k], k, 0);
    }
    m_speed = dlgkit::Edit(kindBox, IdSpeed, true);
    m_metricSpeed = dlgkit::Edit(kindBox, IdMetricSpeed, true);
    m_duration = dlgkit::Edit(kindBox, IdDurationValue, true);
    // Indexed by Kind. Fast takes no value, hence the null entry: the loop starts at 1, and the
    // stored value is shown only after a test for Fast.
    QLineEdit *values[4] = {nullptr, m_speed, m_metricSpeed, m_duration};
    for (int k = 1; k < 4; ++k) {
        TakesNumbers(values[k]);
        LimitTo(values[k], Short32);
        values[k]->setFixedWidth(80);
        kindLayout->addWidget(values[k], k, 1);
    }
    kindLayout->setColumnMinimumWidth(1, 80);

    auto *positions = new QGridLayout;
    m_target = dlgkit::Combo(this, IdTarget, true, true);
    m_via = dlgkit::Combo(this, IdVia, true, true);
    m_viaLabel = dlgkit::Label(this, IdViaLabel);
    for (QComboBox *list : {m_target, m_via}) {
        TakesNumbers(list);
        LimitTo(list, Short32);
        list->setMinimumWidth(100);
    }
    positions->addWidget(dlgkit::Label(this, IdTargetLabel), 0, 0);
    positions->addWidget(m_target, 0, 1);
    positions->addWidget(m_viaLabel, 1, 0);
    positions->addWidget(m_via, 1, 1);
    positions->setRowStretch(2, 1);

    auto *top = new QHBoxLayout;
    top->addWidget(pathBox);
    top->addWidget(kindBox);
    top->addLayout(positions);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {{IdJoint, "Joint"},
                                             {IdLinear, "Linear"},
                                             {IdCircular, "Circular"},
                                             {IdSpline, "Spline"},
                                             {IdFast, "Fast"},
                                             {IdSpeedKind, "Speed"},
                                             {IdMetricKind, "SpeedLin"},
                                             {IdDuration, "Duration"},
                                             {IdTargetLabel, "Target"},
                                             {IdViaLabel, "Via"},
                                             {0, nullptr}};
    SetTexts("GoPosDialog", kTexts);

    const bool yaskawa = m_systemType == 100;
    if (yaskawa) {
        m_kinds[Duration]->hide();
        m_duration->hide();
    }
    if (services) {
        const ProgramHost &host = services->Host();
        // The target list offers both position groups, the via list the first alone. They are
        // filled before SetText below, which picks the matching entry when there is one.
        const auto groupA = PositionNumbers(host, "LDRXA");
        dlgkit::Fill(m_target, MergePositions(groupA, PositionNumbers(host, "LDRXB")));
        dlgkit::Fill(m_via, groupA);
    }

    const ProgramLine &line = *Copy();
    // A code outside the table opens as Joint with Fast.
    if (!PathAndKindOf(line.code, &m_path, &m_kind)) {
        m_path = Joint;
        m_kind = Fast;
    }
    // 98 is Linear with MetricSpeed, so the other speed controls are hidden for system type 100
    // and greyed out for the rest.
    if (line.code == 98) {
        const QList<QWidget *> speedControls = {m_kinds[Fast], m_kinds[Speed], m_speed};
        for (QWidget *w : speedControls)
            yaskawa ? w->hide() : w->setEnabled(false);
    } else if (line.code == 103 && yaskawa) {
        m_kinds[Fast]->hide();
        m_kinds[Speed]->hide();
        m_speed->hide();
        m_kinds[Duration]->hide();
    }

    // Target first, the via of circular moves next, then the speed value.
    dlgkit::SetText(m_target, line.Parameter(0));
    // For code 11 (Circular, Speed) the via is parameter 1 and the speed parameter 2; for code 8
    // (Linear, Speed) there is no via and the speed is parameter 1.
    int next = 1;
    if (UsesVia(m_path))
        dlgkit::SetText(m_via, line.Parameter(next++));
    else
        m_via->setCurrentIndex(-1);
    if (m_kind != Fast)
        dlgkit::SetText(values[m_kind], line.Parameter(next));

    // idClicked reports clicks, not setChecked, so ApplyDisplayRules can check the radios without
    // calling back into these handlers.
    connect(paths, &QButtonGroup::idClicked, this, &CDlgMove::ClickPath);
    connect(kinds, &QButtonGroup::idClicked, this, &CDlgMove::ClickKind);
    ApplyDisplayRules();
    m_target->setFocus();
    setTabOrder(m_target, m_via);
}

// Changes the speed kind along with the path where needed. With system type 100, Joint selects
// Speed, and Linear or Circular select MetricSpeed. With other types the kind is kept, except that
// MetricSpeed becomes Speed on leaving the linear path: from 98, a click on Circular leads to 11.
void CDlgMove::ClickPath(int path)
{
    if (path < Joint || path > Spline)
        return;
    m_path = path;
    const bool yaskawa = m_systemType == 100;
    if (path == Joint) {
        if (yaskawa) {
            // Brings back what the linear and circular paths hide.
            m_kinds[Fast]->show();
            m_kinds[Speed]->show();
            m_speed->show();
            m_kinds[MetricSpeed]->show();
            m_metricSpeed->setEnabled(false);
            m_kind = Speed;
        } else if (m_kind == MetricSpeed) {
            m_kind = Speed;
        }
    } else if (path == Linear || path == Circular) {
        if (yaskawa) {
            m_kinds[MetricSpeed]->show();
            m_kinds[MetricSpeed]->setEnabled(true);
            m_metricSpeed->show();
            m_metricSpeed->setEnabled(true);
            m_kinds[Fast]->hide();
            m_kinds[Speed]->hide();
            m_speed->hide();
            m_kind = MetricSpeed;
        } else if (path == Circular && m_kind == MetricSpeed) {
            m_kind = Speed;
        }
    } else if (m_kind == MetricSpeed) {
        m_kind = Speed;
    }
    ApplyDisplayRules();
}

// Takes the kind without asking whether the path has a command for it. ApplyDisplayRules disables
// the MetricSpeed radio on the Joint and Spline paths, which have none, and OnOK tests the code
// again.
void CDlgMove::ClickKind(int kind)
{
    if (kind < Fast || kind > Duration)
        return;
    m_kind = kind;
    ApplyDisplayRules();
}

// Derives the display from m_path and m_kind, so both must be set before the call. It changes
// neither and can be repeated freely.
void CDlgMove::ApplyDisplayRules()
{
    m_paths[m_path]->setChecked(true);
    m_kinds[m_kind]->setChecked(true);

    // Disabling a radio leaves its check mark alone, so a stored linear or circular move still
    // opens as such where the user may not choose that path.
    const bool noLinear = m_systemType == 36 || m_systemType == 236;
    m_paths[Linear]->setEnabled(m_userLevel >= 2 && !noLinear);
    m_paths[Circular]->setEnabled(m_userLevel >= 2 && !noLinear);
    // Metric speed only where a command exists for it.
    const bool metricPath =
        m_systemType == 100 ? m_path == Linear || m_path == Circular : m_path == Linear;
    m_kinds[MetricSpeed]->setEnabled(metricPath);
    if (m_userLevel < 2)
        m_kinds[Duration]->setEnabled(false);
    else if (m_systemType != 100)
        m_kinds[Duration]->setEnabled(true);

    m_viaLabel->setVisible(UsesVia(m_path));
    m_via->setVisible(UsesVia(m_path));
    m_speed->setVisible(m_kind == Speed);
    m_metricSpeed->setVisible(m_kind == MetricSpeed);
    m_duration->setVisible(m_kind == Duration);
}

// All checks come before the first write, so a refused entry leaves the line untouched.
bool CDlgMove::OnOK()
{
    const std::string target = RemoveSpaces(dlgkit::Text(m_target));
    if (target.empty()) {
        ShowCheckMessage("ApplicationStrings", "UndefPoint");
        return false;
    }
    std::string value;
    if (m_kind == Speed) {
        value = RemoveSpaces(dlgkit::Text(m_speed));
        if (value.empty()) {
            ShowCheckMessage("GoPosDialog", "UndefSpeed");
            return false;
        }
        const long long number = LeadingNumber(value);
        // The limits 1 to 99 hold for plain numbers: 0 and 100 are refused. A name reads as 0 but
        // is not all digits, so it passes; -5 is refused by its sign.
        if ((AllDigits(value) && (number < 1 || number > 99)) || number < 0) {
            ShowCheckMessage("GoPosDialog", "ImpropSpeed");
            return false;
        }
    } else if (m_kind == MetricSpeed) {
        value = RemoveSpaces(dlgkit::Text(m_metricSpeed));
        if (value.empty()) {
            ShowCheckMessage("GoPosDialog", "UndefSpeed");
            return false;
        }
    } else if (m_kind == Duration) {
        value = RemoveSpaces(dlgkit::Text(m_duration));
        if (value.empty()) {
            ShowCheckMessage("GoPosDialog", "UndefTime");
            return false;
        }
        const long long number = LeadingNumber(value);
        // Zero is refused when written in digits alone. 0.5 also reads as 0 here, but its point
        // lets it pass.
        if ((AllDigits(value) && number == 0) || number < 0) {
            ShowCheckMessage("ApplicationErrors", "InvalMoveDur");
            return false;
        }
    }
    const int code = CodeOf(m_path, m_kind);
    if (code < 0)
        return false;

    ProgramLine &line = *Copy();
    line.code = int16_t(code);
    WriteParameter(line, 0, target, Short32);
    // next ends as the number of parameters written and becomes the count: 1 for Joint with Fast,
    // 3 for Circular with Speed.
    int next = 1;
    if (UsesVia(m_path))
        WriteParameter(line, next++, RemoveSpaces(dlgkit::Text(m_via)), Short32);
    if (m_kind != Fast)
        WriteParameter(line, next++, value, Short32);
    line.count = uint8_t(next);
    // Covers every parameter slot, not just the counted ones.
    for (int n = 0; n < ProgramLine::kMaxParameters; ++n)
        line.SetParameter(n, RemoveSpaces(line.Parameter(n)));
    return true;
}
