/*
 * Declares a dialog in which two radio buttons choose the command code and three controls supply
 * the name, the number and the type. The code decides which parameter each control belongs to, so
 * the buttons and the fields have to be read together.
 */
#pragma once
// The controller variable dialog: a program variable to or from a variable
// of the Yaskawa controller. The direction also chooses the line's command.
#include "programs/DlgKit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CDlgVarInterchage final : public CommandDialog
{
    Q_OBJECT
public:
    enum {
        IdVariableFromController = 1511, // 204
        IdControllerVariable = 1512,     // 203
        IdName = 1525,
        IdNumber = 1526,
        IdType = 1316,
        IdNameLabel = 1513,
        IdNumberLabel = 1514,
        IdTypeLabel = 1515,
    };

    CDlgVarInterchage(ProgramLine *copy, QWidget *parent);
    static void RegisterDialogs();

    // Gives 203 while the button towards the controller is checked and 204 otherwise, so there is
    // a valid code even with neither button checked.
    int16_t ChosenCode() const;
    QRadioButton *FromController() const { return m_fromController; }
    QRadioButton *ToController() const { return m_toController; }
    QLineEdit *NameEdit() const { return m_name; }
    QLineEdit *NumberEdit() const { return m_number; }
    QComboBox *TypeCombo() const { return m_type; }
    QLabel *NameLabel() const { return m_nameLabel; }

protected:
    bool OnOK() override;
    void showEvent(QShowEvent *event) override;

private:
    // Has to follow each change of direction, because the name label is worded differently for the
    // two codes.
    void UpdateLabels();

    QRadioButton *m_fromController = nullptr;
    QRadioButton *m_toController = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_number = nullptr;
    QComboBox *m_type = nullptr;
    QLabel *m_nameLabel = nullptr;
};
