/*
 * Builds the cell editor's modal dialogs: entry of one or two values, choice of a texture, the
 * look of the cell's four surfaces, and choice of a robot. A caller fills a dialog's public
 * members and calls DoModal, which copies them into the widgets and runs the dialog through
 * celldlg::RunModal. OK in the value dialogs passes through the Exchange functions, which show a
 * message, return the focus to the field and keep the dialog open when the input is refused.
 * Members can already have changed when a dialog ends cancelled, so callers should use them only
 * after Accepted. Text crosses between Windows-1252 in the members and Unicode in the widgets.
 */
#include "celleditor/CellDialogs.h"

#include "celleditor/MainFrame.h"
#include "celleditor/Profile.h"
#include "celleditor/TolVanderApp.h"
#include "celleditor/TolVanderDoc.h"

#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/TypedText.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/FileDialogSettings.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

constexpr const char *kTitle = "Tolvander V10";

// Function-local static, so it is built on first use and does not depend on the start-up order of
// other files. It starts empty, which RunModal takes as "use exec()".
celldlg::ModalRunner &Runner()
{
    static celldlg::ModalRunner runner;
    return runner;
}

celldlg::ColorChooser &Chooser()
{
    static celldlg::ColorChooser chooser;
    return chooser;
}

void RangeMessage(const std::string &text)
{
    platform::MessageBox(kTitle, text, platform::BoxIcon::Warning);
}

// Dialog text from the profile, converted from Windows-1252 for Qt. The profile object lives only
// for this one lookup.
QString Text(const char *section, const char *key, int size = 256)
{
    CProfile profile;
    return platform::FromCp1252(profile.Text(section, key, size));
}

// The object name is more than a label: CDlgSetupCell::OnInitDialog finds its buttons again by it,
// so a renamed button must be renamed there too.
QPushButton *Button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// OK and Cancel at the bottom right, as the system's dialogs have them.
QHBoxLayout *OkCancelRow(QDialog *dialog, QPushButton **ok)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    *ok = Button("IDOK", QStringLiteral("OK"), dialog);
    (*ok)->setDefault(true);
    auto *cancel = Button("IDCANCEL", QStringLiteral("Cancel"), dialog);
    // Cancel can be wired here because it needs no checks. OK is handed back through the pointer
    // unconnected, and each caller must connect it to its own handler, or the button does nothing.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(*ok);
    row->addWidget(cancel);
    return row;
}

QLineEdit *NamedEdit(int id, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    return edit;
}

// The picture shown when a texture cannot be read.
QImage StandInPicture()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(200, 200, 200));
    QPainter p(&image);
    p.setPen(QPen(QColor(150, 150, 150), 2));
    p.drawLine(0, 0, 63, 63);
    p.drawLine(63, 0, 0, 63);
    // One pixel in from the edge, so that the 2-pixel pen is not cut off by the border of the 64 x
    // 64 image.
    p.drawRect(1, 1, 61, 61);
    return image;
}

} // namespace

// --- shared helpers -------------------------------------------------------------

