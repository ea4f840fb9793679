// The test's stand-in for the desktop's opener of files.
#include "DesktopOpener.h"

#include <QDesktopServices>

DesktopOpener::DesktopOpener()
{
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
}

DesktopOpener::~DesktopOpener() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

void DesktopOpener::open(const QUrl &url) { opened.push_back(url.toLocalFile().toStdString()); }
