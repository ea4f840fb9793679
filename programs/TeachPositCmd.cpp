/*
 * Edits a program line that teaches a point: the constructor shows the line's copy, and OnOK
 * writes it back as code 81 (joints, absolute), 82 (joints, relative), 83 (XYZ, absolute) or 84
 * (XYZ, relative). Choosing or typing a point looks it up and sets the radio buttons and the base
 * to suit, but leaves the five values alone; those are fetched only by OnGetPosition. Lookups go
 * through one point source shared by all these dialogs.
 */
#include "programs/TeachPositCmd.h"

#include "driver/ZR700.h"
#include "platform/core/Cp1252.h"
#include "programs/DlgKit.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <optional>

namespace {

const TeachPointSource kDriverPoints;
const TeachPointSource *g_pointSource = &kDriverPoints;

// Kinds of a stored point that are not relative to another point.
bool IsAbsoluteKind(int32_t kind) { return kind == 0 || kind == -32766 || kind == -32765; }
// Relative to wherever the robot stands.
bool IsCurrentKind(int32_t kind) { return kind == -32767 || kind == 32767; }

// The whole text as a point number; none when it is not a number or does not
// fit a point number (a bigger value would silently name another point).
std::optional<int16_t> PointNumber(const std::string &text)
{
    size_t begin = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos)
        return std::nullopt;
    const std::string number = text.substr(begin, end - begin + 1);
    char *stop = nullptr;
    const long long value = std::strtoll(number.c_str(), &stop, 10);
    // "12a" fails because the number stops before the end, and 40000 fails by the range: the cast
    // would turn it into point -25536.
    if (stop == number.c_str() || *stop != '\0' || value < INT16_MIN || value > INT16_MAX)
        return std::nullopt;
    return int16_t(value);
}

std::string Text(const char *key)
{
    return g_iniService ? g_iniService->GetText("TeachPosCmdDialog", key).substr(0, 160) : key;
}

} // namespace

int TeachPointSource::isPointExist(const char *vector, int16_t point) const
{
    return ::IsPointExist(vector, point);
}

int TeachPointSource::getPointInfo(const char *vector, int16_t point, int32_t (*joints)[8],
                                   int32_t (*xyz)[8], int32_t *kind) const
{
    // The driver call wants room for the encoder values too; the dialog has no use for them and
    // drops them.
    int32_t encoders[8] = {};
    return ::GetPointInfo(vector, point, &encoders, joints, xyz, kind);
}

void CTeachPositCmd::SetPointSource(const TeachPointSource *source)
{
    // The source is not owned and has to outlive its use by the dialogs; null brings the driver
    // back.
    g_pointSource = source ? source : &kDriverPoints;
}

