#include "ProgramWindows.h"

#include "About.h"
#include "UKOD.h"
#include "UOpen.h"
#include "Umine.h"

#include <QEvent>

namespace
{

// Makes the preview's browser once the main window has painted. A call
// queued at the first paint event runs after the whole window is painted
// and on the screen; a timer set before the window shows would run before.
class BrowserAfterFirstPaint : public QObject
{
public:
    BrowserAfterFirstPaint(QWidget* mainWindow, TАOpen* preview)
        : QObject(mainWindow), m_preview(preview)
    {
        mainWindow->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_preview->FormCreate();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    TАOpen* m_preview;
};

} // namespace

ProgramWindows::ProgramWindows() : m_main(std::make_unique<TFmine>())
{
    Fmine = m_main.get();
    AboutBox = new TAboutBox(Fmine);
    FKod = new TFKod(Fmine);
    АOpen = new TАOpen(Fmine, TАOpen::Browser::Later);
    new BrowserAfterFirstPaint(Fmine, АOpen);
    Fmine->show();
}

ProgramWindows::~ProgramWindows()
{
    АOpen = nullptr;
    FKod = nullptr;
    AboutBox = nullptr;
    Fmine = nullptr;
}
