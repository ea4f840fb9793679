/*
 * Edits a transfer between a program variable and a controller variable. The radio buttons choose
 * between code 203, which sets the controller variable, and 204, which reads it. That choice also
 * decides the wording of the name label and the order of the three parameters, which the
 * constructor and OnOK must treat alike. The type is stored as its position in the combo box, and
 * TypeIndex turns the stored text back into a position.
 */
#include "programs/DlgYaskawaJob.h"

#include "platform/core/Cp1252.h"
#include "programs/ProgramServices.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

constexpr char kSection[] = "VarInterchageDialog";
constexpr int16_t kSetControllerVariable = 203;
constexpr int16_t kGetControllerVariable = 204;

// A stored type index, or -1 for a text that is none.
int TypeIndex(const std::string &text, int types)
{
    // Without this check strtol would return 0 for an empty text and stop at its end, and a
    // missing type would pass for the first entry.
    if (text.empty())
        return -1;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number within the list. With three types "2" gives 2, while "3",
    // "-1" and "1A" give -1.
    if (*end != '\0' || value < 0 || value >= types)
        return -1;
    return int(value);
}

} // namespace

void CDlgVarInterchage::RegisterDialogs()
{
    ProgramServices::RegisterDialog(
        "CDlgVarInterchage", [](ProgramLine *copy, QWidget *parent, const CommandDialogContext &) {
            return std::unique_ptr<CommandDialog>(new CDlgVarInterchage(copy, parent));
        });
}

CDlgVarInterchage::CDlgVarInterchage(ProgramLine *copy, QWidget *parent)
    : CommandDialog(copy, parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(this);
    auto *radios = new QVBoxLayout(group);
    m_fromController = dlgkit::Radio(group, IdVariableFromController);
    m_toController = dlgkit::Radio(group, IdControllerVariable);
    radios->addWidget(m_fromController);
    radios->addWidget(m_toController);
    // Only the button that is switched on refreshes the label, so one change of direction causes
    // one update.
    for (QRadioButton *radio : {m_fromController, m_toController})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                UpdateLabels();
        });
    layout->addWidget(group);

    auto *grid = new QGridLayout;
    m_nameLabel = dlgkit::Label(this, IdNameLabel);
    m_name = dlgkit::Edit(this, IdName, true);
    QLabel *numberLabel = dlgkit::Label(this, IdNumberLabel);
    m_number = dlgkit::Edit(this, IdNumber, true);
    TakesNumbers(m_number);
    QLabel *typeLabel = dlgkit::Label(this, IdTypeLabel);
    m_type = dlgkit::Combo(this, IdType, false, false);
    for (QLineEdit *edit : {m_name, m_number})
        LimitTo(edit, Short32);
    m_name->setMinimumWidth(220);
    m_nameLabel->setBuddy(m_name);
    numberLabel->setBuddy(m_number);
    typeLabel->setBuddy(m_type);
    grid->addWidget(m_nameLabel, 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(numberLabel, 1, 0);
    grid->addWidget(m_number, 1, 1);
    grid->addWidget(typeLabel, 2, 0);
    grid->addWidget(m_type, 2, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    dlgkit::AddOkCancel(this, layout);

    static const DialogTextEntry kTexts[] = {{IdVariableFromController, "RadioBut_SetKSTRVar"},
                                             {IdControllerVariable, "RadioBut_SetNXC100Var"},
                                             {IdNumberLabel, "NXC100VarName"},
                                             {IdTypeLabel, "NXC100VarType"},
                                             {0, nullptr}};
    SetTexts(kSection, kTexts);
    // The position of an entry is what gets stored, so reordering this list would change the type
    // of existing lines. Nothing is selected at first, which lets a new line show that no type has
    // been chosen.
    dlgkit::Fill(m_type, {dlgkit::LanguageText(kSection, "Byte"),
                          dlgkit::LanguageText(kSection, "Integer"),
                          dlgkit::LanguageText(kSection, "DoubleInteger")});
    m_type->setCurrentIndex(-1);

    // Any code other than 203 selects reading from the controller, and so does a missing line.
    const int16_t code = copy ? copy->code : kGetControllerVariable;
    (code == kSetControllerVariable ? m_toController : m_fromController)->setChecked(true);
    if (copy && copy->count > 0) {
        // For 203 the order is number, type, name; for 204 it is name, number, type. The name is
        // thus parameter 2 when setting and parameter 0 when reading.
        const bool set = code == kSetControllerVariable;
        dlgkit::SetText(m_name, copy->Parameter(set ? 2 : 0));
        dlgkit::SetText(m_number, copy->Parameter(set ? 0 : 1));
        m_type->setCurrentIndex(TypeIndex(copy->Parameter(set ? 1 : 2), m_type->count()));
    }
    UpdateLabels();
    m_name->setFocus();
}

void CDlgVarInterchage::showEvent(QShowEvent *event)
{
    CommandDialog::showEvent(event);
    // Centred over the main window (or the screen) and in front.
    const QWidget *owner = parentWidget();
    const QRect area = owner ? owner->frameGeometry()
                             : (QGuiApplication::primaryScreen()
                                    ? QGuiApplication::primaryScreen()->availableGeometry()
                                    : QRect());
    // The rectangle is invalid only if there is neither an owner nor a screen, and then the dialog
    // stays where it is. For an area of 1920 by 1080 at 0,0 the centre is 959,539; a dialog of 400
    // by 300 has its own centre at 199,149 and is moved to 760,390.
    if (area.isValid())
        move(area.center() - rect().center());
    raise();
    activateWindow();
}

int16_t CDlgVarInterchage::ChosenCode() const
{
    return m_toController->isChecked() ? kSetControllerVariable : kGetControllerVariable;
}

void CDlgVarInterchage::UpdateLabels()
{
    m_nameLabel->setText(platform::FromCp1252(dlgkit::LanguageText(
        kSection, ChosenCode() == kSetControllerVariable ? "KSTRVarNameConst" : "KSTRVarName")));
}

bool CDlgVarInterchage::OnOK()
{
    ProgramLine *line = Copy();
    if (!line)
        return true;
    const int16_t code = ChosenCode();
    const int index = m_type->currentIndex();
    // With no type chosen the index is -1 and the parameter text is empty, which TypeIndex reads
    // as no selection again.
    const std::string type = index >= 0 ? std::to_string(index) : std::string();
    line->code = code;
    // The branches write what the constructor reads for the same code. The code was set just
    // before, so code and parameter order change together.
    if (code == kSetControllerVariable) {
        WriteParameter(*line, 0, dlgkit::Text(m_number), Short32);
        WriteParameter(*line, 1, type, Short32);
        WriteParameter(*line, 2, dlgkit::Text(m_name), Short32);
    } else {
        WriteParameter(*line, 0, dlgkit::Text(m_name), Short32);
        WriteParameter(*line, 1, dlgkit::Text(m_number), Short32);
        WriteParameter(*line, 2, type, Short32);
    }
    line->count = 3;
    return true;
}