namespace celldlg {

// Replaces how every dialog here is run; an empty runner brings back dialog.exec().
void SetModalRunner(ModalRunner runner) { Runner() = std::move(runner); }

int RunModal(QDialog &dialog)
{
    // With a runner set, the dialog is not executed by Qt at all, and the runner's return value
    // stands for the dialog's result. DoModal callers compare that with QDialog::Accepted.
    if (Runner())
        return Runner()(dialog);
    return dialog.exec();
}

void SetColorChooser(ColorChooser chooser) { Chooser() = std::move(chooser); }

bool ChooseColor(QWidget *parent, int32_t &colorref)
{
    if (Chooser())
        return Chooser()(parent, colorref);
    // The dialog keeps its own colours in Qt's settings.
    platform::SayFileDialogSettingsProblem(QCoreApplication::applicationName().toStdString());
    const QColor chosen = QColorDialog::getColor(FromColorRef(colorref), parent);
    // An invalid colour is how QColorDialog reports Cancel; colorref then keeps its old value.
    if (!chosen.isValid())
        return false;
    colorref = ToColorRef(chosen);
    return true;
}

// The red byte is lowest, then green, then blue: 0xFF8000 gives red 0, green 128, blue 255. The
// value is made unsigned before shifting so that a negative number splits cleanly, and the top
// byte is ignored.
QColor FromColorRef(int32_t colorref)
{
    const uint32_t c = uint32_t(colorref);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The inverse of FromColorRef: red 0, green 128, blue 255 gives 0xFF8000. The top byte stays 0 and
// any transparency of the colour is dropped.
int32_t ToColorRef(const QColor &color)
{
    return int32_t(uint32_t(color.red()) | (uint32_t(color.green()) << 8)
                   | (uint32_t(color.blue()) << 16));
}

// At most six significant digits, with an exponent for large or tiny values: 1234567 becomes
// "1.23457e+06". PlainText is the form without exponents.
QString FloatText(double value) { return QString::number(value, 'g', 6); }

// Fixed six decimals with the useless end removed: 2.5 goes from "2.500000" to "2.5", and 100 from
// "100.000000" over "100." to "100". The zeros of 100 itself survive because the decimal point
// stops the loop.
QString PlainText(double value)
{
    QString text = QString::number(value, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative value such as -0.0000001 rounds to "-0.000000" and is cut to "-0", which is
    // shown as plain 0.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Writes value only when the text is an integer within the limits, both included; otherwise value
// is untouched and the result is false.
bool ExchangeInt(QLineEdit *edit, int32_t minimum, int32_t maximum, int32_t &value)
{
    // The one reading of typed numbers: digits of any script as their values.
    const platform::typed::Integer typed =
        platform::typed::ReadInteger(edit->text(), LLONG_MIN, LLONG_MAX);
    const bool ok = typed.ok();
    const long long v = typed.value;
    if (!ok) {
        RangeMessage("Please enter an integer.");
        edit->setFocus();
        return false;
    }
    // The number is still 64 bits wide here, so 3000000000 is compared correctly and gets the
    // range message. It may be narrowed to 32 bits only after this test.
    if (v < minimum || v > maximum) {
        RangeMessage("Please enter an integer between " + std::to_string(minimum) + " and "
                     + std::to_string(maximum) + ".");
        edit->setFocus();
        return false;
    }
    value = int32_t(v);
    return true;
}

// The limits are tested on the double, before it is rounded to float. value is written only on
// success.
bool ExchangeFloat(QLineEdit *edit, double minimum, double maximum, float &value)
{
    double v = value;
    if (!ExchangeDouble(edit, minimum, maximum, v))
        return false;
    value = float(v);
    return true;
}

bool ExchangeDouble(QLineEdit *edit, double minimum, double maximum, double &value)
{
    const platform::typed::Decimal typed =
        platform::typed::ReadDecimal(edit->text(), -HUGE_VAL, HUGE_VAL);
    const double v = typed.value;
    // Infinity and not-a-number are refused here, because a comparison with the limits would let
    // not-a-number through.
    if (!typed.ok() || !std::isfinite(v)) {
        // A decimal comma gets its own explanation, since the user did type a number; other faults
        // share the general sentence.
        RangeMessage(typed.fault == platform::typed::Fault::DecimalComma
                         ? platform::typed::Why(typed, "The number", minimum, maximum)
                         : std::string("Please enter a number."));
        edit->setFocus();
        return false;
    }
    if (v < minimum || v > maximum) {
        // Plain numbers: "5e+08" reads as a formula to many users.
        RangeMessage("Please enter a number between " + PlainText(minimum).toStdString() + " and "
                     + PlainText(maximum).toStdString() + ".");
        edit->setFocus();
        return false;
    }
    value = v;
    return true;
}

// value changes only on success. Of the faults ReadName can report, only a letter that
// Windows-1252 lacks stops the text here. The limit passed to it is set out of reach, as that
// encoding needs one byte a letter, so the length is judged below against maxChars.
bool ExchangeText(QLineEdit *edit, int maxChars, std::string &value)
{
    // The cell file keeps Windows-1252: a letter it lacks is refused by name.
    const platform::typed::Name name =
        platform::typed::ReadName(edit->text(), size_t(edit->text().size()) * 2 + 1);
    if (name.fault == platform::typed::Fault::Letter) {
        RangeMessage(platform::typed::Why(name, "The text", 0));
        edit->setFocus();
        return false;
    }
    const std::string text = platform::ToCp1252(edit->text());
    // Counted after the conversion, so maxChars is the number of bytes that value will hold.
    if (int(text.size()) > maxChars) {
        RangeMessage("Please enter no more than " + std::to_string(maxChars) + " characters.");
        edit->setFocus();
        return false;
    }
    value = text;
    return true;
}

} // namespace celldlg

// --- one value --------------------------------------------------------------------

CDlgEdit1::CDlgEdit1(int mode, QWidget *parent)
    : QDialog(parent)
    , m_mode(mode)
{
    auto *layout = new QVBoxLayout(this);
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto *inner = new QVBoxLayout(frame);
    m_labelWidget = new QLabel(frame);
    m_labelWidget->setObjectName(QStringLiteral("1147"));
    m_labelWidget->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_labelWidget);
    m_edit = NamedEdit(1145, frame);
    // The same 32 that OnOK passes to ExchangeText; change both together. The mode is fixed at
    // construction, because this limit is set only here.
    if (mode == Text)
        m_edit->setMaxLength(32);
    inner->addWidget(m_edit);
    layout->addWidget(frame);
    QPushButton *ok = nullptr;
    layout->addLayout(OkCancelRow(this, &ok));
    connect(ok, &QPushButton::clicked, this, &CDlgEdit1::OnOK);
    setMinimumWidth(260);
}

// Fills only the member that the mode uses. An angle is shown with six significant digits, and
// OnOK reads the shown text back: 123.45678 appears as 123.457 and is stored so even when the user
// changes nothing.
void CDlgEdit1::showValues()
{
    setWindowTitle(platform::FromCp1252(m_caption));
    m_labelWidget->setText(platform::FromCp1252(m_label));
    if (m_mode == Text)
        m_edit->setText(platform::FromCp1252(m_text));
    else if (m_mode == Angle)
        m_edit->setText(celldlg::FloatText(m_angle));
    else
        m_edit->setText(QString::number(m_integer));
    // With everything selected, the first key typed replaces the old value.
    m_edit->selectAll();
}

int CDlgEdit1::DoModal()
{
    showValues();
    return celldlg::RunModal(*this);
}

// Reads back the member that showValues displayed: text up to 32 characters, an angle from -180 to
// 180 or an integer from 0 to 100. The dialog closes only when the value passes.
void CDlgEdit1::OnOK()
{
    bool ok = false;
    if (m_mode == Text)
        ok = celldlg::ExchangeText(m_edit, 32, m_text);
    else if (m_mode == Angle)
        ok = celldlg::ExchangeFloat(m_edit, -180, 180, m_angle);
    else
        ok = celldlg::ExchangeInt(m_edit, 0, 100, m_integer);
    // The caller's optional check runs last, on text that has already passed ExchangeText; an
    // empty answer means no objection. m_text holds the new text by then, even if the check
    // refuses it and the dialog stays open.
    if (ok && m_mode == Text && m_check) {
        if (const std::string problem = m_check(m_edit->text()); !problem.empty()) {
            RangeMessage(problem);
            m_edit->setFocus();
            m_edit->selectAll();
            return;
        }
    }
    if (ok)
        accept();
}

// --- two values -------------------------------------------------------------------

CDlgEdit2::CDlgEdit2(QWidget *parent)
    : QDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    m_labelWidget1 = new QLabel(this);
    m_labelWidget1->setObjectName(QStringLiteral("1149"));
    m_labelWidget2 = new QLabel(this);
    m_labelWidget2->setObjectName(QStringLiteral("1148"));
    m_edit1 = NamedEdit(1145, this);
    m_edit2 = NamedEdit(1146, this);
    grid->addWidget(m_labelWidget1, 0, 0);
    grid->addWidget(m_edit1, 0, 1);
    grid->addWidget(m_labelWidget2, 1, 0);
    grid->addWidget(m_edit2, 1, 1);
    layout->addLayout(grid);
    QPushButton *ok = nullptr;
    layout->addLayout(OkCancelRow(this, &ok));
    connect(ok, &QPushButton::clicked, this, &CDlgEdit2::OnOK);
    setMinimumWidth(280);
}

// The limits m_min1 to m_max2 are not used until OnOK, but they must be set by the caller before
// this runs.
int CDlgEdit2::DoModal()
{
    setWindowTitle(platform::FromCp1252(m_caption));
    m_labelWidget1->setText(platform::FromCp1252(m_label1));
    m_labelWidget2->setText(platform::FromCp1252(m_label2));
    m_edit1->setText(celldlg::PlainText(m_value1));
    m_edit2->setText(celldlg::PlainText(m_value2));
    return celldlg::RunModal(*this);
}

void CDlgEdit2::OnOK()
{
    // The second field is read only after the first has passed, so the user sees one message at a
    // time. When the second is refused, m_value1 already holds its new value.
    if (celldlg::ExchangeDouble(m_edit1, m_min1, m_max1, m_value1)
        && celldlg::ExchangeDouble(m_edit2, m_min2, m_max2, m_value2))
        accept();
}

// --- picture preview -----------------------------------------------------------------

CBtnPreview::CBtnPreview(QWidget *parent)
    : QPushButton(parent)
{
    setFlat(true);
    // The picture is only looked at, so the Tab key and clicks must not move the focus to it.
    setFocusPolicy(Qt::NoFocus);
}

void CBtnPreview::SetBitmap(const QImage &bitmap)
{
    m_bitmap = bitmap;
    update();
}

void CBtnPreview::paintEvent(QPaintEvent *)
{
    // Until a picture is set nothing is drawn, not even the frame.
    if (m_bitmap.isNull())
        return;
    QPainter p(this);
    const QRect r = rect();
    // A sunken frame: shadow on the top and left, highlight on the bottom
    // and right; the picture 2 pixels in, cut at the inner rectangle.
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    // A 166 x 124 button leaves 162 x 120 for the picture, just what CDlgTexture asks
    // LoadTexturePreview for. The 234 x 168 one in CDlgSetupCell leaves 230 x 164 for pictures of
    // at most 228 x 162. Changing a button's size means changing the size requested as well.
    const QRect inner = r.adjusted(2, 2, -2, -2);
    p.setClipRect(inner);
    p.drawImage(inner.topLeft(), m_bitmap);
}

QImage LoadTexturePreview(const std::string &path, int width, int height)
{
    QImage image(QFile::decodeName(QByteArray::fromStdString(path)));
    if (image.isNull())
        image = StandInPicture();
    // Transparent parts of a picture show white, as the loader draws them.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so it has let go of the image
    // before the scaling below reads it.
    QPainter(&opaque).drawImage(0, 0, image);
    const double w = std::abs(opaque.width()), h = std::abs(opaque.height());
    // The smaller ratio makes both sides fit: 256 x 128 into 162 x 120 gives min(0.633, 0.9375),
    // so 162 x 81. A very flat 2000 x 10 would come out 0 pixels high, which the lower bound of 1
    // below prevents.
    const double scale = std::min(width / w, height / h);
    return opaque.scaled(std::max(1, int(w * scale)), std::max(1, int(h * scale)),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// --- Select Texture --------------------------------------------------------------------

CDlgTexture::CDlgTexture(const std::string &folder, QWidget *parent)
    : QDialog(parent)
    , m_folder(folder)
{
    setWindowTitle(QStringLiteral("Select Texture"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1022"));
    // The list keeps its own order as names are added, so a row number is valid only in the list,
    // not in the directory listing.
    m_list->setSortingEnabled(true);
    m_preview = new CBtnPreview(this);
    m_preview->setObjectName(QStringLiteral("1074"));
    m_preview->setFixedSize(166, 124);
    row->addWidget(m_list, 1);
    row->addWidget(m_preview, 0, Qt::AlignTop);
    layout->addLayout(row);
    QPushButton *ok = nullptr;
    layout->addLayout(OkCancelRow(this, &ok));
    connect(ok, &QPushButton::clicked, this, &CDlgTexture::OnOK);
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { showPreview(); });
    // A double click does the same as selecting the picture and pressing OK.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
}

// Lists the readable .bmp files of the folder and selects the current one; false when there are
// none. It adds to the list without clearing it, so it is meant to run once per dialog.
bool CDlgTexture::OnInitDialog()
{
    QDir dir(QFile::decodeName(QByteArray::fromStdString(m_folder)));
    const QStringList files = dir.entryList({QStringLiteral("*.bmp")}, QDir::Files | QDir::Readable,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString &f : files)
        m_list->addItem(f);
    if (m_list->count() == 0)
        return false;
    int select = 0;
    const QString chosen = platform::FromCp1252(m_name);
    for (int i = 0; i < m_list->count(); ++i) {
        // Matches the beginning of the name without regard to case, and the first hit in list
        // order wins: "wood" selects "Wood.bmp", but also "wood2.bmp" if that comes first. Without
        // a match the first row stays selected.
        if (m_list->item(i)->text().startsWith(chosen, Qt::CaseInsensitive)) {
            select = i;
            break;
        }
    }
    m_list->setCurrentRow(select);
    // Called directly as well, so that the picture appears even if selecting the row sent no
    // change signal.
    showPreview();
    return true;
}

int CDlgTexture::DoModal()
{
    // An empty folder ends the dialog at once, as cancelled.
    if (!OnInitDialog())
        return QDialog::Rejected;
    return celldlg::RunModal(*this);
}

void CDlgTexture::showPreview()
{
    QListWidgetItem *item = m_list->currentItem();
    if (!item)
        return;
    // Folder and name are joined without a separator, so m_folder must end in a slash, as
    // CDlgSetupCell::TextureFolder makes it.
    m_preview->SetBitmap(
        LoadTexturePreview(m_folder + QFile::encodeName(item->text()).toStdString(), 162, 120));
}

void CDlgTexture::OnOK()
{
    QListWidgetItem *item = m_list->currentItem();
    // With nothing selected, OK counts as Cancel and m_name stays as it was.
    if (!item) {
        reject();
        return;
    }
    // The cell file keeps Windows-1252: a picture whose name it cannot hold
    // is refused by its letter rather than stored as another name.
    const platform::typed::Name name =
        platform::typed::ReadName(item->text(), size_t(item->text().size()) * 2 + 1);
    // Any fault refuses the name here, not just a foreign letter. The dialog stays open so that
    // another picture can be chosen.
    if (!name.ok()) {
        RangeMessage(platform::typed::Why(name, "The picture's name", 0));
        return;
    }
    m_name = name.bytes;
    accept();
}

// --- Set Textures ------------------------------------------------------------------------

CDlgSetupCell::CDlgSetupCell(QWidget *parent)
    : QDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("1066"));
    // The tabs get their texts in OnInitDialog. A tab's position is also the index into m_entries
    // and the folder table of TextureFolder, so the order must be the same in all of them.
    for (int i = 0; i < 4; ++i)
        m_tabs->addTab(QString());
    layout->addWidget(m_tabs);
    m_show = new QCheckBox(QStringLiteral("&Show"), this);
    m_show->setObjectName(QStringLiteral("1067"));
    layout->addWidget(m_show);
    auto *body = new QHBoxLayout;
    m_group = new QGroupBox(QStringLiteral("Texture:"), this);
    m_group->setObjectName(QStringLiteral("1068"));
    auto *groupLayout = new QVBoxLayout(m_group);
    m_picture = new QRadioButton(QStringLiteral("&Picture"), m_group);
    m_picture->setObjectName(QStringLiteral("1069"));
    m_color = new QRadioButton(QStringLiteral("Co&lor"), m_group);
    m_color->setObjectName(QStringLiteral("1070"));
    m_edit = new QPushButton(QStringLiteral("&Edit..."), m_group);
    m_edit->setObjectName(QStringLiteral("1071"));
    groupLayout->addWidget(m_picture);
    groupLayout->addWidget(m_color);
    groupLayout->addWidget(m_edit);
    groupLayout->addStretch(1);
    body->addWidget(m_group);
    // The preview, the colour swatch and the empty frame share one place.
    auto *place = new QWidget(this);
    place->setFixedSize(234, 168);
    m_swatch = new QFrame(place);
    m_swatch->setObjectName(QStringLiteral("1072"));
    m_swatch->setFrameShape(QFrame::Box);
    // Without this the frame would not paint its background, and the colour that showPreview puts
    // in the palette would not be seen.
    m_swatch->setAutoFillBackground(true);
    m_swatch->setGeometry(0, 0, 234, 168);
    m_frame = new QFrame(place);
    m_frame->setObjectName(QStringLiteral("1073"));
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setFrameShadow(QFrame::Sunken);
    m_frame->setGeometry(0, 0, 234, 168);
    m_preview = new CBtnPreview(place);
    m_preview->setObjectName(QStringLiteral("1074"));
    m_preview->setGeometry(0, 0, 234, 168);
    body->addWidget(place);
    layout->addLayout(body);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton *ok = Button("IDOK", QStringLiteral("OK"), this);
    ok->setDefault(true);
    QPushButton *cancel = Button("IDCANCEL", QStringLiteral("Cancel"), this);
    QPushButton *help = Button("1075", QStringLiteral("&Help"), this);
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDlgSetupCell::OnHelp);
    // OnInitDialog selects the first tab while m_initialised is still false, so that signal is
    // ignored and the page is built by the refresh at its end.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        if (m_initialised)
            SelectTab(tab);
    });
    // These use clicked, which only a user's action sends. refresh sets the check marks itself,
    // and a toggled signal would call the handlers back from there.
    connect(m_show, &QCheckBox::clicked, this, &CDlgSetupCell::OnShow);
    connect(m_picture, &QRadioButton::clicked, this, &CDlgSetupCell::OnPicture);
    connect(m_color, &QRadioButton::clicked, this, &CDlgSetupCell::OnColor);
    connect(m_edit, &QPushButton::clicked, this, &CDlgSetupCell::OnEdit);
}

