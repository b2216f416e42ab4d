#include "EventWait.h"

#include <QThread>
#include <QTimer>
#include <QtTest>

// The one wait of the program that runs the event loop.
class TestEventWait : public QObject
{
    Q_OBJECT
private slots:
    void endsAtItsDeadlineWithNothingElseHappening();
    void endsAsSoonAsItsConditionHolds();
};

void TestEventWait::endsAtItsDeadlineWithNothingElseHappening()
{
    // A wake-up timer may fire a little early, depending on the moment it is
    // armed: the waits start at moments spread over a tenth of a second.
    for (int round = 0; round < 10; ++round) {
        QThread::msleep(13);
        // A timer armed just before the wait, for a little less than its
        // deadline, fires while it waits: the wait did not end early. One
        // armed for far longer ends a wait that misses its deadline, and
        // the wait then says its condition held.
        bool earlierFired = false;
        bool backstopFired = false;
        QTimer earlier;
        earlier.setTimerType(Qt::PreciseTimer);
        earlier.setSingleShot(true);
        connect(&earlier, &QTimer::timeout, [&earlierFired] { earlierFired = true; });
        QTimer backstop;
        backstop.setSingleShot(true);
        connect(&backstop, &QTimer::timeout, [&backstopFired] { backstopFired = true; });
        earlier.start(190);
        backstop.start(10'000);
        QVERIFY(!runEventsUntil([&backstopFired] { return backstopFired; }, 200));
        QVERIFY2(earlierFired, qPrintable(QString::number(round)));
    }
}

void TestEventWait::endsAsSoonAsItsConditionHolds()
{
    // The condition comes long before the deadline, and the wait ends with
    // it: a timer due after it has not fired yet.
    bool done = false;
    bool later = false;
    QTimer::singleShot(50, [&done] { done = true; });
    QTimer::singleShot(5000, [&later] { later = true; });
    QVERIFY(runEventsUntil([&done] { return done; }, 60'000));
    QVERIFY(!later);
    // A condition that already holds passes without running any event.
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    QVERIFY(runEventsUntil([] { return true; }, 0));
    QVERIFY(!ran);
}

QTEST_GUILESS_MAIN(TestEventWait)
#include "tst_eventwait.moc"
