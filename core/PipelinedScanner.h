#pragma once

#include "PageScan.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace links
{

// A PageScanner that scans a large body on a thread of its own, behind its
// arrival: the thread that receives the body copies each piece into a batch
// and goes back to the socket, so the scan of one batch overlaps the receipt
// of the next. The links, and whether they were cut, are exactly the
// PageScanner's, as the pieces reach it in the order they came.
//
// A body shorter than `asideFrom` bytes (by its Content-Length, or by what
// has come of it) is scanned as it arrives, on the receiving thread: there a
// thread would cost more than it hides. The thread lives for one scanner, and
// the batches with it: nothing is kept for the next page. A scanner destroyed
// before its finish (a fetch that failed or was cancelled) drops what waits
// and ends its thread at once, after the batch under way.
class PipelinedScanner
{
public:
    static constexpr qsizetype kAsideFrom = qsizetype(1) << 20;

    PipelinedScanner(QString start, QString end, qsizetype asideFrom = kAsideFrom);
    ~PipelinedScanner();
    PipelinedScanner(const PipelinedScanner&) = delete;
    PipelinedScanner& operator=(const PipelinedScanner&) = delete;

    // As PageScanner's; a failure of the scan (out of memory) is thrown by
    // finish, after the body has ended, never into the receiving code.
    void begin(const QByteArray& contentType, qint64 length);
    void take(QByteArrayView piece);
    LinkBlock finish(bool* cut = nullptr);

private:
    // What the thread does next, in order: a body begins, or a batch of it.
    struct Step {
        bool begins = false;
        QByteArray contentType;
        qint64 length = -1;
        std::vector<char> bytes;
    };

    void goAside();
    void send(Step step);
    void sendBatch();
    void scanSteps();
    void stopThread(bool dropWaiting);

    PageScanner m_scanner;
    const qsizetype m_asideFrom;
    bool m_aside = false;
    qsizetype m_inLine = 0; // bytes of this body scanned as they arrived
    std::vector<char> m_batch;

    std::mutex m_mutex;
    std::condition_variable m_stepsCame; // the thread's wake
    std::condition_variable m_roomMade;  // the receiver's, when too much waits
    std::deque<Step> m_steps;
    std::vector<std::vector<char>> m_spare; // batches scanned, for reuse
    qsizetype m_waiting = 0;                // bytes sent and not yet scanned
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

} // namespace links