void CDlgSetupCell::OnInitDialog()
{
    const char *s = "SetTextureDialog";
    setWindowTitle(Text(s, "Caption", 128));
    const char *tabs[] = {"Backdrop", "Ground", "Building", "Floor"};
    for (int i = 0; i < 4; ++i)
        m_tabs->setTabText(i, Text(s, tabs[i], 128));
    m_show->setText(Text(s, "Show", 128));
    m_group->setTitle(Text(s, "Texture", 128));
    m_picture->setText(Text(s, "Picture", 128));
    m_color->setText(Text(s, "Color", 128));
    m_edit->setText(Text(s, "Edit", 128));
    // The lookups are used without a test, so the names must match the ones given to the buttons
    // in the constructor.
    findChild<QPushButton *>(QStringLiteral("IDOK"))->setText(Text("ApplicationStrings", "OK"));
    findChild<QPushButton *>(QStringLiteral("IDCANCEL"))
        ->setText(Text("ApplicationStrings", "Cancel"));
    findChild<QPushButton *>(QStringLiteral("1075"))->setText(Text("ApplicationStrings", "Help"));
    // The caller may preset m_tab to open on a certain page; it indexes m_entries from here on, so
    // it is forced into 0 to 3 first.
    m_tab = std::clamp(m_tab, 0, 3);
    m_tabs->setCurrentIndex(m_tab);
    m_initialised = true;
    refresh();
}

