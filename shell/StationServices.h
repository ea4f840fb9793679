#pragma once
// Station-driver mode in the main program: the station driver, its window
// in the main frame, and the link the robot programs send their reports
// through. OperationServices forwards the frame's hooks here.
#include <string>

class QWidget;

// Makes the driver and its window (hidden until a layout shows it); null when
// the program does not run as a station driver.
QWidget *OpenStationDocument(QWidget *frame);
// Loads the cell manager's setup file into the driver's lookup.
void LoadStationSetup();
// The station driver's mode as it runs now; -1 without a station driver.
int CurrentStationMode();
// A new session of the station driver, as the controller's first start
// asks; false when there is no station driver.
bool StartStationSession();
// An error for the cell manager: the text becomes the driver's pending error
// and goes out as an ERROR report of the current task with the code and the
// program line; false when there is no station driver.
bool ForwardErrorToStation(const std::string &text, int code, int line);
// Every run stops for that reason: the driver starts no waiting task after it.
void StopStationRuns(const std::string &reason);
