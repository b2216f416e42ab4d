#include "Application.h"
#include "ProgramWindows.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace
{

void sayThereIsNoDisplay()
{
    std::fputs("Генератор альбомов KESTRAVO: нет графического дисплея. Запустите программу в "
               "сеансе рабочего стола или так: xvfb-run kestravo-albums\n"
               "KESTRAVO album generator: no graphical display. Run it in a desktop session, "
               "or as: xvfb-run kestravo-albums\n",
               stderr);
}

// On Linux and the BSDs a window needs an X or Wayland display; a Qt
// platform named by the user (offscreen, for one) brings its own.
bool displayNamed()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

// A display that is named but cannot be reached makes Qt give up while the
// application object is made; that ends the program here, with our words,
// in place of Qt's abort.
void endWhenThePlatformFails(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) {
        sayThereIsNoDisplay();
        std::fflush(stderr);
        std::_Exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!displayNamed()) {
        sayThereIsNoDisplay();
        return 1;
    }
    Application::prepare();
    const QtMessageHandler usual = qInstallMessageHandler(endWhenThePlatformFails);
    Application application(argc, argv);
    qInstallMessageHandler(usual);

    const ProgramWindows windows;
    return application.exec();
}