int CDlgSetupCell::DoModal()
{
    OnInitDialog();
    return celldlg::RunModal(*this);
}

void CDlgSetupCell::SelectTab(int tab)
{
    // Guards m_entries, which has one entry for each of the four tabs.
    if (tab < 0 || tab > 3)
        return;
    m_tab = tab;
    // Called from code, the tab bar lags behind and is moved here. Its signal calls this method
    // again, finds the index already equal and goes no deeper; the page is just refreshed twice.
    if (m_tabs->currentIndex() != tab)
        m_tabs->setCurrentIndex(tab); // comes back here with the same tab
    refresh();
}

// The folder names differ from the tab names: tab 1, "Ground", reads from "/Textures/Land/" below
// m_folder. The closing slash is needed, since callers append the file name directly.
std::string CDlgSetupCell::TextureFolder(int tab) const
{
    static const char *const folders[] = {"Backdrop/", "Land/", "Wall/", "Floor/"};
    return m_folder + "/Textures/" + folders[std::clamp(tab, 0, 3)];
}

// Brings all widgets in line with the entry of the current tab; the handlers change the entry and
// then call this.
void CDlgSetupCell::refresh()
{
    const sim3d::EnvironmentSurface &e = m_entries[m_tab];
    m_show->setChecked(e.show != 0);
    m_picture->setChecked(e.isPicture != 0);
    m_color->setChecked(e.isPicture == 0);
    // Must come before the visibility is set below: showPreview looks only at isPicture and would
    // show the picture of a surface that is switched off.
    showPreview();
    const bool shown = e.show != 0;
    for (QWidget *w : {static_cast<QWidget *>(m_group), static_cast<QWidget *>(m_picture),
                       static_cast<QWidget *>(m_color), static_cast<QWidget *>(m_edit)}) {
        w->setVisible(true);
        w->setEnabled(shown);
    }
    // Exactly one of the three stacked widgets ends up visible. With show 0 and isPicture 1,
    // showPreview has just made the picture visible; it is hidden again here and the empty frame
    // takes its place.
    m_preview->setVisible(shown && e.isPicture);
    m_swatch->setVisible(shown && !e.isPicture);
    m_frame->setVisible(!shown);
}

