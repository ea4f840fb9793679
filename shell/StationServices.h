#pragma once
// Station-driver mode in the main program: the station driver, its window
// in the main frame, and the link the robot programs send their reports
// through. OperationServices forwards the frame's hooks here.
class QWidget;

// Makes the driver and its window (hidden until a layout shows it); null when
// the program does not run as a station driver.
QWidget *OpenStationDocument(QWidget *frame);
// Loads the cell manager's setup file into the driver's lookup.
void LoadStationSetup();
