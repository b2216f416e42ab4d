#include "CommandGuard.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

CommandGuard::CommandGuard(QWidget* window, bool& held, std::function<void()> onEscape)
    : m_window(window), m_held(held), m_onEscape(std::move(onEscape))
{
    m_held = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

CommandGuard::~CommandGuard()
{
    qApp->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
    m_held = false;
}

bool CommandGuard::inWindow(QObject* watched) const
{
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && m_window && widget->window() == m_window;
}

bool CommandGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (m_onEscape && inWindow(watched) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            m_onEscape();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
        break;
    case QEvent::ShortcutOverride:
        // A shortcut is offered to the focus widget first: accepting the
        // offer keeps the key from triggering it, and the key press that
        // follows is dropped below.
        if (inWindow(watched)) {
            event->accept();
            return true;
        }
        return false;
    default:
        return false;
    }
    return inWindow(watched);
}
