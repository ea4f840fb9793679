#pragma once
// The Data Dashboard and the Messages window as tool windows of the main
// frame: made when the frame asks for them, fed by the driver's notices and
// the program's print lines, and the frame's commands of their popups.
#include "shell/NeighbourServices.h"

#include <string>

class CDlgCtrlData;
class CDlgMessages;
class CMainFrame;

// The window of that template, made hidden as a child of parent; null for
// the frame's other windows.
QWidget *CreateMonitorWindow(NeighbourWindow which, QWidget *parent);
// The Messages window's grid as the frame's commands use it.
MessagesGrid *MonitorMessagesGrid(QWidget *messagesWindow);

// The windows while they exist.
CDlgCtrlData *TheDataDashboard();
CDlgMessages *TheMessagesWindow();

// A line for the Messages window: shown the first time only, the oldest line
// dropped past [GENERAL] MsgLines. False when there is no such window.
bool AddMonitorMessageLine(CMainFrame &frame, const std::string &date, const std::string &time,
                           const std::string &text);
