#pragma once
// The frame of a program window: its kind, its tool bar (main program only)
// and its closing rules. It owns the document and the view.
#include "services/CommandIds.h"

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
        IdOpenGripper = cmd::ID_OPEN_GRIP,
        IdCloseGripper = cmd::ID_CLOSE_GRIP,
        IdGoToPosition = cmd::ID_GO_TO_POS,
        IdGoLinear = cmd::ID_GO_LIN_TO_POS,
        IdGoCircular = cmd::ID_GO_CIRC_TO_POS,
        IdIfInput = cmd::ID_IF_INP,
        IdOnInputInt = cmd::ID_ON_INP_INT,
        IdTurnOn = cmd::ID_TURN_ON_OUT,
        IdTurnOff = cmd::ID_TURN_OFF_OUT,
        IdSetVariable = cmd::ID_SET_VAR_TO_COMPUT,
        IdIfJump = cmd::ID_IF_JUMP,
        IdRunProgram = cmd::ID_RUN_SUBR,
        IdSubroutineCombo = cmd::IDC_SUBROUTINE_COMBO,
        IdLineNumber = cmd::ID_OPTIONS_LINE_NUM,
        IdPrintProgram = cmd::ID_FILE_PRINT_PROG,
    };

    // Takes the kind and the line-number choice from the services.
    explicit CProgramFrame(ProgramServices &services, QWidget *parent = nullptr);
    ~CProgramFrame() override;

    bool IsCreated() const { return m_created; }
    int16_t Kind() const { return m_kind; }
    int32_t LineNumberFlag() const { return m_lineNumbers; }
    CProgramView *View() const { return m_view; }
    CProgramDoc *Document() const { return m_document.get(); }
    QToolBar *ToolBar() const { return m_toolBar; }
    QComboBox *SubroutineCombo() const { return m_subroutines; }
    // The window tag outside tools know the main program window by.
    const char *Tag() const { return m_kind == 0 ? "PROG" : ""; }

    // The command code a tool bar button asks for, or -1.
    int ButtonCommand(int id) const;
    bool IsButtonEnabled(int id) const;
    QAction *Button(int id) const;
    void UpdateToolBar();

    void ToggleLineNumbers();
    void FillSubroutineList();
    void OnSubroutineSelected(const QString &name);
    // Prints the grid; with pdfPath no dialog is shown. False on failure.
    bool PrintProgram(const QString &pdfPath = {});

    // Where a sub-program or task window goes beside the main program window.
    static QRect PlaceBeside(const QRect &mainProgram, int16_t kind);

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CreateToolBar();
    void DeleteOwnPoints();
    QWidget *Placement();

    ProgramServices &m_services;
    int16_t m_kind;
    int32_t m_lineNumbers;
    bool m_created = false;
    bool m_placed = false;
    bool m_pointsDeleted = false;
    CProgramView *m_view = nullptr;
    std::unique_ptr<CProgramDoc> m_document;
    QToolBar *m_toolBar = nullptr;
    QComboBox *m_subroutines = nullptr;
};