CTeachPositCmd::CTeachPositCmd(ProgramLine *copy, QWidget *parent, ProgramServices *services)
    : CommandDialog(copy, parent)
    , m_systemType(g_iniService ? g_iniService->GetSystemType() : 0)
{
    m_position = dlgkit::Combo(this, IdPosition, true, true);
    m_base = dlgkit::Combo(this, IdBase, true, true);
    for (QComboBox *list : {m_position, m_base}) {
        TakesNumbers(list);
        LimitTo(list, Short32);
        list->setMinimumWidth(110);
    }
    auto *positions = new QGridLayout;
    positions->addWidget(dlgkit::Label(this, IdPositionLabel), 0, 0);
    positions->addWidget(m_position, 0, 1);

    // Qt makes radio buttons with the same parent exclude each other, so each pair gets a group
    // box of its own; with one parent, choosing XYZ would clear Absolute.
    auto *placement = new QGroupBox(this);
    auto *placementLayout = new QHBoxLayout(placement);
    m_absolute = dlgkit::Radio(placement, IdAbsolute);
    m_relative = dlgkit::Radio(placement, IdRelative);
    placementLayout->addWidget(m_absolute);
    placementLayout->addWidget(m_relative);
    placementLayout->addWidget(m_base, 1);

    auto *kind = new QGroupBox(this);
    auto *kindLayout = new QHBoxLayout(kind);
    m_xyz = dlgkit::Radio(kind, IdXYZ);
    m_joints = dlgkit::Radio(kind, IdJoints);
    kindLayout->addWidget(m_xyz);
    kindLayout->addWidget(m_joints);
    kindLayout->addStretch();

    auto *values = new QGridLayout;
    for (int n = 0; n < 5; ++n) {
        m_labels[n] = dlgkit::Label(this, kLabelIds[n]);
        m_values[n] = dlgkit::Edit(this, kValueIds[n], true);
        LimitTo(m_values[n], Short32);
        TakesNumbers(m_values[n]);
        values->addWidget(m_labels[n], n, 0);
        values->addWidget(m_values[n], n, 1);
    }
    auto *getPos = dlgkit::Button(this, IdGetPos);
    auto *clear = dlgkit::Button(this, IdClear);
    auto *valueButtons = new QVBoxLayout;
    valueButtons->addWidget(getPos);
    valueButtons->addWidget(clear);
    valueButtons->addStretch();
    auto *valueRow = new QHBoxLayout;
    valueRow->addLayout(values, 1);
    valueRow->addLayout(valueButtons);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(positions);
    layout->addWidget(placement);
    layout->addWidget(kind);
    layout->addLayout(valueRow);
    // Cancel keeps the usual id 2 for its text, not the id of its own.
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {{IdPositionLabel, "PosNum"}, {IdAbsolute, "Absolute"},
                                             {IdRelative, "Relative"},    {IdXYZ, "XYZ"},
                                             {IdJoints, "Joint"},         {IdGetPos, "GetPos"},
                                             {IdClear, "Clear"},          {0, nullptr}};
    SetTexts("TeachPosCmdDialog", kTexts);

    std::vector<std::string> numbers;
    if (services)
        numbers = PositionNumbers(services->Host(), "LDRXA");
    dlgkit::Fill(m_position, numbers);
    // The base list offers the robot's current place first, then the points.
    dlgkit::Fill(m_base, numbers);
    const std::string current =
        g_iniService ? g_iniService->GetText("ApplicationStrings", "Current") : "Current";
    // Has to stay at index 0, ahead of the points: OnPositionChanged selects index 0 for a point
    // relative to the current place.
    m_base->insertItem(0, platform::FromCp1252(current).toUpper());
    m_position->setCurrentIndex(-1);
    m_base->setCurrentIndex(-1);

    // Only hidden: OnOK still writes all five values, so the line keeps the same parameter layout
    // on these systems.
    if (m_systemType == 36 || m_systemType == 236 || m_systemType == 141) {
        m_labels[3]->hide();
        m_values[3]->hide();
    }

    const ProgramLine &line = *Copy();
    // Any code other than 82, 83 and 84 opens as absolute joints. The buttons are set before
    // SetLabels, which reads them.
    const bool relative = line.code == 82 || line.code == 84;
    (line.code == 83 || line.code == 84 ? m_xyz : m_joints)->setChecked(true);
    (relative ? m_relative : m_absolute)->setChecked(true);
    ShowBase(relative);
    SetLabels();
    const bool hasParameters = line.count > 0;
    if (relative && hasParameters)
        dlgkit::SetText(m_base, line.Parameter(1));
    // Parameter 0 is the point. An absolute line has its values in 1 to 5; a relative line has the
    // base in 1 and the values in 2 to 6. A line without parameters shows zeros and no point.
    const int first = relative ? 2 : 1;
    for (int n = 0; n < 5; ++n)
        dlgkit::SetText(m_values[n], hasParameters ? line.Parameter(first + n) : std::string("0"));
    if (hasParameters)
        dlgkit::SetText(m_position, line.Parameter(0));

    // setChecked does not emit clicked, so the handlers can set the buttons themselves without
    // setting each other off.
    connect(m_absolute, &QRadioButton::clicked, this, &CTeachPositCmd::OnAbsolute);
    connect(m_relative, &QRadioButton::clicked, this, &CTeachPositCmd::OnRelative);
    connect(m_xyz, &QRadioButton::clicked, this, [this] { OnCoordinateKind(true); });
    connect(m_joints, &QRadioButton::clicked, this, [this] { OnCoordinateKind(false); });
    connect(getPos, &QPushButton::clicked, this, &CTeachPositCmd::OnGetPosition);
    connect(clear, &QPushButton::clicked, this, &CTeachPositCmd::OnClear);
    // Only what the user chooses or types looks the point up, not the
    // line's own position shown above.
    connect(m_position, &QComboBox::activated, this, &CTeachPositCmd::OnPositionChanged);
    connect(m_position->lineEdit(), &QLineEdit::textEdited, this,
            &CTeachPositCmd::OnPositionChanged);
    m_position->setFocus();
}

void CTeachPositCmd::SetLabels()
{
    // For joints, systems 36 and 236 take the MM texts for the first three values and 141 for the
    // third alone. The texts depend on the checked button, so this has to run again after each
    // change of it.
    const bool linear = m_systemType == 36 || m_systemType == 236;
    const bool linearElbow = linear || m_systemType == 141;
    const char *keys[5];
    if (m_xyz->isChecked()) {
        keys[0] = "X";
        keys[1] = "Y";
        keys[2] = "Z";
    } else {
        keys[0] = linear ? "BaseMM" : "BaseDEG";
        keys[1] = linear ? "ShoulderMM" : "ShoulderDEG";
        keys[2] = linearElbow ? "ElbowMM" : "ElbowDEG";
    }
    keys[3] = "Pitch";
    keys[4] = linear ? "Theta" : "Roll";
    for (int n = 0; n < 5; ++n)
        m_labels[n]->setText(platform::FromCp1252(Text(keys[n])));
}

// The hidden base keeps its text, which comes back with Relative; OnOK uses it for a relative line
// only.
void CTeachPositCmd::ShowBase(bool relative) { m_base->setVisible(relative); }

