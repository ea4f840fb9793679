#pragma once
// The Messages window: one row per message that robot programs and the main
// window put out, with its date and time. The main window makes it once,
// keeps it, and adds the lines; its popup and the Delete key give the main
// window's Delete All and Delete commands.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QTableWidget;
namespace platform::ui {
class GridAdapter;
}

class CDlgMessages : public QWidget
{
    Q_OBJECT
public:
    // A few lines of dated messages of a common length.
    QSize sizeHint() const override;
    static constexpr int kTemplate = 227;
    static constexpr int kGridId = 1211;

    // texts: a language text of a section and key; post: WM_COMMAND to the
    // main window; menuOwner: the main window.
    using TextLookup = std::function<std::string(const char *section, const char *key)>;
    using CommandPost = std::function<void(int id)>;
    CDlgMessages(TextLookup texts, CommandPost post, QWidget *parent = nullptr);
    ~CDlgMessages() override;

    void AddMessage(const std::string &date, const std::string &time, const std::string &text);

    platform::ui::GridAdapter &Grid() const { return *m_grid; }
    QTableWidget *Table() const { return m_table; }
    // The main window shows it on the first message only.
    bool ShownOnce() const { return m_shownOnce != 0; }
    void SetShownOnce(bool shown = true) { m_shownOnce = shown ? 1 : 0; }
    // The window's tag in the user screen.
    static const char *Tag() { return "MSGS"; }

    // The popup of a right click as built.
    std::unique_ptr<QMenu> MakePopup();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TextLookup m_texts;
    CommandPost m_post;
    QTableWidget *m_table = nullptr;
    std::unique_ptr<platform::ui::GridAdapter> m_grid;
    int32_t m_shownOnce = 0;
};
