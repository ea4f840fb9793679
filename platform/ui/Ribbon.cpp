/*
 * Builds a command ribbon: a row with the application button, category tabs and extra buttons
 * above a host that shows the active category's panels. Buttons and menu entries are views of
 * actions owned by the command router: they copy state from the action's signals and send clicks
 * and hovers back by command id. Activating a category shows its page, lays it out in the host and
 * then checks its tab. On each layout the host has the category unfold its panels, measure them
 * and fold them from the right into drop-down buttons until they fit. The router is held by
 * reference throughout, so it must outlive the ribbon.
 */
#include "platform/ui/Ribbon.h"

#include "platform/ui/CommandRouter.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QShortcut>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace platform::ui {

namespace {

constexpr int kLargeIcon = 32;     // [px]
constexpr int kSmallIcon = 16;     // [px]
constexpr int kSmallPerColumn = 3; // small buttons stacked in one column
constexpr int kPanelHeight = 92;   // [px] buttons and caption
constexpr int kTabRowHeight = 26;  // [px]

// Reports hovering over a ribbon button to the router, as menus do for
// their actions, so the status bar shows the command's hint.
class HoverReporter : public QObject
{
public:
    HoverReporter(CommandRouter &router, int id, QObject *parent)
        : QObject(parent)
        , m_router(router)
        , m_id(id)
    {}
    // Id 0 on leaving tells the router that no command is under the pointer any more.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Enter)
            m_router.hover(m_id);
        else if (event->type() == QEvent::Leave)
            m_router.hover(0);
        // The event is only observed: returning true would keep it from the button, which needs it
        // for its own hover drawing.
        return false;
    }

private:
    CommandRouter &m_router;
    int m_id;
};

// A ribbon button follows its command's state but keeps its own caption: the
// ribbon's captions are not the menu's.
void bindToCommand(QToolButton *button, CommandRouter &router, int id)
{
    // The action is used without a null check here and in the menus below, so an id passed in must
    // be one the router has an action for.
    QAction *action = router.action(id);
    const auto sync = [button, action] {
        button->setEnabled(action->isEnabled());
        button->setCheckable(action->isCheckable());
        // Checkable has to be set before this line, because Qt ignores setChecked on a button that
        // is not checkable.
        button->setChecked(action->isChecked());
        // The caption in bold over the command's short description.
        QString caption = button->text();
        // Large buttons carry a line break put in by twoLines. It becomes a blank again, so
        // "Save\nAs" is compared and shown as "Save As".
        caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Matches an ampersand not followed by another one. "&Open" becomes "Open", and "Cut &&
        // Paste" loses only the second ampersand and reads "Cut & Paste".
        static const QRegularExpression mnemonic(QStringLiteral("&(?!&)"));
        caption.remove(mnemonic);
        const QString tip = action->property("description").toString();
        // A description equal to the caption would only show the same words twice, so the caption
        // then stands alone. Both texts are escaped because the two-line form is rich text, and a
        // "<" in them would be read as markup.
        button->setToolTip(tip.isEmpty() || tip == caption
                               ? caption
                               : QStringLiteral("<b>%1</b><br>%2")
                                     .arg(caption.toHtmlEscaped(), tip.toHtmlEscaped()));
    };
    // The signals report later changes only, so the present state is copied once by hand.
    sync();
    // The button is the context object, so the connection ends with it and the captured pointer is
    // not used after its deletion.
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(action, &QAction::toggled, button, sync);
    // Listens to clicked, which setChecked does not emit, so a state copied from the action cannot
    // run the command again. If the command leaves its state as it was, no change signal need
    // follow, and the button would keep the flip the click gave it without the explicit
    // setChecked.
    QObject::connect(button, &QToolButton::clicked, button, [&router, id, button, action] {
        router.execute(id);
        // The click toggled a check button by itself; the command says what it is.
        button->setChecked(action->isChecked());
    });
    // The reporter is a child of the button and is deleted with it.
    button->installEventFilter(new HoverReporter(router, id, button));
}

} // namespace

