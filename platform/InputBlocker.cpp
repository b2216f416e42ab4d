#include "InputBlocker.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QWidget>

InputBlocker::InputBlocker(QWidget* window) : m_window(window)
{
    qApp->installEventFilter(this);
}

InputBlocker::~InputBlocker()
{
    qApp->removeEventFilter(this);
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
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
        // Accepting the override keeps the key from triggering a shortcut;
        // the key press that follows is dropped below.
        if (auto* widget = qobject_cast<QWidget*>(watched);
            widget && m_window && widget->window() == m_window) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::Shortcut:
        // A shortcut is sent to its action, not to a widget of the window.
        return qobject_cast<QAction*>(watched) != nullptr;
    default:
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && m_window && widget->window() == m_window;
}
