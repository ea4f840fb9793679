#pragma once
// The dialogs of the vision commands: a column of labelled fields, each
// written into one parameter. One class serves the six commands; each
// registers under its own name with its own fields.
#include "programs/DlgKit.h"

#include <vector>

class QLabel;
class QLineEdit;

class CDlgVision final : public CommandDialog
{
    Q_OBJECT
public:
    struct Field
    {
        int editId;
        int labelId;
        const char *labelKey;
        bool upperCase; // names and evaluated texts are typed in capitals
    };
    struct Layout
    {
        int16_t code;
        const char *dialogClass;
        const char *section;
        std::vector<Field> fields; // parameter n from field n
    };

    // The layouts of codes 72 to 77.
    static const std::vector<Layout> &Layouts();
    static const Layout *LayoutOf(int16_t code);
    static void RegisterDialogs();

    CDlgVision(ProgramLine *copy, QWidget *parent, const Layout &layout);

    QLineEdit *FieldEdit(int n) const { return m_edits.at(size_t(n)); }
    QLabel *FieldLabel(int n) const { return m_labels.at(size_t(n)); }
    int FieldCount() const { return int(m_edits.size()); }

protected:
    bool OnOK() override;

private:
    const Layout &m_layout;
    std::vector<QLineEdit *> m_edits;
    std::vector<QLabel *> m_labels;
};

// Registers the dialogs of the vision, XtraDrive and controller-variable
// commands with the dispatcher.
void RegisterDeviceDialogs();
