#pragma once
// What every command dialog shares: the working copy it edits, its language
// texts, upper-case entry, the widths in which parameters are written, the
// lists it offers and the check messages.
#include "services/ProgramLine.h"

#include <QDialog>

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

    // Writes parameter n (from 0). Whole texts are cut at 127 too: the field
    // holds 128 bytes with its terminator.
    static void WriteParameter(ProgramLine &line, int n, const std::string &text, Width width);
    static std::string RemoveSpaces(const std::string &text);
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

    void accept() override;

private:
    ProgramLine *m_copy;
};
