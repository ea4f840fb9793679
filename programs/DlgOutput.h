/*
 * Declares the dialog whose Digital and Analog radios decide which outputs are listed and which
 * controls show.
 */
#pragma once
// The output dialog: a digital output switched on or off, or an analog
// output set to a value. With system type 100 only digital outputs exist.
#include "programs/DlgKit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CDlgOutput final : public CommandDialog
{
    Q_OBJECT
public:
    enum {
        IdOutput = 1062,
        IdOutputLabel = 1061,
        IdDigital = 1064,
        IdAnalog = 1022,
        IdOff = 1053,
        IdOn = 1052,
        IdValue = 1066,
        IdValueLabel = 1065,
    };

    CDlgOutput(ProgramLine *copy, QWidget *parent, const DialogEnvironment &env);

    QComboBox *Outputs() const { return m_output; }
    QRadioButton *Digital() const { return m_digital; }
    QRadioButton *Analog() const { return m_analog; }
    QRadioButton *On() const { return m_on; }
    QRadioButton *Off() const { return m_off; }
    QLineEdit *Value() const { return m_value; }

protected:
    bool OnOK() override;

private:
    // The one place that decides between the two kinds; UpdateDisplay and OnOK both rely on it.
    bool IsAnalog() const;
    void UpdateDisplay();
    void OnDigital();

    // Set once from the system type on opening; while true, IsAnalog is false whatever the radios
    // say.
    bool m_digitalOnly;
    // False leaves the output list empty, since m_config then holds nothing to offer.
    bool m_configRead = false;
    ConfigData m_config;
    std::string m_captionDigital;
    std::string m_captionAnalog;
    QComboBox *m_output = nullptr;
    QRadioButton *m_digital = nullptr;
    QRadioButton *m_analog = nullptr;
    QRadioButton *m_off = nullptr;
    QRadioButton *m_on = nullptr;
    QLineEdit *m_value = nullptr;
    QLabel *m_valueLabel = nullptr;
};
