#pragma once

#include <QApplication>

// The application object. An error that escapes an event handler goes to the
// error report, and the program carries on.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Settings that must be made before the application object exists.
    static void prepare();
};
