#pragma once

#include "Application.h"
#include "EngineOnLoopback.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <functional>

#ifdef Q_OS_UNIX
#include <unistd.h> // geteuid: only Unix has a root whose sandbox must be off
#endif

inline bool runningAsRoot()
{
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

// The engine's sandbox cannot run as root; the tests turn it off only then.
// Widgets draw offscreen unless the caller chose a platform. The engine
// looks up no name off the machine.
inline void prepareTestEnvironment()
{
    keepEngineOnLoopback();
    if (runningAsRoot())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

#define ALBUM_TEST_MAIN(TestObject)                                                                \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        prepareTestEnvironment();                                                                  \
        Application::prepare();                                                                    \
        Application app(argc, argv);                                                               \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// Checks every change a model announces against what it then holds, for as
// long as the model lives; a mismatch fails the running test.
inline void checkModel(QAbstractItemModel* model)
{
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest,
                                 model);
}

// Runs what was queued until now: a call a command queued, a box it shows or
// a window it opens once it has ended, has run, is open, by then. A check that
// something did not happen waits for this where that something would have
// come through the event queue.
inline bool runQueuedCalls()
{
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&ran] { return ran; });
}

// Whether the program shows the wait cursor over its windows.
inline bool waitCursorShown()
{
    return QApplication::overrideCursor() &&
           QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// Answers the program's modal boxes as a person would, from a timer that
// keeps running inside their own event loops. Message boxes are read and
// closed with OK; other modal windows go to the given answer.
class ModalAnswerer : public QObject
{
public:
    using Answer = std::function<void(QWidget*)>;

    explicit ModalAnswerer(Answer other = {}) : m_other(std::move(other))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start();
    }

    QStringList texts;
    QStringList captions;
    QList<Qt::TextFormat> formats;
    // Called with each message box before it is closed; it may keep it open
    // by returning false.
    std::function<bool(QMessageBox*)> beforeClosing;

protected:
    // A window is answered once each time it is shown.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_answered && event->type() == QEvent::Hide) {
            watched->removeEventFilter(this);
            m_answered = nullptr;
        }
        return false;
    }

private:
    void answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_answered)
            return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box && !m_other)
            return;
        if (box && beforeClosing && !beforeClosing(box))
            return;
        m_answered = modal;
        modal->installEventFilter(this);
        if (box) {
            texts.append(box->text());
            captions.append(box->windowTitle());
            formats.append(box->textFormat());
            box->done(QMessageBox::Ok);
        } else {
            m_other(modal);
        }
    }

    Answer m_other;
    QTimer m_timer;
    QPointer<QWidget> m_answered;
};
