#pragma once
// The frame of a program window: its kind, its tool bar (main program only)
// and its closing rules. It owns the document and the view.
#include <QMainWindow>

#include <QRect>
#include <cstdint>
#include <memory>
#include <string>

class CProgramDoc;
class CProgramView;
class ProgramServices;
class QAction;
class QComboBox;
class QToolBar;

class CProgramFrame : public QMainWindow
{
    Q_OBJECT
public:
    // Tool bar buttons and the frame's own commands.
    enum Command {
        IdOpenGripper = 32855, IdCloseGripper = 32856, IdGoToPosition = 32857,
        IdGoLinear = 32858, IdGoCircular = 32859, IdIfInput = 32860, IdOnInputInt = 32861,
        IdTurnOn = 32862, IdTurnOff = 32863, IdSetVariable = 32864, IdIfJump = 32865,
        IdRunProgram = 33012, IdSubroutineCombo = 1011, IdLineNumber = 32921,
        IdPrintProgram = 32903,
    };

    // Takes the kind and the line-number choice from the services.
    explicit CProgramFrame(ProgramServices& services, QWidget* parent = nullptr);
    ~CProgramFrame() override;

    bool IsCreated() const { return m_created; }
    int16_t Kind() const { return m_kind; }
    int32_t LineNumberFlag() const { return m_lineNumbers; }
    CProgramView* View() const { return m_view; }
    CProgramDoc* Document() const { return m_document.get(); }
    QToolBar* ToolBar() const { return m_toolBar; }
    QComboBox* SubroutineCombo() const { return m_subroutines; }
    // The window tag outside tools know the main program window by.
    const char* Tag() const { return m_kind == 0 ? "PROG" : ""; }

    // The command code a tool bar button asks for, or -1.
    int ButtonCommand(int id) const;
    bool IsButtonEnabled(int id) const;
    QAction* Button(int id) const;
    void UpdateToolBar();

    void ToggleLineNumbers();
    void FillSubroutineList();
    void OnSubroutineSelected(const QString& name);
    // Prints the grid; with pdfPath no dialog is shown. False on failure.
    bool PrintProgram(const QString& pdfPath = {});

    // Where a sub-program or task window goes beside the main program window.
    static QRect PlaceBeside(const QRect& mainProgram, int16_t kind);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateToolBar();
    void DeleteOwnPoints();
    QWidget* Placement();

    ProgramServices& m_services;
    int16_t m_kind;
    int32_t m_lineNumbers;
    bool m_created = false;
    bool m_placed = false;
    bool m_pointsDeleted = false;
    CProgramView* m_view = nullptr;
    std::unique_ptr<CProgramDoc> m_document;
    QToolBar* m_toolBar = nullptr;
    QComboBox* m_subroutines = nullptr;
};
