#include "EventWait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

bool runEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    // Wakes the wait at its deadline when no other event comes. A timer may
    // fire a little early, so it is armed again for what is left until the
    // deadline has truly passed.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.setTimerType(Qt::PreciseTimer);
    if (timeoutMs >= 0)
        wakeUp.start(timeoutMs);
    for (;;) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
        if (done())
            return true;
        if (timeoutMs >= 0) {
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0)
                return false;
            if (!wakeUp.isActive())
                wakeUp.start(int(left));
        }
    }
}