// Holds the categories and shows the active one at full width. A window
// narrower than its panels cuts them at the right instead of squeezing the
// buttons on top of each other.
class CategoryHost : public QWidget
{
public:
    using QWidget::QWidget;
    // Runs on a resize and on a change of category, as no layout manages the children. Hidden
    // categories are skipped and get their geometry when they become active.
    void place()
    {
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Asks about visibility relative to the host, so the active category is laid out even
            // while the window itself is not shown yet.
            if (child->isVisibleTo(this)) {
                // Panels that do not fit become drop-down buttons; only a
                // window narrower than those is cut at the right.
                if (auto *category = qobject_cast<RibbonCategory *>(child))
                    category->fitPanels(width());
                // Taken after fitPanels, since folding changes the minimum. With a host 500 wide
                // and a minimum of 620 the child is made 620 wide, and the host clips the last
                // 120.
                const int w = std::max(width(), child->minimumSizeHint().width());
                child->setGeometry(0, 0, w, height());
            }
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
};

namespace {

// A long caption of a large button goes on two lines, split at the blank
// nearest its middle, so the buttons stay narrow.
QString twoLines(const QString &caption)
{
    constexpr int kOneLine = 6; // [characters]
    if (caption.size() <= kOneLine)
        return caption;
    // "Add New Item" has 12 characters and middle 6. Its blanks are at 3 and 7, with distances 3
    // and 1, so it splits into "Add New" and "Item". On equal distances the left blank stays,
    // because the comparison is strict.
    const int middle = int(caption.size() / 2);
    int best = -1;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char(' ')
            && (best < 0 || std::abs(i - middle) < std::abs(best - middle)))
            best = i;
    }
    // A single long word has no place to split and stays on one line, so its button grows wide
    // instead.
    if (best < 0)
        return caption;
    QString out = caption;
    out[best] = QLatin1Char('\n');
    return out;
}

// Gives "#rrggbb"; an alpha value in the colour is dropped.
QString css(const QColor &c) { return c.name(QColor::HexRgb); }

} // namespace

// --- panel -------------------------------------------------------------------

