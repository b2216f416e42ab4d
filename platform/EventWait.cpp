#include "EventWait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

bool runEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer wakeUp; // lets the wait notice its deadline when no other event comes
    if (timeoutMs >= 0) {
        wakeUp.setSingleShot(true);
        wakeUp.start(timeoutMs);
    }
    while (!done()) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
        if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs)
            return false;
    }
    return true;
}
