#pragma once
// The one-field dialog of the commands that take one text (Jaw, Wait, Label,
// the subroutine commands and others), and the program's general one-line
// prompt: used with no line, the caller names the language section, presets
// the text and the number the labels may show, and reads the text after OK.
#include "programs/DlgKit.h"

class QLabel;
class QLineEdit;

class CDlgEdit1 final : public CommandDialog
{
    Q_OBJECT
public:
    enum { IdEdit = 1017, IdStr1 = 1018, IdStr2 = 1019, IdExample = 1020 };

    // Over a program line.
    CDlgEdit1(ProgramLine *copy, QWidget *parent, const DialogEnvironment &env);
    // As the one-line prompt.
    explicit CDlgEdit1(QWidget *parent);

    // Prompt use. Section "GoToLine" shows its first label as a format of the
    // number and takes digits only.
    void SetSection(const std::string &section);
    void SetNumber(int number);
    void SetText(const std::string &text);
    // The text is a name of at most maxLength characters: OK refuses a
    // longer one, or one of blanks only, with a word.
    void SetNameLength(int maxLength) { m_nameLength = maxLength; }
    std::string Text() const;

    const std::string &Section() const { return m_section; }
    QLineEdit *EditField() const { return m_edit; }
    QLabel *Label(int id) const;

protected:
    bool OnOK() override;

private:
    void Build();
    void ShowSectionTexts();
    void TidyLabels();

    std::string m_section;
    std::string m_error;
    int m_number = 0;
    int m_nameLength = 0; // 0: any text
    QLineEdit *m_edit = nullptr;
    QLabel *m_str1 = nullptr;
    QLabel *m_str2 = nullptr;
    QLabel *m_example = nullptr;
};