RibbonPanel::RibbonPanel(Ribbon &ribbon, const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_ribbon(ribbon)
    , m_name(name)
{
    // The object names here and below are what the selectors in applyStyleSheet match. Renaming
    // one side alone loses the styling.
    setObjectName(QStringLiteral("ribbonPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(2, 3, 4, 1);
    column->setSpacing(0);
    m_row = new QHBoxLayout;
    m_row->setSpacing(1);
    m_row->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the button row all the height left over by the caption, which therefore
    // stays at the bottom edge.
    column->addLayout(m_row, 1);
    m_caption = new QLabel(name, this);
    m_caption->setObjectName(QStringLiteral("ribbonPanelCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setTextFormat(Qt::PlainText);
    column->addWidget(m_caption);
    setFixedHeight(kPanelHeight);
}

// Creates and records a button but leaves placing it in the row to the caller. An id of 0 means a
// button without a command of its own, as addMenuButton uses: it is neither bound nor registered,
// but still joins m_buttons so that folding the panel hides it.
QToolButton *RibbonPanel::makeButton(int id, const QString &caption, const QIcon &icon, bool large)
{
    auto *button = new QToolButton(this);
    button->setText(large ? twoLines(caption) : caption);
    if (id > 0) {
        bindToCommand(button, m_ribbon.router(), id);
        m_ids.push_back(id);
        // Keeps the caption as it was passed in, before any split, for the entry in the folded
        // panel's menu.
        m_items.emplace_back(id, caption);
        m_ribbon.registerButton(id, button);
    }
    m_buttons.push_back(button);
    if (!icon.isNull())
        button->setIcon(icon);
    button->setAutoRaise(true);
    if (large) {
        button->setObjectName(QStringLiteral("ribbonLarge"));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kLargeIcon, kLargeIcon));
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
        // Never narrower than the caption: an elided caption says nothing.
        button->ensurePolished();
        // Polishing applies the style sheet's font and padding, which the size hint must include,
        // so the object name and the icon size are set before it. A hint of 30 gives 44, a hint of
        // 61 gives 61.
        button->setMinimumWidth(std::max(44, button->sizeHint().width()));
    } else {
        button->setObjectName(QStringLiteral("ribbonSmall"));
        button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly
                                                 : Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(kSmallIcon, kSmallIcon));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    return button;
}

// Fills columns from the top: four small buttons in a row give one column of three and a second
// with one. Callers end a column by setting m_smallColumn to null; the count is reset here when
// the next one starts.
void RibbonPanel::placeSmall(QToolButton *button)
{
    if (!m_smallColumn || m_smallInColumn == kSmallPerColumn) {
        m_smallColumn = new QVBoxLayout;
        m_smallColumn->setSpacing(0);
        m_smallColumn->setContentsMargins(0, 0, 0, 0);
        m_smallColumn->setAlignment(Qt::AlignTop);
        m_row->addLayout(m_smallColumn);
        m_smallInColumn = 0;
    }
    m_smallColumn->addWidget(button);
    ++m_smallInColumn;
}

QToolButton *RibbonPanel::addLargeButton(int id, const QString &caption, const QIcon &icon)
{
    QToolButton *button = makeButton(id, caption, icon, true);
    m_smallColumn = nullptr; // small buttons after a large one start a new column
    m_row->addWidget(button);
    return button;
}

QToolButton *RibbonPanel::addSmallButton(int id, const QString &caption, const QIcon &icon)
{
    QToolButton *button = makeButton(id, caption, icon, false);
    placeSmall(button);
    return button;
}

QToolButton *RibbonPanel::addCheckButton(int id, const QString &caption, const QIcon &icon)
{
    // Done before makeButton, so that the first copy of the state already finds a checkable
    // action.
    m_ribbon.router().setCheckable(id, true);
    QToolButton *button = makeButton(id, caption, icon, false);
    placeSmall(button);
    return button;
}

// The menu entries are separate actions that forward to the router's, so the ribbon can use its
// own captions. The button owns the menu and the menu owns the entries, so their connections,
// which use this panel, end with the button.
QToolButton *RibbonPanel::addMenuButton(const QString &caption,
                                        const std::vector<std::pair<int, QString>> &items,
                                        const QIcon &icon, bool large)
{
    QToolButton *button = makeButton(0, caption, icon, large);
    auto *menu = new QMenu(button);
    for (const auto &[id, text] : items) {
        QAction *action = m_ribbon.router().action(id);
        // The ribbon's caption for the item; the action keeps the menu's text.
        auto *item = menu->addAction(text);
        item->setEnabled(action->isEnabled());
        QObject::connect(action, &QAction::changed, item,
                         [item, action] { item->setEnabled(action->isEnabled()); });
        // Captured as a copy under its own name: clang 14 refuses to capture
        // a structured binding.
        QObject::connect(item, &QAction::triggered, action,
                         [this, commandId = id] { m_ribbon.router().execute(commandId); });
        QObject::connect(item, &QAction::hovered, action,
                         [this, commandId = id] { m_ribbon.router().hover(commandId); });
        m_ids.push_back(id);
        m_items.emplace_back(id, text);
        // Puts the command into commandIds. No button is registered for it, so buttonFor does not
        // find it through this menu.
        m_ribbon.m_menuIds.push_back(id);
    }
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    // The drop-down speaks for its first command: its tooltip and its hint.
    if (!items.empty()) {
        const int first = items.front().first;
        QAction *action = m_ribbon.router().action(first);
        // Works as the tooltip in bindToCommand does, but reads the first entry's description
        // under the button's own caption.
        const auto tip = [button, action] {
            QString plain = button->text();
            plain.replace(QLatin1Char('\n'), QLatin1Char(' '));
            plain.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            const QString description = action->property("description").toString();
            button->setToolTip(description.isEmpty() || description == plain
                                   ? plain
                                   : QStringLiteral("<b>%1</b><br>%2")
                                         .arg(plain.toHtmlEscaped(), description.toHtmlEscaped()));
        };
        tip();
        QObject::connect(action, &QAction::changed, button, tip);
        button->installEventFilter(new HoverReporter(m_ribbon.router(), first, button));
    }
    if (large) {
        // Ends the current small column, so the next small button comes to the right of this one.
        m_smallColumn = nullptr;
        m_row->addWidget(button);
    } else {
        placeSmall(button);
    }
    return button;
}

// Builds the button that stands in for the folded panel. Its menu is filled once from m_items,
// with the entries of menu buttons listed flat among the rest, so the panel's buttons must all be
// added before it is first folded.
void RibbonPanel::makeDropDown()
{
    // Kept out of m_buttons on purpose: setCollapsed shows it exactly when those are hidden.
    m_dropDown = new QToolButton(this);
    m_dropDown->setObjectName(QStringLiteral("ribbonLarge"));
    m_dropDown->setText(twoLines(m_name.isEmpty() ? QStringLiteral("...") : m_name));
    m_dropDown->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_dropDown->setIconSize(QSize(kLargeIcon, kLargeIcon));
    m_dropDown->setAutoRaise(true);
    m_dropDown->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_dropDown->setToolTip(m_name);
    // The first button that has an icon lends it to the drop-down; without one the drop-down shows
    // text only.
    for (QToolButton *button : m_buttons)
        if (!button->icon().isNull()) {
            m_dropDown->setIcon(button->icon());
            break;
        }
    auto *menu = new QMenu(m_dropDown);
    // The lambdas below capture this reference, which binds to the router itself, so they stay
    // valid after the method returns.
    CommandRouter &router = m_ribbon.router();
    for (const auto &[id, text] : m_items) {
        QAction *action = router.action(id);
        QString caption = text;
        caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
        auto *item = menu->addAction(caption);
        const auto sync = [item, action] {
            item->setEnabled(action->isEnabled());
            item->setCheckable(action->isCheckable());
            item->setChecked(action->isChecked());
        };
        sync();
        QObject::connect(action, &QAction::changed, item, sync);
        QObject::connect(action, &QAction::toggled, item, sync);
        QObject::connect(item, &QAction::triggered, action,
                         [&router, commandId = id] { router.execute(commandId); });
        QObject::connect(item, &QAction::hovered, action,
                         [&router, commandId = id] { router.hover(commandId); });
    }
    m_dropDown->setMenu(menu);
    m_dropDown->setPopupMode(QToolButton::InstantPopup);
    m_dropDown->ensurePolished();
    m_dropDown->setMinimumWidth(std::max(44, m_dropDown->sizeHint().width()));
    m_dropDown->hide();
    m_row->addWidget(m_dropDown);
}

namespace {

// A layout caches its sizes, and those of the layouts inside it, until told.
void InvalidateAll(QLayout *layout)
{
    // Widgets and spacers in a layout have no inner layout and give null here, which ends the
    // recursion.
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i)
        InvalidateAll(layout->itemAt(i)->layout());
    layout->invalidate();
}

} // namespace

// Swaps the buttons and the drop-down, which is made on first need. This method decides the
// visibility of all the panel's buttons: unfolding shows every one of them, including one hidden
// elsewhere.
void RibbonPanel::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    if (!m_dropDown)
        makeDropDown();
    m_collapsed = collapsed;
    for (QToolButton *button : m_buttons)
        button->setVisible(!collapsed);
    m_dropDown->setVisible(collapsed);
    // fitPanels asks for the minimum size right after this call, and without the reset it could
    // get the width from before the swap.
    InvalidateAll(layout());
}

void RibbonPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_ribbon.colors().background);
    // The separator down the right edge, short of the top and bottom.
    p.setPen(m_ribbon.colors().line);
    // The line lies inside the layout's right margin of 4, clear of the buttons. At a height of 92
    // it runs from 2 to 89.
    const int x = width() - 2;
    p.drawLine(x, 2, x, height() - 3);
}

