#include "Application.h"

#include "ErrorReport.h"
#include "ProgramIcon.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setWindowIcon(ProgramIcon::icon());
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorReport::showCurrent();
        return false;
    }
}

void Application::prepare()
{
    // Qt WebEngine shares its graphics context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
