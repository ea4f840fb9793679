#include "operation/DlgTeachOnePos.h"

#include "operation/DlgEditPosition.h"
#include "operation/OperationDriver.h"
#include "operation/OperationTexts.h"

#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"
#include "platform/ui/ModalWatch.h"
#include "platform/ui/TypedValidator.h"

#include <algorithm>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <climits>
#include <cmath>
#include <cstdio>

using operation::Text;

namespace {

constexpr int kEditIds[6] = {1139, 1140, 1141, 1142, 1143, 1144};
const char *const kLabels[6] = {"X (mm)", "Y (mm)", "Z (mm)", "Rx (deg)", "Ry (deg)", "Rz (deg)"};

using platform::typed::Fault;

} // namespace

CDlgTeachOnePos::CDlgTeachOnePos(OperationDriver &driver, CDlgEditPosition &panel, QWidget *parent)
    : QWidget(parent, Qt::Tool)
    , m_driver(driver)
    , m_panel(panel)
{
    setWindowTitle(QStringLiteral("Teach Position"));
    // It teaches into the open project's points: no hand-over may open
    // another project under it.
    setProperty(platform::ui::kCountsAsModal, true);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Position number"), this), 0, 0);
    m_numberEdit = new QLineEdit(this);
    m_numberEdit->setProperty("controlId", 1145);
    m_numberEdit->setValidator(new platform::ui::TypedValidator(
        platform::ui::TypedValidator::Kind::Integer, false, 5, m_numberEdit));
    grid->addWidget(m_numberEdit, 0, 1);
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(kLabels[i]), this), 1 + i % 3,
                        i < 3 ? 0 : 2);
        m_edits[i] = new QLineEdit(QStringLiteral("0"), this);
        m_edits[i]->setMaxLength(7);
        m_edits[i]->setProperty("controlId", kEditIds[i]);
        m_texts[i] = QStringLiteral("0");
        grid->addWidget(m_edits[i], 1 + i % 3, i < 3 ? 1 : 3);
        connect(m_edits[i], &QLineEdit::textEdited, this, [this, i] { OnCoordinateChange(i); });
    }
    connect(m_numberEdit, &QLineEdit::textEdited, this, [this] { OnNumberChange(); });
    auto *buttons = new QHBoxLayout;
    const auto button = [&](int id, const char *text, void (CDlgTeachOnePos::*slot)()) {
        auto *b = new QPushButton(QString::fromLatin1(text), this);
        b->setProperty("controlId", id);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    button(1549, "Save", &CDlgTeachOnePos::OnSave)->setDefault(true);
    button(1548, "Cancel", &CDlgTeachOnePos::OnCancelButton);
    button(1550, "Clear", &CDlgTeachOnePos::OnClear);
    grid->addLayout(buttons, 4, 0, 1, 4);
}

void CDlgTeachOnePos::SetPositionNumber(int number)
{
    char caption[64];
    std::snprintf(caption, sizeof caption, "Teach Position #%d", number);
    setWindowTitle(QString::fromLatin1(caption));
    m_number = number;
    m_numberEdit->setText(QString::number(number));
}

void CDlgTeachOnePos::SetValues(const int32_t (&values)[8], bool robotValues)
{
    m_robotValues = robotValues;
    char text[32];
    for (int i = 0; i < 6; ++i) {
        m_values[i] = robotValues ? values[i] / 1000.0 : 0.0;
        std::snprintf(text, sizeof text, "%0.2f", m_values[i]);
        m_texts[i] = QString::fromLatin1(text);
        m_edits[i]->setText(m_texts[i]);
    }
}