// --- category ----------------------------------------------------------------

RibbonCategory::RibbonCategory(Ribbon &ribbon, const QString &name, const QString &keyTip,
                               QWidget *parent)
    : QWidget(parent)
    , m_ribbon(ribbon)
    , m_name(name)
    , m_keyTip(keyTip)
{
    setObjectName(QStringLiteral("ribbonCategory"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(2, 2, 2, 2);
    m_row->setSpacing(0);
    // The stretch stays the last item and takes the spare width, which keeps the panels packed to
    // the left.
    m_row->addStretch(1);
}

RibbonPanel *RibbonCategory::addPanel(const QString &name)
{
    auto *panel = new RibbonPanel(m_ribbon, name, this);
    // The last index is the stretch's, so inserting there puts the panel after the earlier ones
    // and before the stretch.
    m_row->insertWidget(m_row->count() - 1, panel);
    m_panels.push_back(panel);
    return panel;
}

// With margins of 4 and panels of 300, 200 and 150 the total is 654. For a width of 520 and
// drop-downs of 60, folding the third gives 564, still too much, and folding the second gives 424,
// so the first stays open.
void RibbonCategory::fitPanels(int width)
{
    const QMargins margins = m_row->contentsMargins();
    int total = margins.left() + margins.right();
    std::vector<int> widths;
    for (RibbonPanel *panel : m_panels) {
        // Each panel is measured unfolded. Starting from the open state also lets panels come back
        // when the window grows.
        panel->setCollapsed(false);
        widths.push_back(panel->isHidden() ? 0 : panel->minimumSizeHint().width());
        total += widths.back();
    }
    // The index is lowered inside the condition, so the body sees the last panel first and the
    // unsigned counter is not used after passing zero. The total is checked again before each
    // fold.
    for (size_t i = m_panels.size(); i-- > 0 && total > width;) {
        RibbonPanel *panel = m_panels[i];
        // A panel without commands would fold into an empty menu, so it stays open, and a hidden
        // one takes no width.
        if (panel->isHidden() || panel->m_items.empty())
            continue;
        panel->setCollapsed(true);
        total += panel->minimumSizeHint().width() - widths[i];
    }
    m_row->invalidate();
}

// --- ribbon ------------------------------------------------------------------

namespace {

// The release of the press that opened the application menu chooses nothing,
// wherever the menu came up. A press in the menu whose release never came
// (the menu went while the button was held) leaves the menu taking the next
// release as a click, and a menu that comes up under the pointer would then
// run its first item, New, unasked. A press in the menu or a drag from where
// the opening press was chooses as usual.
class OpeningPressFilter final : public QObject
{
public:
    // One filter watches both widgets, because the press lands on the button and its release may
    // reach the menu. As a child of the menu it is deleted with it.
    OpeningPressFilter(QToolButton *button, QMenu *menu)
        : QObject(menu)
        , m_menu(menu)
    {
        button->installEventFilter(this);
        menu->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool inMenu = watched == m_menu;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A press on the button arms the filter; a press in the menu disarms it, since its
            // release is a real choice.
            m_opening = !inMenu;
            // Global coordinates, as the later moves are reported by a different widget, the menu.
            m_at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            break;
        case QEvent::MouseMove:
            // Moving far enough with the button held means press, drag and release on an item.
            // With a drag distance of 10, a move of 6 across and 5 down counts 11 and lets the
            // release choose.
            if (inMenu && m_opening
                && (static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_at)
                           .manhattanLength()
                       > QApplication::startDragDistance())
                m_opening = false;
            break;
        case QEvent::MouseButtonRelease:
            if (inMenu && m_opening) {
                // Only one release is swallowed; returning true keeps it from the menu, and the
                // next click works as usual.
                m_opening = false;
                return true;
            }
            break;
        case QEvent::Hide:
            // The opening press ends with the menu. Left armed, the filter could swallow a release
            // after the menu is next opened by the keyboard.
            if (inMenu)
                m_opening = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMenu *m_menu;
    bool m_opening = false;
    QPoint m_at;
};

} // namespace

Ribbon::Ribbon(CommandRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_router(router)
{
    setObjectName(QStringLiteral("ribbon"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *tabRowWidget = new QWidget(this);
    tabRowWidget->setObjectName(QStringLiteral("ribbonTabRow"));
    tabRowWidget->setFixedHeight(kTabRowHeight);
    m_tabRow = new QHBoxLayout(tabRowWidget);
    m_tabRow->setContentsMargins(0, 0, 4, 0);
    m_tabRow->setSpacing(2);

    m_appButton = new QToolButton(tabRowWidget);
    m_appButton->setObjectName(QStringLiteral("ribbonAppButton"));
    m_appButton->setText(tr("File"));
    m_appButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_appButton->setFixedSize(56, kTabRowHeight);
    m_appMenu = new QMenu(m_appButton);
    m_appMenu->setObjectName(QStringLiteral("ribbonAppMenu"));
    m_appButton->setMenu(m_appMenu);
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    new OpeningPressFilter(m_appButton, m_appMenu);
    m_tabRow->addWidget(m_appButton);

    // Tabs and right-hand buttons have their own layouts on either side of a stretch, so they can
    // be added in any order and stay on their sides.
    m_tabButtons = new QHBoxLayout;
    m_tabButtons->setSpacing(2);
    m_tabRow->addLayout(m_tabButtons);
    m_tabRow->addStretch(1);
    m_rightButtons = new QHBoxLayout;
    m_rightButtons->setSpacing(2);
    m_tabRow->addLayout(m_rightButtons);
    column->addWidget(tabRowWidget);

    m_tabGroup = new QButtonGroup(this);
    m_tabGroup->setExclusive(true);

    // setActiveCategory casts m_stack back to CategoryHost without a check, so it must remain one.
    m_stack = new CategoryHost(this);
    m_stack->setObjectName(QStringLiteral("ribbonStack"));
    m_stack->setFixedHeight(kPanelHeight + 4); // panels and the category's margins
    column->addWidget(m_stack);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applyStyleSheet();
}

Ribbon::~Ribbon() = default;

void Ribbon::setColors(const RibbonColors &colors)
{
    m_colors = colors;
    // The sheet colours the child widgets, while the paint events read the colours directly, so a
    // change needs both the new sheet and a repaint.
    applyStyleSheet();
    update();
}

// The first arg call fills %1 to %9 and the second fills %10 and %11. Qt gives the values to the
// lowest numbers present, so each of %1 to %9 must stay in use: without %9, the caption colour
// would go to %10.
void Ribbon::applyStyleSheet()
{
    const RibbonColors &c = m_colors;
    // Our own sheet over fixed colours: a change of the system palette leaves it.
    setStyleSheet(
        QStringLiteral(
            "#ribbonTabRow { background: %1; }"
            "#ribbonStack, #ribbonCategory, #ribbonPanel { background: %2; }"
            "#ribbonAppButton { background: %3; color: %4; border: none; font-weight: bold; }"
            "#ribbonAppButton::menu-indicator { image: none; width: 0; }"
            "#ribbonAppButton:hover { background: %3; }"
            "QToolButton#ribbonTab { border: none; border-bottom: 1px solid %7;"
            " padding: 2px 12px; color: %5; background: %11; }"
            "QToolButton#ribbonTab:hover { background: %6; }"
            "QToolButton#ribbonTab:checked { background: %2; border: 1px solid %7;"
            " border-bottom: 1px solid %2; }"
            "QToolButton#ribbonTabRowButton { border: none; padding: 2px 6px; color: %5; }"
            "QToolButton#ribbonTabRowButton:hover { background: %6; }"
            "QToolButton#ribbonLarge, QToolButton#ribbonSmall { border: 1px solid transparent;"
            " border-radius: 2px; color: %5; padding: 1px 2px; }"
            "QToolButton#ribbonLarge:hover, QToolButton#ribbonSmall:hover {"
            " background: %6; border-color: %8; }"
            "QToolButton#ribbonLarge:checked, QToolButton#ribbonSmall:checked {"
            " background: %8; border-color: %8; }"
            "QToolButton#ribbonLarge:disabled, QToolButton#ribbonSmall:disabled { color: #9a9a9a; }"
            "#ribbonPanelCaption { color: %9; }"
            "QMenu#ribbonAppMenu { background: %10; border: 1px solid %7; }"
            "QMenu#ribbonAppMenu::item { background: %10; color: %5; padding: 6px 28px 6px 16px; }"
            "QMenu#ribbonAppMenu::item:selected { background: %2; }"
            "QMenu#ribbonAppMenu::item:disabled { color: #9a9a9a; }")
            .arg(css(c.tabRow), css(c.background), css(c.applicationButton), css(c.applicationText),
                 css(c.text), css(c.hover), css(c.line), css(c.checked), css(c.panelCaption))
            .arg(css(c.mainPanelButton), css(c.inactiveTab)));
}

// m_categories and m_tabs run in parallel: the tab at an index belongs to the category at the same
// index. The tab must be stored before setActiveCategory runs, because that walks both lists
// together.
RibbonCategory *Ribbon::addCategory(const QString &name, const QString &keyTip)
{
    auto *category = new RibbonCategory(*this, name, keyTip, m_stack);
    category->hide();
    m_categories.push_back(category);

    auto *tab = new QToolButton(this);
    tab->setObjectName(QStringLiteral("ribbonTab"));
    tab->setText(name);
    tab->setCheckable(true);
    tab->setFixedHeight(kTabRowHeight);
    m_tabGroup->addButton(tab);
    m_tabButtons->addWidget(tab);
    m_tabs.push_back(tab);
    connect(tab, &QToolButton::clicked, this, [this, category] { setActiveCategory(category); });
    // A key tip of "H" gives the shortcut Alt+H; an empty one gives none.
    if (!keyTip.isEmpty()) {
        auto *key = new QShortcut(QKeySequence(QStringLiteral("Alt+") + keyTip), this);
        connect(key, &QShortcut::activated, this,
                [this, category] { setActiveCategory(category); });
    }

    // The first category added becomes the active one, so the host is not left empty.
    if (!m_active)
        setActiveCategory(category);
    return category;
}

RibbonCategory *Ribbon::category(int index) const
{
    return index >= 0 && index < categoryCount() ? m_categories[size_t(index)] : nullptr;
}

RibbonCategory *Ribbon::findCategory(const QString &name) const
{
    for (RibbonCategory *c : m_categories) {
        if (c->name() == name)
            return c;
    }
    return nullptr;
}

// Returns false for an unknown name. Showing a category only brings its tab back and does not
// switch to it; its page appears once it is activated.
bool Ribbon::showCategory(const QString &name, bool show)
{
    RibbonCategory *target = findCategory(name);
    if (!target)
        return false;
    target->m_shown = show;
    if (!show)
        target->hide();
    rebuildTabs();
    if (!show && m_active == target) {
        // The active category went away: the first one still shown takes over.
        m_active = nullptr;
        for (RibbonCategory *c : m_categories) {
            if (c->m_shown) {
                setActiveCategory(c);
                break;
            }
        }
    }
    updateGeometry();
    update();
    return true;
}

void Ribbon::rebuildTabs()
{
    for (size_t i = 0; i < m_categories.size(); ++i)
        m_tabs[i]->setVisible(m_categories[i]->m_shown);
}

RibbonCategory *Ribbon::activeCategory() const { return m_active; }

void Ribbon::setActiveCategory(RibbonCategory *category)
{
    // Null, a category taken out of view and the one already active are ignored, so the signal
    // below reports real changes only.
    if (!category || !category->m_shown || category == m_active)
        return;
    m_active = category;
    for (RibbonCategory *c : m_categories)
        c->setVisible(c == category);
    // Comes after the visibility change, because place skips hidden children and would lay out the
    // previous page.
    static_cast<CategoryHost *>(m_stack)->place();
    for (size_t i = 0; i < m_categories.size(); ++i)
        m_tabs[i]->setChecked(m_categories[i] == category);
    // Emitted last, so receivers find the page and the tabs already in agreement.
    emit activeCategoryChanged(category->name());
}

void Ribbon::setApplicationButton(int id, const QString &text, const QString &keyTip)
{
    if (!keyTip.isEmpty()) {
        auto *key = new QShortcut(QKeySequence(QStringLiteral("Alt+") + keyTip), this);
        connect(key, &QShortcut::activated, m_appButton, &QToolButton::showMenu);
    }
    m_appButton->setText(text);
    // The id and key tip are only stored as properties here; pressing the button opens the menu
    // and runs no command.
    m_appButton->setProperty("commandId", id);
    m_appButton->setProperty("keyTip", keyTip);
}

void Ribbon::addApplicationItem(int id, const QString &caption)
{
    QAction *action = m_router.action(id);
    auto *item = m_appMenu->addAction(caption);
    item->setEnabled(action->isEnabled());
    connect(action, &QAction::changed, item,
            [item, action] { item->setEnabled(action->isEnabled()); });
    connect(item, &QAction::triggered, this, [this, id] { m_router.execute(id); });
    connect(item, &QAction::hovered, this, [this, id] { m_router.hover(id); });
    m_menuIds.push_back(id);
}

void Ribbon::addApplicationSeparator() { m_appMenu->addSeparator(); }

// Each call draws its own separator, so two bottom items are also parted from each other.
void Ribbon::addApplicationBottomItem(int id, const QString &caption)
{
    m_appMenu->addSeparator();
    addApplicationItem(id, caption);
}

QToolButton *Ribbon::addTabRowButton(int id, const QString &caption)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("ribbonTabRowButton"));
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    bindToCommand(button, m_router, id);
    m_rightButtons->addWidget(button);
    // These buttons bypass makeButton, which registers panel buttons, so they are entered here for
    // commandIds and buttonFor.
    registerButton(id, button);
    return button;
}

QToolButton *Ribbon::addTabRowMenu(const QString &caption, QMenu *menu)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("ribbonTabRowMenu"));
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    // Setting a menu does not hand over its ownership, so the caller still has to keep it alive.
    button->setMenu(menu);
    // Goes in front of the right-hand buttons already there, so a menu added later stands further
    // left.
    m_rightButtons->insertWidget(0, button);
    return button;
}

void Ribbon::registerButton(int id, QToolButton *button) { m_buttons.emplace_back(id, button); }

// Lists button commands first, then menu entries. A command placed in several spots appears once
// for each.
std::vector<int> Ribbon::commandIds() const
{
    std::vector<int> out;
    for (const auto &[id, button] : m_buttons)
        out.push_back(id);
    out.insert(out.end(), m_menuIds.begin(), m_menuIds.end());
    return out;
}

// Gives the first button registered for the id, or null when the command is only in a menu or not
// on the ribbon.
QToolButton *Ribbon::buttonFor(int id) const
{
    for (const auto &[bid, button] : m_buttons) {
        if (bid == id)
            return button;
    }
    return nullptr;
}

void Ribbon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_colors.background);
    p.setPen(m_colors.line);
    // Draws on the last pixel row, the ribbon's lower border.
    p.drawLine(0, height() - 1, width(), height() - 1);
}

} // namespace platform::ui
