/*
 * Shows two check boxes that edit two integer switches held by the dialog. The caller sets the
 * switches before showing it; showEvent copies them into the boxes, and accept copies the boxes
 * back. Ticking the advanced box asks for confirmation at once, through the callback given to the
 * constructor, not when OK is pressed.
 */
#include "operation/WorkspaceAdvOptions.h"

#include "platform/core/Cp1252.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

CDlgAdvOptions::CDlgAdvOptions(std::function<std::string(const char *, const char *)> text,
                               std::function<bool(const std::string &)> ask, QWidget *parent)
    : QDialog(parent)
    , m_text(std::move(text))
    , m_ask(std::move(ask))
{
    // An answer that is empty or just the key itself counts as missing, and the built-in English
    // text is used.
    auto T = [this](const char *key, const char *fallback) {
        const std::string value = m_text("AdvOptions", key);
        return value.empty() || value == key ? QString::fromLatin1(fallback)
                                             : platform::FromCp1252(value);
    };
    setWindowTitle(T("Caption", "Advanced Options"));
    auto *layout = new QVBoxLayout(this);
    m_advanced = new QCheckBox(T("AdvCmnds", "Advanced Commands"), this);
    m_vision = new QCheckBox(T("GlinmarkCmnds", "Glinmark Commands"), this);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    layout->addWidget(m_advanced);
    layout->addWidget(m_vision);
    layout->addWidget(ok);
    // Wide enough that the window manager shows the whole caption beside its
    // title-bar buttons, not only the two check boxes.
    constexpr int kTitleBarButtons = 150; // [px] icon and the title bar's buttons
    setMinimumWidth(std::max(layout->sizeHint().width(),
                             fontMetrics().horizontalAdvance(windowTitle()) + kTitleBarButtons));
    connect(ok, &QPushButton::clicked, this, &CDlgAdvOptions::accept);
    connect(m_advanced, &QCheckBox::clicked, this, &CDlgAdvOptions::OnAdvancedClicked);
}

// setChecked does not emit clicked, so filling in a box that was already on raises no warning.
void CDlgAdvOptions::showEvent(QShowEvent *event)
{
    m_advanced->setChecked(m_advancedCommands != 0);
    m_vision->setChecked(m_visionCommands != 0);
    QDialog::showEvent(event);
}

void CDlgAdvOptions::OnAdvancedClicked()
{
    if (!m_advanced->isChecked())
        return;
    // The warning is stored as three texts; each is cut to 255 characters and they are joined
    // without a separator.
    const std::string warning = m_text("AdvOptions", "Warning1").substr(0, 255)
                                + m_text("AdvOptions", "Warning2").substr(0, 255)
                                + m_text("AdvOptions", "Warning3").substr(0, 255);
    if (!m_ask(warning))
        m_advanced->setChecked(false);
}

// The switches are written before the base class closes the dialog, so they are current when
// exec() returns. Leaving any other way keeps the old values.
void CDlgAdvOptions::accept()
{
    m_advancedCommands = m_advanced->isChecked() ? 1 : 0;
    m_visionCommands = m_vision->isChecked() ? 1 : 0;
    QDialog::accept();
}
