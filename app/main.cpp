#include "About.h"
#include "Application.h"
#include "UKOD.h"
#include "UOpen.h"
#include "Umine.h"

#include <memory>

int main(int argc, char** argv)
{
    Application::prepare();
    Application application(argc, argv);

    // The four windows, in this order; the first is the main window. The
    // others are hidden until a command shows them.
    auto mainWindow = std::make_unique<TFmine>();
    Fmine = mainWindow.get();
    AboutBox = new TAboutBox(Fmine);
    FKod = new TFKod(Fmine);
    АOpen = new TАOpen(Fmine);

    Fmine->show();
    const int code = application.exec();
    АOpen = nullptr;
    FKod = nullptr;
    AboutBox = nullptr;
    Fmine = nullptr;
    return code;
}
