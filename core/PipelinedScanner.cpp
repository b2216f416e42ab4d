#include "PipelinedScanner.h"

#include <utility>

namespace links
{
namespace
{

// A batch is handed to the thread when it holds this much: large enough
// that the thread is woken a hundred times for a 7 MB page, not once per
// piece the socket gives (16 KiB on loopback), small enough that the scan of
// the last one after the body's end is short.
constexpr size_t kBatchBytes = size_t(64) << 10;

// At most this much waits for the scan; the receiver waits for room beyond
// it, so a scan slower than the network holds a few batches, not the page.
constexpr qsizetype kMostWaiting = qsizetype(512) << 10;

} // namespace

PipelinedScanner::PipelinedScanner(QString start, QString end, qsizetype asideFrom)
    : m_scanner(std::move(start), std::move(end)), m_asideFrom(asideFrom)
{
}

PipelinedScanner::~PipelinedScanner()
{
    stopThread(true);
}

void PipelinedScanner::begin(const QByteArray& contentType, qint64 length)
{
    m_inLine = 0;
    if (!m_aside && length >= m_asideFrom)
        goAside();
    if (!m_aside) {
        m_scanner.begin(contentType, length);
        return;
    }
    // The batch of an earlier body (a redirect's) goes first: the scanner
    // drops it at this begin, as it would in line.
    sendBatch();
    Step step;
    step.begins = true;
    step.contentType = contentType;
    step.length = length;
    send(std::move(step));
}

void PipelinedScanner::take(QByteArrayView piece)
{
    if (!m_aside) {
        m_scanner.take(piece);
        m_inLine += piece.size();
        // A body of unknown length goes aside once it proves long; the
        // scanner has had what came before.
        if (m_inLine >= m_asideFrom)
            goAside();
        return;
    }
    if (m_batch.capacity() == 0)
        m_batch.reserve(kBatchBytes);
    m_batch.insert(m_batch.end(), piece.begin(), piece.end());
    if (m_batch.size() >= kBatchBytes)
        sendBatch();
}

LinkBlock PipelinedScanner::finish(bool* cut)
{
    if (m_aside) {
        sendBatch();
        stopThread(false);
        m_aside = false;
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
    }
    return m_scanner.finish(cut);
}

void PipelinedScanner::goAside()
{
    m_aside = true;
    if (!m_thread.joinable()) {
        m_stop = false;
        m_thread = std::thread([this] { scanSteps(); });
    }
}

void PipelinedScanner::sendBatch()
{
    if (m_batch.empty())
        return;
    Step step;
    step.bytes = std::move(m_batch);
    m_batch = std::vector<char>();
    send(std::move(step));
}

void PipelinedScanner::send(Step step)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_roomMade.wait(lock, [this] { return m_waiting < kMostWaiting || m_failure; });
    if (m_failure)
        return; // the scan has failed: finish says so
    m_waiting += qsizetype(step.bytes.size());
    m_steps.push_back(std::move(step));
    if (!m_spare.empty()) {
        m_batch = std::move(m_spare.back());
        m_spare.pop_back();
    }
    lock.unlock();
    m_stepsCame.notify_one();
}

void PipelinedScanner::scanSteps()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_stepsCame.wait(lock, [this] { return m_stop || !m_steps.empty(); });
        if (m_steps.empty())
            return; // stopped, and nothing waits
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            if (step.begins)
                m_scanner.begin(step.contentType, step.length);
            else
                m_scanner.take(QByteArrayView(step.bytes.data(), qsizetype(step.bytes.size())));
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_waiting -= qsizetype(step.bytes.size());
        if (failure && !m_failure) {
            m_failure = failure;
            m_steps.clear();
            m_waiting = 0;
        }
        if (step.bytes.capacity() >= kBatchBytes) {
            step.bytes.clear();
            m_spare.push_back(std::move(step.bytes));
        }
        m_roomMade.notify_one();
    }
}

void PipelinedScanner::stopThread(bool dropWaiting)
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (dropWaiting) {
            m_steps.clear();
            m_waiting = 0;
        }
        m_stop = true;
    }
    m_stepsCame.notify_one();
    m_thread.join();
    // The batches go with the thread: nothing is kept for the next body.
    m_spare.clear();
    m_batch = std::vector<char>();
}

} // namespace links
