#pragma once
// The Advanced Options dialog: the advanced program commands and the vision
// program's commands, switched on and off.
#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;

class CDlgAdvOptions : public QDialog
{
    Q_OBJECT
public:
    // text: a language text; ask: an OK/Cancel box, true for OK.
    CDlgAdvOptions(std::function<std::string(const char *section, const char *key)> text,
                   std::function<bool(const std::string &)> ask, QWidget *parent = nullptr);

    // Set before exec(), read after OK.
    int m_advancedCommands = 0;
    int m_visionCommands = 0;

    QCheckBox *Advanced() const { return m_advanced; }
    QCheckBox *Vision() const { return m_vision; }
    void OnAdvancedClicked();
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::function<std::string(const char *, const char *)> m_text;
    std::function<bool(const std::string &)> m_ask;
    QCheckBox *m_advanced = nullptr;
    QCheckBox *m_vision = nullptr;
};
