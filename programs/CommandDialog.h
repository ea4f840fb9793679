#pragma once
// What every command dialog shares: the working copy it edits, its language
// texts, upper-case entry, the widths in which parameters are written, the
// lists it offers and the check messages.
#include "services/ProgramLine.h"

#include <QDialog>

#include <cstddef>

#include <string>
#include <vector>

class ProgramHost;
class QComboBox;
class QLineEdit;
struct DialogTextEntry;

class CommandDialog : public QDialog
{
    Q_OBJECT
public:
    // How much of a text a field writes into its parameter.
    enum Width { Short32, Long127, Whole };

    CommandDialog(ProgramLine *copy, QWidget *parent);

    ProgramLine *Copy() const { return m_copy; }

    // The characters a parameter of the width holds: Whole texts are held to
    // 127 too, the field holds 128 bytes with its terminator.
    static size_t Capacity(Width width) { return width == Short32 ? 32 : 127; }
    // Stores parameter n (from 0), cut to what the width holds.
    static void StoreParameter(ProgramLine &line, int n, const std::string &text, Width width);
    static std::string RemoveSpaces(const std::string &text);
    // The field takes no more than its parameter holds. A longer text that
    // comes in another way (a pasted or dropped text, a line made elsewhere)
    // is kept whole and shown, and OK refuses it with a word.
    static void LimitTo(QLineEdit *edit, Width width);
    static void LimitTo(QComboBox *combo, Width width);
    // Widens a limited field so that it takes a text of length characters
    // whole.
    static void MakeRoom(QLineEdit *edit, qsizetype length);
    // Typed letters become capitals.
    static void MakeUpperCase(QLineEdit *edit);
    static void MakeUpperCase(QComboBox *combo);
    // The field holds a number or a program variable: a number typed in the
    // digits of another script is written in the digits the program reads.
    static void TakesNumbers(QLineEdit *edit);
    static void TakesNumbers(QComboBox *combo);
    // Appends " op " to an expression field.
    static void AppendOperator(QLineEdit *expression, const std::string &op);

    // Lists the dialogs offer.
    static std::vector<std::string> PositionNumbers(const ProgramHost &host, const char *vector);
    // The group A numbers with the group B numbers they lack, in order.
    static std::vector<std::string> MergePositions(std::vector<std::string> a,
                                                   const std::vector<std::string> &b);
    static std::vector<std::string> NumberList(int count); // "1" to count
    static std::vector<std::string> SubroutineNames(const ProgramLineList &mainProgram);
    static std::vector<std::string> ParameterSets(const std::string &userParameterFolder);
    static std::vector<std::string> ComparisonOperators();

protected:
    // Caption and control texts from the dialog's language section.
    void SetTexts(const char *section, const DialogTextEntry *table);
    // A failed check: the section's message in a box; the dialog stays open.
    void ShowCheckMessage(const char *section, const char *key);
    // Reads the controls and checks them; writes the working copy only when
    // every check passed. False keeps the dialog open.
    virtual bool OnOK() = 0;
    // Writes parameter n (from 0) of the working copy in OnOK. A text longer
    // than its width is not stored cut: OK is refused with a word and the
    // working copy stays as it was.
    void WriteParameter(ProgramLine &line, int n, const std::string &text, Width width);

    void accept() override;

private:
    // The first text of this OK that its parameter could not hold.
    std::string m_tooLong;
    size_t m_tooLongWidth = 0;
    ProgramLine *m_copy;
};
