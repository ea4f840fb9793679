#pragma once
// Takes the files the program hands to the desktop's opener, as the desktop
// would, for as long as it lives: no viewer is started by a test.
#include <QObject>
#include <QUrl>

#include <string>
#include <vector>

class DesktopOpener : public QObject
{
    Q_OBJECT
public:
    DesktopOpener();
    ~DesktopOpener() override;
    std::vector<std::string> opened;
public slots:
    void open(const QUrl &url);
};
