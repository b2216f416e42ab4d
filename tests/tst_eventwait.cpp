#include "EventWait.h"

#include <QElapsedTimer>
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
        // Nothing happens for 2 s but this timer, which keeps a wait that
        // misses its deadline from hanging the test.
        QTimer backstop;
        backstop.start(2000);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!runEventsUntil([] { return false; }, 200));
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 200 && elapsed < 400, qPrintable(QString::number(elapsed)));
    }
}

void TestEventWait::endsAsSoonAsItsConditionHolds()
{
    bool done = false;
    QTimer::singleShot(50, [&done] { done = true; });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(runEventsUntil([&done] { return done; }, 10'000));
    QVERIFY(clock.elapsed() < 5000);
    // A condition that already holds passes without running any event.
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    QVERIFY(runEventsUntil([] { return true; }, 0));
    QVERIFY(!ran);
}

QTEST_GUILESS_MAIN(TestEventWait)
#include "tst_eventwait.moc"
