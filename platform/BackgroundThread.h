#pragma once

#include <QObject>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>

// One thread that outlives the jobs it runs, one job after the other. A
// thread's allocator keeps a pool of its own, so a long-lived thread serves
// every job from the same pool: memory a large page freed in one job serves
// the next, where a thread per job would leave a pool behind each time.
class BackgroundThread : public QObject
{
    Q_OBJECT
public:
    explicit BackgroundThread(QObject* parent = nullptr);
    // Waits for the jobs that are queued to end, then for the thread.
    ~BackgroundThread() override;

    // Queues a job and returns at once.
    void run(std::function<void()> job);

private:
    // Blocks until every job queued so far has ended.
    void waitForIdle();

    QThread m_thread;
    QObject* m_inThread;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_pending = 0;
};
