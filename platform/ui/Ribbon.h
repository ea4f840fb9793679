#pragma once
// A small ribbon of our own: a row of category tabs with an application button
// at the left and a few command buttons at the right, and below the tabs the
// panels of the active category. Every button is bound to a command id of the
// CommandRouter, so it shows and follows that command's state.
#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;
class QButtonGroup;

namespace platform::ui {

class CommandRouter;
class Ribbon;

// The ribbon's own colours: fixed, so system colour changes do not touch them.
struct RibbonColors
{
    QColor background{246, 246, 246};
    QColor tabRow{220, 220, 220};
    QColor applicationButton{25, 121, 202};
    QColor applicationText{255, 255, 255};
    QColor text{0, 0, 0};
    QColor panelCaption{109, 109, 109};
    QColor line{227, 227, 227}; // 3D-light lines between panels and tabs
    QColor inactiveTab{255, 255, 255};
    QColor hover{205, 230, 247};
    QColor checked{180, 215, 243};
    QColor mainPanelButton{248, 248, 255}; // application menu items at rest
};

class RibbonPanel : public QWidget
{
    Q_OBJECT
public:
    QString name() const { return m_name; }
    // Captions may hold a '&' mnemonic. Each returns its button.
    QToolButton *addLargeButton(int id, const QString &caption, const QIcon &icon = {});
    QToolButton *addSmallButton(int id, const QString &caption, const QIcon &icon = {});
    QToolButton *addCheckButton(int id, const QString &caption, const QIcon &icon = {});
    // A button that opens a menu of commands {id, caption}.
    QToolButton *addMenuButton(const QString &caption,
                               const std::vector<std::pair<int, QString>> &items,
                               const QIcon &icon = {}, bool large = false);
    std::vector<int> commandIds() const { return m_ids; }
    // A panel too wide for its place shows one drop-down button instead of
    // its buttons, whose menu holds every command of the panel.
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    QToolButton *dropDownButton() const { return m_dropDown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class RibbonCategory;
    RibbonPanel(Ribbon &ribbon, const QString &name, QWidget *parent);
    QToolButton *makeButton(int id, const QString &caption, const QIcon &icon, bool large);
    void placeSmall(QToolButton *button);
    void makeDropDown();

    Ribbon &m_ribbon;
    QString m_name;
    QHBoxLayout *m_row = nullptr;
    QBoxLayout *m_smallColumn = nullptr;
    int m_smallInColumn = 0;
    QLabel *m_caption = nullptr;
    std::vector<int> m_ids;
    std::vector<QToolButton *> m_buttons;
    std::vector<std::pair<int, QString>> m_items; // every command with its caption
    QToolButton *m_dropDown = nullptr;
    bool m_collapsed = false;
};

class RibbonCategory : public QWidget
{
    Q_OBJECT
public:
    QString name() const { return m_name; }
    QString keyTip() const { return m_keyTip; }
    RibbonPanel *addPanel(const QString &name);
    std::vector<RibbonPanel *> panels() const { return m_panels; }
    bool isShownInRibbon() const { return m_shown; }
    // Collapses panels from the right until the category fits the width [px].
    void fitPanels(int width);

private:
    friend class Ribbon;
    RibbonCategory(Ribbon &ribbon, const QString &name, const QString &keyTip, QWidget *parent);

    Ribbon &m_ribbon;
    QString m_name;
    QString m_keyTip;
    QHBoxLayout *m_row = nullptr;
    std::vector<RibbonPanel *> m_panels;
    bool m_shown = true;
};

class Ribbon : public QWidget
{
    Q_OBJECT
public:
    explicit Ribbon(CommandRouter &router, QWidget *parent = nullptr);
    ~Ribbon() override;

    CommandRouter &router() const { return m_router; }
    const RibbonColors &colors() const { return m_colors; }
    void setColors(const RibbonColors &colors);

    RibbonCategory *addCategory(const QString &name, const QString &keyTip = {});
    int categoryCount() const { return int(m_categories.size()); }
    RibbonCategory *category(int index) const;
    // The first category whose name equals the given one exactly.
    RibbonCategory *findCategory(const QString &name) const;
    // Shows or hides the first category of that name; false when there is none.
    bool showCategory(const QString &name, bool show);
    RibbonCategory *activeCategory() const;
    void setActiveCategory(RibbonCategory *category);

    // The application button and its menu.
    QToolButton *applicationButton() const { return m_appButton; }
    void setApplicationButton(int id, const QString &text, const QString &keyTip = {});
    QMenu *applicationMenu() const { return m_appMenu; }
    void addApplicationItem(int id, const QString &caption);
    void addApplicationSeparator();
    // The bottom row of the application menu (Exit).
    void addApplicationBottomItem(int id, const QString &caption);

    // Small buttons at the right of the tab row.
    QToolButton *addTabRowButton(int id, const QString &caption);
    // A button first in that row that drops the menu down (not owned).
    QToolButton *addTabRowMenu(const QString &caption, QMenu *menu);

    // Every command id bound to a button or menu item of the ribbon, in order.
    std::vector<int> commandIds() const;
    // The first button bound to the command, if any.
    QToolButton *buttonFor(int id) const;

signals:
    void activeCategoryChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class RibbonPanel;
    void registerButton(int id, QToolButton *button);
    void rebuildTabs();
    void applyStyleSheet();

    CommandRouter &m_router;
    RibbonColors m_colors;
    QToolButton *m_appButton = nullptr;
    QMenu *m_appMenu = nullptr;
    QHBoxLayout *m_tabRow = nullptr;
    QHBoxLayout *m_tabButtons = nullptr;
    QHBoxLayout *m_rightButtons = nullptr;
    QButtonGroup *m_tabGroup = nullptr;
    QWidget *m_stack = nullptr; // holds the categories
    std::vector<RibbonCategory *> m_categories;
    std::vector<QToolButton *> m_tabs;
    std::vector<std::pair<int, QToolButton *>> m_buttons;
    std::vector<int> m_menuIds;
    RibbonCategory *m_active = nullptr;
};

} // namespace platform::ui
