#pragma once
// Small building blocks the command dialogs of this family share: controls
// tagged with the ids their language texts are bound to, and the text helpers
// between the dialogs' 8-bit parameters and Qt.
#include "platform/core/Cp1252.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <string>
#include <vector>

namespace dialog_parts {

template <class Widget>
Widget* Tagged(Widget* widget, int id)
{
    widget->setProperty("controlId", id);
    return widget;
}

inline QLabel* Label(QWidget* parent, int id) { return Tagged(new QLabel(parent), id); }
inline QLineEdit* Edit(QWidget* parent, int id) { return Tagged(new QLineEdit(parent), id); }
inline QRadioButton* Radio(QWidget* parent, int id)
{
    return Tagged(new QRadioButton(parent), id);
}
inline QPushButton* Button(QWidget* parent, int id)
{
    auto* button = Tagged(new QPushButton(parent), id);
    button->setAutoDefault(false);
    return button;
}
inline QComboBox* EditableList(QWidget* parent, int id)
{
    auto* combo = Tagged(new QComboBox(parent), id);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

inline QString ToQt(const std::string& text) { return platform::FromCp1252(text); }
inline std::string FromQt(const QString& text) { return platform::ToCp1252(text); }

inline void Fill(QComboBox* combo, const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries)
        combo->addItem(ToQt(entry));
}

// Shows text in an editable list: the entry that reads exactly so is chosen,
// otherwise the text stands typed in the edit part.
inline void ShowInList(QComboBox* combo, const std::string& text)
{
    const int at = combo->findText(ToQt(text), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(at);
    if (at < 0)
        combo->setEditText(ToQt(text));
}

inline std::string ListText(const QComboBox* combo) { return FromQt(combo->currentText()); }
inline std::string EditText(const QLineEdit* edit) { return FromQt(edit->text()); }

} // namespace dialog_parts
