#pragma once
// The only view of the cell-setup program: it hosts the document's 3D
// control, shows a start picture while no cell is open, and prints the 3D
// picture.
#include <QImage>
#include <QWidget>

class QPainter;
class QPrinter;
class CTolVanderDoc;

class CTolVanderView : public QWidget
{
    Q_OBJECT
public:
    CTolVanderView(CTolVanderDoc *doc, QWidget *parent);

    // Creates the control as the view's child, window id 1; false when it
    // cannot be made.
    bool OnCreate();
    // The picture shown while no cell is open.
    const QImage &StartPicture() const { return m_startPicture; }
    // The control's window is shown only while a cell is open.
    void OnUpdateState();

    // Prints the scene into a painter that is active on a page; false when
    // there is nothing to print.
    bool PrintScene(QPainter &painter);
    void OnFilePrint();
    void OnFilePrintPreview();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CTolVanderDoc *m_doc;
    QImage m_startPicture;
};

// The start picture, drawn here (722 x 650).
QImage MakeStartPicture();