void CTeachPositCmd::OnAbsolute()
{
    if (m_absolute->isChecked())
        ShowBase(false);
}

void CTeachPositCmd::OnRelative() { ShowBase(true); }

void CTeachPositCmd::OnCoordinateKind(bool xyz)
{
    (xyz ? m_xyz : m_joints)->setChecked(true);
    SetLabels();
}

void CTeachPositCmd::OnPositionChanged()
{
    // Runs at each keystroke, so text that is no number yet is normal: strtol gives 0 for it and
    // the dialog stays as it is, without a message.
    const long n = std::strtol(dlgkit::Text(m_position).c_str(), nullptr, 10);
    if (n == 0 || n < INT16_MIN || n > INT16_MAX)
        return;
    int32_t joints[8] = {};
    int32_t xyz[8] = {};
    int32_t kind = 0;
    if (!g_pointSource->getPointInfo("LDRXA", int16_t(n), &joints, &xyz, &kind))
        return;
    // The kind carries base and coordinates in one number: 12 is relative to point 12 in joints,
    // -12 relative to point 12 in XYZ, 0 absolute in joints, -32766 absolute in XYZ, and 32767
    // relative to the current place in joints.
    if (IsAbsoluteKind(kind)) {
        m_absolute->setChecked(true);
        ShowBase(false);
    } else {
        m_relative->setChecked(true);
        ShowBase(true);
        int at = 0;
        if (!IsCurrentKind(kind)) {
            const int found = m_base->findText(QString::number(std::abs(kind)),
                                               Qt::MatchFixedString | Qt::MatchCaseSensitive);
            at = std::max(found, 0);
        }
        m_base->setCurrentIndex(at);
    }
    OnCoordinateKind(kind < 0);
}

void CTeachPositCmd::ErrorBox(const char *key)
{
    const std::string text = g_iniService ? g_iniService->GetText("ApplicationStrings", key) : key;
    const std::string title = g_iniService ? g_iniService->GetApplicationName() : "";
    AppMessageBox(text, title, BoxIcon::Stop);
}

void CTeachPositCmd::OnGetPosition()
{
    // Each check returns before a value field changes, so a failure leaves the shown values as
    // they were.
    const std::optional<int16_t> point = PointNumber(dlgkit::Text(m_position));
    if (!point || *point == 0) {
        ErrorBox("UndefPosNum");
        return;
    }
    if (!g_pointSource->isPointExist("LDRXA", *point)) {
        ErrorBox("InvalPosNum");
        return;
    }
    int32_t joints[8] = {};
    int32_t xyz[8] = {};
    int32_t kind = 0;
    if (!g_pointSource->getPointInfo("LDRXA", *point, &joints, &xyz, &kind)) {
        ErrorBox("UndefPosNum");
        return;
    }
    // The button decides which values are fetched, not the kind the point was stored with: an
    // absolute XYZ point also gives joints, while kind -12 with the joints button checked is
    // refused.
    const bool wantJoints = m_joints->isChecked();
    // A point relative in XYZ has no joint values of its own.
    if (wantJoints && kind < 0 && kind != -32766 && kind != -32765) {
        ErrorBox("InvalOper");
        return;
    }
    // The division below cuts toward zero: 12345 becomes 1234 and -12345 becomes -1234. Only the
    // first five of the eight values have a field.
    const int32_t *values = wantJoints ? joints : xyz;
    // The driver keeps thousandths; programs carry hundredths.
    for (int n = 0; n < 5; ++n)
        m_values[n]->setText(QString::number(values[n] / 10));
}

void CTeachPositCmd::OnClear()
{
    for (QLineEdit *value : m_values)
        value->setText("0");
}

bool CTeachPositCmd::OnOK()
{
    const std::string position = RemoveSpaces(dlgkit::Text(m_position));
    const std::string base = RemoveSpaces(dlgkit::Text(m_base));
    const bool relative = m_relative->isChecked();
    // Checked before the first write, so a refusal leaves the line's copy untouched.
    if (position.empty() || (relative && base.empty())) {
        ShowCheckMessage("ApplicationStrings", "UndefPosNum");
        return false;
    }
    ProgramLine &line = *Copy();
    const bool xyz = m_xyz->isChecked();
    line.code = int16_t(xyz ? (relative ? 84 : 83) : (relative ? 82 : 81));
    WriteParameter(line, 0, position, Short32);
    // Counts the parameters as they are written, in the order the constructor reads them: an
    // absolute line ends with 6, a relative one with 7.
    int next = 1;
    if (relative)
        WriteParameter(line, next++, base, Short32);
    for (QLineEdit *value : m_values)
        WriteParameter(line, next++, RemoveSpaces(dlgkit::Text(value)), Short32);
    // A line changed from relative to absolute drops from 7 to 6 here, so its old last value no
    // longer counts.
    line.count = uint8_t(next);
    return true;
}
