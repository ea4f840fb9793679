#pragma once
// The only view of the cell-setup program: it hosts the document's 3D
// control, shows a start picture while no cell is open, and prints the 3D
// picture.
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QMenu;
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
    // The picture to the printer the user chooses (to that PDF file when
    // pdfPath is set, without the dialog).
    void OnFilePrint(const QString &pdfPath = {});
    void OnFilePrintPreview();

    // A right-click on an object: its record becomes the current object and
    // its menu is offered at the cursor.
    void OnObjectClicked(int16_t index);
    // The menu of the current object: its name (no command), a separator and
    // the commands that fit its type. The caller owns it.
    QMenu *BuildObjectMenu();
    // Runs the menu and gives the chosen command id (0: none); tests replace it.
    std::function<int(QMenu &menu)> trackMenu;
    // The commands of the object menu, on the current object.
    void OnObjectCommand(int id);
    void OnRename();
    void OnRotate();
    void OnPosition();
    void OnCapacity();
    void OnMachineSettings();
    void OnRobotSettings();
    void OnShowName();
    void OnShowEnvironment();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int16_t currentIndex() const;
    std::string currentName() const;

    CTolVanderDoc *m_doc;
    QImage m_startPicture;
};

// The start picture, drawn here (722 x 650).
QImage MakeStartPicture();
