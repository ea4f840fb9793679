#pragma once
// The catalogue tree from which the user adds objects to the cell, offered
// twice: in the "New Objects" pane at the left of the main window and in the
// modeless New Objects dialog. Both hand the chosen item's label to the
// document, which places the object.
#include <QDialog>
#include <QDockWidget>
#include <QTreeWidget>

#include <string>

class QSplitter;
class QTabWidget;
class CTolVanderDoc;

// Image pairs of the tree: a closed group, an item, an open group.
constexpr int kTreeImageOpenGroup = 4;

// The six tree images (normal and selected of each pair), drawn here.
QIcon CatalogueTreeIcon(int image, int size);
// Gives every item the icon of its image pair.
void ApplyTreeImages(QTreeWidget *tree, int size);

class CNewObjTree : public QTreeWidget
{
    Q_OBJECT
public:
    CNewObjTree(CTolVanderDoc *doc, int imageSize, QWidget *parent);

    // Double-click: an item without children goes to the document, in every
    // state (the document decides); a group opens or closes.
    void OnDoubleClick(QTreeWidgetItem *item);

private:
    CTolVanderDoc *m_doc;
};

class CTolVanderBar : public QDockWidget
{
    Q_OBJECT
public:
    CTolVanderBar(CTolVanderDoc *doc, QWidget *parent);

    CNewObjTree *Tree() const { return m_tree; }
    QTabWidget *TabArea() const { return m_tabs; }
    // Fills the tree for the robot item; 1.
    int Fill(const std::string &robotItemType);
    // A widget under the tab area (the list of the cell's objects).
    void AddBelow(QWidget *widget);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    CTolVanderDoc *m_doc;
    QSplitter *m_split;
    QTabWidget *m_tabs;
    CNewObjTree *m_tree;
};

class CDlgNewObj : public QDialog
{
    Q_OBJECT
public:
    CDlgNewObj(CTolVanderDoc *doc, QWidget *parent);

    QTreeWidget *Tree() const { return m_tree; }
    // Fills the tree for the robot item; 1.
    int Fill(const std::string &robotItemType);
    // Only with a cell open and no object being placed: a group opens (unless
    // double-clicked, where the tree opens it itself), an item is added.
    void ExpandOrAdd(bool doubleClick);
    // The OK button: the dialog stays open.
    void OnOK() { ExpandOrAdd(false); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CTolVanderDoc *m_doc;
    QTreeWidget *m_tree;
};
