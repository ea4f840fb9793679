/*
 * Builds a program view's find window and passes its searches on to the view. The constructor
 * creates the controls, labels them by their controlId and ties the state of the Find Next button
 * to the text field; SetSearch fills the fields in, and OnFindNext reads them back and calls the
 * view's Search. Cancel only hides the window, so its text and options are still there for a later
 * OnFindNext.
 */
#include "programs/FindDialog.h"

#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"
#include "programs/ProgramView.h"
#include "services/INIFileService.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CDlgFind::CDlgFind(CProgramView *view, QWidget *parent)
    : QDialog(parent, Qt::Dialog)
    , m_view(view)
{
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(this);
    label->setProperty("controlId", IdTextLabel);
    m_text = new QLineEdit(this);
    m_text->setProperty("controlId", IdText);
    // The label's "&" marks its key: Alt+N goes to the text field.
    label->setBuddy(m_text);
    row->addWidget(label);
    row->addWidget(m_text);
    layout->addLayout(row);
    m_matchCase = new QCheckBox(this);
    m_matchCase->setProperty("controlId", IdMatchCase);
    layout->addWidget(m_matchCase);
    auto *direction = new QGroupBox(this);
    direction->setProperty("controlId", IdDirection);
    auto *directionLayout = new QHBoxLayout(direction);
    // Radio buttons with the same parent exclude each other, so checking one here or in SetSearch
    // clears the other.
    m_up = new QRadioButton(direction);
    m_up->setProperty("controlId", IdUp);
    m_down = new QRadioButton(direction);
    m_down->setProperty("controlId", IdDown);
    directionLayout->addWidget(m_up);
    directionLayout->addWidget(m_down);
    layout->addWidget(direction);
    auto *buttons = new QHBoxLayout;
    m_findNext = new QPushButton(this);
    m_findNext->setProperty("controlId", IdFindNext);
    m_findNext->setDefault(true);
    auto *cancel = new QPushButton(this);
    cancel->setProperty("controlId", 2);
    buttons->addWidget(m_findNext);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    static const DialogTextEntry kTexts[] = {{IdTextLabel, "FindWhat"},
                                             {IdMatchCase, "MatchCase"},
                                             {IdDirection, "Direction"},
                                             {IdUp, "Up"},
                                             {IdDown, "Down"},
                                             {IdFindNext, "FindNext"},
                                             {0, nullptr}};
    if (g_iniService)
        g_iniService->SetDialogTexts(this, "FindDialog", kTexts);
    m_down->setChecked(true);
    // The field starts empty and textChanged reports changes only, so the first state is set by
    // hand.
    m_findNext->setEnabled(false);
    connect(m_text, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_findNext->setEnabled(!text.isEmpty()); });
    connect(m_findNext, &QPushButton::clicked, this, [this] {
        // Enter in the text field clicks the default button without moving the focus, so the focus
        // is moved explicitly.
        m_findNext->setFocus();
        OnFindNext();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
}

void CDlgFind::SetSearch(const QString &text, bool matchCase, bool down)
{
    m_text->setText(text);
    m_matchCase->setChecked(matchCase);
    (down ? m_down : m_up)->setChecked(true);
}

void CDlgFind::OnFindNext()
{
    if (!m_view)
        return;
    // The round trip below compares the whole text: "Ω" comes back as "?" and differs, while a
    // typed "?" comes back unchanged and is searched for.
    const QString typed = m_text->text();
    // The program file keeps Windows-1252: a letter outside it is in no line,
    // and must not be looked for as the '?' that stands in for it.
    if (platform::FromCp1252(platform::ToCp1252(typed)) != typed) {
        // A hidden view gets no message; the search ends here either way.
        if (m_view->isVisible())
            m_view->SayNotFound(platform::typed::Visible(typed));
        return;
    }
    m_view->Search(platform::ToCp1252(typed), m_matchCase->isChecked(), m_down->isChecked());
}