void CDlgTeachOnePos::OnCoordinateChange(int index)
{
    if (index < 0 || index > 5)
        return;
    const QString copy = m_texts[index];
    const QString text = m_edits[index]->text();
    // Read as Save teaches it: digits of any script count as their values,
    // and a text the reading refuses never stays in the field.
    const platform::typed::Decimal typed =
        platform::typed::ReadDecimal(text, -kLargestValue, kLargestValue);
    // Empty, a sign or a point alone: the typing goes on, the value stays.
    const bool unfinished =
        typed.fault == Fault::Empty || (typed.fault == Fault::NotANumber && typed.letter.isEmpty());
    if (!typed.ok() && typed.fault != Fault::OutOfRange && !unfinished) {
        m_edits[index]->setText(copy);
        return;
    }
    m_texts[index] = text;
    if (!unfinished)
        m_values[index] = typed.value; // Save refuses one out of range
}

void CDlgTeachOnePos::OnNumberChange()
{
    ConfigData config;
    if (!m_driver.GetConfig(config)) {
        operation::Box(Text("ApplicationStrings", "InvalPosNum"), operation::Icon::Error);
        return;
    }
    const platform::typed::Integer typed =
        platform::typed::ReadInteger(m_numberEdit->text(), LLONG_MIN, LLONG_MAX);
    const long long number = typed.ok() ? typed.value : 0;
    if (number == 0) {
        m_numberEdit->setText(QString::number(m_number));
        return;
    }
    // The vectors hold the numbers 1 to their dimension, as the Teach Panel
    // reads them.
    const long dimension = std::min<long>(config.sizeA, config.sizeB);
    if (number > dimension) {
        operation::Box(operation::FormatInts("ApplicationStrings", "Maximal Point Number Is %d",
                                             int(dimension + 1)),
                       operation::Icon::Error);
        m_numberEdit->setText(QString::number(m_number));
        // Selected, the next key typed replaces the number: appended to it,
        // it would make another number too large and another box for the
        // same typing.
        m_numberEdit->selectAll();
        return;
    }
    char caption[64];
    std::snprintf(caption, sizeof caption, "Teach Point #%lld", number);
    setWindowTitle(QString::fromLatin1(caption));
    m_number = int(number);
}

void CDlgTeachOnePos::OnSave()
{
    int32_t values[6];
    for (int i = 0; i < 6; ++i) {
        // A field erased or left as a sign or a point alone still holds its
        // last value: refuse it rather than teach what the field no longer shows.
        const platform::typed::Decimal typed =
            platform::typed::ReadDecimal(m_edits[i]->text(), -kLargestValue, kLargestValue);
        if (typed.fault == Fault::Empty || typed.fault == Fault::NotANumber) {
            operation::Box(platform::typed::Why(typed, kLabels[i], -kLargestValue, kLargestValue),
                           operation::Icon::Error);
            m_edits[i]->setFocus();
            return;
        }
        // Beyond this the thousandths leave the driver's 32-bit range.
        if (!(std::fabs(m_values[i]) <= kLargestValue)) {
            operation::Box(Text("ApplicationStrings", "TeachValueRange"), operation::Icon::Error);
            m_edits[i]->setFocus();
            return;
        }
        values[i] = int32_t(std::trunc(m_values[i] * 1000.0));
    }
    if (!m_panel.AcceptPositionNumber(m_number))
        return; // told why; the number can be changed
    if (!m_driver.Teach("LDRXA", int16_t(m_number), values, 6, 0))
        return; // the driver reported why; the values stay for another try
    m_closing = true;
    m_panel.OnTeachDialogClosed(true, m_number);
}

void CDlgTeachOnePos::OnCancelButton()
{
    m_closing = true;
    m_panel.OnTeachDialogClosed(false, -1);
}

void CDlgTeachOnePos::OnClear()
{
    for (int i = 0; i < 6; ++i) {
        m_values[i] = 0;
        m_texts[i] = QStringLiteral("0.00");
        m_edits[i]->setText(m_texts[i]);
    }
}

void CDlgTeachOnePos::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    event->ignore();
    OnCancelButton();
}

void CDlgTeachOnePos::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnSave();
        return;
    }
    QWidget::keyPressEvent(event);
}
