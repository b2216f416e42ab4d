/*
 * Runs queued jobs one after another on a single worker thread, by posting each to a helper object
 * that lives there; a mutex-guarded pending count and condition variable let the destructor wait
 * until every queued job has ended.
 */
#include "BackgroundThread.h"

BackgroundThread::BackgroundThread(QObject* parent) : QObject(parent), m_inThread(new QObject)
{
    m_inThread->moveToThread(&m_thread);
    // The helper is deleted on the worker thread once its event loop stops.
    connect(&m_thread, &QThread::finished, m_inThread, &QObject::deleteLater);
    m_thread.start();
}

BackgroundThread::~BackgroundThread()
{
    waitForIdle();
    m_thread.quit();
    m_thread.wait();
}

void BackgroundThread::run(std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Counted before queuing, so a wait never misses a job that is queued but not yet started.
        ++m_pending;
    }
    QMetaObject::invokeMethod(
        m_inThread,
        [this, job = std::move(job)] {
            job();
            const std::lock_guard<std::mutex> lock(m_mutex);
            --m_pending;
            m_idle.notify_all();
        },
        Qt::QueuedConnection);
}

void BackgroundThread::waitForIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_pending == 0; });
}