void CDlgSetupCell::showPreview()
{
    const sim3d::EnvironmentSurface &e = m_entries[m_tab];
    m_preview->setVisible(e.isPicture != 0);
    m_swatch->setVisible(e.isPicture == 0);
    if (e.isPicture) {
        // The cell file's name, spelled as the file system spells it.
        const std::string file = QFile::encodeName(platform::FromCp1252(e.texture)).toStdString();
        m_preview->SetBitmap(LoadTexturePreview(TextureFolder(m_tab) + file, 228, 162));
    } else {
        QPalette palette = m_swatch->palette();
        palette.setColor(QPalette::Window, celldlg::FromColorRef(e.color));
        m_swatch->setPalette(palette);
    }
}

// Takes effect in m_entries at once, as do the picture, colour and edit handlers. Cancel does not
// undo it, so the caller must drop the entries unless the dialog was accepted. The picture or
// colour chosen earlier is kept while the surface is hidden.
void CDlgSetupCell::OnShow(bool checked)
{
    m_entries[m_tab].show = checked ? 1 : 0;
    refresh();
}

void CDlgSetupCell::OnPicture()
{
    m_entries[m_tab].isPicture = 1;
    refresh();
}

void CDlgSetupCell::OnColor()
{
    m_entries[m_tab].isPicture = 0;
    refresh();
}

