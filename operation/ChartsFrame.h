#pragma once
// The charts window: its tool bar and commands around the charts view. It is
// made once as a child window of the main window's client and afterwards
// only shown and hidden.
#include "operation/ChartsView.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <string>

class QAction;
class QPagedPaintDevice;
class QPrinter;
class QTimer;


class CChartsFrame final : public QMainWindow
{
    Q_OBJECT
public:
    // host is not owned and must outlive the frame; the factory makes the
    // chart surfaces (null: Qt Charts).
    CChartsFrame(ChartsHost &host, QWidget *mainFrame,
                 CChartsView::SurfaceFactory factory = {});
    ~CChartsFrame() override;

    CChartsView *GetChartsView() const { return m_view; }
    ChartsHistorySettings &history() { return m_history; }
    ChartsHost &host() { return m_host; }
    // SetupCharts with reset and the history file name back to "Untitled.his".
    void ResetCharts();

    // The tool bar's commands by id (32936, 32937, 32938, 32988, 32941,
    // 32990, 32991).
    QAction *action(int id) const;
    void RefreshCommands();

    void OnStartChart();
    void OnStopChart();
    void OnOptions();
    void OnLegend();
    void OnHistory();
    // Print and preview after the print choice; pdfPath prints to that file
    // without the printer dialog.
    void OnPrintCharts(const QString &pdfPath = {});
    void OnPrePrintCharts();
    bool PrintChosenChart(QPagedPaintDevice &printer);
    // One box: the print to where failed, and why.
    void SayNotPrinted(const QString &where, std::string problem);

    QDialog *noticeBox() const { return m_notice; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CloseByUser();
    QAction *AddCommand(int id, const char *hintKey, int icon);
    bool ChooseChartToPrint();
    // The name that printing and the preview give the document.
    QString DocumentTitle() const;

    ChartsHost &m_host;
    QWidget *m_mainFrame;
    ChartsHistorySettings m_history;
    CChartsView *m_view = nullptr;
    QTimer *m_refresh = nullptr;
    QPointer<QDialog> m_notice;
    std::vector<std::pair<int, QAction *>> m_actions;
};

// The program's charts window and its host, made on first use.
QWidget *CreateChartsWindow(QWidget *mainFrame, ChartsFrameHooks hooks);
// Shows a hidden or minimised charts window, hides a shown one.
void ToggleChartsWindow(QWidget *chartsWindow, QWidget *mainFrame);
