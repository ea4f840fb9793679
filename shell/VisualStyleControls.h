#pragma once
// Small controls of the dialogs: a hyperlink label, jog buttons that report
// press and release to their dialog, and a picture button with a tooltip.
#include <QLabel>
#include <QPushButton>

#include <functional>

class QImage;

// A dialog that jogs while one of its buttons is held down.
class JogTarget
{
public:
    virtual ~JogTarget() = default;
    virtual void StartJog(int controlId) = 0;
    virtual void StopJog() = 0;
};

// A label that opens its link with the desktop when clicked: blue and
// underlined until opened, purple after.
class CStaticLink : public QLabel
{
    Q_OBJECT
public:
    static constexpr QRgb kUnvisited = 0x0000FF; // RGB 0, 0, 255
    static constexpr QRgb kVisited = 0x800080;   // RGB 128, 0, 128

    // An empty link means the label's own text is the link.
    explicit CStaticLink(const QString &link = {}, bool deleteOnDestroy = false,
                         QWidget *parent = nullptr);

    QString Link() const { return m_link; }
    QColor Color() const { return m_color; }
    // Opens a link; the default asks the desktop services. Shared by all labels.
    static void SetOpener(std::function<bool(const QString &)> opener);
    // Runs the click: false when there was nothing to open or opening failed.
    bool OpenLink();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void ApplyColor();

    QString m_link;
    QColor m_color;
    bool m_deleteOnDestroy;
};

// A push button with tooltip and picture whose press and release reach the
// parent's StartJog / StopJog (the manual-movement dialog).
// A button whose press and release reach the parent's StartJog / StopJog.
class JogPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit JogPushButton(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    void Release();
    bool m_jogging = false;
};

class CMyButton : public JogPushButton
{
    Q_OBJECT
public:
    explicit CMyButton(const QString &toolTip = {}, QWidget *parent = nullptr);
    // The PNG picture of a resource id (":/png/<id>.png"); false when there is none.
    bool SetPngImage(int resourceId);
    void SetPngImage(const QImage &image);
    void CreateToolTip(const QString &text);
};

// The jog button of the robot-movement picture dialog.
class CMyButton2 : public JogPushButton
{
    Q_OBJECT
public:
    explicit CMyButton2(QWidget *parent = nullptr);
};

// A picture button with a tooltip (teach-positions dialog).
class CToolTipButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CToolTipButton(const QString &toolTip = {}, QWidget *parent = nullptr);
    void CreateToolTip(const QString &text);
};

// The control id of a dialog control (dynamic property "controlId"), 0 when none.
int ControlId(const QWidget *control);
