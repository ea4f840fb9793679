#pragma once
// Building blocks of the command dialogs: what they are told when they open,
// their controls (each tagged with its control id so that the language texts
// find it), the OK and Cancel row, and the texts and messages they show.
#include "driver/ZR700.h"
#include "programs/CommandDialog.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class ProgramHost;
class QBoxLayout;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// What a dialog reads of the application when it opens.
struct DialogEnvironment
{
    int16_t userLevel = 1;
    int16_t systemType = 0;
    int16_t rangeMM = 0;               // [mm] gripper opening range, for the Jaw dialog
    const ProgramHost *host = nullptr; // configuration and positions; null: none
};

namespace dlgkit {

// The system type whose dialogs hide the analog outputs and some functions.
constexpr int16_t kYaskawaArm = 100;

// Binds a control to the id its language text is looked up under.
template <class Widget>
Widget *Tagged(Widget *widget, int id)
{
    widget->setProperty("controlId", id);
    return widget;
}

QLabel *Label(QWidget *parent, int id);
QLineEdit *Edit(QWidget *parent, int id, bool upperCase);
// An editable list can be typed into; a drop-down list cannot.
QComboBox *Combo(QWidget *parent, int id, bool editable, bool upperCase);
QRadioButton *Radio(QWidget *parent, int id);
// A button beside the fields: Enter presses it only when it is made the default.
QPushButton *Button(QWidget *parent, int id);
// OK (id 1, the default button) and Cancel (id 2) at the bottom right. The
// row is returned so that a dialog can put a button of its own at the left.
QHBoxLayout *AddOkCancel(QDialog *dialog, QBoxLayout *layout);

std::string Text(const QLineEdit *edit);
std::string Text(const QComboBox *combo);
void SetText(QLineEdit *edit, const std::string &text);
// Shows text in an editable list: the matching entry when there is one.
void SetText(QComboBox *combo, const std::string &text);
void Fill(QComboBox *combo, const std::vector<std::string> &entries);

std::string Upper(std::string text);
// A language text; the key itself when the files lack it.
std::string LanguageText(const char *section, const char *key);
// A message box with the application's name as its caption.
void ShowMessage(const std::string &text);

// The driver's configuration; false when it cannot be read.
bool ReadConfig(const DialogEnvironment &env, ConfigData &config);

} // namespace dlgkit