void CDlgSetupCell::OnEdit()
{
    // A reference into m_entries, so an accepted choice lands directly in the entry of this tab.
    sim3d::EnvironmentSurface &e = m_entries[m_tab];
    if (e.isPicture) {
        CDlgTexture dialog(TextureFolder(m_tab), this);
        dialog.m_name = e.texture;
        if (dialog.DoModal() == QDialog::Accepted)
            e.texture = dialog.m_name;
    } else {
        // The chooser works on a copy, so the entry changes only when a colour was really chosen.
        int32_t color = e.color;
        if (celldlg::ChooseColor(this, color))
            e.color = color;
    }
    refresh();
}

void CDlgSetupCell::OnHelp()
{
    // Posted, as help is the main window's command.
    if (!theApp || !theApp->MainFrame())
        return;
    CMainFrame *frame = theApp->MainFrame();
    // A delay of 0 runs the command once control is back in the event loop, after this click
    // handler has returned. The frame is passed as context, so the call is dropped if the frame is
    // destroyed first.
    QTimer::singleShot(0, frame, [frame] { frame->Router().execute(cmd::ID_HELP_FILE); });
}

// --- Select Robot ----------------------------------------------------------------------------

CDlgSetupType::CDlgSetupType(bool simulLX5, bool simulAllRobots, QWidget *parent)
    : QDialog(parent)
    , m_simulLX5(simulLX5)
    , m_simulAllRobots(simulAllRobots)
{
    setWindowTitle(QStringLiteral("Select Robot"));
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("1025"));
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("1012"));
    layout->addWidget(m_label);
    layout->addWidget(m_list);
    QPushButton *ok = nullptr;
    layout->addLayout(OkCancelRow(this, &ok));
    connect(ok, &QPushButton::clicked, this, &CDlgSetupType::OnOK);
    setMinimumWidth(300);
}

