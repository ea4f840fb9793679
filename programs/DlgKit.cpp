/*
 * Builds the controls of the command dialogs and moves text in and out of them. Outside the
 * controls text is held as code page 1252 bytes and inside as QString, so Text, SetText and Fill
 * convert at that border. The controls get a Qt parent, which owns them. Language texts, message
 * titles and the configuration come from services that may be absent, and each helper has a
 * fallback for that.
 */
#include "programs/DlgKit.h"

#include "platform/core/Cp1252.h"
#include "programs/ProgramHost.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cctype>

namespace dlgkit {

QLabel *Label(QWidget *parent, int id) { return Tagged(new QLabel(parent), id); }

QLineEdit *Edit(QWidget *parent, int id, bool upperCase)
{
    auto *edit = Tagged(new QLineEdit(parent), id);
    if (upperCase)
        CommandDialog::MakeUpperCase(edit);
    return edit;
}

QComboBox *Combo(QWidget *parent, int id, bool editable, bool upperCase)
{
    auto *combo = Tagged(new QComboBox(parent), id);
    combo->setEditable(editable);
    // A fixed list has no edit line, so upperCase is ignored for it.
    if (editable) {
        // Typed entries stay in the field; they are not added to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        if (upperCase)
            CommandDialog::MakeUpperCase(combo);
    }
    return combo;
}

QRadioButton *Radio(QWidget *parent, int id) { return Tagged(new QRadioButton(parent), id); }

QPushButton *Button(QWidget *parent, int id)
{
    auto *button = Tagged(new QPushButton(parent), id);
    // In a dialog Qt makes push buttons auto-default, and Enter would then press this one instead
    // of OK when it has the focus.
    button->setAutoDefault(false);
    return button;
}

QHBoxLayout *AddOkCancel(QDialog *dialog, QBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *ok = Tagged(new QPushButton(dialog), 1);
    ok->setText("OK");
    ok->setDefault(true);
    auto *cancel = Tagged(new QPushButton(dialog), 2);
    cancel->setText("Cancel");
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    // accept() is virtual, so a dialog that overrides it can check its fields before closing.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

std::string Text(const QLineEdit *edit)
{
    // A null control reads as an empty text.
    return edit ? platform::ToCp1252(edit->text()) : std::string();
}

std::string Text(const QComboBox *combo)
{
    return combo ? platform::ToCp1252(combo->currentText()) : std::string();
}

void SetText(QLineEdit *edit, const std::string &text)
{
    if (!edit)
        return;
    // A line made elsewhere may hold more than the field takes: it is shown
    // whole, and OK refuses it rather than store it cut.
    const QString qtext = platform::FromCp1252(text);
    CommandDialog::MakeRoom(edit, qtext.size());
    edit->setText(qtext);
}

void SetText(QComboBox *combo, const std::string &text)
{
    if (!combo)
        return;
    const QString qtext = platform::FromCp1252(text);
    const int index = combo->findText(qtext, Qt::MatchExactly);
    // The index is -1 for a text not in the list, which clears the selection. The edit text must
    // be set afterwards, because changing the index replaces it: "12" in a list of "1" and "2"
    // selects nothing yet is shown.
    combo->setCurrentIndex(index);
    if (combo->isEditable()) {
        CommandDialog::MakeRoom(combo->lineEdit(), qtext.size());
        combo->setEditText(qtext);
    }
}

void Fill(QComboBox *combo, const std::vector<std::string> &entries)
{
    // Clearing also empties an editable field, so fill the list before calling SetText.
    combo->clear();
    for (const std::string &entry : entries)
        combo->addItem(platform::FromCp1252(entry));
}

std::string Upper(std::string text) { return platform::UpperCase1252(std::move(text)); }

std::string LanguageText(const char *section, const char *key)
{
    // Without the service the key itself is shown, for example "InputNumber".
    return g_iniService ? g_iniService->GetText(section, key) : std::string(key);
}

void ShowMessage(const std::string &text)
{
    AppMessageBox(text, g_iniService ? g_iniService->GetApplicationName() : std::string(),
                  BoxIcon::None);
}

bool ReadConfig(const DialogEnvironment &env, ConfigData &config)
{
    // False with no host or when the host fails; callers then go on with an empty list of inputs.
    return env.host && env.host->getConfig(config);
}

} // namespace dlgkit
