#pragma once
#include <QCoreApplication>

// One application object for the whole test run, made on first use.
inline QCoreApplication *testApp()
{
    static int argc = 1;
    static char name[] = "test_platform";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return app;
}