// Fills the box from the catalogue's robot list; false when the list cannot be read, which DoModal
// reports as cancelled.
bool CDlgSetupType::OnInitDialog()
{
    CProfile profile;
    profile.LocaliseDialog(this, "SelectRobotDialog", {{m_label, "SelectTxt"}});
    std::vector<std::string> systemTypes, itemTypes, labels;
    if (!profile.GetRobotList(systemTypes, itemTypes, labels))
        return false;
    // The three lists run in parallel, so an index into labels is used for systemTypes too and
    // they must be equally long.
    for (size_t i = 0; i < labels.size(); ++i) {
        // A text that is no number gives type 0, the same value OnOK uses for "nothing chosen".
        const int type = std::atoi(systemTypes[i].c_str());
        // Type 91 is offered only when at least one of the two flags passed to the constructor is
        // set.
        if (type == 91 && !m_simulLX5 && !m_simulAllRobots)
            continue;
        // The type travels with the item as its data, because skipped entries make the position in
        // the box differ from the position in the lists.
        m_list->addItem(platform::FromCp1252(labels[i]), type);
    }
    // In an empty box this leaves the index at -1, the case that OnOK tests for.
    m_list->setCurrentIndex(0);
    return true;
}

int CDlgSetupType::DoModal()
{
    if (!OnInitDialog())
        return QDialog::Rejected;
    return celldlg::RunModal(*this);
}

void CDlgSetupType::OnOK()
{
    // An empty list chooses nothing; the caller takes that as cancelled.
    m_systemType = m_list->currentIndex() >= 0 ? m_list->currentData().toInt() : 0;
    // The result is Accepted even when m_systemType is 0, so the caller must test the type as well
    // as the result.
    accept();
}
