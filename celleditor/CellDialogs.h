#pragma once
// The small modal dialogs of the cell-setup program: the one- and two-value
// prompts, the Set Textures dialog with its picture list and preview, and the
// Select Robot dialog. Each caller fills in texts and values, runs the dialog
// and reads the values back after OK.
#include "platform/sim3d/Lx3DSimControl.h"

#include <QDialog>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabBar;

namespace celldlg {

// Every modal dialog and property sheet of the program runs through here, so
// that tests can fill the controls and press a button in place of a user.
using ModalRunner = std::function<int(QDialog &)>;
void SetModalRunner(ModalRunner runner); // null: the dialog's own exec()
int RunModal(QDialog &dialog);

// The system colour dialog, replaceable the same way; colours are COLORREF
// (0x00BBGGRR). True when the user chose one.
using ColorChooser = std::function<bool(QWidget *parent, int32_t &colorref)>;
void SetColorChooser(ColorChooser chooser);
bool ChooseColor(QWidget *parent, int32_t &colorref);

QColor FromColorRef(int32_t colorref);
int32_t ToColorRef(const QColor &color);

// Data exchange of an edit: false when its text is refused, after the
// framework's message (the edit gets the focus and the dialog stays open).
bool ExchangeInt(QLineEdit *edit, int32_t minimum, int32_t maximum, int32_t &value);
bool ExchangeFloat(QLineEdit *edit, double minimum, double maximum, float &value);
bool ExchangeDouble(QLineEdit *edit, double minimum, double maximum, double &value);
bool ExchangeText(QLineEdit *edit, int maxChars, std::string &value);
// A float as the edits show it: six significant digits.
QString FloatText(double value);
// A number as a plain decimal, without an exponent: at most six decimals,
// trailing zeros dropped.
QString PlainText(double value);

} // namespace celldlg

// One value: a text (mode 1, at most 32 characters), an angle (mode 2, -180
// to 180 degrees) or an integer (mode 3, 0 to 100).
class CDlgEdit1 : public QDialog
{
    Q_OBJECT
public:
    enum Mode { Text = 1, Angle = 2, Integer = 3 };
    CDlgEdit1(int mode, QWidget *parent = nullptr);

    // Initialises the dialog and runs it modal; QDialog::Accepted on OK.
    int DoModal();
    QLineEdit *Edit() const { return m_edit; }
    // OK: the values are taken when they pass, else the dialog stays.
    void OnOK();

    std::string m_label;
    std::string m_caption;
    std::string m_text;
    float m_angle = 0; // [deg]
    int32_t m_integer = 0;
    // Text mode: asked on OK with the text as typed; a message it returns is
    // shown and the prompt stays open, so the user can correct the text.
    std::function<std::string(const QString &typed)> m_check;

private:
    void showValues();
    int m_mode;
    QLabel *m_labelWidget;
    QLineEdit *m_edit;
};

// Two numbers, each within its own bounds.
class CDlgEdit2 : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgEdit2(QWidget *parent = nullptr);

    // Initialises the dialog and runs it modal; QDialog::Accepted on OK.
    int DoModal();
    QLineEdit *Edit1() const { return m_edit1; }
    QLineEdit *Edit2() const { return m_edit2; }
    void OnOK();

    std::string m_label1, m_label2;
    std::string m_caption;
    // Doubles: a position typed in millimetres keeps every digit its file holds.
    double m_value1 = 0, m_value2 = 0;
    double m_max1 = 0, m_max2 = 0, m_min1 = 0, m_min2 = 0;

private:
    QLabel *m_labelWidget1, *m_labelWidget2;
    QLineEdit *m_edit1, *m_edit2;
};

// A button that shows a picture in a sunken frame.
class CBtnPreview : public QPushButton
{
    Q_OBJECT
public:
    explicit CBtnPreview(QWidget *parent = nullptr);
    void SetBitmap(const QImage &bitmap);
    const QImage &Bitmap() const { return m_bitmap; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_bitmap;
};

// A texture picture scaled to fit width x height, or the stand-in picture
// when the file cannot be read. The path is spelled as the file system
// spells it.
QImage LoadTexturePreview(const std::string &path, int width, int height);

// The pictures of one texture folder, to choose one.
class CDlgTexture : public QDialog
{
    Q_OBJECT
public:
    CDlgTexture(const std::string &folder, QWidget *parent = nullptr);

    // Initialises the dialog and runs it modal; QDialog::Accepted on OK.
    int DoModal();
    // False when the dialog ended at once (no pictures in the folder).
    bool OnInitDialog();
    QListWidget *List() const { return m_list; }
    CBtnPreview *Preview() const { return m_preview; }
    void OnOK();

    std::string m_folder;
    std::string m_name;

private:
    void showPreview();
    QListWidget *m_list;
    CBtnPreview *m_preview;
};

// The four surfaces around the cell: shown or not, a picture or a colour.
class CDlgSetupCell : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgSetupCell(QWidget *parent = nullptr);

    // Initialises the dialog and runs it modal; QDialog::Accepted on OK.
    int DoModal();
    void OnInitDialog();
    void SelectTab(int tab);
    void OnShow(bool checked);
    void OnPicture();
    void OnColor();
    void OnEdit();
    void OnHelp();
    // The texture folder of a tab, with its closing separator.
    std::string TextureFolder(int tab) const;

    QTabBar *Tabs() const { return m_tabs; }
    QCheckBox *ShowBox() const { return m_show; }
    QRadioButton *PictureRadio() const { return m_picture; }
    QRadioButton *ColorRadio() const { return m_color; }
    QPushButton *EditButton() const { return m_edit; }
    QFrame *Swatch() const { return m_swatch; }
    QFrame *Frame() const { return m_frame; }
    CBtnPreview *Preview() const { return m_preview; }

    sim3d::EnvironmentSurface m_entries[5];
    int32_t m_tab = 0;
    std::string m_folder;

private:
    void refresh();
    void showPreview();
    QTabBar *m_tabs;
    QCheckBox *m_show;
    QGroupBox *m_group;
    QRadioButton *m_picture, *m_color;
    QPushButton *m_edit;
    QFrame *m_swatch, *m_frame;
    CBtnPreview *m_preview;
    bool m_initialised = false;
};

// The robot of a new cell.
class CDlgSetupType : public QDialog
{
    Q_OBJECT
public:
    CDlgSetupType(bool simulLX5, bool simulAllRobots, QWidget *parent = nullptr);

    // Initialises the dialog and runs it modal; QDialog::Accepted on OK.
    int DoModal();
    // False when the catalogue's robot list cannot be read (the dialog closes).
    bool OnInitDialog();
    QComboBox *List() const { return m_list; }
    void OnOK();

    int32_t m_systemType = 0;

private:
    bool m_simulLX5, m_simulAllRobots;
    QLabel *m_label;
    QComboBox *m_list;
};
