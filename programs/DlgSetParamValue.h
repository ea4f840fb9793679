/*
 * Declares a dialog whose axis, name and value controls build on each other: OnAxis reloads the
 * records, and OnName shows the one chosen.
 */
#pragma once
// The set-parameter-value dialog: a listed controller parameter of the robot
// or of one axis, its new value, and its description.
#include "programs/DlgKit.h"
#include "programs/ParameterSetEditor.h"

class QComboBox;
class QLineEdit;
class QTextEdit;

class CDlgSetParamValue final : public CommandDialog
{
    Q_OBJECT
public:
    enum {
        IdAxis = 1316,
        IdAxisLabel = 1327,
        IdName = 1317,
        IdNameLabel = 1328,
        IdValue = 1139,
        IdValueLabel = 1329,
        IdDescription = 1331,
    };

    CDlgSetParamValue(ProgramLine *copy, QWidget *parent, const DialogEnvironment &env,
                      const ParameterSetEditor *editor);

    QComboBox *Axes() const { return m_axis; }
    QComboBox *Names() const { return m_name; }
    QLineEdit *Value() const { return m_value; }
    QTextEdit *Description() const { return m_description; }

protected:
    bool OnOK() override;

private:
    void OnAxis(int index);
    void OnName(int index);

    // May be null, which leaves the name list empty. OnAxis uses it on later choices too, so the
    // editor must outlive the dialog.
    const ParameterSetEditor *m_editor;
    // The records of the chosen axis, including those not offered in the name list.
    std::vector<ParameterRecord> m_parameters;
    // Captions for section, key and description, in that order.
    std::string m_keyTexts[3];
    QComboBox *m_axis = nullptr;
    QComboBox *m_name = nullptr;
    QLineEdit *m_value = nullptr;
    QTextEdit *m_description = nullptr;
};
